#pragma once
// An internal file read and written through the page cache on behalf of one
// session: its content is replaced whole, optionally compressed, and stays
// private to the session until the session's changes are committed. Holds the
// system directory, the table list and each table's metadata and
// most-updated files.
// Thread rule: no lock of its own; used under the owning database's or
// table's lock.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/coding/QXLCompression.h"
#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLPage;

class TQXLInternalDBTransactedAccessFile {
public:
  TQXLInternalDBTransactedAccessFile(TQXLDiskPageManager& PageManager, std::uint16_t PageTypeID);
  ~TQXLInternalDBTransactedAccessFile() = default;
  TQXLInternalDBTransactedAccessFile(const TQXLInternalDBTransactedAccessFile&) = delete;
  TQXLInternalDBTransactedAccessFile& operator=(const TQXLInternalDBTransactedAccessFile&) = delete;

  std::int32_t StartPageNo() const { return FStartPageNo; }
  std::uint16_t PageTypeID() const { return FPageTypeID; }
  bool IsOpen() const { return FStartPageNo != -1; }
  // Reads take only pages in use of the file's kind, also where the page
  // cache holds them: a page whose state in the file says released, or one
  // of another kind, breaks the chain there (20300, 20153) as a link out of
  // the file does. For a file whose every page a commit renews, so that such
  // a page can only be met after a torn write. Not while CRC errors are
  // ignored, when pages of any kind are read.
  void SetLivePagesOnly(bool Value) { FLivePagesOnly = Value; }
  // Each write gives every page of the file one number, larger than any
  // write's before (TQXLPageWriteStamp). A read refuses (20302) a page of
  // the chain that tells another write than the pages before it
  // (TQXLWriteJudge: a page without a number that carries a check value
  // tells the write before numbers), and a whole content whose last page
  // carries the start page's number and links on: either holds bytes of
  // another write. A page that tells nothing (another writer's, from a
  // zero-filled buffer) is read as before, as is a file none of whose pages
  // tells its write.
  void SetWriteStamped(bool Value) { FWriteStamped = Value; }
  // The number the start page carried at the last read; 0 for none.
  std::uint64_t LastReadStamp() const { return FLastReadStamp; }

  void CreateFile(std::int32_t SessionID);
  // -1 keeps the start page.
  void OpenFile(std::int32_t StartPageNo);
  // -1 removes the open file.
  void DeleteFile(std::int32_t SessionID, std::int32_t StartPageNo = -1);
  void InitFileHeader(std::int32_t SessionID);
  void SetFileSize(std::int32_t SessionID, std::int32_t NewSize, std::int32_t DecompressedSize,
                   TQXLCompressionAlgorithm CompressionAlgorithm);
  void GetFileSize(std::int32_t SessionID, std::int32_t& Size, std::int32_t& DecompressedSize,
                   TQXLCompressionAlgorithm& CompressionAlgorithm, bool& FileWasChanged, bool SyncronizeAllowed);
  std::int32_t GetSize(std::int32_t SessionID);
  void ReadFile(std::int32_t SessionID, void* Buffer, std::int32_t Count, bool SynchronizeAllowed);
  // The whole uncompressed content, sized by what the file holds rather than
  // by what its header claims.
  std::vector<std::uint8_t> ReadContent(std::int32_t SessionID, bool SynchronizeAllowed);
  void WriteFile(std::int32_t SessionID, const void* Buffer, std::int32_t Count,
                 TQXLCompressionAlgorithm Algorithm, std::int32_t CompressionMode);
  bool LockFile();
  bool UnlockFile();

private:
  void CheckOpen(const char* Operation) const;
  // Gives the content Need pages: the start page and new pages after it,
  // the pages that followed it released.
  void RenewChain(std::int32_t SessionID, std::int32_t Need);
  // Releases the chain from PageNo on, Walk standing on PageNo.
  void ReleaseFrom(std::int32_t SessionID, qxl::TQXLChainWalk& Walk, std::int32_t PageNo);
  // Hands up to Target stored bytes to Sink page by page; the number of bytes
  // the chain held. Every caller has just read the header from the start
  // page under the same hold, synchronised as SynchronizeAllowed asked: that
  // page is taken as it is (a second check of its state would be one more
  // read of the file, and could only pair the header with a newer content);
  // the pages after it are synchronised as SynchronizeAllowed asks.
  using TSink = std::function<void(const std::uint8_t*, std::int32_t)>;
  // A whole read (Whole) also refuses, in a stamped file, a last page that
  // links on.
  std::int32_t ReadStored(std::int32_t SessionID, std::int32_t Target, bool SynchronizeAllowed, const TSink& Sink,
                          bool Whole = false);
  std::vector<std::uint8_t> ReadStoredBytes(std::int32_t SessionID, std::int32_t Target, bool SynchronizeAllowed);
  void CheckLivePage(const TQXLPage& Page, const qxl::TQXLChainWalk& Walk);
  // Takes the start page's number, and refuses a page that the judge finds
  // of another write than those before it.
  void CheckWriteStamp(const TQXLPage& Page, const qxl::TQXLChainWalk& Walk, TQXLWriteJudge& Writes);
  // The number of the write about to be made: larger than the start page's
  // and than the file's commit count, which every earlier write stayed
  // within.
  std::uint64_t NextWriteStamp(const TQXLPage& StartPage) const;
  static void CheckRead(std::int32_t Target, std::int32_t Read, std::int32_t FileSize);
  // The first Count bytes of the decompressed content; 20189 or 30387 when
  // there are not that many.
  static std::vector<std::uint8_t> Decompressed(const std::vector<std::uint8_t>& Stored, std::int32_t Uncompressed,
                                                TQXLCompressionAlgorithm Algorithm, std::int32_t Count);
  void WriteStored(std::int32_t SessionID, const std::uint8_t* Bytes, std::int32_t Count, std::uint64_t Stamp);

  TQXLDiskPageManager& LPageManager;
  std::int32_t FStartPageNo = -1;
  std::uint16_t FPageTypeID;
  bool FLivePagesOnly = false;
  bool FWriteStamped = false;
  std::uint64_t FLastReadStamp = 0;
};

}  // namespace qxl
