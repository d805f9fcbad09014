#pragma once
// Owns a file being made: unless the maker says it is done, the file is
// removed when the guard goes, so that a failure leaves nothing half made.
// The guard must outlive every handle on the file, which would keep the
// removal from happening. Thread rule: one thread.
#include <string>

#include "platform/FileSystem.h"

namespace kemu {

class TNewFileGuard {
public:
  explicit TNewFileGuard(std::string FileName, platform::FileSystem& Files = platform::RealFileSystem())
      : FFileName(std::move(FileName)), FFiles(Files) {}
  ~TNewFileGuard() {
    if (FDone) return;
    try {
      if (FFiles.Exists(FFileName)) FFiles.Delete(FFileName);
    } catch (...) {
      // Already failing: the first failure is the one to report.
    }
  }
  TNewFileGuard(const TNewFileGuard&) = delete;
  TNewFileGuard& operator=(const TNewFileGuard&) = delete;

  void Done() { FDone = true; }

private:
  std::string FFileName;
  platform::FileSystem& FFiles;
  bool FDone = false;
};

}  // namespace kemu
