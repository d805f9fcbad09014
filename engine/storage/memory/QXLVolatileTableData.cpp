#include "engine/storage/memory/QXLVolatileTableData.h"

#include <mutex>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLPageSavepoint.h"
#include "engine/core/streams/QXLOwningBLOBStream.h"

namespace qxl {

void TQXLVolatileTableData::TearDown() noexcept {
  try {
    EmptyTable(nullptr);
    DeleteAllIndexes(nullptr);
    if (OwnPages()) OwnPages()->ApplyChanges(QXLSystemSessionID);
  } catch (...) {
    // Everything the table holds is in memory or in temporary files that go with it.
  }
  // The indexes use the page manager; they go first.
  FIndexManager.reset();
  SetPageManager(nullptr);
}

void TQXLVolatileTableData::CreateFieldManager(TQXLFieldDefs& FieldDefs) {
  FFieldManager.reset();
  TQXLTableData::CreateFieldManager(FieldDefs);
}

void TQXLVolatileTableData::CreateIndexManager(TQXLIndexDefs& IndexDefs) {
  FIndexManager.reset();
  FIndexManager = std::make_unique<TQXLBaseIndexManager>(this, PageManager(), FIndexFactory);
  TQXLTableData::CreateIndexManager(IndexDefs);
}

void TQXLVolatileTableData::DeleteTable(TQXLCursor* Cursor, bool DesignMode) {
  TQXLTableData::DeleteTable(Cursor, DesignMode);
  if (DesignMode && !FCursorList.empty()) return;
  FDatabaseData->FreeTableData(this);
}

void TQXLVolatileTableData::OpenTable(TQXLCursor* Cursor) {
  SetTableName(Cursor->TableName());
  TQXLTableData::OpenTable(Cursor);
}

void TQXLVolatileTableData::AddIndex(TQXLIndexDef& IndexDef, TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  TQXLTableData::AddIndex(IndexDef, Cursor);
  ApplyOwnPages(Cursor);
}

void TQXLVolatileTableData::DeleteIndex(std::int32_t IndexID, TQXLCursor* Cursor) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  TQXLTableData::DeleteIndex(IndexID, Cursor);
  if (!Cursor) {
    if (OwnPages()) OwnPages()->ApplyChanges(QXLSystemSessionID);
    return;
  }
  ApplyOwnPages(Cursor);
}

void TQXLVolatileTableData::ApplyOwnPages(TQXLCursor* Cursor) {
  if (Cursor) TQXLTableData::ApplyChanges(Cursor->SessionID(), false);
}

void TQXLVolatileTableData::FreeDirectBlobData(TQXLCursor*, std::int32_t, std::uint8_t*,
                                               TQXLPartialTemporaryBLOBDescriptor&, void*& pBlobData) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  QXLMemoryManager().FreeAndNillMem(pBlobData);
}

bool TQXLVolatileTableData::IsBlobField(std::int32_t FieldNo) const {
  if (!FFieldManager || FieldNo < 0 || FieldNo >= FFieldManager->FieldDefs().Count()) return false;
  return IsBlobBaseFieldType(FFieldManager->FieldDefs().GetDef(FieldNo)->BaseFieldType);
}

void TQXLVolatileTableData::CheckBlobField(std::int32_t FieldNo) const {
  if (!IsBlobField(FieldNo))
    throw platform::Exception(platform::Format("Field %d of table '%s' is not a BLOB field", FieldNo, FTableName));
}

std::unique_ptr<TQXLTemporaryStream> TQXLVolatileTableData::NewWorkStream() const {
  return std::make_unique<TQXLTemporaryStream>(DisableTempFiles());
}

std::unique_ptr<TQXLStream> TQXLVolatileTableData::NewBlobStream(std::int32_t FieldNo,
                                                                 std::unique_ptr<TQXLTemporaryStream> Work,
                                                                 std::int32_t NumBlocks,
                                                                 std::int64_t UncompressedSize) const {
  const TQXLFieldDef& Field = *FFieldManager->FieldDefs().GetDef(FieldNo);
  TQXLBLOBDescriptor D;
  D.BlockSize = Field.BLOBBlockSize;
  D.CompressionAlgorithm = Field.BLOBCompressionAlgorithm;
  D.CompressionMode = Field.BLOBCompressionMode;
  if (!Work) return std::make_unique<TQXLOwningBLOBStream>(NewWorkStream(), D, true);
  Work->SetPosition(0);
  D.NumBlocks = NumBlocks;
  D.UncompressedSize = UncompressedSize;
  return std::make_unique<TQXLOwningBLOBStream>(std::move(Work), D, false);
}

namespace {

// Whether the session holds no page change of the manager: every change of
// these tables is applied as soon as it is whole, so a change that starts
// from none is taken back by dropping the session's pages, whose blocks
// still hold the bytes as they were, without a savepoint's copy of each page
// it makes writable.
bool NothingPending(const TQXLPageManager& Pages, std::int32_t SessionID) {
  const TQXLSessionPageInfo* Info = Pages.FindSession(SessionID);
  return !Info || (Info->DirtyPages.Count() == 0 && Info->AddedPageNumbers.ItemCount() == 0 &&
                   Info->RemovedPageNumbers.ItemCount() == 0 && Info->Savepoints.empty());
}

// Takes back the page changes of a change that did not finish: to the
// savepoint when the session had changes before it, else all of them.
class TPageUndo {
public:
  TPageUndo(TQXLPageManager& Pages, std::int32_t SessionID) : FPages(Pages), FSessionID(SessionID) {
    if (!NothingPending(Pages, SessionID)) FSavepoint = std::make_unique<TQXLPageSavepoint>(Pages, SessionID);
  }
  ~TPageUndo() {
    if (FDone || FSavepoint) return;
    try {
      FPages.CancelChanges(FSessionID);
    } catch (...) {
      // The change's own error is the one to report.
    }
  }
  TPageUndo(const TPageUndo&) = delete;
  TPageUndo& operator=(const TPageUndo&) = delete;

  void Release() {
    FDone = true;
    if (FSavepoint) FSavepoint->Release();
  }

private:
  TQXLPageManager& FPages;
  std::int32_t FSessionID;
  // Held apart: GCC 12 at -O1 takes a savepoint in place in an optional for
  // one that may be read before it is made.
  std::unique_ptr<TQXLPageSavepoint> FSavepoint;
  bool FDone = false;
};

}  // namespace

bool TQXLVolatileTableData::ChangeWhole(TQXLCursor* Cursor,
                                        const std::function<bool(const TUndo& Undo)>& Change) {
  std::vector<std::function<void()>> Undos;
  // Declared before the undos run, so that the pages go back after the records.
  TPageUndo Pages(*OwnPages(), Cursor->SessionID());
  // Each undo is tried even when an earlier one fails; the change's own error
  // is the one to report.
  TQXLScopeExit TakeBack([&Undos] {
    for (auto It = Undos.rbegin(); It != Undos.rend(); ++It) QXLRunQuietly(*It);
  });
  if (!Change([&](std::function<void()> Undo) { Undos.push_back(std::move(Undo)); })) return false;
  TakeBack.Dismiss();
  Pages.Release();
  return true;
}

}  // namespace qxl
