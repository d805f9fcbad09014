// The table component's cursor kept from one close to the next open: a
// statement's table opened again by the next statement takes the table's
// locks and loads what other processes changed, as any open does, but keeps
// the definitions, their conversions and the fields while the table's
// definitions stay the ones it read.
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {

bool TQXLTable::CloseKeepingHandle() {
  // Open on its own cursor: the handle is the one this component made.
  const bool mayKeep = Active() && State() == dsBrowse && FLocalHandle && FLocalHandle == Handle() &&
                       !FExclusive && !FTemporary && !InMemory() && DefaultFields() && !Filtered() &&
                       !FMasterLink->DataSource();
  {
    TQXLRestore keep(FKeepHandleOnClose, mayKeep);
    Close();
  }
  // The next statement chooses its own order and reads on its own terms.
  FIndexName.clear();
  FFieldsIndex = false;
  SetReadOnOpen(true);
  return FHandleParked;
}

bool TQXLTable::ParkCursorHandle() {
  if (!FKeepHandleOnClose || !FLocalHandle) return false;
  FHandleParked = FLocalHandle->Park();
  return FHandleParked;
}

TQXLCursor* TQXLTable::ReattachParkedHandle() {
  FHandleParked = false;
  MarkCursorForOpen(*FLocalHandle, !ReadOnOpen());
  if (FLocalHandle->Reattach()) {
    DefinitionsAreKept();
    FIndexDefsOutdated = false;
  } else {
    // The fields were made for the definitions that were the table's.
    DropDefaultFields();
    HandleDefinitionsAreFresh();
    ReadIndexDefsFrom(*FLocalHandle);
  }
  TakeReadOnly(FLocalHandle->IsReadOnly());
  return FLocalHandle;
}

void TQXLTable::DestroyCursorHandle() {
  FLocalHandle = nullptr;
  FHandleParked = false;
  TQXLDataSet::DestroyCursorHandle();
}

}  // namespace qxl
