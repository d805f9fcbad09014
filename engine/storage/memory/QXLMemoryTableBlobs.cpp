// BLOB values of a memory table: blocks hung on the records, read through a
// compressed BLOB stream and handed between tables in their compressed form.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/streams/QXLCompressedBLOBStream.h"
#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/storage/memory/QXLMemoryTableData.h"

namespace qxl {

// A record holds each BLOB field as a raw block pointer at the field's memory offset. When the
// field's null bit is set, the pointer bytes are not read at all.
void* TQXLMemoryTableData::BlobOf(const std::uint8_t* RecordBuffer, std::int32_t FieldNo) const {
  if (GetBitInBuffer(FieldNo, RecordBuffer)) return nullptr;
  void* block = nullptr;
  std::memcpy(&block, RecordBuffer + FFieldManager->FieldDefs().GetDef(FieldNo)->MemoryOffset, sizeof block);
  return block;
}

// Sets the null bit exactly when Block is null, so BlobOf and the null bit agree for every field
// this writes.
void TQXLMemoryTableData::SetBlob(std::uint8_t* RecordBuffer, std::int32_t FieldNo, void* Block) const {
  std::memcpy(RecordBuffer + FFieldManager->FieldDefs().GetDef(FieldNo)->MemoryOffset, &Block, sizeof Block);
  SetBitInBuffer(Block == nullptr, FieldNo, RecordBuffer);
}

// Fields that are not BLOBs, and NULL BLOB fields, add nothing. A record with two BLOB fields, one
// of them NULL, gives a vector of one block.
std::vector<void*> TQXLMemoryTableData::BlobsOf(const std::uint8_t* RecordBuffer) const {
  std::vector<void*> blocks;
  if (!RecordBuffer || !FFieldManager) return blocks;
  for (std::int32_t i = 0; i < FFieldManager->FieldDefs().Count(); ++i)
    if (IsBlobField(i))
      if (void* b = BlobOf(RecordBuffer, i)) blocks.push_back(b);
  return blocks;
}

void TQXLMemoryTableData::ClearBLOBFieldInRecordBuffer(std::uint8_t* RecordBuffer, std::int32_t FieldNo) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // A field that is not a BLOB, or is already NULL, leaves the buffer untouched.
  if (!IsBlobField(FieldNo) || GetBitInBuffer(FieldNo, RecordBuffer)) return;
  void* block = BlobOf(RecordBuffer, FieldNo);
  if (!block) throw EQXLException(10118, "Nil pointer occured");
  // A block a stored record still names stays: an edit may yet be cancelled.
  FBlobBlocks.Discard(block);
  // The field is NULL afterwards whether or not the block was discarded.
  SetBlob(RecordBuffer, FieldNo, nullptr);
}

void TQXLMemoryTableData::WriteBLOBFieldToRecordBuffer(TQXLCursor*, std::int32_t FieldNo, TQXLStream& BLOBStream,
                                                       std::uint8_t* Record) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // An unmodified stream leaves the stored value as it is.
  if (!BLOBStream.Modified()) return;
  CheckBlobField(FieldNo);
  if (!Record) throw EQXLException(10118, "Nil pointer occured");
  auto* blob = dynamic_cast<TQXLCompressedBLOBStream*>(&BLOBStream);
  if (!blob) throw platform::Exception("A memory table stores BLOB values only from compressed BLOB streams");
  // An empty value is stored as NULL rather than as an empty block.
  if (blob->GetSize() == 0) {
    ClearBLOBFieldInRecordBuffer(Record, FieldNo);
    return;
  }
  TQXLStream& compressed = blob->CompressedStream();
  const std::int64_t size = compressed.Size();
  const TQXLBLOBDescriptor& d = blob->BLOBDescriptor();
  // The new block records the block count and the uncompressed size from the stream's descriptor,
  // and the compressed size; the static accessors read these back. The compressed bytes start
  // after HeadSize.
  std::uint8_t* block = FBlobBlocks.New(static_cast<std::int32_t>(d.NumBlocks), d.UncompressedSize, size);
  compressed.SetPosition(0);
  std::int64_t done = 0;
  while (done < size) {
    // Each read takes at most DefaultBlockSize bytes. A value of two and a half blocks reads two
    // full chunks and then a half one; a short read ends the loop early.
    const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(size - done, TQXLStream::DefaultBlockSize));
    const std::int32_t got = compressed.Read(block + TQXLMemoryBlobBlocks::HeadSize + done, chunk);
    done += got;
    if (got < chunk) break;
  }
  // On a short stream the new block is discarded and the field keeps its former value.
  if (done < size) {
    FBlobBlocks.Discard(block);
    throw EQXLException(10117, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {std::int64_t{0}, size, size, done});
  }
  // The former value goes only once the new one is complete.
  ClearBLOBFieldInRecordBuffer(Record, FieldNo);
  SetBlob(Record, FieldNo, block);
}

std::unique_ptr<TQXLStream> TQXLMemoryTableData::InternalCreateBlobStream(TQXLCursor*, bool, std::int32_t FieldNo,
                                                                          TQXLBLOBOpenMode OpenMode,
                                                                          std::uint8_t* Record) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  const TQXLFieldDef& field = *FFieldManager->FieldDefs().GetDef(FieldNo);
  // A field with a block size of zero is refused before any stream is made.
  if (field.BLOBBlockSize == 0) throw EQXLException(10420, "Stream block size = 0 is not allowed");
  // Write mode, a missing record or a NULL field each yield an empty stream with zero blocks and
  // zero size.
  if (OpenMode == bomWrite || !Record || GetBitInBuffer(FieldNo, Record)) return NewBlobStream(FieldNo, nullptr, 0, 0);
  const void* block = BlobOf(Record, FieldNo);
  // A copy that outlived its record's value names a block that is gone.
  if (!block || !FBlobBlocks.Contains(block)) throw EQXLException(10112, "Nil pointer occured");
  // The stored compressed bytes are copied into a fresh work stream, chunk by chunk, so the
  // returned stream does not read from the block itself.
  const std::int64_t size = TQXLMemoryBlobBlocks::CompressedSize(block);
  const std::uint8_t* bytes = TQXLMemoryBlobBlocks::CompressedBytes(block);
  std::unique_ptr<TQXLTemporaryStream> work = NewWorkStream();
  for (std::int64_t done = 0; done < size;) {
    const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(size - done, TQXLStream::DefaultBlockSize));
    // done advances by what Write reports for each chunk.
    done += work->Write(bytes + done, chunk);
  }
  return NewBlobStream(FieldNo, std::move(work), TQXLMemoryBlobBlocks::NumBlocks(block),
                       TQXLMemoryBlobBlocks::UncompressedSize(block));
}

void TQXLMemoryTableData::GetDirectBlobData(TQXLCursor*, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                                            TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  // The outputs are reset first, so a NULL field returns an empty descriptor and a null pointer.
  BLOBDescriptor = TQXLPartialTemporaryBLOBDescriptor{};
  pBlobData = nullptr;
  if (GetBitInBuffer(FieldNo, RecordBuffer)) return;
  const void* block = BlobOf(RecordBuffer, FieldNo);
  if (!block || !FBlobBlocks.Contains(block)) throw EQXLException(10511, "Nil pointer occured");
  BLOBDescriptor.NumBlocks = TQXLMemoryBlobBlocks::NumBlocks(block);
  BLOBDescriptor.UncompressedSize = TQXLMemoryBlobBlocks::UncompressedSize(block);
  BLOBDescriptor.CompressedSize = TQXLMemoryBlobBlocks::CompressedSize(block);
  // A block with no compressed bytes gets no buffer, and pBlobData stays null.
  if (BLOBDescriptor.CompressedSize <= 0) return;
  // The caller receives a separate copy taken from the engine's memory manager, not a pointer into
  // the block.
  pBlobData = QXLMemoryManager().GetMem(BLOBDescriptor.CompressedSize);
  std::memcpy(pBlobData, TQXLMemoryBlobBlocks::CompressedBytes(block),
              static_cast<std::size_t>(BLOBDescriptor.CompressedSize));
}

void TQXLMemoryTableData::SetDirectBlobData(TQXLCursor*, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                                            TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  // A descriptor with no compressed size, or no data, clears the field to NULL.
  if (BLOBDescriptor.CompressedSize <= 0 || !pBlobData) {
    ClearBLOBFieldInRecordBuffer(RecordBuffer, FieldNo);
    return;
  }
  std::uint8_t* block =
      FBlobBlocks.New(BLOBDescriptor.NumBlocks, BLOBDescriptor.UncompressedSize, BLOBDescriptor.CompressedSize);
  std::memcpy(block + TQXLMemoryBlobBlocks::HeadSize, pBlobData, static_cast<std::size_t>(BLOBDescriptor.CompressedSize));
  // The new block is filled before the former value is cleared, the same order
  // WriteBLOBFieldToRecordBuffer uses.
  ClearBLOBFieldInRecordBuffer(RecordBuffer, FieldNo);
  SetBlob(RecordBuffer, FieldNo, block);
}

}  // namespace qxl
