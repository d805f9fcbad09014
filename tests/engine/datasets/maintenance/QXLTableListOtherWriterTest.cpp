// A table list last written by another engine that follows the file format:
// it rewrites the list's pages in place, leaves each page's check value and
// save number as they were, and adds the pages a longer list needs from
// zero-filled buffers (no check value, no number). Where its bytes changed,
// the list's check value fails: the open says that the file needs repair,
// and the repair gives every table back under the name that engine wrote.
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace qxl;
using namespace tablelistrepair;

namespace {

using TBytes = std::vector<std::uint8_t>;

class TableListOtherWriterTest : public TableListRepairTest {
protected:
  // The header fields that engine leaves as they were: the check value, its
  // kind and the save number.
  struct TKept {
    std::uint32_t Crc = 0;
    std::uint8_t CrcType = 0;
    std::uint64_t Stamp = 0;
  };

  static TKept KeptOf(const TBytes& Bytes, std::int32_t PageNo) {
    TKept Kept;
    const std::int64_t At = PageAt(PageNo);
    std::memcpy(&Kept.Crc, Bytes.data() + At + offsetof(TQXLDiskPageHeader, CRC32), sizeof Kept.Crc);
    Kept.CrcType = Bytes[static_cast<std::size_t>(At + offsetof(TQXLDiskPageHeader, CRCType))];
    std::memcpy(&Kept.Stamp, Bytes.data() + At + offsetof(TQXLDiskPageHeader, Reserved), sizeof Kept.Stamp);
    return Kept;
  }

  void SetKept(std::int32_t PageNo, const TKept& Kept) {
    TBytes Bytes = BytesOf(File);
    const std::int64_t At = PageAt(PageNo);
    std::memcpy(Bytes.data() + At + offsetof(TQXLDiskPageHeader, CRC32), &Kept.Crc, sizeof Kept.Crc);
    Bytes[static_cast<std::size_t>(At + offsetof(TQXLDiskPageHeader, CRCType))] = Kept.CrcType;
    std::memcpy(Bytes.data() + At + offsetof(TQXLDiskPageHeader, Reserved), &Kept.Stamp, sizeof Kept.Stamp);
    Store(File, Bytes);
  }

  void ExpectRepairGivesBack(const TTables& Tables) {
    ExpectDamagedListReported();
    const std::string Log = Repair();
    EXPECT_NE(Log, "");
    EXPECT_EQ(TablesOf(File), Tables) << Log;
  }
};

// Its create of a table grows the list from one page to two: the start page
// keeps the one-page list's check value and number, the page it adds has
// none.
TEST_F(TableListOtherWriterTest, AListItGrewGivesEveryTableBackAtTheRepair) {
  MakeFile(14);
  const std::int32_t Start = ListPages().front();
  const TKept StartBefore = KeptOf(BytesOf(File), Start);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    AddTable(*Db, "G");
    Db->Close();
  }
  const std::vector<std::int32_t> Pages = ListPages();
  ASSERT_EQ(Pages.size(), 2u);
  SetKept(Start, StartBefore);
  SetKept(Pages[1], {});
  TTables Tables = Whole(14);
  Tables["G"] = "G x30";
  ExpectRepairGivesBack(Tables);
}

// An earlier version of this engine renews the pages after the start page
// and gives every page its check value, but knows no save numbers: the start
// page keeps its number, the header its record, and the page it adds carries
// a check value without a number, as a page that version wrote before, put
// back behind a numbered start page, does. Nothing tells the two apart: the
// list needs repair, whose log says that its pages are of two saves, and
// every table's rows come back, the one whose entry lies across the two
// pages from its definition, under the name it keeps.
TEST_F(TableListOtherWriterTest, AListAWriterWithoutSaveNumbersGrewNeedsRepair) {
  MakeFile(14);
  const std::int32_t Start = ListPages().front();
  const TBytes Before = BytesOf(File);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    AddTable(*Db, "G");
    Db->Close();
  }
  const std::vector<std::int32_t> Pages = ListPages();
  ASSERT_EQ(Pages.size(), 2u);
  const std::int32_t GStart = MetadataStarts().at("G");
  const TBytes After = BytesOf(File);
  TKept StartKept = KeptOf(After, Start), Added = KeptOf(After, Pages[1]);
  ASSERT_EQ(Added.CrcType, QXLCrc32OfPageData);
  StartKept.Stamp = KeptOf(Before, Start).Stamp;
  Added.Stamp = 0;
  SetKept(Start, StartKept);
  SetKept(Pages[1], Added);
  Overwrite(offsetof(TQXLDBHeader, Reserved), TBytes(Before.begin() + offsetof(TQXLDBHeader, Reserved),
                                                     Before.begin() + offsetof(TQXLDBHeader, Reserved) + 8));
  TTables Tables = Whole(14);
  Tables["G"] = "G x30";
  ExpectDamagedListReported();
  const std::string Log = Repair();
  EXPECT_NE(Log.find("page 2 of the list was written by another save of it than page 1"), std::string::npos) << Log;
  EXPECT_NE(Log.find("whose metadata file starts on page " + std::to_string(GStart) +
                     "; it was given back as 'G', the name its definition keeps, the one the table was made under (a table renamed since had another)."),
            std::string::npos)
      << Log;
  EXPECT_EQ(TablesOf(File), Tables) << Log;
}

// A page that engine added carries neither a check value nor a number, and
// tells nothing of the saves: behind a numbered start page whose check value
// holds, the list reads whole, and the repair finds nothing to say.
TEST_F(TableListOtherWriterTest, APageItAddedBehindANumberedStartPageTellsNothing) {
  MakeFile(14);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    AddTable(*Db, "G");
    Db->Close();
  }
  const std::vector<std::int32_t> Pages = ListPages();
  ASSERT_EQ(Pages.size(), 2u);
  SetKept(Pages[1], {});
  TTables Tables = Whole(14);
  Tables["G"] = "G x30";
  EXPECT_EQ(TablesOf(File), Tables);
  EXPECT_EQ(Repair(), "");
  EXPECT_EQ(TablesOf(File), Tables);
}

// Its rename of a table whose entry is on the list's second page rewrites
// the pages in place, each keeping its check value and number.
TEST_F(TableListOtherWriterTest, AListItRewroteInPlaceGivesEveryTableBackAtTheRepair) {
  MakeFile(20);
  const std::vector<std::int32_t> Pages = ListPages();
  ASSERT_EQ(Pages.size(), 2u);
  // F17's name, at the start of its entry, on the second page.
  ASSERT_GT(ListHeader + 17 * ItemSize, DataSize);
  OverwriteList(17 * ItemSize, {3, 'R', '1', '7'});
  TTables Tables = Whole(20);
  Tables["R17"] = Tables["F17"];
  Tables.erase("F17");
  ExpectRepairGivesBack(Tables);
}

}  // namespace
