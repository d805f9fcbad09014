// The task list's grid: OnSelectCell may keep the current cell, OnMouseDown
// comes after the press made the clicked row current, Row and CellRect.
#include <gtest/gtest.h>

#include "tests/user/ReportFixture.h"

using namespace qxl;

namespace {

// The first click is refused by OnSelectCell, so the row stays 0 on Id 1. The second is allowed
// and row 4 becomes current.
TEST(TessikDbGrid, SelectCellDecidesAndMouseDownSeesTheClickedRow) {
  test::TGridFixture f(10);
  f.Grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
  std::vector<std::pair<int, int>> asked;
  bool allow = false;
  f.Grid.OnSelectCell = [&](kemu::TTessikDbGrid&, int ACol, int ARow, bool& CanSelect) {
    asked.emplace_back(ACol, ARow);
    EXPECT_TRUE(CanSelect);
    // Setting CanSelect to false keeps the current cell.
    CanSelect = allow;
  };
  std::vector<std::int32_t> idAtMouseDown;
  f.Grid.OnMouseDown = [&](kemu::TTessikDbGrid& Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    EXPECT_EQ(Button, Qt::LeftButton);
    EXPECT_TRUE(Sender.CellRect(1, 4).contains(X, Y));
    idAtMouseDown.push_back(f.Db.Query().FieldByName("Id").AsInteger());
  };
  const QPoint row4 = f.Grid.CellRect(1, 4).center();
  QTest::mouseClick(f.Grid.viewport(), Qt::LeftButton, {}, row4);
  EXPECT_EQ(f.Grid.Row(), 0);
  EXPECT_EQ(f.Db.Query().FieldByName("Id").AsInteger(), 1);
  allow = true;
  QTest::mouseClick(f.Grid.viewport(), Qt::LeftButton, {}, row4);
  EXPECT_EQ(f.Grid.Row(), 4);
  // OnMouseDown runs on both clicks and sees Id 1 and then 5, so it fires after the selection
  // step. Row 4 holds Id 5.
  EXPECT_EQ(idAtMouseDown, (std::vector<std::int32_t>{1, 5}));
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 4}, {1, 4}}));
  // SetRow also moves the query: row 7 is Id 8.
  f.Grid.SetRow(7);
  EXPECT_EQ(f.Db.Query().FieldByName("Id").AsInteger(), 8);
  EXPECT_TRUE(f.Errors.empty());
}

}  // namespace
