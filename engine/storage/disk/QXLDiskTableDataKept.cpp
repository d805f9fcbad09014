// The disk table's managers and files kept from its last close to its next
// open: whether they still describe the table the list names and the
// definitions stored, and letting them go.
#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "engine/storage/files/QXLTableListItem.h"
#include "engine/storage/locks/QXLTableLocksFile.h"

namespace qxl {

bool TQXLDiskTableData::OpenOrKeepTableFiles(TQXLCursor* Cursor, bool Held) {
  SetDisableTempFiles(Cursor->TempFilesDisabled());
  if (Held) return true;
  std::int32_t TableID = -1, MetadataPageNo = -1, MostUpdatedPageNo = -1, LocksPageNo = -1;
  TQXLScopeExit Drop([this] { DropClosedState(); });
  // Another process may have created, renamed or deleted tables since the
  // list was read; under the tables byte the list read now stays true.
  if (TQXLTableListFile* List = Database().TableListFile()) List->Load();
  Database().FindTableListItem(FTableName, TableID, MetadataPageNo, MostUpdatedPageNo, LocksPageNo);
  Drop.Dismiss();
  // A table made again under the name has another identifier and files: what
  // the last close kept is of the one that is gone.
  const bool Same = KeepsClosedState() && !FIsRepairing && TableID == FTableID &&
                    (FDefinitionGiven ? GivenMetadataPageNo : FTableMetadataFile->StartPageNo()) == MetadataPageNo &&
                    (FCountersFileLost ? LostMostUpdatedPageNo : FTableMostUpdatedFile->StartPageNo()) ==
                        MostUpdatedPageNo &&
                    FTableLocksFile && FTableLocksFile->StartPageNo() == LocksPageNo;
  if (Same) return true;
  DropClosedState();
  FTableID = TableID;
  TQXLScopeExit Free([this] { FreeTableFiles(); });
  OpenTableFiles(MetadataPageNo, MostUpdatedPageNo, LocksPageNo);
  Free.Dismiss();
  return false;
}

bool TQXLDiskTableData::MayKeepClosedState() const {
  if (FIsChangingTableList || !FFieldManager || !FIndexManager || !FRecordManager) return false;
  // A repair's rebuild in memory is kept for the copy that reads the table
  // next; a repairing open that found the table sound leaves nothing to keep.
  if (FIsRepairing && !RepairedInMemory()) return false;
  const TQXLIndexDefs& Defs = FIndexManager->IndexDefs();
  for (std::int32_t i = 0; i < Defs.Count(); ++i)
    if (Defs.GetIndexDef(i)->Temporary) return false;
  return true;
}

void TQXLDiskTableData::DropClosedState() {
  if (!FCursorList.empty()) return;
  FreeManagers();
  FreeTableFiles();
  FSchemaVersion = -1;
  FStoredSchemaVersion = -1;
  FLastUsedTableState = -1;
}

bool TQXLDiskTableData::MetadataChanged(std::int32_t SessionID) {
  if (FDefinitionGiven) return false;
  std::int32_t StoredSize = 0, Size = 0;
  TQXLCompressionAlgorithm Algorithm = acaNone;
  bool Changed = false;
  FTableMetadataFile->GetFileSize(SessionID, StoredSize, Size, Algorithm, Changed, true);
  return Changed;
}

}  // namespace qxl
