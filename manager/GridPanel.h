#pragma once
// A data grid with its navigator over one data source, as every grid page
// of the manager shows it: the navigator's button set, the fields hidden
// and read-only by name, the first visible field selected, and the hint
// "Record n / m" after each scroll; a text the database's code page cannot
// hold is refused before the post, with its characters named.
// Thread rule: the GUI thread; grid and navigator run through the guard.
#include <QWidget>

#include <exception>
#include <memory>
#include <string>

#include "engine/datasets/base/DataLink.h"
#include "manager/ManagerPages.h"
#include "manager/StoredTextModel.h"

namespace gui {
class TDataGridView;
class TDataNavigator;
class TDataSetTableModel;
class TExceptionGuard;
}  // namespace gui

namespace manager {

class TGridPanel : public QWidget {
  Q_OBJECT

public:
  TGridPanel(gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);
  ~TGridPanel() override;

  // Binds grid and navigator to DataSet (nullptr unbinds).
  void Bind(qxl::TDataSet* DataSet);
  void SetNavigatorSet(TNavigatorSet Set);
  // After the dataset opened: the page's hidden and read-only fields, and
  // the first visible field selected and focused.
  void ApplyPage(const TPageDef& Page);
  // The grid's hint from the dataset's record number and count, in browse
  // state; an edit or insert keeps the hint. A page calls it after each
  // scroll and each post (which moves no record, yet adds one).
  void ShowRecordHint(qxl::TDataSet& DataSet);
  // The column of FieldName becomes the current one, the grid focused.
  void SelectField(const std::string& FieldName);
  // The dataset's BeforePost: raises the refusal of a text waiting in a cell.
  void BeforePost();
  // Before the grid is left for another page or the window closes: posts a
  // record being edited, the open cell's value first. Nothing when it went
  // through; else the refusal, for the caller to tell once, the editor
  // keeping what was typed.
  std::exception_ptr PostPending();
  // The program's error box closed: a refused text goes back into its
  // cell's editor (not while the box is up, where the editor would lose it).
  void ErrorShown();

  gui::TDataGridView* Grid() const { return FGrid; }
  gui::TDataNavigator* Navigator() const { return FNavigator; }
  gui::TDataSetTableModel* Model() const { return FModel; }

private:
  void EditRefusedCell();

  gui::TExceptionGuard& FGuard;
  bool FRefusalRaised = false;
  qxl::TDataSource FSource;
  TStoredTextModel* FModel;
  gui::TDataGridView* FGrid;
  gui::TDataNavigator* FNavigator;
};

}  // namespace manager
