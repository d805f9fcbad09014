// The BLOB streams of the local cursor's records: any number of readers of
// a field beside at most one writer, whose content goes into the record
// buffer the stream's close is given.
#include <memory>
#include <mutex>

#include "engine/core/streams/QXLCompressedBLOBStream.h"
#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLLocalBLOBStream.h"
#include "engine/datasets/QXLLocalCursor.h"

namespace qxl {

namespace {

constexpr const char* InvalidFieldNo = "Invalid field number - FieldNo = %d, FieldCount = %d";

bool IsWriting(TQXLBLOBOpenMode Mode) { return Mode == bomWrite || Mode == bomReadWrite; }

}  // namespace

TQXLLocalBLOBStream& TQXLLocalCursor::BlobEntry(std::size_t At) const {
  // The base cursor keeps its streams as plain streams; this cursor puts
  // only its own entries there, and a stranger is a broken list.
  auto* entry = dynamic_cast<TQXLLocalBLOBStream*>(FBLOBStreams.at(At).get());
  if (!entry) throw EQXLException(10120, "Nil pointer occured");
  return *entry;
}

TQXLStream* TQXLLocalCursor::InternalCreateBlobStream(bool ToInsert, bool ToEdit, std::int32_t FieldNo,
                                                      TQXLBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer,
                                                      std::uint8_t* Record) {
  return OpenBlob(ToInsert, ToEdit, FieldNo, true, OpenMode, CanDoGetRecordBuffer, Record);
}

TQXLStream* TQXLLocalCursor::OpenFieldBLOBForRead(std::int32_t FieldNo, std::uint8_t* Record) {
  return OpenBlob(false, false, FieldNo, false, bomRead, false, Record);
}

TQXLStream* TQXLLocalCursor::OpenBlob(bool ToInsert, bool ToEdit, std::int32_t FieldNo, bool Shown,
                                      TQXLBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer, std::uint8_t* Record) {
  if (!FTableData) throw EQXLException(10113, "Nil pointer occured");
  std::lock_guard guard(Database().CriticalSection());
  FErrorCode = 0;
  TQXLTableData* shared = SharedTable();
  // The caller learns why there is no stream: a content read or written
  // without the table's lock would be lost or wrong.
  if (shared && !LockTable(ltS, BlobLockTries, BlobLockDelayMS, true)) {
    FErrorCode = -13;
    return nullptr;
  }
  const TQXLScopeExit unlock([this, shared] {
    if (shared) UnlockTable(ltS, false);
  });
  if (!ToInsert && !ToEdit && CanDoGetRecordBuffer && FBLOBStreams.empty()) {
    const std::unique_ptr<TQXLCursorPosition> position = SavePosition();
    const TQXLGetRecordResult read = Table().GetRecordBuffer(this, grmCurrent, Record);
    RestorePosition(*position);
    if (read != grrOK) return nullptr;
  }
  const TQXLFieldDefs* list = Shown ? FVisibleFieldDefs.get() : FFieldDefs.get();
  const std::int32_t count = list ? list->Count() : 0;
  if (FieldNo < 0 || FieldNo >= count) throw EQXLException(10110, InvalidFieldNo, {FieldNo, count});
  const std::int32_t field = Shown ? list->GetDef(FieldNo)->FieldNoReference : FieldNo;
  if (IsWriting(OpenMode))
    for (std::size_t i = 0; i < FBLOBStreams.size(); ++i)
      if (BlobEntry(i).FieldNo() == field && IsWriting(BlobEntry(i).OpenMode()))
        throw EQXLException(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s",
                            {FieldNo, FFieldDefs->GetDef(field)->Name});
  std::unique_ptr<TQXLStream> made = Table().InternalCreateBlobStream(this, ToInsert, field, OpenMode, Record);
  if (!made) return nullptr;
  // The engine slot answers a plain stream; every engine makes a compressed
  // one, and anything else is refused rather than misread.
  auto* compressed = dynamic_cast<TQXLCompressedBLOBStream*>(made.get());
  if (!compressed) throw EQXLException(10114, "Nil pointer occured");
  made.release();
  auto entry = std::make_unique<TQXLLocalBLOBStream>(std::unique_ptr<TQXLCompressedBLOBStream>(compressed), nullptr,
                                                     this, OpenMode, field);
  FBLOBStreams.push_back(std::move(entry));
  return FBLOBStreams.back().get();
}

// The entry leaves the list before anything of it can fail, so that a
// failed store never leaves a stream half closed in the list.
void TQXLLocalCursor::CloseBlobEntry(std::size_t At, std::uint8_t* Record) {
  std::unique_ptr<TQXLStream> owned = std::move(FBLOBStreams.at(At));
  FBLOBStreams.erase(FBLOBStreams.begin() + static_cast<std::ptrdiff_t>(At));
  auto& entry = static_cast<TQXLLocalBLOBStream&>(*owned);
  if (IsWriting(entry.OpenMode())) {
    // The table stores only a value that was written to.
    entry.TemporaryStream().SetModified(entry.Modified());
    Table().WriteBLOBFieldToRecordBuffer(this, entry.FieldNo(), entry.TemporaryStream(), Record);
  }
  else if (!entry.Modified() && Record)
    Table().ClearUnmodifiedBLOBField(Record, entry.FieldNo());
}

void TQXLLocalCursor::InternalCloseBLOB(std::int32_t FieldNo, std::uint8_t* Record) {
  if (!FTableData) throw EQXLException(10119, "Nil pointer occured");
  std::lock_guard guard(Database().CriticalSection());
  const std::int32_t visible = FVisibleFieldDefs ? FVisibleFieldDefs->Count() : 0;
  if (FieldNo < 0 || FieldNo >= visible) throw EQXLException(10118, InvalidFieldNo, {FieldNo, visible});
  CloseBlobsOfField(FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference, Record);
}

void TQXLLocalCursor::CloseFieldBLOB(std::int32_t FieldNo, std::uint8_t* Record) {
  if (!FTableData) throw EQXLException(10119, "Nil pointer occured");
  std::lock_guard guard(Database().CriticalSection());
  CloseBlobsOfField(FieldNo, Record);
}

void TQXLLocalCursor::CloseBlobsOfField(std::int32_t Field, std::uint8_t* Record) {
  for (std::size_t i = 0; i < FBLOBStreams.size();) {
    if (BlobEntry(i).FieldNo() == Field)
      CloseBlobEntry(i, Record);
    else
      ++i;
  }
}

void TQXLLocalCursor::ClearBLOBStreams(bool WriteOnly, std::uint8_t* Record) {
  for (std::size_t i = 0; i < FBLOBStreams.size();) {
    if (!WriteOnly || IsWriting(BlobEntry(i).OpenMode()))
      CloseBlobEntry(i, Record);
    else
      ++i;
  }
}

}  // namespace qxl
