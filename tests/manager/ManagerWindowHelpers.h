#pragma once
// The manager's main window offscreen on a task database that the
// fresh-database tool's routine makes, with scripted prompts and a settings
// folder of the test's own; and the grid pages read and edited as a person
// does, through the model and the navigator.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "gui/ScriptedPrompts.h"
#include "gui/data/DataNavigator.h"
#include "gui/data/DataSetTableModel.h"
#include "manager/FormMain.h"
#include "manager/GridPanel.h"
#include "manager/RegIo.h"
#include "tests/engine/storage/StorageTestUtil.h"

namespace manager::testing {

inline std::vector<std::string> ShownFields(TGridPanel& Panel) {
  std::vector<std::string> Names;
  for (const gui::TDataColumn& Column : Panel.Model()->VisibleColumns()) Names.push_back(Column.FieldName);
  return Names;
}

// The grid's column of FieldName, -1 when it is not shown.
inline int ShownColumn(TGridPanel& Panel, const std::string& FieldName) {
  const std::vector<std::string> Names = ShownFields(Panel);
  for (std::size_t I = 0; I < Names.size(); ++I)
    if (Names[I] == FieldName) return static_cast<int>(I);
  return -1;
}

// The texts the grid shows in the column of FieldName, every row read.
inline std::vector<std::string> ShownColumnTexts(TGridPanel& Panel, const std::string& FieldName) {
  gui::TDataSetTableModel& Model = *Panel.Model();
  while (Model.canFetchMore({})) Model.fetchMore({});
  const int Column = ShownColumn(Panel, FieldName);
  std::vector<std::string> Texts;
  for (int Row = 0; Column >= 0 && Row < Model.rowCount(); ++Row)
    Texts.push_back(Model.data(Model.index(Row, Column)).toString().toStdString());
  return Texts;
}

// Types NewText over the cell of FieldName that shows OldText and posts
// with the navigator; false when no row shows OldText.
inline bool EditCell(TGridPanel& Panel, const std::string& FieldName, const std::string& OldText,
                     const std::string& NewText) {
  const std::vector<std::string> Texts = ShownColumnTexts(Panel, FieldName);
  const auto Found = std::find(Texts.begin(), Texts.end(), OldText);
  if (Found == Texts.end()) return false;
  gui::TDataSetTableModel& Model = *Panel.Model();
  const int Row = static_cast<int>(Found - Texts.begin());
  if (!Model.MoveToRow(Row)) return false;
  if (!Model.setData(Model.index(Row, ShownColumn(Panel, FieldName)), QString::fromStdString(NewText))) return false;
  Panel.Navigator()->Click(gui::TNavigateBtn::nbPost);
  return true;
}

class ManagerWindowFixture : public ::testing::Test {
protected:
  explicit ManagerWindowFixture(kemu::TTaskDatabaseKind Kind = kemu::TTaskDatabaseKind::Demo) : FKind(Kind) {}

  void SetUp() override {
    ASSERT_TRUE(FSettings.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettings.path());
    qxl::RegisterSQLExpressions();
    kemu::MakeTaskDatabase(File, {FKind});
  }
  void TearDown() override {
    Main.reset();
    TRegIo::InstanceRelease();
    qxl::UnregisterSQLExpressions();
  }
  void Start() {
    Main = std::make_unique<TfrmMain>(Prompts, std::vector<std::string>{File}, FDir.File("bin"));
    Main->show();
    Main->FormActivate();
  }

  QTemporaryDir FSettings;
  qxl::TQXLEngineScope FEngine;
  TScratchDir FDir;
  kemu::TTaskDatabaseKind FKind;
  std::string File = FDir.File("demo.qxl");
  gui::TScriptedPrompts Prompts;
  std::unique_ptr<TfrmMain> Main;
};

}  // namespace manager::testing
