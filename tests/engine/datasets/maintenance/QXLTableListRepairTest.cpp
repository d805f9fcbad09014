// The repair of a file whose table list cannot be read whole, as a failing
// disk or a machine that lost power leaves it: a page header of the list
// zeroed (the pages after it still whole in the file), a page of it lost, its
// size wrong, an item garbled. The repair in place gives back every table
// whose pages are whole, with its rows, under its name (or, where the name
// cannot be read, under one that says so), and names in its log whatever it
// left out, keeping the damaged file byte for byte; an empty log means every
// table came back. The compact and the password and settings changes refuse
// such a file (30398) and leave it as it was, and the open of a table whose
// item is garbled says that the file needs repair.
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

using namespace qxl;
using namespace tablelistrepair;

namespace {

// The header of one page of the list zeroed, the pages after it whole: each
// table comes back with its rows, and the log is empty. (Tables, list page.)
class LostPageHeader : public TableListRepairTest,
                       public ::testing::WithParamInterface<std::tuple<std::int32_t, std::int32_t>> {};

TEST_P(LostPageHeader, GivesBackEveryTable) {
  const auto [Count, Page] = GetParam();
  MakeFile(Count);
  const std::vector<std::int32_t> Pages = ListPages();
  ASSERT_EQ(Pages.size(), Count == 40 ? 3u : 2u);
  ZeroHeader(Pages[static_cast<std::size_t>(Page)]);
  ExpectDamagedListReported();
  EXPECT_EQ(Repair(), "");
  EXPECT_EQ(TablesOf(File), Whole(Count));
  EXPECT_FALSE(platform::RealFileSystem().Exists(File + ".damaged"));
}

INSTANTIATE_TEST_SUITE_P(TableListRepair, LostPageHeader,
                         ::testing::Values(std::make_tuple(40, 1), std::make_tuple(40, 2), std::make_tuple(20, 1),
                                           std::make_tuple(40, 0)),
                         [](const auto& Info) {
                           return "Tables" + std::to_string(std::get<0>(Info.param)) + "Page" +
                                  std::to_string(std::get<1>(Info.param) + 1);
                         });

// An encrypted list: the page whose header is lost is decoded with the
// file's own cipher.
TEST_F(TableListRepairTest, AnEncryptedListWhosePageHeaderIsLostGivesBackEveryTable) {
  MakeFile(40, "Rk#4w%", craBlowfish);
  ZeroHeader(ListPages()[1]);
  ExpectDamagedListReported();
  EXPECT_EQ(Repair(), "");
  EXPECT_EQ(TablesOf(File), Whole(40));
}

// A page of the list lost whole: the tables it listed come back from their
// definitions, each under the name its definition keeps, the entries that
// can still be read are named, and the damaged file is kept. Their
// most-updated files hold the same counters, so none is certainly any one
// table's: each table's counters are made anew from its rows, and the files
// are named.
TEST_F(TableListRepairTest, ALostPageIsNamedInTheLogAndTheDamagedFileIsKept) {
  MakeFile(40);
  const std::map<std::string, std::int32_t> Starts = MetadataStarts();
  ZeroPage(ListPages()[2]);
  const std::vector<std::uint8_t> Damaged = BytesOf(File);
  ExpectDamagedListReported();
  const TLines Lines = LinesOf(Repair());
  ASSERT_EQ(Lines.size(), 26u) << ::testing::PrintToString(Lines);
  EXPECT_EQ(Lines[0],
            "Table 'F29': its entry in the table list could not be read whole; that entry was left out, and a table "
            "of that name was given back from its definition.");
  EXPECT_EQ(Lines[1],
            "Table list: the entries on page 3 of 3 could not be read; the tables they listed were left out.");
  // Each of the 11 tables whose entries were lost (F29 to F39) comes back
  // whole under its own name.
  for (std::int32_t i = 29; i < 40; ++i) {
    const std::string Name = "F" + std::to_string(i);
    for (const std::string& Line :
         {"Table list: no entry that could be read names the table whose metadata file starts on page " +
              std::to_string(Starts.at(Name)) + "; it was given back as '" + Name + "', the name its definition keeps, the one the table was made under (a table renamed since had another).",
          "Table '" + Name +
              "': no most-updated file left over is certainly its own; its counters were made anew from its rows; keys "
              "of rows deleted before the damage may be given again."})
      EXPECT_EQ(std::count(Lines.begin(), Lines.end(), Line), 1) << Line;
  }
  EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                          [](const std::string& L) {
                            return L.rfind(
                                       "Table list: no entry that could be read names the most-updated files that "
                                       "start on pages ",
                                       0) == 0 &&
                                   std::count(L.begin(), L.end(), ',') == 11;
                          }),
            1);
  EXPECT_EQ(Lines[25], KeptLine());
  EXPECT_EQ(TablesOf(File), Whole(40));
  EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
}

// Pages the space map calls free at the file's end are kept until the
// repair has read them: its own opens never cut the file it keeps.
TEST_F(TableListRepairTest, TheRepairKeepsAFreeEndOfTheDamagedFile) {
  MakeFile(40);
  {
    // The other connection keeps the dropped table's pages at the end.
    const std::unique_ptr<TQXLDatabase> Holder = Component();
    Holder->Open();
    const std::unique_ptr<TQXLDatabase> Dropper = Component();
    Dropper->Open();
    TQXLTable T;
    T.SetDatabaseName(Dropper->DatabaseName());
    T.SetTableName("F39");
    T.DeleteTable();
    Dropper->Close();
    const std::vector<std::uint8_t> WithFreeEnd = BytesOf(File);
    Holder->Close();
    Store(File, WithFreeEnd);
  }
  ZeroPage(ListPages()[2]);
  const std::vector<std::uint8_t> Damaged = BytesOf(File);
  const TLines Lines = LinesOf(Repair());
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), KeptLine());
  EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
}

// The start page and the page after it lost whole, so that neither a size
// nor a link is left: the last page's tables still come back, placed past
// the lost page, and the log names the others.
TEST_F(TableListRepairTest, APageFoundPastALostOneWithoutASizeGivesBackItsTables) {
  MakeFile(40);
  const std::vector<std::int32_t> Pages = ListPages();
  ZeroPage(Pages[0]);
  ZeroPage(Pages[1]);
  const std::string Log = Repair();
  EXPECT_NE(Log, "");
  const TTables Back = TablesOf(File);
  // F30 to F39 stand wholly on the third page.
  for (std::int32_t i = 30; i < 40; ++i) {
    const std::string Name = "F" + std::to_string(i);
    EXPECT_EQ(Back.count(Name) ? Back.at(Name) : "", Name + " x30") << Log;
  }
}

// The size in the list's data header wrong: a size that is no whole number
// of items or too small loses nothing; one too large names the page it asks
// for that is not there, and the entries it claims that hold nothing.
TEST_F(TableListRepairTest, AWrongSizeLosesNoTable) {
  for (const std::int32_t Size : {40 * 272 + 100, 10 * 272}) {
    SCOPED_TRACE("size " + std::to_string(Size));
    MakeFile(40);
    SetListSize(Size);
    EXPECT_EQ(Repair(), "");
    EXPECT_EQ(TablesOf(File), Whole(40));
  }
  MakeFile(40);
  SetListSize(45 * 272);
  const std::vector<std::uint8_t> Damaged = BytesOf(File);
  ExpectDamagedListReported();
  EXPECT_EQ(LinesOf(Repair()),
            (TLines{"Table list: entries 41 to 44 are empty; the tables they listed, if any, were left out.",
                    "Table list: the entries on page 4 of 4 could not be read; the tables they listed were left out.",
                    KeptLine()}));
  EXPECT_EQ(TablesOf(File), Whole(40));
  EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
}

// 64 bytes over the end of one item and the start of the next, written
// whole (the page's check value holds): the open of either table says that
// the file needs repair; the repair gives back the table whose entry lost
// its files from its definition, under the name the definition keeps, with
// the one most-updated file left over, and the one whose name it cannot
// read under a name that says so, and names both.
TEST_F(TableListRepairTest, AGarbledItemIsReportedAtItsOpenAndNamedByTheRepair) {
  for (const std::int32_t Count : {9, 40}) {
    SCOPED_TRACE(std::to_string(Count) + " tables");
    const std::int32_t Hit = Count == 9 ? 4 : 20;
    const std::string Hit0 = "F" + std::to_string(Hit), Hit1 = "F" + std::to_string(Hit + 1);
    MakeFile(Count);
    const std::int32_t Hit0Start = MetadataStarts().at(Hit0);
    OverwriteList((Hit + 1) * ItemSize - 32, std::vector<std::uint8_t>(64, 0xFF));
    SealListPages();
    const std::vector<std::uint8_t> Damaged = BytesOf(File);

    std::string Message;
    EXPECT_EQ(OpenCode(Hit0, &Message), 30398);
    EXPECT_NE(Message.find("needs repair"), std::string::npos) << Message;
    EXPECT_NE(Message.find(Hit0), std::string::npos) << Message;
    EXPECT_EQ(OpenCode(Hit1, &Message), 30398);
    EXPECT_NE(Message.find("needs repair"), std::string::npos) << Message;
    EXPECT_EQ(OpenCode("F0"), 0);

    const TLines Lines = LinesOf(Repair());
    ASSERT_EQ(Lines.size(), 5u) << ::testing::PrintToString(Lines);
    EXPECT_EQ(Lines[0],
              "Table '" + Hit0 +
                  "': its entry in the table list is damaged (its metadata file starts outside the file (page "
                  "-1)); that entry was left out, and a table of that name was given back from its definition.");
    // The garbled name is not read, but the table's definition keeps it.
    EXPECT_EQ(Lines[1], "Table list: the name in entry " + std::to_string(Hit + 2) +
                            " cannot be read; its table was given back as '" + Hit1 +
                            "', the name its definition keeps, the one the table was made under (a table renamed since had another).");
    // The one table whose files no entry names is found by its pages.
    EXPECT_EQ(Lines[2], "Table list: no entry that could be read names the table whose metadata file starts on page " +
                            std::to_string(Hit0Start) + "; it was given back as '" + Hit0 +
                            "', the name its definition keeps, the one the table was made under (a table renamed since had another).");
    EXPECT_EQ(Lines[3].rfind("Table '" + Hit0 + "': its counters were taken from its most-updated file on page ", 0),
              0u)
        << Lines[3];
    EXPECT_EQ(Lines[4], KeptLine());
    EXPECT_EQ(TablesOf(File), Whole(Count));
    EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
    platform::RealFileSystem().Delete(File + ".damaged");
  }
}

// Only the repair salvages: the compact and the password and settings
// changes, errors ignored or not, raise the list's damage and leave the file
// as it was, with no file of theirs beside it.
TEST_F(TableListRepairTest, CompactAndChangesRefuseADamagedListAndChangeNothing) {
  MakeFile(20);
  ZeroHeader(ListPages()[1]);
  const std::vector<std::uint8_t> Damaged = BytesOf(File);
  const std::string Compacted = Dir.File("compacted.qxl");
  std::string Log;
  EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(); }), 30398);
  EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(Compacted); }), 30398);
  EXPECT_EQ(NativeCodeOf([&] { Component()->ChangePassword("n3w"); }), 30398);
  EXPECT_EQ(NativeCodeOf([&] { Component()->ChangeDatabaseSettings(Log, false, "", craRijndael_128, 4096, 8, 10); }),
            30398);
  EXPECT_EQ(NativeCodeOf([&] { Component()->ChangeDatabaseSettings(Log, true, "", craRijndael_128, 4096, 8, 10); }),
            30398);
  EXPECT_TRUE(BytesOf(File) == Damaged);
  for (const std::string& Other : {File + ".tmp", File + ".damaged", Compacted})
    EXPECT_FALSE(platform::RealFileSystem().Exists(Other)) << Other;
  // The repair still finds every table.
  EXPECT_EQ(Repair(), "");
  EXPECT_EQ(TablesOf(File), Whole(20));
}

}  // namespace
