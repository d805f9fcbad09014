/*
 * Starts and stops the engine by reference count. The first StartEngine creates the memory
 * manager, registers the MEMORY and TEMP database objects and creates the session list. The
 * matching last ShutdownEngine frees the session list and then every object in the database list.
 * StartLock serializes both calls.
 */
#include "engine/datasets/QXLMain.h"

#include <mutex>

#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/core/abstract/QXLFormEditorMode.h"
#include "engine/datasets/components/QXLSessionComponent.h"
#include "engine/datasets/QXLEngineMaker.h"

namespace qxl {

namespace {

std::mutex StartLock;
int StartCount = 0;

}  // namespace

void InitializeQXLMain(TQXLDatabaseDataList& Databases, std::unique_ptr<TQXLDatabaseData> Memory,
                       std::unique_ptr<TQXLDatabaseData> Temp) {
  Memory->SetDatabaseName("MEMORY");
  Databases.Add(std::move(Memory));
  Temp->SetDatabaseName("TEMP");
  Databases.Add(std::move(Temp));
  FormEditorMode = false;
  CreateSessionList();
}

void FinalizeQXLMain(TQXLDatabaseDataList& Databases) {
  FreeSessionList();
  // Each pass takes the first object left in the list and frees it, until the list is empty.
  std::lock_guard Guard(Databases.CriticalSection());
  while (TQXLDatabaseData* First = Databases.Find([](const TQXLDatabaseData&) { return true; })) Databases.Free(First);
}

void StartEngine() {
  std::lock_guard Guard(StartLock);
  // The postfix increment means only the call that finds 0 initializes; later calls only count.
  if (StartCount++ > 0) return;
  // The memory manager comes before every object that allocates through it.
  QXLMemoryManager();
  InitializeQXLMain(DatabaseDataList(), MakeMemoryDatabaseData(), MakeTemporaryDatabaseData());
}

void ShutdownEngine() {
  std::lock_guard Guard(StartLock);
  // An extra shutdown with a count of 0 does nothing, and the count never goes below zero.
  if (StartCount == 0 || --StartCount > 0) return;
  FinalizeQXLMain(DatabaseDataList());
}

}  // namespace qxl
