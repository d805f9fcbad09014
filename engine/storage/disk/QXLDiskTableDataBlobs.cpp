// BLOB values of a disk table: streams over a work stream in the values'
// compressed form, and the caches the BLOB manager keeps per record buffer.
#include <mutex>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/streams/QXLTemporaryStream.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/storage/blobs/QXLDiskBlobManager.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/core/streams/QXLOwningBLOBStream.h"

namespace qxl {

// Raises unless a field manager exists, FieldNo lies in 0..Count-1 and the field's base type is a
// BLOB type; with three fields, FieldNo 3 fails the range test before GetDef is reached.
void TQXLDiskTableData::CheckBlobField(std::int32_t FieldNo) const {
  const bool IsBlob = FFieldManager && FieldNo >= 0 && FieldNo < FFieldManager->FieldDefs().Count() &&
                      qxl::IsBlobBaseFieldType(FFieldManager->FieldDefs().GetDef(FieldNo)->BaseFieldType);
  if (!IsBlob)
    throw platform::Exception(platform::Format("Field %d of table '%s' is not a BLOB field", FieldNo, FTableName));
}

void TQXLDiskTableData::ClearBlobsCacheInRecordBuffer(std::uint8_t* Buffer) {
  // Every entry point here takes the database data's re-entrant lock, so the BLOB manager's
  // per-buffer caches are never changed by two threads at once.
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  // Hands the whole buffer to the inherited clearing routine rather than going field by field.
  ClearBLOBFieldsInRecordBuffer(Buffer);
}

void TQXLDiskTableData::ClearBLOBFieldInRecordBuffer(std::uint8_t* RecordBuffer, std::int32_t FieldNo) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  // A table whose BLOB manager was never built has no cache to drop; false leaves changed values
  // not yet stored in place, unlike the true passed by ClearModifiedBLOBFieldsInRecordBuffer.
  if (FBlobManager) FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, FieldNo, false);
}

void TQXLDiskTableData::ClearModifiedBLOBFieldsInRecordBuffer(std::uint8_t* RecordBuffer) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  // Without a BLOB manager, or with no BLOB fields in the definitions, there is nothing cached to
  // drop.
  if (!FBlobManager || !FFieldManager->BlobFieldsPresent()) return;
  const TQXLFieldDefs& Fields = FFieldManager->FieldDefs();
  // Only fields of a BLOB base type have caches, so other fields are skipped.
  for (std::int32_t FieldNo = 0; FieldNo < Fields.Count(); ++FieldNo)
    if (qxl::IsBlobBaseFieldType(Fields.GetDef(FieldNo)->BaseFieldType))
      FBlobManager->ClearBlobInRecordBuffer(RecordBuffer, FieldNo, true);
}

void TQXLDiskTableData::WriteBLOBFieldToRecordBuffer(TQXLCursor*, std::int32_t FieldNo, TQXLStream& BLOBStream,
                                                     std::uint8_t* Record) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  // The value is taken in its compressed block form, so any other kind of stream is refused rather
  // than converted.
  auto* Blob = dynamic_cast<TQXLCompressedBLOBStream*>(&BLOBStream);
  if (!Blob) throw platform::Exception("A disk table stores BLOB values only from compressed BLOB streams");
  if (!Record)
    throw platform::Exception(platform::Format("No record to store field %d of table '%s' in", FieldNo, FTableName));
  // The stream's Modified flag goes along so the manager knows whether the buffer now holds a
  // changed value.
  Blobs().CopyBlobFromStreamToRecordBuffer(Record, FieldNo, *Blob, Blob->Modified());
}

std::unique_ptr<TQXLStream> TQXLDiskTableData::InternalCreateBlobStream(TQXLCursor* Cursor, bool,
                                                                        std::int32_t FieldNo,
                                                                        TQXLBLOBOpenMode OpenMode,
                                                                        std::uint8_t* Record) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  const TQXLFieldDef& Field = *FFieldManager->FieldDefs().GetDef(FieldNo);
  // Block size 0 is checked before the descriptor is filled, since every block-based read or write
  // depends on it.
  if (Field.BLOBBlockSize == 0) throw EQXLException(20149, "Stream block size = 0 is not allowed");
  TQXLBLOBDescriptor Descriptor;
  Descriptor.BlockSize = Field.BLOBBlockSize;
  Descriptor.CompressionAlgorithm = Field.BLOBCompressionAlgorithm;
  Descriptor.CompressionMode = Field.BLOBCompressionMode;
  Descriptor.StartPosition = 0;
  auto Work = std::make_unique<TQXLTemporaryStream>(DisableTempFiles());
  // A write-mode open, no record buffer, or the field's bit set in the buffer all start an empty
  // stream with zero blocks and zero size, reading nothing from the table.
  if (OpenMode == bomWrite || !Record || qxl::GetBitInBuffer(FieldNo, Record)) {
    Descriptor.NumBlocks = 0;
    Descriptor.UncompressedSize = 0;
    return std::make_unique<qxl::TQXLOwningBLOBStream>(std::move(Work), Descriptor, true);
  }
  // If the copy or the size check raises, the cache the copy filled for this buffer and field is
  // freed; Dismiss keeps it once the stream is built.
  TQXLScopeExit FreeCache([this, Record, FieldNo] { Blobs().FreeBlobCache(Record, FieldNo, true); });
  Blobs().CopyBlobFromRecordBufferToStream(Cursor->SessionID(), Record, FieldNo, Descriptor, *Work);
  // The copy leaves the position at the end; rewinding lets the caller read from the first byte.
  Work->SetPosition(0);
  // The size is known only after the copy fills the descriptor, hence the check here.
  if (Descriptor.UncompressedSize < 0) throw EQXLException(20248, "Invalid blob field size");
  // The work stream moves into the returned stream, which owns it from then on.
  auto Stream = std::make_unique<qxl::TQXLOwningBLOBStream>(std::move(Work), Descriptor, false);
  FreeCache.Dismiss();
  return Stream;
}

void TQXLDiskTableData::GetDirectBlobData(TQXLCursor* Cursor, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                                          TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  const std::uint8_t* Data = nullptr;
  Blobs().GetDirectBlobInfoFromRecordBuffer(Cursor->SessionID(), RecordBuffer, FieldNo, BLOBDescriptor, Data);
  // The cache's own bytes: nobody writes through them, and they stay until
  // FreeDirectBlobData.
  pBlobData = const_cast<std::uint8_t*>(Data);
}

void TQXLDiskTableData::SetDirectBlobData(TQXLCursor*, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                                          TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  // The caller's bytes are passed as read-only data for the manager to record against this buffer
  // and field.
  Blobs().SetDirectBlobInfoFromRecordBuffer(RecordBuffer, FieldNo, BLOBDescriptor,
                                            static_cast<const std::uint8_t*>(pBlobData));
}

void TQXLDiskTableData::FreeDirectBlobData(TQXLCursor*, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                                           TQXLPartialTemporaryBLOBDescriptor&, void*& pBlobData) {
  std::lock_guard Guard(FDatabaseData->CriticalSection());
  Blobs().FreeBlobCache(RecordBuffer, FieldNo, false);
  // Clearing the caller's pointer keeps it from reaching cache memory that was just freed.
  pBlobData = nullptr;
}

}  // namespace qxl
