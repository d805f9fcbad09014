#pragma once
// Folders and the environment: whether a folder exists, making a folder with
// its missing parents, and reading an environment variable.
// Threads: any thread (the environment is only read).
#include <string>

namespace platform {

// True when a folder (not a file) of that name exists.
bool DirectoryExists(const std::string& dirName);
// Makes the folder and every missing folder above it. Throws EOSError when one
// cannot be made or a file stands in the way.
void ForceDirectories(const std::string& dirName);
// The variable's value; empty when it is not set.
std::string EnvironmentVariable(const std::string& name);

}  // namespace platform
