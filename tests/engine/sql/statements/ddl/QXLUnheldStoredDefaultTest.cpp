// A table whose stored default its column cannot hold (an earlier version
// stored `V BYTE DEFAULT '300'` as it was declared): every rebuild carries
// the table with its definition as stored, rows and default, and an insert
// that would take the default is refused (30526, naming the value and the
// field) and stores nothing, while one that gives the column a value, NULL
// included, is stored. The table is made through the engine's cursor, which
// stores the definitions it is given as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/base/Field.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace unheld_default_test {

using TRows = std::map<std::int32_t, std::vector<std::string>>;

class UnheldStoredDefault : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    MakeTable(u"\"300\"");
  }

  // OD, its V's default stored as the expression Default.
  void MakeTable(const std::u16string& Default) {
    // The definitions CREATE TABLE makes of a default the column holds...
    Run("CREATE TABLE OD (K INTEGER, V BYTE DEFAULT '100', W INTEGER, PRIMARY KEY (K))");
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
    // ...stored with the default as an earlier version kept `DEFAULT '300'`:
    // the string literal, past what the column holds.
    TQXLFieldDef* V = Fields.GetFieldDefByName("V");
    ASSERT_NE(V, nullptr);
    ASSERT_EQ(V->DefaultValue->GetAsWideString(), u"\"100\"");
    V->DefaultValue->SetAsWideString(Default);
    V->CreateDefaultValueExpr();
    {
      TQXLLocalCursor Maker;
      Maker.SetSession(Db->LocalHandle());
      Maker.SetTableName("OD");
      Maker.CreateTable(Fields, Indexes, Constraints);
    }
    Run("INSERT INTO OD (K, V, W) VALUES (1, 7, 10)");
    Run("INSERT INTO OD (K, V, W) VALUES (2, 100, 20)");
    ASSERT_EQ(Rows("OD"), Stored());
  }

  // The rows the file holds.
  static TRows Stored() { return {{1, {"7", "10"}}, {2, {"100", "20"}}}; }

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

  // The text V's stored default is kept as in table Name.
  std::u16string StoredDefault(const std::string& Name) {
    std::unique_ptr<TQXLTable> T = Opened(Name);
    const TQXLAdvFieldDef* V = T->AdvFieldDefs().Find("V");
    return V && V->DefaultValue.IsStringDataType() ? V->DefaultValue.GetAsWideString() : u"(not a text)";
  }

  static ::testing::AssertionResult RefusedAs300(const std::pair<std::int32_t, std::string>& Failure) {
    return RefusedAs(Failure, "300");
  }

  static ::testing::AssertionResult RefusedAs(const std::pair<std::int32_t, std::string>& Failure,
                                              const std::string& Value) {
    if (Failure.first == 30526 &&
        Failure.second.find("Value " + Value + " does not fit field 'V'") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "code " << Failure.first << ": " << Failure.second;
  }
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
  for (const Rebuild& R : Rebuilds) {
    SCOPED_TRACE(R.Name);
    // Each on a file of its own.
    if (n++ > 0) {
      Db->Close();
      Db.reset();
      File = Dir.File("rebuild" + std::to_string(n) + ".qxl");
      SetUp();
      if (HasFatalFailure()) return;
    }
    std::string Table;
    try {
      Table = R.Run();
    } catch (const platform::Exception& E) {
      ADD_FAILURE() << E.Message;
      continue;
    }
    TRows Expected = Stored();
    if (std::string(R.Name).starts_with("ALTER"))
      for (auto& Row : Expected) Row.second.push_back("NULL");
    EXPECT_EQ(Rows(Table), Expected);
    // Kept as stored, not cut to the column (300 as 44).
    EXPECT_EQ(StoredDefault(Table), u"\"300\"");
    EXPECT_TRUE(RefusedAs300(Failure("INSERT INTO " + Table + " (K, W) VALUES (3, 30)")));
    EXPECT_EQ(Rows(Table), Expected);
  }
}

TEST_F(UnheldStoredDefault, AnInsertThatWouldTakeTheDefaultIsRefusedAndStoresNothing) {
  // Through SQL.
  EXPECT_TRUE(RefusedAs300(Failure("INSERT INTO OD (K, W) VALUES (3, 30)")));
  Run("CREATE TABLE S (K INTEGER)");
  Run("INSERT INTO S (K) VALUES (11)");
  EXPECT_TRUE(RefusedAs300(Failure("INSERT INTO OD (K) SELECT K FROM S")));
  // Through a dataset: the refusal comes at the post, the record stays to be mended.
  std::unique_ptr<TQXLTable> T = Opened("OD");
  T->Append();
  T->FieldByName("K").SetAsInteger(4);
  try {
    T->Post();
    ADD_FAILURE() << "the post was taken";
  } catch (const EQXLException& E) {
    EXPECT_TRUE(RefusedAs300({E.NativeError, E.Message}));
  }
  T->FieldByName("V").SetAsInteger(5);
  T->Post();
  // A row that gives V a value, or NULL, does not take the default.
  Run("INSERT INTO OD (K, V, W) VALUES (5, 6, 50)");
  Run("INSERT INTO OD (K, V, W) VALUES (6, NULL, 60)");
  T->Append();
  T->FieldByName("K").SetAsInteger(7);
  T->FieldByName("V").Clear();
  T->Post();
  T->Close();
  TRows Expected = Stored();
  Expected[4] = {"5", "NULL"};
  Expected[5] = {"6", "50"};
  Expected[6] = {"NULL", "60"};
  Expected[7] = {"NULL", "NULL"};
  EXPECT_EQ(Rows("OD"), Expected);
}

// A text no row could take at all, which an earlier version let through as
// it did '300': carried by the rebuilds, refused to a row as a value past
// the range is, never a cast error at every insert.
TEST_F(UnheldStoredDefault, ADefaultThatSpellsNoNumberIsCarriedAndRefusedAlike) {
  Run("DROP TABLE OD");
  MakeTable(u"\"abc\"");
  if (HasFatalFailure()) return;
  Db->Close();
  EXPECT_EQ(Db->RepairDatabase(), "");
  EXPECT_TRUE(Db->CompactDatabase());
  Db->Open();
  EXPECT_EQ(Rows("OD"), Stored());
  EXPECT_EQ(StoredDefault("OD"), u"\"abc\"");
  EXPECT_TRUE(RefusedAs(Failure("INSERT INTO OD (K, W) VALUES (3, 30)"), "abc"));
  Run("INSERT INTO OD (K, V, W) VALUES (4, 1, 40)");
  TRows Expected = Stored();
  Expected[4] = {"1", "40"};
  EXPECT_EQ(Rows("OD"), Expected);
}

}  // namespace unheld_default_test
