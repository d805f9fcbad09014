#pragma once
// A Qt table model over a dataset, bound to a data source through a data
// link: one row per record, one column per visible grid column. Records are
// read on demand (canFetchMore/fetchMore) into a row cache of bookmarks,
// cell texts and field values; those reads walk the dataset with its scroll events held back
// and put it back on its record, so BeforeScroll and AfterScroll fire only
// for real moves. The dataset's current record and the model's current row
// follow each other: MoveToRow makes one dataset move, and every move of the
// dataset (from code, a navigator) is told by CurrentRowChanged. The row
// being edited or inserted shows the dataset's live field texts.
//
// Thread rule: the GUI thread. Qt's model methods never raise: dataset
// errors go to the error handler (StoreText, for the view's own code, raises).
#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/datasets/base/DataSetTypes.h"
#include "gui/ExceptionGuard.h"
#include "gui/data/DataColumn.h"
#include "platform/RuntimeVariant.h"

namespace qxl {
class TDataSet;
class TDataSource;
class TField;
}  // namespace qxl

namespace gui {

class TDataSetTableModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit TDataSetTableModel(QObject* Parent = nullptr);
  ~TDataSetTableModel() override;

  qxl::TDataSource* DataSource() const;
  void SetDataSource(qxl::TDataSource* Source);
  qxl::TDataSet* DataSet() const;

  // The grid's columns, hidden ones included. Without columns of its own the
  // model shows every field of the dataset (title: the field's display name),
  // and a field's column keeps its visibility and read-only state through
  // every reload.
  const std::vector<TDataColumn>& Columns() const { return FColumns; }
  // Whether the columns are the host's (else one per field).
  bool OwnColumns() const { return FOwnColumns; }
  void SetColumns(std::vector<TDataColumn> Columns);
  // The shown columns, in model order.
  std::vector<TDataColumn> VisibleColumns() const;
  void SetColumnWidth(int Column, std::int32_t Width);
  void SetColumnVisible(const std::string& FieldName, bool Visible);
  void SetColumnReadOnly(const std::string& FieldName, bool ReadOnly);
  // The most characters the field of the shown Column holds as text; 0 for
  // no limit (not a text field, or no column).
  int MaxTextLength(int Column) const;
  // A model that allows no editing in place at all.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }

  // The program's guard, through which every entry from Qt runs; until one
  // is set, a guard of the widget's own reports on the error stream.
  void SetGuard(TExceptionGuard& Guard) { FGuard = &Guard; }
  TExceptionGuard& Guard() const { return *FGuard; }

  // The row of the dataset's current record; -1 when there is none.
  int CurrentRow() const { return FCurrentRow; }
  // One dataset move to Row; false (the error handed on) when the dataset
  // refused, for example a BeforeScroll that raised.
  bool MoveToRow(int Row);
  // Records read into the row cache since the model was made.
  std::int64_t RowsRead() const { return FRowsRead; }
  // Records read per fetch.
  int FetchSize() const { return FFetchSize; }
  void SetFetchSize(int Value) { FFetchSize = Value < 1 ? 1 : Value; }

  // The row's value of the field of the column named FieldName (hidden
  // columns too), as the record had it when read; the row being edited gives
  // the field's live value. Empty without such a row or column.
  Variant Value(int Row, const std::string& FieldName) const;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  // Whether the value of the last setData was refused by the dataset (its
  // error told through the guard); asking clears it.
  bool TakeSetRefused() { return std::exchange(FSetRefused, false); }
  // Text into the current record's field of Column, the dataset put into
  // edit first; what the field refuses is raised.
  virtual void StoreText(int Column, const QString& Text);
  // Runs whenever the dataset is about to leave its edit state (a post, a
  // move), so that the view stores what its open cell editor holds first; a
  // refusal it raises stops the post or the move.
  std::function<void()> OnStorePending;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;
  // Reads every record not read yet, so that the last row is the last
  // record (the grid's Ctrl+End and the end of its scroll bar).
  void FetchAll();

signals:
  void CurrentRowChanged(int Row);
  // The dataset's state changed (browse, edit, insert, open, closed).
  void StateChanged();

private:
  class TLink;
  friend class TLink;
  struct TRow {
    qxl::TBookmark Bookmark;
    std::vector<QString> Texts;   // per column of FColumns
    std::vector<Variant> Values;  // per column of FColumns
  };

  // What the link tells.
  void OnActiveChanged();
  void OnEditingChanged();
  void OnDataSetChanged();
  void OnScrolled();
  void OnRecordChanged();
  void OnLayoutChanged();
  void OnUpdateData();

  void Reload();
  void DefaultColumns();
  void UpdateShown();
  // Reads up to Count records after the cached ones; false at the end.
  void FetchBatch(int Count);
  // Finds the current record in the cache, reading on when needed.
  void SyncCurrentRow();
  void SetCurrentRow(int Row);
  TRow ReadRow();
  QString CellText(int Row, int Column) const;
  qxl::TField* ColumnField(int Column) const;
  bool LiveRow(int Row) const;
  void RefreshRow(int Row);

  std::unique_ptr<TLink> FLink;
  std::vector<TDataColumn> FColumns;
  std::vector<int> FShown;  // model column -> index into FColumns
  bool FOwnColumns = false;
  bool FReadOnly = false;
  std::vector<TRow> FRows;
  std::map<qxl::TBookmark, int> FRowOfBookmark;
  bool FAtEnd = false;
  int FCurrentRow = -1;
  // The row shown for a record being inserted, -1 for none.
  int FInsertRow = -1;
  bool FWalking = false;
  std::int64_t FRowsRead = 0;
  std::int64_t FReloads = 0;
  int FFetchSize = 256;
  TExceptionGuard FOwnGuard{nullptr};
  TExceptionGuard* FGuard = &FOwnGuard;
  bool FSetRefused = false;
};

}  // namespace gui
