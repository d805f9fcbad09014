/*
 * Hands out session numbers by locking one byte per session in a fixed-size internal file. Every
 * connect, disconnect and count in shared mode runs inside UnderFileLock, which retries the file's
 * own lock, runs the step and releases the lock on every way out. OpenFile or OpenNone must come
 * before any connect. After OpenNone, the FTakenHere flags stand in for the bytes, and the methods
 * check FNone before they touch the handle.
 */
#include "engine/storage/files/QXLActiveSessionsFile.h"

#include <algorithm>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/pager/QXLDatabaseFile.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/files/QXLInternalDBDirectAccessFile.h"

namespace qxl {

namespace {

constexpr char CannotUnlock[] = "Cannot unlock sessions file";

}  // namespace

TQXLActiveSessionsFile::TQXLActiveSessionsFile(TQXLDiskPageManager& PageManager)
    : LPageManager(PageManager),
      FHandle(std::make_unique<TQXLInternalDBDirectAccessFile>(PageManager, ptActiveSessionList)) {}

TQXLActiveSessionsFile::~TQXLActiveSessionsFile() = default;

std::int32_t TQXLActiveSessionsFile::StartPageNo() const { return FHandle->StartPageNo(); }

TQXLInternalDBDirectAccessFile& TQXLActiveSessionsFile::Handle() const { return *FHandle; }

std::int32_t TQXLActiveSessionsFile::CreateFile(std::int32_t aMaxSessionCount) {
  TQXLInternalDBDirectAccessFile File(LPageManager, ptActiveSessionList);
  File.CreateFile(aMaxSessionCount);
  FMaxSessionCount = aMaxSessionCount;
  return File.StartPageNo();
}

void TQXLActiveSessionsFile::OpenFile(std::int32_t aStartPageNo) {
  // The file is opened into a new handle and swapped in only after the open succeeds, so a failing
  // open leaves the previous handle and count as they were.
  auto File = std::make_unique<TQXLInternalDBDirectAccessFile>(LPageManager, ptActiveSessionList);
  File->OpenFile(aStartPageNo);
  // Capping at FileSize keeps every session number a position that Map accepts, so LockByte on any
  // number below the count cannot throw 20159.
  FMaxSessionCount = std::min(File->GetSize(), File->FileSize());
  FHandle = std::move(File);
}

void TQXLActiveSessionsFile::OpenNone(std::int32_t aMaxSessionCount) {
  // This handle is never opened, so any call that reaches it would fail CheckOpen with 20156. That
  // is why each public method tests FNone before using Handle().
  FHandle = std::make_unique<TQXLInternalDBDirectAccessFile>(LPageManager, ptActiveSessionList);
  FMaxSessionCount = aMaxSessionCount;
  FNone = true;
  // A negative count gives an empty vector, so every later TakeNumberHere returns -1.
  FTakenHere.assign(static_cast<std::size_t>(std::max(aMaxSessionCount, 0)), false);
}

void TQXLActiveSessionsFile::CloseFile() {
  // A fresh, unopened handle replaces the old one, so StartPageNo reads -1 again.
  FHandle = std::make_unique<TQXLInternalDBDirectAccessFile>(LPageManager, ptActiveSessionList);
  FMaxSessionCount = 0;
  FNone = false;
  FTakenHere.clear();
}

// Returns the lowest free index. For example, flags {true, false, false} give 1 and become {true,
// true, false}.
std::int32_t TQXLActiveSessionsFile::TakeNumberHere() {
  const auto Free = std::find(FTakenHere.begin(), FTakenHere.end(), false);
  if (Free == FTakenHere.end()) return -1;
  *Free = true;
  return static_cast<std::int32_t>(Free - FTakenHere.begin());
}

bool TQXLActiveSessionsFile::LockSessionByte(std::int32_t SessionID) { return Handle().LockByte(SessionID); }

bool TQXLActiveSessionsFile::UnlockFileLock() { return Handle().UnlockFile(); }

template <typename F>
auto TQXLActiveSessionsFile::UnderFileLock(std::int32_t ErrorCode, F&& Operation) {
  // Without the file lock nothing may be counted, taken or given back: the
  // bytes could change under the operation's feet.
  if (!TryRepeatedly(QXLLockTries, QXLLockDelayMS, [this] { return Handle().LockFile(); }))
    throw EQXLException(ErrorCode, CannotUnlock);
  // The release runs on every way out; when it fails, its error is the one
  // reported.
  bool Released = false;
  // Released is set before the unlock is tried. If the unlock throws inside the try, the catch
  // sees Released set and does not try the unlock a second time.
  auto Release = [&] {
    Released = true;
    if (!UnlockFileLock()) throw EQXLException(ErrorCode, CannotUnlock);
  };
  try {
    auto Result = Operation();
    Release();
    return Result;
  } catch (...) {
    if (!Released) Release();
    throw;
  }
}

std::int32_t TQXLActiveSessionsFile::MultiUserConnect() {
  // A database that is not shared has one connection, so it gets number 0 without touching the
  // file.
  if (!LPageManager.MultiUser()) return 0;
  if (FNone) {
    if (const std::int32_t Number = TakeNumberHere(); Number >= 0) return Number;
    throw EQXLException(20094,
                        "Cannot connect session. Maximum connections quantity exceeded or database is open in "
                        "single-user mode");
  }
  std::int32_t Taken = -1;
  // A connect that fails holds no session.
  TQXLScopeExit GiveBackOnFailure([this, &Taken] {
    if (Taken >= 0) Handle().UnlockByte(Taken);
  });
  const std::int32_t Session = UnderFileLock(20093, [&] {
    for (std::int32_t s = 0; s < FMaxSessionCount; ++s)
      if (LockSessionByte(s)) return Taken = s;
    throw EQXLException(20094,
                        "Cannot connect session. Maximum connections quantity exceeded or database is open in "
                        "single-user mode");
  });
  GiveBackOnFailure.Dismiss();
  return Session;
}

void TQXLActiveSessionsFile::MultiUserDisconnect(std::int32_t SessionID) {
  if (!LPageManager.MultiUser()) return;
  // The range check runs in both modes, so FTakenHere is never indexed out of bounds.
  if (SessionID < 0 || SessionID >= FMaxSessionCount) throw EQXLException(20186, "Invalid Session ID");
  if (FNone) {
    FTakenHere[static_cast<std::size_t>(SessionID)] = false;
    return;
  }
  UnderFileLock(20096, [&] {
    // The throw stays inside the lambda, so UnderFileLock still releases the file lock. The lambda
    // returns true because UnderFileLock stores Operation's result in a variable, which cannot be
    // void.
    if (!Handle().UnlockByte(SessionID)) throw EQXLException(20095, "Cannot disconnect session");
    return true;
  });
}

void TQXLActiveSessionsFile::UnlockSessionBytes(std::int32_t Count) {
  // The results are ignored. This is used to undo a partial lock: if bytes 0 and 1 were locked and
  // byte 2 is refused, UnlockSessionBytes(2) frees 0 and 1.
  for (std::int32_t s = 0; s < Count; ++s) Handle().UnlockByte(s);
}

bool TQXLActiveSessionsFile::SingleUserConnect() {
  if (FNone) {
    // Succeeds only when no number is taken here, then takes every number, so later
    // MultiUserConnect calls find none free.
    if (std::find(FTakenHere.begin(), FTakenHere.end(), true) != FTakenHere.end()) return false;
    FTakenHere.assign(FTakenHere.size(), true);
    return true;
  }
  return UnderFileLock(20240, [&] {
    if (Handle().IsRegionLocked(0, FMaxSessionCount)) return false;
    // All or nothing: a byte that cannot be had means somebody is connected.
    for (std::int32_t s = 0; s < FMaxSessionCount; ++s) {
      if (!LockSessionByte(s)) {
        UnlockSessionBytes(s);
        return false;
      }
    }
    return true;
  });
}

void TQXLActiveSessionsFile::SingleUserDisconnect() {
  if (FNone) {
    FTakenHere.assign(FTakenHere.size(), false);
    return;
  }
  UnderFileLock(20241, [&] {
    UnlockSessionBytes(FMaxSessionCount);
    return true;
  });
}

std::int32_t TQXLActiveSessionsFile::GetDBFileConnectionsCount() {
  // Without a file, only this object's own numbers can be counted.
  if (FNone) return static_cast<std::int32_t>(std::count(FTakenHere.begin(), FTakenHere.end(), true));
  return UnderFileLock(30484, [&] {
    std::int32_t Count = 0;
    for (std::int32_t s = 0; s < FMaxSessionCount; ++s)
      if (Handle().IsByteLocked(s)) ++Count;
    return Count;
  });
}

}  // namespace qxl
