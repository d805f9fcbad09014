/*
 * Appends text to one log file through a platform::File handle that is opened on demand and, with
 * ReleaseAlways, closed again after each append. AppendData wraps AppendUnguarded: when a write
 * fails it may drop the handle and, with BufferOn, keep the trimmed line in fslBuffer, which the
 * next successful append writes first. After each write the size is compared with FileSize, and
 * the file is renamed to a name built from the clock, so the next append creates a fresh file.
 * SetFileName, SaveAs and AssignFileIfExists change which file FsFileName and ffsFile refer to.
 */
#include "Common/LogFile.h"

#include <cmath>

#include "Common/MsgExceptions.h"
#include "platform/CodePage.h"
#include "platform/DateTimeText.h"
#include "platform/Folders.h"

namespace kemu {
namespace {

// Blanks and control characters off both ends.
std::string Trimmed(const std::string& s) {
  // The unsigned cast keeps bytes of 0x80 and above, such as UTF-8 continuation bytes, from
  // counting as blanks.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t first = 0, last = s.size();
  while (first < last && isBlank(s[first])) ++first;
  while (last > first && isBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

std::string NamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithExtension(const std::string& path, const std::string& ext) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/log" gives "/a.b/log.bak", while
  // "/x/k.log" gives "/x/k.bak".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace

TLogFile::TLogFile(std::uint8_t aUnitNo, TLocalClock& aClock) : FUnitNo(aUnitNo), FClock(aClock) {}

TLogFile::~TLogFile() {
  try {
    Close();
  } catch (const platform::Exception&) {
    // A close error has no one to go to from a destructor.
  }
}

std::uint32_t TLogFile::Id(std::uint32_t aMethodAndParam) const {
  // The unit byte goes into bits 16 to 23; unit 0x02 with 0x0214 gives 0x020214.
  return (static_cast<std::uint32_t>(FUnitNo) << 16) | aMethodAndParam;
}

void TLogFile::SetFileName(const std::string& aFileName) {
  // The name is stored before opening, so if Open throws, the file stays closed and the next
  // append tries this name again.
  FsFileName = aFileName;
  Close();
  Open();
}

void TLogFile::SetBackupDir(const std::string& aDir) {
  if (aDir.empty()) {
    FsBackupDir.clear();
    return;
  }
  if (!platform::DirectoryExists(aDir)) throw EMsg("Backup directory does not exist!", Id(0x0100), 0);
  FsBackupDir = aDir.back() == '/' ? aDir : aDir + '/';
}

void TLogFile::SetReleaseAlways(bool aValue) {
  FbReleaseAlways = aValue;
  if (aValue) Close();
}

void TLogFile::Open() {
  auto file = std::make_unique<platform::File>();
  if (platform::FileExists(FsFileName))
    file->Open(FsFileName, platform::AccessMode::ReadWrite, platform::ShareMode::DenyNone);
  else
    file->Create(FsFileName, platform::ShareMode::DenyNone);
  // The handle is kept only once Open or Create has succeeded, so a failure leaves ffsFile null.
  ffsFile = std::move(file);
}

void TLogFile::Close() {
  if (!ffsFile) return;
  // Released first: a close that reports an error still gives the handle up.
  std::unique_ptr<platform::File> file = std::move(ffsFile);
  file->Close();
}

void TLogFile::WriteEnd(const std::string& aBytes) {
  if (!aBytes.empty()) ffsFile->WriteAt(aBytes.data(), aBytes.size(), ffsFile->Size());
}

void TLogFile::AppendUnguarded(const std::string& sData) {
  if (!ffsFile) {
    if (!AutoOpen) throw EMsg(Id(0x0214), 0);
    if (FsFileName.empty()) throw EMsg(Id(0x020A), 0);
    Open();
  }
  // Buffered lines are cleared only after they have been written, so a failure here keeps them for
  // the next try.
  if (!fslBuffer.empty()) {
    std::string text;
    for (const auto& line : fslBuffer) text += platform::Utf8ToAnsi(line) + "\r\n";
    WriteEnd(text);
    fslBuffer.clear();
  }
  WriteEnd(platform::Utf8ToAnsi(sData));
  // The size check runs after the write, so the file can pass FileSize by one append before it is
  // rotated.
  if (FileSize > 0 && ffsFile->Size() > FileSize) Backup();
  if (FbReleaseAlways) Close();
}

void TLogFile::AppendData(const std::string& sData) {
  try {
    AppendUnguarded(sData);
  } catch (const platform::Exception&) {
    // A handle that failed a write is not trusted with the next line.
    if (FbReleaseAlways) {
      try {
        Close();
      } catch (const platform::Exception&) {
      }
    }
    if (!BufferOn) throw;
    // Trimmed also drops the CR LF that AppendLine added; the flush in AppendUnguarded puts one
    // back.
    fslBuffer.push_back("Log Buffer: " + Trimmed(sData));
  }
}

void TLogFile::AppendLine(const std::string& sData) {
  const platform::TDateTime now = FClock.Now();
  AppendData(platform::Format("%s: %s\r\n", platform::DateToStr(now) + " " + platform::TimeToStr(now), sData));
}

std::string TLogFile::BackupName() const {
  if (FsBackupDir.empty()) return WithExtension(FsFileName, ".bak");
  const std::string name = NamePart(FsFileName);
  const auto dot = name.find('.');
  // The stem keeps everything up to and including the first dot, so "KEMU.log" gives
  // "KEMU.yymmddhhnnss.bak"; a name with no dot gives the timestamp alone.
  const std::string stem = dot == std::string::npos ? std::string() : name.substr(0, dot + 1);
  return FsBackupDir + stem + platform::FormatDateTime("yymmddhhnnss", FClock.Now()) + ".bak";
}

void TLogFile::Backup() {
  Close();
  const std::string target = BackupName();
  // A move that fails leaves the log where it is; the next append goes on
  // writing to it.
  try {
    // An older backup of the same name, which is always the case without a backup folder, is
    // deleted so the rename can take its place.
    if (platform::FileExists(target)) platform::DeleteFile(target);
    platform::RenameFile(FsFileName, target);
  } catch (const platform::Exception&) {
  }
}

bool TLogFile::IsTimeForBackupCleanUp() {
  if (BackupRetainDays <= 0) return false;
  const platform::TDateTime today = platform::DateOf(FClock.Now());
  // Whole days since the last true: from day 100, day 101 gives 1 and false, day 102 gives 2 and
  // true. The first call compares with 0, so it returns true.
  if (std::trunc(today - fdtLastBackupCleanUp) <= 1) return false;
  fdtLastBackupCleanUp = today;
  return true;
}

bool TLogFile::SaveAs(const std::string& sFileName) {
  if (platform::FileExists(sFileName)) return false;
  Close();
  try {
    return platform::RenameFile(FsFileName, sFileName);
  } catch (const platform::Exception&) {
    return false;
  }
}

bool TLogFile::AssignFileIfExists(const std::string& sFileName) {
  // An open handle on the same name is kept as it is, with no close and reopen.
  if (ffsFile && FsFileName == sFileName) return true;
  if (!platform::FileExists(sFileName)) return false;
  Close();
  auto file = std::make_unique<platform::File>();
  try {
    file->Open(sFileName, platform::AccessMode::ReadWrite, platform::ShareMode::DenyNone);
  } catch (const platform::Exception&) {
    throw EMsg(Id(0x0300), 0);
  }
  ffsFile = std::move(file);
  // The name changes only after the open succeeds; on failure the old file is already closed.
  FsFileName = sFileName;
  return true;
}

}  // namespace kemu
