// The step of the table list's salvage that decides whether an entry gives
// back its table, fed with the entries and pages of a file of tables F0 to
// F2 (30 rows each) and an empty table E: an entry whose ID is not the one
// the records of its files carry comes back under another name with a line
// naming both tables; an empty table's pages carry no ID and cannot
// disagree. The IDs expected are read from the file's record page headers
// here, not through the code under test.
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/coding/QXLPassword.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListPagesCheck.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

class TableListPagesCheck : public TableListRepairTest {
protected:
  void SetUp() override {
    MakeFile(3);
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("E");
    T.AdvFieldDefs().Add("ID", aftInteger, 0, true);
    T.AdvFieldDefs().Add("Text", aftString, TextSize, false);
    T.CreateTable();
    Db->Close();
    ReadFile();
  }

  // The list's entries by name, and the IDs the record pages in use carry.
  void ReadFile() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    const std::int64_t At = PageAt(ListPages().front()) + PageHeader;
    const std::int32_t Size = Int32At(Bytes, At + 1);
    for (std::int64_t Entry = At + ListHeader; Entry < At + ListHeader + Size; Entry += ItemSize) {
      TQXLTableListItem Item;
      std::memcpy(&Item, Bytes.data() + Entry, sizeof Item);
      Entries[std::string(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0])] = Item;
    }
    for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
      const std::int64_t Page = PageAt(PageNo);
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + Page + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (Type == ptTableRecord && Int32At(Bytes, Page + offsetof(TQXLDiskPageHeader, State)) != QXLRemovedPageState)
        RecordIDs.insert(Int32At(Bytes, Page + offsetof(TQXLDiskPageHeader, ObjectID)));
    }
  }

  // The step run over Items, with the file's entries as those listed.
  std::vector<std::string> Check(std::vector<TQXLTableListItem>& Items) {
    TQXLDiskPageManager M;
    bool ReadOnly = false, RepairNeeded = false, MultiUser = false;
    M.OpenDatabase(File, TQXLPassword{}, ReadOnly, RepairNeeded, true, MultiUser);
    std::vector<TQXLTableListItem> Listed;
    for (const auto& [Name, Item] : Entries) Listed.push_back(Item);
    TQXLRepairTexts Lines;
    {
      TQXLStoredHeaders Headers(M);
      CheckItemsAgainstPages(M, Headers, Listed, Items, Lines);
    }
    M.CloseDatabase();
    std::vector<std::string> Texts;
    for (const TQXLRepairText& Line : Lines) Texts.push_back(Line.Text());
    return Texts;
  }

  static std::string NameOf(const TQXLTableListItem& Item) {
    return std::string(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]);
  }

  std::map<std::string, TQXLTableListItem> Entries;
  std::set<std::int32_t> RecordIDs;
};

TEST_F(TableListPagesCheck, AnEntryIsJudgedByTheIDTheRecordsOfItsFilesCarry) {
  ASSERT_EQ(Entries.size(), 4u);
  // The file as made: each table's records carry its entry's ID, and the
  // empty table has no record page.
  for (const char* Name : {"F0", "F1", "F2"}) EXPECT_TRUE(RecordIDs.count(Entries.at(Name).TableID)) << Name;
  EXPECT_FALSE(RecordIDs.count(Entries.at("E").TableID));
  EXPECT_EQ(RecordIDs.size(), 3u);

  const auto WithFilesOf = [&](const std::string& Name, const std::string& Files) {
    TQXLTableListItem Item = Entries.at(Name);
    const TQXLTableListItem& Other = Entries.at(Files);
    Item.MetaDataFilePageNo = Other.MetaDataFilePageNo;
    Item.MostUpdatedFilePageNo = Other.MostUpdatedFilePageNo;
    Item.LocksFilePageNo = Other.LocksFilePageNo;
    return Item;
  };
  const auto WithID = [&](const std::string& Name, std::int32_t ID) {
    TQXLTableListItem Item = Entries.at(Name);
    Item.TableID = ID;
    return Item;
  };
  const std::int32_t F1 = Entries.at("F1").TableID;
  const struct {
    const char* What;
    TQXLTableListItem Item;
    // The name and ID given back, and the names the line holds; no line
    // where the item is kept.
    std::string Name;
    std::int32_t ID;
    std::vector<std::string> Named;
  } Cases[] = {
      {"an entry as stored", Entries.at("F2"), "F2", Entries.at("F2").TableID, {}},
      {"F0's name and ID with F1's files",
       WithFilesOf("F0", "F1"),
       "Unlisted_Table_" + std::to_string(Entries.at("F1").MetaDataFilePageNo),
       F1,
       {"'F0'", "'F1'"}},
      {"F2's name and files with an ID no table has",
       WithID("F2", 9999),
       "Unlisted_Table_" + std::to_string(Entries.at("F2").MetaDataFilePageNo),
       Entries.at("F2").TableID,
       {"'F2'", "9999"}},
      {"the empty table's files under F1's ID", WithID("E", F1), "E", F1, {}},
      {"E's name and ID with F1's files",
       WithFilesOf("E", "F1"),
       "Unlisted_Table_" + std::to_string(Entries.at("F1").MetaDataFilePageNo),
       F1,
       {"'E'", "'F1'"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    std::vector<TQXLTableListItem> Items{Case.Item};
    const std::vector<std::string> Lines = Check(Items);
    ASSERT_EQ(Items.size(), 1u);
    EXPECT_EQ(NameOf(Items[0]), Case.Name);
    EXPECT_EQ(Items[0].TableID, Case.ID);
    EXPECT_EQ(Items[0].MetaDataFilePageNo, Case.Item.MetaDataFilePageNo);
    ASSERT_EQ(Lines.size(), Case.Named.empty() ? 0u : 1u) << ::testing::PrintToString(Lines);
    for (const std::string& Name : Case.Named) EXPECT_NE(Lines[0].find(Name), std::string::npos) << Lines[0];
  }
}

}  // namespace
