/*
 * Builds a TPeopleDb of Rows rows, feeds its source through a column model into the grid, and
 * sends both the model's and the grid's failures to one recording guard.
 */
#pragma once
// A task-list grid over the People query, for the grid and report tests.
#include <QTest>

#include "gui/data/DataSetTableModel.h"
#include "tests/gui/GuiTestSupport.h"
#include "user/forms/TessikDbGrid.h"

namespace qxl::test {

class TGridFixture {
public:
  explicit TGridFixture(std::int32_t Rows, std::vector<gui::TDataColumn> Columns = {{"Id", "Number", 60, true, false},
                                                                                    {"Name", "Name", 180, true, false}})
      : Db(Rows) {
    Model.SetColumns(std::move(Columns));
    Model.SetGuard(Recorder.Guard);
    Grid.SetGuard(Recorder.Guard);
    Model.SetDataSource(&Db.Source());
    Grid.SetDataModel(&Model);
    Grid.resize(500, 300);
  }

  // Declared before Model and Grid, so it is destroyed after them, while they still hold pointers
  // to its source.
  TPeopleDb Db;
  TRecordingGuard Recorder;
  gui::TDataSetTableModel Model;
  kemu::TTessikDbGrid Grid;
  // Bound to the recorder's list, so tests read the collected errors directly.
  std::vector<std::string>& Errors = Recorder.Errors;
};

}  // namespace qxl::test
