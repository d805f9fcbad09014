/*
 * Reports whether a path is an existing folder, creates a folder with any missing parents, and
 * reads environment variables, all through POSIX calls. ForceDirectories first strips trailing
 * slashes. It then recurses on the part before the last slash, so every parent exists before mkdir
 * runs.
 */
#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/FileSystem.h"

namespace platform {

bool DirectoryExists(const std::string& dirName) {
  struct stat st;
  return !dirName.empty() && ::stat(dirName.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ForceDirectories(const std::string& dirName) {
  std::string path = dirName;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || DirectoryExists(path)) return;
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) ForceDirectories(path.substr(0, slash));
  // EEXIST is accepted only if the path is now a folder, so a folder made at the same moment by
  // another process counts as success while a file there throws; errno is copied before the next
  // calls can change it.
  if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && DirectoryExists(path))) {
    const int code = errno;
    throw EOSError(code, DescribeFailure("CreateDir", path, code));
  }
}

std::string EnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

}  // namespace platform
