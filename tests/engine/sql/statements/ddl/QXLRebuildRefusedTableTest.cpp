// A table the file holds whole that a rebuilt file cannot take (its stored
// definition is one that making a table refuses, or its copy fails part
// way): the repair names it with its rows and puts no rebuilt file in place,
// the file left byte for byte as it was; the compact fails naming it with
// its rows.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/QXLLocalSession.h"
#include "tests/engine/core/QXLTestExpression.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace refused_table_test {

class RebuildRefusedTable : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    Run("CREATE TABLE Kept (K INTEGER, PRIMARY KEY (K))");
    Run("INSERT INTO Kept (K) VALUES (1)");
    Run("CREATE TABLE RT (K INTEGER, M MEMO, PRIMARY KEY (K))");
    TQXLFieldDefs Fields;
    TQXLIndexDefs Indexes;
    TQXLConstraintDefs Constraints;
    {
      std::unique_ptr<TQXLTable> Made = Opened("RT");
      Fields.Assign(*Made->Handle()->FieldDefs());
      Indexes.Assign(*Made->Handle()->IndexDefs());
      if (Made->Handle()->ConstraintDefs()) Constraints.Assign(*Made->Handle()->ConstraintDefs());
    }
    Run("DROP TABLE RT");
    // A compression level that making a table refuses (20257), stored as it is.
    TQXLFieldDef* M = Fields.GetFieldDefByName("M");
    ASSERT_NE(M, nullptr);
    M->BLOBCompressionAlgorithm = acaZLIB;
    M->BLOBCompressionMode = 10;
    {
      TQXLLocalCursor Maker;
      Maker.SetSession(Db->LocalHandle());
      Maker.SetTableName("RT");
      Maker.CreateTable(Fields, Indexes, Constraints);
    }
    for (const char* K : {"1", "2", "3"}) Run(std::string("INSERT INTO RT (K) VALUES (") + K + ")");
    Db->Close();
  }

  static constexpr const char* Line =
      "Table 'RT' could not be made in the rebuilt file, though the file holds it whole with 3 rows; no rebuilt file "
      "was put in place, and the file was left as it was.";
};

TEST_F(RebuildRefusedTable, TheRepairNamesItWithItsRowsAndLeavesTheFileAsItWas) {
  const std::vector<std::uint8_t> Before = ReadWholeFile(File);
  const std::string Log = Db->RepairDatabase();
  EXPECT_NE(Log.find(std::string(Line) + "\r\n"), std::string::npos) << Log;
  EXPECT_EQ(Log.find("was kept as"), std::string::npos) << Log;
  EXPECT_EQ(ReadWholeFile(File), Before);
}

TEST_F(RebuildRefusedTable, TheCompactFailsNamingItWithItsRows) {
  const std::vector<std::uint8_t> Before = ReadWholeFile(File);
  try {
    Db->CompactDatabase();
    ADD_FAILURE() << "the compact put a file without RT in place";
  } catch (const platform::Exception& E) {
    EXPECT_NE(E.Message.find(Line), std::string::npos) << E.Message;
  }
  EXPECT_EQ(ReadWholeFile(File), Before);
}

// A default expression that cannot be worked out: the insert of every row
// the copy makes fails before any value is given.
class FailingDefault : public TestExpression {
public:
  TQXLVariant* GetValue(bool) override { throw EQXLException(30297, "the default cannot be worked out"); }
};

bool IsFailingDefault(const TQXLVariant& Value) {
  return Value.IsStringDataType() && !Value.IsNull() && Value.GetAsAnsiString() == "fails";
}

class RebuildCopyFailing : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    Run("CREATE TABLE Kept (K INTEGER, PRIMARY KEY (K))");
    Run("INSERT INTO Kept (K) VALUES (1)");
    Run("CREATE TABLE CF (K INTEGER, V INTEGER, PRIMARY KEY (K))");
    TQXLFieldDefs Fields;
    TQXLIndexDefs Indexes;
    TQXLConstraintDefs Constraints;
    {
      std::unique_ptr<TQXLTable> Made = Opened("CF");
      Fields.Assign(*Made->Handle()->FieldDefs());
      Indexes.Assign(*Made->Handle()->IndexDefs());
      if (Made->Handle()->ConstraintDefs()) Constraints.Assign(*Made->Handle()->ConstraintDefs());
    }
    Run("DROP TABLE CF");
    // A plain text to the SQL layer, which the rows below do not take; the
    // failing expression once the repair runs.
    Fields.GetFieldDefByName("V")->DefaultValue->SetAsAnsiString("fails");
    {
      TQXLLocalCursor Maker;
      Maker.SetSession(Db->LocalHandle());
      Maker.SetTableName("CF");
      Maker.CreateTable(Fields, Indexes, Constraints);
    }
    for (const char* K : {"1", "2", "3"}) Run(std::string("INSERT INTO CF (K, V) VALUES (") + K + ", 0)");
    Db->Close();
  }
};

TEST_F(RebuildCopyFailing, TheRepairNamesTheTableWithItsRowsAndLeavesTheFileAsItWas) {
  const std::vector<std::uint8_t> Before = ReadWholeFile(File);
  std::string Log;
  {
    const TQXLScopeExit Back([] { RegisterSQLExpressions(); });
    SetExpressionServices({[]() -> std::unique_ptr<TQXLBaseExpression> { return std::make_unique<FailingDefault>(); },
                           &IsFailingDefault});
    Log = Db->RepairDatabase();
  }
  EXPECT_NE(Log.find("Problem occured while copying table 'CF'"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Table 'CF' could not be made in the rebuilt file, though the file holds it whole with 3 rows; "
                     "no rebuilt file was put in place, and the file was left as it was.\r\n"),
            std::string::npos)
      << Log;
  EXPECT_EQ(ReadWholeFile(File), Before);
}

}  // namespace refused_table_test
