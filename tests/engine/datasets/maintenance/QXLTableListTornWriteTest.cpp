// A write of the table list's start page cut short by a power loss: one 4 KB
// block of the file or one 512-byte sector of the page as it was before a
// change (a drop, a drop and a create, a rename), the rest as the change
// wrote it. The page's check value tells: the open says that the file needs
// repair, no table opens with another table's rows, and the repair names in
// its log every table whose entry lay on that page, keeping the damaged file.
// A file whose list pages carry no check value (as every file written before
// did) opens and reads as before; an encrypted list keeps its own check.
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace qxl;
using namespace tablelistrepair;

namespace {

constexpr std::int64_t TornBlockSize = 4096, TornSectorSize = 512;
constexpr std::int64_t CRCAt = offsetof(TQXLDiskPageHeader, CRC32), CRCTypeAt = offsetof(TQXLDiskPageHeader, CRCType);

// The pieces of the page at PageAt that one unit of the file (a block or a
// sector, aligned in the file) holds: each as its first byte and length.
std::vector<std::pair<std::int64_t, std::int64_t>> PiecesOf(std::int64_t PageAt, std::int64_t Unit) {
  std::vector<std::pair<std::int64_t, std::int64_t>> Pieces;
  for (std::int64_t Start = PageAt; Start < PageAt + PageSize;) {
    const std::int64_t End = std::min((Start / Unit + 1) * Unit, PageAt + PageSize);
    Pieces.emplace_back(Start, End - Start);
    Start = End;
  }
  return Pieces;
}

// The changes whose write of the start page is cut short.
enum class TListChange { Drop, DropAndCreate, Rename };

const char* ChangeName(TListChange Change) {
  switch (Change) {
    case TListChange::Drop: return "drop";
    case TListChange::DropAndCreate: return "drop and create";
    case TListChange::Rename: return "rename";
  }
  return "";
}

class TornListWrite : public TableListRepairTest {
protected:
  // File after the change; Before and After the file and its tables either side.
  void MakeChange(std::int32_t Count, TListChange Change, const std::string& FilePassword = "",
                  TQXLCryptoAlgorithm Algorithm = craRijndael_128) {
    MakeFile(Count, FilePassword, Algorithm);
    Before = BytesOf(File);
    BeforeTables = Whole(Count);
    AfterTables = BeforeTables;
    {
      const std::unique_ptr<TQXLDatabase> Db = Component();
      Db->Open();
      Apply(Change, *Db);
      Db->Close();
    }
    After = BytesOf(File);
    StartPage = ListPages().front();
    Store(File, Before);
    ASSERT_EQ(ListPages().front(), StartPage) << "the start page stays in place";
  }

  // Drops F1 (and creates G3), or renames F1 to R1.
  void Apply(TListChange Change, TQXLDatabase& Db) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName("F1");
    AfterTables.erase("F1");
    if (Change == TListChange::Rename) {
      T.RenameTable("R1");
      AfterTables["R1"] = "F1 x30";
      return;
    }
    T.DeleteTable();
    if (Change == TListChange::Drop) return;
    AddTable(Db, "G3");
    AfterTables["G3"] = "G3 x30";
  }

  // File as After with the bytes of one piece as Before had them; false when
  // the page would be whole, the piece or the rest of the page not changed.
  bool Tear(std::int64_t At, std::int64_t Length) {
    std::vector<std::uint8_t> Torn = After;
    const auto From = static_cast<std::ptrdiff_t>(At), To = static_cast<std::ptrdiff_t>(At + Length);
    const auto First = static_cast<std::ptrdiff_t>(PageAt(StartPage)), End = First + PageSize;
    const auto Same = [&](std::ptrdiff_t A, std::ptrdiff_t B) {
      return std::equal(Before.begin() + A, Before.begin() + B, After.begin() + A);
    };
    if (Same(From, To) || (Same(First, From) && Same(To, End))) return false;
    std::copy(Before.begin() + From, Before.begin() + To, Torn.begin() + From);
    Store(File, Torn);
    return true;
  }

  // The rows of table Name as TablesOf shows them, or the code its open raises.
  std::string RowsOrCode(const std::string& Name) {
    const std::unique_ptr<TQXLDatabase> Reader = Component();
    std::string Rows;
    try {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      std::string Origin;
      std::int32_t Count = 0;
      for (T.First(); !T.Eof(); T.Next()) {
        const std::string Text = T.FieldByName("Text").AsString();
        if (Count == 0) Origin = Text.substr(0, Text.find('-'));
        Count =
            (T.FieldByName("ID").AsInteger() == Count + 1 && Text == RowText(Origin, Count + 1)) ? Count + 1 : -1000;
      }
      T.Close();
      Rows = Origin + " x" + std::to_string(Count);
    } catch (const EQXLException& E) {
      Rows = std::to_string(E.NativeError);
    }
    Reader->Close();
    return Rows;
  }

  // Every table of either side opens with its own rows or says that the
  // file needs repair.
  void ExpectNoTableOpensWithOtherRows(const std::string& Case) {
    std::set<std::string> Names;
    for (const auto& [Name, Rows] : BeforeTables) Names.insert(Name);
    for (const auto& [Name, Rows] : AfterTables) Names.insert(Name);
    for (const std::string& Name : Names) {
      const std::string Found = RowsOrCode(Name);
      if (Found == "30398") continue;
      const bool Own = (AfterTables.count(Name) && AfterTables.at(Name) == Found) ||
                       (BeforeTables.count(Name) && BeforeTables.at(Name) == Found);
      EXPECT_TRUE(Own) << Case << ": table " << Name << " opens with " << Found;
    }
  }

  // The repair of the torn file: it keeps the damaged file; a table it gives
  // back under a name of its own making is named by a line; every other
  // table it gives back with rows not its own has a line that names it and
  // says that the list's page was not written whole, and so has every table
  // given back from an entry when the list is that page alone (one given
  // back with its own rows under the name its definition keeps has a line
  // that says so instead); a table whose
  // rows it does not give back is a line too (by name, or as an entry or
  // files left out).
  void ExpectRepairNamesWhatItCannotVouchFor(bool OnePage) {
    const std::vector<std::uint8_t> Damaged = BytesOf(File);
    const TLines Lines = LinesOf(Repair());
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), KeptLine());
    EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
    platform::RealFileSystem().Delete(File + ".damaged");
    const auto Named = [&](const std::string& Name, const std::string& Says) {
      return std::any_of(Lines.begin(), Lines.end(), [&](const std::string& Line) {
        return Line.find("'" + Name + "'") != std::string::npos && Line.find(Says) != std::string::npos;
      });
    };
    const TTables Found = TablesOf(File);
    for (const auto& [Name, Rows] : Found) {
      const bool Own = (AfterTables.count(Name) && AfterTables.at(Name) == Rows) ||
                       (BeforeTables.count(Name) && BeforeTables.at(Name) == Rows);
      if (Name.rfind("Unlisted_Table_", 0) == 0 || Name.rfind("Unreadable_Name_", 0) == 0) {
        EXPECT_TRUE(Named(Name, "given back as")) << Name << " in " << ::testing::PrintToString(Lines);
      } else if (!Own || OnePage) {
        // A name its own definition keeps does not come from the torn page.
        EXPECT_TRUE(Named(Name, "not written whole") || (Own && Named(Name, "the name its definition keeps")))
            << Name << " with " << Rows << " in " << ::testing::PrintToString(Lines);
      }
    }
    for (const auto& [Name, Rows] : AfterTables) {
      const bool Back = std::any_of(Found.begin(), Found.end(), [&](const auto& T) { return T.second == Rows; });
      const bool LeftOut = std::any_of(Lines.begin(), Lines.end(), [](const std::string& Line) {
        return Line.find("left out") != std::string::npos;
      });
      EXPECT_TRUE(Back || Named(Name, "") || LeftOut) << Name << " is lost unsaid: " << ::testing::PrintToString(Lines);
    }
  }

  std::vector<std::uint8_t> Before, After;
  TTables BeforeTables, AfterTables;
  std::int32_t StartPage = -1;
};

// Each torn start page of a one-page list (4 tables) and of a two-page list
// (20 tables): the open says that the file needs repair, no table opens with
// another table's rows, and the repair names what it cannot vouch for.
TEST_F(TornListWrite, IsSeenAtEachOpenAndNamedByTheRepair) {
  for (const std::int32_t Count : {4, 20}) {
    for (const TListChange Change : {TListChange::Drop, TListChange::DropAndCreate, TListChange::Rename}) {
      MakeChange(Count, Change);
      ASSERT_EQ(ListPages().size(), Count == 4 ? 1u : 2u);
      int Torn = 0;
      for (const std::int64_t Unit : {TornBlockSize, TornSectorSize}) {
        for (const auto& [At, Length] : PiecesOf(PageAt(StartPage), Unit)) {
          if (!Tear(At, Length)) continue;
          ++Torn;
          const std::string Case = std::to_string(Count) + " tables, " + ChangeName(Change) + ", bytes " +
                                   std::to_string(At - PageAt(StartPage)) + "+" + std::to_string(Length);
          SCOPED_TRACE(Case);
          ExpectDamagedListReported();
          ExpectNoTableOpensWithOtherRows(Case);
          ExpectRepairNamesWhatItCannotVouchFor(Count == 4);
        }
      }
      EXPECT_GT(Torn, 1) << ChangeName(Change);
    }
  }
}

// The list's pages carry the check value of their data once written; no
// page of another kind carries one.
TEST_F(TableListRepairTest, OnlyTheListsPagesCarryACheckValue) {
  MakeFile(20);
  const std::vector<std::uint8_t> Bytes = BytesOf(File);
  const std::vector<std::int32_t> List = ListPages();
  ASSERT_EQ(List.size(), 2u);
  int Others = 0;
  for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
    const std::int64_t At = PageAt(PageNo);
    if (std::memcmp(Bytes.data() + At, "QXLP", 4) != 0) continue;
    const std::uint8_t Type = Bytes[static_cast<std::size_t>(At + CRCTypeAt)];
    const auto Crc = static_cast<std::uint32_t>(Int32At(Bytes, At + CRCAt));
    if (std::find(List.begin(), List.end(), PageNo) != List.end()) {
      EXPECT_EQ(Type, 1) << "list page " << PageNo;
      EXPECT_EQ(Crc, PageCheckValue(Bytes, At)) << "list page " << PageNo;
    } else {
      ++Others;
      EXPECT_EQ(Type, 0) << "page " << PageNo;
      EXPECT_EQ(Crc, 0u) << "page " << PageNo;
    }
  }
  EXPECT_GT(Others, 20);
}

// A file written before list pages carried a check value: CRCType and CRC32
// 0 in every page. It opens and reads as before, a byte of its list's unused
// data changed goes unchecked, and the next change of its list writes the
// check value.
TEST_F(TableListRepairTest, AListWithoutACheckValueOpensAndReadsAsBefore) {
  MakeFile(20);
  std::vector<std::uint8_t> Bytes = BytesOf(File);
  const std::vector<std::int32_t> List = ListPages();
  for (const std::int32_t PageNo : List) {
    std::fill_n(Bytes.begin() + PageAt(PageNo) + CRCAt, 4, 0);
    Bytes[static_cast<std::size_t>(PageAt(PageNo) + CRCTypeAt)] = 0;
  }
  // The last byte of the last page lies past the list's content.
  Bytes[static_cast<std::size_t>(PageAt(List.back()) + PageSize - 1)] ^= 0x5A;
  Store(File, Bytes);
  EXPECT_EQ(TablesOf(File), Whole(20));
  EXPECT_EQ(OpenCode("F7"), 0);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    AddTable(*Db, "G1");
    Db->Close();
  }
  TTables Tables = Whole(20);
  Tables["G1"] = "G1 x30";
  EXPECT_EQ(TablesOf(File), Tables);
  const std::vector<std::uint8_t> Written = BytesOf(File);
  const std::int64_t Start = PageAt(ListPages().front());
  EXPECT_EQ(Written[static_cast<std::size_t>(Start + CRCTypeAt)], 1);
  EXPECT_EQ(static_cast<std::uint32_t>(Int32At(Written, Start + CRCAt)), PageCheckValue(Written, Start));
}

// The check value fails at one changed byte past the list's content, which
// no other check reads: the open says that the file needs repair.
TEST_F(TableListRepairTest, AChangedByteTheContentDoesNotReachIsSeen) {
  MakeFile(4);
  const std::int32_t Start = ListPages().front();
  std::vector<std::uint8_t> Bytes = BytesOf(File);
  Bytes[static_cast<std::size_t>(PageAt(Start) + PageSize - 1)] ^= 0x5A;
  Store(File, Bytes);
  ExpectDamagedListReported();
  EXPECT_EQ(OpenCode("F2"), 30398);
}

// An encrypted list keeps the check it had: over its plain data, when
// decrypted. Each sector of a renaming write of its start page that stayed
// as before is seen, and the repair names every table it gives back from
// that page; the page written whole is repaired with nothing to say.
TEST_F(TornListWrite, OfAnEncryptedListIsSeenAtTheOpenAndNamedByTheRepair) {
  MakeChange(4, TListChange::Rename, "Rk#4w%", craBlowfish);
  int Torn = 0;
  for (const auto& [At, Length] : PiecesOf(PageAt(StartPage), TornSectorSize)) {
    if (!Tear(At, Length)) continue;
    SCOPED_TRACE("bytes from " + std::to_string(At - PageAt(StartPage)));
    ExpectDamagedListReported();
    ExpectRepairNamesWhatItCannotVouchFor(true);
    ++Torn;
  }
  EXPECT_GT(Torn, 1);
  Store(File, After);
  EXPECT_EQ(Repair(), "");
  EXPECT_EQ(TablesOf(File), AfterTables);
}

}  // namespace
