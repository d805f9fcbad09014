// The maintenance operations of the database component: compact, repair,
// change the password and change the file settings, each by a rebuild into
// a new file. In place, the rebuilt file takes the old one's name by one
// atomic rename, refused while any other handle has either file open, and
// refused (10462) when a commit changed the old file's header after the copy
// was made under the exclusive open: a user who connected, saved and left
// in between keeps the row. Until then the old file is untouched, so a
// failure at any step leaves it as it was. A repair whose log is not empty
// (a table, or an entry of a damaged table list, it could not give back
// whole) keeps the damaged file byte for byte beside the repaired one. Only
// the repair salvages a table list that cannot be read, or an entry of it
// that cannot be opened; the compact and the password and settings changes
// (errors ignored or not) raise that damage (30398) and change nothing.
#include <memory>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLRepairText.h"
#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/maintenance/QXLRebuildEvents.h"

namespace qxl {

namespace {

constexpr std::int32_t OperationFailedCode = 30456;
constexpr std::int32_t MaxConnectionsCode = 20274;
constexpr std::int32_t FileInUseCode = 10462;
constexpr std::size_t CopyBlockSize = 1 << 20;

std::string TempFileNameOf(const std::string& DatabaseFileName) { return DatabaseFileName + ".tmp"; }

// Copies a closed file whole into a new file that must not exist yet.
void CopyWholeFile(platform::FileSystem& Files, const std::string& From, const std::string& To) {
  std::unique_ptr<platform::FileHandle> In =
      Files.Open(From, platform::AccessMode::ReadOnly, platform::ShareMode::DenyWrite);
  std::unique_ptr<platform::FileHandle> Out = Files.Create(To, platform::ShareMode::Exclusive);
  std::vector<char> Block(CopyBlockSize);
  std::int64_t Offset = 0;
  while (true) {
    const std::size_t Read = In->ReadAt(Block.data(), Block.size(), Offset);
    if (Read == 0) break;
    Out->WriteAt(Block.data(), Read, Offset);
    Offset += static_cast<std::int64_t>(Read);
  }
  Out->Flush();
  Out->Close();
  In->Close();
}

// Runs Rebuild with a log of its own, whose text Log takes however it ends.
template <typename F>
bool TextOf(std::string& Log, F&& Rebuild) {
  TQXLRepairLog Lines;
  try {
    const bool Done = Rebuild(Lines);
    Log = Lines.Text();
    return Done;
  } catch (...) {
    Log = Lines.Text();
    throw;
  }
}

}  // namespace

std::optional<TQXLRepairText> TQXLDatabase::DiscardRebuiltFile(const std::string& FileName) noexcept {
  try {
    if (!FileSystem().Exists(FileName) || FileSystem().Delete(FileName)) return std::nullopt;
    return TQXLRepairText(RepairLine("RebuiltFileInUse"), FileName);
  } catch (const std::exception& E) {
    return TQXLRepairText(RepairLine("RebuiltFileNotDeletedFor"), FileName, std::string(E.what()));
  } catch (...) {
    return TQXLRepairText(RepairLine("RebuiltFileNotDeleted"), FileName);
  }
}

void TQXLDatabase::DiscardAfterFailure(const std::string& FileName) noexcept {
  // A rebuild that failed before making its file leaves a file of that name
  // alone: it is not the rebuild's.
  if (!FRebuiltFileMade) return;
  const std::optional<TQXLRepairText> Problem = DiscardRebuiltFile(FileName);
  if (!Problem) return;
  // The failure on its way out says that the file stays behind.
  try {
    throw;
  } catch (platform::Exception& E) {
    E.Message += " (" + Problem->Text() + ")";
  } catch (...) {
  }
}

std::string TQXLDatabase::KeptFileName() {
  const std::string Base = FDatabaseFileName + ".damaged";
  std::string Name = Base;
  for (std::int32_t Number = 2; FileSystem().Exists(Name); ++Number) Name = Base + std::to_string(Number);
  return Name;
}

void TQXLDatabase::ReplaceDatabaseFile(const std::string& TempFileName, const std::string& KeptFileName) {
  // The damaged file is kept as a second link where the file system has
  // them: no byte of it is read, so a sector that cannot be read is kept too.
  if (!KeptFileName.empty()) {
    const platform::KeptReplace Done =
        FileSystem().ReplaceKeeping(TempFileName, FDatabaseFileName, KeptFileName, FCopiedHeaderOffset, FCopiedHeader);
    if (Done == platform::KeptReplace::Replaced) return;
    if (Done == platform::KeptReplace::InUse)
      throw EQXLException(FileInUseCode, "Error - database file %s is in use.", {FDatabaseFileName});
  }
  // Elsewhere a copy keeps it, and goes again if the rebuilt file cannot take its place.
  TQXLScopeExit DiscardKeptOnFailure([this, &KeptFileName] {
    if (!KeptFileName.empty()) DiscardRebuiltFile(KeptFileName);
  });
  if (!KeptFileName.empty()) CopyWholeFile(FileSystem(), FDatabaseFileName, KeptFileName);
  const bool Replaced = FCopiedHeader.empty()
                            ? FileSystem().Replace(TempFileName, FDatabaseFileName)
                            : FileSystem().ReplaceIfUnchanged(TempFileName, FDatabaseFileName, FCopiedHeaderOffset,
                                                              FCopiedHeader);
  DiscardKeptOnFailure.Dismiss();
  if (Replaced) return;
  if (!KeptFileName.empty()) DiscardRebuiltFile(KeptFileName);
  throw EQXLException(FileInUseCode, "Error - database file %s is in use.", {FDatabaseFileName});
}

void TQXLDatabase::CheckOnlyConnection() {
  // Opened for writing whatever the component says, and the setting put back
  // afterwards: the open would otherwise leave it read-only whenever it found
  // another process connected.
  TQXLRestore Keep(ReadOnly, false);
  Open();
  bool InUse = false;
  {
    TQXLScopeExit CloseAtEnd([this] { Close(); });
    // A single-user connection that could not take every session byte
    // because somebody is connected comes back read-only; so does one on a
    // file this process may not write, which nobody else need be using.
    if (FHandle->FMultiUser)
      InUse = GetDBFileConnectionsCount() > 1;
    else
      InUse = FHandle->FReadOnly && !FileSystem().IsReadOnly(FDatabaseFileName) &&
              !FileSystem().IsWriteRefused(FDatabaseFileName);
  }
  if (InUse) throw EQXLException(FileInUseCode, "Error - database file %s is in use.", {FDatabaseFileName});
}

bool TQXLDatabase::RebuildOrDiscard(const std::string& TempFileName, TQXLRepairLog& Log, bool IgnoreErrors,
                                    const std::string& NewPassword, TQXLCryptoAlgorithm NewCryptoAlgorithm,
                                    std::int32_t NewPageSize, std::int32_t NewPageCountInExtent,
                                    std::int32_t NewMaxConnections, TQXLRebuildEvents& Events) {
  bool Done = false;
  try {
    Done = RebuildDatabaseFile(TempFileName, Log, IgnoreErrors, NewPassword, NewCryptoAlgorithm, NewPageSize,
                               NewPageCountInExtent, NewMaxConnections, Events.Before(), Events.Progress(),
                               Events.After());
  } catch (...) {
    // Kept as a handler: the discard adds to the message of the failure it handles.
    DiscardAfterFailure(TempFileName);
    throw;
  }
  if (Done) return true;
  if (const std::optional<TQXLRepairText> Problem = DiscardRebuiltFile(TempFileName)) Log.Add(*Problem);
  return false;
}

bool TQXLDatabase::CompactDatabase(const std::string& NewDatabaseFileName) {
  CheckDatabaseName();
  AttachSession(true);
  EnsureDatabaseClosed();
  // The file must open: its password, the repair question.
  Open();
  Close();
  TQXLRebuildEvents Events(*this, TQXLRebuildOperation::Compact);
  TQXLRepairLog Log;
  if (RebuildOrDiscard(NewDatabaseFileName, Log, false, Password, CryptoAlgorithm, PageSize, PageCountInExtent,
                       MaxConnections, Events))
    return true;
  throw EQXLException(OperationFailedCode, "Operation %s failed: %s", {"CompactDatabase", Log.Text()});
}

bool TQXLDatabase::CompactDatabase() {
  CheckDatabaseName();
  AttachSession(true);
  EnsureDatabaseClosed();
  CheckOnlyConnection();
  const std::string Temp = TempFileNameOf(FDatabaseFileName);
  CompactDatabase(Temp);
  try {
    ReplaceDatabaseFile(Temp, "");
  } catch (...) {
    // Kept as a handler: the discard adds to the message of the failure it handles.
    DiscardAfterFailure(Temp);
    throw;
  }
  return true;
}

bool TQXLDatabase::RebuildDatabaseFile(const std::string& NewDatabaseFileName, std::string& Log, bool IgnoreErrors,
                                       const std::string& NewPassword, TQXLCryptoAlgorithm NewCryptoAlgorithm,
                                       std::int32_t NewPageSize, std::int32_t NewPageCountInExtent,
                                       std::int32_t NewMaxConnections, const TQXLMaintenanceEvent& BeforeEvent,
                                       const TQXLMaintenanceProgressEvent& ProgressEvent,
                                       const TQXLMaintenanceEvent& AfterEvent) {
  return TextOf(Log, [&](TQXLRepairLog& Lines) {
    return RebuildDatabaseFile(NewDatabaseFileName, Lines, IgnoreErrors, NewPassword, NewCryptoAlgorithm, NewPageSize,
                               NewPageCountInExtent, NewMaxConnections, BeforeEvent, ProgressEvent, AfterEvent);
  });
}

bool TQXLDatabase::RepairDatabase(const std::string& NewDatabaseFileName, std::string& Log) {
  return TextOf(Log, [&](TQXLRepairLog& Lines) { return RepairInto(NewDatabaseFileName, Lines); });
}

bool TQXLDatabase::RepairInto(const std::string& NewDatabaseFileName, TQXLRepairLog& Log) {
  CheckDatabaseName();
  AttachSession(true);
  CheckInactive();
  // Its test open as well as the rebuild's read the list around its damage.
  TQXLRestore Salvaging(FSalvaging, true);
  Open();
  Close();
  TQXLRebuildEvents Events(*this, TQXLRebuildOperation::Repair);
  return RebuildDatabaseFile(NewDatabaseFileName, Log, true, Password, CryptoAlgorithm, PageSize, PageCountInExtent,
                             MaxConnections, Events.Before(), Events.Progress(), Events.After());
}

std::string TQXLDatabase::RepairDatabase(const TQXLGivenDefinitions& Definitions) {
  TQXLRestore Given(FGivenDefinitions, &Definitions);
  return RepairDatabase();
}

std::string TQXLDatabase::RepairDatabase() {
  CheckDatabaseName();
  AttachSession(true);
  CheckInactive();
  // The open that counts the connections reads the list around its damage too.
  TQXLRestore Salvaging(FSalvaging, true);
  CheckOnlyConnection();
  TQXLRepairLog Log;
  const std::string Temp = TempFileNameOf(FDatabaseFileName);
  bool Done = false;
  try {
    Done = RepairInto(Temp, Log);
  } catch (...) {
    // Kept as a handler: the discard adds to the message of the failure it handles.
    DiscardAfterFailure(Temp);
    throw;
  }
  if (!Done) {
    if (Log.Empty()) Log.Add(TQXLRepairText(RepairLine("UnknownError")));
    if (const std::optional<TQXLRepairText> Problem = DiscardRebuiltFile(Temp)) Log.Add(*Problem);
    return Log.Text();
  }
  SwapInRebuiltFile(Temp, Log);
  return Log.Text();
}

void TQXLDatabase::SwapInRebuiltFile(const std::string& TempFileName, TQXLRepairLog& Log) {
  // What could not be copied is still in the damaged file: it stays.
  const std::string Kept = Log.Empty() ? std::string() : KeptFileName();
  try {
    ReplaceDatabaseFile(TempFileName, Kept);
  } catch (...) {
    // Kept as a handler: the discard adds to the message of the failure it handles.
    DiscardAfterFailure(TempFileName);
    throw;
  }
  if (!Kept.empty()) Log.Add(TQXLRepairText(RepairLine("DamagedFileKept"), Kept));
}

std::string TQXLDatabase::ChangePassword(const std::string& NewPassword) {
  return ChangePassword(NewPassword, CryptoAlgorithm);
}

std::string TQXLDatabase::ChangePassword(const std::string& NewPassword, TQXLCryptoAlgorithm NewCryptoAlgorithm) {
  CheckDatabaseName();
  AttachSession(true);
  CheckInactive();
  CheckOnlyConnection();
  TQXLRepairLog Log;
  const std::string Temp = TempFileNameOf(FDatabaseFileName);
  TQXLRebuildEvents Events(*this, TQXLRebuildOperation::ChangePassword);
  if (!RebuildOrDiscard(Temp, Log, false, NewPassword, NewCryptoAlgorithm, PageSize, PageCountInExtent,
                        MaxConnections, Events))
    return Log.Text();
  try {
    ReplaceDatabaseFile(Temp, "");
  } catch (...) {
    // Kept as a handler: the discard adds to the message of the failure it handles.
    DiscardAfterFailure(Temp);
    throw;
  }
  // Only now does the file answer to the new password.
  Password = NewPassword;
  CryptoAlgorithm = NewCryptoAlgorithm;
  return Log.Text();
}

bool TQXLDatabase::ChangeDatabaseSettings(std::string& Log, bool IgnoreErrors, const std::string& NewPassword,
                                          TQXLCryptoAlgorithm NewCryptoAlgorithm, std::int32_t NewPageSize,
                                          std::int32_t NewPageCountInExtent, std::int32_t NewMaxConnections) {
  CheckDatabaseName();
  AttachSession(true);
  CheckInactive();
  CheckOnlyConnection();
  if (NewMaxConnections <= 0) throw EQXLException(MaxConnectionsCode, "MaxConnections value must be positive ( >= 0)");
  const std::string Temp = TempFileNameOf(FDatabaseFileName);
  TQXLRebuildEvents Events(*this, TQXLRebuildOperation::ChangeSettings);
  const bool Done = TextOf(Log, [&](TQXLRepairLog& Lines) {
    if (!RebuildOrDiscard(Temp, Lines, IgnoreErrors, NewPassword, NewCryptoAlgorithm, NewPageSize,
                          NewPageCountInExtent, NewMaxConnections, Events))
      return false;
    SwapInRebuiltFile(Temp, Lines);
    return true;
  });
  if (!Done) return false;
  Password = NewPassword;
  CryptoAlgorithm = NewCryptoAlgorithm;
  return true;
}

}  // namespace qxl
