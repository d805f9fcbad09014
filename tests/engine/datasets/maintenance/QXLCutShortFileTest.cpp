// Files that lost their last pages, the header otherwise sound (its page
// count reached the disk and the growth did not, or a copy was cut short, on
// a page boundary or inside a page, whose bytes then count for nothing):
// the open says that the file needs repair and writes nothing, the compact
// and the password and settings changes refuse it, and the repair gives back
// every table whose pages are all in the file, names each other one and
// keeps the damaged file byte for byte. What each case expects is read from
// the pages of the file before the cut: the tables' entries, and the record
// pages that carry each table's ID.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

// Where a table lies in the file: its ID, the start pages of its metadata,
// most-updated and locks files, the record pages in use that carry its ID,
// and the list's pages that hold its entry (the page numbers, and their
// places in the list's chain from 1 on).
struct TTableInFile {
  std::int32_t ID = 0;
  std::array<std::int32_t, 3> Starts{};
  std::set<std::int32_t> RecordPages;
  std::map<std::int32_t, std::size_t> EntryPages;
};

struct TPageCut {
  const char* What;
  // The pages left of the header's count.
  std::int32_t (*PagesLeft)(std::int32_t Total, std::int32_t Extent);
};

const TPageCut PageCuts[] = {
    {"one page", [](std::int32_t Total, std::int32_t) { return Total - 1; }},
    {"one extent", [](std::int32_t Total, std::int32_t Extent) { return Total - Extent; }},
    {"half its pages", [](std::int32_t Total, std::int32_t) { return Total / 2; }},
};

class CutShortFile : public TableListRepairTest {
protected:
  // The last extent of a file of three tables holds the last table's pages
  // and the second's record page; the first lies wholly before it.
  static constexpr std::int32_t SweptTables = 3;

  std::size_t ListPageCount = 0;

  static std::uint16_t UInt16At(const std::vector<std::uint8_t>& Bytes, std::int64_t At) {
    std::uint16_t Value = 0;
    std::memcpy(&Value, Bytes.data() + At, sizeof Value);
    return Value;
  }
  static std::int32_t PageCountOf(const std::vector<std::uint8_t>& Bytes) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(Bytes.size()) - FirstPageAt) / PageSize);
  }
  // What a page's header says (its kind, whether it is released, its
  // object), for comparing the layout of two files.
  static std::array<std::int32_t, 3> KindOf(const std::vector<std::uint8_t>& Bytes, std::int32_t PageNo) {
    const std::int64_t At = PageAt(PageNo);
    return {UInt16At(Bytes, At + offsetof(TQXLDiskPageHeader, PageType)),
            Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) == QXLRemovedPageState,
            Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, ObjectID))};
  }

  // The tables of File, not encrypted, as its list's entries and its
  // record pages give them.
  std::map<std::string, TTableInFile> TablesInFile() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    const std::vector<std::int32_t> List = ListPages();
    ListPageCount = List.size();
    std::vector<std::uint8_t> Content;
    for (const std::int32_t PageNo : List)
      Content.insert(Content.end(), Bytes.begin() + PageAt(PageNo) + PageHeader,
                     Bytes.begin() + PageAt(PageNo) + PageSize);
    const std::int32_t Size = Int32At(Content, 1);
    std::map<std::string, TTableInFile> Tables;
    for (std::int64_t At = ListHeader; At + ItemSize <= ListHeader + Size; At += ItemSize) {
      const std::string Name(reinterpret_cast<const char*>(Content.data() + At + 1), Content[At]);
      TTableInFile& Table = Tables[Name];
      Table.ID = Int32At(Content, At + 256);
      Table.Starts = {Int32At(Content, At + 260), Int32At(Content, At + 264), Int32At(Content, At + 268)};
      for (const std::int64_t Byte : {At, At + ItemSize - 1}) {
        const auto Place = static_cast<std::size_t>(Byte / DataSize);
        Table.EntryPages[List.at(Place)] = Place + 1;
      }
    }
    for (std::int32_t PageNo = 0; PageNo < PageCountOf(Bytes); ++PageNo) {
      const std::array<std::int32_t, 3> Kind = KindOf(Bytes, PageNo);
      if (Kind[0] != ptTableRecord || Kind[1]) continue;
      for (auto& [Name, Table] : Tables)
        if (Table.ID == Kind[2]) Table.RecordPages.insert(PageNo);
    }
    return Tables;
  }

  // The file of Count tables with FilePassword, and where its tables lie:
  // read from the same file made without a password, whose pages the
  // encrypted one has in the same places (their headers are not encrypted).
  std::map<std::string, TTableInFile> MakeAndLocate(std::int32_t Count, const std::string& FilePassword) {
    MakeFile(Count);
    const std::map<std::string, TTableInFile> Tables = TablesInFile();
    const std::vector<std::uint8_t> Plain = BytesOf(File);
    EXPECT_EQ(Tables.size(), static_cast<std::size_t>(Count));
    if (FilePassword.empty()) return Tables;
    MakeFile(Count, FilePassword);
    const std::vector<std::uint8_t> Coded = BytesOf(File);
    EXPECT_EQ(Coded.size(), Plain.size());
    for (std::int32_t PageNo = 0; PageNo < PageCountOf(Plain) && PageNo < PageCountOf(Coded); ++PageNo)
      EXPECT_EQ(KindOf(Coded, PageNo), KindOf(Plain, PageNo)) << "page " << PageNo;
    return Tables;
  }

  // The compact and the password and settings changes, errors ignored or
  // not, each refuse with 30398 and leave the file as it was.
  void ExpectRefusals(const std::vector<std::uint8_t>& Damaged) {
    std::string Log;
    const std::string Compacted = Dir.File("compacted.qxl");
    EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(); }), 30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(Compacted); }), 30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->ChangePassword("n3w"); }), 30398);
    for (const bool IgnoreErrors : {false, true})
      EXPECT_EQ(NativeCodeOf([&] {
                  Component()->ChangeDatabaseSettings(Log, IgnoreErrors, Password, craRijndael_128, 4096, 8, 10);
                }),
                30398)
          << "errors ignored: " << IgnoreErrors;
    EXPECT_TRUE(BytesOf(File) == Damaged);
    for (const std::string& Other : {File + ".tmp", File + ".damaged", Compacted})
      EXPECT_FALSE(platform::RealFileSystem().Exists(Other)) << Other;
  }

  // Every open, shared, exclusive or read-only, says that the file needs
  // repair and leaves it as it was.
  void ExpectOpensRefused(const std::vector<std::uint8_t>& Damaged) {
    for (const auto& [What, Exclusive, ReadOnly] :
         {std::tuple{"shared", false, false}, {"exclusive", true, false}, {"read-only", false, true}}) {
      SCOPED_TRACE(What);
      const std::unique_ptr<TQXLDatabase> Db = Component();
      Db->Exclusive = Exclusive;
      Db->ReadOnly = ReadOnly;
      std::string Message;
      EXPECT_EQ(NativeCodeOf([&] {
                  try {
                    Db->Open();
                  } catch (const EQXLException& E) {
                    Message = E.Message;
                    throw;
                  }
                }),
                30398);
      EXPECT_NE(Message.find("needs repair"), std::string::npos) << Message;
      EXPECT_TRUE(BytesOf(File) == Damaged) << "the open wrote to the file";
    }
  }

  // The file made by MakeAndLocate, cut to Size bytes: the pages wholly
  // below Size are in the file, a page that Size ends inside is not.
  // The tables it found past the end.
  std::int32_t Judge(const std::string& What, std::int64_t Size, const std::map<std::string, TTableInFile>& Tables,
                     const std::vector<std::uint8_t>& Whole) {
    SCOPED_TRACE(What + " (" + std::to_string(Size) + " bytes)");
    const std::int32_t Total = Int32At(Whole, offsetof(TQXLDBHeader, TotalPageCount));
    EXPECT_EQ(PageCountOf(Whole), Total) << "the made file is as long as its header says";
    const auto Left = static_cast<std::int32_t>((Size - FirstPageAt) / PageSize);
    if (Left <= 0 || Size >= static_cast<std::int64_t>(Whole.size())) {
      ADD_FAILURE() << "no page left, or nothing cut";
      return 0;
    }
    std::vector<std::uint8_t> Damaged(Whole.begin(), Whole.begin() + Size);
    Store(File, Damaged);

    ExpectOpensRefused(Damaged);
    ExpectRefusals(Damaged);

    const std::string Log = Repair();
    const TLines Lines = LinesOf(Log);
    if (Lines.empty()) {
      ADD_FAILURE() << "an empty log";
      return 0;
    }
    EXPECT_EQ(Lines.back(), KeptLine());
    EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged) << "the damaged file is kept byte for byte";
    EXPECT_NE(Log.find("pages " + std::to_string(Left) + " to " + std::to_string(Total - 1) + " are missing"),
              std::string::npos)
        << Log;
    const TTables After = TablesOf(File);
    std::set<std::string> RowsBack;
    for (const auto& [Name, Held] : After) RowsBack.insert(Held);
    std::int32_t LostCount = 0;
    for (const auto& [Name, Table] : Tables) {
      bool PastTheEnd = false, EntryLost = false;
      for (const std::int32_t PageNo : Table.Starts) PastTheEnd = PastTheEnd || PageNo >= Left;
      for (const std::int32_t PageNo : Table.RecordPages) PastTheEnd = PastTheEnd || PageNo >= Left;
      for (const auto& [PageNo, Place] : Table.EntryPages) EntryLost = EntryLost || PageNo >= Left;
      const std::string WholeRows = Name + " x" + std::to_string(Rows);
      if (!PastTheEnd) {
        // A table whose entry is lost comes back from its definition,
        // under the name the definition keeps: its own.
        const std::string& Back = Name;
        EXPECT_EQ(After.count(Back) ? After.at(Back) : "missing", WholeRows)
            << Name << " lies in the file but did not come back whole as " << Back << "\n"
            << Log;
        LostCount += EntryLost;
        continue;
      }
      ++LostCount;
      if (PastTheEnd) {
        EXPECT_FALSE(RowsBack.count(WholeRows)) << Name << " came back whole\n" << Log;
      }
      if (RowsBack.count(WholeRows)) continue;
      // Named by its name; where its entry is lost, by a page its files
      // start on or by the list's page that held the entry.
      bool Named = false;
      for (std::size_t i = 1; i < Lines.size(); ++i) {
        Named = Named || Lines[i].find("'" + Name + "'") != std::string::npos;
        if (!EntryLost) continue;
        for (const std::int32_t PageNo : Table.Starts) Named = Named || HoldsNumber(Lines[i], PageNo);
        for (const auto& [PageNo, Place] : Table.EntryPages)
          Named = Named || (PageNo >= Left && Lines[i].find("entries on page " + std::to_string(Place) + " of " +
                                                            std::to_string(ListPageCount)) != std::string::npos);
      }
      EXPECT_TRUE(Named) << Name << " is lost and not named\n" << Log;
    }
    platform::RealFileSystem().Delete(File + ".damaged");
    return LostCount;
  }

  void JudgeEveryCut(std::int32_t Count, const std::string& FilePassword) {
    const std::map<std::string, TTableInFile> Tables = MakeAndLocate(Count, FilePassword);
    const std::vector<std::uint8_t> Whole = BytesOf(File);
    std::int32_t Lost = 0;
    const std::int32_t Total = PageCountOf(Whole);
    const std::int32_t Extent = UInt16At(Whole, offsetof(TQXLDBHeader, PageCountInExtent));
    for (const TPageCut& Cut : PageCuts) Lost = Judge(Cut.What, PageAt(Cut.PagesLeft(Total, Extent)), Tables, Whole);
    EXPECT_GT(Lost, 0) << "half the pages hold no table";
  }
};

struct TCutFileCase {
  const char* Name;
  std::int32_t Tables;
  const char* Password;
};

class CutShortFiles : public CutShortFile, public ::testing::WithParamInterface<TCutFileCase> {};

TEST_P(CutShortFiles, NeedRepairAreLeftAsTheyAreAndGiveBackEveryTableInTheFile) {
  JudgeEveryCut(GetParam().Tables, GetParam().Password);
}

// Four tables keep the list on one page, 31 spread it over three.
INSTANTIATE_TEST_SUITE_P(CutShort, CutShortFiles,
                         ::testing::Values(TCutFileCase{"OneListPage", 4, ""}, TCutFileCase{"ThreeListPages", 31, ""},
                                           TCutFileCase{"OneListPageEncrypted", 4, "s3cret"},
                                           TCutFileCase{"ThreeListPagesEncrypted", 31, "s3cret"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A copy or a power loss may end a file anywhere in its last extent: on a
// page boundary, or on a 4 KB block boundary, which lies inside a page since
// the pages start 380 bytes past one. A page the file ends inside is as
// missing as the pages past it. Each cut of the plain file, and two of the
// encrypted one (the first and the last page of its last extent).
TEST_F(CutShortFile, CutAtAnyPageOrBlockOfTheLastExtentNeedsRepair) {
  constexpr std::int64_t Block = 4096;
  for (const std::string FilePassword : {"", "s3cret"}) {
    SCOPED_TRACE("password '" + FilePassword + "'");
    const std::map<std::string, TTableInFile> Tables = MakeAndLocate(SweptTables, FilePassword);
    const std::vector<std::uint8_t> Whole = BytesOf(File);
    const std::int32_t Total = PageCountOf(Whole);
    const std::int32_t Extent = UInt16At(Whole, offsetof(TQXLDBHeader, PageCountInExtent));
    for (std::int32_t PageNo = Total - Extent; PageNo < Total; ++PageNo) {
      const std::string Page = std::to_string(PageNo) + " of " + std::to_string(Total);
      const std::int64_t BlockInside = (PageAt(PageNo) / Block + 1) * Block;
      ASSERT_LT(BlockInside, PageAt(PageNo + 1));
      if (!FilePassword.empty() && PageNo != Total - Extent && PageNo != Total - 1) continue;
      Judge("cut at the block boundary inside page " + Page, BlockInside, Tables, Whole);
      if (FilePassword.empty()) Judge("cut at the start of page " + Page, PageAt(PageNo), Tables, Whole);
    }
  }
}

// A file whose header is whole needs repair wherever it ends, even inside its
// first page; one cut inside its header is no file of this engine. Either
// is left as it was.
TEST_F(CutShortFile, CutInsideTheHeaderIsNoDatabaseAndPastItNeedsRepair) {
  MakeFile(2);
  const std::vector<std::uint8_t> Whole = BytesOf(File);
  const struct {
    std::int64_t Size;
    std::int32_t Code;
  } Cases[] = {{20, 20237},  {40, 20237}, {static_cast<std::int64_t>(sizeof(TQXLDBHeader)), 20237},
               {200, 20237}, {FirstPageAt - 2, 20237}, {FirstPageAt, 30398}, {FirstPageAt + 1, 30398}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Size);
    const std::vector<std::uint8_t> Cut(Whole.begin(), Whole.begin() + Case.Size);
    Store(File, Cut);
    EXPECT_EQ(NativeCodeOf([&] { Component()->Open(); }), Case.Code);
    EXPECT_TRUE(BytesOf(File) == Cut);
  }
}

}  // namespace
