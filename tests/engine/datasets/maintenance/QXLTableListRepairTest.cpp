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
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace {

using TTables = std::map<std::string, std::string>;
using TLines = std::vector<std::string>;

constexpr std::int32_t Rows = 30;
constexpr std::int32_t TextSize = 40;
// The file as a new database lays it out: pages of 4096 bytes from byte 380
// on (after the headers), each with its 40-byte header; the list's content
// starts after its 10-byte data header, in items of 272 bytes.
constexpr std::int64_t FirstPageAt = 380, PageSize = 4096, PageHeader = 40, DataSize = PageSize - PageHeader;
constexpr std::int64_t ListHeader = 10, ItemSize = 272;

std::string RowText(const std::string& Table, std::int32_t Id) { return Table + "-" + std::to_string(Id); }

// A file's bytes in one read, and written back in one write.
std::vector<std::uint8_t> BytesOf(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(std::max<std::streamoff>(In.tellg(), 0)));
  In.seekg(0);
  In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return Bytes;
}

void Store(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

class TableListRepairTest : public ::testing::Test {
protected:
  // Tables F0 to F<Count - 1> of Rows rows each in File, made once for each
  // count and cipher and copied for every test.
  void MakeFile(std::int32_t Count, const std::string& FilePassword = "",
                TQXLCryptoAlgorithm Algorithm = craRijndael_128) {
    Password = FilePassword;
    const std::string Key = std::to_string(Count) + "/" + FilePassword + "/" + std::to_string(Algorithm);
    static std::map<std::string, std::vector<std::uint8_t>> Made;
    if (!Made.count(Key)) {
      const std::string Path = Dir.File("made.qxl");
      {
        TQXLDatabase Maker;
        Maker.SetDatabaseName("Maker");
        Maker.SetDatabaseFileName(Path);
        Maker.Password = FilePassword;
        Maker.CryptoAlgorithm = Algorithm;
        Maker.CreateDatabase();
      }
      const std::unique_ptr<TQXLDatabase> Filler = Component(Path);
      for (std::int32_t i = 0; i < Count; ++i) {
        const std::string Name = "F" + std::to_string(i);
        TQXLTable T;
        T.SetDatabaseName(Filler->DatabaseName());
        T.SetTableName(Name);
        T.AdvFieldDefs().Add("ID", aftInteger, 0, true);
        T.AdvFieldDefs().Add("Text", aftString, TextSize, false);
        T.AdvIndexDefs().Add("ByID", "ID", TIndexOptions{ixPrimary});
        T.CreateTable();
        // The rows in one commit.
        Filler->StartTransaction();
        T.Open();
        for (std::int32_t Id = 1; Id <= Rows; ++Id) {
          T.Append();
          T.FieldByName("ID").SetAsInteger(Id);
          T.FieldByName("Text").SetAsString(RowText(Name, Id));
          T.Post();
        }
        T.Close();
        Filler->Commit(false);
      }
      Filler->Close();
      Made[Key] = BytesOf(Path);
    }
    Store(File, Made[Key]);
  }

  static TTables Whole(std::int32_t Count) {
    TTables Tables;
    for (std::int32_t i = 0; i < Count; ++i) Tables["F" + std::to_string(i)] = "F" + std::to_string(i) + " x30";
    return Tables;
  }

  // Every table of the file as its rows show it: the table whose texts its
  // rows carry and their count, when each row is whole and the IDs run from
  // 1 to their count.
  TTables TablesOf(const std::string& Path) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(Path);
    Reader->Open();
    std::vector<std::string> Names;
    Reader->Handle()->GetTablesList(Names);
    TTables Found;
    for (const std::string& Name : Names) {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      std::string Origin;
      std::int32_t Count = 0;
      for (T.First(); !T.Eof(); T.Next()) {
        const std::string Text = T.FieldByName("Text").AsString();
        const std::int32_t Id = T.FieldByName("ID").AsInteger();
        if (Count == 0) Origin = Text.substr(0, Text.find('-'));
        Count = (Id == Count + 1 && Text == RowText(Origin, Id)) ? Count + 1 : -1000;
      }
      T.Close();
      Found[Name] = Origin + " x" + std::to_string(Count);
    }
    Reader->Close();
    return Found;
  }

  // The native code that opening the table of File raises; 0 when it opens.
  std::int32_t OpenCode(const std::string& Table, std::string* Message = nullptr) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(File);
    std::int32_t Code = 0;
    try {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Table);
      T.Open();
      T.Close();
    } catch (const EQXLException& E) {
      Code = E.NativeError;
      if (Message) *Message = E.Message;
    }
    Reader->Close();
    return Code;
  }

  // A component of its own on Path (File by default), closed.
  std::unique_ptr<TQXLDatabase> Component(const std::string& Path = {}) {
    auto Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db" + std::to_string(++Components));
    Db->SetDatabaseFileName(Path.empty() ? File : Path);
    Db->Password = Password;
    Db->SilentMode = true;
    return Db;
  }

  static TLines LinesOf(const std::string& Log) {
    TLines Lines;
    std::size_t Start = 0;
    for (std::size_t End = Log.find("\r\n"); End != std::string::npos; End = Log.find("\r\n", Start)) {
      Lines.push_back(Log.substr(Start, End - Start));
      Start = End + 2;
    }
    if (Start < Log.size()) Lines.push_back(Log.substr(Start));
    return Lines;
  }

  // ---- The list's pages in the file, found by their headers -------------

  static std::int32_t Int32At(const std::vector<std::uint8_t>& Bytes, std::int64_t At) {
    std::int32_t Value = 0;
    std::memcpy(&Value, Bytes.data() + At, sizeof Value);
    return Value;
  }
  static std::int64_t PageAt(std::int32_t PageNo) { return FirstPageAt + PageNo * PageSize; }

  // The list's pages in chain order: the pages of its kind in use, from the
  // one that no other links to.
  std::vector<std::int32_t> ListPages() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::map<std::int32_t, std::int32_t> Next;
    for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
      const std::int64_t At = PageAt(PageNo);
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + At + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (std::memcmp(Bytes.data() + At, "QXLP", 4) != 0 || Type != ptTableList ||
          Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) == QXLRemovedPageState)
        continue;
      Next[PageNo] = Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, NextPageNo));
    }
    std::vector<std::int32_t> Chain;
    for (const auto& [PageNo, Unused] : Next) {
      bool Linked = false;
      for (const auto& [Other, To] : Next) Linked = Linked || To == PageNo;
      if (!Linked) Chain.push_back(PageNo);
    }
    EXPECT_EQ(Chain.size(), 1u) << "one list";
    while (!Chain.empty() && Next[Chain.back()] >= 0) Chain.push_back(Next[Chain.back()]);
    return Chain;
  }

  void Overwrite(std::int64_t At, const std::vector<std::uint8_t>& Part) {
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::copy(Part.begin(), Part.end(), Bytes.begin() + At);
    Store(File, Bytes);
  }
  void ZeroHeader(std::int32_t PageNo) { Overwrite(PageAt(PageNo), std::vector<std::uint8_t>(PageHeader, 0)); }
  void ZeroPage(std::int32_t PageNo) { Overwrite(PageAt(PageNo), std::vector<std::uint8_t>(PageSize, 0)); }
  // Bytes of the list's content from byte At of its data (after the data
  // header), in an unencrypted file.
  void OverwriteList(std::int64_t At, const std::vector<std::uint8_t>& Part) {
    const std::vector<std::int32_t> Pages = ListPages();
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    for (std::size_t i = 0; i < Part.size(); ++i) {
      const std::int64_t Position = ListHeader + At + static_cast<std::int64_t>(i);
      Bytes.at(static_cast<std::size_t>(PageAt(Pages.at(static_cast<std::size_t>(Position / DataSize))) + PageHeader +
                                        Position % DataSize)) = Part[i];
    }
    Store(File, Bytes);
  }
  // The stored and uncompressed sizes of the list's data header.
  void SetListSize(std::int32_t Size) {
    std::vector<std::uint8_t> Sizes(8);
    std::memcpy(Sizes.data(), &Size, 4);
    std::memcpy(Sizes.data() + 4, &Size, 4);
    Overwrite(PageAt(ListPages().front()) + PageHeader + 1, Sizes);
  }

  // Repairs File in place: the log, with the damaged file kept as the log's
  // last line says when it is not empty.
  std::string Repair() { return Component()->RepairDatabase(); }

  void ExpectDamagedListReported() {
    try {
      TablesOf(File);
      ADD_FAILURE() << "the list was read";
    } catch (const EQXLException& E) {
      EXPECT_EQ(E.NativeError, 30398) << E.Message;
      EXPECT_NE(E.Message.find("needs repair"), std::string::npos) << E.Message;
    }
  }

  std::string KeptLine() const { return "The damaged database file was kept as '" + File + ".damaged'."; }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("list.qxl");
  std::string Password;
  int Components = 0;
};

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

// A page of the list lost whole: the tables it listed are named where their
// names can still be read, the page where they cannot, and the damaged file
// is kept.
TEST_F(TableListRepairTest, ALostPageIsNamedInTheLogAndTheDamagedFileIsKept) {
  MakeFile(40);
  ZeroPage(ListPages()[2]);
  const std::vector<std::uint8_t> Damaged = BytesOf(File);
  ExpectDamagedListReported();
  const TLines Lines = LinesOf(Repair());
  ASSERT_EQ(Lines.size(), 6u) << ::testing::PrintToString(Lines);
  EXPECT_EQ(Lines[0], "Table 'F29': its entry in the table list could not be read whole; the table was left out.");
  EXPECT_EQ(Lines[1],
            "Table list: the entries on page 3 of 3 could not be read; the tables they listed were left out.");
  // The pages of the file account for each of the 11 tables left out (F29 to
  // F39), by the pages their three files start on.
  const char* Kinds[] = {"metadata", "most-updated", "locks"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& Line = Lines[i + 2];
    EXPECT_EQ(Line.rfind(std::string("Table list: no entry that could be read names the ") + Kinds[i] +
                             " files that start on pages ",
                         0),
              0u)
        << Line;
    EXPECT_EQ(std::count(Line.begin(), Line.end(), ','), 10) << Line;
  }
  EXPECT_EQ(Lines[5], KeptLine());
  TTables Held = Whole(29);
  EXPECT_EQ(TablesOf(File), Held);
  EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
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

// 64 bytes over the end of one item and the start of the next: the open of
// either table says that the file needs repair; the repair gives back the
// table whose entry lost its files by the pages that are left over, and the
// one whose name it cannot read, each under a name that says so, and names
// both.
TEST_F(TableListRepairTest, AGarbledItemIsReportedAtItsOpenAndNamedByTheRepair) {
  for (const std::int32_t Count : {9, 40}) {
    SCOPED_TRACE(std::to_string(Count) + " tables");
    const std::int32_t Hit = Count == 9 ? 4 : 20;
    const std::string Hit0 = "F" + std::to_string(Hit), Hit1 = "F" + std::to_string(Hit + 1);
    MakeFile(Count);
    OverwriteList((Hit + 1) * ItemSize - 32, std::vector<std::uint8_t>(64, 0xFF));
    const std::vector<std::uint8_t> Damaged = BytesOf(File);

    std::string Message;
    EXPECT_EQ(OpenCode(Hit0, &Message), 30398);
    EXPECT_NE(Message.find("needs repair"), std::string::npos) << Message;
    EXPECT_NE(Message.find(Hit0), std::string::npos) << Message;
    EXPECT_EQ(OpenCode(Hit1, &Message), 30398);
    EXPECT_NE(Message.find("needs repair"), std::string::npos) << Message;
    EXPECT_EQ(OpenCode("F0"), 0);

    const std::string Renamed = "Unreadable_Name_" + std::to_string(Hit + 2);
    const TLines Lines = LinesOf(Repair());
    ASSERT_EQ(Lines.size(), 4u) << ::testing::PrintToString(Lines);
    EXPECT_EQ(Lines[0],
              "Table '" + Hit0 +
                  "': its entry in the table list is damaged (its metadata file starts outside the file (page "
                  "-1)); the table was left out.");
    EXPECT_EQ(Lines[1], "Table list: the name in entry " + std::to_string(Hit + 2) +
                            " cannot be read; its table was given back as '" + Renamed + "'.");
    // The one table whose files no entry names is found by its pages.
    const TTables Repaired = TablesOf(File);
    const auto Unlisted = std::find_if(Repaired.begin(), Repaired.end(),
                                       [](const auto& T) { return T.first.rfind("Unlisted_Table_", 0) == 0; });
    ASSERT_NE(Unlisted, Repaired.end());
    EXPECT_NE(Lines[2].find("; it was given back as '" + Unlisted->first + "'."), std::string::npos) << Lines[2];
    EXPECT_EQ(Lines[3], KeptLine());
    TTables Expected = Whole(Count);
    Expected.erase(Hit0);
    Expected.erase(Hit1);
    Expected[Renamed] = Hit1 + " x30";
    Expected[Unlisted->first] = Hit0 + " x30";
    EXPECT_EQ(Repaired, Expected);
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
