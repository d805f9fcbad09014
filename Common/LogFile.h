#pragma once
// TLogFile appends text to one log file, as Windows-1252 bytes with nothing
// added, and moves the file aside to a backup once it grows past FileSize. It
// can close the file between writes (ReleaseAlways) and keep lines that failed
// to write (BufferOn) for the next successful append.
// Thread rule: one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/LocalClock.h"
#include "platform/DateTime.h"
#include "platform/File.h"

namespace kemu {

class TLogFile {
public:
  // aUnitNo is the unit byte of the ids this object raises with: 0x02 in the
  // user program, 0x11 in the manager.
  explicit TLogFile(std::uint8_t aUnitNo = 0x02, TLocalClock& aClock = SystemLocalClock());
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  const std::string& FileName() const { return FsFileName; }
  // Closes an open file and opens (or creates) the named one at once.
  void SetFileName(const std::string& aFileName);

  const std::string& BackupDir() const { return FsBackupDir; }
  // The folder must exist (EMsg "Backup directory does not exist!" else);
  // stored with a trailing '/'. Empty: backups beside the file.
  void SetBackupDir(const std::string& aDir);

  bool ReleaseAlways() const { return FbReleaseAlways; }
  // True closes an open file at once.
  void SetReleaseAlways(bool aValue);

  bool IsOpen() const { return static_cast<bool>(ffsFile); }

  // Writes sData (UTF-8; a character Windows-1252 lacks becomes '?') after any
  // buffered lines, then rotates past FileSize.
  void AppendData(const std::string& sData);
  // AppendData of "<short date> <long time>: <sData>\r\n".
  void AppendLine(const std::string& sData);
  // True once a day more than a whole day after the last time it said so,
  // while BackupRetainDays is above 0.
  bool IsTimeForBackupCleanUp();
  // Moves the log file to sFileName (false when that exists or the move
  // fails); the next append starts a new file under FileName.
  bool SaveAs(const std::string& sFileName);
  // Makes an existing sFileName the log file; false when it does not exist.
  bool AssignFileIfExists(const std::string& sFileName);

  // Size limit in bytes; 0 or less: no limit.
  std::int32_t FileSize = 100000;
  std::int32_t BackupRetainDays = 0;
  bool AutoOpen = true;
  bool BufferOn = false;

  // The lines kept while BufferOn, each already prefixed.
  const std::vector<std::string>& Buffer() const { return fslBuffer; }

private:
  std::uint32_t Id(std::uint32_t aMethodAndParam) const;
  void Open();
  void Close();
  void WriteEnd(const std::string& aBytes);
  void Backup();
  std::string BackupName() const;
  void AppendUnguarded(const std::string& sData);

  std::uint8_t FUnitNo;
  TLocalClock& FClock;
  std::vector<std::string> fslBuffer;
  std::unique_ptr<platform::File> ffsFile;
  std::string FsFileName;
  std::string FsBackupDir;
  platform::TDateTime fdtLastBackupCleanUp = 0;
  bool FbReleaseAlways = true;
};

}  // namespace kemu
