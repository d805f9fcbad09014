#pragma once
// The definitions of the task tables as the programs make them, by name, for
// the repair of a task database: a table whose own definition is lost, its
// list entry and record pages whole, comes back with the one given here
// where it fits its record pages.
//
// Thread rule: one thread; the engine must not be shut down meanwhile.
#include <string>

#include "engine/core/schema/QXLGivenDefinitions.h"
#include "platform/FileSystem.h"

namespace kemu {

// What MakeTaskTableDefinitions made: the definitions, or none and why.
struct TTaskTableDefinitions {
  qxl::TQXLGivenDefinitions Given;
  // Where Given is empty, the failure that kept them from being made.
  std::string Failure;
};

// The nine tables of a fresh task database, made in a scratch file of
// Files' temporary folder, which is deleted afterwards where it can be (one
// that will not go stays there, and the definitions read are kept). None
// where that file cannot be made or read: the repair then goes without them.
TTaskTableDefinitions MakeTaskTableDefinitions(platform::FileSystem& Files = platform::RealFileSystem());

// The definitions alone.
qxl::TQXLGivenDefinitions TaskTableDefinitions(platform::FileSystem& Files = platform::RealFileSystem());

}  // namespace kemu
