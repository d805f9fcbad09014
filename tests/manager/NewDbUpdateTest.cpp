// The structure update on a file the fresh-database tool makes in the old
// layout: afterwards an import and an added client are listed.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "gui/ScriptedPrompts.h"
#include "manager/AboutLogic.h"
#include "manager/MainLogic.h"
#include "platform/Clock.h"
#include "tests/manager/ManagerRecorders.h"
#include "tests/manager/ManagerTestDb.h"

namespace manager::testing {
namespace {

TEST(NewDbOldStructure, UpdateThenImportAndAddClientAreListed) {
  qxl::TQXLEngineScope Engine;
  // The SQL expression registration stays in force through the inner block and is undone only
  // after that block closes, so the database and the logic are destroyed while it is still
  // registered.
  qxl::RegisterSQLExpressions();
  TScratchDir Dir;
  const std::string File = Dir.File("old.qxl");
  // The file is made in the old layout, so RefreshInfo below must offer the structure update.
  kemu::MakeTaskDatabase(File, {kemu::TTaskDatabaseKind::OldStructure});
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    gui::TScriptedPrompts Prompts;
    TRecordingLog Log;
    TRecordingAboutView View;
    TRecordingBatch Batch;
    platform::FakeClock Clock;
    // UseClock is declared after Clock, so it is destroyed first, while Clock still exists.
    platform::ScopedClock UseClock(Clock);
    TAboutLogic Logic(Db, Prompts, Log, View, Batch);
    Logic.RefreshInfo();
    EXPECT_TRUE(View.UpdateVisible) << View.Version;
    // The single true answer is used by the confirmation UpdateStructure asks for; the last logged
    // prompt must then be the success message.
    Prompts.Answers = {true};
    Logic.UpdateStructure();
    EXPECT_EQ(Prompts.Log.back(), "information Database structure update successfully completed") << Log.Lines.back();
    EXPECT_EQ(View.Version, "V1.03.11");
    EXPECT_FALSE(View.UpdateVisible);
    // The temporary stream is destroyed at the end of this statement, which closes the file and
    // flushes the line before ImportClients reads it.
    std::ofstream(Dir.File("c.txt")) << "Imported Client\n";
    Prompts.Texts.push_back(Dir.File("c.txt"));
    Logic.ImportClients();
    Exec("INSERT INTO Clients(Client) VALUES ('Added Client')");
    // Extension > 0 filters the list, so both the imported client and the SQL-inserted one must
    // end up with a positive Extension.
    const std::vector<std::string> Listed =
        Column("SELECT Client FROM Clients WHERE Extension > 0 ORDER BY Client", "Client");
    EXPECT_NE(std::find(Listed.begin(), Listed.end(), "Imported Client"), Listed.end());
    EXPECT_NE(std::find(Listed.begin(), Listed.end(), "Added Client"), Listed.end());
  }
  qxl::UnregisterSQLExpressions();
}

}  // namespace
}  // namespace manager::testing
