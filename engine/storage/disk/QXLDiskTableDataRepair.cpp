// The disk table's opening for repair: a table whose counters or record page
// index do not hold, or whose index lists pages that cannot be read, is read
// from its record pages instead. Nothing is written into the file: the index
// is rebuilt in memory and the record count taken from it, so that the file
// a repair keeps is the file as the repair found it. A table whose counters
// cannot be read (its own most-updated file fails to load, or it was given
// back without one) has them made anew from every key the file still holds
// for them: its rows, its indexes' entries and, for one without a file of
// its own, what the most-updated files left over that can be its own hold;
// the pages its index lists that cannot be read are said as any table's are.
// Its line says which keys may be given again: those of rows deleted before
// the damage, and those of rows left out where no index read whole kept
// them, naming the indexes that could not be.
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLRepairText.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLFieldManager.h"
#include "engine/core/abstract/QXLIndexManager.h"
#include "engine/core/abstract/QXLNavigationInfo.h"
#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLGivenDefinitions.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/storage/blobs/QXLBlobPageOwners.h"
#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "engine/storage/btree/QXLBTreeRecordIndex.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/disk/QXLGivenIndexPages.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLLeftOverCounters.h"
#include "engine/storage/memory/QXLMemoryPageManager.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "platform/Format.h"

namespace qxl {

namespace {

// The record page index and the counters as the file holds them: what did
// not hold (empty when both did), the stored record count where it could be
// read, and the listed pages that are not whole record pages of the table.
struct TStoredIndexCheck {
  std::string Fault;
  std::optional<std::int64_t> StoredCount;
  std::vector<TQXLDiskRecordManager::TListedPage> Unreadable;
};

// The fields of the definition the file cannot check, as a line names them:
// the bytes of a field no index page checked read as well under a layout
// that gives it another type of the same size, or another field's name; an
// index page checks a key's bytes and order, never the name it is given.
std::string UncoveredFields(const TQXLFieldDefs& Fields, const std::set<std::int32_t>& Covered) {
  std::vector<std::string> Uncovered, Keys;
  for (std::int32_t i = 0; i < Fields.Count(); ++i)
    (Covered.count(i) ? Keys : Uncovered).push_back(Fields.GetDef(i)->Name);
  std::string Said;
  if (!Uncovered.empty())
    Said = std::string("the types and names of ") + (Uncovered.size() == 1 ? "its field " : "its fields ") +
           SaidNames(Uncovered) + ", which no index of its definition covers";
  if (!Keys.empty())
    Said += std::string(Said.empty() ? "" : ", nor ") + (Keys.size() == 1 ? "the name of its field " : "the names of its fields ") +
            SaidNames(Keys) + ", whose index pages check " + (Keys.size() == 1 ? "its" : "their") +
            " bytes and order, never a name";
  return Said;
}

}  // namespace

void TQXLDiskTableData::OpenForRepair(TQXLCursor* Cursor) {
  const std::int32_t SessionID = Cursor->SessionID();
  FRepairLines.clear();
  FGivenCheck = {};
  FBlobManager->CheckPageOwners(Database().BlobPageOwners(), FTableID);
  if (FDefinitionGiven) {
    OpenGivenForRepair(SessionID);
    return;
  }
  // A table given back from its definition without a most-updated file that
  // is certainly its own, or from its entry with its own file lost, has no
  // counters to load: they are made anew (the salvage's line says why), and
  // its rows are read as any other table's.
  const bool OwnCounters = FTableMostUpdatedFile->StartPageNo() >= 0;
  TStoredIndexCheck Check;
  // Each step that fails is the table's damage; the first failure is named.
  const auto Try = [&Check](const std::function<void()>& Step) {
    try {
      Step();
      return true;
    } catch (const std::bad_alloc&) {
      throw;  // a repair that ran out of memory must not take the table for damaged
    } catch (const platform::Exception& E) {
      if (Check.Fault.empty()) Check.Fault = E.Message;
    } catch (...) {
      if (Check.Fault.empty()) Check.Fault = "unknown error";
    }
    return false;
  };
  const auto LoadCounters = [&] {
    LoadMostUpdated(SessionID);
    Check.StoredCount = FRecordManager->RecordCount();
  };
  const bool CountersRead = OwnCounters && Try(LoadCounters);
  if (CountersRead) Try([&] { DiskRecordManager()->ValidateRecordPageIndex(SessionID); });
  // An index that reads names the pages it lists that do not, whatever the counters say.
  const bool IndexRead = Try([&] { Check.Unreadable = DiskRecordManager()->UnreadableRecordPages(SessionID); });
  if (OwnCounters && Check.Fault.empty() && Check.Unreadable.empty()) return;
  // Counters that did not load are in no state to keep: no table opens for
  // repair with counters that nothing set.
  if (CountersRead) {
    RebuildInMemory(SessionID);
  } else {
    std::optional<std::int64_t> LeftOut;
    if (IndexRead) {
      LeftOut = 0;
      for (const TQXLDiskRecordManager::TListedPage& Page : Check.Unreadable) *LeftOut += Page.Count;
    }
    MakeCountersAnew(SessionID, OwnCounters || FCountersFileLost, LeftOut);
  }
  const std::int64_t Found = FRecordManager->RecordCount();
  for (const TQXLDiskRecordManager::TListedPage& Page : Check.Unreadable)
    FRepairLines.push_back(TQXLRepairText(RepairLine("PageRowsLeftOut"), FTableName, Page.PageNo, Page.Count));
  // Neither the index nor a stored record count tells the rows of pages
  // that could not be read: the log cannot say them, only that they may be.
  if (!IndexRead && !Check.StoredCount)
    FRepairLines.push_back(TQXLRepairText(RepairLine("RowsUncounted"), FTableName, Found));
  if (!OwnCounters || Check.Fault.empty()) return;
  if (Check.StoredCount && *Check.StoredCount != Found)
    FRepairLines.push_back(
        TQXLRepairText(RepairLine("CountShort"), FTableName, Check.Fault, Found, *Check.StoredCount));
  else
    FRepairLines.push_back(TQXLRepairText(RepairLine("CountHeld"), FTableName, Check.Fault, Found));
}

void TQXLDiskTableData::OpenGivenForRepair(std::int32_t SessionID) {
  FGivenCheck.Given = true;
  const TQXLFieldDefs& Fields = FFieldManager->FieldDefs();
  // The counters are read under the definition given: they keep a value
  // for each field of the table's own.
  std::optional<std::int64_t> StoredCount;
  std::optional<std::vector<std::int64_t>> Counters;
  bool OwnFileFailed = FCountersFileLost;
  if (FTableMostUpdatedFile->StartPageNo() >= 0) {
    try {
      LoadMostUpdated(SessionID);
      StoredCount = FRecordManager->RecordCount();
      Counters = FFieldManager->LastAutoIncValues();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const platform::Exception&) {
      OwnFileFailed = true;
    }
  }
  if (Counters && Counters->size() != static_cast<std::size_t>(Fields.Count())) {
    FGivenCheck.Fault = platform::Format("its most-updated file keeps counters for %d fields, the definition has %d",
                                         static_cast<std::int64_t>(Counters->size()), Fields.Count());
    Counters.reset();
  }
  if (!Counters) {
    MakeCountersAnew(SessionID, OwnFileFailed, std::nullopt);
  } else {
    RebuildInMemory(SessionID);
    RaiseToRows(SessionID);
    // A key above its counter is no sign of another layout: an UPDATE of the
    // key leaves the engine's own counter below it. The counter is raised
    // above every key, as any table's copy raises it, and the line says so.
    const std::vector<std::int64_t>& Raised = FFieldManager->LastAutoIncValues();
    for (std::int32_t i = 0; i < Fields.Count(); ++i) {
      const auto At = static_cast<std::size_t>(i);
      if (IsAutoincFieldType(Fields.GetDef(i)->AdvancedFieldType) && Raised[At] > (*Counters)[At])
        FGivenCheck.CountersRaised = true;
    }
    FGivenCheck.CountersChecked = true;
  }
  if (FGivenCheck.Fault.empty()) {
    const TQXLGivenIndexPagesCheck Index = CheckGivenIndexPages(DiskPageManager(), *this, FTableID, SessionID);
    FGivenCheck.Fault = Index.Fault;
    FGivenCheck.IndexPagesChecked = Index.LeavesChecked;
    FGivenCheck.Unchecked = UncoveredFields(Fields, Index.FieldsCovered);
  }
  const std::int64_t Found = FRecordManager->RecordCount();
  if (StoredCount && *StoredCount > Found)
    FRepairLines.push_back(TQXLRepairText(RepairLine("GivenCountShort"), FTableName, Found, *StoredCount));
  if (Found == 0) FRepairLines.push_back(TQXLRepairText(RepairLine("GivenBackEmpty"), FTableName));
}

void TQXLDiskTableData::RebuildInMemory(std::int32_t SessionID) {
  if (DiskRecordSize() >= DiskPageManager().PageDataSize())
    throw EQXLException(10512, "Cannot repair page index for large table. Table name: \"%s\"", {FTableName});
  // Held before the index moves into it, so that a rebuild that fails part
  // way leaves no index on freed pages: the open's failure frees both.
  FRepairedIndexPages = std::make_unique<TQXLMemoryPageManager>();
  DiskRecordManager()->RebuildRecordPageIndexIn(SessionID, *FRepairedIndexPages);
  // Nobody else has the table open while it is repaired.
  if (FSchemaVersion < 0) FSchemaVersion = 0;
  FLastUsedTableState = FRecordManager->TableState();
}

void TQXLDiskTableData::MakeCountersAnew(std::int32_t SessionID, bool OwnFileFailed,
                                         std::optional<std::int64_t> LeftOut) {
  // The record count is the rows the record pages hold; each auto-increment
  // counter starts from the field's initial value and goes up to the largest
  // key the file still holds for it: in the rows, in the entries of its
  // indexes (which keep the keys of rows whose record page was lost), and in
  // a most-updated file left over that can be its own. A key skipped costs
  // nothing where a key given twice ties a new row to data named elsewhere.
  RebuildInMemory(SessionID);
  FFieldManager->InitLastAutoIncValues();
  TCounterSources Sources;
  RaiseToRows(SessionID);
  Sources.Rows = FFieldManager->LastAutoIncValues();
  RaiseToIndexEntries(SessionID, Sources);
  Sources.Indexes = FFieldManager->LastAutoIncValues();
  // A table whose entry names its own file has no other: no file left over
  // can be its own.
  if (!OwnFileFailed) RaiseToLeftOverCounters(Sources);
  SayCountersMadeAnew(Sources, OwnFileFailed, LeftOut);
}

void TQXLDiskTableData::RaiseToRows(std::int32_t SessionID) {
  std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(GetRecordBufferSize()), 0);
  TQXLNavigationInfo Nav;
  Nav.GetRecordMode = grmNext;
  Nav.FirstPosition = true;
  Nav.RecordBuffer = Buffer.data();
  for (;;) {
    FRecordManager->GetRecordBuffer(SessionID, Nav);
    if (Nav.GetRecordResult != grrOK) break;
    Nav.FirstPosition = Nav.LastPosition = false;
    FFieldManager->KeepSuppliedAutoincs(nullptr, Buffer.data());
  }
}

void TQXLDiskTableData::RaiseToIndexEntries(std::int32_t SessionID, TCounterSources& Sources) {
  TQXLIndexDefs& Defs = FIndexManager->IndexDefs();
  std::vector<std::pair<std::int32_t, std::string>> Stored;
  for (std::int32_t i = 0; i < Defs.Count(); ++i)
    if (!Defs.GetIndexDef(i)->Temporary) Stored.emplace_back(Defs.GetIndexDef(i)->ObjectID, Defs.GetIndexDef(i)->Name);
  std::set<std::int32_t> Kept;
  for (const auto& [IndexID, Name] : Stored) {
    // An index whose pages do not all read still gives the keys of those that do.
    bool Whole = false;
    try {
      auto* Tree = dynamic_cast<TQXLBTreeRecordIndex*>(FIndexManager->OpenIndex(IndexID));
      if (Tree) {
        const std::vector<std::int32_t> Fields = RaiseToKeys(SessionID, *Tree, Whole);
        if (Whole) Kept.insert(Fields.begin(), Fields.end());
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const platform::Exception&) {
    }
    if (!Whole) Sources.NotWhole.push_back(Name);
  }
  const TQXLFieldDefs& Fields = FFieldManager->FieldDefs();
  Sources.KeysKept = true;
  for (std::int32_t i = 0; i < Fields.Count(); ++i)
    if (IsAutoincFieldType(Fields.GetDef(i)->AdvancedFieldType) && !Kept.count(i)) Sources.KeysKept = false;
}

std::vector<std::int32_t> TQXLDiskTableData::RaiseToKeys(std::int32_t SessionID, TQXLBTreeRecordIndex& Index,
                                                         bool& Whole) {
  std::vector<const TQXLKeyPart*> Counted;
  std::vector<std::int32_t> Fields;
  for (const TQXLKeyPart& Part : Index.KeyRef()->Parts)
    if (IsAutoincFieldType(FFieldManager->FieldDefs().GetDef(Part.FieldNo)->AdvancedFieldType)) {
      Counted.push_back(&Part);
      Fields.push_back(Part.FieldNo);
    }
  // An index without a counter keeps no key the counters need.
  Whole = true;
  if (Counted.empty()) return Fields;
  // Each key part is put into a record of NULLs, where the field manager
  // reads a supplied key as it reads a row's.
  const std::int32_t FieldCount = FFieldManager->FieldDefs().Count();
  std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(GetRecordBufferSize()), 0);
  for (std::int32_t i = 0; i < FieldCount; ++i) SetBitInBuffer(true, i, Buffer.data());
  Whole = Index.ForEachStoredKey(SessionID, [&](const std::uint8_t* Key, std::int32_t KeySize) {
    for (const TQXLKeyPart* Part : Counted) {
      const std::int32_t ValueBytes = Part->ShortSize - Part->AddedSize - 1;
      if (Part->OffsetInShortKeyBuffer + 1 + ValueBytes > KeySize) continue;
      const std::uint8_t* Stored = Key + Part->OffsetInShortKeyBuffer;
      if (Stored[0] != QXLKeyValueFlag) continue;
      std::memcpy(Buffer.data() + Part->OffsetInRecordBuffer, Stored + 1, static_cast<std::size_t>(ValueBytes));
      SetBitInBuffer(false, Part->FieldNo, Buffer.data());
      FFieldManager->KeepSuppliedAutoincs(nullptr, Buffer.data());
      SetBitInBuffer(true, Part->FieldNo, Buffer.data());
    }
  });
  return Fields;
}

void TQXLDiskTableData::RaiseToLeftOverCounters(TCounterSources& Sources) {
  // The rows and the indexes forget the keys of rows deleted: a most-updated
  // file left over that can be the table's own may remember them. One whose
  // counter the field cannot hold is another table's.
  const TQXLFieldDefs& Fields = FFieldManager->FieldDefs();
  const TQXLLeftOverOffer Offer = LargestLeftOver(Database().LeftOverCounters(), CounterFieldsOf(Fields));
  for (std::int32_t i = 0; i < Fields.Count(); ++i) {
    const std::optional<std::int64_t>& To = Offer.Largest[static_cast<std::size_t>(i)];
    if (To) FFieldManager->UpdateLastAutoinc(nullptr, i, *To);
  }
  for (const TQXLLeftOverOffer::TUnfit& Unfit : Offer.Unfit)
    Sources.Unfit += platform::Format("%s%d for '%s'", Sources.Unfit.empty() ? "" : ", ", Unfit.Value,
                                      Fields.GetDef(static_cast<std::int32_t>(Unfit.FieldNo))->Name);
}

void TQXLDiskTableData::SayCountersMadeAnew(const TCounterSources& Sources, bool OwnFileFailed,
                                            std::optional<std::int64_t> LeftOut) {
  const TQXLFieldDefs& Fields = FFieldManager->FieldDefs();
  const std::vector<std::int64_t>& Made = FFieldManager->LastAutoIncValues();
  bool ByIndexes = false, ByLeftOver = false;
  std::string Counters;
  for (std::int32_t i = 0; i < Fields.Count(); ++i) {
    if (!IsAutoincFieldType(Fields.GetDef(i)->AdvancedFieldType)) continue;
    const auto At = static_cast<std::size_t>(i);
    ByIndexes = ByIndexes || Sources.Indexes[At] > Sources.Rows[At];
    ByLeftOver = ByLeftOver || Made[At] > Sources.Indexes[At];
    Counters += platform::Format("%s'%s' %d", Counters.empty() ? "" : ", ", Fields.GetDef(i)->Name, Made[At]);
  }
  // The keys of rows left out are lost with them unless an index read whole
  // kept them; an index not read whole may have kept some.
  std::string Again;
  if ((!LeftOut || *LeftOut > 0) && !Sources.KeysKept)
    Again = LeftOut ? platform::Format(", and those of the %d rows left out that no index entry read kept,", *LeftOut)
                    : std::string(", and those of any rows left out that no index entry read kept,");
  std::string Unread;
  for (std::size_t i = 0; i < Sources.NotWhole.size(); ++i)
    Unread += (i == 0 ? "" : i + 1 == Sources.NotWhole.size() ? " and " : ", ") + ("'" + Sources.NotWhole[i] + "'");
  if (!Unread.empty())
    Unread = (Sources.NotWhole.size() == 1 ? " (its index " : " (its indexes ") + Unread + " could not be read whole)";
  // A table given back without a file of its own has the salvage's line
  // that its counters were made from its rows; this one says what else.
  if (!OwnFileFailed && !ByIndexes && !ByLeftOver && Sources.Unfit.empty() && Again.empty() && Unread.empty()) return;
  std::string From = "its rows";
  if (ByIndexes) From += ByLeftOver ? ", the entries of its indexes" : " and the entries of its indexes";
  if (ByLeftOver) From += " and the most-updated files left over that can be its own";
  if (!Counters.empty()) Counters = " (" + Counters + ")";
  const std::string Unfit =
      Sources.Unfit.empty()
          ? ""
          : platform::Format(", passing by what most-updated files left over offer that its fields cannot hold (%s)",
                             Sources.Unfit);
  FRepairLines.push_back(TQXLRepairText(RepairLine("CountersMadeAnewFrom"), FTableName, From, Counters,
                                          OwnFileFailed ? ", since its most-updated file could not be read" : "", Unfit,
                                          Again, Unread));
}

void TQXLDiskTableData::RefuseChangeAfterRepair() const {
  if (!RepairedInMemory()) return;
  throw EQXLException(30398,
                      "Table '%s' was read from its record pages: its stored record page index or record count does "
                      "not hold. The database file needs repair",
                      {FTableName});
}

TQXLRepairTexts TQXLDiskTableData::TakeRepairLines() {
  TQXLRepairTexts Lines;
  Lines.swap(FRepairLines);
  return Lines;
}

}  // namespace qxl
