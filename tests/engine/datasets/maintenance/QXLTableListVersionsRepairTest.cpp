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

  static void Rename(TQXLDatabase& Db, const std::string& Name, const std::string& NewName) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    T.RenameTable(NewName);
  }

  // The lines that the repaired tables show false: a table said to be left
  // out that is there, entries said to be empty where every table that was
  // live came back. Live: the origins of the rows of the tables live when
  // the file was damaged.
  static std::vector<std::string> FalseLines(const TLines& Lines, const TTables& Back,
                                             const std::vector<std::string>& Live) {
    std::vector<std::string> Origins;
    for (const auto& [Name, Rows] : Back) Origins.push_back(Rows.substr(0, Rows.find(" x")));
    const bool AllBack = std::all_of(Live.begin(), Live.end(), [&](const std::string& Name) {
      return std::find(Origins.begin(), Origins.end(), Name) != Origins.end();
    });
    std::vector<std::string> False;
    for (const std::string& Line : Lines) {
      const bool LeftOut =
          Line.rfind("Table '", 0) == 0 && (Line.find("the table was left out.") != std::string::npos ||
                                            Line.find("; it was left out.") != std::string::npos);
      if (LeftOut && Back.count(Line.substr(7, Line.find('\'', 7) - 7))) False.push_back(Line);
      if (Line.find(" empty;") != std::string::npos && AllBack) False.push_back(Line);
    }
    return False;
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
    // The list as a whole is of an earlier save than the one the file's
    // header records: it names no table NEWB, which the repair gives back.
    EXPECT_EQ(OpenCode("F3"), 30398);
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

namespace {

std::vector<std::string> Names(std::int32_t Count, const std::vector<std::string>& Without) {
  std::vector<std::string> Result;
  for (std::int32_t i = 0; i < Count; ++i)
    if (std::find(Without.begin(), Without.end(), "F" + std::to_string(i)) == Without.end())
      Result.push_back("F" + std::to_string(i));
  return Result;
}

// 20 tables on two pages; the start page put back as it was before
// `ALTER TABLE F9 RENAME TO R9` and `DROP TABLE F2`, while the second page,
// whose page number the two saves gave back, is the last save's: the entry
// across the two pages joins a name of the earlier list to the files of the
// later one. Every live table comes back, none under a name of another
// without a line, and the rebuilds refuse the file. The renamed table may
// come back under its earlier name: its ID and files are those of both
// versions, and no page tells the names apart.
TEST_F(TableListVersionsTest, AStartPagePutBackAcrossARenameAndADropGivesNoTableAnothersRowsUnsaid) {
  MakeFile(20);
  const std::vector<std::int32_t> Pages = ListPages();
  ASSERT_EQ(Pages.size(), 2u);
  const std::vector<std::uint8_t> Before = PageBytes(Pages[0]);
  Change([](TQXLDatabase& Db) {
    Rename(Db, "F9", "R9");
    Drop(Db, "F2");
  });
  ASSERT_EQ(ListPages(), Pages);
  Overwrite(PageAt(Pages[0]), Before);
  ExpectRebuildsRefuse();

  const TLines Lines = LinesOf(Repair());
  const TTables Back = TablesOf(File);
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), KeptLine());
  EXPECT_EQ(Unsaid(Back, Lines), std::vector<std::string>{})
      << ::testing::PrintToString(Back) << ::testing::PrintToString(Lines);
  EXPECT_EQ(FalseLines(Lines, Back, Names(20, {"F2"})), std::vector<std::string>{}) << ::testing::PrintToString(Back);
  std::vector<std::string> Origins;
  for (const auto& [Name, Rows] : Back) Origins.push_back(Rows);
  for (const std::string& Name : Names(20, {"F2"}))
    EXPECT_NE(std::find(Origins.begin(), Origins.end(), Name + " x30"), Origins.end()) << Name;
}

// The start page torn where the file system writes in blocks or sectors:
// the page's bytes before the tear of one version of the list, those after
// of the other, around one `DROP TABLE`, which shifts the later entries by
// one. (Tables, dropped table, the part of the page that is the earlier
// version, from and to byte of the page.)
struct TTear {
  std::int32_t Count;
  std::int32_t Dropped;
  std::int32_t From, To;
};

class TornStartPage : public TableListVersionsTest, public ::testing::WithParamInterface<TTear> {};

// Pages begin at byte 380 of the file: a 4 KB block boundary falls at byte
// 3716 of the start page, a 512-byte sector boundary every 512 bytes from
// byte 132.
TEST_P(TornStartPage, GivesNoLiveNameAnotherTablesRowsUnsaid) {
  const TTear Tear = GetParam();
  MakeFile(Tear.Count);
  const std::int32_t Start = ListPages()[0];
  const std::vector<std::uint8_t> Earlier = PageBytes(Start);
  const std::string Dropped = "F" + std::to_string(Tear.Dropped);
  Change([&](TQXLDatabase& Db) { Drop(Db, Dropped); });
  std::vector<std::uint8_t> Page = PageBytes(Start);
  std::copy(Earlier.begin() + Tear.From, Earlier.begin() + Tear.To, Page.begin() + Tear.From);
  Overwrite(PageAt(Start), Page);

  const std::string Log = Repair();
  const TLines Lines = LinesOf(Log);
  const TTables Back = TablesOf(File);
  const std::vector<std::string> Live = Names(Tear.Count, {Dropped});
  // A live name that holds rows not its own, with no line naming it.
  for (const std::string& Name : Unsaid(Back, Lines))
    EXPECT_EQ(std::find(Live.begin(), Live.end(), Name.substr(0, Name.find(' '))), Live.end())
        << Name << "\n"
        << ::testing::PrintToString(Lines);
  EXPECT_EQ(FalseLines(Lines, Back, Live), std::vector<std::string>{}) << ::testing::PrintToString(Back);
}

std::vector<TTear> Tears() {
  std::vector<TTear> Cases;
  for (const std::int32_t Count : {20, 40})
    for (const std::int32_t Dropped : {3, 12, 13, 14}) {
      Cases.push_back({Count, Dropped, 0, 3716});
      Cases.push_back({Count, Dropped, 3716, 4096});
    }
  // One sector not written: entries 6 to 8 of the page.
  Cases.push_back({20, 3, 1668, 2180});
  Cases.push_back({40, 12, 3204, 3716});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(TableListRepair, TornStartPage, ::testing::ValuesIn(Tears()), [](const auto& Info) {
  return "Tables" + std::to_string(Info.param.Count) + "Drop" + std::to_string(Info.param.Dropped) + "Earlier" +
         std::to_string(Info.param.From) + "To" + std::to_string(Info.param.To);
});

}  // namespace
