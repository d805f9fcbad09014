#pragma once
// A task-list grid over the People query, for the grid and report tests.
#include <QTest>

#include "gui/data/DataSetTableModel.h"
#include "tests/gui/GuiTestSupport.h"
#include "user/TessikDbGrid.h"

namespace qxl::test {

class TGridFixture {
public:
  explicit TGridFixture(std::int32_t Rows, std::vector<gui::TDataColumn> Columns = {{"Id", "Number", 60, true, false},
                                                                                     {"Name", "Name", 180, true, false}})
      : Db(Rows) {
    Model.SetColumns(std::move(Columns));
    Model.SetErrorHandler([this](const std::exception& E) { Errors.push_back(E.what()); });
    Grid.SetErrorHandler(Model.ErrorHandler());
    Model.SetDataSource(&Db.Source());
    Grid.SetDataModel(&Model);
    Grid.resize(500, 300);
  }

  TPeopleDb Db;
  gui::TDataSetTableModel Model;
  user::TTessikDbGrid Grid;
  std::vector<std::string> Errors;
};

}  // namespace qxl::test
