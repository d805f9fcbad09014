// A table whose stored default its column cannot hold (an earlier version
// stored `V BYTE DEFAULT '300'`, `V FLOAT DEFAULT 'abc'` or `V VARCHAR(3)
// DEFAULT 'abcdefgh'` as it was declared): every rebuild carries the table
// with its definition as stored, rows and default, and an insert that would
// take the default is refused (30526, naming the value and the field) and
// stores nothing, while one that gives the column a value, NULL included, is
// stored. The table is made through the engine's cursor, which stores the
// definitions it is given as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/datasets/base/Field.h"
#include "platform/CodePage.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace unheld_default_test {

using TRows = std::map<std::int32_t, std::vector<std::string>>;

// V's column and the default an earlier version stored for it.
struct StoredCase {
  const char* Column;  // V's type in SQL
  const char* Holds;   // a text V's column holds, declared at CREATE
  const char* Stored;  // the default stored in its place
  // Stored as the number Stored (a default declared as a number is kept as
  // one), not as the string literal CREATE keeps a quoted text as.
  bool AsNumber;
  const char* Values[2];  // V of the two rows, in SQL
};

const StoredCase Cases[] = {
    {"BYTE", "100", "300", false, {"7", "100"}},
    {"BYTE", "100", "300", true, {"7", "100"}},
    {"FLOAT", "1.5", "abc", false, {"7", "2.5"}},
    {"VARCHAR(3)", "ab", "abcdefgh", false, {"'ab'", "'xyz'"}},
    {"DATE", "2020-01-31", "abc", false, {"DATE '2020-01-31'", "DATE '1999-12-31'"}},
};

std::string TraceOf(const StoredCase& C) {
  return std::string(C.Column) + (C.AsNumber ? " number " : " text ") + C.Stored;
}

// The text the stored default reads back as.
std::u16string KeptText(const StoredCase& C) {
  const std::string Text = C.AsNumber ? std::string(C.Stored) : "\"" + std::string(C.Stored) + "\"";
  return platform::Utf8ToWide(Text);
}

class UnheldStoredDefault : public qxl::testsupport::SqlRunFixture {
protected:
  // OD, its V of C's column with C's stored default, and two rows.
  void MakeTable(const StoredCase& C) {
    // The definitions CREATE TABLE makes of a default the column holds...
    Run(std::string("CREATE TABLE OD (K INTEGER, V ") + C.Column + " DEFAULT '" + C.Holds +
        "', W INTEGER, PRIMARY KEY (K))");
    TQXLFieldDefs Fields;
    TQXLIndexDefs Indexes;
    TQXLConstraintDefs Constraints;
    {
      std::unique_ptr<TQXLTable> Made = Opened("OD");
      Fields.Assign(*Made->Handle()->FieldDefs());
      Indexes.Assign(*Made->Handle()->IndexDefs());
      if (Made->Handle()->ConstraintDefs()) Constraints.Assign(*Made->Handle()->ConstraintDefs());
    }
    Run("DROP TABLE OD");
    // ...stored with the default as an earlier version kept it: the string
    // literal (or the number), which the column cannot hold.
    TQXLFieldDef* V = Fields.GetFieldDefByName("V");
    ASSERT_NE(V, nullptr);
    ASSERT_EQ(V->DefaultValue->GetAsWideString(), platform::Utf8ToWide("\"" + std::string(C.Holds) + "\""));
    if (C.AsNumber)
      V->DefaultValue->SetAsInt64(std::stoll(C.Stored));
    else
      V->DefaultValue->SetAsWideString(KeptText(C));
    V->CreateDefaultValueExpr();
    {
      TQXLLocalCursor Maker;
      Maker.SetSession(Db->LocalHandle());
      Maker.SetTableName("OD");
      Maker.CreateTable(Fields, Indexes, Constraints);
    }
    Run(std::string("INSERT INTO OD (K, V, W) VALUES (1, ") + C.Values[0] + ", 10)");
    Run(std::string("INSERT INTO OD (K, V, W) VALUES (2, ") + C.Values[1] + ", 20)");
    Made = Rows("OD");
    ASSERT_EQ(Made.size(), 2U);
    for (const auto& Row : Made) ASSERT_NE(Row.second.front(), "NULL");
  }

  // Each row's K and the text of every other column.
  TRows Rows(const std::string& Name, const std::string& Database = "Db") {
    TQXLTable T;
    T.SetDatabaseName(Database);
    T.SetTableName(Name);
    T.Open();
    TRows Read;
    for (T.First(); !T.Eof(); T.Next())
      for (std::int32_t i = 0; i < T.FieldCount(); ++i)
        if (T.Fields(i).FieldName != "K")
          Read[T.FieldByName("K").AsInteger()].push_back(T.Fields(i).IsNull() ? "NULL" : T.Fields(i).AsString());
    return Read;
  }

  // The text V's stored default reads back as in table Name.
  std::u16string StoredDefault(const std::string& Name) {
    std::unique_ptr<TQXLTable> T = Opened(Name);
    const TQXLAdvFieldDef* V = T->AdvFieldDefs().Find("V");
    return V && !V->DefaultValue.IsNull() ? V->DefaultValue.GetAsWideString() : u"(none)";
  }

  static ::testing::AssertionResult RefusedAs(const std::pair<std::int32_t, std::string>& Failure,
                                              const std::string& Value) {
    if (Failure.first == 30526 &&
        Failure.second.find("Value " + Value + " does not fit field 'V'") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "code " << Failure.first << ": " << Failure.second;
  }

  // Starts again on a new file of the name Name.
  void Renew(const std::string& Name) {
    Db->Close();
    Db.reset();
    File = Dir.File(Name + ".qxl");
    SetUp();
  }

  // The rows OD was made with.
  TRows Made;
};

TEST_F(UnheldStoredDefault, EveryRebuildCarriesTheTableAsStored) {
  struct Rebuild {
    const char* Name;
    // The rebuild; the table it leaves the rows in.
    std::function<std::string()> Run;
  };
  const Rebuild Rebuilds[] = {
      {"repair", [this] {
         Db->Close();
         const std::string Log = Db->RepairDatabase();
         EXPECT_EQ(Log, "");
         Db->Open();
         return std::string("OD");
       }},
      {"compact", [this] {
         Db->Close();
         EXPECT_TRUE(Db->CompactDatabase());
         Db->Open();
         return std::string("OD");
       }},
      {"table copy", [this] {
         std::unique_ptr<TQXLTable> T = NewTable("OD");
         EXPECT_TRUE(T->CopyTable("OD2"));
         return std::string("OD2");
       }},
      {"ALTER TABLE ADD of another column", [this] {
         Run("ALTER TABLE OD ADD (Z INTEGER)");
         return std::string("OD");
       }},
  };
  std::int32_t n = 0;
  for (const StoredCase& C : Cases) {
    // The rebuilds one after another on a file of its own: each leaves the
    // table as stored, for the next.
    Renew("rebuild" + std::to_string(++n));
    MakeTable(C);
    if (HasFatalFailure()) return;
    TRows Expected = Made;
    for (const Rebuild& R : Rebuilds) {
      SCOPED_TRACE(TraceOf(C) + ", " + R.Name);
      std::string Table;
      try {
        Table = R.Run();
      } catch (const platform::Exception& E) {
        ADD_FAILURE() << E.Message;
        break;
      }
      if (std::string(R.Name).starts_with("ALTER"))
        for (auto& Row : Expected) Row.second.push_back("NULL");
      EXPECT_EQ(Rows(Table), Expected);
      // Kept as stored, not cut to the column (300 as 44).
      EXPECT_EQ(StoredDefault(Table), KeptText(C));
      EXPECT_TRUE(RefusedAs(Failure("INSERT INTO " + Table + " (K, W) VALUES (3, 30)"), C.Stored));
      EXPECT_EQ(Rows(Table), Expected);
      // A row that gives V a value is stored.
      Run("INSERT INTO " + Table + " (K, V, W) VALUES (4, " + C.Values[0] + ", 40)");
      EXPECT_EQ(Rows(Table).at(4).front(), Expected.at(1).front());
      Run("DELETE FROM " + Table + " WHERE K = 4");
    }
  }
}

TEST_F(UnheldStoredDefault, AnInsertThatWouldTakeTheDefaultIsRefusedAndStoresNothing) {
  std::int32_t n = 0;
  for (const StoredCase& C : Cases) {
    SCOPED_TRACE(TraceOf(C));
    Renew("insert" + std::to_string(++n));
    MakeTable(C);
    if (HasFatalFailure()) return;
    // Through SQL.
    EXPECT_TRUE(RefusedAs(Failure("INSERT INTO OD (K, W) VALUES (3, 30)"), C.Stored));
    Run("CREATE TABLE S (K INTEGER)");
    Run("INSERT INTO S (K) VALUES (11)");
    EXPECT_TRUE(RefusedAs(Failure("INSERT INTO OD (K) SELECT K FROM S"), C.Stored));
    // Through a dataset: the refusal comes at the post, the record stays to be mended.
    std::unique_ptr<TQXLTable> T = Opened("OD");
    T->Append();
    T->FieldByName("K").SetAsInteger(4);
    try {
      T->Post();
      ADD_FAILURE() << "the post was taken";
    } catch (const EQXLException& E) {
      EXPECT_TRUE(RefusedAs({E.NativeError, E.Message}, C.Stored));
    }
    T->FieldByName("V").SetAsString(Made.at(1).front());
    T->Post();
    // A row that gives V a value, or NULL, does not take the default.
    Run(std::string("INSERT INTO OD (K, V, W) VALUES (5, ") + C.Values[1] + ", 50)");
    Run("INSERT INTO OD (K, V, W) VALUES (6, NULL, 60)");
    T->Append();
    T->FieldByName("K").SetAsInteger(7);
    T->FieldByName("V").Clear();
    T->Post();
    T->Close();
    TRows Expected = Made;
    Expected[4] = {Made.at(1).front(), "NULL"};
    Expected[5] = {Made.at(2).front(), "50"};
    Expected[6] = {"NULL", "60"};
    Expected[7] = {"NULL", "NULL"};
    EXPECT_EQ(Rows("OD"), Expected);
  }
}

// A text no row could take at all, which an earlier version let through as
// it did '300': carried by the rebuilds, refused to a row as a value past
// the range is, never a cast error at every insert.
TEST_F(UnheldStoredDefault, ADefaultThatSpellsNoNumberIsCarriedAndRefusedAlike) {
  const StoredCase C{"BYTE", "100", "abc", false, {"7", "100"}};
  MakeTable(C);
  if (HasFatalFailure()) return;
  Db->Close();
  EXPECT_EQ(Db->RepairDatabase(), "");
  EXPECT_TRUE(Db->CompactDatabase());
  Db->Open();
  EXPECT_EQ(Rows("OD"), Made);
  EXPECT_EQ(StoredDefault("OD"), u"\"abc\"");
  EXPECT_TRUE(RefusedAs(Failure("INSERT INTO OD (K, W) VALUES (3, 30)"), "abc"));
  Run("INSERT INTO OD (K, V, W) VALUES (4, 1, 40)");
  TRows Expected = Made;
  Expected[4] = {"1", "40"};
  EXPECT_EQ(Rows("OD"), Expected);
}

}  // namespace unheld_default_test
