// A table whose record page index or record count does not hold, or whose
// index lists record pages that cannot be read, comes back from the repair
// with every row of its whole record pages: the repair reads the table from
// those pages, names the rows it left out, and writes nothing into the file
// it repairs, so that the damaged file it keeps is the file as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/datasets/QXLLocalSession.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/pager/QXLPageManager.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

// Rows enough for several record pages.
constexpr std::int32_t BigRows = 400;

// Where the table "Big" lies: the root of its record page index and the IDs
// of the rows on each of its record pages.
struct TBigTable {
  std::int32_t Root = -1;
  std::map<std::int32_t, std::vector<std::int32_t>> RowsOnPage;
};

class RepairFromRecordPages : public TableListRepairTest {
protected:
  void SetUp() override {
    MakeFile(2);
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    AddTable(*Db, "Big", BigRows);
    Db->Close();
    Big = Locate();
  }

  // Runs Body with Big open through a table component of its own and the
  // disk table object behind it.
  void WithBig(const std::function<void(TQXLTable&, TQXLDiskTableData&)>& Body) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName("Big");
      T.Open();
      TQXLDatabaseData* Data = Db->LocalHandle()->DatabaseData();
      TQXLDiskTableData* Table = nullptr;
      for (std::int32_t i = 0; i < Data->TableDataCount(); ++i)
        if (Data->TableData(i)->TableName() == "Big") Table = dynamic_cast<TQXLDiskTableData*>(Data->TableData(i));
      ASSERT_NE(Table, nullptr);
      Body(T, *Table);
      T.Close();
    }
    Db->Close();
  }

  TBigTable Locate() {
    TBigTable Found;
    WithBig([&](TQXLTable& T, TQXLDiskTableData& Table) {
      Found.Root = Table.DiskRecordManager()->RecordPageIndex().RootPageNo();
      for (T.First(); !T.Eof(); T.Next()) {
        // A record's bookmark starts with its page's number.
        std::int32_t PageNo = -1;
        const TBookmark Mark = T.GetBookmark();
        std::memcpy(&PageNo, Mark.data(), sizeof PageNo);
        Found.RowsOnPage[PageNo].push_back(T.FieldByName("ID").AsInteger());
      }
    });
    EXPECT_GE(Found.RowsOnPage.size(), 3u) << "Big lies on several record pages";
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    for (const auto& [PageNo, Ids] : Found.RowsOnPage) {
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + PageAt(PageNo) + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      EXPECT_EQ(Type, ptTableRecord) << "page " << PageNo;
    }
    return Found;
  }

  // Big's record page Index (from 0) in page order.
  std::int32_t RecordPageAt(std::size_t Index) const {
    return std::next(Big.RowsOnPage.begin(), static_cast<std::ptrdiff_t>(Index))->first;
  }

  // The record count Big's counters keep, written as the engine writes them.
  void SetStoredCount(std::uint32_t Count) {
    WithBig([&](TQXLTable&, TQXLDiskTableData& Table) {
      TQXLInternalDBTransactedAccessFile& Counters = *Table.TableMostUpdatedFile();
      std::vector<std::uint8_t> Bytes = Counters.ReadContent(QXLSystemSessionID, true);
      // The record count is the four bytes before the definitions' version at the end.
      std::memcpy(Bytes.data() + Bytes.size() - 8, &Count, sizeof Count);
      Counters.WriteFile(QXLSystemSessionID, Bytes.data(), static_cast<std::int32_t>(Bytes.size()), acaNone, 0);
      Table.ApplyChanges(QXLSystemSessionID, false);
    });
  }

  // Big's IDs in the file at Path, each checked against its text (-1 where
  // it does not match), and the record count the table gives; none and -1
  // when the table does not open.
  std::pair<std::vector<std::int32_t>, std::int64_t> BigRowsIn(const std::string& Path) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(Path);
    Reader->Open();
    std::vector<std::int32_t> Ids;
    std::int64_t Count = -1;
    try {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName("Big");
      T.Open();
      Count = T.RecordCount();
      for (T.First(); !T.Eof(); T.Next()) {
        const std::int32_t Id = T.FieldByName("ID").AsInteger();
        Ids.push_back(T.FieldByName("Text").AsString() == RowText("Big", Id) ? Id : -1);
      }
      T.Close();
    } catch (const EQXLException& E) {
      ADD_FAILURE() << "Big does not open: " << E.Message;
    }
    Reader->Close();
    std::sort(Ids.begin(), Ids.end());
    return {Ids, Count};
  }

  TBigTable Big;
};

struct TDamage {
  const char* What;
  bool RootZeroed;
  std::uint32_t StoredCount;  // 0: as it is
  bool PageZeroed;
};

// Each damage, with the rows of a zeroed page the only ones lost.
const TDamage Damages[] = {
    {"the record page index's root zeroed", true, 0, false},
    {"the record count changed", false, 999, false},
    {"the record count lowered", false, 7, false},
    {"a record page zeroed", false, 0, true},
    {"the root and a record page zeroed", true, 0, true},
    {"the record count changed and a record page zeroed", false, 999, true},
};

TEST_F(RepairFromRecordPages, GivesBackEveryRowOfAWholePageNamesTheRestAndKeepsTheFileAsFound) {
  const std::vector<std::uint8_t> Whole = BytesOf(File);
  const std::int32_t Lost = RecordPageAt(1);
  for (const TDamage& Damage : Damages) {
    SCOPED_TRACE(Damage.What);
    Store(File, Whole);
    if (Damage.StoredCount) SetStoredCount(Damage.StoredCount);
    if (Damage.RootZeroed) ZeroPage(Big.Root);
    if (Damage.PageZeroed) ZeroPage(Lost);
    const std::vector<std::uint8_t> Damaged = BytesOf(File);

    const std::string Log = Repair();
    const TLines Lines = LinesOf(Log);
    if (Lines.empty()) {
      ADD_FAILURE() << "an empty log";
      continue;
    }
    EXPECT_EQ(Lines.back(), KeptLine());
    EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged) << "the damaged file is kept as the repair found it";

    std::vector<std::int32_t> Expected;
    for (const auto& [PageNo, Ids] : Big.RowsOnPage)
      if (!Damage.PageZeroed || PageNo != Lost) Expected.insert(Expected.end(), Ids.begin(), Ids.end());
    std::sort(Expected.begin(), Expected.end());
    const auto [Ids, Count] = BigRowsIn(File);
    EXPECT_EQ(Ids, Expected) << Log;
    EXPECT_EQ(Count, static_cast<std::int64_t>(Expected.size())) << "the record count is that of the rows back";
    const TTables Back = TablesOf(File);
    EXPECT_EQ(Back.count("F0") ? Back.at("F0") : "missing", "F0 x30");
    EXPECT_EQ(Back.count("F1") ? Back.at("F1") : "missing", "F1 x30");

    bool Said = false;
    for (std::size_t i = 0; i + 1 < Lines.size(); ++i) Said = Said || Lines[i].find("Table 'Big': ") == 0;
    EXPECT_TRUE(Said) << "the log says what the repair found of Big\n" << Log;
    if (Damage.PageZeroed && !Damage.RootZeroed) {
      // The index still lists the page: the log names it and its rows.
      const std::string Rows = std::to_string(Big.RowsOnPage.at(Lost).size()) + " rows";
      bool Named = false;
      for (const std::string& Line : Lines)
        Named = Named || (Line.find("'Big'") != std::string::npos && HoldsNumber(Line, Lost) &&
                          Line.find(Rows) != std::string::npos);
      EXPECT_TRUE(Named) << "the page and its rows are named\n" << Log;
    }
    platform::RealFileSystem().Delete(File + ".damaged");
  }
}

// A file cut short at one of Big's record pages: the pages before it come
// back, and what the file no longer holds is named.
TEST_F(RepairFromRecordPages, ATableWhoseLastPagesAreMissingComesBackWithTheRowsBeforeThem) {
  const std::int32_t Left = RecordPageAt(Big.RowsOnPage.size() - 1);
  std::vector<std::uint8_t> Cut = BytesOf(File);
  Cut.resize(static_cast<std::size_t>(PageAt(Left)));
  Store(File, Cut);

  const std::string Log = Repair();
  const TLines Lines = LinesOf(Log);
  ASSERT_FALSE(Lines.empty()) << "an empty log";
  EXPECT_EQ(Lines.back(), KeptLine());
  EXPECT_TRUE(BytesOf(File + ".damaged") == Cut) << "the damaged file is kept as the repair found it";
  std::vector<std::int32_t> Expected;
  for (const auto& [PageNo, Ids] : Big.RowsOnPage)
    if (PageNo < Left) Expected.insert(Expected.end(), Ids.begin(), Ids.end());
  std::sort(Expected.begin(), Expected.end());
  ASSERT_FALSE(Expected.empty());
  EXPECT_EQ(BigRowsIn(File).first, Expected) << Log;
  EXPECT_NE(Log.find("Table 'Big': "), std::string::npos) << Log;
  const TTables Back = TablesOf(File);
  EXPECT_EQ(Back.count("F0") ? Back.at("F0") : "missing", "F0 x30");
  EXPECT_EQ(Back.count("F1") ? Back.at("F1") : "missing", "F1 x30");
}

// The compact reads each table as it is: a record count alone that is wrong
// is not seen, the rows being counted anew, and a listed page that cannot be
// read fails it with the file left as it was.
TEST_F(RepairFromRecordPages, TheCompactCountsTheRowsAnewAndRefusesAPageItCannotRead) {
  const std::vector<std::uint8_t> Whole = BytesOf(File);
  SetStoredCount(999);
  EXPECT_TRUE(Component()->CompactDatabase());
  const auto [Ids, Count] = BigRowsIn(File);
  EXPECT_EQ(Ids.size(), static_cast<std::size_t>(BigRows));
  EXPECT_EQ(Count, BigRows);

  Store(File, Whole);
  ZeroPage(RecordPageAt(1));
  const std::vector<std::uint8_t> Damaged = BytesOf(File);
  EXPECT_NE(NativeCodeOf([&] { Component()->CompactDatabase(); }), 0);
  EXPECT_TRUE(BytesOf(File) == Damaged);
  EXPECT_FALSE(platform::RealFileSystem().Exists(File + ".tmp"));
}

}  // namespace
