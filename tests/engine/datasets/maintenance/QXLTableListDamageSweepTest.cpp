// A sweep of the damage an operating-system crash, a power loss or a failing
// disk can leave on a table list, each case judged by what a repair promises
// rather than by its own expectation: every table comes back with its own
// rows under its own name, or the log names what is missing and the damaged
// file is kept byte for byte; an empty log means every table came back whole;
// no line of the log carries bytes that are not text. Before the repair the
// open of the file and of each table opens or says that the file needs
// repair (30398), and where it says so the compact and the password and
// settings changes refuse and leave the file as it was.
//
// The damage: each page of the list put back as it was one and two changes
// earlier (its last write lost, the pages it links to written), zeroed whole
// and in part (ending on an entry boundary and mid-entry), linked to a space
// map page, unreadable; and single entries torn (naming another table's
// files, or another table's metadata start page).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

// The start pages of a table's metadata, most-updated and locks files.
using TStartPages = std::array<std::int32_t, 3>;

// One state of the file: its bytes and the tables it holds.
struct TState {
  std::string Change;
  std::vector<std::uint8_t> Bytes;
  TTables Tables;
};

bool IsUtf8Text(const std::string& Line) {
  for (std::size_t i = 0; i < Line.size();) {
    const auto C = static_cast<std::uint8_t>(Line[i]);
    if (C == 0) return false;
    const std::size_t Length = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
    if (Length == 0 || i + Length > Line.size()) return false;
    for (std::size_t k = 1; k < Length; ++k)
      if ((static_cast<std::uint8_t>(Line[i + k]) >> 6) != 2) return false;
    i += Length;
  }
  return true;
}

// Whether the line holds Number as a whole number.
bool HoldsNumber(const std::string& Line, std::int32_t Number) {
  const std::string Text = std::to_string(Number);
  for (std::size_t At = Line.find(Text); At != std::string::npos; At = Line.find(Text, At + 1)) {
    const bool Before = At > 0 && std::isdigit(static_cast<unsigned char>(Line[At - 1]));
    const std::size_t End = At + Text.size();
    const bool After = End < Line.size() && std::isdigit(static_cast<unsigned char>(Line[End]));
    if (!Before && !After) return true;
  }
  return false;
}

class TableListDamageSweep : public TableListRepairTest, public ::testing::WithParamInterface<std::int32_t> {
protected:
  // The file of Count tables, then a create, a drop, a drop and a create
  // (which may reuse the dropped table's pages) and a rename, each state kept.
  std::vector<TState> History(std::int32_t Count) {
    MakeFile(Count);
    std::vector<TState> States{{"made", BytesOf(File), Whole(Count)}};
    const auto Keep = [&](const std::string& Change, const TTables& Tables) {
      States.push_back({Change, BytesOf(File), Tables});
    };
    TTables Tables = Whole(Count);
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    const auto Drop = [&](const std::string& Name) {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Name);
      T.DeleteTable();
      Tables.erase(Name);
    };
    AddTable(*Db, "G1");
    Tables["G1"] = "G1 x30";
    Keep("create", Tables);
    Drop("F5");
    Keep("drop", Tables);
    Drop("F7");
    AddTable(*Db, "G2");
    Tables["G2"] = "G2 x30";
    Keep("drop and create", Tables);
    {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName("F9");
      T.RenameTable("R9");
    }
    Tables.erase("F9");
    Tables["R9"] = "F9 x30";
    Keep("rename", Tables);
    Db->Close();
    return States;
  }

  // The list's entries as the file holds them: each table's start pages.
  std::map<std::string, TStartPages> StartPagesOf() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::vector<std::uint8_t> Content;
    for (const std::int32_t PageNo : ListPages())
      Content.insert(Content.end(), Bytes.begin() + PageAt(PageNo) + PageHeader,
                     Bytes.begin() + PageAt(PageNo) + PageSize);
    const std::int32_t Size = Int32At(Content, 1);
    std::map<std::string, TStartPages> Pages;
    for (std::int64_t At = ListHeader; At + ItemSize <= ListHeader + Size; At += ItemSize) {
      const std::string Name(reinterpret_cast<const char*>(Content.data() + At + 1), Content[At]);
      Pages[Name] = {Int32At(Content, At + 260), Int32At(Content, At + 264), Int32At(Content, At + 268)};
    }
    return Pages;
  }

  // The code the open of the file and of each of its tables raises first.
  std::int32_t OpenCodeOfEveryTable() {
    const std::unique_ptr<TQXLDatabase> Reader = Component();
    std::int32_t Code = NativeCodeOf([&] {
      Reader->Open();
      std::vector<std::string> Names;
      Reader->Handle()->GetTablesList(Names);
      for (const std::string& Name : Names) {
        TQXLTable T;
        T.SetDatabaseName(Reader->DatabaseName());
        T.SetTableName(Name);
        const std::int32_t TableCode = NativeCodeOf([&] {
          T.Open();
          T.Close();
        });
        EXPECT_TRUE(TableCode == 0 || TableCode == 30398) << Name << ": " << TableCode;
      }
    });
    Reader->Close();
    return Code;
  }

  // The compact and the password and settings changes, errors ignored or
  // not, each refuse with 30398 and leave the file and no other behind.
  void ExpectRefusals(const std::vector<std::uint8_t>& Damaged) {
    const std::string Compacted = Dir.File("compacted.qxl");
    std::string Log;
    EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(); }), 30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->CompactDatabase(Compacted); }), 30398);
    EXPECT_EQ(NativeCodeOf([&] { Component()->ChangePassword("n3w"); }), 30398);
    for (const bool IgnoreErrors : {false, true})
      EXPECT_EQ(NativeCodeOf(
                    [&] { Component()->ChangeDatabaseSettings(Log, IgnoreErrors, "", craRijndael_128, 4096, 8, 10); }),
                30398)
          << "errors ignored: " << IgnoreErrors;
    EXPECT_TRUE(BytesOf(File) == Damaged);
    for (const std::string& Other : {File + ".tmp", File + ".damaged", Compacted})
      if (platform::RealFileSystem().Exists(Other)) {
        ADD_FAILURE() << Other;
        platform::RealFileSystem().Delete(Other);
      }
  }

  // The file as damaged now, in place of one that held Before: judged, then
  // put back to its undamaged bytes by the caller.
  void Judge(const TTables& Before, const std::map<std::string, TStartPages>& Pages, bool Unreadable = false) {
    if (!Unreadable) {
      const std::int32_t Code = OpenCodeOfEveryTable();
      EXPECT_TRUE(Code == 0 || Code == 30398) << Code;
      // An open that succeeds may write to the file (it cuts a free end):
      // the bytes the repair must keep are those after it.
      if (Code == 30398) ExpectRefusals(BytesOf(File));
    }
    const std::vector<std::uint8_t> Damaged = BytesOf(File);
    const std::unique_ptr<TQXLDatabase> Repairer = Component();
    // The bad sector stays bad until the repair is over, the keeping of the
    // damaged file included; the repaired file is then read whole.
    const std::string Log = Repairer->RepairDatabase();
    if (Faults) Faults->FailReadsOf(0, 0, 0);
    const TLines Lines = LinesOf(Log);
    for (const std::string& Line : Lines) EXPECT_TRUE(IsUtf8Text(Line)) << ::testing::PrintToString(Line);
    const TTables After = TablesOf(File);
    if (Log.empty()) {
      EXPECT_EQ(After, Before) << "an empty log gives back every table whole";
      EXPECT_FALSE(platform::RealFileSystem().Exists(File + ".damaged"));
      return;
    }
    EXPECT_EQ(Lines.back(), KeptLine());
    EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
    platform::RealFileSystem().Delete(File + ".damaged");
    // Each table under a name of the file's holds that table's rows; each
    // table whose rows are nowhere is named: by its name or by a page its
    // files start on.
    std::set<std::string> RowsBack;
    for (const auto& [Name, Rows] : After) {
      RowsBack.insert(Rows);
      if (Before.count(Name) && Before.at(Name) != Rows) ADD_FAILURE() << Name << " holds " << Rows << "\n" << Log;
    }
    for (const auto& [Name, Rows] : Before) {
      if (RowsBack.count(Rows)) continue;
      bool Named = false;
      for (const std::string& Line : Lines) {
        Named = Named || Line.find("'" + Name + "'") != std::string::npos;
        if (Pages.count(Name) && (Line.rfind("Table list: no entry", 0) == 0 || Line.rfind("Page ", 0) == 0))
          for (const std::int32_t PageNo : Pages.at(Name)) Named = Named || HoldsNumber(Line, PageNo);
      }
      EXPECT_TRUE(Named) << Name << " is missing and not named\n" << Log;
    }
  }

  void PutBack(const std::vector<std::uint8_t>& Bytes) { Store(File, Bytes); }

  // Bytes [At, At + Count) of the file zeroed.
  void Zero(std::int64_t At, std::int64_t Count) {
    Overwrite(At, std::vector<std::uint8_t>(static_cast<std::size_t>(Count), 0));
  }

  void Link(std::int32_t PageNo, std::int32_t To) {
    std::vector<std::uint8_t> Bytes(4);
    std::memcpy(Bytes.data(), &To, 4);
    Overwrite(PageAt(PageNo) + offsetof(TQXLDiskPageHeader, NextPageNo), Bytes);
  }

  void SweepHistory(std::int32_t Count) {
    const std::vector<TState> States = History(Count);
    for (std::size_t Now = 1; Now < States.size(); ++Now) {
      PutBack(States[Now].Bytes);
      const std::vector<std::int32_t> List = ListPages();
      const std::map<std::string, TStartPages> Pages = StartPagesOf();
      for (std::size_t Back = 1; Back <= 2 && Back <= Now; ++Back)
        for (std::size_t i = 0; i < List.size(); ++i) {
          SCOPED_TRACE("after the " + States[Now].Change + ", list page " + std::to_string(i + 1) + " as it was " +
                       std::to_string(Back) + " change(s) earlier");
          std::vector<std::uint8_t> Bytes = States[Now].Bytes;
          const std::vector<std::uint8_t>& Earlier = States[Now - Back].Bytes;
          const auto At = static_cast<std::size_t>(PageAt(List[i]));
          if (At + PageSize > Earlier.size()) continue;
          std::copy(Earlier.begin() + At, Earlier.begin() + At + PageSize, Bytes.begin() + At);
          PutBack(Bytes);
          Judge(States[Now].Tables, Pages);
        }
    }
  }

  void SweepPages(std::int32_t Count) {
    MakeFile(Count);
    const std::vector<std::uint8_t> Undamaged = BytesOf(File);
    const std::vector<std::int32_t> List = ListPages();
    const std::map<std::string, TStartPages> Pages = StartPagesOf();
    // The entry boundary nearest the middle of a page's data, from the page's start.
    const auto Boundary = [](std::size_t i) {
      const std::int64_t Middle = static_cast<std::int64_t>(i) * DataSize + DataSize / 2 - ListHeader;
      return PageHeader + ListHeader + (Middle / ItemSize) * ItemSize - static_cast<std::int64_t>(i) * DataSize;
    };
    for (std::size_t i = 0; i < List.size(); ++i) {
      const std::string Page = "list page " + std::to_string(i + 1) + ": ";
      const struct {
        std::string What;
        std::function<void()> Damage;
      } Cases[] = {
          {"zeroed whole", [&] { Zero(PageAt(List[i]), PageSize); }},
          {"zeroed to an entry boundary", [&] { Zero(PageAt(List[i]), Boundary(i)); }},
          {"zeroed to mid-entry", [&] { Zero(PageAt(List[i]), Boundary(i) + ItemSize / 2); }},
          {"linked to page 0", [&] { Link(List[i], 0); }},
          {"linked to page 1", [&] { Link(List[i], 1); }},
      };
      for (const auto& Case : Cases) {
        SCOPED_TRACE(Page + Case.What);
        PutBack(Undamaged);
        Case.Damage();
        Judge(Whole(Count), Pages);
      }
      SCOPED_TRACE(Page + "unreadable");
      PutBack(Undamaged);
      platform::test::FaultyFileSystem Failing;
      Files = Faults = &Failing;
      // The damaged file's sector only, not the new file's bytes there.
      Failing.CountOnly(File);
      Failing.FailReadsOf(PageAt(List[i]), PageAt(List[i]) + PageSize, EIO);
      Judge(Whole(Count), Pages, true);
      Files = Faults = nullptr;
    }
  }

  void SweepEntries(std::int32_t Count) {
    MakeFile(Count);
    const std::vector<std::uint8_t> Undamaged = BytesOf(File);
    const std::map<std::string, TStartPages> Pages = StartPagesOf();
    // The second entry, the one across the first page's end, the last.
    for (const std::int32_t Entry : {1, 14, Count - 1}) {
      const TStartPages& Other = Pages.at("F" + std::to_string(Entry - 1));
      const std::int64_t At = Entry * ItemSize + 260;
      std::vector<std::uint8_t> Files3(12), Meta(4);
      std::memcpy(Files3.data(), Other.data(), 12);
      std::memcpy(Meta.data(), Other.data(), 4);
      for (const auto& [What, Bytes] : {std::make_pair("another table's files", Files3),
                                        std::make_pair("another table's metadata start page", Meta)}) {
        SCOPED_TRACE("entry " + std::to_string(Entry + 1) + " naming " + What);
        PutBack(Undamaged);
        OverwriteList(At, Bytes);
        Judge(Whole(Count), Pages);
      }
    }
  }

  platform::test::FaultyFileSystem* Faults = nullptr;
};

TEST_P(TableListDamageSweep, AListPagePutBackAsItWasOneOrTwoChangesEarlierLosesNoTableUnnamed) {
  SweepHistory(GetParam());
}

TEST_P(TableListDamageSweep, AListPageZeroedRelinkedOrUnreadableLosesNoTableUnnamed) { SweepPages(GetParam()); }

TEST_P(TableListDamageSweep, ATornEntryLosesNoTableUnnamed) { SweepEntries(GetParam()); }

// Lists of two and of three pages.
INSTANTIATE_TEST_SUITE_P(TableListRepair, TableListDamageSweep, ::testing::Values(20, 40),
                         [](const auto& Info) { return "Tables" + std::to_string(Info.param); });

}  // namespace
