// A table list whose pages are of two versions, as a machine that lost
// power leaves it when some of the list's last writes reached the disk and
// others did not: the start page put back as it was before a drop, whose
// start pages a later create took. Each table is judged by the rows it holds
// (rows that name their table): a name never comes back holding another
// table's rows without a line that says so, the open of such a table says
// that the file needs repair, and the rebuilds refuse the file and leave it
// as it was.
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace qxl;
using namespace tablelistrepair;

namespace {

class TableListVersionsTest : public TableListRepairTest {
protected:
  std::vector<std::uint8_t> PageBytes(std::int32_t PageNo) {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    return {Bytes.begin() + PageAt(PageNo), Bytes.begin() + PageAt(PageNo) + PageSize};
  }

  // Runs Change on a component of the file, closed after.
  template <typename F>
  void Change(F&& Changer) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    Changer(*Db);
    Db->Close();
  }

  static void Drop(TQXLDatabase& Db, const std::string& Name) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    T.DeleteTable();
  }

  // Every rebuild, errors ignored or not, refuses the file (30398) and
  // leaves it byte for byte as it was.
  void ExpectRebuildsRefuse() {
    const std::vector<std::uint8_t> Before = BytesOf(File);
    const std::string Compacted = Dir.File("compacted.qxl");
    std::string Log;
    EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(); }), 30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(Compacted); }), 30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->ChangePassword("n3w"); }), 30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->ChangeDatabaseSettings(Log, false, "", craRijndael_128, 4096, 8, 10); }),
              30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->ChangeDatabaseSettings(Log, true, "", craRijndael_128, 4096, 8, 10); }),
              30398);
    EXPECT_TRUE(BytesOf(File) == Before);
    EXPECT_FALSE(platform::RealFileSystem().Exists(Compacted));
  }

  // Whether a line of the log names the table.
  static bool Named(const TLines& Lines, const std::string& Name) {
    return std::any_of(Lines.begin(), Lines.end(),
                       [&](const std::string& Line) { return Line.find("'" + Name + "'") != std::string::npos; });
  }

  // The tables that hold rows not their name's and that no line names, as
  // "name holds origin".
  static std::vector<std::string> Unsaid(const TTables& Tables, const TLines& Lines) {
    std::vector<std::string> Found;
    for (const auto& [Name, Rows] : Tables)
      if (Rows.rfind(Name + " x", 0) != 0 && !Named(Lines, Name)) Found.push_back(Name + " holds " + Rows);
    return Found;
  }
};

// The list on one page put back as it was before `DROP TABLE F2`, after a
// table of 30 rows created since took F2's start pages: F2's entry names
// the new table's files, whose records carry the new table's ID.
TEST_F(TableListVersionsTest, AnEntryNamingALaterTablesFilesIsRefusedAndItsTableComesBackUnderAnotherName) {
  for (const std::int32_t Count : {10, 14}) {
    SCOPED_TRACE(std::to_string(Count) + " tables");
    MakeFile(Count);
    const std::vector<std::int32_t> Pages = ListPages();
    ASSERT_EQ(Pages.size(), 1u);
    const std::vector<std::uint8_t> Before = PageBytes(Pages[0]);
    Change([](TQXLDatabase& Db) {
      Drop(Db, "F2");
      AddTable(Db, "NEWB");
    });
    ASSERT_EQ(ListPages(), Pages);
    Overwrite(PageAt(Pages[0]), Before);

    std::string Message;
    EXPECT_EQ(OpenCode("F2", &Message), 30398) << Message;
    EXPECT_NE(Message.find("needs repair"), std::string::npos) << Message;
    EXPECT_EQ(OpenCode("F3"), 0);
    ExpectRebuildsRefuse();

    const TLines Lines = LinesOf(Repair());
    ASSERT_FALSE(Lines.empty());
    EXPECT_TRUE(Named(Lines, "F2")) << ::testing::PrintToString(Lines);
    EXPECT_EQ(Lines.back(), KeptLine());
    const TTables Back = TablesOf(File);
    EXPECT_EQ(Unsaid(Back, Lines), std::vector<std::string>{}) << ::testing::PrintToString(Back);
    // NEWB's rows came back, under a name that is not F2's.
    TTables Expected = Whole(Count);
    Expected.erase("F2");
    const auto NewB = std::find_if(Back.begin(), Back.end(), [](const auto& T) { return T.second == "NEWB x30"; });
    ASSERT_NE(NewB, Back.end()) << ::testing::PrintToString(Back);
    EXPECT_TRUE(Named(Lines, NewB->first)) << ::testing::PrintToString(Lines);
    Expected[NewB->first] = "NEWB x30";
    EXPECT_EQ(Back, Expected);
    platform::RealFileSystem().Delete(File + ".damaged");
  }
}

}  // namespace
