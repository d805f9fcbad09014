#include "engine/storage/files/QXLTableListSalvage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLRepairText.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/files/QXLStoredTableRows.h"
#include "engine/storage/files/QXLTableListAccount.h"
#include "engine/storage/files/QXLTableListDefinedNames.h"
#include "engine/storage/files/QXLTableListPageLines.h"
#include "engine/storage/files/QXLTableListPages.h"
#include "engine/storage/files/QXLTableListPagesCheck.h"
#include "engine/storage/files/QXLTableListRestructureCopies.h"
#include "engine/storage/files/QXLTableListTornPages.h"
#include "engine/storage/files/QXLTableRecordOwner.h"
#include "engine/storage/files/QXLUnclaimedRecordPages.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace qxl {

namespace {

constexpr std::int32_t ItemSize = static_cast<std::int32_t>(sizeof(TQXLTableListItem));

std::string SalvagedName(const TQXLTableListItem& Item) {
  return std::string(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]);
}

std::string Utf8Name(const TQXLTableListItem& Item) { return platform::AnsiToUtf8(SalvagedName(Item)); }

void Say(TQXLSalvagedTableList& Result, TQXLRepairTexts Lines) {
  Result.Lost.insert(Result.Lost.end(), std::make_move_iterator(Lines.begin()), std::make_move_iterator(Lines.end()));
}

bool IsZero(const std::uint8_t* Bytes, std::size_t Count) {
  return std::all_of(Bytes, Bytes + Count, [](std::uint8_t B) { return B == 0; });
}

// Whether the name of an entry of a garbled page of an encrypted list was
// read whole: the list stores zeros after a name, and the damage garbles
// the cipher block it lies in and every block after it, so zeros up to the
// table ID put the damage past the name. The ID, whole or not, is then
// matched against the IDs the file's records carry.
bool NameReadWhole(const TQXLTableListItem& Item) {
  const std::size_t Length = Item.TableName[0];
  return IsSoundTableName(Item) && Length < sizeof Item.TableName - 1 &&
         IsZero(Item.TableName + 1 + Length, sizeof Item.TableName - 1 - Length);
}

}  // namespace

// ---- The salvage ---------------------------------------------------------

namespace {

class TSalvage {
public:
  TSalvage(TQXLDiskPageManager& PageManager, std::int32_t StartPageNo, const TQXLGivenDefinitions* Given)
      : LPageManager(PageManager), LGiven(Given), FHeaders(PageManager), FList(PageManager, FHeaders, StartPageNo) {}

  TQXLSalvagedTableList Run();

private:
  void Decode(TQXLSalvagedTableList& Result);
  // InContent: a repeat of a table already taken is a line.
  void Take(TQXLSalvagedTableList& Result, TQXLTableListItem Item, std::int32_t Entry, bool InContent);
  // A line that the entry of Item's table was left out, for Cause; said
  // otherwise where a table of that name comes back from another entry.
  // An entry whose files all start where they should, taken with the
  // bookkeeping of where its bytes lie on the list's pages.
  void TakeEntry(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, std::int32_t Entry, bool InContent,
                 std::int64_t At);
  // An entry whose name and metadata file read but whose most-updated or
  // locks file fails: its table's, under its name and ID, without the files
  // that fail. False where its metadata file fails too.
  bool TakeWithFilesLost(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, std::int32_t Entry,
                         std::int64_t At);
  // An entry whose name reads and whose definition does not, where the
  // caller gave a definition under its name that fits the record pages that
  // carry its ID: its table's, under its name and ID, with that definition.
  bool TakeWithGivenDefinition(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, std::int32_t Entry,
                               std::int64_t At);
  // How the whole record pages that carry ID read as records of Given's
  // layout: whether one at least does, and the first that does not.
  struct TGivenFit {
    bool Any = false;
    std::optional<std::int32_t> Misfit;
    // The definition itself has no record layout.
    bool NoLayout = false;
  };
  TGivenFit GivenFitsPages(const TQXLGivenDefinition& Given, std::int32_t ID);
  // Whether a record page in use carries ID.
  bool AnyRecordPageOf(std::int32_t ID);
  struct TRowsUnknown;
  // Whether the record pages of ID read as records of the layout of a table
  // given back without record pages: its own definition's, or the one
  // given under its name.
  bool OwnFitsPages(const TRowsUnknown& Table, std::int32_t ID);
  std::int32_t OwnRecordSize(const TRowsUnknown& Table);
  // The record pages of ID given to that table, its line said anew.
  void MatchToRowsUnknown(TQXLSalvagedTableList& Result, std::int32_t ID, const TRowsUnknown& Table);
  // The record size of each given definition of a listed entry's table
  // whose layout reads its record pages, by its table ID: the rows of a
  // table left out are counted by it; the IDs of those that do not.
  TQXLUnclaimedRowSizes GivenRecordSizes();
  // The record pages of table IDs that no entry read gives and no table
  // given back took, and the definitions given for tables that did not come
  // back: each definition given back under its name with the pages of each
  // ID whose records read as records of its layout; where a definition
  // reads the pages of one ID alone, and no other definition does, as one
  // table, else with every try linked to it as one group (Alternatives).
  void MatchUnclaimedToGiven(TQXLSalvagedTableList& Result);
  // The record pages of ID under the name of the definition given under
  // Key, with no file of their own; the name as taken, none where it was not.
  std::optional<std::string> TakeUnclaimed(TQXLSalvagedTableList& Result, const std::string& Key, std::int32_t ID);
  // The tries of Fits (a table ID and a definition's key each) in groups,
  // each the tries linked by a chain of shared IDs or definitions, by index.
  static std::vector<std::vector<std::size_t>> LinkedFits(
      const std::vector<std::pair<std::int32_t, std::string>>& Fits);
  // The name the program gives the definition under Key (UTF-8).
  std::string DefinitionName(const std::string& Key) const;
  // The lines of a group of tries: for each table ID several definitions
  // were tried on, and for each definition tried on several IDs.
  static void SayTried(TQXLSalvagedTableList& Result, const TQXLGivenAlternatives& Group);
  // Whether the records of the table whose metadata file Item names carry
  // its ID: those its record page index lists, or where that index cannot
  // be read, any record page, the ID being no other entry's.
  bool RecordsCarryID(const TQXLTableListItem& Item);
  void LeftOut(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, const std::string& Cause);
  bool NamesTakenFiles(const TQXLTableListItem& Item) const;
  static TQXLRepairText EmptyLine(std::int32_t First, std::int32_t Last);
  // The left-out lines of tables that came back from another entry, said so.
  void SayLeftOut(TQXLSalvagedTableList& Result) const;
  // A table found by its pages alone whose ID falls between the IDs of two
  // entries given back: the later entry, where it lies across two pages of
  // the list, may join the name of one version of the list to the files of
  // the other.
  void ReportJoinedEntries(TQXLSalvagedTableList& Result, const std::vector<TQXLDefinedTable>& Found);
  // A table given back from an entry on such a page: a released page may
  // keep the bytes of a version older still, where the table was under a
  // name it has not had since.
  void ReportReleasedEntry(TQXLSalvagedTableList& Result, std::int32_t FirstPage, std::int32_t LastPage);
  // The tables still given back from a page of the list that was not written
  // whole, under the names they come back with.
  void ReportTornPages(TQXLSalvagedTableList& Result);
  // Each item taken against the ID its files' records carry; one renamed
  // for it keeps no name of the list.
  void CheckAgainstPages(TQXLSalvagedTableList& Result);
  // An entry whose name cannot be read, or that lies on a page of an
  // encrypted list whose check value fails past the bytes read whole, names
  // its table less surely than the table's own definition
  // (QXLTableListDefinedNames).
  void NameByDefinitions(TQXLSalvagedTableList& Result);
  // The tables the file's pages hold that the list gave not back.
  void Account(TQXLSalvagedTableList& Result);
  // A table given back from its definition, with the lines that say under
  // which name and with which counters.
  void TakeDefined(TQXLSalvagedTableList& Result, const TQXLDefinedTable& Table);

  TQXLDiskPageManager& LPageManager;
  const TQXLGivenDefinitions* LGiven;
  TQXLStoredHeaders FHeaders;
  TQXLListPages FList;
  std::optional<TQXLTornListPages> FTorn;
  // The items taken from entries, and which of them were read whole.
  std::optional<TQXLWholeEntries> FWhole;
  // The tables (ID and metadata file) taken from entries on such a page.
  std::set<std::pair<std::int32_t, std::int32_t>> FFromTornPages;
  std::set<std::int32_t> FTakenPages;
  std::set<std::string> FTakenNames;
  struct TLeftOut {
    std::size_t Line;
    std::string Name;
    std::string Cause;
  };
  std::vector<TLeftOut> FLeftOut;
  // Empty entries, first and last, that end the content.
  std::pair<std::int32_t, std::int32_t> FTrailingEmpty{0, 0};
  // For each item taken, whether under the name its entry holds, and
  // whether that entry lies across two pages of the list.
  std::vector<bool> FAsListed;
  std::vector<bool> FAcrossPages;
  // For each item taken whose name cannot be read, the line that says so.
  std::map<std::size_t, TQXLUnreadableName> FUnreadableNameLine;
  // The number of items taken from the list's entries, before the account.
  std::size_t FListedTaken = 0;
  // Every entry read whole, taken or not.
  std::vector<TQXLTableListItem> FListed;
  // The entries left out on such a page whose names were read whole.
  std::vector<TQXLTableListItem> FNamedOnly;
  // The tables given back from their definitions.
  std::vector<TQXLGivenBackTable> FDefined;
  // Those of them whose record pages carry no ID certainly their own: the
  // item's place among those taken, the key its given definition would have
  // (upper-cased), its metadata page and the place of the line that says so.
  struct TRowsUnknown {
    std::size_t Item;
    std::string Key;
    std::int32_t MetadataPageNo;
    std::size_t Line;
  };
  std::vector<TRowsUnknown> FRowsUnknown;
  // The record size of table IDs whose pages the account's own definitions
  // read but could not take alone: their rows are counted by it.
  std::map<std::int32_t, std::int32_t> FReadByOwn;
};

void TSalvage::Take(TQXLSalvagedTableList& Result, TQXLTableListItem Item, std::int32_t Entry, bool InContent) {
  const bool Named = IsSoundTableName(Item);
  // A table's files named twice are taken once. Past the content that is an
  // entry a shorter list left on its start page; inside it, one entry or
  // the other names the files of another table.
  // A table given back from its definition alone may have no most-updated
  // or locks file (-1): no page, and none to share.
  for (const std::int32_t PageNo : {Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo})
    if (PageNo >= 0 && FTakenPages.count(PageNo)) {
      if (!InContent) return;
      if (Named)
        LeftOut(Result, Item, "names files of a table already given back");
      else
        Result.Lost.push_back(TQXLRepairText(RepairLine("EntryOfTakenFiles"), Entry));
      return;
    }
  std::string Name = Named ? SalvagedName(Item) : "Unreadable_Name_" + std::to_string(Entry);
  const std::string Listed = Name;
  for (std::int32_t Number = 2; FTakenNames.count(platform::UpperCaseAscii(Name)); ++Number)
    Name = Listed + "_" + std::to_string(Number);
  if (Name.size() > kMaxShortStringLength) {
    Result.Lost.push_back(TQXLRepairText(RepairLine("ListedTwice"), platform::AnsiToUtf8(Listed)));
    return;
  }
  if (!Named) {
    FUnreadableNameLine[Result.Items.size()] = {Result.Lost.size(), Entry};
    Result.Lost.push_back(TQXLRepairText(RepairLine("NameUnreadable"), Entry, Name));
  }
  else if (Name != Listed)
    Result.Lost.push_back(
        TQXLRepairText(RepairLine("ListedTwiceGivenBack"), platform::AnsiToUtf8(Listed), platform::AnsiToUtf8(Name)));
  std::memset(Item.TableName, 0, sizeof Item.TableName);
  Item.TableName[0] = static_cast<std::uint8_t>(Name.size());
  std::memcpy(Item.TableName + 1, Name.data(), Name.size());
  FTakenNames.insert(platform::UpperCaseAscii(Name));
  FAsListed.push_back(Named && Name == Listed);
  FAcrossPages.push_back(false);
  FTakenPages.insert({Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo});
  Result.Items.push_back(Item);
}

void TSalvage::Decode(TQXLSalvagedTableList& Result) {
  const std::int64_t Placed = static_cast<std::int64_t>(FList.PagesPlaced()) * FList.DataSize();
  // Past the claimed size an item counts only when it is sound: there the
  // start page may keep entries of a longer list written before. A list
  // whose pages are not those its size asks for has its size wrong, or lost
  // pages: every sound item its pages hold is taken.
  const bool SizeHolds = FList.ClaimedSize() && FList.ChainEnded() &&
                         InternalFilePagesNeeded(*FList.ClaimedSize(), FList.DataSize()) == FList.PagesPlaced();
  const std::int64_t ContentEnd = FList.ClaimedSize() ? InternalFileHeaderSize + *FList.ClaimedSize() : Placed;
  const std::int64_t End = std::max(ContentEnd, Placed);
  // Entries that hold nothing, from the first of a run on: a line where an
  // entry follows them, or where the content the size claims ends with them.
  std::int32_t FirstEmpty = 0, LastEmpty = 0;
  const auto ReportEmpty = [&] {
    if (FirstEmpty != 0 && LastEmpty != 0) Result.Lost.push_back(EmptyLine(FirstEmpty, LastEmpty));
    FirstEmpty = LastEmpty = 0;
  };
  std::int32_t Entry = 0;
  for (std::int64_t At = InternalFileHeaderSize; At + ItemSize <= End; At += ItemSize) {
    ++Entry;
    const bool InContent = At + ItemSize <= ContentEnd;
    if (!InContent && SizeHolds) break;
    TQXLTableListItem Item;
    auto* Raw = reinterpret_cast<std::uint8_t*>(&Item);
    if (!FList.Bytes(At, ItemSize, Raw)) {
      // A gap in the pages placed past the content loses no entry.
      if (FirstEmpty != 0 && InContent) LastEmpty = Entry - 1;
      ReportEmpty();
      // Part of the entry is on a page that was not found; its name may
      // still be.
      if (InContent && FList.Bytes(At, 1, Raw) && Raw[0] > 0 && FList.Bytes(At, 1 + Raw[0], Raw) &&
          IsSoundTableName(Item))
        LeftOut(Result, Item, "could not be read whole");
      continue;
    }
    if (!IsZero(Raw, sizeof Item)) FListed.push_back(Item);
    if (IsZero(Raw, sizeof Item)) {
      if (FirstEmpty == 0) FirstEmpty = Entry;
      // Past the content a size claims, zeros are the rest of a page.
      if (InContent && FList.ClaimedSize()) LastEmpty = Entry;
      continue;
    }
    const std::string Fault = TableFilesFault(FHeaders, Item);
    // Zeros before an entry that counts are entries lost; past the content
    // only an entry given back counts, not a stale one of a page.
    if (FirstEmpty != 0 && (InContent || (Fault.empty() && !NamesTakenFiles(Item)))) LastEmpty = Entry - 1;
    ReportEmpty();
    const std::int32_t FirstPage = static_cast<std::int32_t>(At / FList.DataSize());
    const std::int32_t LastPage = static_cast<std::int32_t>((At + ItemSize - 1) / FList.DataSize());
    if (FirstPage != LastPage && FList.SeamBefore(LastPage)) {
      Result.Lost.push_back(TQXLRepairText(RepairLine("EntryAcrossVersions"), Entry));
      continue;
    }
    if (Fault.empty()) {
      TakeEntry(Result, Item, Entry, InContent, At);
      continue;
    }
    if (!InContent) continue;
    if (IsSoundTableName(Item) && TakeWithFilesLost(Result, Item, Entry, At)) continue;
    if (IsSoundTableName(Item) && TakeWithGivenDefinition(Result, Item, Entry, At)) continue;
    if (IsSoundTableName(Item) && !TableFilesPastCutEnd(FHeaders, Item).empty()) {
      LeftOut(Result, Item,
              "names files past the end of the file cut short (" + TableFilesPastCutEnd(FHeaders, Item) + ")");
    } else if (IsSoundTableName(Item)) {
      LeftOut(Result, Item, "is damaged (" + Fault + ")");
      if (LPageManager.Encrypted() && FTorn->Holds(At, ItemSize) && NameReadWhole(Item)) FNamedOnly.push_back(Item);
    } else {
      Result.Lost.push_back(TQXLRepairText(RepairLine("EntryUnreadable"), Entry, Fault));
    }
  }
  // Zeros that end the content may be a shorter list's end under a longer
  // list's size: entries lost only where the file holds tables no entry
  // gave back (the account says).
  if (FirstEmpty != 0 && LastEmpty != 0) FTrailingEmpty = {FirstEmpty, LastEmpty};
}

void TSalvage::TakeEntry(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, std::int32_t Entry,
                         bool InContent, std::int64_t At) {
  const std::size_t Before = Result.Items.size();
  Take(Result, Item, Entry, InContent);
  if (Result.Items.size() == Before) return;
  const auto FirstPage = static_cast<std::int32_t>(At / FList.DataSize());
  const auto LastPage = static_cast<std::int32_t>((At + ItemSize - 1) / FList.DataSize());
  FAcrossPages.back() = FirstPage != LastPage;
  FWhole->Taken(At, ItemSize);
  ReportReleasedEntry(Result, FirstPage, LastPage);
  if (FTorn->Holds(At, ItemSize)) FFromTornPages.insert({Item.TableID, Item.MetaDataFilePageNo});
}

bool TSalvage::TakeWithFilesLost(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, std::int32_t Entry,
                                 std::int64_t At) {
  const TQXLTableFileFaults Faults = TableFileFaults(FHeaders, Item);
  if (!Faults.Metadata.empty()) return false;
  // The failing files may be the damage's, and the ID with them (a page of
  // the list not written whole, an entry of an earlier list whose table's
  // pages another took since): the table's records must vouch for it.
  if (!RecordsCarryID(Item)) return false;
  // The table's counters and locks are written with its definition and its
  // index pages, one after another, and are lost with them; its name, its ID
  // and its definition still say whose record pages are its rows.
  TQXLTableListItem Taken = Item;
  if (!Faults.MostUpdated.empty()) Taken.MostUpdatedFilePageNo = LostMostUpdatedPageNo;
  if (!Faults.Locks.empty()) Taken.LocksFilePageNo = -1;
  const std::size_t Before = Result.Items.size();
  TakeEntry(Result, Taken, Entry, true, At);
  if (Result.Items.size() == Before) return true;
  const std::string Lost = Faults.MostUpdated.empty() || Faults.Locks.empty()
                               ? Faults.MostUpdated + Faults.Locks
                               : Faults.MostUpdated + " and " + Faults.Locks;
  Result.Lost.push_back(TQXLRepairText(RepairLine("EntryFilesLost"), Utf8Name(Item), Lost));
  return true;
}

bool TSalvage::TakeWithGivenDefinition(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item,
                                       std::int32_t Entry, std::int64_t At) {
  if (!LGiven) return false;
  const TQXLTableFileFaults Faults = TableFileFaults(FHeaders, Item);
  if (Faults.Metadata.empty()) return false;
  const auto Given = LGiven->find(platform::UpperCaseAscii(SalvagedName(Item)));
  if (Given == LGiven->end() || !Given->second.Fields || !Given->second.Indexes) return false;
  // By value: the item's fields are packed.
  const std::int32_t ID = Item.TableID;
  std::string Lost = Faults.Metadata;
  for (const std::string* Other : {&Faults.MostUpdated, &Faults.Locks})
    if (!Other->empty()) Lost += " and " + *Other;
  // A table whose record pages all went holds no row to tell its
  // definition by: the entry read whole and the name it gives vouch for it,
  // where no other entry read gives its ID.
  const bool Empty = !AnyRecordPageOf(ID) && std::none_of(FListed.begin(), FListed.end(), [&](const auto& Other) {
    return Other.TableID == ID && Other.MetaDataFilePageNo != Item.MetaDataFilePageNo;
  });
  if (!Empty) {
    if (!RecordsCarryID(Item)) return false;
    const TGivenFit Fit = GivenFitsPages(Given->second, ID);
    if (Fit.NoLayout || Fit.Misfit || !Fit.Any) {
      const std::string Why = Fit.NoLayout ? "it has no record layout"
                              : Fit.Misfit ? "record page " + std::to_string(*Fit.Misfit) +
                                                 " of the table does not read as records of its layout"
                                           : "no record page of the table could be read";
      LeftOut(Result, Item,
              "was read whole, but " + Lost +
                  ", and the definition the program gave for it was tried and did not hold (" + Why + ")");
      return true;
    }
  }
  TQXLTableListItem Taken = Item;
  Taken.MetaDataFilePageNo = GivenMetadataPageNo;
  if (!Faults.MostUpdated.empty()) Taken.MostUpdatedFilePageNo = LostMostUpdatedPageNo;
  if (!Faults.Locks.empty()) Taken.LocksFilePageNo = -1;
  const std::size_t Before = Result.Items.size();
  TakeEntry(Result, Taken, Entry, true, At);
  if (Result.Items.size() == Before) return true;
  // What the definition is checked against, and whether it held, is said by
  // the table's own lines when its rows are copied.
  Result.Lost.push_back(TQXLRepairText(RepairLine("DefinitionMadeAnew"), Utf8Name(Item), Lost));
  return true;
}

TSalvage::TGivenFit TSalvage::GivenFitsPages(const TQXLGivenDefinition& Given, std::int32_t ID) {
  TGivenFit Fit;
  TQXLFieldDefs Fields;
  std::int32_t RecordSize = 0;
  try {
    Fields.Assign(*Given.Fields);
    Fields.RecalcFieldOffsets();
    RecordSize = Fields.GetDiskRecordBufferSize();
  } catch (const EQXLException&) {
    Fit.NoLayout = true;
    return Fit;
  }
  FHeaders.ReadAll();
  for (std::int32_t PageNo = 0; PageNo < FHeaders.PageCount(); ++PageNo) {
    if (!FHeaders.IsInUse(PageNo, ptTableRecord) || FHeaders.Header(PageNo).ObjectID != ID) continue;
    const std::optional<bool> Fits = RecordPageFits(LPageManager, PageNo, RecordSize, Fields.Count());
    if (Fits && !*Fits) {
      Fit.Misfit = PageNo;
      return Fit;
    }
    Fit.Any = Fit.Any || Fits.value_or(false);
  }
  return Fit;
}

bool TSalvage::OwnFitsPages(const TRowsUnknown& Table, std::int32_t ID) {
  if (LGiven) {
    const auto Given = LGiven->find(Table.Key);
    if (Given != LGiven->end() && Given->second.Fields && Given->second.Indexes) {
      const TGivenFit Fit = GivenFitsPages(Given->second, ID);
      if (!Fit.NoLayout && !Fit.Misfit && Fit.Any) return true;
    }
  }
  const std::optional<TQXLStoredTableDefinition> Own = ReadStoredTableDefinition(LPageManager, Table.MetadataPageNo);
  if (!Own || Own->RecordSize <= 0) return false;
  bool Any = false;
  for (std::int32_t PageNo = 0; PageNo < FHeaders.PageCount(); ++PageNo) {
    if (!FHeaders.IsInUse(PageNo, ptTableRecord) || FHeaders.Header(PageNo).ObjectID != ID) continue;
    const std::optional<bool> Fits =
        RecordPageFits(LPageManager, PageNo, Own->RecordSize, static_cast<std::int32_t>(Own->Fields.size()));
    if (Fits && !*Fits) return false;
    Any = Any || Fits.value_or(false);
  }
  return Any;
}

std::int32_t TSalvage::OwnRecordSize(const TRowsUnknown& Table) {
  const std::optional<TQXLStoredTableDefinition> Own = ReadStoredTableDefinition(LPageManager, Table.MetadataPageNo);
  return Own ? Own->RecordSize : 0;
}

void TSalvage::MatchToRowsUnknown(TQXLSalvagedTableList& Result, std::int32_t ID, const TRowsUnknown& Table) {
  // By value: the item's fields are packed.
  TQXLTableListItem& Item = Result.Items[Table.Item];
  Item.TableID = ID;
  const std::string Name = Utf8Name(Item);
  Result.Lost[Table.Line] = TQXLRepairText(RepairLine("RecordPagesMatchedToOwn"), Name, ID);
}

bool TSalvage::AnyRecordPageOf(std::int32_t ID) {
  FHeaders.ReadAll();
  for (std::int32_t PageNo = 0; PageNo < FHeaders.PageCount(); ++PageNo)
    if (FHeaders.IsInUse(PageNo, ptTableRecord) && FHeaders.Header(PageNo).ObjectID == ID) return true;
  return false;
}

TQXLUnclaimedRowSizes TSalvage::GivenRecordSizes() {
  TQXLUnclaimedRowSizes Sizes;
  if (!LGiven) return Sizes;
  for (const TQXLTableListItem& Item : FListed) {
    if (!IsSoundTableName(Item)) continue;
    const auto Given = LGiven->find(platform::UpperCaseAscii(SalvagedName(Item)));
    if (Given == LGiven->end() || !Given->second.Fields) continue;
    // A layout its record pages do not read as counts no row of them.
    const TGivenFit Fit = GivenFitsPages(Given->second, Item.TableID);
    if (Fit.NoLayout || Fit.Misfit) {
      Sizes.Refused.insert(Item.TableID);
      continue;
    }
    try {
      TQXLFieldDefs Fields;
      Fields.Assign(*Given->second.Fields);
      Fields.RecalcFieldOffsets();
      Sizes.RecordSizes.emplace(Item.TableID, Fields.GetDiskRecordBufferSize());
    } catch (const EQXLException&) {
      // Kept as a handler: a definition without a layout counts nothing.
      Sizes.Refused.insert(Item.TableID);
    }
  }
  return Sizes;
}

void TSalvage::MatchUnclaimedToGiven(TQXLSalvagedTableList& Result) {
  if (LPageManager.DBHeader().Version < QXLMinimumCleanVersion || (!LGiven && FRowsUnknown.empty())) return;
  std::set<std::int32_t> Known;
  for (const TQXLTableListItem& Item : Result.Items) Known.insert(Item.TableID);
  for (const TQXLTableListItem& Item : FListed) Known.insert(Item.TableID);
  FHeaders.ReadAll();
  std::map<std::int32_t, std::vector<std::int32_t>> Unclaimed;
  for (std::int32_t PageNo = 0; PageNo < FHeaders.PageCount(); ++PageNo)
    if (FHeaders.IsInUse(PageNo, ptTableRecord) && !Known.count(FHeaders.Header(PageNo).ObjectID))
      Unclaimed[FHeaders.Header(PageNo).ObjectID].push_back(PageNo);
  // The definitions of tables that did not come back.
  std::set<std::string> Open;
  if (LGiven)
    for (const auto& [Name, Given] : *LGiven)
      if (!FTakenNames.count(Name) && Given.Fields && Given.Indexes) Open.insert(Name);
  // Every definition on every table ID whose pages read as its records: the
  // copy tries each. Tries that share an ID or a definition are decided
  // together, once each was copied: a definition that holds for several
  // IDs, or an ID several hold for, tells none of them.
  // A table given back from its definition with no record page of its own
  // is one of them too, its own definition and the one given for it one
  // try, keyed apart from every given definition's name.
  std::vector<std::pair<std::int32_t, std::string>> Fits;
  const auto OwnKey = [](std::size_t At) { return std::string(1, '\0') + std::to_string(At); };
  for (const auto& [ID, Pages] : Unclaimed) {
    for (const std::string& Name : Open) {
      const TGivenFit Fit = GivenFitsPages(LGiven->at(Name), ID);
      if (!Fit.NoLayout && !Fit.Misfit && Fit.Any) Fits.emplace_back(ID, Name);
    }
    for (std::size_t At = 0; At < FRowsUnknown.size(); ++At)
      if (OwnFitsPages(FRowsUnknown[At], ID)) Fits.emplace_back(ID, OwnKey(At));
  }
  const auto OwnAt = [](const std::string& Key) -> std::optional<std::size_t> {
    if (Key.empty() || Key.front() != '\0') return std::nullopt;
    return static_cast<std::size_t>(std::stoul(Key.substr(1)));
  };
  for (std::vector<std::size_t> Linked : LinkedFits(Fits)) {
    // Where a table given back without record pages reads the pages of an
    // ID beside another try, none of its tries is taken: their pages stay,
    // counted by its layout, and the given definitions' tries go on on the
    // IDs it does not read.
    std::set<std::int32_t> ReadByOwn;
    if (Linked.size() > 1)
      for (const std::size_t At : Linked)
        if (const std::optional<std::size_t> Own = OwnAt(Fits[At].second)) {
          ReadByOwn.insert(Fits[At].first);
          FReadByOwn.emplace(Fits[At].first, OwnRecordSize(FRowsUnknown[*Own]));
        }
    std::erase_if(Linked, [&](std::size_t At) { return ReadByOwn.count(Fits[At].first) != 0; });
    if (Linked.empty()) continue;
    if (Linked.size() == 1) {
      const auto& [ID, Key] = Fits[Linked.front()];
      if (const std::optional<std::size_t> Own = OwnAt(Key)) {
        MatchToRowsUnknown(Result, ID, FRowsUnknown[*Own]);
        continue;
      }
      const std::optional<std::string> Name = TakeUnclaimed(Result, Key, ID);
      if (!Name) continue;
      Result.Lost.push_back(TQXLRepairText(RepairLine("RecordPagesMatchedToGiven"), ID, platform::AnsiToUtf8(*Name)));
      Result.Lost.push_back(TQXLRepairText(RepairLine("CountersMadeAnew"), platform::AnsiToUtf8(*Name)));
      continue;
    }
    TQXLGivenAlternatives Group;
    for (const std::size_t At : Linked) {
      const auto& [ID, Key] = Fits[At];
      if (OwnAt(Key)) continue;
      if (const std::optional<std::string> Name = TakeUnclaimed(Result, Key, ID))
        Group.Trials.push_back({ID, platform::AnsiToUtf8(*Name), DefinitionName(Key), Key});
    }
    if (Group.Trials.empty()) continue;
    SayTried(Result, Group);
    Result.Alternatives.push_back(std::move(Group));
  }
}

std::vector<std::vector<std::size_t>> TSalvage::LinkedFits(
    const std::vector<std::pair<std::int32_t, std::string>>& Fits) {
  std::vector<std::size_t> Root(Fits.size());
  for (std::size_t i = 0; i < Fits.size(); ++i) Root[i] = i;
  const auto Find = [&Root](std::size_t i) {
    while (Root[i] != i) i = Root[i] = Root[Root[i]];
    return i;
  };
  for (std::size_t i = 0; i < Fits.size(); ++i)
    for (std::size_t j = i + 1; j < Fits.size(); ++j)
      if (Fits[i].first == Fits[j].first || Fits[i].second == Fits[j].second) Root[Find(j)] = Find(i);
  std::vector<std::vector<std::size_t>> Linked;
  std::map<std::size_t, std::size_t> GroupOf;
  for (std::size_t i = 0; i < Fits.size(); ++i) {
    const auto [Group, New] = GroupOf.emplace(Find(i), Linked.size());
    if (New) Linked.emplace_back();
    Linked[Group->second].push_back(i);
  }
  return Linked;
}

std::string TSalvage::DefinitionName(const std::string& Key) const {
  const TQXLGivenDefinition& Given = LGiven->at(Key);
  return Given.Name.empty() ? platform::AnsiToUtf8(Key) : Given.Name;
}

void TSalvage::SayTried(TQXLSalvagedTableList& Result, const TQXLGivenAlternatives& Group) {
  std::vector<std::int32_t> IDs;
  std::vector<std::string> Definitions;
  for (const TQXLGivenTrial& Trial : Group.Trials) {
    if (std::find(IDs.begin(), IDs.end(), Trial.TableID) == IDs.end()) IDs.push_back(Trial.TableID);
    if (std::find(Definitions.begin(), Definitions.end(), Trial.Definition) == Definitions.end())
      Definitions.push_back(Trial.Definition);
  }
  for (const std::int32_t ID : IDs) {
    std::vector<std::string> Tried;
    for (const TQXLGivenTrial& Trial : Group.Trials)
      if (Trial.TableID == ID) Tried.push_back(Trial.Definition);
    if (Tried.size() > 1)
      Result.Lost.push_back(TQXLRepairText(RepairLine("GivenAlternativesTried"), ID, SaidNames(Tried)));
  }
  for (const std::string& Definition : Definitions) {
    std::vector<std::int32_t> On;
    for (const TQXLGivenTrial& Trial : Group.Trials)
      if (Trial.Definition == Definition) On.push_back(Trial.TableID);
    if (On.size() < 2) continue;
    std::string Said;
    for (std::size_t i = 0; i < On.size(); ++i)
      Said += (i == 0 ? "" : i + 1 == On.size() ? " and " : ", ") + std::to_string(On[i]);
    Result.Lost.push_back(TQXLRepairText(RepairLine("GivenTriedForSeveralIDs"), Definition, Said));
  }
}

std::optional<std::string> TSalvage::TakeUnclaimed(TQXLSalvagedTableList& Result, const std::string& Key,
                                                   std::int32_t ID) {
  // The name as the program spells it: its definitions are keyed upper-cased.
  // A definition tried on several table IDs is taken under a name of its
  // own for each, numbered as a name listed twice is.
  const TQXLGivenDefinition& Given = LGiven->at(Key);
  const std::string Spelt = Given.Name.empty() ? Key : platform::Utf8ToAnsi(Given.Name);
  std::string Name = Spelt;
  for (std::int32_t Number = 2; FTakenNames.count(platform::UpperCaseAscii(Name)); ++Number)
    Name = Spelt + "_" + std::to_string(Number);
  if (Name.empty() || Name.size() > kMaxShortStringLength) return std::nullopt;
  TQXLTableListItem Item{};
  SetItemName(Item, Name);
  Item.TableID = ID;
  Item.MetaDataFilePageNo = GivenMetadataPageNo;
  Item.MostUpdatedFilePageNo = -1;
  Item.LocksFilePageNo = -1;
  const std::size_t Before = Result.Items.size();
  Take(Result, Item, 0, true);
  if (Result.Items.size() == Before) return std::nullopt;
  return SalvagedName(Result.Items.back());
}

bool TSalvage::RecordsCarryID(const TQXLTableListItem& Item) {
  // By value: the item's fields are packed.
  const std::int32_t ID = Item.TableID, MetadataPageNo = Item.MetaDataFilePageNo;
  if (const std::optional<std::int32_t> Owner = TableRecordOwner(LPageManager, FHeaders, MetadataPageNo))
    return *Owner == ID;
  // Without a record page index that reads, a record page that carries the
  // ID, which no other entry read gives.
  for (const TQXLTableListItem& Other : FListed)
    if (Other.TableID == ID && Other.MetaDataFilePageNo != MetadataPageNo) return false;
  FHeaders.ReadAll();
  for (std::int32_t PageNo = 0; PageNo < FHeaders.PageCount(); ++PageNo)
    if (FHeaders.IsInUse(PageNo, ptTableRecord) && FHeaders.Header(PageNo).ObjectID == ID) return true;
  return false;
}

void TSalvage::LeftOut(TQXLSalvagedTableList& Result, const TQXLTableListItem& Item, const std::string& Cause) {
  FLeftOut.push_back({Result.Lost.size(), Utf8Name(Item), Cause});
  Result.Lost.push_back(TQXLRepairText(RepairLine("EntryLeftOut"), Utf8Name(Item), Cause));
}

bool TSalvage::NamesTakenFiles(const TQXLTableListItem& Item) const {
  for (const std::int32_t PageNo : {Item.MetaDataFilePageNo, Item.MostUpdatedFilePageNo, Item.LocksFilePageNo})
    if (FTakenPages.count(PageNo)) return true;
  return false;
}

TQXLRepairText TSalvage::EmptyLine(std::int32_t First, std::int32_t Last) {
  return First == Last ? TQXLRepairText(RepairLine("EntryEmpty"), First)
                       : TQXLRepairText(RepairLine("EntriesEmpty"), First, Last);
}

void TSalvage::SayLeftOut(TQXLSalvagedTableList& Result) const {
  for (const TLeftOut& Out : FLeftOut) {
    const std::string Upper = platform::UpperCaseAscii(platform::Utf8ToAnsi(Out.Name));
    const auto Back = std::find_if(Result.Items.begin(), Result.Items.end(), [&](const TQXLTableListItem& Item) {
      return platform::UpperCaseAscii(SalvagedName(Item)) == Upper;
    });
    if (Back == Result.Items.end()) continue;
    if (static_cast<std::size_t>(Back - Result.Items.begin()) < FListedTaken)
      Result.Lost[Out.Line] = TQXLRepairText(RepairLine("EntryLeftOutGivenBackFromAnother"), Out.Name, Out.Cause);
    else
      Result.Lost[Out.Line] = TQXLRepairText(RepairLine("EntryLeftOutGivenBackFromDefinition"), Out.Name, Out.Cause);
  }
}

void TSalvage::ReportJoinedEntries(TQXLSalvagedTableList& Result, const std::vector<TQXLDefinedTable>& Found) {
  for (const TQXLDefinedTable& Defined : Found) {
    const TQXLTableListItem& Unlisted = Defined.Item;
    const std::optional<std::int32_t> ID = TableRecordOwner(LPageManager, FHeaders, Unlisted.MetaDataFilePageNo);
    if (!ID) continue;
    const TQXLTableListItem* Next = nullptr;
    bool Below = false;
    for (std::size_t i = 0; i < FListedTaken; ++i) {
      const TQXLTableListItem& Item = Result.Items[i];
      if (Item.TableID < *ID) Below = true;
      if (Item.TableID > *ID && (!Next || Item.TableID < Next->TableID)) Next = &Item;
    }
    // Only a name read from the list can be another version's, and only an
    // entry that lies across two of its pages joins two versions.
    if (!Below || !Next) continue;
    const auto Index = static_cast<std::size_t>(Next - Result.Items.data());
    if (!FAsListed[Index] || !FAcrossPages[Index]) continue;
    // The name may be that of the table found by its pages and the files
    // those of the table a lost entry named: under that name they would
    // pass for its rows. The files come back under a name that says where
    // they start, as a table found by its pages alone does.
    const std::string Listed = Utf8Name(*Next);
    const std::string Name = "Unlisted_Table_" + std::to_string(Next->MetaDataFilePageNo);
    if (FTakenNames.count(platform::UpperCaseAscii(Name))) continue;
    FTakenNames.erase(platform::UpperCaseAscii(SalvagedName(*Next)));
    FTakenNames.insert(platform::UpperCaseAscii(Name));
    std::memset(Result.Items[Index].TableName, 0, sizeof Result.Items[Index].TableName);
    Result.Items[Index].TableName[0] = static_cast<std::uint8_t>(Name.size());
    std::memcpy(Result.Items[Index].TableName + 1, Name.data(), Name.size());
    FAsListed[Index] = false;
    Result.Lost.push_back(
        TQXLRepairText(RepairLine("EntryJoinsVersions"), Listed, Name, Listed, Utf8Name(Unlisted), Listed));
  }
}

void TSalvage::ReportReleasedEntry(TQXLSalvagedTableList& Result, std::int32_t FirstPage, std::int32_t LastPage) {
  for (std::int32_t Index = FirstPage; Index <= LastPage; ++Index) {
    const auto Released = FList.ReleasedInChain().find(Index);
    if (Released == FList.ReleasedInChain().end()) continue;
    Result.Lost.push_back(TQXLRepairText(RepairLine("EntryOnReleasedPage"),
                                           platform::AnsiToUtf8(SalvagedName(Result.Items.back())), Released->second));
    return;
  }
}

void TSalvage::ReportTornPages(TQXLSalvagedTableList& Result) {
  for (const TQXLTableListItem& Item : Result.Items)
    if (FFromTornPages.count({Item.TableID, Item.MetaDataFilePageNo}))
      Result.Lost.push_back(TQXLTornListPages::Line(Utf8Name(Item)));
}

void TSalvage::CheckAgainstPages(TQXLSalvagedTableList& Result) {
  std::vector<std::string> Names;
  for (const TQXLTableListItem& Item : Result.Items) Names.push_back(SalvagedName(Item));
  CheckItemsAgainstPages(LPageManager, FHeaders, FListed, Result.Items, Result.Lost);
  for (std::size_t i = 0; i < Names.size(); ++i) {
    const std::string Name = SalvagedName(Result.Items[i]);
    if (Name == Names[i]) continue;
    FWhole->Failed(i);
    FTakenNames.erase(platform::UpperCaseAscii(Names[i]));
    FTakenNames.insert(platform::UpperCaseAscii(Name));
    FAsListed[i] = false;
  }
}

void TSalvage::NameByDefinitions(TQXLSalvagedTableList& Result) {
  const bool Encrypted = LPageManager.Encrypted();
  std::map<std::size_t, std::optional<TQXLUnreadableName>> Doubtful;
  for (std::size_t i = 0; i < Result.Items.size(); ++i) {
    const TQXLTableListItem& Item = Result.Items[i];
    const auto Unreadable = FUnreadableNameLine.find(i);
    if (Unreadable != FUnreadableNameLine.end())
      Doubtful[i] = Unreadable->second;
    else if (Encrypted && FAsListed[i] && FFromTornPages.count({Item.TableID, Item.MetaDataFilePageNo}) &&
             !FWhole->Whole(i))
      Doubtful[i] = std::nullopt;
  }
  // The names of entries left out but read whole are their tables', which
  // the account gives back later: no definition takes them first.
  std::set<std::string> Claimed;
  for (const TQXLTableListItem& Item : FNamedOnly) Claimed.insert(platform::UpperCaseAscii(SalvagedName(Item)));
  for (const std::size_t i :
       qxl::NameByDefinitions(LPageManager, Doubtful, Result.Items, FTakenNames, Claimed, Result.Lost))
    FAsListed[i] = false;
}

void TSalvage::TakeDefined(TQXLSalvagedTableList& Result, const TQXLDefinedTable& Table) {
  const TQXLTableListItem& Item = Table.Item;
  const std::size_t Before = Result.Items.size();
  Take(Result, Item, 0, true);
  if (Result.Items.size() == Before) return;
  const std::string Name = platform::AnsiToUtf8(SalvagedName(Result.Items.back()));
  // By value: the item's fields are packed.
  const std::int32_t MetadataPageNo = Item.MetaDataFilePageNo, MostUpdatedPageNo = Item.MostUpdatedFilePageNo;
  Result.Lost.push_back(TQXLRepairText(
      RepairLine("GivenBackFromDefinition"), MetadataPageNo, Name,
      SalvagedName(Result.Items.back()) != SalvagedName(Item) ? ""
      : Table.NamedByEntry
          ? ", the name its entry gives, read whole as far as the table ID its records carry (its files were not)"
      : !Table.NamedByDefinition ? ""
      : Table.NamedByRestructure ? ", the name of the table whose restructure made its definition"
                                 : DefinitionNameSaid));
  FDefined.push_back({MetadataPageNo, Name, Table.MadeByRestructure});
  if (Table.RowsUnknown) {
    FRowsUnknown.push_back(
        {Result.Items.size() - 1, platform::UpperCaseAscii(SalvagedName(Result.Items.back())), MetadataPageNo,
         Result.Lost.size()});
    Result.Lost.push_back(TQXLRepairText(RepairLine("RowsOfNoCertainID"), Name));
  }
  if (MostUpdatedPageNo >= 0)
    Result.Lost.push_back(TQXLRepairText(RepairLine("CountersTakenFromFile"), Name, MostUpdatedPageNo));
  else
    Result.Lost.push_back(TQXLRepairText(RepairLine("CountersMadeAnew"), Name));
}

void TSalvage::Account(TQXLSalvagedTableList& Result) {
  // Files that a whole list names nowhere are those of a table whose create
  // or drop lost some of its writes: given back as well, with lines.
  FListedTaken = Result.Items.size();
  TQXLTableAccount Found = AccountForTables(LPageManager, FHeaders, Result.Items, FNamedOnly);
  for (const TQXLDefinedTable& Table : Found.Found) TakeDefined(Result, Table);
  Say(Result, RestructureCopyLines(LPageManager, FHeaders, FDefined));
  ReportJoinedEntries(Result, Found.Found);
  if (FTrailingEmpty.first != 0 && Found.Found.empty() && !Found.Lines.empty())
    Result.Lost.push_back(EmptyLine(FTrailingEmpty.first, FTrailingEmpty.second));
  for (TQXLRepairText& Line : Found.Lines) Result.Lost.push_back(std::move(Line));
}

TQXLSalvagedTableList TSalvage::Run() {
  TQXLSalvagedTableList Result;
  FList.Find();
  FTorn.emplace(FList, FHeaders);
  FWhole.emplace(*FTorn, FList.DataSize());
  Say(Result, ListVersionLines(FList, LPageManager.DBHeader()));
  Decode(Result);
  CheckAgainstPages(Result);
  NameByDefinitions(Result);
  ReportTornPages(Result);
  Say(Result, UnreadListPageLines(FList, FHeaders));
  Account(Result);
  MatchUnclaimedToGiven(Result);
  SayLeftOut(Result);
  // Rows no table given back holds are never lost unsaid, whatever of
  // their table's entry and definition went.
  TQXLUnclaimedRowSizes Sizes = GivenRecordSizes();
  for (const auto& [ID, Size] : FReadByOwn)
    if (Size > 0) Sizes.RecordSizes.emplace(ID, Size);
  Say(Result, UnclaimedRecordPageLines(LPageManager, FHeaders, Result.Items, FListed, Sizes));
  return Result;
}

}  // namespace

TQXLSalvagedTableList SalvageTableList(TQXLDiskPageManager& PageManager, std::int32_t StartPageNo,
                                       const TQXLGivenDefinitions* Given) {
  return TSalvage(PageManager, StartPageNo, Given).Run();
}

}  // namespace qxl
