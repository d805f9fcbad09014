// The disk table's opening for repair: a table whose counters or record page
// index do not hold, or whose index lists pages that cannot be read, is read
// from its record pages instead. Nothing is written into the file: the index
// is rebuilt in memory and the record count taken from it, so that the file
// a repair keeps is the file as the repair found it. A table given back
// without a most-updated file of its own is read so too, its counters made
// from its rows and raised to what the most-updated files left over of its
// shape hold; the pages its index lists that cannot be read are said as any
// table's are.
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLRepairLines.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLFieldManager.h"
#include "engine/core/abstract/QXLNavigationInfo.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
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

}  // namespace

void TQXLDiskTableData::OpenForRepair(TQXLCursor* Cursor) {
  const std::int32_t SessionID = Cursor->SessionID();
  FRepairLines.clear();
  // A table given back from its definition without a most-updated file that
  // is certainly its own has no counters to load: they are made anew (the
  // salvage's line says so), and its rows are read as any other table's.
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
  if (OwnCounters)
    RebuildInMemory(SessionID);
  else
    MakeCountersAnew(SessionID);
  const std::int64_t Found = FRecordManager->RecordCount();
  for (const TQXLDiskRecordManager::TListedPage& Page : Check.Unreadable)
    FRepairLines.push_back(platform::Format(RepairLine("PageRowsLeftOut"), FTableName, Page.PageNo, Page.Count));
  // Neither the index nor a stored record count tells the rows of pages
  // that could not be read: the log cannot say them, only that they may be.
  if (!IndexRead && !Check.StoredCount)
    FRepairLines.push_back(platform::Format(RepairLine("RowsUncounted"), FTableName, Found));
  if (!OwnCounters || Check.Fault.empty()) return;
  if (Check.StoredCount && *Check.StoredCount != Found)
    FRepairLines.push_back(
        platform::Format(RepairLine("CountShort"), FTableName, Check.Fault, Found, *Check.StoredCount));
  else
    FRepairLines.push_back(platform::Format(RepairLine("CountHeld"), FTableName, Check.Fault, Found));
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

void TQXLDiskTableData::MakeCountersAnew(std::int32_t SessionID) {
  // The record count is the rows the record pages hold; each auto-increment
  // counter starts from the field's initial value (the definition's load
  // set it) and goes up to the largest value stored, so that a row added
  // after the repair takes a key after every stored one.
  RebuildInMemory(SessionID);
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
  RaiseToLeftOverCounters();
}

void TQXLDiskTableData::RaiseToLeftOverCounters() {
  // The rows forget the keys of rows deleted or lost: a most-updated file
  // left over of the table's shape may be its own, and a key skipped costs
  // nothing where a key given twice ties a new row to data named elsewhere.
  const TQXLFieldDefs& Fields = FFieldManager->FieldDefs();
  std::vector<bool> Autoinc;
  for (std::int32_t i = 0; i < Fields.Count(); ++i)
    Autoinc.push_back(IsAutoincFieldType(Fields.GetDef(i)->AdvancedFieldType));
  const std::vector<std::optional<std::int64_t>> Largest = LargestLeftOver(Database().LeftOverCounters(), Autoinc);
  std::string Raised;
  for (std::int32_t i = 0; i < Fields.Count(); ++i) {
    const std::optional<std::int64_t>& To = Largest[static_cast<std::size_t>(i)];
    const std::int64_t From = FFieldManager->LastAutoIncValues()[static_cast<std::size_t>(i)];
    if (!To || *To <= From) continue;
    FFieldManager->UpdateLastAutoinc(nullptr, i, *To);
    Raised += platform::Format("%s'%s' from %d to %d", Raised.empty() ? "" : ", ", Fields.GetDef(i)->Name, From, *To);
  }
  if (Raised.empty()) return;
  FRepairLines.push_back(platform::Format(RepairLine("CountersRaised"), FTableName, Raised));
}

void TQXLDiskTableData::RefuseChangeAfterRepair() const {
  if (!RepairedInMemory()) return;
  throw EQXLException(30398,
                      "Table '%s' was read from its record pages: its stored record page index or record count does "
                      "not hold. The database file needs repair",
                      {FTableName});
}

std::vector<std::string> TQXLDiskTableData::TakeRepairLines() {
  std::vector<std::string> Lines;
  Lines.swap(FRepairLines);
  return Lines;
}

}  // namespace qxl
