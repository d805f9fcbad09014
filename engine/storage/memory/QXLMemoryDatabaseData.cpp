/*
 * Runs the in-memory database. It names itself MEMORY, builds memory tables that share its index
 * factory, gives each connected session ID 0 and hands out object IDs under its lock. When it
 * goes, it deletes its tables one by one.
 */
#include "engine/storage/memory/QXLMemoryDatabaseData.h"

#include <limits>
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/storage/memory/QXLMemoryTableData.h"

namespace qxl {

// A null IndexFactory falls back to the member B-tree factory, so every table gets a non-null
// factory.
TQXLMemoryDatabaseData::TQXLMemoryDatabaseData(TQXLIndexFactory* IndexFactory) : FIndexFactory(IndexFactory ? IndexFactory : &FBTreeIndexFactory) {
  SetDatabaseName("MEMORY");
}

TQXLMemoryDatabaseData::~TQXLMemoryDatabaseData() {
  // The tables go while the engine's table data still knows its database.
  while (TableDataCount() > 0) {
    try {
      TableData(0)->DeleteTable(nullptr, false);
    } catch (...) {
      // A table whose deletion throws is freed without deletion, so the loop can move on to the
      // next table 0.
      FreeTableData(TableData(0));
    }
  }
}

void TQXLMemoryDatabaseData::ConnectSession(TQXLBaseSession* Session) {
  // Every session of this database gets ID 0 before the base class connects it.
  Session->FSessionID = 0;
  TQXLDatabaseData::ConnectSession(Session);
}

TQXLTableData* TQXLMemoryDatabaseData::CreateTableData(TQXLCursor* Cursor) {
  auto table = std::make_unique<TQXLMemoryTableData>(this, AllocRecordsBy, FIndexFactory);
  if (Cursor) table->SetTableName(Cursor->TableName());
  return RegisterTableData(std::move(table));
}

std::int32_t TQXLMemoryDatabaseData::GetNewObjectId() {
  std::lock_guard guard(CriticalSection());
  // The check comes before the increment, so the counter cannot wrap. IDs rise by one, under the
  // database lock.
  if (FLastObjectID == std::numeric_limits<std::int32_t>::max())
    throw platform::Exception("The in-memory database has no object ID left");
  return ++FLastObjectID;
}

}  // namespace qxl
