/*
 * Turns a handle's single transfers into full reads and writes, and provides the real file system.
 * ReadAt and WriteAt loop over the ReadSome and WriteSome calls that each FileHandle implements.
 * They throw EOSError with a DescribeFailure message built from SysErrorMessage. RealFiles holds
 * no state. Each of its calls makes a File or forwards to the matching free function declared in
 * File.h.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>

#include "platform/File.h"
#include "platform/TempFile.h"

namespace platform {

// ErrorSharingViolation is written as the literal 16; this check keeps it equal to the system's
// EBUSY, so errno values from File compare correctly with it.
static_assert(ErrorSharingViolation == EBUSY);

std::string SysErrorMessage(int errorCode) {
  // EBUSY is reported as a sharing violation, not with the system's own text for that code.
  if (errorCode == ErrorSharingViolation) return "The file is in use by another handle";
  char buffer[256];
  // The GNU strerror_r returns the text, in buffer or elsewhere.
  return strerror_r(errorCode, buffer, sizeof buffer);
}

std::string DescribeFailure(const char* operation, const std::string& fileName, int errorCode) {
  return std::string(operation) + " '" + fileName + "': " + SysErrorMessage(errorCode);
}

std::size_t FileHandle::ReadAt(void* buffer, std::size_t count, std::int64_t offset) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t n = ReadSome(out + done, count - done, offset + static_cast<std::int64_t>(done));
    // -EINTR means nothing moved, so the same offset is tried again without counting progress.
    if (n == -EINTR) continue;
    if (n < 0) throw EOSError(static_cast<int>(-n), DescribeFailure("Read", Name(), static_cast<int>(-n)));
    // Reading stops early here. For example, asking for 100 bytes at offset 950 of a 1000-byte
    // file returns 50.
    if (n == 0) break;  // end of file
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void FileHandle::WriteAt(const void* buffer, std::size_t count, std::int64_t offset) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  // A short write is repeated for the rest; a write that makes no progress
  // fails rather than spin.
  while (done < count) {
    const std::int64_t n = WriteSome(in + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n == -EINTR) continue;
    // A write that returns 0 would repeat forever, so it is reported as EIO; a negative result
    // carries its errno.
    const int error = n < 0 ? static_cast<int>(-n) : n == 0 ? EIO : 0;
    if (error) throw EOSError(error, DescribeFailure("Write", Name(), error));
    done += static_cast<std::size_t>(n);
  }
}

namespace {

class RealFiles : public FileSystem {
public:
  std::unique_ptr<FileHandle> Open(const std::string& fileName, AccessMode access, ShareMode share) override {
    auto file = std::make_unique<File>();
    file->Open(fileName, access, share);
    return file;
  }
  std::unique_ptr<FileHandle> Create(const std::string& fileName, ShareMode share) override {
    auto file = std::make_unique<File>();
    file->Create(fileName, share);
    return file;
  }
  bool Delete(const std::string& fileName) override { return DeleteFile(fileName); }
  bool Rename(const std::string& oldName, const std::string& newName) override {
    return RenameFile(oldName, newName);
  }
  bool Replace(const std::string& fileName, const std::string& existingName) override {
    return ReplaceFile(fileName, existingName);
  }
  bool ReplaceIfUnchanged(const std::string& fileName, const std::string& existingName, std::int64_t offset,
                          const std::vector<std::uint8_t>& expected) override {
    return ReplaceFileIfUnchanged(fileName, existingName, offset, expected);
  }
  KeptReplace ReplaceKeeping(const std::string& fileName, const std::string& existingName, const std::string& keptName,
                             std::int64_t offset, const std::vector<std::uint8_t>& expected) override {
    return ReplaceFileKeeping(fileName, existingName, keptName, offset, expected);
  }
  std::int64_t FreeSpace(const std::string& fileName) override { return FreeSpaceForFile(fileName); }
  bool Exists(const std::string& fileName) override { return FileExists(fileName); }
  bool IsReadOnly(const std::string& fileName) override { return IsFileReadOnly(fileName); }
  bool IsWriteRefused(const std::string& fileName) override { return IsFileWriteRefused(fileName); }
  std::string TempFileName() override { return platform::TempFileName(); }
};

}  // namespace

FileSystem& RealFileSystem() {
  // The instance is a function-local static, built once on first use; the language makes that
  // construction thread-safe, and RealFiles has no fields to share.
  static RealFiles files;
  return files;
}

}  // namespace platform
