/*
 * Wraps another FileSystem so tests can inject faults. Open and Create return a Handle around the
 * inner handle, and the other calls pass through after a check for a simulated crash. Handles
 * report each operation to their owner, which counts writes, flushes, reservations, reads, locks
 * and transfers under FMutex. Fault ranges armed relative to those counters decide which call
 * fails and with which errno. Each live Handle registers itself in FHandles so Crash can release
 * every inner file at once, after which calls throw EIO.
 */
#include "tests/support/FaultyFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform::test {

// A handle of the inner file system with the faults of its owner.
class FaultyFileSystem::Handle : public FileHandle {
public:
  // The name comes from the inner handle and is kept, so CountOnly matching and error messages
  // still work after the inner handle is released.
  Handle(FaultyFileSystem& owner, std::unique_ptr<FileHandle> inner) : FOwner(owner), FInner(std::move(inner)) {
    FName = FInner->Name();
    std::lock_guard guard(FOwner.FMutex);
    // Registered so Crash can reach it; the destructor removes it before the handle goes away.
    FOwner.FHandles.insert(this);
  }
  ~Handle() override {
    std::lock_guard guard(FOwner.FMutex);
    FOwner.FHandles.erase(this);
  }

  const std::string& Name() const override { return FName; }

  std::int64_t ReadSome(void* buffer, std::size_t count, std::int64_t offset) override {
    Alive("Read");
    // Read faults are checked against the full requested count, before shortening; a failing read
    // returns the negated errno as its result.
    if (const int error = FOwner.BeginRead(FName, offset, count)) return -error;
    bool interrupted = false;
    // With short transfers on, the first transfer returns -EINTR and later ones are cut to the
    // limit.
    count = FOwner.Shorten(count, interrupted);
    if (interrupted) return -EINTR;
    return FInner->ReadSome(buffer, count, offset);
  }

  std::int64_t WriteSome(const void* buffer, std::size_t count, std::int64_t offset) override {
    Alive("Write");
    bool interrupted = false;
    // Shortened before numbering, so an interrupted write gets no number, is not logged and cannot
    // hit a write fault or the crash point.
    count = FOwner.Shorten(count, interrupted);
    if (interrupted) return -EINTR;
    int number = 0;
    const int error = FOwner.BeginWrite(FName, number);
    // Counted writes are logged even when they are about to fail, with the head of the bytes
    // actually passed on, at most LoggedHead.
    if (number) {
      const auto* bytes = static_cast<const std::uint8_t*>(buffer);
      FOwner.Log({FName, false, offset, {bytes, bytes + std::min(count, LoggedHead)}});
    }
    if (error) return -error;
    const std::int64_t n = FInner->WriteSome(buffer, count, offset);
    // Only a write that reached the inner file can trigger the crash, and it does so after its
    // bytes are written.
    FOwner.EndWrite(number);
    return n;
  }

  std::int64_t Size() const override {
    Alive("Size");
    return FInner->Size();
  }

  void SetSize(std::int64_t size) override {
    Alive("SetSize");
    int number = 0;
    const int error = FOwner.BeginWrite(FName, number);
    // A SetSize is logged with its size in the offset field and an empty head.
    if (number) FOwner.Log({FName, true, size, {}});
    if (error) throw EOSError(error, DescribeFailure("SetSize", FName, error));
    FInner->SetSize(size);
    FOwner.EndWrite(number);
  }

  void Reserve(std::int64_t offset, std::int64_t count) override {
    Alive("Reserve");
    int error = 0;
    {
      std::lock_guard guard(FOwner.FMutex);
      // Only counted reservations advance FReserves, so with CountOnly set, other files'
      // reservations neither count nor fail.
      if (FOwner.Counted(FName) && FOwner.FReserveFault.Hits(++FOwner.FReserves)) error = FOwner.FReserveFault.Error;
    }
    if (error) throw EOSError(error, DescribeFailure("Reserve", FName, error));
    FInner->Reserve(offset, count);
  }

  void Flush() override {
    Alive("Flush");
    int error = 0;
    {
      std::lock_guard guard(FOwner.FMutex);
      // Flushes are counted for every handle, whatever CountOnly says.
      if (FOwner.FFlushFault.Hits(++FOwner.FFlushes)) error = FOwner.FFlushFault.Error;
    }
    if (error) throw EOSError(error, DescribeFailure("Flush", FName, error));
    FInner->Flush();
  }

  bool IsHealthy() const override {
    std::lock_guard guard(FOwner.FMutex);
    // A crashed or closed handle reports unhealthy without using up a pending FailNextHealthCheck.
    if (FOwner.FCrashed || !FInner) return false;
    if (FOwner.FFailHealthCheck) {
      // One-shot: the flag clears on the first check that sees it.
      FOwner.FFailHealthCheck = false;
      return false;
    }
    return FInner->IsHealthy();
  }

  void Close() override {
    // A crash has let go of the file already.
    if (FInner) std::exchange(FInner, nullptr)->Close();
    int error = 0;
    {
      std::lock_guard guard(FOwner.FMutex);
      // The close error is taken after the inner file is released, so the file is closed even when
      // Close throws; Close skips Alive, so it also works after a crash.
      error = std::exchange(FOwner.FCloseError, 0);
    }
    if (error) throw EOSError(error, DescribeFailure("Close", FName, error));
  }

  bool Lock(std::int64_t offset, std::int64_t count) override {
    Alive("Lock");
    // Counted before the inner call, so a refused lock still counts.
    FOwner.Count(FOwner.FLocks);
    return FInner->Lock(offset, count);
  }
  bool Unlock(std::int64_t offset, std::int64_t count) override {
    Alive("Unlock");
    return FInner->Unlock(offset, count);
  }
  bool IsRegionLocked(std::int64_t offset, std::int64_t count) const override {
    Alive("IsRegionLocked");
    return FInner->IsRegionLocked(offset, count);
  }

  // The crash: the file and its locks are let go without a word.
  void Drop() {
    try {
      // FInner is cleared before Close runs, so the handle counts as released even if Close
      // throws, and that error is swallowed to keep the crash silent.
      if (FInner) std::exchange(FInner, nullptr)->Close();
    } catch (const Exception&) {
    }
  }

private:
  void Alive(const char* operation) const {
    FOwner.CheckAlive(operation, FName);
    // A crash yields EIO before a released handle yields EBADF.
    if (!FInner) throw EOSError(EBADF, DescribeFailure(operation, FName, EBADF));
  }

  FaultyFileSystem& FOwner;
  std::unique_ptr<FileHandle> FInner;
  std::string FName;
};

FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::Arm(Fault& fault, int from, int k, int error, int times) {
  // Calls are numbered from 1 and from is the current count, so k = 1 means the next call; with 5
  // writes so far, k = 2 and times = 3 fail writes 7, 8 and 9.
  fault.First = from + k;
  // times < 0 leaves Last at -1, which Hits reads as no end.
  fault.Last = times < 0 ? -1 : from + k + times - 1;
  fault.Error = error;
}

void FaultyFileSystem::FailWrite(int k, int error, int times) {
  std::lock_guard guard(FMutex);
  Arm(FWriteFault, FWrites, k, error, times);
}

void FaultyFileSystem::FailReadsOf(std::int64_t from, std::int64_t to, int error) {
  std::lock_guard guard(FMutex);
  FFailReadsFrom = from;
  FFailReadsTo = to;
  FReadError = error;
}

int FaultyFileSystem::BeginRead(const std::string& name, std::int64_t offset, std::size_t count) {
  std::lock_guard guard(FMutex);
  ++FReads;
  // FReads advances for every read. Overlap is half-open: with [100, 200), a 60-byte read at 50
  // reaches 110 > 100 and fails, and a read starting at 200 does not.
  const bool touches =
      Counted(name) && offset < FFailReadsTo && offset + static_cast<std::int64_t>(count) > FFailReadsFrom;
  return touches ? FReadError : 0;
}

void FaultyFileSystem::FailFlush(int k, int error, int times) {
  std::lock_guard guard(FMutex);
  Arm(FFlushFault, FFlushes, k, error, times);
}

void FaultyFileSystem::FailReserve(int k, int error, int times) {
  std::lock_guard guard(FMutex);
  Arm(FReserveFault, FReserves, k, error, times);
}

void FaultyFileSystem::CountOnly(const std::string& fileName) {
  std::lock_guard guard(FMutex);
  FCountOnly = fileName;
}

void FaultyFileSystem::FailNextHealthCheck() {
  std::lock_guard guard(FMutex);
  FFailHealthCheck = true;
}

void FaultyFileSystem::CrashAfterWrite(int k) {
  {
    std::lock_guard guard(FMutex);
    // The crash point is an absolute write number; k <= 0 also crashes at once.
    FCrashAfter = FWrites + k;
  }
  if (k <= 0) Crash();
}

void FaultyFileSystem::ShortTransfers(std::size_t mostPerCall) {
  std::lock_guard guard(FMutex);
  FMostPerCall = mostPerCall;
  // Resetting the count makes the next transfer the interrupted one.
  FTransfers = 0;
}

void FaultyFileSystem::OnOpen(std::function<void(const std::string&)> hook) {
  std::lock_guard guard(FMutex);
  FOnOpen = std::move(hook);
}

int FaultyFileSystem::Writes() const {
  std::lock_guard guard(FMutex);
  return FWrites;
}

int FaultyFileSystem::Flushes() const {
  std::lock_guard guard(FMutex);
  return FFlushes;
}

int FaultyFileSystem::Reserves() const {
  std::lock_guard guard(FMutex);
  return FReserves;
}

int FaultyFileSystem::Reads() const {
  std::lock_guard guard(FMutex);
  return FReads;
}

int FaultyFileSystem::Locks() const {
  std::lock_guard guard(FMutex);
  return FLocks;
}

void FaultyFileSystem::Count(int& counter) {
  std::lock_guard guard(FMutex);
  ++counter;
}

int FaultyFileSystem::Transfers() const {
  std::lock_guard guard(FMutex);
  return FTransfers;
}

bool FaultyFileSystem::Crashed() const {
  std::lock_guard guard(FMutex);
  return FCrashed;
}

void FaultyFileSystem::CheckAlive(const char* operation, const std::string& name) const {
  std::lock_guard guard(FMutex);
  if (FCrashed) throw EOSError(EIO, DescribeFailure(operation, name, EIO));
}

int FaultyFileSystem::BeginWrite(const std::string& name, int& number) {
  std::lock_guard guard(FMutex);
  // Uncounted writes leave number at 0, so they are neither logged nor failed.
  if (!Counted(name)) return 0;
  number = ++FWrites;
  return FWriteFault.Hits(number) ? FWriteFault.Error : 0;
}

void FaultyFileSystem::EndWrite(int number) {
  bool crash;
  {
    std::lock_guard guard(FMutex);
    // The default FCrashAfter of -1 matches no write number.
    crash = number == FCrashAfter;
  }
  if (crash) Crash();
}

void FaultyFileSystem::LogWrites() {
  std::lock_guard guard(FMutex);
  FLogging = true;
  FLog.clear();
}

std::vector<FaultyFileSystem::LoggedWrite> FaultyFileSystem::WriteLog() const {
  std::lock_guard guard(FMutex);
  return FLog;
}

void FaultyFileSystem::Log(LoggedWrite write) {
  std::lock_guard guard(FMutex);
  if (FLogging) FLog.push_back(std::move(write));
}

std::size_t FaultyFileSystem::Shorten(std::size_t count, bool& interrupted) {
  std::lock_guard guard(FMutex);
  if (!FMostPerCall) return count;
  // Only the first transfer after ShortTransfers is interrupted; with a limit of 4, a later
  // 100-byte transfer moves at most 4.
  interrupted = FTransfers++ == 0;
  return std::min(count, FMostPerCall);
}

void FaultyFileSystem::Crash() {
  std::lock_guard guard(FMutex);
  FCrashed = true;
  // FCrashed is set before the handles are dropped, so every later handle or file system call
  // fails in CheckAlive.
  for (Handle* handle : FHandles) handle->Drop();
}

std::unique_ptr<FileHandle> FaultyFileSystem::Wrap(const std::string& fileName,
                                                   const std::function<std::unique_ptr<FileHandle>()>& open) {
  CheckAlive("Open", fileName);
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard guard(FMutex);
    // The hook is copied under the lock and run without it, so it may call back into this file
    // system, for example to open the same file as another process would.
    hook = FOnOpen;
  }
  if (hook) hook(fileName);
  // The inner open runs after the hook, so it sees whatever the hook did to the file.
  return std::make_unique<Handle>(*this, open());
}

std::unique_ptr<FileHandle> FaultyFileSystem::Open(const std::string& fileName, AccessMode access, ShareMode share) {
  // Capturing by reference holds because Wrap calls the lambda before returning.
  return Wrap(fileName, [&] { return FInner.Open(fileName, access, share); });
}

std::unique_ptr<FileHandle> FaultyFileSystem::Create(const std::string& fileName, ShareMode share) {
  return Wrap(fileName, [&] { return FInner.Create(fileName, share); });
}

void FaultyFileSystem::FailNextNameChange(int error, int times) {
  std::lock_guard guard(FMutex);
  FNameChangeError = error;
  FNameChangeFailures = times;
}

void FaultyFileSystem::FailNextClose(int error) {
  std::lock_guard guard(FMutex);
  FCloseError = error;
}

void FaultyFileSystem::LimitFreeSpace(std::int64_t bytes) {
  std::lock_guard guard(FMutex);
  FFreeSpace = bytes;
}

int FaultyFileSystem::NameChanges() const {
  std::lock_guard guard(FMutex);
  return FNameChanges;
}

void FaultyFileSystem::CheckNameChange(const char* operation, const std::string& name) {
  CheckAlive(operation, name);
  std::lock_guard guard(FMutex);
  // Every attempt made while alive is counted, whether it fails or not.
  ++FNameChanges;
  if (FNameChangeFailures <= 0) return;
  const int error = FNameChangeError;
  // With times 2, the next two calls throw and the third passes; times <= 0 lets every call
  // through.
  if (--FNameChangeFailures == 0) FNameChangeError = 0;
  throw EOSError(error, DescribeFailure(operation, name, error));
}

bool FaultyFileSystem::Delete(const std::string& fileName) {
  CheckNameChange("Delete", fileName);
  return FInner.Delete(fileName);
}

bool FaultyFileSystem::Rename(const std::string& oldName, const std::string& newName) {
  CheckNameChange("Rename", oldName);
  return FInner.Rename(oldName, newName);
}

bool FaultyFileSystem::Replace(const std::string& fileName, const std::string& existingName) {
  CheckNameChange("Replace", existingName);
  return FInner.Replace(fileName, existingName);
}

platform::KeptReplace FaultyFileSystem::ReplaceKeeping(const std::string& fileName, const std::string& existingName,
                                                       const std::string& keptName, std::int64_t offset,
                                                       const std::vector<std::uint8_t>& expected) {
  CheckNameChange("Replace", existingName);
  return FInner.ReplaceKeeping(fileName, existingName, keptName, offset, expected);
}

bool FaultyFileSystem::ReplaceIfUnchanged(const std::string& fileName, const std::string& existingName,
                                          std::int64_t offset, const std::vector<std::uint8_t>& expected) {
  CheckNameChange("Replace", existingName);
  return FInner.ReplaceIfUnchanged(fileName, existingName, offset, expected);
}

std::int64_t FaultyFileSystem::FreeSpace(const std::string& fileName) {
  CheckAlive("FreeSpace", fileName);
  {
    std::lock_guard guard(FMutex);
    // A value of 0 or more replaces the inner's answer; the default -1 passes the call through.
    if (FFreeSpace >= 0) return FFreeSpace;
  }
  return FInner.FreeSpace(fileName);
}

bool FaultyFileSystem::Exists(const std::string& fileName) {
  CheckAlive("Exists", fileName);
  return FInner.Exists(fileName);
}

bool FaultyFileSystem::IsReadOnly(const std::string& fileName) {
  CheckAlive("IsReadOnly", fileName);
  return FInner.IsReadOnly(fileName);
}

bool FaultyFileSystem::IsWriteRefused(const std::string& fileName) {
  CheckAlive("IsWriteRefused", fileName);
  return FInner.IsWriteRefused(fileName);
}

std::string FaultyFileSystem::TempFileName() {
  // No file is involved, so the crash message gets an empty name.
  CheckAlive("TempFileName", "");
  return FInner.TempFileName();
}

}  // namespace platform::test
