#include "Common/TaskTableDefinitions.h"

#include <memory>

#include "Common/TaskSchema.h"
#include "engine/core/abstract/QXLFieldManager.h"
#include "engine/core/abstract/QXLIndexManager.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/CaseMap.h"
#include "platform/Guid.h"

namespace kemu {

namespace {

qxl::TQXLGivenDefinitions ReadDefinitions(const std::string& File, platform::FileSystem& Files) {
  qxl::TQXLDatabase Db;
  // A name of its own, so that it meets no database component the caller has.
  Db.SetDatabaseName("TaskDefinitions" + platform::GuidToString(platform::NewGuid()));
  Db.SetDatabaseFileName(File);
  Db.SetFileSystem(Files);
  Db.Password = TaskDatabasePassword;
  Db.SilentMode = true;
  Db.Open();
  qxl::TQXLGivenDefinitions Given;
  for (const std::string& Name : TaskTableNames()) {
    qxl::TQXLTable Table;
    Table.SetDatabaseName(Db.DatabaseName());
    Table.SetTableName(Name);
    Table.Open();
    const qxl::TQXLTableData* Data = Table.Handle()->TableData();
    auto Fields = std::make_shared<qxl::TQXLFieldDefs>();
    Fields->Assign(Data->FieldManager()->FieldDefs());
    auto Indexes = std::make_shared<qxl::TQXLIndexDefs>();
    Indexes->Assign(Data->IndexManager()->IndexDefs());
    Given[platform::UpperCaseAscii(Name)] = {Fields, Indexes, Name};
    Table.Close();
  }
  Db.Close();
  return Given;
}

}  // namespace

TTaskTableDefinitions MakeTaskTableDefinitions(platform::FileSystem& Files) {
  qxl::TQXLEngineScope Engine;
  TTaskTableDefinitions Made;
  std::string File;
  try {
    File = Files.TempFileName();
    TTaskDatabaseOptions Options;
    Options.Force = true;
    Options.Files = &Files;
    MakeTaskDatabase(File, Options);
    Made.Given = ReadDefinitions(File, Files);
  } catch (const platform::Exception& E) {
    // Kept as a handler: without the definitions the repair still runs,
    // and says why it had none.
    Made.Failure = E.Message;
  }
  // Only tidies up: what was read is kept, and a scratch file that will not
  // go is left to the temporary folder.
  try {
    if (!File.empty() && Files.Exists(File)) Files.Delete(File);
  } catch (const platform::Exception&) {
  }
  return Made;
}

qxl::TQXLGivenDefinitions TaskTableDefinitions(platform::FileSystem& Files) {
  return MakeTaskTableDefinitions(Files).Given;
}

}  // namespace kemu
