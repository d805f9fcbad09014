// The memo editor beside another running program on one task database (a
// headless driver as the second user): two programs saving one description
// row, where the last writer wins without an error; and a save while the
// other program keeps the table to itself, which passes the engine's error
// on and leaves the text modified, to be saved once the table is free; and a
// description whose task another program deleted meanwhile.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <QTextCursor>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ExceptionGuard.h"
#include "gui/ScriptedPrompts.h"
#include "gui/memo/MemoEditor.h"
#include "gui/memo/MemoTextEdit.h"
#include "platform/Clock.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/user/DriverProcess.h"

using namespace kemu;
using namespace kemu::testing;
using ::testing::Contains;

namespace {

class MemoEditorProcesses : public ::testing::Test {
protected:
  MemoEditorProcesses() {
    qxl::RegisterSQLExpressions();
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    MakeTaskDatabase(File, Options);
    Db.SetDatabaseName("Db");
    Db.SetDatabaseFileName(File);
    Db.Password = TaskDatabasePassword;
    Db.MultiUser = true;
    Db.SilentMode = true;
    Db.Open();
  }
  ~MemoEditorProcesses() override {
    Editor.reset();
    Db.Close();
    qxl::UnregisterSQLExpressions();
  }
  std::unique_ptr<TDriverProcess> Start() {
    auto Driver = std::make_unique<TDriverProcess>(std::vector<std::string>{File, "chief", "kemu"},
                                                   Dir.File("chief" + std::to_string(++FStarted) + ".out"));
    EXPECT_THAT(Driver->Do("login"), Contains("ok login"));
    return Driver;
  }
  std::uint32_t MemoOf(int TaskId) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({"SELECT Memo_Id FROM TaskList WHERE Id = " + std::to_string(TaskId)});
    Q.Open();
    return static_cast<std::uint32_t>(Q.Fields(0).AsInteger());
  }
  void Type(const QString& Text) {
    QTextCursor Cursor(Editor->Editor()->document());
    Cursor.select(QTextCursor::Document);
    Cursor.insertText(Text);
  }
  // What the editor shows of row Id when it reads it afresh.
  std::string Reread(std::uint32_t Id) {
    Editor->New();
    Editor->Load(Id, 0);
    return Editor->Editor()->toPlainText().toStdString();
  }

  qxl::TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("demo.qxl");
  qxl::TQXLDatabase Db;
  gui::TScriptedPrompts Prompts;
  gui::TExceptionGuard Guard{nullptr};
  std::unique_ptr<gui::TfrmEditor> Editor = std::make_unique<gui::TfrmEditor>(Prompts, Guard);
  int FStarted = 0;
};

TEST_F(MemoEditorProcesses, TwoProgramsSavingOneDescriptionTheLastWriterWins) {
  const std::uint32_t Memo = MemoOf(1);
  ASSERT_GT(Memo, 0u);
  auto Other = Start();
  // Both show the description; the other program saves its text first.
  Editor->Load(Memo, 0);
  Other->Do("view all");
  Other->Do("load 1");
  Other->Do("text the other's text");
  EXPECT_THAT(Other->Do("save"), Contains("ok save"));
  // This editor saves after it without an error: its text replaces the other's.
  Type("this editor's text");
  Editor->Save(Memo, 0);
  EXPECT_FALSE(Editor->TextModified());
  EXPECT_THAT(Other->Do("reload"), Contains("text this editor's text"));
  // And the other way round: the other program's later save wins.
  Other->Do("text the other's second text");
  EXPECT_THAT(Other->Do("save"), Contains("ok save"));
  EXPECT_EQ(Reread(Memo), "the other's second text");
  EXPECT_TRUE(Other->Finishes());
}

TEST_F(MemoEditorProcesses, ASaveWhileAnotherProgramHoldsTheTablePassesTheErrorOnAndStaysModified) {
  const std::uint32_t Memo = MemoOf(2);
  Editor->Load(Memo, 0);
  auto Other = Start();
  ASSERT_THAT(Other->Do("hold Memos"), Contains("ok hold"));
  Type("typed while the table is held");
  std::string Error;
  {
    // The engine's retries of the held table wait on this process's clock,
    // not on the other program: on a fake one they run at once.
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    try {
      Editor->Save(Memo, 0);
      ADD_FAILURE() << "saved into a table another program holds";
    } catch (const std::exception& E) {
      Error = E.what();
    }
    EXPECT_GT(Clock.SleepCount(), 0u) << "the held table was not retried";
  }
  EXPECT_THAT(Error, ::testing::HasSubstr("Table is locked"));
  EXPECT_TRUE(Editor->TextModified());
  EXPECT_EQ(Editor->Editor()->toPlainText().toStdString(), "typed while the table is held");
  // Once the other lets the table go, the row still holds the old text and
  // the same text is saved.
  ASSERT_THAT(Other->Do("release"), Contains("ok release"));
  {
    gui::TMemoStore Store;
    EXPECT_EQ(Store.Read(Memo).find("typed while"), std::string::npos);
  }
  Editor->Save(Memo, 0);
  EXPECT_FALSE(Editor->TextModified());
  EXPECT_EQ(Reread(Memo), "typed while the table is held");
  EXPECT_TRUE(Other->Finishes());
}

TEST_F(MemoEditorProcesses, ADescriptionAnotherProgramDeletedIsNamedAndTheTextStays) {
  const std::uint32_t Memo = MemoOf(1);
  Editor->Load(Memo, 0);
  auto Other = Start();
  Other->Do("view all");
  Other->Do("load 1");
  Other->Do("answer yes");
  EXPECT_THAT(Other->Do("delete"), Contains("ok delete"));
  Type("typed after the other deleted it");
  const std::string Expected = "Description " + std::to_string(Memo) + " not found";
  try {
    Editor->Save(Memo, 0);
    ADD_FAILURE() << "saved into a deleted row";
  } catch (const gui::EMemoNotFound& E) {
    EXPECT_EQ(std::string(E.what()), Expected);
  }
  EXPECT_TRUE(Editor->TextModified());
  EXPECT_EQ(Editor->Editor()->toPlainText().toStdString(), "typed after the other deleted it");
  // Read afresh, the same.
  Editor->New();
  try {
    Editor->Load(Memo, 0);
    ADD_FAILURE() << "loaded a deleted row";
  } catch (const gui::EMemoNotFound& E) {
    EXPECT_EQ(std::string(E.what()), Expected);
  }
  EXPECT_TRUE(Other->Finishes());
}

}  // namespace
