/*
 * Resolves the log folder from the environment, falling back through two more variables, and
 * builds the log file name in it; only LogDirectory creates the folder.
 */
#include "Common/LogLocation.h"

#include "platform/Folders.h"

namespace kemu {

std::string LogDirectoryPath() {
  std::string dir = platform::EnvironmentVariable("KEMU_LOG_DIR");
  if (dir.empty()) {
    const std::string state = platform::EnvironmentVariable("XDG_STATE_HOME");
    dir = state.empty() ? platform::EnvironmentVariable("HOME") + "/.local/state/KEMU" : state + "/KEMU";
  }
  // dir is never empty here, since the fallback always appends a suffix, so back() is valid.
  return dir.back() == '/' ? dir : dir + '/';
}

std::string LogDirectory() {
  const std::string dir = LogDirectoryPath();
  platform::ForceDirectories(dir);
  return dir;
}

std::string LogFileName(const std::string& aExtension) { return LogDirectoryPath() + "KEMU" + aExtension; }

}  // namespace kemu
