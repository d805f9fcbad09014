#pragma once
// Where the user program keeps its log: $KEMU_LOG_DIR when set, else
// $XDG_STATE_HOME/KEMU, else ~/.local/state/KEMU; the folder is made when
// missing, since the program's own folder is usually not writable.
// Thread rule: any thread.
#include <string>

namespace kemu {

// The log folder with a trailing '/', made when missing (EOSError when it
// cannot be).
std::string LogDirectory();
// LogDirectory() + "KEMU" + aExtension (".log" gives KEMU.log).
std::string LogFileName(const std::string& aExtension);

}  // namespace kemu
