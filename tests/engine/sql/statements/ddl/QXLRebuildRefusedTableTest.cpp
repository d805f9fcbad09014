// A table the file holds whole that a rebuilt file cannot take (its stored
// definition is one that making a table refuses): the repair names it with
// its rows and puts no rebuilt file in place, the file left byte for byte as
// it was; the compact fails naming it with its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datasets/QXLLocalCursor.h"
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

}  // namespace refused_table_test
