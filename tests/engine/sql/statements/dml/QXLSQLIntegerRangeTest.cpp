// Every integer column, on the database file and in memory, takes each end
// of its type's range as given and refuses one past it (30526, the value and
// the column named), whether the value comes as an integer, a float or a
// text, through INSERT, UPDATE, INSERT ... SELECT from a wider column and
// the table component's setters; a refused statement or post leaves the
// table as it was. Auto-increment keys supplied past their field's range
// leave the counter where it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local tables beside these.
namespace integer_range_test {

struct IntegerType {
  const char* Name;
  std::int64_t Min;
  std::int64_t Max;
};

const IntegerType Types[] = {
    {"SHORTINT", -128, 127},
    {"BYTE", 0, 255},
    {"SMALLINT", -32768, 32767},
    {"WORD", 0, 65535},
    {"INTEGER", -2147483647 - 1, 2147483647},
    {"CARDINAL", 0, 4294967295},
    {"LARGEINT", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
};

struct Place {
  const char* Prefix;  // before a table's name in SQL
  const char* Database;
};

const Place Places[] = {{"", "Db"}, {"MEMORY ", "MEMORY"}};

// A whole number written as SQL: an integer, a float or a text literal.
enum class Form { Integer, Float, Text };
const Form Forms[] = {Form::Integer, Form::Float, Form::Text};

const char* NameOf(Form F) { return F == Form::Integer ? "integer" : F == Form::Float ? "float" : "text"; }

// Whether a double holds Value exactly.
bool ExactAsFloat(std::int64_t Value) { return Value > -(std::int64_t{1} << 53) && Value < (std::int64_t{1} << 53); }

std::string Literal(std::int64_t Value, Form F) {
  const std::string Digits = std::to_string(Value);
  if (F == Form::Float) return Digits + ".0";
  if (F == Form::Text) return "'" + Digits + "'";
  return Digits;
}

class SqlIntegerRange : public qxl::testsupport::SqlRunFixture {
protected:
  using Rows = std::map<std::int32_t, std::int64_t>;

  // Each row's K and V, V read through the table component.
  Rows Read(const Place& E, const std::string& Table) {
    TQXLTable T;
    T.SetDatabaseName(E.Database);
    T.SetTableName(Table);
    T.Open();
    Rows Values;
    for (T.First(); !T.Eof(); T.Next()) Values[T.FieldByName("K").AsInteger()] = T.FieldByName("V").AsLargeInt();
    return Values;
  }

  // Sql must fail with 30526 naming Value and the column V.
  void ExpectRefused(const std::string& Sql, std::int64_t Value) {
    SCOPED_TRACE(Sql);
    const auto [Code, Message] = Failure(Sql);
    EXPECT_EQ(Code, 30526) << Message;
    EXPECT_NE(Message.find("Value " + std::to_string(Value) + " does not fit field 'V'"), std::string::npos) << Message;
  }
};

TEST_F(SqlIntegerRange, EachEndIsStoredAndOnePastItRefusedThroughSql) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string Table = "T" + std::to_string(++n);
      const std::string Wide = "W" + std::to_string(n);
      const std::string Target = std::string(E.Prefix) + Table;
      const std::string Source = std::string(E.Prefix) + Wide;
      Run("CREATE TABLE " + Target + " (K INTEGER, V " + T.Name + ")");
      Run("CREATE TABLE " + Source + " (K INTEGER, L LARGEINT, F FLOAT, S VARCHAR(30))");
      Run("INSERT INTO " + Target + " (K, V) VALUES (0, 0)");
      Rows Expected = {{0, 0}};
      std::int32_t Key = 0;
      for (const bool High : {false, true}) {
        const std::int64_t End = High ? T.Max : T.Min;
        // LARGEINT has no whole number past its ends.
        const bool HasPast = T.Min != std::numeric_limits<std::int64_t>::min();
        const std::int64_t Past = !HasPast ? 0 : High ? End + 1 : End - 1;
        for (const Form F : Forms) {
          SCOPED_TRACE(std::string(High ? "highest " : "lowest ") + NameOf(F));
          if (F == Form::Float && !ExactAsFloat(End)) continue;
          // As given, by INSERT, UPDATE and INSERT ... SELECT.
          ++Key;
          Run("INSERT INTO " + Target + " (K, V) VALUES (" + std::to_string(Key) + ", " + Literal(End, F) + ")");
          Expected[Key] = End;
          EXPECT_EQ(Run("UPDATE " + Target + " SET V = " + Literal(End, F) + " WHERE K = 0"), 1);
          Expected[0] = End;
          const char* Column = F == Form::Integer ? "L" : F == Form::Float ? "F" : "S";
          Run("DELETE FROM " + Source);
          Run("INSERT INTO " + Source + " (K, L, F, S) VALUES (" + std::to_string(++Key) + ", " +
              Literal(End, Form::Integer) + ", " + (ExactAsFloat(End) ? Literal(End, Form::Float) : "NULL") + ", " +
              Literal(End, Form::Text) + ")");
          Run("INSERT INTO " + Target + " (K, V) SELECT K, " + std::string(Column) + " FROM " + Source);
          Expected[Key] = End;
          EXPECT_EQ(Read(E, Table), Expected);
          if (!HasPast) continue;
          // One past it: refused by each way, the table unchanged.
          ExpectRefused("INSERT INTO " + Target + " (K, V) VALUES (100, " + Literal(Past, F) + ")", Past);
          ExpectRefused("UPDATE " + Target + " SET V = " + Literal(Past, F) + " WHERE K = 0", Past);
          // On the database file a first row that fits, then the one that
          // does not; an in-memory table keeps rows posted before an error.
          Run("DELETE FROM " + Source);
          const std::string Fitting = *E.Prefix ? "" : "(100, 0, 0.0, '0'), ";
          Run("INSERT INTO " + Source + " (K, L, F, S) VALUES " + Fitting + "(101, " + Literal(Past, Form::Integer) +
              ", " + Literal(Past, Form::Float) + ", " + Literal(Past, Form::Text) + ")");
          ExpectRefused("INSERT INTO " + Target + " (K, V) SELECT K, " + std::string(Column) + " FROM " + Source, Past);
          EXPECT_EQ(Read(E, Table), Expected);
        }
      }
    }
}

TEST_F(SqlIntegerRange, EachEndIsStoredAndOnePastItRefusedThroughTheFieldSetters) {
  struct Setter {
    const char* Name;
    std::function<bool(TField&, std::int64_t)> Set;  // false: the setter cannot carry the value
  };
  const Setter Setters[] = {
      {"AsInteger",
       [](TField& F, std::int64_t V) {
         if (V < std::numeric_limits<std::int32_t>::min() || V > std::numeric_limits<std::int32_t>::max()) return false;
         F.SetAsInteger(static_cast<std::int32_t>(V));
         return true;
       }},
      {"AsLargeInt",
       [](TField& F, std::int64_t V) {
         F.SetAsLargeInt(V);
         return true;
       }},
      {"AsFloat",
       [](TField& F, std::int64_t V) {
         if (!ExactAsFloat(V)) return false;
         F.SetAsFloat(static_cast<double>(V));
         return true;
       }},
      {"AsString",
       [](TField& F, std::int64_t V) {
         F.SetAsString(std::to_string(V));
         return true;
       }},
      {"Value",
       [](TField& F, std::int64_t V) {
         F.SetAsVariant(Variant(V));
         return true;
       }},
  };
  // Whether the setter refuses Past for field V of Data's record with 30526
  // (or cannot carry it), the post included.
  const auto Refuses = [](const Setter& S, TQXLTable& Data, std::int64_t Past) -> ::testing::AssertionResult {
    try {
      if (!S.Set(Data.FieldByName("V"), Past)) return ::testing::AssertionSuccess();
      Data.Post();
    } catch (const EQXLException& Error) {
      if (Error.NativeError == 30526 &&
          Error.Message.find("Value " + std::to_string(Past) + " does not fit field 'V'") != std::string::npos)
        return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << Error.Message;
    }
    return ::testing::AssertionFailure() << "Value " << Past << " was taken";
  };
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string Table = "T" + std::to_string(++n);
      Run("CREATE TABLE " + std::string(E.Prefix) + Table + " (K INTEGER, V " + T.Name + ")");
      TQXLTable Data;
      Data.SetDatabaseName(E.Database);
      Data.SetTableName(Table);
      Data.Open();
      Rows Expected;
      std::int32_t Key = 0;
      for (const Setter& S : Setters)
        for (const bool High : {false, true}) {
          SCOPED_TRACE(std::string(S.Name) + (High ? " highest" : " lowest"));
          const std::int64_t End = High ? T.Max : T.Min;
          Data.Append();
          Data.FieldByName("K").SetAsInteger(++Key);
          if (!S.Set(Data.FieldByName("V"), End)) {
            Data.Cancel();
            continue;
          }
          Data.Post();
          Expected[Key] = End;
          if (T.Min == std::numeric_limits<std::int64_t>::min()) continue;
          const std::int64_t Past = High ? End + 1 : End - 1;
          // Refused whether the record is new or edited; an edited one keeps its value.
          Data.Append();
          Data.FieldByName("K").SetAsInteger(1000);
          EXPECT_TRUE(Refuses(S, Data, Past));
          Data.Cancel();
          for (Data.First(); !Data.Eof() && Data.FieldByName("K").AsInteger() != Key;) Data.Next();
          Data.Edit();
          EXPECT_TRUE(Refuses(S, Data, Past));
          EXPECT_EQ(Data.FieldByName("V").AsLargeInt(), End);
          Data.Cancel();
        }
      Data.Close();
      EXPECT_EQ(Read(E, Table), Expected);
    }
}

// A key supplied past its auto-increment field's range: refused, the
// counter unmoved, the next row taking the next key.
TEST_F(SqlIntegerRange, AKeyPastItsAutoincFieldIsRefusedAndTheCounterStays) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      if (T.Min == std::numeric_limits<std::int64_t>::min()) continue;
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string Table = "A" + std::to_string(++n);
      const std::string Target = std::string(E.Prefix) + Table;
      Run("CREATE TABLE " + Target + " (K AUTOINC(" + T.Name + "), V INTEGER, PRIMARY KEY (K))");
      Run("INSERT INTO " + Target + " (V) VALUES (1)");
      for (const std::int64_t Past : {T.Min - 1, T.Max + 1})
        for (const Form F : Forms) {
          SCOPED_TRACE(std::to_string(Past) + " " + NameOf(F));
          const auto [Code, Message] =
              Failure("INSERT INTO " + Target + " (K, V) VALUES (" + Literal(Past, F) + ", 2)");
          EXPECT_EQ(Code, 30526) << Message;
          EXPECT_NE(Message.find("Value " + std::to_string(Past) + " does not fit field 'K'"), std::string::npos)
              << Message;
        }
      TQXLTable Data;
      Data.SetDatabaseName(E.Database);
      Data.SetTableName(Table);
      Data.Open();
      Data.Append();
      EXPECT_THROW(Data.FieldByName("K").SetAsLargeInt(T.Max + 1), EQXLException);
      Data.Cancel();
      Data.Close();
      Run("INSERT INTO " + Target + " (V) VALUES (3)");
      TQXLTable Check;
      Check.SetDatabaseName(E.Database);
      Check.SetTableName(Table);
      Check.Open();
      std::map<std::int64_t, std::int32_t> Keys;
      for (Check.First(); !Check.Eof(); Check.Next())
        Keys[Check.FieldByName("K").AsLargeInt()] = Check.FieldByName("V").AsInteger();
      EXPECT_EQ(Keys, (std::map<std::int64_t, std::int32_t>{{1, 1}, {2, 3}}));
    }
}

// Keys above the signed 32-bit range read back as stored through SQL, the
// table component and the cursor.
TEST_F(SqlIntegerRange, ACardinalAutoincKeyAbove2To31ReadsBackAsStored) {
  for (const Place& E : Places) {
    SCOPED_TRACE(E.Database);
    const std::string Target = std::string(E.Prefix) + "C";
    Run("CREATE TABLE " + Target + " (Id AUTOINC(CARDINAL), V INTEGER)");
    Run("INSERT INTO " + Target + " (Id, V) VALUES (4000000000, 1)");
    Run("INSERT INTO " + Target + " (V) VALUES (2)");
    TQXLTable Data;
    Data.SetDatabaseName(E.Database);
    Data.SetTableName("C");
    Data.Open();
    Data.Append();
    Data.FieldByName("Id").SetAsLargeInt(4294967295);
    Data.FieldByName("V").SetAsInteger(3);
    Data.Post();
    std::map<std::int32_t, std::int64_t> Shown;
    std::map<std::int32_t, std::int64_t> InCursor;
    for (Data.First(); !Data.Eof(); Data.Next()) {
      const std::int32_t V = Data.FieldByName("V").AsInteger();
      Shown[V] = Data.FieldByName("Id").AsLargeInt();
      TQXLVariant Value;
      Data.Handle()->GetFieldValue(Value, Data.FieldByName("Id").FieldNo() - 1, false, Data.ActiveBuffer());
      InCursor[V] = Value.GetAsInt64();
    }
    const std::map<std::int32_t, std::int64_t> Stored = {{1, 4000000000}, {2, 4000000001}, {3, 4294967295}};
    EXPECT_EQ(Shown, Stored);
    EXPECT_EQ(InCursor, Stored);
    Data.Close();
    TQXLQuery Query;
    Query.SetDatabaseName(E.Database);
    Query.SetSQL({"SELECT Id, V FROM " + Target});
    Query.Open();
    std::map<std::int32_t, std::int64_t> Selected;
    for (Query.First(); !Query.Eof(); Query.Next())
      Selected[Query.FieldByName("V").AsInteger()] = Query.FieldByName("Id").AsLargeInt();
    EXPECT_EQ(Selected, Stored);
  }
}

}  // namespace integer_range_test
