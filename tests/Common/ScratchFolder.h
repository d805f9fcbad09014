/*
 * Makes a uniquely named folder under the platform's temporary directory, hands out paths inside
 * it and deletes the whole tree when the object is destroyed; free functions read and write files
 * as raw bytes. ScopedEnv records a variable's earlier value when built and puts it back, or
 * unsets it, when destroyed. Neither type can be copied, so each cleanup runs once.
 */
#pragma once
// A folder of its own for one test, removed with everything in it afterwards,
// and whole-file reads and writes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/TempFile.h"

namespace kemu::test {

class ScratchFolder {
public:
  ScratchFolder() {
    // mkdtemp rewrites the trailing six X's in place, so the string's own writable buffer is
    // passed.
    std::string pattern = platform::TempDirectory() + "/QXLcommonXXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Owner rights are given back before removal, and both calls report into an ignored code, so
    // the destructor never throws.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

inline std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A missing or unreadable file yields an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& name) { return std::filesystem::exists(name); }

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : FName(name) {
    // The flag tells an unset variable from one set to an empty value.
    if (const char* old = ::getenv(name)) FOld = old, FHadOld = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (FHadOld)
      ::setenv(FName.c_str(), FOld.c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string FName, FOld;
  bool FHadOld = false;
};

}  // namespace kemu::test
