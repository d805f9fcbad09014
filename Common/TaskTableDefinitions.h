#pragma once
// The definitions of the task tables as the programs make them, by name, for
// the repair of a task database: a table whose own definition is lost, its
// list entry and record pages whole, comes back with the one given here
// where it fits its record pages.
//
// Thread rule: one thread; the engine must not be shut down meanwhile.
#include "engine/core/schema/QXLGivenDefinitions.h"
#include "platform/FileSystem.h"

namespace kemu {

// The nine tables of a fresh task database, made in a scratch file of
// Files' temporary folder that is gone again afterwards. None where that
// file cannot be made or read: the repair then goes without them.
qxl::TQXLGivenDefinitions TaskTableDefinitions(platform::FileSystem& Files = platform::RealFileSystem());

}  // namespace kemu
