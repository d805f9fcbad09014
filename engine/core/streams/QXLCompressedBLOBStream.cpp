/*
 * Presents a BLOB stored inside another stream as a stream of its own, either as raw bytes at a
 * start offset or as a chain of compressed blocks. In compressed form, each block is a fixed-size
 * header followed by its compressed bytes, and the next header follows directly. Every block
 * except the last holds exactly one block size of data. Headers are loaded and checked once into
 * FHeaders; reads then go through a one-block cache that decompresses on demand. Writes only
 * append, completing the partial last block and then adding new blocks, and a partial last block
 * stays pending in the cache until Flush stores it. The descriptor is kept in step with every size
 * change, so owners can persist it.
 */
#include "engine/core/streams/QXLCompressedBLOBStream.h"

#include <algorithm>
#include <cstring>

#include "engine/coding/Crc32.h"
#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"

namespace qxl {

namespace {

// Stored length of one block header; a block occupies this many bytes plus its CompressedSize.
constexpr std::int32_t kHeaderSize = TQXLCompressedStreamBlockHeader::StoredSize;
constexpr const char* kCannotSetPosition = "Cannot set stream position to %d. Position = %d, Size = %d";
constexpr const char* kSizeTooSmall = "Stream size = %d too small. Should be at least = %d";
constexpr const char* kInvalidSize = "Invalid stream size = %d. Should be = %d";

}  // namespace

// ToCreate starts an empty BLOB at the start position; ToRepair makes loading keep the sound
// leading part of a damaged BLOB instead of throwing.
TQXLCompressedBLOBStream::TQXLCompressedBLOBStream(TQXLStream& Stream, const TQXLBLOBDescriptor& BLOBDescriptor,
                                                   bool ToCreate, bool ToRepair)
    : FRepair(ToRepair),
      FCompressionMode(BLOBDescriptor.CompressionMode),
      FCompressionAlgorithm(BLOBDescriptor.CompressionAlgorithm),
      FCompressedStream(Stream),
      FBLOBDescriptor(BLOBDescriptor) {
  // Every later position is the start plus a non-negative offset; a negative
  // start is damage, whatever the underlying stream would make of it.
  if (BLOBDescriptor.StartPosition < 0)
    throw EQXLException(10103, kCannotSetPosition, {BLOBDescriptor.StartPosition, Stream.Position(), Stream.Size()});
  // Both Init methods require the underlying stream to sit exactly at the start position.
  qxl::SetStreamPosition(Stream, 10103, BLOBDescriptor.StartPosition);
  SetBlockSize(BLOBDescriptor.BlockSize);
  // Set before the Init call because both Init paths compare the underlying position against it.
  FStartPosition = BLOBDescriptor.StartPosition;
  if (Compressed())
    InitCompressedStream(ToCreate);
  else
    InitUncompressedStream(ToCreate);
}

// Stores a pending partial last block so appended data is not lost when the stream is destroyed.
TQXLCompressedBLOBStream::~TQXLCompressedBLOBStream() {
  try {
    Flush();
  } catch (const std::exception&) {
    // A destructor has nobody to raise to; owners that must know call Flush first.
  }
}

void TQXLCompressedBLOBStream::Flush() {
  // Only a pending cache holds bytes that are not yet in the underlying stream; a clean cache is
  // just a copy.
  if (!FCachePending) return;
  StoreBlock(FCachedBlockNo, FCache.data(), static_cast<std::int32_t>(FCache.size()));
  FCachePending = false;
}

// The returned reference stays valid only until the cache next changes, because every caller reads
// it from FCache.
const std::vector<std::uint8_t>& TQXLCompressedBLOBStream::CachedBlock(std::int64_t BlockNo) {
  if (FCachedBlockNo == BlockNo) return FCache;
  // The cache holds one block, so a pending block must be stored before it is replaced.
  Flush();
  // Decompressing into a local first means that a throw leaves FCache and FCachedBlockNo still
  // describing the same block.
  std::vector<std::uint8_t> data = DecompressBlock(BlockNo);
  FCache = std::move(data);
  FCachedBlockNo = BlockNo;
  return FCache;
}

// Discards without storing, so any pending bytes are lost; callers flush first, or overwrite the
// cache at once.
void TQXLCompressedBLOBStream::DropCache() {
  FCachedBlockNo = -1;
  FCachePending = false;
  FCache.clear();
}

void TQXLCompressedBLOBStream::InitUncompressedStream(bool ToCreate) {
  TQXLStream& s = FCompressedStream;
  if (s.Position() != FStartPosition)
    throw EQXLException(10079, kCannotSetPosition, {FStartPosition, s.Position(), s.Size()});
  if (ToCreate) {
    FBLOBDescriptor.UncompressedSize = 0;
  } else {
    const std::int64_t size = FBLOBDescriptor.UncompressedSize;
    // Clamped at zero so a start past the end counts as no bytes. For example, with start 100,
    // stream size 150 and a stored size of 80, 50 bytes are available.
    const std::int64_t available = std::max<std::int64_t>(s.Size() - FStartPosition, 0);
    if (size < 0) throw EQXLException(10081, "Invalid BLOB size = %d", {size});
    if (size > available) {
      if (!FRepair) throw EQXLException(10081, kSizeTooSmall, {s.Size(), qxl::SaturatedAdd(FStartPosition, size)});
      // Repair keeps the bytes that are there.
      FBLOBDescriptor.UncompressedSize = available;
    }
  }
  // Raw bytes take the same room in both measures.
  FUncompressedSize = FCompressedSize = FBLOBDescriptor.UncompressedSize;
}

void TQXLCompressedBLOBStream::InitCompressedStream(bool ToCreate) {
  if (ToCreate) {
    // A zero block size on creation means the default for the compression mode.
    if (FBLOBDescriptor.BlockSize == 0) FBLOBDescriptor.BlockSize = DefaultBlockSize(FCompressionMode);
    // With no blocks recorded, LoadBlockHeaders reads nothing and the new BLOB starts empty.
    FBLOBDescriptor.NumBlocks = 0;
    FBLOBDescriptor.UncompressedSize = 0;
  }
  SetBlockSize(FBLOBDescriptor.BlockSize);
  if (BlockSize() <= 0) throw EQXLException(10080, "Invalid block size = %d", {BlockSize()});
  FUncompressedSize = FCompressedSize = 0;
  LoadBlockHeaders();
  FPosition = 0;
}

// Returns nullopt_t so that ReadSoundHeader can return its result directly as an empty optional.
std::nullopt_t TQXLCompressedBLOBStream::StopLoading(std::int64_t NumLoaded, std::int32_t Code, const char* Message,
                                                     std::initializer_list<platform::FormatArg> Args) {
  if (!FRepair) throw EQXLException(Code, Message, Args);
  // In repair mode the descriptor is cut back to the blocks accepted so far, and its size becomes
  // the sum of their uncompressed sizes.
  FBLOBDescriptor.NumBlocks = NumLoaded;
  FHeaders.SetSize(NumLoaded);
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
  return std::nullopt;
}

// Every header is checked against the block size and the stream before it is
// trusted, so that a damaged BLOB can neither make a read run past a block
// nor have a buffer sized from a stray number.
void TQXLCompressedBLOBStream::LoadBlockHeaders() {
  FUncompressedSize = FCompressedSize = 0;
  TQXLStream& s = FCompressedStream;
  if (s.Position() != FStartPosition)
    throw EQXLException(10080, kCannotSetPosition, {FStartPosition, s.Position(), s.Size()});
  FHeaders.SetSize(0);
  const std::int64_t numBlocks = FBLOBDescriptor.NumBlocks;
  if (numBlocks < 0) throw EQXLException(10080, "Invalid number of blocks = %d", {numBlocks});
  const std::int64_t size = s.Size();
  for (std::int64_t i = 0; i < numBlocks; ++i) {
    // Each header's stream position is kept beside it, because DecompressBlock and StoreBlock seek
    // by it.
    const std::int64_t p = s.Position();
    const auto h = ReadSoundHeader(i, p, size);
    // Only reached in repair mode, after StopLoading has already trimmed the descriptor and
    // headers.
    if (!h) return;
    FUncompressedSize += h->UncompressedSize;
    FCompressedSize += h->CompressedSize;
    FHeaders.AppendItem(*h, p);
    // The next header is found from this block's offset and not from where the header read left
    // the stream.
    qxl::SetStreamPosition(s, 10083, p + h->OffsetToNextHeader);
  }
}

std::optional<TQXLCompressedStreamBlockHeader> TQXLCompressedBLOBStream::ReadSoundHeader(std::int64_t BlockNo,
                                                                                         std::int64_t P,
                                                                                         std::int64_t StreamSize) {
  // Written as a subtraction so that a position near the top of the range cannot overflow.
  if (StreamSize - P < kHeaderSize)
    return StopLoading(BlockNo, 10082, kSizeTooSmall, {StreamSize, qxl::SaturatedAdd(P, kHeaderSize)});
  std::uint8_t bytes[kHeaderSize];
  // Reading the header moves the underlying stream past it.
  qxl::ReadBufferFromStream(bytes, kHeaderSize, FCompressedStream, 10082);
  const auto h = TQXLCompressedStreamBlockHeader::Decode(bytes);

  // The offset must equal header plus data, so blocks are packed with no gaps, and the widening
  // keeps that sum from overflowing 32 bits.
  if (h.CompressedSize < 1 || h.OffsetToNextHeader != std::int64_t{h.CompressedSize} + kHeaderSize)
    return StopLoading(BlockNo, 10083, kCannotSetPosition, {qxl::SaturatedAdd(P, h.OffsetToNextHeader), P, StreamSize});
  // With a block size of 4096 and 3 blocks, blocks 0 and 1 must each hold exactly 4096 bytes, and
  // block 2 must hold 1 to 4096.
  const bool last = BlockNo == FBLOBDescriptor.NumBlocks - 1;
  if (last ? (h.UncompressedSize < 1 || h.UncompressedSize > BlockSize()) : h.UncompressedSize != BlockSize())
    return StopLoading(BlockNo, 10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                       {BlockSize(), h.UncompressedSize});
  // Ensures the compressed bytes lie wholly inside the stream, so DecompressBlock never sizes a
  // buffer that reads past the end.
  if (StreamSize - P - kHeaderSize < h.CompressedSize)
    return StopLoading(BlockNo, 10082, kSizeTooSmall, {StreamSize, qxl::SaturatedAdd(P, h.OffsetToNextHeader)});
  return h;
}

// Fills the uncompressed size, the CRC and the compressed size of Header, and leaves
// OffsetToNextHeader to the caller.
std::vector<std::uint8_t> TQXLCompressedBLOBStream::CompressBlock(const std::uint8_t* Buffer, std::int32_t Size,
                                                                  TQXLCompressedStreamBlockHeader& Header) const {
  Header.UncompressedSize = Size;
  // The CRC is taken over the uncompressed bytes, starting from 0, which matches the check in
  // DecompressBlock.
  Header.Crc32 = qxl::UpdateCrc32(0, Buffer, static_cast<std::uint32_t>(Size));
  std::vector<std::uint8_t> out;
  std::int32_t outSize = 0;
  if (!qxl::CompressBuffer(FCompressionAlgorithm, FCompressionMode, Buffer, Size, out, outSize))
    throw EQXLException(10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                        {int{FCompressionAlgorithm}, int{FCompressionMode}, Size, outSize});
  // Trims the vector to the length that CompressBuffer reported.
  out.resize(static_cast<std::size_t>(outSize));
  Header.CompressedSize = outSize;
  return out;
}

std::vector<std::uint8_t> TQXLCompressedBLOBStream::DecompressBlock(std::int64_t BlockNo) {
  // Sizes come from the header table checked at load time and not from a fresh read of the stored
  // header.
  const TQXLCompressedStreamBlockHeader h = FHeaders.Item(BlockNo);
  // Skips the stored header to reach the compressed bytes.
  qxl::SetStreamPosition(FCompressedStream, 10086, FHeaders.Position(BlockNo) + kHeaderSize);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(h.CompressedSize));
  qxl::ReadBufferFromStream(data.data(), h.CompressedSize, FCompressedStream, 10086);

  std::vector<std::uint8_t> out;
  std::int32_t outSize = h.UncompressedSize;
  // Three checks must pass in order: decompression succeeds, the size matches the header, and the
  // CRC matches.
  if (!qxl::DecompressBufferOfKnownSize(FCompressionAlgorithm, data.data(), h.CompressedSize, out, outSize))
    throw EQXLException(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        {int{FCompressionAlgorithm}, h.CompressedSize, outSize});
  if (outSize != h.UncompressedSize)
    throw EQXLException(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                        {outSize, h.UncompressedSize});
  out.resize(static_cast<std::size_t>(outSize));
  std::uint32_t crc = qxl::UpdateCrc32(0, out.data(), static_cast<std::uint32_t>(outSize));
  if (crc != h.Crc32)
    throw EQXLException(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", {crc, h.Crc32});
  return out;
}

std::int32_t TQXLCompressedBLOBStream::Read(void* Buffer, std::int32_t Count) {
  // Reading at or past the end, or at a negative position, yields 0 bytes and leaves the position
  // unchanged.
  if (Count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
  auto* dest = static_cast<std::uint8_t*>(Buffer);
  if (!Compressed()) {
    auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(Count, FUncompressedSize - FPosition));
    FCompressedStream.Seek(qxl::SaturatedAdd(FStartPosition, FPosition), soBeginning);
    std::int32_t n = FCompressedStream.Read(dest, wanted);
    // The position follows where the underlying stream actually stopped, so a short read advances
    // it only by the bytes read.
    FPosition = OffsetInBLOB(FCompressedStream.Position());
    return n;
  }
  const std::int64_t bs = BlockSize();
  std::int64_t done = 0;
  while (FPosition < FUncompressedSize && done < Count) {
    // Because every block but the last is full, the block number is position divided by block
    // size. With a size of 4096 and position 5000, this gives block 1 at offset 904 and at most
    // 3192 bytes from it.
    const std::vector<std::uint8_t>& block = CachedBlock(FPosition / bs);
    const std::int64_t offset = FPosition % bs;
    const std::int64_t chunk = std::min({static_cast<std::int64_t>(block.size()) - offset, Count - done,
                                         FUncompressedSize - FPosition});
    // A non-positive chunk means the cached block is shorter than the offset; throwing stops the
    // loop from spinning without progress.
    if (chunk <= 0) throw EQXLException(10090, "Cannot read from stream. ReadSize = %d", {chunk});
    std::memcpy(dest + done, block.data() + offset, static_cast<std::size_t>(chunk));
    FPosition += chunk;
    done += chunk;
  }
  return static_cast<std::int32_t>(done);
}

std::int32_t TQXLCompressedBLOBStream::Write(const void* Buffer, std::int32_t Count) {
  auto* src = static_cast<const std::uint8_t*>(Buffer);
  if (!Compressed()) {
    if (Count <= 0 || FPosition < 0) return 0;
    FCompressedStream.Seek(qxl::SaturatedAdd(FStartPosition, FPosition), soBeginning);
    std::int32_t n = FCompressedStream.Write(src, Count);
    // In raw mode the BLOB size tracks the underlying stream's end, so writing past the old end
    // grows it.
    FUncompressedSize = OffsetInBLOB(FCompressedStream.Size());
    FPosition = OffsetInBLOB(FCompressedStream.Position());
    FBLOBDescriptor.UncompressedSize = FUncompressedSize;
    return n;
  }
  // Compressed data is append-only: a write that starts before the end stores nothing and returns
  // 0.
  if (Count <= 0 || FPosition < FUncompressedSize) return 0;
  // Checked before any byte is written, so an oversized write leaves the BLOB unchanged.
  CheckCompressedSize(qxl::SaturatedAdd(FPosition, Count));
  // Writing past the end first pads the gap with zeros, so the data lands at the requested
  // position.
  if (FPosition > FUncompressedSize) FillToPosition();

  const std::int64_t done = CompleteLastBlock(src, Count);
  if (done < Count) AppendBlocks(src, done, Count);
  return Count;
}

void TQXLCompressedBLOBStream::Grow(std::int64_t Count) {
  // Also moves the position to the new end, which keeps the next Write appending.
  FUncompressedSize += Count;
  FPosition = FUncompressedSize;
  // Counts a header appended for a pending block, even though that block is not stored yet.
  FBLOBDescriptor.NumBlocks = FHeaders.ItemCount();
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
}

std::int64_t TQXLCompressedBLOBStream::CompleteLastBlock(const std::uint8_t* Buffer, std::int64_t Count) {
  // Bytes already in the partial last block; for example, with a block size of 4096 and a size of
  // 10000 this is 1808, leaving room for 2288.
  const std::int64_t o = FUncompressedSize % BlockSize();
  if (o == 0) return 0;
  // Loads the last block into the cache, storing any other pending block first.
  CachedBlock(FHeaders.ItemCount() - 1);
  const std::int64_t taken = std::min<std::int64_t>(BlockSize() - o, Count);
  // Keeps exactly the block's current bytes before the new ones are added after them.
  FCache.resize(static_cast<std::size_t>(o));
  FCache.insert(FCache.end(), Buffer, Buffer + taken);
  FCachePending = true;
  Grow(taken);
  // A full block is stored at once: the next block's position depends on it.
  if (o + taken == BlockSize()) Flush();
  return taken;
}

void TQXLCompressedBLOBStream::AppendBlocks(const std::uint8_t* Buffer, std::int64_t Done, std::int64_t Count) {
  // New block positions are computed from the stored size of the block before them, so that block
  // must be stored first.
  Flush();
  const std::int64_t bs = BlockSize();
  while (Done < Count) {
    const std::int64_t n = std::min<std::int64_t>(bs, Count - Done);
    const std::int64_t blockNo = FHeaders.ItemCount();
    FHeaders.AppendItem({}, NextBlockPosition());
    // If StoreBlock throws, the placeholder header is removed so the table matches what was
    // stored.
    TQXLScopeExit dropHeaderOnFailure([this, blockNo] { FHeaders.SetSize(blockNo); });
    // Only the final pass can be short, because n is less than the block size only when fewer
    // bytes remain.
    if (n == bs) {
      StoreBlock(blockNo, Buffer + Done, static_cast<std::int32_t>(n));
    } else {
      DropCache();
      // A short block is held pending in the cache, so a later write can complete it through
      // CompleteLastBlock before it is compressed.
      FCache.assign(Buffer + Done, Buffer + Count);
      FCachedBlockNo = blockNo;
      FCachePending = true;
    }
    dropHeaderOnFailure.Dismiss();
    Grow(n);
    Done += n;
  }
}

std::int64_t TQXLCompressedBLOBStream::NextBlockPosition() const {
  const std::int64_t n = FHeaders.ItemCount();
  // Gives the byte just after the last block's data, or the start position for an empty BLOB.
  return n == 0 ? FStartPosition : FHeaders.Position(n - 1) + FHeaders.Item(n - 1).OffsetToNextHeader;
}

void TQXLCompressedBLOBStream::WriteHeader(const TQXLCompressedStreamBlockHeader& Header, std::int32_t Code) {
  std::uint8_t bytes[kHeaderSize];
  Header.Encode(bytes);
  // Writes at the underlying stream's current position, so callers seek first.
  qxl::WriteBufferToStream(bytes, kHeaderSize, FCompressedStream, Code);
}

void TQXLCompressedBLOBStream::StoreBlock(std::int64_t BlockNo, const std::uint8_t* Buffer, std::int32_t Size) {
  TQXLCompressedStreamBlockHeader h = FHeaders.Item(BlockNo);
  std::vector<std::uint8_t> data = CompressBlock(Buffer, Size, h);
  // Keeps blocks packed, as ReadSoundHeader requires.
  h.OffsetToNextHeader = std::int64_t{h.CompressedSize} + kHeaderSize;
  qxl::SetStreamPosition(FCompressedStream, 10099, FHeaders.Position(BlockNo));
  WriteHeader(h, 10100);
  qxl::WriteBufferToStream(data.data(), h.CompressedSize, FCompressedStream, 10101);
  // The header in memory is updated only after both writes succeed.
  FHeaders.Item(BlockNo) = h;
}

void TQXLCompressedBLOBStream::FillToPosition() {
  const std::int64_t target = FPosition;
  InternalSetSize(target);
  // Extension must leave both position and size exactly at the target, or the padded data would be
  // misplaced.
  if (FPosition != target) throw EQXLException(10091, kCannotSetPosition, {target, FPosition, FUncompressedSize});
  if (FUncompressedSize != target) throw EQXLException(10092, kInvalidSize, {FUncompressedSize, target});
}

std::int64_t TQXLCompressedBLOBStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // Any other origin keeps the position.
  const auto base = SeekBase(Origin, FPosition, [this] { return FUncompressedSize; });
  const std::int64_t before = FPosition;
  // A saturated add keeps a large offset from wrapping. Positions past the end are allowed; reads
  // there return 0, and compressed writes pad up to them.
  InternalSetPosition(base ? qxl::SaturatedAdd(*base, Offset) : FPosition);
  // A seek means random access: what is read next comes from the stored bytes
  // again, which another stream over them may have changed. Pending bytes are
  // this stream's own and stay.
  if (FPosition != before && !FCachePending) DropCache();
  return FPosition;
}

void TQXLCompressedBLOBStream::InternalSetPosition(std::int64_t Position) {
  if (Compressed()) {
    // In compressed form the position is only recorded, since every read or write seeks the block
    // it needs.
    FPosition = Position;
    return;
  }
  FCompressedStream.Seek(qxl::SaturatedAdd(FStartPosition, Position), soBeginning);
  // In raw form the position is read back from the underlying stream, so it reflects where that
  // stream actually landed.
  FPosition = OffsetInBLOB(FCompressedStream.Position());
}

void TQXLCompressedBLOBStream::SetSize(std::int64_t NewSize) { InternalSetSize(NewSize); }

void TQXLCompressedBLOBStream::InternalSetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EQXLException(10093, kInvalidSize, {NewSize, 0});
  if (Compressed()) {
    if (NewSize > FUncompressedSize) {
      CheckCompressedSize(NewSize);
      ExtendTo(NewSize);
    } else if (NewSize < FUncompressedSize) {
      TruncateTo(NewSize);
    }
  } else {
    // Rejects a size whose end offset would overflow 64 bits.
    if (NewSize > INT64_MAX - FStartPosition)
      throw EQXLException(10093, kInvalidSize, {NewSize, INT64_MAX - FStartPosition});
    const std::int64_t end = FStartPosition + NewSize;
    FCompressedStream.SetSize(end);
    if (FCompressedStream.Size() != end) throw EQXLException(10093, kInvalidSize, {FCompressedStream.Size(), end});
  }
  FUncompressedSize = NewSize;
  FBLOBDescriptor.UncompressedSize = NewSize;
  // Shrinking pulls a position that is now past the end back to the new end.
  if (FPosition > NewSize) InternalSetPosition(NewSize);
}

void TQXLCompressedBLOBStream::CheckCompressedSize(std::int64_t NewSize) const {
  // Block numbers are 32-bit in the stored descriptors.
  const std::int64_t limit = std::int64_t{BlockSize()} * INT32_MAX;
  if (NewSize > limit)
    throw EQXLException(10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                        {NewSize, FUncompressedSize, qxl::SaturatedAdd(NewSize, -FUncompressedSize)});
}

void TQXLCompressedBLOBStream::ExtendTo(std::int64_t NewSize) {
  // Extension goes through Write, which in compressed form appends only at the end.
  InternalSetPosition(FUncompressedSize);
  std::int64_t extension = NewSize - FUncompressedSize;
  if (extension <= 0)
    throw EQXLException(10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                        {NewSize, FUncompressedSize, extension});
  // Never more zeros at once than one chunk needs: a block size alone must
  // not decide how much memory a small extension takes.
  const std::int64_t chunk = std::min<std::int64_t>(BlockSize(), extension);
  // For example, a block size of 4096 and an extension of 10000 give writes of 4096, 4096 and 1808
  // bytes from one zero buffer.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(chunk), 0);
  while (extension > 0) {
    auto n = static_cast<std::int32_t>(std::min(chunk, extension));
    std::int32_t written = Write(zeros.data(), n);
    if (written != n)
      throw EQXLException(10097,
                          "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                          {FPosition, FUncompressedSize, n, written});
    extension -= n;
  }
}

void TQXLCompressedBLOBStream::TruncateTo(std::int64_t NewSize) {
  // The cut is written as it always was: the pending block first, then the
  // new last block over its old place.
  Flush();
  const std::int64_t bs = BlockSize();
  // For example, a block size of 4096 and a new size of 10000 give 2 full blocks kept, plus block
  // 2 cut to 1808 bytes.
  const std::int64_t k = NewSize / bs, r = NewSize % bs;
  std::vector<std::uint8_t> data;
  TQXLCompressedStreamBlockHeader h;
  if (r > 0) {
    h = FHeaders.Item(k);
    // Compressed before DropCache, because the cache is the source of the kept bytes. After the
    // Flush, the cache still holds a flushed block without a reread.
    data = CompressBlock(CachedBlock(k).data(), static_cast<std::int32_t>(r), h);
  }
  DropCache();
  // When the cut falls on a block boundary, whole blocks are dropped and the underlying stream is
  // not shortened.
  const std::int64_t kept = r > 0 ? k + 1 : k;
  FBLOBDescriptor.NumBlocks = kept;
  FHeaders.SetSize(kept);
  if (r == 0) return;

  TQXLStream& s = FCompressedStream;
  const std::int64_t pos = FHeaders.Position(k);
  // Cutting the underlying stream at block k's header removes every later block's bytes before the
  // shortened block is written there.
  s.SetSize(pos);
  if (s.Size() != pos) throw EQXLException(10093, kInvalidSize, {s.Size(), pos});
  s.Seek(pos, soBeginning);
  if (s.Position() != pos) throw EQXLException(10094, kCannotSetPosition, {pos, s.Position(), s.Size()});
  // Repacks the shortened block, so its offset matches its new compressed size.
  h.OffsetToNextHeader = std::int64_t{h.CompressedSize} + kHeaderSize;
  FHeaders.Item(k) = h;
  std::uint8_t bytes[kHeaderSize];
  h.Encode(bytes);
  if (s.Write(bytes, kHeaderSize) != kHeaderSize) throw EQXLException(10095, "Error writing to stream");
  if (s.Write(data.data(), h.CompressedSize) != h.CompressedSize) throw EQXLException(10096, "Error writing to stream");
}

void TQXLCompressedBLOBStream::CalcCompressionRate() {
  if (Compressed() && FUncompressedSize > 0) {
    FCompressedSize = 0;
    for (std::int64_t i = 0; i < FHeaders.ItemCount(); ++i) FCompressedSize += FHeaders.Item(i).CompressedSize;
    // Percent of space saved; for example, 1000 bytes stored in 250 give 75.
    FCompressionRate = (1.0 - static_cast<double>(FCompressedSize) / static_cast<double>(FUncompressedSize)) * 100.0;
  } else {
    // Raw or empty BLOBs report no saving.
    FCompressedSize = FUncompressedSize;
    FCompressionRate = 0;
  }
}

double TQXLCompressedBLOBStream::CompressionRate() {
  // Stores a pending block first, because its placeholder header would otherwise count with a
  // compressed size of 0.
  Flush();
  CalcCompressionRate();
  return FCompressionRate;
}

}  // namespace qxl
