// A default its integer column cannot hold is refused where it is declared
// (30526, naming the default and the column), by CREATE TABLE, ALTER TABLE
// ADD and MODIFY and the table component's field definitions, whether given
// as an integer, a float or a text, on the database file and in memory;
// nothing is created or changed. A default at either end is kept and given
// to the rows that take it. A text an integer column cannot take at all is
// refused naming the column's own type.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local tables beside these.
namespace default_range_test {

struct IntegerType {
  const char* Name;
  TQXLAdvancedFieldType Type;
  std::int64_t Min;
  std::int64_t Max;
};

const IntegerType Types[] = {
    {"SHORTINT", aftShortint, -128, 127},
    {"BYTE", aftByte, 0, 255},
    {"SMALLINT", aftSmallint, -32768, 32767},
    {"WORD", aftWord, 0, 65535},
    {"INTEGER", aftInteger, -2147483647 - 1, 2147483647},
    {"CARDINAL", aftCardinal, 0, 4294967295},
};

struct Place {
  const char* Prefix;  // before a table's name in SQL
  const char* Database;
};

const Place Places[] = {{"", "Db"}, {"MEMORY ", "MEMORY"}};

enum class Form { Integer, Float, Text };
const Form Forms[] = {Form::Integer, Form::Float, Form::Text};

std::string Literal(std::int64_t Value, Form F) {
  const std::string Digits = std::to_string(Value);
  if (F == Form::Float) return Digits + ".0";
  if (F == Form::Text) return "'" + Digits + "'";
  return Digits;
}

const char* NameOf(Form F) { return F == Form::Integer ? "integer" : F == Form::Float ? "float" : "text"; }

class DDLDefaultRange : public qxl::testsupport::SqlRunFixture {
protected:
  // The component of table Name of Database, not opened.
  static std::unique_ptr<TQXLTable> Component(const Place& E, const std::string& Name) {
    auto T = std::make_unique<TQXLTable>();
    T->SetDatabaseName(E.Database);
    T->SetTableName(Name);
    return T;
  }

  // Each row's K and the text of every other column, read through the component.
  static std::map<std::int32_t, std::vector<std::string>> Rows(const Place& E, const std::string& Name) {
    std::unique_ptr<TQXLTable> T = Component(E, Name);
    T->Open();
    std::map<std::int32_t, std::vector<std::string>> Read;
    for (T->First(); !T->Eof(); T->Next())
      for (std::int32_t i = 0; i < T->FieldCount(); ++i)
        if (T->Fields(i).FieldName != "K")
          Read[T->FieldByName("K").AsInteger()].push_back(T->Fields(i).IsNull() ? "NULL" : T->Fields(i).AsString());
    return Read;
  }

  // What raising Step gave: its native code and message.
  template <typename F>
  static std::pair<std::int32_t, std::string> FailureOf(F&& Step) {
    try {
      Step();
    } catch (const EQXLException& E) {
      return {E.NativeError, E.Message};
    } catch (const platform::Exception& E) {
      return {-1, E.Message};
    }
    return {0, std::string()};
  }

  static ::testing::AssertionResult RefusedFor(const std::pair<std::int32_t, std::string>& Failure, std::int64_t Value,
                                               const std::string& Column) {
    const std::string Text = "Value " + std::to_string(Value) + " does not fit field '" + Column + "'";
    if (Failure.first == 30526 && Failure.second.find(Text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "code " << Failure.first << ": " << Failure.second;
  }
};

TEST_F(DDLDefaultRange, CreateTableRefusesADefaultPastEitherEndAndKeepsOneAtIt) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types)
      for (const bool High : {false, true}) {
        const std::int64_t End = High ? T.Max : T.Min;
        const std::int64_t Past = High ? End + 1 : End - 1;
        for (const Form F : Forms) {
          SCOPED_TRACE(std::string(E.Database) + " " + T.Name + " " + NameOf(F) + (High ? " highest" : " lowest"));
          const std::string Name = "D" + std::to_string(++n);
          const std::string Table = std::string(E.Prefix) + Name;
          // As a plain column and as a key.
          for (const char* Key : {"", ", PRIMARY KEY (V)"})
            EXPECT_TRUE(RefusedFor(Failure("CREATE TABLE " + Table + " (K INTEGER, V " + T.Name + " DEFAULT " +
                                           Literal(Past, F) + Key + ")"),
                                   Past, "V"));
          EXPECT_FALSE(Component(E, Name)->Exists());
          Run("CREATE TABLE " + Table + " (K INTEGER, V " + T.Name + " DEFAULT " + Literal(End, F) + ")");
          Run("INSERT INTO " + Table + " (K) VALUES (1)");
          EXPECT_EQ(Rows(E, Name), (std::map<std::int32_t, std::vector<std::string>>{{1, {std::to_string(End)}}}));
        }
      }
}

TEST_F(DDLDefaultRange, AlterTableRefusesADefaultPastEitherEndAndChangesNothing) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string Name = "A" + std::to_string(++n);
      const std::string Table = std::string(E.Prefix) + Name;
      Run("CREATE TABLE " + Table + " (K INTEGER, V " + std::string(T.Name) + ")");
      Run("INSERT INTO " + Table + " (K, V) VALUES (1, " + std::to_string(T.Max) + ")");
      const auto Before = Rows(E, Name);
      for (const bool High : {false, true}) {
        const std::int64_t Past = High ? T.Max + 1 : T.Min - 1;
        for (const Form F : Forms) {
          SCOPED_TRACE(std::string(NameOf(F)) + (High ? " highest" : " lowest"));
          EXPECT_TRUE(RefusedFor(
              Failure("ALTER TABLE " + Table + " ADD (B " + T.Name + " DEFAULT " + Literal(Past, F) + ")"), Past, "B"));
          EXPECT_TRUE(RefusedFor(
              Failure("ALTER TABLE " + Table + " MODIFY (V " + T.Name + " DEFAULT " + Literal(Past, F) + ")"), Past,
              "V"));
          // No column was added.
          EXPECT_EQ(Rows(E, Name), Before);
        }
      }
      // V was given no default.
      Run("INSERT INTO " + Table + " (K) VALUES (2)");
      EXPECT_EQ(Rows(E, Name)[2], (std::vector<std::string>{"NULL"}));
      // A default at the end is taken, by the rows there and the rows after.
      Run("ALTER TABLE " + Table + " ADD (B " + std::string(T.Name) + " DEFAULT " + std::to_string(T.Min) + ")");
      Run("INSERT INTO " + Table + " (K, V) VALUES (3, 0)");
      const auto After = Rows(E, Name);
      EXPECT_EQ(After.at(1), (std::vector<std::string>{std::to_string(T.Max), std::to_string(T.Min)}));
      EXPECT_EQ(After.at(3), (std::vector<std::string>{"0", std::to_string(T.Min)}));
    }
}

TEST_F(DDLDefaultRange, FieldDefinitionsRefuseADefaultPastEitherEnd) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types)
      for (const bool High : {false, true}) {
        const std::int64_t End = High ? T.Max : T.Min;
        const std::int64_t Past = High ? End + 1 : End - 1;
        for (const Form F : Forms) {
          SCOPED_TRACE(std::string(E.Database) + " " + T.Name + " " + NameOf(F) + (High ? " highest" : " lowest"));
          const std::string Name = "F" + std::to_string(++n);
          const auto Define = [&](std::int64_t Value) {
            std::unique_ptr<TQXLTable> Made = Component(E, Name);
            Made->AdvFieldDefs().Add("K", aftInteger, 0, false);
            TQXLAdvFieldDef& V = Made->AdvFieldDefs().Add("V", T.Type, 0, false);
            if (F == Form::Integer)
              V.DefaultValue.SetAsInt64(Value);
            else if (F == Form::Float)
              V.DefaultValue.SetAsDouble(static_cast<double>(Value));
            else
              V.DefaultValue.SetAsAnsiString(std::to_string(Value));
            Made->CreateTable();
          };
          EXPECT_TRUE(RefusedFor(FailureOf([&] { Define(Past); }), Past, "V"));
          EXPECT_FALSE(Component(E, Name)->Exists());
          Define(End);
          std::unique_ptr<TQXLTable> Data = Component(E, Name);
          Data->Open();
          Data->Append();
          Data->FieldByName("K").SetAsInteger(1);
          Data->Post();
          EXPECT_EQ(Data->FieldByName("V").AsLargeInt(), End);
        }
      }
}

// A default no row could take, as an insert would convert it to its column
// (a text that spells no whole number or no date, a float past 64 bits or
// past what a SINGLE holds, a text longer than its column), is refused where
// it is declared with 30526 naming the default as given and the column;
// nothing is created or changed.
TEST_F(DDLDefaultRange, ADefaultNoRowCouldTakeIsRefusedWhereDeclared) {
  struct Case {
    const char* Type;
    const char* Default;  // as written in SQL
    const char* Named;    // the value as the refusal names it
    TQXLAdvancedFieldType FieldType;
    std::int32_t Size;  // of the field definition
    // As the refusal of the field definition names it: its text is taken
    // as a row would take it, a constant expression.
    const char* DefinedNamed;
    std::function<void(TQXLVariant&)> Give;  // the default given to a field definition
    const char* Held;                        // a value, in SQL, the column holds
  };
  const Case Cases[] = {
      {"LARGEINT", "'9223372036854775808'", "9223372036854775808", aftLargeint, 0, "9.22337203685478E18",
       [](TQXLVariant& V) { V.SetAsAnsiString("9223372036854775808"); }, "0"},
      {"LARGEINT", "9223372036854775808", "9.22337203685478E18", aftLargeint, 0, "9.22337203685478E18",
       [](TQXLVariant& V) { V.SetAsDouble(9223372036854775808.0); }, "0"},
      {"LARGEINT", "1E19", "1E19", aftLargeint, 0, "1E19", [](TQXLVariant& V) { V.SetAsDouble(1E19); }, "0"},
      {"BYTE", "'abc'", "abc", aftByte, 0, "abc", [](TQXLVariant& V) { V.SetAsAnsiString("abc"); }, "0"},
      {"BYTE", "'300 '", "300 ", aftByte, 0, "300 ", [](TQXLVariant& V) { V.SetAsAnsiString("300 "); }, "0"},
      {"BYTE", "'1e3'", "1e3", aftByte, 0, "1000", [](TQXLVariant& V) { V.SetAsAnsiString("1e3"); }, "0"},
      {"BYTE", "'255.5'", "255.5", aftByte, 0, "255.5", [](TQXLVariant& V) { V.SetAsAnsiString("255.5"); }, "0"},
      {"CARDINAL", "'4294967296'", "4294967296", aftCardinal, 0, "4294967296",
       [](TQXLVariant& V) { V.SetAsAnsiString("4294967296"); }, "0"},
      {"FLOAT", "'abc'", "abc", aftDouble, 0, "abc", [](TQXLVariant& V) { V.SetAsAnsiString("abc"); }, "2.5"},
      {"SINGLE", "1e300", "1E300", aftSingle, 0, "1E300", [](TQXLVariant& V) { V.SetAsDouble(1e300); }, "2.5"},
      {"CURRENCY", "'abc'", "abc", aftCurrency, 0, "abc", [](TQXLVariant& V) { V.SetAsAnsiString("abc"); }, "2.5"},
      {"VARCHAR(3)", "'abcdefgh'", "abcdefgh", aftString, 3, "abcdefgh",
       [](TQXLVariant& V) { V.SetAsAnsiString("abcdefgh"); }, "'abc'"},
      {"DATE", "'abc'", "abc", aftDate, 0, "abc", [](TQXLVariant& V) { V.SetAsAnsiString("abc"); }, "NULL"},
      {"TIME", "'xyz'", "xyz", aftTime, 0, "xyz", [](TQXLVariant& V) { V.SetAsAnsiString("xyz"); }, "NULL"},
  };
  const auto Refused = [](const std::pair<std::int32_t, std::string>& Failure, const std::string& Named,
                          const std::string& Column) -> ::testing::AssertionResult {
    if (Failure.first == 30526 && Failure.second.find(Named) != std::string::npos &&
        Failure.second.find("does not fit field '" + Column + "'") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "code " << Failure.first << ": " << Failure.second;
  };
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(E.Database) + " " + C.Type + " DEFAULT " + C.Default);
      const std::string Name = "R" + std::to_string(++n);
      const std::string Table = std::string(E.Prefix) + Name;
      EXPECT_TRUE(Refused(
          Failure("CREATE TABLE " + Table + " (K INTEGER, V " + C.Type + " DEFAULT " + C.Default + ")"), C.Named, "V"));
      EXPECT_FALSE(Component(E, Name)->Exists());
      Run("CREATE TABLE " + Table + " (K INTEGER, V " + C.Type + ")");
      Run("INSERT INTO " + Table + " (K, V) VALUES (1, " + C.Held + ")");
      const auto Before = Rows(E, Name);
      EXPECT_TRUE(Refused(Failure("ALTER TABLE " + Table + " ADD (B " + C.Type + " DEFAULT " + C.Default + ")"),
                          C.Named, "B"));
      EXPECT_TRUE(Refused(Failure("ALTER TABLE " + Table + " MODIFY (V " + C.Type + " DEFAULT " + C.Default + ")"),
                          C.Named, "V"));
      EXPECT_EQ(Rows(E, Name), Before);
      // V kept no default.
      Run("INSERT INTO " + Table + " (K) VALUES (2)");
      EXPECT_EQ(Rows(E, Name)[2], (std::vector<std::string>{"NULL"}));
      const std::string Defined = "G" + std::to_string(n);
      std::unique_ptr<TQXLTable> Made = Component(E, Defined);
      Made->AdvFieldDefs().Add("K", aftInteger, 0, false);
      C.Give(Made->AdvFieldDefs().Add("V", C.FieldType, C.Size, false).DefaultValue);
      EXPECT_TRUE(Refused(FailureOf([&] { Made->CreateTable(); }), C.DefinedNamed, "V"));
      EXPECT_FALSE(Component(E, Defined)->Exists());
    }
}

// A MODIFY keeps a column's default where it declares none: one that makes
// the column too short for it declares the default anew, and is refused.
TEST_F(DDLDefaultRange, AModifyThatLeavesTheColumnTooShortForItsDefaultIsRefused) {
  for (const Place& E : Places) {
    SCOPED_TRACE(E.Database);
    const std::string Table = std::string(E.Prefix) + "SH";
    Run("CREATE TABLE " + Table + " (K INTEGER, V VARCHAR(3) DEFAULT 'abc')");
    Run("INSERT INTO " + Table + " (K, V) VALUES (1, 'xy')");
    const auto Failed = Failure("ALTER TABLE " + Table + " MODIFY (V VARCHAR(2))");
    EXPECT_EQ(Failed.first, 30526) << Failed.second;
    EXPECT_NE(Failed.second.find("Value abc does not fit field 'V'"), std::string::npos) << Failed.second;
    // Nothing changed: the row keeps its value, and a new row the default.
    Run("INSERT INTO " + Table + " (K) VALUES (2)");
    EXPECT_EQ(Rows(E, "SH"), (std::map<std::int32_t, std::vector<std::string>>{{1, {"xy"}}, {2, {"abc"}}}));
  }
}

TEST_F(DDLDefaultRange, ATextThatIsNoNumberIsRefusedNamingTheColumnsType) {
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string Name = std::string("N") + T.Name;
      Run("CREATE TABLE " + std::string(E.Prefix) + Name + " (K INTEGER, V " + T.Name + ")");
      const std::string Cast = std::string("to '") + T.Name + "'";
      const auto Sql = Failure("INSERT INTO " + std::string(E.Prefix) + Name + " (K, V) VALUES (1, 'abc')");
      EXPECT_NE(Sql.first, 0);
      EXPECT_NE(Sql.second.find(Cast), std::string::npos) << Sql.second;
      std::unique_ptr<TQXLTable> Data = Component(E, Name);
      Data->Open();
      Data->Append();
      const auto Field = FailureOf([&] { Data->FieldByName("V").SetAsString("abc"); });
      EXPECT_NE(Field.second.find(Cast), std::string::npos) << Field.second;
      Data->Cancel();
      EXPECT_TRUE(Rows(E, Name).empty());
    }
}

}  // namespace default_range_test
