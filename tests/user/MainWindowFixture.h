#pragma once
// The user program's main window on a fresh demonstration database,
// offscreen: shown, activated (shortcuts reach the active window only) and
// started with "demo" logged on (or left for the test to start). Pictures go
// to user_test_output.
#include <gtest/gtest.h>

// Before any test file's using-directive of the unity batch meets it.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <string>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ScriptedPrompts.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/gui/TestOutput.h"
#include "user/forms/FormMain.h"

namespace kemu::testing {

inline QString OutputDir() { return gui::test::TestOutputDir("user"); }

class MainWindow : public ::testing::Test {
protected:
  MainWindow() : MainWindow(true) {}
  // Built: the window made and shown in the constructor; else by Build.
  explicit MainWindow(bool LogOn, bool Built = true) {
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
    if (Built) Build(LogOn);
  }
  void Build(bool LogOn) {
    Main = std::make_unique<TfrmMain>(Db, Prompts);
    Main->Login = [] { return TLoginAnswer{1, "demo", -1}; };
    // The pointer is kept off the window, so that no button it rests on puts
    // its status tip over the record hint the tests read.
    QCursor::setPos(-10000, -10000);
    Main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    // Shortcuts reach the active window only.
    Main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    if (LogOn) {
      EXPECT_TRUE(Main->StartUp());
    }
  }
  ~MainWindow() override {
    Main.reset();
    Db.Close();
    qxl::UnregisterSQLExpressions();
  }
  std::string Hint() { return Main->statusBar()->currentMessage().toStdString(); }
  void Shoot(QWidget& W, const char* Name) {
    QApplication::processEvents();
    EXPECT_TRUE(W.grab().toImage().save(OutputDir() + "/" + Name)) << Name;
  }
  std::int32_t Count(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.Open();
    return Q.Fields(0).AsInteger();
  }

  qxl::TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("demo.qxl");
  qxl::TQXLDatabase Db;
  gui::TScriptedPrompts Prompts;
  std::unique_ptr<TfrmMain> Main;
};

}  // namespace kemu::testing
