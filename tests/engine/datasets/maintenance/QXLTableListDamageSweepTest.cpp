// A sweep of the damage an operating-system crash, a power loss or a failing
// disk can leave on a table list, each case judged by what a repair promises,
// checked against the file's bytes and the tables' rows rather than against
// what the code under test says of itself:
// - the open of the file lists every live table, and each opens with its own
//   rows, or the file or that table says that it needs repair (30398); no
//   name it lists opens with rows that name never held;
// - every rebuild (the compacts, the password change and the settings
//   changes, errors ignored or not) refuses with 30398 and leaves the file as
//   it was, or keeps every table the repair gives back with the same rows and
//   no name with rows it never held;
// - the repair gives every table back under its own name with its own rows,
//   or a line of its log names each difference (a table missing, a table
//   under another name, rows under a name not their own), and keeps the
//   file byte for byte as it was before the open; an empty log means that
//   every live table came back with its own rows; a line saying a table was
//   left out is true, and so is a line saying entries are empty; no line
//   carries bytes that are not text.
// The one exception is the limit of what the pages show: a renamed table
// whose entry was put back as it was before the rename (same table ID and
// files, only the name differs) may come back under its earlier name.
// Where only the list is damaged and every table's pages are whole, the
// repair must do more than name a loss: every table comes back under its
// own name with its own rows, and a row added to each then takes an ID
// above every ID the table ever gave (its rows deleted at the end too).
//
// The files: every size from one table to 45 (a list of one page up to
// three full pages and the entry across the third and fourth) where the
// code under test is optimised, a sample of them under the sanitizers. The
// history makes each kind of change (create, drop, drop and create, rename,
// rename and drop) right after each kind, at the list's start, middle and
// end and at the entry that lies across two of its pages. The damage: after
// each change, each page of the list (and each page of an earlier list
// released since) put back as it was one, two and three changes earlier,
// whole (its last writes lost) and torn (one 4 KB block or one 512-byte
// sector of the file from the earlier write); the file cut short by one
// page, by one extent and by half its pages; each list page zeroed whole and
// in part (ending on an entry boundary and mid-entry), linked to a space map
// page, unreadable; and single entries torn (naming another table's files,
// or another table's metadata start page).
//
// The encrypted files (the programs' password and cipher), whose page data
// is chained so that a few bad bytes garble the rest of their page: tables
// keyed by an auto-increment ID, each with counters of its own (rows
// deleted), at a sample of sizes; each page of the list with 8 bytes
// overwritten at the start of each 512-byte sector and of each entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/coding/QXLPassword.h"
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
// What a bad sector or a stray write puts over 8 bytes: each byte changed.
constexpr std::array<std::uint8_t, 8> Garble{0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0};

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
  // For each table keyed by an auto-increment ID, the largest ID it gave.
  std::map<std::string, std::int32_t> IdsGiven;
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

// The kinds of change a history makes; each at the start, middle and end of
// the list and at the entry across two of its pages (a create always
// appends).
enum class EChange { Create, Drop, DropAndCreate, Rename, RenameAndDrop };

// Every kind right after every kind and itself (a walk through the 25
// ordered pairs of kinds), so that a page put back two or three changes
// earlier loses each pair.
constexpr EChange ChangeWalk[] = {
    EChange::Create,        EChange::Create,        EChange::Drop,   EChange::Create,
    EChange::DropAndCreate, EChange::Create,        EChange::Rename, EChange::Create,
    EChange::RenameAndDrop, EChange::Drop,          EChange::Drop,   EChange::DropAndCreate,
    EChange::Drop,          EChange::Rename,        EChange::Drop,   EChange::RenameAndDrop,
    EChange::DropAndCreate, EChange::DropAndCreate, EChange::Rename, EChange::DropAndCreate,
    EChange::RenameAndDrop, EChange::Rename,        EChange::Rename, EChange::RenameAndDrop,
    EChange::RenameAndDrop, EChange::Create};

// Where in the list a kind's changes fall, in turn.
enum class EPlace { Start, Middle, End, Across };
constexpr EPlace Places[] = {EPlace::Start, EPlace::Middle, EPlace::End, EPlace::Across};

// The first entry of a list of Count entries that lies across two of its
// pages; -1 when none does.
std::int64_t EntryAcrossPages(std::size_t Count) {
  for (std::size_t Entry = 0; Entry < Count; ++Entry) {
    const std::int64_t Begin = ListHeader + static_cast<std::int64_t>(Entry) * ItemSize;
    if (Begin / DataSize != (Begin + ItemSize - 1) / DataSize) return static_cast<std::int64_t>(Entry);
  }
  return -1;
}

// How many changes earlier a page is put back.
constexpr std::size_t MostChangesBack = 3;

// A case costs an open, a repair and five rebuilds of a file of up to 45
// tables: about 8 ms of CPU time a table where the code under test is
// optimised, and every page put back whole, by a block and by a sector after
// every change of every size is some 42,000 cases, three hours. So each size
// judges one case in Stride of each sweep, the one taken turning with the
// size, so that neighbouring sizes judge the cases their neighbours leave;
// QXL_FULL_SWEEP=1 in the environment judges every case.
// The encrypted files' overwrites (Overwrite), some 200 cases over their
// sizes, are judged the same way.
struct TStrides {
  std::size_t Whole, Block, Sector, Overwrite;
};
#ifdef QXL_SWEEP_SAMPLE
constexpr TStrides Strides{32, 64, 256, 2};
#else
constexpr TStrides Strides{24, 48, 256, 2};
#endif

bool FullSweep() {
  const char* Full = std::getenv("QXL_FULL_SWEEP");
  return Full != nullptr && std::string(Full) == "1";
}

// The pieces of the page at PageAt that one unit of the file (a block or a
// sector, aligned in the file) holds, as first byte and length; unit 0 is
// the page whole.
constexpr std::int64_t WholePage = 0;
std::vector<std::pair<std::int64_t, std::int64_t>> PiecesOf(std::int64_t PageAt, std::int64_t Unit) {
  if (Unit == WholePage) return {{PageAt, PageSize}};
  std::vector<std::pair<std::int64_t, std::int64_t>> Pieces;
  for (std::int64_t Start = PageAt; Start < PageAt + PageSize;) {
    const std::int64_t End = std::min((Start / Unit + 1) * Unit, PageAt + PageSize);
    Pieces.emplace_back(Start, End - Start);
    Start = End;
  }
  return Pieces;
}

// The rebuilds, each of which must refuse a file the repair finds damaged or
// keep what the repair gives back.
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
  // The largest ID each table keyed by an auto-increment ID gave.
  const std::map<std::string, std::int32_t>* IdsGiven = nullptr;
};

// Tables and their rows as one line, for what a person gets back.
std::string Listing(const TTables& Tables) {
  std::string Text;
  for (const auto& [Name, Rows] : Tables) Text += (Text.empty() ? "" : ", ") + Name + " (" + Rows + ")";
  return Text.empty() ? "no table" : Text;
}

class TableListDamageSweep : public TableListRepairTest, public ::testing::WithParamInterface<std::int32_t> {
protected:
  // ---- The files and their history -------------------------------------

  // The state of File now, after Change, holding Tables.
  TState StateOf(const std::string& Change, const TTables& Tables) {
    TState State{Change, BytesOf(File), Tables, {}, ListPages(), {}};
    TBytes Content;
    for (const std::int32_t PageNo : State.List) {
      const TBytes Data = DataOf(State.Bytes, PageAt(PageNo));
      Content.insert(Content.end(), Data.begin(), Data.end());
    }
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

  // Tables E0 to E<Count - 1> in File, encrypted as the programs' files
  // are, each keyed by an auto-increment ID and with rows deleted, so that no
  // two tables' counters (record count, next ID) are the same and no table's
  // next ID follows from its count: E<i> is given 5 + i rows and loses its
  // second and its last. Made once for each count.
  TState MakeCipherFile(std::int32_t Count) {
    Password = TaskPassword;
    static std::map<std::int32_t, TState> Made;
    if (!Made.count(Count)) {
      CreateEmptyFile(File, Password, TaskCipher);
      const std::unique_ptr<TQXLDatabase> Filler = Component();
      TTables Tables;
      std::map<std::string, std::int32_t> IdsGiven;
      for (std::int32_t i = 0; i < Count; ++i) {
        const std::string Name = "E" + std::to_string(i);
        Tables[Name] = AddCountedTable(*Filler, Name, 5 + i);
        IdsGiven[Name] = 5 + i;
      }
      Filler->Close();
      EXPECT_EQ(TablesOf(File), Tables) << "the file as made";
      Made[Count] = StateOf("made", Tables);
      Made[Count].IdsGiven = IdsGiven;
    }
    PutBack(Made[Count].Bytes);
    return Made[Count];
  }

  // Table Name keyed by an auto-increment ID, given Added rows that carry
  // its name, then rid of its second and its last in a commit of their own;
  // its rows as RowsOf shows them.
  static std::string AddCountedTable(TQXLDatabase& Db, const std::string& Name, std::int32_t Added) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    T.AdvFieldDefs().Add("ID", aftAutoInc, 0, true);
    T.AdvFieldDefs().Add("Text", aftString, TextSize, false);
    T.AdvIndexDefs().Add("ByID", "ID", TIndexOptions{ixPrimary});
    T.CreateTable();
    T.Open();
    Db.StartTransaction();
    for (std::int32_t Id = 1; Id <= Added; ++Id) {
      T.Append();
      T.FieldByName("Text").SetAsString(RowText(Name, Id));
      T.Post();
    }
    Db.Commit(false);
    Db.StartTransaction();
    for (T.First(); !T.Eof();) {
      const std::int32_t Id = T.FieldByName("ID").AsInteger();
      if (Id == 2 || Id == Added)
        T.Delete();
      else
        T.Next();
    }
    Db.Commit(false);
    T.Close();
    std::string Ids = "1";
    for (std::int32_t Id = 3; Id < Added; ++Id) Ids += " " + std::to_string(Id);
    return Name + " x" + std::to_string(Added - 2) + " (" + Ids + ")";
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
    std::map<EChange, std::size_t> Done;
    for (EChange Kind : ChangeWalk) {
      // A list too short for the kind grows instead.
      const std::size_t Needs = Kind == EChange::Create ? 0 : Kind == EChange::RenameAndDrop ? 2 : 1;
      if (Order.size() < Needs) Kind = EChange::Create;
      const EPlace Place = Places[Done[Kind]++ % std::size(Places)];
      const std::int64_t Across = EntryAcrossPages(Order.size());
      std::size_t At = Order.size() - 1;
      std::string Where = " at the list's end";
      if (Place == EPlace::Start) {
        At = 0;
        Where = " at the list's start";
      } else if (Place == EPlace::Middle) {
        At = Order.size() / 2;
        Where = " in the list's middle";
      } else if (Place == EPlace::Across && Across >= 0) {
        At = static_cast<std::size_t>(Across);
        Where = " at the entry across list pages " + std::to_string((ListHeader + Across * ItemSize) / DataSize + 1) +
                " and " + std::to_string((ListHeader + Across * ItemSize) / DataSize + 2);
      }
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

  // The open of the file and of each table it lists: 30398 for the file, or
  // every live table listed and opened with its own rows or 30398 for that
  // table, and no listed name opened with rows it never held.
  void JudgeOpen(const TExpected& Expected) {
    const std::unique_ptr<TQXLDatabase> Reader = Component();
    TTables Opened;
    std::set<std::string> Refused;
    const TRaised Raised = RaisedBy([&] {
      Reader->Open();
      std::vector<std::string> Names;
      Reader->Handle()->GetTablesList(Names);
      for (const std::string& Name : Names) {
        TQXLTable T;
        T.SetDatabaseName(Reader->DatabaseName());
        T.SetTableName(Name);
        const TRaised Table = RaisedBy([&] {
          T.Open();
          Opened[Name] = RowsOf(T);
          T.Close();
        });
        if (Table.Code == 30398)
          Refused.insert(UpperAscii(Name));
        else if (Table.Code != 0)
          ADD_FAILURE() << "[open] the open of table " << Name << " raised " << Table.Code << " " << Table.Message;
      }
    });
    RaisedBy([&] { Reader->Close(); });
    if (Raised.Code == 30398) return;
    if (Raised.Code != 0) {
      ADD_FAILURE() << "[open] the open raised " << Raised.Code << " " << Raised.Message << ", not 30398";
      return;
    }
    std::map<std::string, std::string> ByName;
    for (const auto& [Name, Rows] : Opened) ByName[UpperAscii(Name)] = Name;
    for (const auto& [Name, Rows] : Expected.Tables) {
      if (Refused.count(UpperAscii(Name))) continue;
      const auto Listed = ByName.find(UpperAscii(Name));
      if (Listed == ByName.end()) {
        const bool EarlierName = std::any_of(Opened.begin(), Opened.end(), [&](const auto& Other) {
          return Other.second == Rows && IsEarlierNameOf(Expected, Name, Other.first);
        });
        if (!EarlierName)
          ADD_FAILURE() << "[open] lists no table " << Name << " (live, with " << Rows
                        << ") and says nothing; the person gets " << Listing(Opened);
      } else if (Opened.at(Listed->second) != Rows) {
        ADD_FAILURE() << "[open] table " << Name << " opens with " << Opened.at(Listed->second) << ", its own rows are "
                      << Rows << "; the person gets " << Listing(Opened);
      }
    }
    for (const auto& [Name, Rows] : Opened) {
      const auto Held = Expected.RowsEverUnder.find(UpperAscii(Name));
      if (!Expected.Tables.count(Name) && (Held == Expected.RowsEverUnder.end() || !Held->second.count(Rows)))
        ADD_FAILURE() << "[open] lists " << Name << ", which is no live table, with " << Rows
                      << ", rows that name never held; the person gets " << Listing(Opened);
    }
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
  // Under the name of another live table, only a line that says the rows
  // under that name may be another table's will do: a tear or a released
  // page can take the name itself, which no line can then give.
  static bool IsNamedWhereItCameBack(const TExpected& Expected, const TLines& Lines, const TTables& After,
                                     const std::string& Name) {
    if (After.count(Name) || !Expected.Tables.count(Name)) return false;
    for (const auto& [Other, Rows] : After) {
      if (Rows != Expected.Tables.at(Name)) continue;
      if (!Expected.Tables.count(Other) && IsNamed(Expected, Lines, Other)) return true;
      if (Expected.Tables.count(Other) && WarnsOfRowsUnder(Lines, Other)) return true;
    }
    return false;
  }
  static bool WarnsOfRowsUnder(const TLines& Lines, const std::string& Other) {
    for (const std::string& Line : Lines)
      if (StartsWith(Line, "Table '" + Other + "'") &&
          (Line.find("may be another table's") != std::string::npos ||
           Line.find("may be one the table no longer had") != std::string::npos))
        return true;
    return false;
  }

  // The data of the page at At of Bytes as the engine reads it: decrypted in
  // an encrypted file.
  TBytes DataOf(const TBytes& Bytes, std::int64_t At) const {
    TBytes Data(Bytes.begin() + At + PageHeader, Bytes.begin() + At + PageSize);
    if (!Password.empty()) QXLDecryptBuffer(TaskCipher, Data.data(), static_cast<std::int32_t>(Data.size()), Password);
    return Data;
  }

  // The list's content in Bytes as its chain from Start holds it.
  TBytes ChainContent(const TBytes& Bytes, std::int32_t Start) const {
    TBytes Content;
    std::set<std::int32_t> Seen;
    for (std::int32_t PageNo = Start; PageNo >= 0 && Seen.insert(PageNo).second;) {
      const std::int64_t At = PageAt(PageNo);
      if (At + PageSize > static_cast<std::int64_t>(Bytes.size()) || std::memcmp(Bytes.data() + At, "QXLP", 4) != 0)
        break;
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + At + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (Type != ptTableList || Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) == QXLRemovedPageState) break;
      const TBytes Data = DataOf(Bytes, At);
      Content.insert(Content.end(), Data.begin(), Data.end());
      PageNo = Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, NextPageNo));
    }
    return Content;
  }

  // A line that says a table was left out, or entries are empty, is true:
  // the table is not in the repaired file; the entries the damaged list's
  // chain holds are zeros.
  void ExpectLinesTrue(const TLines& Lines, const TTables& After, const TBytes& Damaged, std::int32_t ListStart) const {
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
  // it was, or done keeping every table the repair gave back (Repaired) with
  // the same rows, and no name with rows it never held. The file is put back
  // to Damaged afterwards.
  void JudgeRebuild(ERebuild Rebuild, const TExpected& Expected, const TBytes& Damaged, const TTables& Repaired,
                    bool RepairWroteLines) {
    const std::string What = std::string("[") + RebuildNames[static_cast<int>(Rebuild)] + "] ";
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
      if (!Holds(File, Damaged))
        ADD_FAILURE() << What << "refused, and changed the file: " << DifferenceOf(File, Damaged);
    } else if (Raised.Code != 0) {
      ADD_FAILURE() << What << "neither refused with 30398 nor done: " << Raised.Code << " " << Raised.Message;
    } else {
      EXPECT_TRUE(RepairWroteLines || Log.empty()) << What << "done with a log where the repair wrote none: " << Log;
      const std::string Kept = Password;
      Password = NewPassword;
      TTables Rebuilt;
      const TRaised Read = RaisedBy([&] { Rebuilt = TablesOf(Target); });
      Password = Kept;
      EXPECT_EQ(Read.Code, 0) << What << "done, and its file cannot be read: " << Read.Message;
      for (const auto& [Name, Rows] : Repaired)
        if (!Rebuilt.count(Name) || Rebuilt.at(Name) != Rows)
          ADD_FAILURE() << What << "done, keeping " << (Rebuilt.count(Name) ? Rebuilt.at(Name) : "no table")
                        << " under " << Name << ", which the repair gives back with " << Rows << "; the person gets "
                        << Listing(Rebuilt);
      for (const auto& [Name, Rows] : Rebuilt) {
        const auto Held = Expected.RowsEverUnder.find(UpperAscii(Name));
        if (!Repaired.count(Name) && (Held == Expected.RowsEverUnder.end() || !Held->second.count(Rows)))
          ADD_FAILURE() << What << "done, keeping " << Name << " with " << Rows
                        << ", rows that name never held; the person gets " << Listing(Rebuilt);
      }
    }
    for (const std::string& Other : {File + ".tmp", File + ".damaged", Compacted})
      if (platform::RealFileSystem().Exists(Other)) {
        if (Other != Compacted || Raised.Code != 0) ADD_FAILURE() << What << "left behind: " << Other;
        platform::RealFileSystem().Delete(Other);
      }
    if (!Holds(File, Damaged)) PutBack(Damaged);
  }

  // The repair of the damaged file, whose bytes before the open were
  // Damaged: its log names every difference from Expected, and it kept
  // Damaged as it was; an empty log, no difference. What it gave back, and
  // whether it wrote lines; nothing when it raised.
  std::optional<std::pair<TTables, bool>> JudgeRepair(const TExpected& Expected, const TBytes& Damaged) {
    std::string Log;
    const TRaised Repair = RaisedBy([&] { Log = Component()->RepairDatabase(); });
    // The bad sector stays bad until the repair is over, the keeping of the
    // damaged file included; the repaired file is then read whole.
    if (Faults) Faults->FailReadsOf(0, 0, 0);
    if (Repair.Code != 0) {
      ADD_FAILURE() << "[repair] raised " << Repair.Code << " " << Repair.Message;
      if (platform::RealFileSystem().Exists(File + ".damaged")) platform::RealFileSystem().Delete(File + ".damaged");
      return std::nullopt;
    }
    const TLines Lines = LinesOf(Log);
    for (const std::string& Line : Lines) EXPECT_TRUE(IsUtf8Text(Line)) << ::testing::PrintToString(Line);
    TTables After;
    const TRaised Read = RaisedBy([&] { After = TablesOf(File); });
    EXPECT_EQ(Read.Code, 0) << "[repair] the repaired file: " << Read.Message;
    const std::set<std::string> Different = Differences(Expected, After);
    if (Log.empty()) {
      for (const std::string& Name : Different)
        ADD_FAILURE() << "[repair] with an empty log, " << Name << " holds "
                      << (After.count(Name) ? After.at(Name) : "nothing") << " (before the damage: "
                      << (Expected.Tables.count(Name) ? Expected.Tables.at(Name) : "no table") << "); the person gets "
                      << Listing(After);
      EXPECT_FALSE(platform::RealFileSystem().Exists(File + ".damaged")) << "[repair] kept a file, with an empty log";
    } else {
      EXPECT_EQ(Lines.back(), KeptLine()) << "[repair]";
      if (!Holds(File + ".damaged", Damaged))
        ADD_FAILURE() << "[repair] the kept file is not the file as it was before the open: "
                      << DifferenceOf(File + ".damaged", Damaged);
      platform::RealFileSystem().Delete(File + ".damaged");
      for (const std::string& Name : Different)
        EXPECT_TRUE(IsNamed(Expected, Lines, Name) || IsNamedWhereItCameBack(Expected, Lines, After, Name))
            << "[repair] " << Name << " holds " << (After.count(Name) ? After.at(Name) : "nothing")
            << " and is not named; the person gets " << Listing(After) << "\n"
            << Log;
      ExpectLinesTrue(Lines, After, Damaged, StartPage);
    }
    return std::make_pair(After, !Log.empty());
  }

  // Where every table's pages are whole, the repair's promise is more: every
  // table back under its own name with its own rows and nothing else, and a
  // row added to each taking an ID none of its rows has and, where the IDs
  // each table gave are known, above all of them: a row deleted may still be
  // named elsewhere. File holds the repaired file, and is written.
  void JudgeEveryTableBack(const TExpected& Expected, const TTables& After) {
    for (const auto& [Name, Rows] : Expected.Tables)
      if (!After.count(Name) || After.at(Name) != Rows)
        ADD_FAILURE() << "[every table back] " << Name << " comes back with "
                      << (After.count(Name) ? After.at(Name) : "nothing") << ", its rows are " << Rows;
    for (const auto& [Name, Rows] : After)
      if (!Expected.Tables.count(Name))
        ADD_FAILURE() << "[every table back] " << Name << ", no table of the file, comes back with " << Rows;
    const std::unique_ptr<TQXLDatabase> Db = Component();
    const TRaised Raised = RaisedBy([&] {
      Db->Open();
      for (const auto& [Name, Rows] : After) {
        if (!Expected.Tables.count(Name)) continue;
        TQXLTable T;
        T.SetDatabaseName(Db->DatabaseName());
        T.SetTableName(Name);
        T.Open();
        std::set<std::int32_t> Stored;
        for (T.First(); !T.Eof(); T.Next()) Stored.insert(T.FieldByName("ID").AsInteger());
        const TRaised Added = RaisedBy([&] {
          T.Append();
          T.FieldByName("Text").SetAsString("added");
          T.Post();
        });
        if (Added.Code != 0) {
          ADD_FAILURE() << "[new row] a row added to " << Name << " (" << Rows << ") raised " << Added.Code << " "
                        << Added.Message;
          T.Cancel();
        }
        std::optional<std::int32_t> Given;
        if (Expected.IdsGiven && Expected.IdsGiven->count(Name)) Given = Expected.IdsGiven->at(Name);
        for (T.First(); !T.Eof(); T.Next()) {
          if (T.FieldByName("Text").AsString() != "added") continue;
          const std::int32_t Id = T.FieldByName("ID").AsInteger();
          if (Stored.count(Id))
            ADD_FAILURE() << "[new row] a row added to " << Name << " (" << Rows << ") took ID " << Id
                          << ", a stored row's";
          else if (Given && Id <= *Given)
            ADD_FAILURE() << "[new row] a row added to " << Name << " (" << Rows << ") took ID " << Id
                          << ", which the table gave before the damage (up to " << *Given << ")";
        }
        T.Close();
      }
    });
    RaisedBy([&] { Db->Close(); });
    EXPECT_EQ(Raised.Code, 0) << "[new row] " << Raised.Message;
  }

  // The file as damaged now, in place of one that held Expected: the open,
  // the repair and every rebuild judged, each on the damaged bytes; the
  // caller puts back the undamaged ones.
  void Judge(const TExpected& Expected, bool Unreadable = false) { Judge(Expected, BytesOf(File), Unreadable); }
  // The same, where the file holds Damaged.
  void Judge(const TExpected& Expected, const TBytes& Damaged, bool Unreadable = false) {
    ++Cases;
    if (!Unreadable) JudgeOpen(Expected);
    const auto Repaired = JudgeRepair(Expected, Damaged);
    if (Repaired && EveryTableBack) JudgeEveryTableBack(Expected, Repaired->first);
    if (Unreadable) return;
    PutBack(Damaged);
    for (const ERebuild Rebuild : Rebuilds) {
      JudgeRebuild(Rebuild, Expected, Damaged, Repaired ? Repaired->first : Expected.Tables,
                   Repaired && Repaired->second);
    }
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

  // The pages put back in state Now: each page of its list, and each page of
  // the lists up to MostChangesBack changes earlier that is released now;
  // each with what it is.
  static std::vector<std::pair<std::int32_t, std::string>> PagesToPutBack(const std::vector<TState>& States,
                                                                          std::size_t Now) {
    const TState& State = States[Now];
    std::vector<std::pair<std::int32_t, std::string>> Pages;
    for (std::size_t i = 0; i < State.List.size(); ++i)
      Pages.emplace_back(State.List[i], "list page " + std::to_string(i + 1) + " of " +
                                            std::to_string(State.List.size()) + " (page " +
                                            std::to_string(State.List[i]) + ")");
    for (std::size_t Back = 1; Back <= MostChangesBack && Back <= Now; ++Back) {
      const std::vector<std::int32_t>& List = States[Now - Back].List;
      for (std::size_t i = 0; i < List.size(); ++i) {
        const std::int64_t At = PageAt(List[i]);
        const bool Taken = std::any_of(Pages.begin(), Pages.end(), [&](const auto& P) { return P.first == List[i]; });
        if (Taken || At + PageSize > static_cast<std::int64_t>(State.Bytes.size()) ||
            Int32At(State.Bytes, At + offsetof(TQXLDiskPageHeader, State)) != QXLRemovedPageState)
          continue;
        Pages.emplace_back(List[i], "page " + std::to_string(List[i]) + " (list page " + std::to_string(i + 1) + " " +
                                        std::to_string(Back) + " change(s) earlier, released since)");
      }
    }
    return Pages;
  }

  // After each change of the history, each page PagesToPutBack names put
  // back as it was one, two and three changes earlier: whole (Unit is
  // WholePage) or one Unit of the file of it (a torn write), each distinct
  // page once. A torn page equal to a version whole is the whole sweep's.
  void SweepPutBack(std::int32_t Count, std::int64_t Unit) {
    const std::vector<TState>& States = History(Count);
    const auto Rows = RowsEverUnder(States);
    for (std::size_t Now = 1; Now < States.size(); ++Now) {
      const TState& State = States[Now];
      StartPage = State.List.front();
      for (const auto& [PageNo, What] : PagesToPutBack(States, Now)) {
        const std::int64_t At = PageAt(PageNo);
        const auto Page = [&](const TBytes& Bytes) {
          return At + PageSize <= static_cast<std::int64_t>(Bytes.size())
                     ? TBytes(Bytes.begin() + At, Bytes.begin() + At + PageSize)
                     : TBytes();
        };
        std::set<TBytes> Seen{Page(State.Bytes)};
        if (Unit != WholePage)
          for (std::size_t Back = 1; Back <= MostChangesBack && Back <= Now; ++Back)
            Seen.insert(Page(States[Now - Back].Bytes));
        for (std::size_t Back = 1; Back <= MostChangesBack && Back <= Now; ++Back) {
          const TBytes& Earlier = States[Now - Back].Bytes;
          if (Page(Earlier).empty()) continue;
          const auto Pieces = PiecesOf(At, Unit);
          for (std::size_t k = 0; k < Pieces.size(); ++k) {
            const auto [Begin, Length] = Pieces[k];
            // The page first: most pieces are a page seen before or a case
            // not chosen, and a copy of the file each was most of the time.
            TBytes Torn = Page(State.Bytes);
            std::copy(Earlier.begin() + Begin, Earlier.begin() + Begin + Length, Torn.begin() + (Begin - At));
            if (!Seen.insert(Torn).second || !Chosen(Count, StrideOf(Unit))) continue;
            TBytes Bytes = State.Bytes;
            std::copy(Torn.begin(), Torn.end(), Bytes.begin() + At);
            const std::string Piece =
                Unit == WholePage
                    ? "whole"
                    : std::string("torn: its ") + (Unit == BlockSize ? "4 KB block " : "sector ") +
                          std::to_string(k + 1) + " of " + std::to_string(Pieces.size()) + " (page bytes " +
                          std::to_string(Begin - At) + " to " + std::to_string(Begin - At + Length) + ")";
            SCOPED_TRACE("after change " + std::to_string(Now) + " of " + std::to_string(States.size() - 1) + " (" +
                         State.Change + "), " + What + " as it was " + std::to_string(Back) + " change(s) earlier (" +
                         States[Now - Back].Change + "), " + Piece);
            TExpected Expected{State.Tables, State.Entries, Rows, {}};
            for (std::size_t j = Now - Back; j < Now; ++j) Expected.Earlier.push_back(&States[j].Entries);
            PutBack(Bytes);
            Judge(Expected, Bytes);
          }
        }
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
      Judge(Expected, true);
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
      if (Entry < 1 || Entry >= Count) continue;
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

  // Each page of the list of an encrypted file with 8 bytes of the file
  // overwritten at the start of each 512-byte sector of the file and at the
  // start of each entry, as a bad sector or a stray write leaves it: the
  // rest of the page decrypts to other bytes. Every table's pages are whole,
  // so every table must come back.
  void SweepOverwrites(std::int32_t Count) {
    const TState Made = MakeCipherFile(Count);
    StartPage = Made.List.front();
    const std::map<std::string, std::set<std::string>> Rows = RowsEverUnder({Made});
    const TExpected Expected{Made.Tables, Made.Entries, Rows, {}, &Made.IdsGiven};
    EveryTableBack = true;
    for (std::size_t i = 0; i < Made.List.size(); ++i) {
      const std::int64_t At = PageAt(Made.List[i]);
      // Each overwrite's first byte from the page's start, and what starts there.
      std::map<std::int64_t, std::string> Starts;
      for (std::int64_t Sector = (At + SectorSize - 1) / SectorSize * SectorSize; Sector < At + PageSize;
           Sector += SectorSize)
        Starts[Sector - At] = "a sector";
      for (std::int32_t Entry = 0; Entry < Count; ++Entry) {
        const std::int64_t Data = ListHeader + Entry * ItemSize - static_cast<std::int64_t>(i) * DataSize;
        if (Data < 0 || Data >= DataSize) continue;
        std::string& What = Starts[PageHeader + Data];
        What += (What.empty() ? "entry " : " and entry ") + std::to_string(Entry + 1);
      }
      for (const auto& [Offset, What] : Starts) {
        if (!Chosen(Count, Strides.Overwrite)) continue;
        SCOPED_TRACE("list page " + std::to_string(i + 1) + " of " + std::to_string(Made.List.size()) + " (page " +
                     std::to_string(Made.List[i]) + ") with 8 bytes overwritten from its byte " +
                     std::to_string(Offset) + ", the start of " + What);
        TBytes Bytes = Made.Bytes;
        for (std::size_t k = 0; k < Garble.size(); ++k)
          Bytes.at(static_cast<std::size_t>(At + Offset) + k) ^= Garble[k];
        PutBack(Bytes);
        Judge(Expected, Bytes);
      }
    }
  }

  static std::size_t StrideOf(std::int64_t Unit) {
    return Unit == WholePage ? Strides.Whole : Unit == BlockSize ? Strides.Block : Strides.Sector;
  }

  // Whether the next case of a sweep of Count tables that judges one case
  // in Stride is judged.
  bool Chosen(std::int32_t Count, std::size_t Stride) {
    if (FullSweep()) Stride = 1;
    return (Candidates++ + static_cast<std::size_t>(Count)) % Stride == 0;
  }

  // The cases judged and the ones a sweep could judge, for the test's
  // record: what a sweep's time buys.
  void TearDown() override {
    RecordProperty("cases", Cases);
    RecordProperty("candidates", static_cast<int>(Candidates));
  }
  int Cases = 0;
  std::size_t Candidates = 0;
  platform::test::FaultyFileSystem* Faults = nullptr;
  // Whether each case must give every table back (JudgeEveryTableBack).
  bool EveryTableBack = false;
  // The start page of the list of the file being damaged: the page the
  // system directory names, the same in every state.
  std::int32_t StartPage = 0;
};

TEST_P(TableListDamageSweep, AListPagePutBackWholeAsItWasUpToThreeChangesEarlierLosesNoTableUnnamed) {
  SCOPED_TRACE(std::to_string(GetParam()) + " tables");
  SweepPutBack(GetParam(), WholePage);
}

TEST_P(TableListDamageSweep, AListPageWithOneBlockAsItWasUpToThreeChangesEarlierLosesNoTableUnnamed) {
  SCOPED_TRACE(std::to_string(GetParam()) + " tables");
  SweepPutBack(GetParam(), BlockSize);
}

TEST_P(TableListDamageSweep, AListPageWithOneSectorAsItWasUpToThreeChangesEarlierLosesNoTableUnnamed) {
  SCOPED_TRACE(std::to_string(GetParam()) + " tables");
  SweepPutBack(GetParam(), SectorSize);
}

TEST_P(TableListDamageSweep, AFileCutShortLosesNoTableUnnamed) {
  SCOPED_TRACE(std::to_string(GetParam()) + " tables");
  SweepCutShort(GetParam());
}

TEST_P(TableListDamageSweep, AListPageZeroedRelinkedOrUnreadableLosesNoTableUnnamed) {
  SCOPED_TRACE(std::to_string(GetParam()) + " tables");
  SweepPages(GetParam());
}

TEST_P(TableListDamageSweep, ATornEntryLosesNoTableUnnamed) {
  SCOPED_TRACE(std::to_string(GetParam()) + " tables");
  SweepEntries(GetParam());
}

// Every size from one table to 45: one page of list up to three full pages
// and the entry across the third and fourth, and with the history's changes
// every place an entry can lie. Under the sanitizers, which make each case
// several times dearer, a sample: one page (10), a full page (14), the first
// entry across two pages (15, 16), two pages (20, 27), two full pages (29)
// and three (40).
std::vector<std::int32_t> SweepSizes() {
#ifdef QXL_SWEEP_SAMPLE
  return {10, 14, 15, 16, 20, 27, 29, 40};
#else
  std::vector<std::int32_t> Sizes(45);
  std::iota(Sizes.begin(), Sizes.end(), 1);
  return Sizes;
#endif
}

INSTANTIATE_TEST_SUITE_P(TableListRepair, TableListDamageSweep, ::testing::ValuesIn(SweepSizes()),
                         [](const auto& Info) { return "Tables" + std::to_string(Info.param); });

// The encrypted files, whose cases cost more (every table's rows are copied
// back): a sample of sizes where the code under test is optimised, a smaller
// one under the sanitizers.
class EncryptedTableListDamageSweep : public TableListDamageSweep {};

TEST_P(EncryptedTableListDamageSweep, EightBytesOverwrittenAtASectorOrEntryStartOfAListPageLoseNoTable) {
  SCOPED_TRACE(std::to_string(GetParam()) + " tables, encrypted");
  SweepOverwrites(GetParam());
}

std::vector<std::int32_t> EncryptedSweepSizes() {
#ifdef QXL_SWEEP_SAMPLE
  return {14, 15, 29};
#else
  return {1, 2, 14, 15, 16, 29, 40};
#endif
}

INSTANTIATE_TEST_SUITE_P(TableListRepair, EncryptedTableListDamageSweep, ::testing::ValuesIn(EncryptedSweepSizes()),
                         [](const auto& Info) { return "Tables" + std::to_string(Info.param); });

}  // namespace
