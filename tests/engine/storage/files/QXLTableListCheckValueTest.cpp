// The check value of the table list's pages as the two readers of a page see
// it: a list read through the page cache whose page fails it is the list's
// damage (unless CRC errors are ignored), and the page is read again whole at
// the next load; a repair's straight reader of headers tells a page written
// whole from one that was not and from one that carries no check value.
#include <cstddef>
#include <fstream>

#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/files/DatabaseStructureSupport.h"

using namespace qxl;

namespace {

// Where the list's content and its first item's name lie in its start page:
// after the page header, the data header, and the name's length byte.
constexpr std::int64_t ListItemsAt = QXLDiskPageHeaderSize + 10, ListItemSize = 272;

class TableListCheckValueTest : public ::testing::Test {
protected:
  void SetUp() override { Structure = CreateStructuredDatabase(Name, 5); }
  struct THandle {
    TQXLDiskPageManager M;
    TQXLTableListFile List{M};
  };
  std::unique_ptr<THandle> Open() {
    auto H = std::make_unique<THandle>();
    OpenShared(H->M, Name);
    H->List.OpenFile(Structure.TableListPageNo);
    H->List.Load();
    return H;
  }
  void AddCommitted(THandle& H, std::int32_t ID, const std::string& Table) {
    H.List.AddTable(ID, Table, 1, 1, 1);
    H.List.Save();
    H.M.ApplyChanges(QXLSystemSessionID);
  }
  std::int64_t ListPageAt(THandle& H) const { return H.M.GetPageOffset(Structure.TableListPageNo); }
  // One byte of the file changed in place, as a write cut short leaves it.
  void FlipByte(std::int64_t At) {
    std::fstream File(Name, std::ios::binary | std::ios::in | std::ios::out);
    File.seekg(At);
    const char Byte = static_cast<char>(File.get());
    File.seekp(At);
    File.put(static_cast<char>(Byte ^ 0x5A));
  }
  TQXLPageWriteCheck CheckOf(THandle& H, std::int32_t PageNo) { return TQXLStoredHeaders(H.M).WriteCheck(PageNo); }

  TScratchDir Dir;
  std::string Name = Dir.File("tables.qxl");
  TDatabaseStructure Structure;
};

TEST_F(TableListCheckValueTest, TheStraightReaderTellsAPageWrittenWholeFromOneThatWasNot) {
  auto H = Open();
  AddCommitted(*H, 3, "Alpha");
  EXPECT_EQ(CheckOf(*H, Structure.TableListPageNo), TQXLPageWriteCheck::WrittenWhole);
  // A plain page of another kind carries none.
  EXPECT_EQ(CheckOf(*H, Structure.SessionsPageNo), TQXLPageWriteCheck::NoCheckValue);
  // The page's last byte, past the list's content.
  FlipByte(ListPageAt(*H) + H->M.PageSize() - 1);
  EXPECT_EQ(CheckOf(*H, Structure.TableListPageNo), TQXLPageWriteCheck::NotWrittenWhole);
  // The same page as a file written before the check value has it: CRCType 0.
  {
    std::fstream File(Name, std::ios::binary | std::ios::in | std::ios::out);
    File.seekp(ListPageAt(*H) + static_cast<std::int64_t>(offsetof(TQXLDiskPageHeader, CRCType)));
    File.put(0);
  }
  EXPECT_EQ(CheckOf(*H, Structure.TableListPageNo), TQXLPageWriteCheck::NoCheckValue);
}

// Another process's change of the list is read while its write of the start
// page is cut short: the load says the list needs repair, and once the page
// lies whole in the file the next load reads it, the torn bytes not kept.
TEST_F(TableListCheckValueTest, AListPageReadTornIsDamageUntilItIsReadWhole) {
  auto H = Open();
  AddCommitted(*H, 3, "Alpha");
  H->List.Load();
  auto Other = Open();
  AddCommitted(*Other, 4, "Added");
  // The first letter of the second item's name.
  const std::int64_t Letter = ListPageAt(*H) + ListItemsAt + ListItemSize + 1;
  FlipByte(Letter);
  try {
    H->List.Load();
    ADD_FAILURE() << "a torn list was read";
  } catch (const EQXLException& E) {
    EXPECT_EQ(E.NativeError, TQXLTableListFile::DamagedCode) << E.Message;
  }
  FlipByte(Letter);
  H->List.Load();
  std::vector<std::string> Names;
  H->List.GetTablesList(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"Alpha", "Added"}));
}

// A reader that ignores CRC errors reads the torn page as it lies.
TEST_F(TableListCheckValueTest, IgnoredCRCErrorsLetATornListPageBeRead) {
  {
    auto H = Open();
    AddCommitted(*H, 3, "Alpha");
  }
  TQXLDiskPageManager M;
  OpenShared(M, Name);
  FlipByte(M.GetPageOffset(Structure.TableListPageNo) + ListItemsAt + 1);
  M.SetIgnoreCRCErrors(true);
  TQXLTableListFile List(M);
  List.OpenFile(Structure.TableListPageNo);
  List.Load();
  // The entry as the page holds it: the flipped byte may leave no name, which
  // the list of names refuses.
  ASSERT_EQ(List.Items().size(), 1u);
  const TQXLTableListItem& Item = List.Items()[0];
  const std::string Stored(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]);
  EXPECT_NE(Stored, "Alpha");
  EXPECT_EQ(Stored.substr(1), "lpha");
}

}  // namespace
