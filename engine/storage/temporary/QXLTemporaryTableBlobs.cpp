// BLOB values of a temporary table: appended to the table's BLOB file, each
// as its compressed-form descriptor and compressed bytes; a record's field
// holds the value's offset. Nothing is reclaimed before the file goes.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/streams/QXLCompressedBLOBStream.h"
#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/streams/QXLMemoryStream.h"
#include "engine/core/containers/QXLOwnedBlock.h"
#include "engine/core/streams/QXLTemporaryStream.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/storage/temporary/QXLTemporaryTableData.h"

namespace qxl {

namespace {

// Each stored value begins with this descriptor, written and read as its raw bytes.
constexpr std::int32_t DescriptorSize = sizeof(TQXLPartialTemporaryBLOBDescriptor);
constexpr std::int64_t MemoryBLOBFileSize = 1048576;

// Copies Count bytes in chunks of at most the default block size, so a large value never needs a
// buffer of its full size. Example: 2.5 blocks take three reads and writes. A Count of 0 copies
// nothing.
void CopyStream(TQXLStream& From, TQXLStream& To, std::int64_t Count, std::int32_t Code) {
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(Count, TQXLStream::DefaultBlockSize)));
  for (std::int64_t done = 0; done < Count;) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(Count - done, TQXLStream::DefaultBlockSize));
    ReadBufferFromStream(chunk.data(), n, From, Code);
    WriteBufferToStream(chunk.data(), n, To, Code);
    done += n;
  }
}

}  // namespace

// A table without BLOB fields gets no BLOB file, so the calls that go through CheckedBLOBFile
// raise their nil code for it.
void TQXLTemporaryTableData::CreateBLOBFile() {
  FBLOBFile.reset();
  if (!FFieldManager || !FFieldManager->BlobFieldsPresent()) return;
  if (DisableTempFiles()) {
    FBLOBFile = std::make_unique<TQXLMemoryStream>(nullptr, MemoryBLOBFileSize);
  } else {
    FBLOBFile = std::make_unique<TQXLTemporaryStream>(false);
  }
}

TQXLStream& TQXLTemporaryTableData::CheckedBLOBFile(std::int32_t NilCode) const {
  if (!FBLOBFile) throw EQXLException(NilCode, "Nil pointer occured");
  return *FBLOBFile;
}

std::int64_t TQXLTemporaryTableData::OffsetOf(const std::uint8_t* RecordBuffer, std::int32_t FieldNo) const {
  std::int64_t offset;
  std::memcpy(&offset, RecordBuffer + FFieldManager->FieldDefs().GetDef(FieldNo)->MemoryOffset, sizeof offset);
  return offset;
}

void TQXLTemporaryTableData::AppendValue(std::uint8_t* RecordBuffer, std::int32_t FieldNo,
                                         const TQXLPartialTemporaryBLOBDescriptor& D, TQXLStream* Source,
                                         const void* Bytes, std::int32_t SeekCode, std::int32_t WriteCode) {
  TQXLStream& file = *FBLOBFile;
  // New values always go at the end, whatever position an earlier read left, so the offset of the
  // value is the file's current size.
  const std::int64_t offset = file.Size();
  SetStreamPosition(file, SeekCode, offset);
  WriteBufferToStream(&D, DescriptorSize, file, WriteCode);
  if (Source) {
    // The source is read from its start, and exactly CompressedSize bytes of it are copied, as the
    // descriptor states.
    Source->SetPosition(0);
    CopyStream(*Source, file, D.CompressedSize, WriteCode);
  } else {
    for (std::int64_t done = 0; done < D.CompressedSize;) {
      const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(D.CompressedSize - done, TQXLStream::DefaultBlockSize));
      WriteBufferToStream(static_cast<const std::uint8_t*>(Bytes) + done, n, file, WriteCode);
      done += n;
    }
  }
  // The field keeps the value's file offset. Clearing the field's bit marks it as holding a stored
  // value rather than an empty one.
  std::memcpy(RecordBuffer + FFieldManager->FieldDefs().GetDef(FieldNo)->MemoryOffset, &offset, sizeof offset);
  SetBitInBuffer(false, FieldNo, RecordBuffer);
}

TQXLPartialTemporaryBLOBDescriptor TQXLTemporaryTableData::ReadDescriptor(std::int64_t Offset, std::int32_t SeekCode,
                                                                           std::int32_t ReadCode) const {
  TQXLStream& file = *FBLOBFile;
  SetStreamPosition(file, SeekCode, Offset);
  TQXLPartialTemporaryBLOBDescriptor d;
  ReadBufferFromStream(&d, DescriptorSize, file, ReadCode);
  // A damaged offset or descriptor must not size a buffer past the file.
  if (d.CompressedSize < 0 || d.CompressedSize > file.Size() - file.Position())
    throw EQXLException(ReadCode, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {file.Position(), file.Size(), d.CompressedSize, std::int64_t{0}});
  return d;
}

void TQXLTemporaryTableData::WriteBLOBFieldToRecordBuffer(TQXLCursor*, std::int32_t FieldNo, TQXLStream& BLOBStream,
                                                          std::uint8_t* Record) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  // The file is checked before the Modified test, so a table without a BLOB file raises 10144 even
  // for an unchanged value.
  CheckedBLOBFile(10144);
  // An unchanged stream leaves the field's stored offset and bit as they are.
  if (!BLOBStream.Modified()) return;
  CheckBlobField(FieldNo);
  if (!Record) throw EQXLException(10144, "Nil pointer occured");
  auto* blob = dynamic_cast<TQXLCompressedBLOBStream*>(&BLOBStream);
  if (!blob) throw platform::Exception("A temporary table stores BLOB values only from compressed BLOB streams");
  // An empty value is stored only as the field's bit; nothing is appended to the file.
  if (blob->GetSize() == 0) {
    SetBitInBuffer(true, FieldNo, Record);
    return;
  }
  TQXLPartialTemporaryBLOBDescriptor d;
  d.NumBlocks = static_cast<std::int32_t>(blob->BLOBDescriptor().NumBlocks);
  d.UncompressedSize = blob->BLOBDescriptor().UncompressedSize;
  // The descriptor records the size of the compressed stream, which is exactly what AppendValue
  // copies.
  d.CompressedSize = blob->CompressedStream().Size();
  AppendValue(Record, FieldNo, d, &blob->CompressedStream(), nullptr, 10422, 10145);
}

std::unique_ptr<TQXLStream> TQXLTemporaryTableData::InternalCreateBlobStream(TQXLCursor*, bool ToInsert,
                                                                             std::int32_t FieldNo,
                                                                             TQXLBLOBOpenMode OpenMode,
                                                                             std::uint8_t* Record) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  CheckedBLOBFile(10140);
  CheckBlobField(FieldNo);
  // Inserts, write opens, a missing record and a field marked empty all start from an empty
  // stream. Only a read of a stored value loads bytes from the file.
  if (ToInsert || OpenMode == bomWrite || !Record || GetBitInBuffer(FieldNo, Record))
    return NewBlobStream(FieldNo, nullptr, 0, 0);
  const TQXLPartialTemporaryBLOBDescriptor stored = ReadDescriptor(OffsetOf(Record, FieldNo), 10141, 10142);
  std::unique_ptr<TQXLTemporaryStream> work = NewWorkStream();
  // ReadDescriptor leaves the file just after the descriptor, so this copies the value's
  // compressed bytes into the work stream that the new BLOB stream takes over.
  CopyStream(*FBLOBFile, *work, stored.CompressedSize, 10142);
  return NewBlobStream(FieldNo, std::move(work), stored.NumBlocks, stored.UncompressedSize);
}

void TQXLTemporaryTableData::GetDirectBlobData(TQXLCursor*, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                                               TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  CheckBlobField(FieldNo);
  // The outputs are cleared first, so an empty field returns a zero descriptor and no data.
  BLOBDescriptor = TQXLPartialTemporaryBLOBDescriptor{};
  pBlobData = nullptr;
  if (GetBitInBuffer(FieldNo, RecordBuffer)) return;
  TQXLStream& file = CheckedBLOBFile(10509);
  // The position is restored at the end, so on success the file is left where the call found it. A
  // raise leaves it moved.
  const std::int64_t before = file.Position();
  BLOBDescriptor = ReadDescriptor(OffsetOf(RecordBuffer, FieldNo), 10509, 10510);
  if (BLOBDescriptor.CompressedSize > 0) {
    // The block stays owned here until every byte has been read, so a read error frees it. After
    // that, ownership passes to the caller through pBlobData.
    TQXLOwnedBlock data(QXLMemoryManager().GetMem(BLOBDescriptor.CompressedSize));
    for (std::int64_t done = 0; done < BLOBDescriptor.CompressedSize;) {
      const auto n = static_cast<std::int32_t>(
          std::min<std::int64_t>(BLOBDescriptor.CompressedSize - done, TQXLStream::DefaultBlockSize));
      ReadBufferFromStream(static_cast<std::uint8_t*>(data.get()) + done, n, file, 10510);
      done += n;
    }
    pBlobData = data.release();
  }
  file.SetPosition(before);
}

void TQXLTemporaryTableData::SetDirectBlobData(TQXLCursor*, std::int32_t FieldNo, std::uint8_t* RecordBuffer,
                                               TQXLPartialTemporaryBLOBDescriptor& BLOBDescriptor, void*& pBlobData) {
  std::lock_guard guard(FDatabaseData->CriticalSection());
  CheckedBLOBFile(10506);
  CheckBlobField(FieldNo);
  // A value with no uncompressed bytes, no compressed bytes or no data is stored as an empty
  // field.
  if (BLOBDescriptor.UncompressedSize == 0 || BLOBDescriptor.CompressedSize <= 0 || !pBlobData) {
    SetBitInBuffer(true, FieldNo, RecordBuffer);
    return;
  }
  // The caller's bytes are written in default-size chunks. pBlobData is neither freed nor changed
  // here.
  AppendValue(RecordBuffer, FieldNo, BLOBDescriptor, nullptr, pBlobData, 10507, 10508);
}

}  // namespace qxl
