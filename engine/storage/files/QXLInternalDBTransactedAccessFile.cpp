/*
 * Keeps an internal file's content in a chain of pages of one type: the start page holds the
 * 10-byte data header (stored size, uncompressed size, algorithm) and links to the rest, and the
 * pages' data areas form one byte sequence after that header. A write compresses the content if
 * asked, renews the chain through SetFileSize and RenewChain, then fills the pages from the start
 * page on in WriteStored. A read takes the header through GetFileSize, then walks the chain in
 * ReadStored and hands each page's bytes to a sink. Every walk goes through a TQXLChainWalk, so a
 * loop or a link out of the file raises instead of being followed. FStartPageNo of -1 means
 * closed, and CreateFile or OpenFile must set it before the other operations.
 */
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"

namespace qxl {

namespace {

// Refuses negative sizes only; zero is a valid empty content.
void CheckSize(std::int32_t Size) {
  if (Size < 0) throw EQXLException(20304, "Invalid internal file size: %d", {Size});
}

// Sets the page manager's flag for the life of the guard.
class TIgnoreCRCErrors {
public:
  // Saves the manager's current setting before forcing it on, so nested guards restore the outer
  // guard's value rather than false.
  explicit TIgnoreCRCErrors(TQXLPageManager& PageManager)
      : FPageManager(PageManager), FSaved(PageManager.IgnoreCRCErrors()) {
    PageManager.SetIgnoreCRCErrors(true);
  }
  ~TIgnoreCRCErrors() { FPageManager.SetIgnoreCRCErrors(FSaved); }
  TIgnoreCRCErrors(const TIgnoreCRCErrors&) = delete;
  TIgnoreCRCErrors& operator=(const TIgnoreCRCErrors&) = delete;

private:
  TQXLPageManager& FPageManager;
  bool FSaved;
};

// Whether the page's state as the file holds it now says released; false
// when it cannot be read.
bool StoredAsReleased(TQXLDiskPageManager& PageManager, std::int32_t PageNo) {
  // The state field is read from the database file itself at the page's offset, not from the
  // cached page, so a cached copy's state does not decide.
  const std::int64_t At = PageManager.GetPageOffset(PageNo) + QXLPageHeaderStateOffset;
  std::int32_t State = 0;
  TQXLDatabaseFile& File = PageManager.DatabaseFile();
  // Both the read's result and the file position after it must show that all four bytes were read;
  // otherwise the answer is false.
  return File.ReadBuffer(&State, sizeof State, At) && File.GetPosition() == At + std::int64_t{sizeof State} &&
         State == QXLRemovedPageState;
}

}  // namespace

// The file starts closed (FStartPageNo -1) until CreateFile or OpenFile gives it a start page.
TQXLInternalDBTransactedAccessFile::TQXLInternalDBTransactedAccessFile(TQXLDiskPageManager& PageManager,
                                                                       std::uint16_t PageTypeID)
    : LPageManager(PageManager), FPageTypeID(PageTypeID) {}

void TQXLInternalDBTransactedAccessFile::CheckOpen(const char* Operation) const {
  if (FStartPageNo == -1)
    throw EQXLException(30389, "Cannot perform this operation (%s) on closed internal file", {Operation});
}

void TQXLInternalDBTransactedAccessFile::CreateFile(std::int32_t SessionID) {
  if (FStartPageNo != -1)
    throw EQXLException(30383, "Cannot create Internal file. File already exists. StartPageNo=%d", {FStartPageNo});
  // The new start page gets an empty, uncompressed header; a stamped file also gives it a stamp
  // one past the larger of its current stamp and the commit count.
  TQXLPageHold Page(LPageManager, LPageManager.AddPage(SessionID, FPageTypeID));
  qxl::StoreFileHeader(*Page, qxl::EmptyFileHeader());
  if (FWriteStamped) SetPageWriteStamp(*Page, NextWriteStamp(*Page));
  // The start page number is taken only after the header is stored, so a throw before this leaves
  // the object closed.
  FStartPageNo = Page->PageNo();
}

void TQXLInternalDBTransactedAccessFile::OpenFile(std::int32_t StartPageNo) {
  // -1 keeps the current start page, so opening a closed file with -1 leaves it closed.
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
}

void TQXLInternalDBTransactedAccessFile::DeleteFile(std::int32_t SessionID, std::int32_t StartPageNo) {
  if (StartPageNo != -1) FStartPageNo = StartPageNo;
  // Deleting a closed file with no page given does nothing.
  if (FStartPageNo == -1) return;
  qxl::TQXLChainWalk Walk(LPageManager, FStartPageNo);
  // The walk and the release both begin at the start page, so the start page is released too.
  ReleaseFrom(SessionID, Walk, FStartPageNo);
  FStartPageNo = -1;
}

void TQXLInternalDBTransactedAccessFile::ReleaseFrom(std::int32_t SessionID, qxl::TQXLChainWalk& Walk,
                                                     std::int32_t PageNo) {
  // The next link is read under a hold that ends before RemovePage, so the page is not held while
  // it is released. Walk.Follow checks each link before its page is released, so a loop or an
  // outside link raises 20300 instead of releasing a page twice or a space-map page.
  do {
    std::int32_t Next;
    {
      TQXLPageHold Page(LPageManager, LPageManager.GetPage(SessionID, PageNo, FPageTypeID, true));
      Next = qxl::NextPageOf(*Page);
    }
    LPageManager.RemovePage(SessionID, PageNo);
    PageNo = Next;
  } while (Walk.Follow(PageNo));
}

void TQXLInternalDBTransactedAccessFile::InitFileHeader(std::int32_t SessionID) {
  if (FStartPageNo == -1) throw EQXLException(20301, "Invalid page number");
  // The start page is about to be rebuilt from a fresh header, so a page that fails its CRC check
  // can still be read and reset.
  TIgnoreCRCErrors Ignore(LPageManager);
  TQXLPageHold Page(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, true));
  // After the page header is reset and retyped, the empty data header records zero stored bytes.
  Page->MakeWritable();
  Page->InitHeader();
  Page->SetHeaderPageType(FPageTypeID);
  qxl::StoreFileHeader(*Page, qxl::EmptyFileHeader());
}

void TQXLInternalDBTransactedAccessFile::RenewChain(std::int32_t SessionID, std::int32_t Need) {
  // A content rewritten in the pages that held the old one could be torn by
  // a process that dies between two of the commit's page writes, its pages
  // mixing two versions. So the pages after the start page are always new
  // ones and the old ones are released: a commit writes the pages it added
  // before those already in use, and releases pages only after every write,
  // so the start page, the one page in use that links the rest, is the
  // single write that turns the whole old content into the whole new one.
  TQXLPageHold Start(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, true));
  // The walk starts on the start page, so a chain that links back to it is caught.
  qxl::TQXLChainWalk Walk(LPageManager, FStartPageNo);
  const std::int32_t OldNext = qxl::NextPageOf(*Start);
  // A content that fits in the start page, which already has no pages after it, needs no change:
  // Need 1 with OldNext -1 returns here without touching the page.
  if (Need <= 1 && OldNext == -1) return;
  // The old followers are released first; the start page keeps its old link until the final switch
  // below.
  if (Walk.Follow(OldNext)) ReleaseFrom(SessionID, Walk, OldNext);
  std::int32_t First = -1;
  TQXLPage* Last = nullptr;
  // The last added page stays held across iterations because its link can be set only once the
  // next page is known; this guard puts it back on every exit, including a throw from AddPage.
  TQXLScopeExit PutLast([this, &Last] {
    if (Last) LPageManager.PutPage(Last);
  });
  // Example: Need 3 adds pages A then B; First becomes A, A links to B, B links to -1, and the
  // start page links to A. Need 1 adds none and sets the start link to -1, which cuts off the
  // released tail.
  for (std::int32_t k = 1; k < Need; ++k) {
    TQXLPage* Added = LPageManager.AddPage(SessionID, FPageTypeID);
    // Each new page is marked as the chain's end until a later page is linked after it.
    qxl::SetNextPageOf(*Added, -1);
    if (Last) {
      qxl::SetNextPageOf(*Last, Added->PageNo());
      LPageManager.PutPage(Last);
    } else {
      First = Added->PageNo();
    }
    Last = Added;
  }
  // Setting the start page's link last is the single switch described above.
  qxl::SetNextPageOf(*Start, First);
}

void TQXLInternalDBTransactedAccessFile::SetFileSize(std::int32_t SessionID, std::int32_t NewSize,
                                                     std::int32_t DecompressedSize,
                                                     TQXLCompressionAlgorithm CompressionAlgorithm) {
  CheckOpen("SetSize");
  CheckSize(NewSize);
  // The page count comes from the stored, possibly compressed, size plus the 10-byte header: 5000
  // stored bytes with 4000-byte data areas need (5010+3999)/4000 = 2 pages.
  RenewChain(SessionID, qxl::InternalFilePagesNeeded(NewSize, LPageManager.PageDataSize()));
  // The start page is fetched again after RenewChain, whose hold has ended, to store the new
  // header.
  TQXLPageHold Start(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, true));
  // DecompressedSize is stored as given; WriteFile passes the caller's Count, which equals NewSize
  // for uncompressed content.
  qxl::StoreFileHeader(*Start, {qxl::InternalFileHeaderSize, NewSize, DecompressedSize,
                                static_cast<std::uint8_t>(CompressionAlgorithm)});
}

void TQXLInternalDBTransactedAccessFile::GetFileSize(std::int32_t SessionID, std::int32_t& Size,
                                                     std::int32_t& DecompressedSize,
                                                     TQXLCompressionAlgorithm& CompressionAlgorithm,
                                                     bool& FileWasChanged, bool SyncronizeAllowed) {
  CheckOpen("GetSize");
  // SyncronizeAllowed is passed to the page fetch, and FileWasChanged reports the start page's
  // Reloaded flag after it.
  TQXLPageHold Start(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, SyncronizeAllowed));
  const qxl::TQXLInternalFileHeader Header = qxl::LoadFileHeader(*Start);
  Size = Header.StoredSize;
  DecompressedSize = Header.UncompressedSize;
  CompressionAlgorithm = static_cast<TQXLCompressionAlgorithm>(Header.Algorithm);
  FileWasChanged = Start->Reloaded();
}

// Returns the uncompressed size, the one ReadFile's Count is checked against, not the stored size.
std::int32_t TQXLInternalDBTransactedAccessFile::GetSize(std::int32_t SessionID) {
  std::int32_t Size, DecompressedSize;
  TQXLCompressionAlgorithm Algorithm;
  bool Changed;
  GetFileSize(SessionID, Size, DecompressedSize, Algorithm, Changed, true);
  return DecompressedSize;
}

std::int32_t TQXLInternalDBTransactedAccessFile::ReadStored(std::int32_t SessionID, std::int32_t Target,
                                                            bool SynchronizeAllowed, const TSink& Sink, bool Whole) {
  qxl::TQXLChainWalk Walk(LPageManager, FStartPageNo);
  // Reading starts after the 10-byte data header in the start page; every later page is read from
  // offset 0.
  std::int32_t Done = 0, Offset = qxl::InternalFileHeaderSize, PageNo = FStartPageNo;
  // The last page read carries the start page's number.
  bool EndsSave = false;
  // One judge serves the whole walk, so each page's write is compared with those of the pages
  // before it.
  TQXLWriteJudge Writes;
  for (;;) {
    std::int32_t Next;
    {
      // The start page is never synchronised here because its header was just read under the
      // caller's hold; reloading it could pair that header with a newer content.
      const bool Synchronize = SynchronizeAllowed && PageNo != FStartPageNo;
      TQXLPageHold Page(LPageManager, LPageManager.GetPage(SessionID, PageNo, FPageTypeID, Synchronize));
      if (FLivePagesOnly) CheckLivePage(*Page, Walk);
      if (FWriteStamped) CheckWriteStamp(*Page, Walk, Writes);
      // This is updated on every page, so after the loop it tells whether the last page read
      // carries the start page's stamp.
      EndsSave = PageWriteStamp(*Page) == FLastReadStamp;
      // Part is capped by what remains of Target: Target 5000 with 4000-byte data areas takes 3990
      // bytes from the start page and 1010 from the next.
      const std::int32_t Part = std::min<std::int32_t>(Page->PageDataSize() - Offset, Target - Done);
      Sink(Page->PageData() + Offset, Part);
      Done += Part;
      Next = qxl::NextPageOf(*Page);
    }
    if (Done >= Target) {
      // A write of this file leaves no page after those its content needs;
      // another writer may keep the pages a longer content had.
      if (Whole && FWriteStamped && FLastReadStamp != NoWriteStamp && EndsSave && Next != -1)
        throw EQXLException(20302,
                            "Internal file is damaged (its chain goes on past its size at page %d). StartPageNo=%d",
                            {Next, FStartPageNo});
      // Since Part never goes past Target, Done equals Target here, including 0 for an empty
      // target.
      return Done;
    }
    // A chain that ends (-1) before Target returns the short count, which callers turn into 30388
    // through CheckRead; a bad link raises 20300 inside Follow.
    if (!Walk.Follow(Next)) return Done;
    PageNo = Next;
    Offset = 0;
  }
}

void TQXLInternalDBTransactedAccessFile::CheckWriteStamp(const TQXLPage& Page, const qxl::TQXLChainWalk& Walk,
                                                         TQXLWriteJudge& Writes) {
  // Only the start page's stamp is kept as the last read stamp; the later pages are only judged.
  if (Page.PageNo() == FStartPageNo) FLastReadStamp = PageWriteStamp(Page);
  // The exception numbers the page in the chain as LinksFollowed()+1, so the start page is page 1.
  if (Writes.Agrees(PageWriteOf(Page))) return;
  throw EQXLException(20302,
                      "Internal file is damaged (page %d of its chain, page %d of the file, is of another write of it "
                      "than the pages before it). StartPageNo=%d",
                      {Walk.LinksFollowed() + 1, Page.PageNo(), FStartPageNo});
}

std::uint64_t TQXLInternalDBTransactedAccessFile::NextWriteStamp(const TQXLPage& StartPage) const {
  // State is cast to an unsigned 32-bit count. Example: a start stamp of 7 and State 12 give 13,
  // while a start stamp of 20 and State 12 give 21.
  const auto Commits = static_cast<std::uint32_t>(LPageManager.DBHeader().State);
  return std::max<std::uint64_t>(PageWriteStamp(StartPage), Commits) + 1;
}

void TQXLInternalDBTransactedAccessFile::CheckLivePage(const TQXLPage& Page, const qxl::TQXLChainWalk& Walk) {
  // While CRC errors are ignored, neither the type nor the state is checked, so pages of any kind
  // are read.
  if (LPageManager.IgnoreCRCErrors()) return;
  // The cache checks a page's kind only when it reads the page.
  if (Page.HeaderPageType() != FPageTypeID)
    throw EQXLException(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                        {FPageTypeID, Page.HeaderPageType()});
  // A page whose cached state does not say released is taken at once, with no read of the file.
  if (Page.HeaderState() != QXLRemovedPageState) return;
  // A cached copy whose state could not be read again looks released too,
  // and is taken as it is: only the state the file holds says released.
  if (StoredAsReleased(LPageManager, Page.PageNo())) Walk.RaiseEnded();
}

std::vector<std::uint8_t> TQXLInternalDBTransactedAccessFile::ReadStoredBytes(std::int32_t SessionID,
                                                                              std::int32_t Target,
                                                                              bool SynchronizeAllowed) {
  // A negative stored size is refused as damage before any page is read.
  if (Target < 0) qxl::RaiseDamagedFile(FStartPageNo, "stored size");
  // The buffer grows with the pages read, so that a damaged size is found by
  // the walk and never sizes a buffer.
  std::vector<std::uint8_t> Bytes;
  // Whole is true here, so in a stamped file a last page that still links on is refused.
  const std::int32_t Read = ReadStored(
      SessionID, Target, SynchronizeAllowed,
      [&](const std::uint8_t* From, std::int32_t Size) { Bytes.insert(Bytes.end(), From, From + Size); }, true);
  // A short read, such as a chain that ends after 3990 bytes of a 5000-byte target, raises 30388.
  CheckRead(Target, Read, Target);
  return Bytes;
}

void TQXLInternalDBTransactedAccessFile::CheckRead(std::int32_t Target, std::int32_t Read, std::int32_t FileSize) {
  if (Read != Target)
    throw EQXLException(30388, "Cannot Read %d bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                        {Target, FileSize, Read, Target});
}

std::vector<std::uint8_t> TQXLInternalDBTransactedAccessFile::Decompressed(const std::vector<std::uint8_t>& Stored,
                                                                           std::int32_t Uncompressed,
                                                                           TQXLCompressionAlgorithm Algorithm,
                                                                           std::int32_t Count) {
  std::vector<std::uint8_t> Plain;
  std::int32_t PlainSize = Uncompressed;
  // PlainSize goes in as the header's claimed size and comes back as the size actually produced.
  if (!qxl::DecompressBuffer(Algorithm, Stored.data(), static_cast<std::int32_t>(Stored.size()), Plain, PlainSize))
    throw EQXLException(20189, "Table file decompression error. Possible table corruption (%s)",
                        {qxl::GetLastCompressionError()});
  // The header's uncompressed size is only a claim; the result is what counts.
  if (PlainSize < Count || Plain.size() < static_cast<std::size_t>(Count))
    throw EQXLException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {PlainSize, Count});
  // Trims the result to Count, which is below the decompressed size when only a prefix is read.
  Plain.resize(static_cast<std::size_t>(Count));
  return Plain;
}

void TQXLInternalDBTransactedAccessFile::ReadFile(std::int32_t SessionID, void* Buffer, std::int32_t Count,
                                                  bool SynchronizeAllowed) {
  CheckOpen("ReadFile");
  std::int32_t Stored, Uncompressed;
  TQXLCompressionAlgorithm Algorithm;
  bool Changed;
  GetFileSize(SessionID, Stored, Uncompressed, Algorithm, Changed, SynchronizeAllowed);
  // Count is checked against the uncompressed size, because that is the size a caller reads into
  // its buffer.
  if (Count > Uncompressed || Count < 0)
    throw EQXLException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {Uncompressed, Count});
  // Uncompressed content is copied page by page straight into the caller's buffer, and Into moves
  // past each part copied; the stored size is passed to CheckRead only for its message.
  if (Algorithm == acaNone) {
    auto* Into = static_cast<std::uint8_t*>(Buffer);
    CheckRead(Count,
              ReadStored(SessionID, Count, SynchronizeAllowed,
                         [&](const std::uint8_t* From, std::int32_t Size) { Into = std::copy(From, From + Size, Into); }),
              Stored);
    return;
  }
  // Compressed content is read whole, by its stored size, before it is decompressed, even when
  // Count is 0, so a damaged chain still raises.
  const std::vector<std::uint8_t> Work = ReadStoredBytes(SessionID, Stored, SynchronizeAllowed);
  if (Count == 0) return;
  const std::vector<std::uint8_t> Plain = Decompressed(Work, Uncompressed, Algorithm, Count);
  // Plain holds exactly Count bytes, since Decompressed trims it to that length.
  std::memcpy(Buffer, Plain.data(), Plain.size());
}

std::vector<std::uint8_t> TQXLInternalDBTransactedAccessFile::ReadContent(std::int32_t SessionID,
                                                                          bool SynchronizeAllowed) {
  CheckOpen("ReadFile");
  std::int32_t Stored, Uncompressed;
  TQXLCompressionAlgorithm Algorithm;
  bool Changed;
  GetFileSize(SessionID, Stored, Uncompressed, Algorithm, Changed, SynchronizeAllowed);
  // A negative uncompressed size is raised as damage, naming the field that is wrong.
  if (Uncompressed < 0) qxl::RaiseDamagedFile(FStartPageNo, "uncompressed size");
  // Without compression, the uncompressed size is used as the number of stored bytes to read.
  if (Algorithm == acaNone) return ReadStoredBytes(SessionID, Uncompressed, SynchronizeAllowed);
  const std::vector<std::uint8_t> Work = ReadStoredBytes(SessionID, Stored, SynchronizeAllowed);
  // An empty result skips decompression, but the stored bytes have already been read, so damage is
  // still reported.
  if (Uncompressed == 0) return {};
  return Decompressed(Work, Uncompressed, Algorithm, Uncompressed);
}

void TQXLInternalDBTransactedAccessFile::WriteStored(std::int32_t SessionID, const std::uint8_t* Bytes,
                                                     std::int32_t Count, std::uint64_t Stamp) {
  // Walks the chain that SetFileSize has just renewed, filling it from after the header.
  qxl::TQXLChainWalk Walk(LPageManager, FStartPageNo);
  std::int32_t Done = 0, Offset = qxl::InternalFileHeaderSize, PageNo = FStartPageNo;
  for (;;) {
    std::int32_t Next;
    {
      TQXLPageHold Page(LPageManager, LPageManager.GetPage(SessionID, PageNo, FPageTypeID, true));
      const std::int32_t Part = std::min<std::int32_t>(Page->PageDataSize() - Offset, Count - Done);
      // Each page touched is made writable and given the same stamp, even one that receives no
      // bytes, so an empty content still stamps the start page.
      Page->MakeWritable();
      if (Stamp != NoWriteStamp) SetPageWriteStamp(*Page, Stamp);
      // Empty content may come without a buffer at all.
      if (Part > 0) std::memcpy(Page->PageData() + Offset, Bytes + Done, static_cast<std::size_t>(Part));
      Done += Part;
      Next = qxl::NextPageOf(*Page);
    }
    if (Done >= Count) return;
    // Follow returns false only at -1, which here means the chain holds fewer pages than the
    // content needs, so it raises 20300 instead of returning short.
    if (!Walk.Follow(Next)) Walk.RaiseEnded();
    PageNo = Next;
    Offset = 0;
  }
}

void TQXLInternalDBTransactedAccessFile::WriteFile(std::int32_t SessionID, const void* Buffer, std::int32_t Count,
                                                   TQXLCompressionAlgorithm Algorithm,
                                                   std::int32_t CompressionMode) {
  CheckOpen("WriteFile");
  // A negative Count is refused before anything is compressed or allocated.
  CheckSize(Count);
  std::vector<std::uint8_t> Compressed;
  const std::uint8_t* Stored = static_cast<const std::uint8_t*>(Buffer);
  std::int32_t StoredSize = Count;
  if (Algorithm != acaNone) {
    // The mode must fit the byte that CompressBuffer takes; an out-of-range mode raises the same
    // 20187 as a failed compression.
    if (CompressionMode < 0 || CompressionMode > 255 ||
        !qxl::CompressBuffer(Algorithm, static_cast<std::uint8_t>(CompressionMode), Buffer, Count, Compressed,
                        StoredSize))
      throw EQXLException(20187, "Table file compression error");
    // Stored points into Compressed, which lives until WriteStored has finished.
    Stored = Compressed.data();
  }
  // The size and the chain are set before the bytes are written, so WriteStored walks the renewed
  // chain.
  SetFileSize(SessionID, StoredSize, Count, Algorithm);
  std::uint64_t Stamp = NoWriteStamp;
  // The stamp is computed after SetFileSize from the start page's current stamp, so every page of
  // this write carries one value.
  if (FWriteStamped) {
    TQXLPageHold Start(LPageManager, LPageManager.GetPage(SessionID, FStartPageNo, FPageTypeID, true));
    Stamp = NextWriteStamp(*Start);
  }
  WriteStored(SessionID, Stored, StoredSize, Stamp);
}

bool TQXLInternalDBTransactedAccessFile::LockFile() {
  CheckOpen("LockFile");
  // Locks byte 0 of the start page and returns the page manager's answer.
  return LPageManager.LockPageByte(FStartPageNo, 0);
}

bool TQXLInternalDBTransactedAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return LPageManager.UnlockPageByte(FStartPageNo, 0);
}

}  // namespace qxl
