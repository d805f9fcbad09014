// A sweep of the damage an operating-system crash, a power loss or a failing
// disk can leave on a table list, each case judged by what a repair promises,
// checked against the file's bytes and the tables' rows rather than against
// what the code under test says of itself:
// - every table comes back under its own name with its own rows, or each
//   difference (a table missing, a table under another name, rows under a
//   name not their own) is named by a line of the log, and the damaged file
//   is kept byte for byte; a line saying a table was left out is true, and so
//   is a line saying entries are empty; no line carries bytes that are not
//   text;
// - before the repair the open of the file and of each table opens, with the
//   rows its name holds, or says that the file needs repair (30398);
// - the compact and the password and settings changes refuse with 30398 and
//   leave the file as it was wherever the repair writes a line; where they
//   succeed, every table holds its own rows.
// The one exception is the limit of what the pages show: a renamed table
// whose rename was lost (same table ID and files, only the name differs) may
// come back under its earlier name.
//
// The files: 10 tables (a list of one page), 14 (a full page), 20 and 29
// (two pages, the second full) and 40 (three). The damage: after each change
// of a history that makes each kind of change (create, drop, drop and
// create, rename, rename and drop) at the list's start, middle and end, and
// each kind right after each kind, each page of the list put back as it was
// one and two changes earlier (its last write lost, the pages it links to
// written), and each file-system block and disk sector of its start page put
// back as it was one change earlier (a torn write); the file cut short by one
// page, by one extent and by half its pages; each list page zeroed whole and
// in part (ending on an entry boundary and mid-entry), linked to a space map
// page, unreadable; and single entries torn (naming another table's files,
// or another table's metadata start page).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

// Rows of each table: their texts name the table; a few keep each table on
// the pages a larger one has (one record page, one index page) while the
// repair, which copies them row by row, stays quick.
constexpr std::int32_t SweepRows = 3;
// A file system's block and a disk's sector: the units a torn write keeps
// whole.
constexpr std::int64_t BlockSize = 4096, SectorSize = 512;

using TBytes = std::vector<std::uint8_t>;

// A table's entry in the list: its ID and the start pages of its metadata,
// most-updated and locks files.
struct TEntry {
  std::int32_t TableID = 0;
  std::array<std::int32_t, 3> Pages{};
  bool operator==(const TEntry& Other) const { return TableID == Other.TableID && Pages == Other.Pages; }
};
using TEntries = std::map<std::string, TEntry>;

// One state of the file: its bytes, its tables (name to rows), the list's
// entries and pages as the file holds them.
struct TState {
  std::string Change;
  TBytes Bytes;
  TTables Tables;
  TEntries Entries;
  std::vector<std::int32_t> List;
};

// The code and message a call raised; -1 for an exception that is not the
// engine's.
struct TRaised {
  std::int32_t Code = 0;
  std::string Message;
};

template <typename F>
TRaised RaisedBy(F&& Call) {
  try {
    Call();
  } catch (const EQXLException& E) {
    return {E.NativeError, E.Message};
  } catch (const platform::Exception& E) {
    return {-1, E.Message};
  } catch (const std::exception& E) {
    return {-1, E.what()};
  }
  return {};
}

std::string RowsText(const std::string& Origin, std::int32_t Count = SweepRows) {
  return Origin + " x" + std::to_string(Count);
}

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

bool StartsWith(const std::string& Text, const std::string& Start) { return Text.rfind(Start, 0) == 0; }

std::string UpperAscii(std::string Name) {
  for (char& C : Name)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Name;
}

// The rows of an open table as TablesOf shows them.
std::string RowsOf(TQXLTable& T) {
  std::string Origin;
  std::int32_t Count = 0;
  for (T.First(); !T.Eof(); T.Next()) {
    const std::string Text = T.FieldByName("Text").AsString();
    const std::int32_t Id = T.FieldByName("ID").AsInteger();
    if (Count == 0) Origin = Text.substr(0, Text.find('-'));
    Count = (Id == Count + 1 && Text == RowText(Origin, Id)) ? Count + 1 : -1000;
  }
  return RowsText(Origin, Count);
}

// The kinds of change a history makes; each at the start, middle and end of
// the list (a create always appends).
enum class EChange { Create, Drop, DropAndCreate, Rename, RenameAndDrop };

// Each kind once right after each kind and itself (a walk through every pair
// of kinds), so that a page put back two changes earlier loses each pair.
constexpr EChange ChangeWalk[] = {
    EChange::Create,        EChange::Create,        EChange::Drop,   EChange::Drop,
    EChange::DropAndCreate, EChange::DropAndCreate, EChange::Rename, EChange::Rename,
    EChange::RenameAndDrop, EChange::RenameAndDrop, EChange::Create, EChange::DropAndCreate,
    EChange::RenameAndDrop, EChange::Drop,          EChange::Rename, EChange::Create};

// The rebuilds that must refuse a file the repair finds damaged.
enum class ERebuild { CompactInPlace, CompactElsewhere, PasswordChange, SettingsChange, SettingsChangeIgnoringErrors };
constexpr ERebuild Rebuilds[] = {ERebuild::CompactInPlace, ERebuild::CompactElsewhere, ERebuild::PasswordChange,
                                 ERebuild::SettingsChange, ERebuild::SettingsChangeIgnoringErrors};
constexpr const char* RebuildNames[] = {"compact", "compact into another file", "password change", "settings change",
                                        "settings change ignoring errors"};

// What one case is judged against: the tables and list entries of the file
// before it was damaged, the rows each name ever held, and the entries of
// the states whose bytes the damage put back.
struct TExpected {
  const TTables& Tables;
  const TEntries& Entries;
  const std::map<std::string, std::set<std::string>>& RowsEverUnder;
  std::vector<const TEntries*> Earlier;
};

class TableListDamageSweep : public TableListRepairTest, public ::testing::WithParamInterface<std::int32_t> {
protected:
  // ---- The files and their history -------------------------------------

  // The state of File now, after Change, holding Tables.
  TState StateOf(const std::string& Change, const TTables& Tables) {
    TState State{Change, BytesOf(File), Tables, {}, ListPages()};
    const TBytes& Bytes = State.Bytes;
    TBytes Content;
    for (const std::int32_t PageNo : State.List)
      Content.insert(Content.end(), Bytes.begin() + PageAt(PageNo) + PageHeader,
                     Bytes.begin() + PageAt(PageNo) + PageSize);
    const std::int32_t Size = Int32At(Content, 1);
    for (std::int64_t At = ListHeader; At + ItemSize <= ListHeader + Size; At += ItemSize) {
      const std::string Name(reinterpret_cast<const char*>(Content.data() + At + 1), Content[At]);
      State.Entries[Name] = {Int32At(Content, At + 256),
                             {Int32At(Content, At + 260), Int32At(Content, At + 264), Int32At(Content, At + 268)}};
    }
    EXPECT_EQ(State.Entries.size(), Tables.size()) << Change;
    return State;
  }

  // Tables F0 to F<Count - 1> in File, made once for each count.
  TState MakeSweepFile(std::int32_t Count) {
    static std::map<std::int32_t, TState> Made;
    if (!Made.count(Count)) {
      {
        TQXLDatabase Maker;
        Maker.SetDatabaseName("Maker");
        Maker.SetDatabaseFileName(File);
        Maker.CreateDatabase();
      }
      const std::unique_ptr<TQXLDatabase> Filler = Component();
      TTables Tables;
      for (std::int32_t i = 0; i < Count; ++i) {
        const std::string Name = "F" + std::to_string(i);
        AddTable(*Filler, Name, SweepRows);
        Tables[Name] = RowsText(Name);
      }
      Filler->Close();
      Made[Count] = StateOf("made", Tables);
      // The counts are chosen for the pages their list fills.
      const std::int64_t ListSize = ListHeader + Count * ItemSize;
      EXPECT_EQ(static_cast<std::int64_t>(Made[Count].List.size()), (ListSize + DataSize - 1) / DataSize);
    }
    PutBack(Made[Count].Bytes);
    return Made[Count];
  }

  // The file of Count tables, then each change of ChangeWalk, each state
  // kept; made once for each count.
  const std::vector<TState>& History(std::int32_t Count) {
    static std::map<std::int32_t, std::vector<TState>> Made;
    if (Made.count(Count)) return Made[Count];
    std::vector<TState> States{MakeSweepFile(Count)};
    TTables Tables = States[0].Tables;
    std::vector<std::string> Order;
    for (std::int32_t i = 0; i < Count; ++i) Order.push_back("F" + std::to_string(i));
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::int32_t Created = 0, Renamed = 0;
    const auto Create = [&] {
      const std::string Name = "G" + std::to_string(++Created);
      AddTable(*Db, Name, SweepRows);
      Tables[Name] = RowsText(Name);
      Order.push_back(Name);
      return Name;
    };
    const auto Drop = [&](std::size_t At) {
      const std::string Name = Order.at(At);
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Name);
      T.DeleteTable();
      Tables.erase(Name);
      Order.erase(Order.begin() + static_cast<std::ptrdiff_t>(At));
      return Name;
    };
    const auto Rename = [&](std::size_t At) {
      const std::string Old = Order.at(At), New = "R" + std::to_string(++Renamed);
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Old);
      T.RenameTable(New);
      Tables[New] = Tables[Old];
      Tables.erase(Old);
      Order[At] = New;
      return Old + " to " + New;
    };
    std::map<EChange, int> Done;
    for (const EChange Kind : ChangeWalk) {
      static const char* const Places[] = {"start", "middle", "end"};
      const int Place = std::min(Done[Kind]++, 2);
      const std::size_t At = Place == 0 ? 0 : Place == 1 ? Order.size() / 2 : Order.size() - 1;
      const std::string Where = std::string(" at the list's ") + Places[Place];
      std::string Change;
      switch (Kind) {
        case EChange::Create: Change = "create of " + Create(); break;
        case EChange::Drop: Change = "drop of " + Drop(At) + Where; break;
        case EChange::DropAndCreate: {
          const std::string Dropped = Drop(At);
          Change = "drop of " + Dropped + Where + " and create of " + Create();
          break;
        }
        case EChange::Rename: Change = "rename of " + Rename(At) + Where; break;
        case EChange::RenameAndDrop: {
          const std::string Pair = Rename(At);
          Change = "rename of " + Pair + Where + " and drop of " + Drop(At + 1 < Order.size() ? At + 1 : At - 1);
          break;
        }
      }
      States.push_back(StateOf(Change, Tables));
    }
    Db->Close();
    return Made[Count] = States;
  }

  // Every name a table of the history was under, with the rows it held.
  static std::map<std::string, std::set<std::string>> RowsEverUnder(const std::vector<TState>& States) {
    std::map<std::string, std::set<std::string>> Rows;
    for (const TState& State : States)
      for (const auto& [Name, Text] : State.Tables) Rows[UpperAscii(Name)].insert(Text);
    return Rows;
  }

  // ---- The judge -------------------------------------------------------

  // The open of the file and of each table it lists: 30398, or opened with
  // rows its name has held. The file's code.
  std::int32_t OpenEveryTable(const TExpected& Expected) {
    const std::unique_ptr<TQXLDatabase> Reader = Component();
    const TRaised Raised = RaisedBy([&] {
      Reader->Open();
      std::vector<std::string> Names;
      Reader->Handle()->GetTablesList(Names);
      for (const std::string& Name : Names) {
        TQXLTable T;
        T.SetDatabaseName(Reader->DatabaseName());
        T.SetTableName(Name);
        std::string Rows;
        const TRaised Table = RaisedBy([&] {
          T.Open();
          Rows = RowsOf(T);
          T.Close();
        });
        if (Table.Code != 0) {
          EXPECT_EQ(Table.Code, 30398) << "the open of table " << Name << ": " << Table.Message;
          continue;
        }
        const auto Held = Expected.RowsEverUnder.find(UpperAscii(Name));
        EXPECT_TRUE(Held != Expected.RowsEverUnder.end() && Held->second.count(Rows))
            << "table " << Name << " opened with rows " << Rows;
      }
    });
    RaisedBy([&] { Reader->Close(); });
    EXPECT_TRUE(Raised.Code == 0 || Raised.Code == 30398) << "the open: " << Raised.Code << " " << Raised.Message;
    return Raised.Code;
  }

  // Whether the table listed as Name before the damage is under Other in an
  // earlier state the damage put back, with the same ID and files: the
  // rename the pages cannot show.
  static bool IsEarlierNameOf(const TExpected& Expected, const std::string& Name, const std::string& Other) {
    const auto Entry = Expected.Entries.find(Name);
    if (Entry == Expected.Entries.end() || Expected.Tables.count(Other)) return false;
    for (const TEntries* Earlier : Expected.Earlier) {
      const auto Then = Earlier->find(Other);
      if (Then != Earlier->end() && Then->second == Entry->second) return true;
    }
    return false;
  }

  // The names whose table differs from what it was before the damage (in
  // either file), bar a table back whole under its earlier name.
  static std::set<std::string> Differences(const TExpected& Expected, const TTables& After) {
    std::set<std::string> Names;
    for (const auto& [Name, Rows] : Expected.Tables)
      if (!After.count(Name) || After.at(Name) != Rows) Names.insert(Name);
    for (const auto& [Name, Rows] : After)
      if (!Expected.Tables.count(Name) || Expected.Tables.at(Name) != Rows) Names.insert(Name);
    std::set<std::string> Excused;
    for (const std::string& Name : Names)
      for (const std::string& Other : Names)
        if (Name != Other && !After.count(Name) && After.count(Other) && Expected.Tables.count(Name) &&
            After.at(Other) == Expected.Tables.at(Name) && IsEarlierNameOf(Expected, Name, Other))
          Excused.insert({Name, Other});
    for (const std::string& Name : Excused) Names.erase(Name);
    return Names;
  }

  // Whether a line names the table: by name; in a line about files no entry
  // names or a page that cannot be read, by a page its files start on; or,
  // in the line of pages missing from a file cut short, by a start page in
  // their range.
  static bool IsNamed(const TExpected& Expected, const TLines& Lines, const std::string& Name) {
    const auto Entry = Expected.Entries.find(Name);
    const std::regex Missing(
        "The database file is shorter than its header says: its pages (\\d+) to (\\d+) are missing\\.");
    for (const std::string& Line : Lines) {
      if (Line.find("'" + Name + "'") != std::string::npos) return true;
      if (Entry == Expected.Entries.end()) continue;
      if (StartsWith(Line, "Table list: no entry") || StartsWith(Line, "Page "))
        for (const std::int32_t PageNo : Entry->second.Pages)
          if (HoldsNumber(Line, PageNo)) return true;
      std::smatch Range;
      if (std::regex_match(Line, Range, Missing))
        for (const std::int32_t PageNo : Entry->second.Pages)
          if (PageNo >= std::stoi(Range[1]) && PageNo <= std::stoi(Range[2])) return true;
    }
    return false;
  }

  // Whether a table missing under its name came back whole under another
  // that a line names: its name was lost, and the line names it as it is.
  static bool IsNamedWhereItCameBack(const TExpected& Expected, const TLines& Lines, const TTables& After,
                                     const std::string& Name) {
    if (After.count(Name) || !Expected.Tables.count(Name)) return false;
    for (const auto& [Other, Rows] : After)
      if (Rows == Expected.Tables.at(Name) && !Expected.Tables.count(Other) && IsNamed(Expected, Lines, Other))
        return true;
    return false;
  }

  // The list's content in Bytes as its chain from Start holds it.
  static TBytes ChainContent(const TBytes& Bytes, std::int32_t Start) {
    TBytes Content;
    std::set<std::int32_t> Seen;
    for (std::int32_t PageNo = Start; PageNo >= 0 && Seen.insert(PageNo).second;) {
      const std::int64_t At = PageAt(PageNo);
      if (At + PageSize > static_cast<std::int64_t>(Bytes.size()) || std::memcmp(Bytes.data() + At, "QXLP", 4) != 0)
        break;
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + At + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (Type != ptTableList || Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) == QXLRemovedPageState) break;
      Content.insert(Content.end(), Bytes.begin() + At + PageHeader, Bytes.begin() + At + PageSize);
      PageNo = Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, NextPageNo));
    }
    return Content;
  }

  // A line that says a table was left out, or entries are empty, is true:
  // the table is not in the repaired file; the entries the damaged list's
  // chain holds are zeros.
  static void ExpectLinesTrue(const TLines& Lines, const TTables& After, const TBytes& Damaged,
                              std::int32_t ListStart) {
    std::set<std::string> Names;
    for (const auto& [Name, Rows] : After) Names.insert(UpperAscii(Name));
    const TBytes Content = ChainContent(Damaged, ListStart);
    const std::regex Empty("Table list: entr(y (\\d+) is|ies (\\d+) to (\\d+) are) empty;.*");
    for (const std::string& Line : Lines) {
      const std::size_t NameEnd = Line.find("': ");
      if (StartsWith(Line, "Table '") && NameEnd != std::string::npos &&
          Line.find("the table was left out") != std::string::npos) {
        EXPECT_FALSE(Names.count(UpperAscii(Line.substr(7, NameEnd - 7)))) << "a table left out is there: " << Line;
      }
      std::smatch Match;
      if (std::regex_match(Line, Match, Empty)) {
        const std::int64_t First = std::stoll(Match[2].matched ? Match[2].str() : Match[3].str());
        const std::int64_t Last = std::stoll(Match[2].matched ? Match[2].str() : Match[4].str());
        for (std::int64_t Entry = First; Entry <= Last; ++Entry) {
          const std::int64_t At = ListHeader + (Entry - 1) * ItemSize;
          if (At + ItemSize > static_cast<std::int64_t>(Content.size())) continue;
          EXPECT_TRUE(std::all_of(Content.begin() + At, Content.begin() + At + ItemSize, [](auto B) { return B == 0; }))
              << "entry " << Entry << " is not empty: " << Line;
        }
      }
    }
  }

  // One rebuild of the damaged file: refused with 30398 and the file left as
  // it was, or, only where the repair wrote no line, done with every table
  // holding its own rows. The file is put back to Damaged afterwards.
  // Whether it passed.
  bool JudgeRebuild(ERebuild Rebuild, const TExpected& Expected, const TBytes& Damaged, bool RepairWroteLines) {
    SCOPED_TRACE(RebuildNames[static_cast<int>(Rebuild)]);
    const int FailuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    const std::string Compacted = Dir.File("compacted.qxl");
    std::string Log, Target = File, NewPassword = Password;
    const TRaised Raised = RaisedBy([&] {
      switch (Rebuild) {
        case ERebuild::CompactInPlace: Component()->CompactDatabase(); break;
        case ERebuild::CompactElsewhere:
          Component()->CompactDatabase(Compacted);
          Target = Compacted;
          break;
        case ERebuild::PasswordChange:
          Log = Component()->ChangePassword("n3w");
          NewPassword = "n3w";
          break;
        case ERebuild::SettingsChange:
        case ERebuild::SettingsChangeIgnoringErrors:
          Component()->ChangeDatabaseSettings(Log, Rebuild == ERebuild::SettingsChangeIgnoringErrors, "",
                                              craRijndael_128, 4096, 8, 10);
          break;
      }
    });
    if (Raised.Code == 30398) {
      EXPECT_TRUE(BytesOf(File) == Damaged) << "a refusal changed the file";
    } else if (Raised.Code != 0) {
      ADD_FAILURE() << "neither refused with 30398 nor done: " << Raised.Code << " " << Raised.Message;
    } else {
      EXPECT_FALSE(RepairWroteLines) << "done on a file the repair found damaged";
      EXPECT_EQ(Log, "");
      const std::string Kept = Password;
      Password = NewPassword;
      TTables Rebuilt;
      const TRaised Read = RaisedBy([&] { Rebuilt = TablesOf(Target); });
      Password = Kept;
      EXPECT_EQ(Read.Code, 0) << Read.Message;
      for (const std::string& Name : Differences(Expected, Rebuilt))
        ADD_FAILURE() << "the rebuilt file's table " << Name << " holds "
                      << (Rebuilt.count(Name) ? Rebuilt.at(Name) : "nothing");
    }
    for (const std::string& Other : {File + ".tmp", File + ".damaged", Compacted})
      if (platform::RealFileSystem().Exists(Other)) {
        if (Other != Compacted || Raised.Code != 0) ADD_FAILURE() << "left behind: " << Other;
        platform::RealFileSystem().Delete(Other);
      }
    PutBack(Damaged);
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == FailuresBefore;
  }

  // The file as damaged now, in place of one that held Expected: judged,
  // then put back to its undamaged bytes by the caller. Rebuild is the
  // index into Rebuilds of the one rebuild tried (a sweep of many cases
  // shares them out in turn), or -1 for each; after the first that fails the
  // case, the others are not tried.
  void Judge(const TExpected& Expected, int Rebuild = -1, bool Unreadable = false) {
    if (!Unreadable) OpenEveryTable(Expected);
    // An open that succeeds may write to the file (it cuts a free end):
    // the bytes the repair must keep are those after it.
    const TBytes Damaged = BytesOf(File);
    std::string Log;
    const TRaised Repair = RaisedBy([&] { Log = Component()->RepairDatabase(); });
    // The bad sector stays bad until the repair is over, the keeping of the
    // damaged file included; the repaired file is then read whole.
    if (Faults) Faults->FailReadsOf(0, 0, 0);
    if (Repair.Code != 0) {
      ADD_FAILURE() << "the repair raised " << Repair.Code << " " << Repair.Message;
      if (platform::RealFileSystem().Exists(File + ".damaged")) platform::RealFileSystem().Delete(File + ".damaged");
      return;
    }
    const TLines Lines = LinesOf(Log);
    for (const std::string& Line : Lines) EXPECT_TRUE(IsUtf8Text(Line)) << ::testing::PrintToString(Line);
    TTables After;
    const TRaised Read = RaisedBy([&] { After = TablesOf(File); });
    EXPECT_EQ(Read.Code, 0) << "the repaired file: " << Read.Message;
    const std::set<std::string> Different = Differences(Expected, After);
    if (Log.empty()) {
      for (const std::string& Name : Different)
        ADD_FAILURE() << "with an empty log, " << Name << " holds " << (After.count(Name) ? After.at(Name) : "nothing");
      EXPECT_FALSE(platform::RealFileSystem().Exists(File + ".damaged"));
    } else {
      EXPECT_EQ(Lines.back(), KeptLine());
      EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged) << "the damaged file was not kept as it was";
      platform::RealFileSystem().Delete(File + ".damaged");
      for (const std::string& Name : Different)
        EXPECT_TRUE(IsNamed(Expected, Lines, Name) || IsNamedWhereItCameBack(Expected, Lines, After, Name))
            << Name << " holds " << (After.count(Name) ? After.at(Name) : "nothing") << " and is not named\n"
            << Log;
      ExpectLinesTrue(Lines, After, Damaged, StartPage);
    }
    if (Unreadable) return;
    PutBack(Damaged);
    for (int i = 0; i < static_cast<int>(std::size(Rebuilds)); ++i)
      if ((Rebuild < 0 || Rebuild % static_cast<int>(std::size(Rebuilds)) == i) &&
          !JudgeRebuild(Rebuilds[i], Expected, Damaged, !Log.empty()))
        return;
  }

  void PutBack(const TBytes& Bytes) { Store(File, Bytes); }

  // Bytes [At, At + Count) of the file zeroed.
  void Zero(std::int64_t At, std::int64_t Count) { Overwrite(At, TBytes(static_cast<std::size_t>(Count), 0)); }

  void Link(std::int32_t PageNo, std::int32_t To) {
    TBytes Bytes(4);
    std::memcpy(Bytes.data(), &To, 4);
    Overwrite(PageAt(PageNo) + offsetof(TQXLDiskPageHeader, NextPageNo), Bytes);
  }

  // ---- The sweeps --------------------------------------------------------

  void SweepLostWrites(std::int32_t Count) {
    const std::vector<TState>& States = History(Count);
    const auto Rows = RowsEverUnder(States);
    int Case = 0;
    for (std::size_t Now = 1; Now < States.size(); ++Now) {
      const TState& State = States[Now];
      StartPage = State.List.front();
      for (std::size_t Back = 1; Back <= 2 && Back <= Now; ++Back)
        for (std::size_t i = 0; i < State.List.size(); ++i) {
          const TBytes& Earlier = States[Now - Back].Bytes;
          const auto At = static_cast<std::size_t>(PageAt(State.List[i]));
          if (At + PageSize > Earlier.size()) continue;
          // A page the last change left as it was is put back one change
          // earlier already.
          const auto Page = [&](const TBytes& Bytes) {
            return TBytes(Bytes.begin() + At, Bytes.begin() + At + PageSize);
          };
          const TBytes& Between = States[Now - 1].Bytes;
          if (Back == 2 && At + PageSize <= Between.size() && Page(Between) == Page(Earlier)) continue;
          TBytes Bytes = State.Bytes;
          std::copy(Earlier.begin() + At, Earlier.begin() + At + PageSize, Bytes.begin() + At);
          if (Bytes == State.Bytes) continue;
          SCOPED_TRACE("after the " + State.Change + ", list page " + std::to_string(i + 1) + " as it was " +
                       std::to_string(Back) + " change(s) earlier");
          TExpected Expected{State.Tables, State.Entries, Rows, {}};
          for (std::size_t k = Now - Back; k < Now; ++k) Expected.Earlier.push_back(&States[k].Entries);
          PutBack(Bytes);
          Judge(Expected, Case++);
        }
    }
  }

  void SweepTornStartPages(std::int32_t Count) {
    const std::vector<TState>& States = History(Count);
    const auto Rows = RowsEverUnder(States);
    int Case = 0;
    for (std::size_t Now = 1; Now < States.size(); ++Now) {
      const TState& State = States[Now];
      StartPage = State.List.front();
      const std::int64_t Page = PageAt(StartPage);
      const TBytes& Earlier = States[Now - 1].Bytes;
      // Each torn page once; one equal to either version whole is not torn.
      std::set<TBytes> Seen{TBytes(State.Bytes.begin() + Page, State.Bytes.begin() + Page + PageSize),
                            TBytes(Earlier.begin() + Page, Earlier.begin() + Page + PageSize)};
      for (const std::int64_t Unit : {BlockSize, SectorSize})
        for (std::int64_t From = Page / Unit * Unit; From < Page + PageSize; From += Unit) {
          const std::int64_t Begin = std::max(From, Page), End = std::min(From + Unit, Page + PageSize);
          TBytes Bytes = State.Bytes;
          std::copy(Earlier.begin() + Begin, Earlier.begin() + End, Bytes.begin() + Begin);
          if (!Seen.insert(TBytes(Bytes.begin() + Page, Bytes.begin() + Page + PageSize)).second) continue;
          SCOPED_TRACE("after the " + State.Change + ", the start page's bytes " + std::to_string(Begin - Page) +
                       " to " + std::to_string(End - Page) + " (a " + (Unit == BlockSize ? "block" : "sector") +
                       ") as they were one change earlier");
          PutBack(Bytes);
          Judge({State.Tables, State.Entries, Rows, {&States[Now - 1].Entries}}, Case++);
        }
    }
  }

  void SweepCutShort(std::int32_t Count) {
    const TState Made = MakeSweepFile(Count);
    StartPage = Made.List.front();
    const std::map<std::string, std::set<std::string>> Rows = RowsEverUnder({Made});
    const auto Pages = static_cast<std::int64_t>((Made.Bytes.size() - FirstPageAt) / PageSize);
    const struct {
      std::string What;
      std::int64_t Pages;
    } Cases[] = {{"one page", 1}, {"one extent", QXLDefaultPageCountInExtent}, {"half its pages", Pages / 2}};
    for (const auto& Cut : Cases) {
      SCOPED_TRACE("the file of " + std::to_string(Pages) + " pages cut short by " + Cut.What);
      PutBack(TBytes(Made.Bytes.begin(), Made.Bytes.end() - Cut.Pages * PageSize));
      Judge({Made.Tables, Made.Entries, Rows, {}});
    }
  }

  void SweepPages(std::int32_t Count) {
    const TState Made = MakeSweepFile(Count);
    StartPage = Made.List.front();
    const std::map<std::string, std::set<std::string>> Rows = RowsEverUnder({Made});
    const TExpected Expected{Made.Tables, Made.Entries, Rows, {}};
    const std::vector<std::int32_t>& List = Made.List;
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
      for (const auto& Damage : Cases) {
        SCOPED_TRACE(Page + Damage.What);
        PutBack(Made.Bytes);
        Damage.Damage();
        Judge(Expected);
      }
      SCOPED_TRACE(Page + "unreadable");
      PutBack(Made.Bytes);
      platform::test::FaultyFileSystem Failing;
      Files = Faults = &Failing;
      // The damaged file's sector only, not the new file's bytes there.
      Failing.CountOnly(File);
      Failing.FailReadsOf(PageAt(List[i]), PageAt(List[i]) + PageSize, EIO);
      Judge(Expected, -1, true);
      Files = Faults = nullptr;
    }
  }

  void SweepEntries(std::int32_t Count) {
    const TState Made = MakeSweepFile(Count);
    StartPage = Made.List.front();
    const std::map<std::string, std::set<std::string>> Rows = RowsEverUnder({Made});
    const TExpected Expected{Made.Tables, Made.Entries, Rows, {}};
    // The second entry, the one across the first page's end (where there is
    // one), the last.
    for (const std::int32_t Entry : std::set<std::int32_t>{1, std::min(14, Count - 1), Count - 1}) {
      const TEntry& Other = Made.Entries.at("F" + std::to_string(Entry - 1));
      const std::int64_t At = Entry * ItemSize + 260;
      TBytes Files3(12), Meta(4);
      std::memcpy(Files3.data(), Other.Pages.data(), 12);
      std::memcpy(Meta.data(), Other.Pages.data(), 4);
      for (const auto& [What, Bytes] : {std::make_pair("another table's files", Files3),
                                        std::make_pair("another table's metadata start page", Meta)}) {
        SCOPED_TRACE("entry " + std::to_string(Entry + 1) + " naming " + What);
        PutBack(Made.Bytes);
        OverwriteList(At, Bytes);
        Judge(Expected);
      }
    }
  }

  platform::test::FaultyFileSystem* Faults = nullptr;
  // The start page of the list of the file being damaged: the page the
  // system directory names, the same in every state.
  std::int32_t StartPage = 0;
};

TEST_P(TableListDamageSweep, AListPagePutBackAsItWasOneOrTwoChangesEarlierLosesNoTableUnnamed) {
  SweepLostWrites(GetParam());
}

TEST_P(TableListDamageSweep, AStartPageTornBetweenTwoVersionsLosesNoTableUnnamed) {
  SweepTornStartPages(GetParam());
}

TEST_P(TableListDamageSweep, AFileCutShortLosesNoTableUnnamed) { SweepCutShort(GetParam()); }

TEST_P(TableListDamageSweep, AListPageZeroedRelinkedOrUnreadableLosesNoTableUnnamed) { SweepPages(GetParam()); }

TEST_P(TableListDamageSweep, ATornEntryLosesNoTableUnnamed) { SweepEntries(GetParam()); }

// A list of one page, a full page, two pages, two full pages (the history's
// first create makes a third) and three pages.
INSTANTIATE_TEST_SUITE_P(TableListRepair, TableListDamageSweep, ::testing::Values(10, 14, 20, 29, 40),
                         [](const auto& Info) { return "Tables" + std::to_string(Info.param); });

}  // namespace
