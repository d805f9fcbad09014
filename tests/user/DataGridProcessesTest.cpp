// A data grid editing a row that another process changed meanwhile (the
// manager's pages beside a second user): the engine refuses the edit as the
// cell editor would open, with its message, which reaches the program's
// handler before anything is typed; read again, the row is edited and posted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/data/DataGridView.h"
#include "gui/data/DataSetTableModel.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/DiskTableUser.h"
#include "tests/support/LocalCursorUser.h"

using namespace qxl;

namespace {

TEST(DataGridProcesses, AnEditOfARowChangedElsewhereIsRefusedBeforeTyping) {
  TQXLEngineScope engine;
  RegisterSQLExpressions();
  TScratchDir dir;
  const std::string file = dir.File("shared.qxl");
  testsupport::CreateDatabaseFile(file, TQXLPassword(), 8);
  {
    testsupport::TLocalCursorUser maker(file, "-", "Maker");
    maker.CreateTable();
    maker.Open();
    for (std::int32_t id = 1; id <= 3; ++id) maker.Insert(id, 10 * id, "n" + std::to_string(id));
  }
  auto db = std::make_unique<TQXLDatabase>();
  db->SetDatabaseName("Db");
  db->SetDatabaseFileName(file);
  db->MultiUser = true;
  db->Open();
  {
    TQXLQuery query;
    query.SetDatabaseName("Db");
    query.SetSQL({"SELECT ID, [Value], Note FROM Items ORDER BY ID"});
    query.SetRequestLive(true);
    query.Open();
    TDataSource source;
    source.SetDataSet(&query);
    std::vector<std::string> errors;
    gui::TExceptionGuard guard([&](std::exception_ptr E) { errors.push_back(gui::ExceptionMessage(E)); });
    gui::TDataSetTableModel model;
    model.SetGuard(guard);
    model.SetColumns(
        {{"ID", "ID", 40, true, true}, {"Value", "Value", 60, true, false}, {"Note", "Note", 80, true, false}});
    model.SetDataSource(&source);
    gui::TDataGridView grid;
    // The cell editor open in the grid, or nullptr.
    auto openEditor = [&]() -> QLineEdit* {
      for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>())
        if (!editor->isHidden()) return editor;
      return nullptr;
    };
    grid.SetGuard(guard);
    grid.SetDataModel(&model);

    // The other user changes the row after this grid read it.
    TWorker other({"cursor-change", file, "-", "1", "55"}, dir.File("worker.out"));
    ASSERT_TRUE(other.Succeeds()) << other.Errors();
    EXPECT_EQ(model.index(0, 1).data().toString(), "10");
    // Starting to type is refused before anything is typed: no editor opens.
    grid.setCurrentIndex(model.index(0, 1));
    grid.edit(model.index(0, 1));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("record was modified by other process"), std::string::npos) << errors[0];
    EXPECT_EQ(openEditor(), nullptr);
    EXPECT_EQ(query.State(), dsBrowse);
    // Read again, the row shows the other's value and can be edited.
    query.Refresh();
    EXPECT_EQ(model.index(0, 1).data().toString(), "55");
    grid.setCurrentIndex(model.index(0, 1));
    grid.edit(model.index(0, 1));
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(query.State(), dsEdit);
    editor->setText("77");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes its editor through a queued call.
    QCoreApplication::processEvents();
    EXPECT_EQ(query.State(), dsBrowse);
    EXPECT_EQ(errors.size(), 1u);
    query.First();
    EXPECT_EQ(query.FieldByName("Value").AsInteger(), 77);
  }
  db.reset();
  UnregisterSQLExpressions();
}

}  // namespace
