// Import and export of a table: the definitions handed over, the table
// made, the records copied under the table data lock.
#include "engine/datasets/movers/QXLImportExport.h"

#include <memory>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/movers/QXLCopyTableData.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/Format.h"

namespace qxl {

namespace {

// The name the first unnamed index gets in ImportIndexDefs.
constexpr const char* PrimaryKeyName = "idxPrimaryKey";

// The cursor's table data held for the copy, and the after event, also on failure.
class TCopyBracket {
public:
  // Locks the cursor's table data, when the table has a cursor, before the before event runs, so
  // the event and the copy both see the data under the lock.
  TCopyBracket(TQXLTable& Table, TQXLTableOperation Operation) : FTable(Table), FOperation(Operation) {
    FCursor = Table.Handle();
    if (FCursor) FCursor->LockTableData();
    // A constructor that throws runs no destructor, so a failing before event must unlock here;
    // Dismiss hands the unlock to the destructor once the event has passed.
    TQXLScopeExit ReleaseOnFailure([this] { Release(); });
    Table.DoBeforeOperation(Operation);
    ReleaseOnFailure.Dismiss();
  }
  // The after event runs before the unlock, and each step runs quietly so that nothing escapes a
  // destructor.
  ~TCopyBracket() {
    QXLRunQuietly([this] { FTable.DoAfterOperation(FOperation); });
    Release();
  }
  TCopyBracket(const TCopyBracket&) = delete;
  TCopyBracket& operator=(const TCopyBracket&) = delete;

private:
  void Release() {
    if (!FCursor) return;
    QXLRunQuietly([this] { FCursor->UnlockTableData(); });
    // Cleared so that a second Release, from the constructor's guard and then the destructor,
    // unlocks only once.
    FCursor = nullptr;
  }

  TQXLTable& FTable;
  TQXLTableOperation FOperation;
  TQXLCursor* FCursor = nullptr;
};

TQXLCopyProgressEvent ProgressOf(TQXLTable& Table, TQXLTableOperation Operation) {
  // A progress event that answers false sets Continue to false, which stops CopyTableData after
  // the record just copied and adds its stop line to the copy's log.
  return [&Table, Operation](TDataSet&, std::int32_t PercentDone, bool& Continue) {
    if (!Table.DoOperationProgress(Operation, PercentDone)) Continue = false;
  };
}

// The dataset's index definitions with fields, in IndexDefs; those without
// fields are logged. The first one without a name is the primary key's.
void ImportIndexDefs(const TIndexDefs& Source, TIndexDefs& IndexDefs, std::string& Log) {
  for (std::int32_t i = 0; i < Source.Count(); ++i) {
    const TIndexDef& def = Source[i];
    if (def.Fields.empty()) {
      Log += platform::Format("Cannot import index '%s'. Index type is not supported, index skipped", def.Name);
      continue;
    }
    // The list names each entry; an unnamed one is named below.
    std::string placeholder(1, '\x01');
    // Position 3, for example, gives a placeholder of the marker character followed by "3"; the
    // definition's own name, empty or not, replaces it on the next lines.
    placeholder += std::to_string(i);
    TIndexDef& copy = IndexDefs.Add(placeholder, def.Fields, def.Options);
    copy.Name = def.Name;
    copy.DescFields = def.DescFields;
  }
  // Only the first unnamed entry is renamed; any later unnamed one keeps its empty name.
  for (std::int32_t i = 0; i < IndexDefs.Count(); ++i)
    if (IndexDefs[i].Name.empty()) {
      IndexDefs[i].Name = PrimaryKeyName;
      break;
    }
}

}  // namespace

bool ImportTable(TQXLTable& Table, TDataSet& SourceTable, std::string& Log, const TIndexDefs* IndexDefs) {
  // The result compares the whole log with this copy, so any line added below, even a skipped
  // index, makes the import answer false.
  const std::string before = Log;
  Table.SetFiltered(false);
  Table.CheckInactive();
  // Both plain and advanced definitions are cleared, so nothing from the table's earlier structure
  // mixes with what is assigned next.
  Table.IndexDefs().Clear();
  Table.AdvIndexDefs().Clear();
  Table.FieldDefs().Clear();
  Table.AdvFieldDefs().Clear();
  // Any dataset may be imported; the engine's own keeps the richer definitions.
  if (auto* engine = dynamic_cast<TQXLDataSet*>(&SourceTable)) {
    Table.AdvFieldDefs().Assign(engine->AdvFieldDefs());
    Table.AdvIndexDefs().Assign(engine->AdvIndexDefs(), true);
  } else {
    Table.FieldDefs().Assign(SourceTable.FieldDefs());
    if (IndexDefs) ImportIndexDefs(*IndexDefs, Table.IndexDefs(), Log);
  }
  try {
    Table.CreateTable();
  } catch (const std::exception& error) {
    Log += platform::Format("Error importing table. Cannot create table due to error: %s\r\n", std::string(error.what()));
    // The table was never opened, so there is nothing to close.
    return false;
  }

  Table.Open();
  TQXLScopeExit close(QXLQuietly([&Table] { Table.Close(); }));
  {
    // The bracket sits in an inner block so its after event and unlock run while the table is
    // still open, before the scope guard closes it.
    TCopyBracket bracket(Table, TQXLTableOperation::Import);
    TQXLRepairLog errors;
    bool Continue = true;
    // With IgnoreErrors set, each record failure goes to errors and the copy goes on; fields are
    // matched by position or name, not by object id.
    CopyTableData(&Table, SourceTable, Table, errors, Continue, true, false,
                  ProgressOf(Table, TQXLTableOperation::Import), 0, 100);
    if (!errors.Empty())
      Log += platform::Format("Error importing table. Cannot copy data due to error: %s\r\n", errors.Text());
  }
  return Log == before;
}

bool ExportTable(TQXLTable& Table, TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer,
                 std::string& Log) {
  const std::string before = Log;
  // The destination is closed so that its definitions can be replaced before it is created and
  // reopened.
  DestinationTable.Close();
  const bool wasActive = Table.Active();
  const TBookmark bookmark = wasActive ? Table.GetBookmark() : TBookmark();
  TQXLScopeExit restore(QXLQuietly([&Table, wasActive, &bookmark] {
    if (!wasActive)
      Table.Close();
    else if (!bookmark.empty() && Table.Active() && Table.BookmarkValid(bookmark))
      Table.GotoBookmark(bookmark);
  }));
  Table.Close();
  Table.Open();

  // Any dataset may receive the export; the engine's own takes the richer definitions.
  if (auto* engine = dynamic_cast<TQXLDataSet*>(&DestinationTable))
    engine->AdvFieldDefs().Assign(Table.AdvFieldDefs());
  else
    DestinationTable.FieldDefs().Assign(Table.FieldDefs());
  try {
    // With no creator given, the destination is expected to exist already.
    if (CreateTablePointer) CreateTablePointer();
  } catch (const std::exception& error) {
    Log += platform::Format("Error exporting table. Cannot create table due to error: %s\r\n", std::string(error.what()));
    return false;
  }
  try {
    DestinationTable.Open();
    // Required is cleared on both the definitions and the field objects, so those flags do not
    // refuse a record with empty values.
    for (std::int32_t i = 0; i < DestinationTable.FieldDefs().Count(); ++i)
      DestinationTable.FieldDefs()[i].Required = false;
    for (std::int32_t i = 0; i < DestinationTable.FieldCount(); ++i) DestinationTable.Fields(i).Required = false;
  } catch (const std::exception& error) {
    Log += platform::Format("Error exporting table. Cannot open destination table due to error: %s\r\n",
                            std::string(error.what()));
    return false;
  }

  {
    TCopyBracket bracket(Table, TQXLTableOperation::Export);
    TQXLRepairLog errors;
    bool Continue = true;
    // Here the table is the source and the destination receives its records; the same bracket and
    // progress mapping as the import apply.
    CopyTableData(&Table, Table, DestinationTable, errors, Continue, true, false,
                  ProgressOf(Table, TQXLTableOperation::Export), 0, 100);
    if (!errors.Empty())
      Log += platform::Format("Error exporting table. Cannot copy data due to error: %s\r\n", errors.Text());
  }
  return Log == before;
}

}  // namespace qxl
