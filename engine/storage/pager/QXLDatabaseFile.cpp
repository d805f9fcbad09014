/*
 * Wraps one file handle behind an emulated position: every read and write names its offset, and
 * FPosition is left just after the last byte it touched. Calls on the handle go through
 * TryWithReopen, which tries once, reopens a bad handle and tries once more. A reopen while byte
 * locks are held sets FLocksLost, and from then on writes, size changes and new locks raise until
 * CloseFile. While the journal is on, WriteKept and SetSize first push what they replace onto
 * FJournal, and UndoJournal replays it backwards. In form editor mode most accesses are bracketed
 * by TDesignTimeAccess, which opens the closed file and closes it again.
 */
#include "engine/storage/pager/QXLDatabaseFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLLockWait.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "platform/Clock.h"

namespace qxl {

bool TryRepeatedly(std::int32_t TryCount, std::int32_t DelayMS, const std::function<bool()>& LockFunction) {
  // The wait starts before the first try, so the limit covers the whole loop and not each attempt.
  const TQXLLockWait Wait;
  for (std::int32_t i = 0; i < TryCount; ++i) {
    if (LockFunction()) return true;
    // The sleep comes before the expiry check, so a call that fails after the limit has passed
    // still costs one more delay.
    platform::Sleep(static_cast<std::uint32_t>(DelayMS));
    if (Wait.Expired()) break;
  }
  return false;
}

namespace {

platform::AccessMode TranslateAccess(TQXLAccessMode Mode) {
  // The switch has no default: an enum value outside the listed cases falls through to the throw
  // below.
  switch (Mode) {
    case amReadOnly: return platform::AccessMode::ReadOnly;
    case amReadWrite: return platform::AccessMode::ReadWrite;
  }
  throw EQXLException(30366, "Unknown Access mode: '%d'", {static_cast<int>(Mode)});
}

platform::ShareMode TranslateShare(TQXLShareMode Mode) {
  switch (Mode) {
    case smExclusive: return platform::ShareMode::Exclusive;
    case smShareDenyNone: return platform::ShareMode::DenyNone;
    case smShareDenyWrite: return platform::ShareMode::DenyWrite;
  }
  throw EQXLException(30367, "Unknown Share mode: '%d'", {static_cast<int>(Mode)});
}

// Consecutive windows start SearchWindow - SearchOverlap = 9984 bytes apart, so each window
// rereads the last 16 bytes of the one before it.
constexpr std::int64_t SearchWindow = 10000;
constexpr std::int64_t SearchOverlap = 16;

bool IsHeaderAt(const std::uint8_t* Bytes) {
  std::int16_t HeaderSize;
  // Reads the two bytes after the signature as a host-order int16; memcpy avoids an unaligned read
  // at any offset in the window.
  std::memcpy(&HeaderSize, Bytes + QXLDatabaseSignatureSize, 2);
  return std::memcmp(Bytes, QXLDatabaseSignature, QXLDatabaseSignatureSize) == 0 &&
         HeaderSize == static_cast<std::int16_t>(sizeof(TQXLDBHeader));
}

}  // namespace

// Inside a form editor the file stays closed between accesses: each access
// opens it for itself and closes it again. Nested accesses find it open.
class TQXLDatabaseFile::TDesignTimeAccess {
public:
  // Only the outermost access in form editor mode gets a file to open: a nested access finds
  // FIsOpened already true and keeps a null pointer, so it neither opens nor closes.
  explicit TDesignTimeAccess(TQXLDatabaseFile& File)
      : FFile(FormEditorMode && !File.FIsOpened && !File.FFileName.empty() ? &File : nullptr) {
    if (FFile) FFile->OpenFileForDesignTime();
  }
  // A failing close is swallowed, so the error of the access itself, if any, is the one that
  // leaves.
  ~TDesignTimeAccess() {
    try {
      if (FFile) FFile->CloseFileForDesignTime();
    } catch (const platform::Exception&) {
    }
  }
  TDesignTimeAccess(const TDesignTimeAccess&) = delete;
  TDesignTimeAccess& operator=(const TDesignTimeAccess&) = delete;

private:
  TQXLDatabaseFile* FFile;
};

TQXLDatabaseFile::TQXLDatabaseFile(platform::FileSystem& FileSystem) : FFileSystem(FileSystem) {}

// Only the handle is released here; the destructor never raises.
TQXLDatabaseFile::~TQXLDatabaseFile() {
  try {
    CloseHandle();
  } catch (const platform::Exception&) {
  }
}

void TQXLDatabaseFile::CheckOpened(const char* Operation) const {
  if (!FIsOpened)
    throw EQXLException(30376, "Cannot perform this operation (%s) on a closed file", {Operation});
}

void TQXLDatabaseFile::CheckWritable(std::int32_t ErrorCode, const char* Change, std::int64_t Position,
                                     std::int64_t Count) const {
  // The handle would refuse the change with a bare "bad file descriptor",
  // and be opened again for a second try first.
  if (FAccessMode == amReadOnly)
    throw EQXLException(ErrorCode, "Cannot %s file: '%s' Position = %d, Count = %d, the file is open read-only",
                        {Change, FFileName, Position, Count});
}

void TQXLDatabaseFile::CheckClosed(const char* Operation) const {
  if (FIsOpened)
    throw EQXLException(30377, "Cannot perform this operation (%s) on a opened file", {Operation});
}

// The name and modes are set before the create is tried, so after a failure FFileName still holds
// the new name while the object stays closed.
void TQXLDatabaseFile::CreateAndOpenFile(const std::string& FileName) {
  CheckClosed("CreateFile");
  if (FileName.empty()) throw EQXLException(30374, "Cannot create file with blank FileName");
  FFileName = FileName;
  FAccessMode = amReadWrite;
  FShareMode = smExclusive;
  // An existing file is deleted first (which also drops a read-only mark),
  // but never while a handle has it open: then creating is refused too.
  try {
    // A failed delete is ignored on purpose: the create that follows then fails and reports the OS
    // error.
    if (FFileSystem.Exists(FileName)) FFileSystem.Delete(FileName);
  } catch (const platform::Exception&) {
  }
  try {
    FFile = FFileSystem.Create(FileName, platform::ShareMode::Exclusive);
  } catch (const platform::EOSError& e) {
    throw EQXLException(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                        {FileName, e.ErrorCode, platform::SysErrorMessage(e.ErrorCode)});
  }
  // Only a successful create marks the file opened and resets the emulated position.
  FIsOpened = true;
  FPosition = 0;
}

void TQXLDatabaseFile::OpenHandle() {
  FFile = FFileSystem.Open(FFileName, TranslateAccess(FAccessMode), TranslateShare(FShareMode));
}

void TQXLDatabaseFile::CloseHandle() {
  if (!FFile) return;
  // The handle is moved out before Close, so FFile is null even when Close throws, and a later
  // call never closes it twice.
  std::unique_ptr<platform::FileHandle> Handle = std::move(FFile);
  Handle->Close();
}

void TQXLDatabaseFile::OpenFile(const std::string& FileName, TQXLAccessMode AccessMode,
                                TQXLShareMode ShareMode) {
  CheckClosed("OpenFile");
  // As in CreateAndOpenFile, the name and modes are kept before the open, so ReopenDatabaseFile
  // and the design-time bracket can reuse them.
  FFileName = FileName;
  FAccessMode = AccessMode;
  FShareMode = ShareMode;
  try {
    OpenHandle();
  } catch (const platform::EOSError& e) {
    // An exclusive open refused for another handle is the file in use, which
    // callers such as the rebuilds report as such.
    if (ShareMode == smExclusive && e.ErrorCode == platform::ErrorSharingViolation)
      throw EQXLException(10462, "Error - database file %s is in use.", {FileName});
    throw EQXLException(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                        {FileName, e.ErrorCode, platform::SysErrorMessage(e.ErrorCode)});
  }
  FIsOpened = true;
  FPosition = 0;
}

void TQXLDatabaseFile::DeleteFile(const std::string& FileName) {
  CheckClosed("DeleteFile");
  // Delete returning false without throwing is reported with the sharing-violation code as its
  // error.
  int Error = platform::ErrorSharingViolation;
  try {
    if (FFileSystem.Delete(FileName)) return;
  } catch (const platform::EOSError& e) {
    Error = e.ErrorCode;
  }
  throw EQXLException(30362, "Cannot delete file: '%s' Error code: %d. ErrorMessage: %s",
                      {FileName, Error, platform::SysErrorMessage(Error)});
}

void TQXLDatabaseFile::RenameFile(const std::string& OldFileName, const std::string& NewFileName) {
  // As in DeleteFile, a plain false result is reported as a sharing violation; unlike DeleteFile,
  // this works while the file is open.
  int Error = platform::ErrorSharingViolation;
  try {
    if (FFileSystem.Rename(OldFileName, NewFileName)) return;
  } catch (const platform::EOSError& e) {
    Error = e.ErrorCode;
  }
  throw EQXLException(30378, "Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s",
                      {OldFileName, NewFileName, Error, platform::SysErrorMessage(Error)});
}

void TQXLDatabaseFile::CloseFile() {
  CheckOpened("CloseFile");
  // The handle is released even when closing reports an error, and with it
  // every lock.
  FIsOpened = false;
  FHeldLocks.clear();
  // Clearing the lost-locks mark lets the next OpenFile start with writes allowed.
  FLocksLost = false;
  try {
    CloseHandle();
  } catch (const platform::EOSError& e) {
    throw EQXLException(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                        {FFileName, e.ErrorCode, platform::SysErrorMessage(e.ErrorCode)});
  }
}

void TQXLDatabaseFile::OpenFileForDesignTime() {
  // A counter pairs opens with closes. Example: two nested opens bring it to 2, the first close to
  // 1, and only the second close shuts the file.
  if (DesignOpenCount == 0) OpenFile(FFileName, FAccessMode, FShareMode);
  ++DesignOpenCount;
}

void TQXLDatabaseFile::CloseFileForDesignTime() {
  // A close without a matching open is ignored, so the counter never goes negative.
  if (DesignOpenCount < 1) return;
  if (--DesignOpenCount == 0) CloseFile();
}

bool TQXLDatabaseFile::ReopenDatabaseFile() {
  // A healthy handle is kept as it is, and held locks are not examined on that path.
  if (FFile && FFile->IsHealthy()) return true;
  // Up to three attempts, with one second between them; the first attempt does not wait.
  for (int Try = 0; Try < 3; ++Try) {
    if (Try > 0) platform::Sleep(1000);
    try {
      CloseHandle();
    } catch (const platform::Exception&) {
    }
    try {
      OpenHandle();
      break;
    } catch (const platform::Exception&) {
    }
  }
  // FFile stays null only when every OpenHandle failed, because CloseHandle always leaves it null
  // before each attempt.
  if (!FFile) return false;
  CheckNoLocksHeldAcrossReopen();
  return true;
}

void TQXLDatabaseFile::CheckNoLocksHeldAcrossReopen() {
  if (FHeldLocks.empty()) return;
  // The old handle took its locks with it, and between the two handles
  // another process may have taken one, changed what it guards and let it
  // go: a lock taken again would not tell. What this object read under them
  // is stale, so the file refuses changes until it is closed.
  const std::int64_t Lost = FHeldLocks.front().Offset;
  FHeldLocks.clear();
  FLocksLost = true;
  throw EQXLException(30380, "File '%s' was opened again and lost its lock at %d. "
                             "The file refuses changes until it is closed",
                      {FFileName, Lost});
}

void TQXLDatabaseFile::CheckLocksKept() const {
  if (FLocksLost)
    throw EQXLException(30380, "File '%s' lost its locks when it was opened again. "
                               "The file refuses changes until it is closed",
                        {FFileName});
}

bool TQXLDatabaseFile::TryWithReopen(const std::function<void()>& Call, int* SystemError) {
  int Error = 0;
  auto Attempt = [&] {
    // Without a handle the attempt fails with Error still 0, which is how SystemError reports the
    // case where there is no handle.
    if (!FFile) return false;
    try {
      Call();
      return true;
    } catch (const platform::EOSError& e) {
      Error = e.ErrorCode;
      return false;
    }
  };
  // The second attempt runs only after a successful reopen. A reopen that lost locks throws 30380
  // out of here instead.
  const bool Done = Attempt() || (ReopenDatabaseFile() && Attempt());
  if (SystemError) *SystemError = Error;
  return Done;
}

void TQXLDatabaseFile::WithReopen(const std::function<void()>& Call, const std::function<void(int)>& Raise) {
  int Error = 0;
  if (!TryWithReopen(Call, &Error)) Raise(Error);
}

bool TQXLDatabaseFile::Seek(std::int64_t Position) {
  TDesignTimeAccess Access(*this);
  CheckOpened("Seek");
  // The descriptor has no pointer of its own; a position is valid when it is
  // not negative and the handle is usable.
  if (Position < 0) return false;
  // Nothing touches the handle here, so the lambda only fails when FFile is null.
  return TryWithReopen([&] { FPosition = Position; });
}

std::int64_t TQXLDatabaseFile::QuietSize() {
  try {
    // A closed handle gives -1, the same as a failed size query, so messages can be built in any
    // state.
    return FFile ? FFile->Size() : -1;
  } catch (const platform::Exception&) {
    return -1;
  }
}

void TQXLDatabaseFile::RaisingSeek(std::int64_t Position, std::int32_t ErrorCode) {
  if (Seek(Position)) return;
  // An ErrorCode of 0 falls back to 30372. FPosition in the message is still the position from
  // before the failed seek.
  throw EQXLException(ErrorCode ? ErrorCode : 30372,
                      "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                      {Position, FFileName, FPosition, QuietSize()});
}

std::int64_t TQXLDatabaseFile::GetPosition() {
  TDesignTimeAccess Access(*this);
  CheckOpened("GetPosition");
  return FPosition;
}

void TQXLDatabaseFile::SetPosition(std::int64_t Value) {
  TDesignTimeAccess Access(*this);
  CheckOpened("SetPosition");
  RaisingSeek(Value, 30372);
}

std::int64_t TQXLDatabaseFile::GetSize() {
  TDesignTimeAccess Access(*this);
  CheckOpened("GetSize");
  std::int64_t Size = 0;
  WithReopen([&] { Size = FFile->Size(); },
             [&](int Error) {
               throw EQXLException(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                                   {FFileName, Error, platform::SysErrorMessage(Error)});
             });
  return Size;
}

void TQXLDatabaseFile::SetSize(std::int64_t NewSize) {
  TDesignTimeAccess Access(*this);
  CheckOpened("SetSize");
  CheckWritable(30370, "Truncate", NewSize, 0);
  CheckLocksKept();
  // Journals the size before the change and, for a cut, the bytes cut off. Example: size 1000,
  // NewSize 600 keeps Size 1000 and the 400 bytes at 600; the undo grows the file back and writes
  // those bytes.
  if (FJournalOn) {
    TJournalEntry Entry;
    Entry.Position = NewSize;
    Entry.Size = JournalSize();
    if (NewSize < Entry.Size) {
      Entry.Bytes.resize(static_cast<std::size_t>(Entry.Size - NewSize));
      // The cut bytes are read before the truncate, because afterwards they are gone.
      ReadBuffer(Entry.Bytes.data(), Entry.Size - NewSize, NewSize, 30370);
    }
    FJournal.push_back(std::move(Entry));
  }
  RaisingSeek(NewSize, 30372);
  // The cached size is unknown while the change runs, so a failed truncate leaves it to be asked
  // again.
  FJournalSize = -1;
  WithReopen([&] { FFile->SetSize(NewSize); },
             [&](int Error) {
               throw EQXLException(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                                   {FFileName, NewSize, Error, platform::SysErrorMessage(Error)});
             });
  // Only after success is the new size trusted as the journal's size.
  if (FJournalOn) FJournalSize = NewSize;
}

void TQXLDatabaseFile::FlushFileBuffers() {
  TDesignTimeAccess Access(*this);
  CheckOpened("FlushFileBuffers");
  WithReopen([&] { FFile->Flush(); },
             [&](int Error) {
               throw EQXLException(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                                   {FFileName, Error, platform::SysErrorMessage(Error)});
             });
}

bool TQXLDatabaseFile::ReadBuffer(void* Buffer, std::int64_t Count, std::int64_t Position) {
  TDesignTimeAccess Access(*this);
  CheckOpened("ReadBuffer");
  // Negative arguments return false without touching the handle.
  if (Position < 0 || Count < 0) return false;
  return TryWithReopen([&] { ReadAt(Buffer, Count, Position); });
}

void TQXLDatabaseFile::ReadAt(void* Buffer, std::int64_t Count, std::int64_t Position) {
  // Clamps to the read end. Example: FReadEnd 1000, Position 900, Count 200 reads 100 bytes;
  // Position 1100 gives clamp(-100, 0, 200) = 0, so nothing is read.
  if (FReadEnd >= 0) Count = std::clamp<std::int64_t>(FReadEnd - Position, 0, Count);
  const std::size_t Read = Count > 0 ? FFile->ReadAt(Buffer, static_cast<std::size_t>(Count), Position) : 0;
  // A short read at the end of the file is not an error: the position stops after the last byte
  // that was read.
  FPosition = Position + static_cast<std::int64_t>(Read);
}

std::string TQXLDatabaseFile::IOMessage(const char* Template, std::int64_t Position, std::int64_t Count,
                                        int SystemError) {
  // Fetching position and size for the message never replaces the error
  // being reported.
  std::string Text;
  const std::string SystemMessage = platform::SysErrorMessage(SystemError);
  // The order of these arguments follows the placeholders that every caller's template uses: name,
  // position, count, file position, size, code and text.
  const platform::FormatArg Args[] = {FFileName, Position,    Count,        FPosition,
                                      QuietSize(), SystemError, SystemMessage};
  // If formatting fails, the raw template is still a message, so building one never throws a
  // second error.
  if (!platform::TryFormat(Text, Template, Args)) Text = Template;
  return Text;
}

void TQXLDatabaseFile::ReadBuffer(void* Buffer, std::int64_t Count, std::int64_t Position,
                                  std::int32_t ErrorCode) {
  TDesignTimeAccess Access(*this);
  CheckOpened("ReadBuffer");
  int Error = 0;
  // A negative position or count skips the read and raises with system error 0.
  if (Position >= 0 && Count >= 0 && TryWithReopen([&] { ReadAt(Buffer, Count, Position); }, &Error)) return;
  throw EQXLException(ErrorCode, IOMessage("Cannot Read from file: '%s' Position = %d, Count = %d, "
                                           "FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                                           Position, Count, Error));
}

void TQXLDatabaseFile::WriteBuffer(const void* Buffer, std::int64_t Count, std::int64_t Position,
                                   std::int32_t ErrorCode, const void* Replaced) {
  WriteKept(Buffer, Count, Position, ErrorCode, Replaced, nullptr);
}

void TQXLDatabaseFile::WriteBuffer(const void* Buffer, std::int64_t Count, std::int64_t Position,
                                   std::int32_t ErrorCode, std::vector<std::uint8_t>&& Replaced) {
  // An empty vector counts as no Replaced bytes, so KeepBytes reads them from the file instead.
  WriteKept(Buffer, Count, Position, ErrorCode, Replaced.empty() ? nullptr : Replaced.data(), &Replaced);
}

void TQXLDatabaseFile::WriteKept(const void* Buffer, std::int64_t Count, std::int64_t Position,
                                 std::int32_t ErrorCode, const void* Replaced, std::vector<std::uint8_t>* Owned) {
  TDesignTimeAccess Access(*this);
  CheckOpened("WriteBuffer");
  CheckWritable(ErrorCode, "Write to", Position, Count);
  CheckLocksKept();
  // The seek rejects a negative position before anything is journaled or written.
  RaisingSeek(Position, ErrorCode);
  if (FJournalOn && Count > 0) KeepBytes(Position, Count, ErrorCode, Replaced, Owned);
  // A write that fails may have grown the file part-way.
  const std::int64_t SizeBefore = FJournalSize;
  FJournalSize = -1;
  int Error = 0;
  // A negative Count skips the write and raises with system error 0.
  const bool Done = Count >= 0 && TryWithReopen(
                                      [&] {
                                        // Short writes are repeated until every byte is written, or fail.
                                        FFile->WriteAt(Buffer, static_cast<std::size_t>(Count), Position);
                                        FPosition = Position + Count;
                                      },
                                      &Error);
  if (!Done)
    throw EQXLException(ErrorCode, IOMessage("Cannot Write to file: '%s' Position = %d, Count = %d, "
                                             "FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                                             Position, Count, Error));
  // Example: size 1000 and a 200-byte write at 900 give max(1000, 1100) = 1100 as the new cached
  // size.
  if (FJournalOn && SizeBefore >= 0) FJournalSize = std::max(SizeBefore, Position + std::max<std::int64_t>(Count, 0));
}

void TQXLDatabaseFile::Reserve(std::int64_t Position, std::int64_t Count, std::int32_t ErrorCode) {
  TDesignTimeAccess Access(*this);
  CheckOpened("Reserve");
  CheckWritable(ErrorCode, "reserve space in", Position, Count);
  CheckLocksKept();
  // A zero or negative count still passes the read-only and lock checks above, then does nothing.
  if (Count <= 0) return;
  // A reservation may grow the file.
  FJournalSize = -1;
  int Error = 0;
  if (Position >= 0 && TryWithReopen([&] { FFile->Reserve(Position, Count); }, &Error)) return;
  throw EQXLException(ErrorCode, IOMessage("Cannot reserve space in file: '%s' Position = %d, Count = %d, "
                                           "FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                                           Position, Count, Error));
}

std::int64_t TQXLDatabaseFile::JournalSize() {
  // The size is asked of the system once and cached until a change invalidates it.
  if (FJournalSize < 0) FJournalSize = GetSize();
  return FJournalSize;
}

void TQXLDatabaseFile::KeepBytes(std::int64_t Position, std::int64_t Count, std::int32_t ErrorCode,
                                 const void* Replaced, std::vector<std::uint8_t>* Owned) {
  // Kept before the write is tried: a write that fails may have changed part
  // of the range all the same. Bytes past the end read as nothing to keep.
  TJournalEntry Entry;
  Entry.Position = Position;
  // End counts the bytes of the range that lie inside the file. Example: size 1000, Position 900,
  // Count 200 gives 100; Position 1200 gives max(0, -200) = 0, an empty entry that UndoJournal
  // skips.
  const std::int64_t End = std::max<std::int64_t>(0, std::min(JournalSize(), Position + Count) - Position);
  // Replaced is used only when the whole range lies inside the file. The owned vector is taken
  // over only when its length matches Count; otherwise it is copied.
  if (Replaced && End == Count && Owned && Owned->size() == static_cast<std::size_t>(Count)) {
    Entry.Bytes = std::move(*Owned);
  } else if (Replaced && End == Count) {
    const auto* Bytes = static_cast<const std::uint8_t*>(Replaced);
    Entry.Bytes.assign(Bytes, Bytes + Count);
  } else {
    Entry.Bytes.resize(static_cast<std::size_t>(End));
    if (End > 0) ReadBuffer(Entry.Bytes.data(), End, Position, ErrorCode);
  }
  FJournal.push_back(std::move(Entry));
}

void TQXLDatabaseFile::BeginJournal() {
  // Any entries left by an earlier journal are dropped.
  FJournal.clear();
  FJournalSize = -1;
  FJournalOn = true;
}

void TQXLDatabaseFile::EndJournal() {
  FJournalOn = false;
  FJournalSize = -1;
  FJournal.clear();
}

void TQXLDatabaseFile::UndoJournal() {
  // Turned off first, so the writes and size changes that put bytes back are not journaled
  // themselves.
  FJournalOn = false;
  FJournalSize = -1;
  while (!FJournal.empty()) {
    const TJournalEntry& Entry = FJournal.back();
    // An entry with Size >= 0 came from SetSize: the size is restored first, then the bytes the
    // cut took off.
    if (Entry.Size >= 0) {
      SetSize(Entry.Size);
      if (!Entry.Bytes.empty())
        WriteBuffer(Entry.Bytes.data(), static_cast<std::int64_t>(Entry.Bytes.size()), Entry.Position, 10469);
    } else if (!Entry.Bytes.empty()) {
      WriteBuffer(Entry.Bytes.data(), static_cast<std::int64_t>(Entry.Bytes.size()), Entry.Position, 10469);
    }
    // An entry is removed only after it has been put back, so a throw leaves it for the next
    // UndoJournal.
    FJournal.pop_back();
  }
}

bool TQXLDatabaseFile::LockByte(std::int64_t Offset, std::int32_t Count) {
  TDesignTimeAccess Access(*this);
  CheckOpened("LockByte");
  CheckLocksKept();
  // A lock that was not taken is always a failed attempt, whatever the
  // reason; a refusal is no fault of the handle.
  bool Taken = false;
  TryWithReopen([&] { Taken = FFile->Lock(Offset, Count); });
  // The range is recorded so that a later reopen can tell that the locks were lost.
  if (Taken) FHeldLocks.push_back({Offset, Count});
  return Taken;
}

bool TQXLDatabaseFile::UnlockByte(std::int64_t Offset, std::int32_t Count) {
  TDesignTimeAccess Access(*this);
  CheckOpened("UnlockByte");
  bool Done = false;
  TryWithReopen([&] { Done = FFile->Unlock(Offset, Count); });
  if (Done) {
    // Only an exact match on offset and count is dropped, and only the first such match.
    for (auto It = FHeldLocks.begin(); It != FHeldLocks.end(); ++It)
      if (It->Offset == Offset && It->Count == Count) {
        FHeldLocks.erase(It);
        break;
      }
  }
  // In form editor mode a release is reported as done even when the system refused it.
  return Done || FormEditorMode;
}

bool TQXLDatabaseFile::IsByteLocked(std::int64_t Offset) {
  TDesignTimeAccess Access(*this);
  CheckOpened("IsByteLocked");
  return IsRegionLocked(Offset, 1);
}

bool TQXLDatabaseFile::HoldsByte(std::int64_t Offset) const {
  // Half-open ranges: a lock at Offset 100 with Count 4 covers bytes 100 to 103.
  return std::any_of(FHeldLocks.begin(), FHeldLocks.end(),
                     [&](const TLockRange& Held) { return Offset >= Held.Offset && Offset < Held.Offset + Held.Count; });
}

bool TQXLDatabaseFile::IsRegionLocked(std::int64_t Offset, std::int32_t Count) {
  TDesignTimeAccess Access(*this);
  CheckOpened("IsRegionLocked");
  try {
    // Without a handle the region counts as locked.
    return !FFile || FFile->IsRegionLocked(Offset, Count);
  } catch (const platform::Exception&) {
    return true;  // a byte that cannot be probed cannot be locked either
  }
}

bool TQXLDatabaseFile::FindSignature(std::int64_t& Offset) {
  TDesignTimeAccess Access(*this);
  TQXLRestore Restore(FPosition);

  // The zero fill matters: a read at the end of the file leaves the rest of the window untouched.
  std::vector<std::uint8_t> Window(SearchWindow, 0);
  const std::int64_t First = sizeof(TQXLDBHeader) + QXLDatabaseSignatureSize;
  // The header is tried at offset 0 first; the size check keeps a file shorter than the header
  // from matching on leftover bytes.
  if (ReadBuffer(Window.data(), First, 0) && QuietSize() >= First && IsHeaderAt(Window.data())) {
    Offset = 0;
    return true;
  }
  // QuietSize returns -1 on failure, so the loop does not run and the search reports false.
  const std::int64_t FileSize = QuietSize();
  for (std::int64_t Start = 0; Start < FileSize; Start += SearchWindow - SearchOverlap) {
    // Example: a 25000-byte file is read in windows starting at 0, 9984 and 19968, the last one
    // 5032 bytes long.
    const std::int64_t Count = std::min(SearchWindow, FileSize - Start);
    if (!ReadBuffer(Window.data(), Count, Start)) return false;
    // Only offsets where the signature and the two size bytes fit inside the window are tested.
    for (std::int64_t i = 0; i + QXLDatabaseSignatureSize + 2 <= Count; ++i)
      if (IsHeaderAt(Window.data() + i)) {
        Offset = Start + i;
        return true;
      }
  }
  return false;
}

}  // namespace qxl
