/*
 * Builds the database data of each storage engine: disk files over a given file system, the memory
 * database and the temporary database. DiskDatabaseCreator wraps the disk maker as a creator that
 * takes a session but ignores it. That creator always uses the real file system.
 */
#include "engine/datasets/QXLEngineMaker.h"

#include "engine/datasets/QXLLocalSession.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/memory/QXLMemoryDatabaseData.h"
#include "engine/storage/temporary/QXLTemporaryDatabaseData.h"

namespace qxl {

std::unique_ptr<TQXLDatabaseData> MakeFileDatabaseData(platform::FileSystem& Files, TQXLIndexFactory* IndexFactory) {
  return std::make_unique<TQXLDiskDatabaseData>(Files, IndexFactory);
}

std::unique_ptr<TQXLDatabaseData> MakeMemoryDatabaseData() { return std::make_unique<TQXLMemoryDatabaseData>(); }

std::unique_ptr<TQXLDatabaseData> MakeTemporaryDatabaseData() {
  return std::make_unique<TQXLTemporaryDatabaseData>();
}

TQXLDatabaseDataCreator DiskDatabaseCreator(TQXLIndexFactory* IndexFactory) {
  // Only the IndexFactory pointer is captured, so the factory must outlive every database the
  // creator makes.
  return [IndexFactory](TQXLLocalSession&) { return MakeFileDatabaseData(platform::RealFileSystem(), IndexFactory); };
}

}  // namespace qxl
