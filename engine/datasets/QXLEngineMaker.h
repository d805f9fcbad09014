#pragma once
// The one place of the dataset layer that knows the storage engines by name:
// every other file works on the abstract database and table data alone, and
// asks the engine what it needs through their virtuals. Thread rule: the
// makers share no state and may run on any thread.
#include <memory>

#include "platform/FileSystem.h"

namespace qxl {

class TQXLDatabaseData;
class TQXLIndexFactory;

// A closed database of a file on Files, whose tables get their indexes from
// IndexFactory (which must outlive them; null: the engine's own).
std::unique_ptr<TQXLDatabaseData> MakeFileDatabaseData(platform::FileSystem& Files,
                                                       TQXLIndexFactory* IndexFactory = nullptr);
// The process's own databases: "MEMORY" and the intermediate results' "TEMP".
std::unique_ptr<TQXLDatabaseData> MakeMemoryDatabaseData();
std::unique_ptr<TQXLDatabaseData> MakeTemporaryDatabaseData();

}  // namespace qxl
