// A repair of a file whose table list lost entries gives back every table
// whose definition it can read, with its rows, under the name its definition
// keeps, and with counters under which a row added after the repair takes a
// key above every key the table gave, its rows deleted or lost included; each
// row it could not give back is a line. The tables' counters differ (an
// auto-increment key, rows deleted at the end and inside), so that
// most-updated files cannot be told apart by being alike; two tables hold as
// many rows as each other, so that theirs cannot be told apart at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

using TRows = std::map<std::int32_t, std::string>;  // ID: text

struct TShape {
  const char* Name;
  std::int32_t Added;
  std::vector<std::int32_t> Deleted;
};

// Orders and Notes hold row counts no other table holds; Items and Tags
// hold 10 rows each.
const TShape Shapes[] = {
    {"Orders", 30, {5, 28, 29, 30}},
    {"Items", 12, {1, 2}},
    {"Notes", 7, {7}},
    {"Tags", 11, {11}},
};

class TablesFromDefinitionsTest : public TableListRepairTest {
protected:
  // The tables of List in a new file, their rows added and deleted in
  // commits of their own, or each table's in one where OneCommitEach.
  void MakeShapes(const std::string& FilePassword, const std::vector<TShape>& List = {std::begin(Shapes),
                                                                                    std::end(Shapes)},
                  bool OneCommitEach = false) {
    Password = FilePassword;
    CreateEmptyFile(File, Password, craRijndael_128);
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    for (const TShape& Shape : List) {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Shape.Name);
      T.AdvFieldDefs().Add("ID", aftAutoInc, 0, false);
      T.AdvFieldDefs().Add("Text", aftString, TextSize, false);
      T.AdvIndexDefs().Add("ByID", "ID", TIndexOptions{ixPrimary});
      T.CreateTable();
      T.Open();
      if (OneCommitEach) Db->StartTransaction();
      for (std::int32_t Id = 1; Id <= Shape.Added; ++Id) {
        T.Append();
        T.FieldByName("Text").SetAsString(RowText(Shape.Name, Id));
        T.Post();
      }
      for (T.First(); !T.Eof();) {
        const std::int32_t Id = T.FieldByName("ID").AsInteger();
        if (std::find(Shape.Deleted.begin(), Shape.Deleted.end(), Id) != Shape.Deleted.end())
          T.Delete();
        else
          T.Next();
      }
      if (OneCommitEach) Db->Commit(false);
      T.Close();
    }
    Db->Close();
  }

  std::map<std::string, TRows> RowsOf(const std::string& Path) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(Path);
    Reader->Open();
    std::vector<std::string> Names;
    Reader->Handle()->GetTablesList(Names);
    std::map<std::string, TRows> Found;
    for (const std::string& Name : Names) {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      TRows& Rows = Found[Name];
      for (T.First(); !T.Eof(); T.Next()) Rows[T.FieldByName("ID").AsInteger()] = T.FieldByName("Text").AsString();
      T.Close();
    }
    Reader->Close();
    return Found;
  }

  // The key a row added to the table takes.
  std::int32_t AddedKey(const std::string& Table) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName(Table);
    T.Open();
    T.Append();
    T.FieldByName("Text").SetAsString("added after the repair");
    T.Post();
    std::int32_t Key = -1;
    for (T.First(); !T.Eof(); T.Next())
      if (T.FieldByName("Text").AsString() == "added after the repair") Key = T.FieldByName("ID").AsInteger();
    T.Close();
    Db->Close();
    return Key;
  }

  // 8 bytes inside the first entry of the list's first page, past its
  // name's end, overwritten in the file as a stray write leaves them: in an
  // encrypted file they garble every later block of that page.
  void DamageFirstEntry() {
    Overwrite(PageAt(ListPages().front()) + PageHeader + ListHeader + 100,
              std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67});
  }

  static bool HasLine(const TLines& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
  }

  // The pages in use of that kind, in page order, by the ID their headers
  // carry (a record page its table's): the headers are not encrypted.
  std::map<std::int32_t, std::vector<std::int32_t>> PagesByOwner(std::uint16_t PageType) {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::map<std::int32_t, std::vector<std::int32_t>> Pages;
    for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
      const std::int64_t At = PageAt(PageNo);
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + At + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (std::memcmp(Bytes.data() + At, "QXLP", 4) != 0 || Type != PageType ||
          Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) == QXLRemovedPageState)
        continue;
      Pages[Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, ObjectID))].push_back(PageNo);
    }
    return Pages;
  }
};

TEST_F(TablesFromDefinitionsTest, EveryTableComesBackUnderItsOwnNameAndAddsNoStoredKey) {
  const struct {
    const char* What;
    std::string Password;
    // Every table's entry is lost, and each comes back from its definition.
    bool FromDefinitions;
  } Cases[] = {
      {"encrypted with the programs' password and cipher", "Rk#4w%", true},
      {"plain", "", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    MakeShapes(Case.Password);
    const std::map<std::string, TRows> Before = RowsOf(File);
    ASSERT_EQ(Before.size(), std::size(Shapes));
    ASSERT_EQ(Before.at("Items").size(), Before.at("Tags").size());
    DamageFirstEntry();
    ExpectDamagedListReported();
    const std::string Log = Repair();
    const TLines Lines = LinesOf(Log);
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), KeptLine());
    EXPECT_EQ(RowsOf(File), Before) << Log;
    for (const TShape& Shape : Shapes) {
      SCOPED_TRACE(Shape.Name);
      const TRows& Stored = Before.at(Shape.Name);
      const std::int32_t Key = AddedKey(Shape.Name);
      EXPECT_GT(Key, Stored.rbegin()->first) << "a row added after the repair took a key at or below a stored one";
      // Tags' last row was deleted: its key may still be named elsewhere.
      EXPECT_GT(Key, Shape.Added) << "a row added after the repair took a key the table gave before";
      if (!Case.FromDefinitions) continue;
      EXPECT_NE(Log.find("; it was given back as '" + std::string(Shape.Name) + "', the name its definition keeps, the one the table was made under (a table renamed since had another)."),
                std::string::npos)
          << Log;
      const std::string Anew = "Table '" + std::string(Shape.Name) +
                               "': no most-updated file left over is certainly its own; its counters were made anew "
                               "from its rows; keys of rows deleted before the damage may be given again.";
      const std::string Taken =
          "Table '" + std::string(Shape.Name) + "': its counters were taken from its most-updated file on page ";
      const bool Alike = Stored.size() == Before.at("Items").size();
      EXPECT_EQ(HasLine(Lines, Anew), Alike) << Log;
      EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(Taken, 0) == 0; }),
                Alike ? 0 : 1)
          << Log;
    }
    platform::RealFileSystem().Delete(File + ".damaged");
  }
}

// Three tables of one shape and as many rows, in an encrypted file whose
// list's first page is garbled: each comes back from its definition with
// counters made anew, no most-updated file being certainly its own. Big
// loses its second record page, Gone every one, Blind its index pages. Each
// row left out is said under its table's name, by the page that held it,
// or, where its index is lost, the line says that its rows could not be
// counted; and none gives again a key it gave, though the rows that remain
// no longer show them.
TEST_F(TablesFromDefinitionsTest, RowsLostUnderAGarbledListAreSaidAndNoKeyIsGivenAgain) {
  // Big gave keys up to 300, Gone up to 298, Blind up to 297: 295 rows each.
  const std::vector<TShape> Tables{
      {"Big", 300, {296, 297, 298, 299, 300}}, {"Gone", 298, {1, 2, 298}}, {"Blind", 297, {5, 297}}};
  MakeShapes("Rk#4w%", Tables, true);
  const std::map<std::string, TRows> Before = RowsOf(File);
  ASSERT_EQ(Before.at("Big").size(), Before.at("Gone").size());
  // The tables' IDs rise in the order they were made.
  const std::map<std::int32_t, std::vector<std::int32_t>> Owned = PagesByOwner(ptTableRecord);
  ASSERT_EQ(Owned.size(), 3u);
  const std::vector<std::int32_t>& BigPages = Owned.begin()->second;
  const std::vector<std::int32_t>& GonePages = std::next(Owned.begin())->second;
  ASSERT_GE(BigPages.size(), 3u) << "a page lost in the middle";
  // Blind, made last, has the last metadata page, and the index pages past
  // it are its own: its record page index's among them.
  std::int32_t BlindMetadata = -1;
  for (const auto& [Owner, Pages] : PagesByOwner(ptTableMetaData))
    BlindMetadata = std::max(BlindMetadata, Pages.back());
  DamageFirstEntry();
  ZeroPage(BigPages[1]);
  for (const std::int32_t PageNo : GonePages) ZeroPage(PageNo);
  for (const auto& [Owner, Pages] : PagesByOwner(ptTableIndex))
    for (const std::int32_t PageNo : Pages)
      if (PageNo > BlindMetadata) ZeroPage(PageNo);
  const std::string Log = Repair();
  const TLines Lines = LinesOf(Log);
  const std::map<std::string, TRows> After = RowsOf(File);
  ASSERT_EQ(After.size(), 3u) << Log;
  ASSERT_TRUE(After.at("Gone").empty()) << Log;
  // Every row left out is a line under its table's name that says how many.
  const std::regex Left(
      "Table '(\\w+)': record page (\\d+) could not be read; the (\\d+) rows its record page index "
      "lists on it were left out\\.");
  std::map<std::string, std::size_t> Said;
  std::set<std::int32_t> PagesSaid;
  for (const std::string& Line : Lines) {
    std::smatch Match;
    if (!std::regex_match(Line, Match, Left)) continue;
    Said[Match[1]] += std::stoul(Match[3]);
    PagesSaid.insert(std::stoi(Match[2]));
  }
  for (const TShape& Shape : Tables) {
    SCOPED_TRACE(Shape.Name);
    if (Shape.Name != std::string("Blind")) {
      EXPECT_EQ(Said[Shape.Name], Before.at(Shape.Name).size() - After.at(Shape.Name).size()) << Log;
    }
    EXPECT_GT(AddedKey(Shape.Name), Shape.Added) << "a row added after the repair took a key the table gave\n" << Log;
  }
  EXPECT_EQ(PagesSaid.count(BigPages[1]), 1u) << Log;
  EXPECT_EQ(PagesSaid.size(), 1 + GonePages.size()) << Log;
  EXPECT_TRUE(HasLine(Lines,
                      "Table 'Gone': its counters were made anew from its rows, the entries of its indexes and the "
                      "most-updated files left over that can be its own ('ID' 300); keys of rows deleted before the "
                      "damage may be given again."))
      << Log;
  EXPECT_TRUE(HasLine(Lines,
                      "Table 'Blind': its record page index cannot be read and no record count of it can, so its "
                      "rows could not be counted; the " +
                          std::to_string(After.at("Blind").size()) +
                          " rows found on its record pages were given back, and any others were left out."))
      << Log;
  platform::RealFileSystem().Delete(File + ".damaged");
}

// A restructure makes the table's new definition under a name of its own
// and then gives it the table's name: a restructured table whose entry is
// lost comes back under the table's name, not under the restructure's, which
// a copy would take for a leftover and leave out.
TEST_F(TablesFromDefinitionsTest, ARestructuredTableComesBackUnderItsTablesName) {
  MakeShapes("Rk#4w%");
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("Orders");
    T.UpdateFieldDefs();
    T.UpdateIndexDefs();
    T.RestructureFieldDefs().Add("Extra", aftInteger, 0, false);
    std::string Log;
    ASSERT_TRUE(T.RestructureTable(Log)) << Log;
    Db->Close();
  }
  const std::map<std::string, TRows> Before = RowsOf(File);
  ASSERT_EQ(Before.count("Orders"), 1u);
  DamageFirstEntry();
  const std::string Log = Repair();
  EXPECT_EQ(RowsOf(File), Before) << Log;
  EXPECT_NE(Log.find("; it was given back as 'Orders', the name of the table whose restructure made its definition."),
            std::string::npos)
      << Log;
  EXPECT_GT(AddedKey("Orders"), Before.at("Orders").rbegin()->first);
}

// A table no readable entry names comes back under the name its definition
// keeps only where no table given back has it: F35, renamed Z35, keeps
// "F35" in its definition, which F5 now carries; F36, renamed R36, comes
// back under the name it had before. Both are said.
TEST_F(TablesFromDefinitionsTest, ADefinitionsNameAnotherTableHasIsNotTaken) {
  MakeFile(40);
  const auto Rename = [this](const std::string& Name, const std::string& NewName) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName(Name);
    T.RenameTable(NewName);
    Db->Close();
  };
  Rename("F35", "Z35");
  Rename("F5", "F35");
  Rename("F36", "R36");
  const std::map<std::string, std::int32_t> Starts = MetadataStarts();
  ZeroPage(ListPages()[2]);
  const TLines Lines = LinesOf(Repair());
  TTables Expected = Whole(40);
  const std::string Unlisted = "Unlisted_Table_" + std::to_string(Starts.at("Z35"));
  Expected[Unlisted] = "F35 x30";
  Expected["F35"] = "F5 x30";
  Expected.erase("F5");
  EXPECT_EQ(TablesOf(File), Expected);
  EXPECT_TRUE(HasLine(Lines,
                      "Table list: no entry that could be read names the table whose metadata file starts on "
                      "page " +
                          std::to_string(Starts.at("Z35")) + "; it was given back as '" + Unlisted + "'."))
      << ::testing::PrintToString(Lines);
  EXPECT_TRUE(HasLine(Lines,
                      "Table list: no entry that could be read names the table whose metadata file starts on "
                      "page " +
                          std::to_string(Starts.at("R36")) +
                          "; it was given back as 'F36', the name its definition keeps, the one the table was made under (a table renamed since had another)."))
      << ::testing::PrintToString(Lines);
}

// A table left over whose locks file is lost too (its start page's header
// zeroed) comes back without one: the repair takes no lock.
TEST_F(TablesFromDefinitionsTest, ATableWithoutALocksFileLeftOverComesBack) {
  MakeFile(40);
  const std::vector<std::uint8_t> Bytes = BytesOf(File);
  std::vector<std::uint8_t> Content;
  for (const std::int32_t PageNo : ListPages())
    Content.insert(Content.end(), Bytes.begin() + PageAt(PageNo) + PageHeader,
                   Bytes.begin() + PageAt(PageNo) + PageSize);
  // F39's entry, the 40th: its locks file's start page.
  const std::int32_t Locks = Int32At(Content, ListHeader + 39 * ItemSize + 268);
  ZeroPage(ListPages()[2]);
  ZeroHeader(Locks);
  const std::string Log = Repair();
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(TablesOf(File), Whole(40)) << Log;
}

// Entries lost in the middle of a page (written whole, zeros): the tables
// they named come back from their definitions, their IDs between those of
// entries read before and after them, which keep their names: an entry that
// lies on one page of the list joins no two versions of it.
TEST_F(TablesFromDefinitionsTest, TablesFoundBetweenReadableEntriesLeaveTheirNamesAlone) {
  MakeFile(20);
  OverwriteList(5 * ItemSize, std::vector<std::uint8_t>(3 * ItemSize, 0));
  SealListPages();
  const std::string Log = Repair();
  EXPECT_EQ(Log.find("Unlisted_Table_"), std::string::npos) << Log;
  EXPECT_EQ(TablesOf(File), Whole(20)) << Log;
}

}  // namespace
