#pragma once
// Where the user program keeps its log: $KEMU_LOG_DIR when set, else
// $XDG_STATE_HOME/KEMU, else ~/.local/state/KEMU; the folder is made when
// missing, since the program's own folder is usually not writable.
// Thread rule: any thread.
#include <string>

namespace kemu {

// The log folder with a trailing '/', as the environment names it.
std::string LogDirectoryPath();
// LogDirectoryPath(), made when missing (EOSError when it cannot be).
std::string LogDirectory();
// LogDirectoryPath() + "KEMU" + aExtension (".log" gives KEMU.log); the
// folder is not made.
std::string LogFileName(const std::string& aExtension);

}  // namespace kemu
