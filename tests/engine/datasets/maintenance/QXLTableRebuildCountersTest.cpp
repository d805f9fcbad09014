// Every rebuild of a file (compact, change of password, change of settings,
// repair) gives the next row of each table the key its old file would have
// given: the counters go on from the table's own, not from the largest key
// left, so that the keys of rows deleted at the top, or lost to damage, are
// never given again to rows that other tables or people would take for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/datasets/QXLLocalSession.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"
#include "tests/support/SweepSpread.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

// A table of auto-increment fields: their names and the counters' first value.
struct TCounterField {
  const char* Name;
  TQXLAdvancedFieldType Type;
  std::int64_t InitialValue;
};

// A table as the test makes it: Made rows, then the rows whose first key is
// in Deleted taken out; the keys its next row must get.
struct TCountedTable {
  const char* Name;
  std::vector<TCounterField> Fields;
  std::int32_t Made;
  std::vector<std::int64_t> Deleted;
  std::vector<std::int64_t> Next;
};

// The rebuilds, as a program runs them in place.
struct TRebuild {
  const char* Name;
  std::function<std::string(TQXLDatabase&)> Run;
  // The password the rebuilt file answers to; empty: the same as before.
  std::string PasswordAfter;
};

std::vector<TRebuild> Rebuilds() {
  return {
      {"compact", [](TQXLDatabase& D) { return D.CompactDatabase() ? std::string() : std::string("false"); }, ""},
      {"change password", [](TQXLDatabase& D) { return D.ChangePassword("n3w", craTwofish_128); }, "n3w"},
      {"change settings",
       [](TQXLDatabase& D) {
         std::string Log;
         return D.ChangeDatabaseSettings(Log, false, "s3t", craRijndael_128, 2048, 4, 20) ? Log : "false " + Log;
       },
       "s3t"},
      {"repair", [](TQXLDatabase& D) { return D.RepairDatabase(); }, ""},
  };
}

std::vector<TCountedTable> CountedTables() {
  return {
      {"K", {{"Id", aftAutoInc, 0}}, 5, {4, 5}, {6}},
      // Two counters of their own, one of them starting above the other.
      {"Two", {{"A", aftAutoInc, 0}, {"B", aftAutoIncLargeint, 100}}, 4, {3, 4}, {5, 105}},
      {"Gone", {{"Id", aftAutoInc, 0}}, 3, {1, 2, 3}, {4}},
      // Nothing deleted: the keys go on as they would have anyway.
      {"Whole", {{"Id", aftAutoInc, 0}}, 3, {}, {4}},
  };
}

class RebuildCounters : public TableListRepairTest {
protected:
  // An empty file, encrypted as the programs make theirs or plain.
  void MakeFileOf(bool Encrypted) {
    if (Encrypted)
      CreateTaskCipherFile();
    else
      MakeFile(0);
  }

  // Table Name with its counted fields and a text, in Db, keyed by its first
  // field as Key says (none: no index at all).
  static void Make(TQXLDatabase& Db, const std::string& Name, const std::vector<TCounterField>& Fields,
                   std::int32_t Text = TextSize, std::optional<TIndexOptions> Key = TIndexOptions{ixPrimary}) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    for (const TCounterField& Field : Fields)
      T.AdvFieldDefs().Add(Field.Name, Field.Type, 0, false).AutoincInitialValue = Field.InitialValue;
    T.AdvFieldDefs().Add("Text", aftString, Text, false);
    if (Key) T.AdvIndexDefs().Add("ByKey", Fields.front().Name, *Key);
    T.CreateTable();
  }

  // Appends Count rows, each given its keys by the counters and a text that
  // names them.
  static void Append(TQXLDatabase& Db, const std::string& Name, std::int32_t Count, std::int32_t Text = TextSize) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    T.Open();
    for (std::int32_t i = 0; i < Count; ++i) {
      T.Append();
      T.FieldByName("Text").SetAsString(std::string(static_cast<std::size_t>(Text), 'x'));
      T.Post();
    }
    T.Close();
  }

  void MakeCountedTables() {
    MakeFile(0);
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    for (const TCountedTable& Table : CountedTables()) {
      Make(*Db, Table.Name, Table.Fields);
      Append(*Db, Table.Name, Table.Made);
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Table.Name);
      T.Open();
      for (T.First(); !T.Eof();) {
        const std::int64_t Key = T.Fields(0).AsLargeInt();
        if (std::find(Table.Deleted.begin(), Table.Deleted.end(), Key) != Table.Deleted.end())
          T.Delete();
        else
          T.Next();
      }
      T.Close();
    }
    Db->Close();
  }

  // The keys the next row of the table gets, its auto-increment fields in order.
  std::vector<std::int64_t> NextKeys(const std::string& Name) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::vector<std::int64_t> Keys;
    {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      T.Append();
      T.FieldByName("Text").SetAsString("next");
      T.Post();
      for (std::int32_t i = 0; i + 1 < T.FieldCount(); ++i) Keys.push_back(T.Fields(i).AsLargeInt());
      T.Close();
    }
    Db->Close();
    return Keys;
  }

  // The page of the row with the table's largest key: a record's bookmark
  // starts with its page's number.
  std::int32_t TopRecordPage(const std::string& Name) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::int32_t PageNo = -1;
    {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      T.Last();
      const TBookmark Mark = T.GetBookmark();
      std::memcpy(&PageNo, Mark.data(), sizeof PageNo);
      T.Close();
    }
    Db->Close();
    return PageNo;
  }

  // The first page of the table's most-updated file, as the list names it.
  std::int32_t MostUpdatedPage(const std::string& Name) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::int32_t Id = -1, Metadata = -1, MostUpdated = -1, Locks = -1;
    auto* Data = dynamic_cast<TQXLDiskDatabaseData*>(Db->LocalHandle()->DatabaseData());
    if (Data) Data->FindTableListItem(Name, Id, Metadata, MostUpdated, Locks);
    Db->Close();
    return MostUpdated;
  }

  // The index pages in use (the record page index's and the tables'), by
  // their headers, which are not encrypted.
  std::set<std::int32_t> IndexPages() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::set<std::int32_t> Pages;
    for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
      const std::int64_t At = PageAt(PageNo);
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + At + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (std::memcmp(Bytes.data() + At, "QXLP", 4) == 0 && Type == ptTableIndex &&
          Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) != QXLRemovedPageState)
        Pages.insert(PageNo);
    }
    return Pages;
  }

  // The leaves among Pages whose entries name a record on RecordPage, read
  // through the engine (an encrypted page's data is not in the file as it
  // is). A leaf's data: IsRoot, IsLeaf, links, flags, the key size at 12 and
  // the entry count at 14, then the entries from 18, each its key and the
  // record's page and slot.
  std::set<std::int32_t> LeavesNaming(const std::set<std::int32_t>& Pages, std::int32_t RecordPage) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::set<std::int32_t> Leaves;
    auto* Data = dynamic_cast<TQXLDiskDatabaseData*>(Db->LocalHandle()->DatabaseData());
    if (Data)
      for (const std::int32_t PageNo : Pages) {
        TQXLDiskPageManager& Manager = *Data->DiskPageManager();
        TQXLPageHold Page(Manager, Manager.GetPage(QXLSystemSessionID, PageNo, ptTableIndex, true));
        const std::uint8_t* Bytes = Page->PageData();
        std::uint16_t KeySize = 0, Count = 0;
        std::memcpy(&KeySize, Bytes + 12, sizeof KeySize);
        std::memcpy(&Count, Bytes + 14, sizeof Count);
        if (Bytes[1] != 1) continue;
        for (std::int32_t i = 0; i < Count; ++i) {
          std::int32_t Named = -1;
          std::memcpy(&Named, Bytes + 18 + i * (KeySize + 6) + KeySize, sizeof Named);
          if (Named == RecordPage) Leaves.insert(PageNo);
        }
      }
    Db->Close();
    return Leaves;
  }

  // 8 bytes changed from byte At of the file, each of them: in an encrypted
  // page, its data from there on decrypts to other bytes.
  void Garble(std::int64_t At) {
    constexpr std::array<std::uint8_t, 8> Bits{0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0};
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    for (std::size_t k = 0; k < Bits.size(); ++k) Bytes.at(static_cast<std::size_t>(At) + k) ^= Bits[k];
    Store(File, Bytes);
  }

  // The first keys of the table's rows, in key order.
  std::vector<std::int64_t> Keys(const std::string& Name) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::vector<std::int64_t> Found;
    {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      for (T.First(); !T.Eof(); T.Next()) Found.push_back(T.Fields(0).AsLargeInt());
      T.Close();
    }
    Db->Close();
    return Found;
  }
};

TEST_F(RebuildCounters, EveryRebuildGoesOnFromTheCountersOfTheTableItCopied) {
  for (const TRebuild& Rebuild : Rebuilds()) {
    SCOPED_TRACE(Rebuild.Name);
    MakeCountedTables();
    std::map<std::string, std::vector<std::int64_t>> Before;
    for (const TCountedTable& Table : CountedTables()) Before[Table.Name] = Keys(Table.Name);

    EXPECT_EQ(Rebuild.Run(*Component()), "");
    if (!Rebuild.PasswordAfter.empty()) Password = Rebuild.PasswordAfter;

    for (const TCountedTable& Table : CountedTables()) {
      SCOPED_TRACE(Table.Name);
      EXPECT_EQ(Keys(Table.Name), Before[Table.Name]) << "the rows come over as they were";
      EXPECT_EQ(NextKeys(Table.Name), Table.Next);
    }
  }
}

// A record page lost to a bad sector, the table's counters whole: the rows it
// held are named in the log, and their keys are not given again.
TEST_F(RebuildCounters, ARepairThatLostTheTopRowsGivesNoneOfTheirKeysAgain) {
  constexpr std::int32_t Made = 120, Text = 400;
  MakeFile(0);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    Make(*Db, "Big", {{"Id", aftAutoInc, 0}}, Text);
    Append(*Db, "Big", Made, Text);
    Db->Close();
  }
  // The page of the last row: a record's bookmark starts with its page's number.
  std::int32_t TopPage = -1;
  std::vector<std::int64_t> OnTopPage;
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName("Big");
      T.Open();
      T.Last();
      ASSERT_EQ(T.FieldByName("Id").AsLargeInt(), Made);
      const TBookmark Mark = T.GetBookmark();
      std::memcpy(&TopPage, Mark.data(), sizeof TopPage);
      for (T.First(); !T.Eof(); T.Next()) {
        std::int32_t PageNo = -1;
        const TBookmark Row = T.GetBookmark();
        std::memcpy(&PageNo, Row.data(), sizeof PageNo);
        if (PageNo == TopPage) OnTopPage.push_back(T.FieldByName("Id").AsLargeInt());
      }
      T.Close();
    }
    Db->Close();
  }
  ASSERT_GT(OnTopPage.size(), 0u);
  ASSERT_LT(OnTopPage.size(), static_cast<std::size_t>(Made)) << "the table spans several record pages";
  ZeroPage(TopPage);

  const std::string Log = Repair();
  EXPECT_NE(Log.find("record page " + std::to_string(TopPage) + " could not be read"), std::string::npos) << Log;
  const std::vector<std::int64_t> Left = Keys("Big");
  EXPECT_EQ(Left.size(), Made - OnTopPage.size()) << Log;
  EXPECT_EQ(NextKeys("Big"), (std::vector<std::int64_t>{Made + 1})) << Log;
}

// The table's counters lost with the record page of its top rows: the
// counters made anew go above every key the file still holds, the primary
// index's entries of the lost rows among them, and the line says so.
TEST_F(RebuildCounters, CountersLostWithTheTopRowsAreMadeAboveEveryKeyTheIndexKeeps) {
  constexpr std::int32_t Made = 2000, Text = 100;
  CreateTaskCipherFile();
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    Make(*Db, "Big", {{"Id", aftAutoInc, 0}}, Text);
    Append(*Db, "Big", Made, Text);
    Db->Close();
  }
  const std::vector<std::uint8_t> Whole = BytesOf(File);
  const std::int32_t TopPage = TopRecordPage("Big");
  const std::int32_t CountersPage = MostUpdatedPage("Big");
  ASSERT_GE(TopPage, 0);
  ASSERT_GE(CountersPage, 0);
  for (const bool Zeroed : {true, false}) {
    SCOPED_TRACE(Zeroed ? "its most-updated page zeroed" : "its most-updated page garbled");
    Store(File, Whole);
    ZeroPage(TopPage);
    if (Zeroed)
      ZeroPage(CountersPage);
    else
      Garble(PageAt(CountersPage) + PageHeader);

    const std::string Log = Repair();
    EXPECT_NE(Log.find("record page " + std::to_string(TopPage) + " could not be read"), std::string::npos) << Log;
    EXPECT_NE(Log.find("Table 'Big': its counters were made anew from its rows and the entries of its indexes ('Id' "
                       "2000)"),
              std::string::npos)
        << Log;
    EXPECT_LT(Keys("Big").size(), static_cast<std::size_t>(Made)) << Log;
    EXPECT_EQ(NextKeys("Big"), (std::vector<std::int64_t>{Made + 1})) << Log;
    platform::RealFileSystem().Delete(File + ".damaged");
  }
}

// Two tables of one shape whose counters are of other types, their list
// entries garbled: each comes back from its definition, and neither
// most-updated file is certainly its own. The INTEGER table's counter is
// past what a SMALLINT holds, so its file cannot be the SMALLINT table's:
// that table's counter is not raised to it, and the line says so.
TEST_F(RebuildCounters, ALeftOverCounterItsFieldCannotHoldIsNotTaken) {
  CreateTaskCipherFile();
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    Make(*Db, "S", {{"Id", aftAutoIncSmallint, 0}});
    Append(*Db, "S", 30);
    Make(*Db, "I", {{"Id", aftAutoIncInteger, 40000}});
    Append(*Db, "I", 30);
    Db->Close();
  }
  // S's entry is the list's first: the page's data is chained, so I's
  // entry after it is garbled too.
  Garble(PageAt(ListPages().front()) + PageHeader + ListHeader);

  const std::string Log = Repair();
  const TLines Lines = LinesOf(Log);
  EXPECT_NE(std::find_if(Lines.begin(), Lines.end(),
                         [](const std::string& Line) {
                           return Line.rfind("Table 'S': its counters were made anew", 0) == 0 &&
                                  Line.find("its fields cannot hold (40030 for 'Id')") != std::string::npos;
                         }),
            Lines.end())
      << Log;
  const std::vector<std::int64_t> Next = NextKeys("S");
  ASSERT_EQ(Next.size(), 1u);
  EXPECT_GT(Next[0], 30) << Log;
  EXPECT_LE(Next[0], 32767) << Log;
  EXPECT_EQ(NextKeys("I"), (std::vector<std::int64_t>{40031})) << Log;
}

// A keyed table and one with no key, its most-updated page and every index
// page of both lost, the table list and the record pages whole: both come
// back from their entries under their names and IDs with every row, and
// their counters, made anew from their rows, go above every key they hold.
TEST_F(RebuildCounters, TablesWhoseOwnSmallFilesAreLostComeBackWholeUnderTheirNames) {
  for (const bool Encrypted : {false, true}) {
    SCOPED_TRACE(Encrypted ? "encrypted" : "plain");
    MakeFileOf(Encrypted);
    const std::set<std::int32_t> Before = IndexPages();
    {
      const std::unique_ptr<TQXLDatabase> Db = Component();
      Db->Open();
      Make(*Db, "K", {{"Id", aftAutoIncInteger, 0}}, 100);
      Append(*Db, "K", 600, 100);
      Make(*Db, "N", {{"Id", aftAutoIncInteger, 0}}, 10, std::nullopt);
      Append(*Db, "N", 2000, 10);
      Db->Close();
    }
    const std::vector<std::int64_t> KeysOfK = Keys("K"), KeysOfN = Keys("N");
    ASSERT_EQ(KeysOfK.size(), 600u);
    ASSERT_EQ(KeysOfN.size(), 2000u);
    std::vector<std::int32_t> Lost{MostUpdatedPage("K"), MostUpdatedPage("N")};
    for (const std::int32_t PageNo : IndexPages())
      if (!Before.count(PageNo)) Lost.push_back(PageNo);
    ASSERT_GE(Lost.size(), 5u) << "both tables' record page indexes and K's key";
    for (const std::int32_t PageNo : Lost) ZeroPage(PageNo);

    const std::string Log = Repair();
    for (const char* Loss :
         {"the table was left out", "Unlisted_Table", "rows they hold were left out", "could not be read; the "})
      EXPECT_EQ(Log.find(Loss), std::string::npos) << Loss << "\n" << Log;
    for (const char* Name : {"K", "N"})
      EXPECT_NE(Log.find("Table '" + std::string(Name) +
                         "': its entry in the table list was read whole, but its most-updated file's start page"),
                std::string::npos)
          << Name << "\n"
          << Log;
    EXPECT_NE(Log.find("Table 'N': its counters were made anew from its rows ('Id' 2000), since its most-updated "
                       "file could not be read; keys of rows deleted before the damage, and those of any rows left "
                       "out that no index entry read kept, may be given again."),
              std::string::npos)
        << Log;
    EXPECT_NE(Log.find("Table 'K': its counters were made anew from its rows ('Id' 600), since its most-updated "
                       "file could not be read; keys of rows deleted before the damage, and those of any rows left "
                       "out that no index entry read kept, may be given again (its index 'ByKey' could not be read "
                       "whole)."),
              std::string::npos)
        << Log;
    EXPECT_EQ(Keys("K"), KeysOfK) << Log;
    EXPECT_EQ(Keys("N"), KeysOfN) << Log;
    EXPECT_EQ(NextKeys("K"), (std::vector<std::int64_t>{601})) << Log;
    EXPECT_EQ(NextKeys("N"), (std::vector<std::int64_t>{2001})) << Log;
    platform::RealFileSystem().Delete(File + ".damaged");
  }
}

// K of 2000 rows, its counters and the record page of its top rows lost,
// and one more of its index pages lost in turn (a leaf, the root, a page of
// its record page index), zeroed or garbled: the counters made anew read
// every index page that still reads, so the next key is above 2000 unless
// the page lost was the one that held the lost rows' keys, and even then
// above every key the file still holds; the line says which keys may be
// given again. Its key as a primary index, a unique one and a descending one.
TEST_F(RebuildCounters, CountersMadeAnewReadEveryIndexPageThatStillReads) {
  constexpr std::int32_t Made = 2000, Text = 100;
  const struct {
    const char* Name;
    TIndexOptions Key;
  } Indexes[] = {{"primary", TIndexOptions{ixPrimary}},
                 {"unique", TIndexOptions{ixUnique}},
                 {"descending", TIndexOptions{ixUnique, ixDescending}}};
  for (const auto& Key : Indexes) {
    for (const bool Encrypted : {false, true}) {
      SCOPED_TRACE(std::string(Key.Name) +
                   (Encrypted ? ", encrypted, the pages garbled" : ", plain, the pages zeroed"));
      MakeFileOf(Encrypted);
      const std::set<std::int32_t> Before = IndexPages();
      {
        const std::unique_ptr<TQXLDatabase> Db = Component();
        Db->Open();
        Make(*Db, "K", {{"Id", aftAutoIncInteger, 0}}, Text, Key.Key);
        Append(*Db, "K", Made, Text);
        Db->Close();
      }
      std::set<std::int32_t> Own;
      for (const std::int32_t PageNo : IndexPages())
        if (!Before.count(PageNo)) Own.insert(PageNo);
      const std::int32_t TopPage = TopRecordPage("K");
      const std::int32_t CountersPage = MostUpdatedPage("K");
      const std::set<std::int32_t> HoldingLostKeys = LeavesNaming(Own, TopPage);
      ASSERT_GE(Own.size(), 4u) << "leaves, a root and the record page index";
      ASSERT_FALSE(HoldingLostKeys.empty());
      const std::vector<std::uint8_t> Whole = BytesOf(File);
      int Step = 0;
      for (const std::int32_t PageNo : Own) {
        if (!qxl::testsupport::SweepTakes(++Step, static_cast<int>(Own.size()))) continue;
        SCOPED_TRACE("index page " + std::to_string(PageNo));
        Store(File, Whole);
        ZeroPage(TopPage);
        // A garbled page keeps its header: the list's entry still holds.
        for (const std::int32_t Lost : {CountersPage, PageNo})
          if (Encrypted)
            Garble(PageAt(Lost) + PageHeader);
          else
            ZeroPage(Lost);

        const std::string Log = Repair();
        const std::vector<std::int64_t> Left = Keys("K");
        ASSERT_FALSE(Left.empty()) << Log;
        ASSERT_LT(Left.size(), static_cast<std::size_t>(Made)) << Log;
        const std::vector<std::int64_t> Next = NextKeys("K");
        ASSERT_EQ(Next.size(), 1u) << Log;
        EXPECT_GT(Next[0], *std::max_element(Left.begin(), Left.end())) << Log;
        if (!HoldingLostKeys.count(PageNo)) {
          EXPECT_EQ(Next[0], Made + 1) << Log;
        }
        EXPECT_NE(Log.find("Table 'K': its counters were made anew from its rows"), std::string::npos) << Log;
        EXPECT_NE(Log.find(", since its most-updated file could not be read; keys of rows deleted before the damage"),
                  std::string::npos)
            << Log;
        platform::RealFileSystem().Delete(File + ".damaged");
      }
    }
  }
}

}  // namespace
