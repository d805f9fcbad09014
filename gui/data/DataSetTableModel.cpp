/*
 * Mirrors a dataset for a Qt view through TLink, which turns each data-link notice into one of the
 * model's On* handlers. Those handlers either rebuild the whole cache (Reload), redraw one row
 * (RefreshRow) or find the current record's row again (SyncCurrentRow). Records are read in
 * batches by FetchBatch inside a TSilentWalk, which sets FWalking so the handlers ignore the
 * notices caused by the walk's own moves. FRows and FRowOfBookmark must stay in step: each cached
 * bookmark maps to its row index. Most entries from Qt and the host wrap their dataset work in
 * FGuard->Run, so a dataset exception goes to the guard.
 */
#include "gui/data/DataSetTableModel.h"

#include <algorithm>
#include <limits>

#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/DataSet.h"
#include "engine/datasets/base/Field.h"
#include "gui/data/SilentWalk.h"

namespace gui {

// Holds a reference to the model, which owns it through FLink, so the model outlives it.
class TDataSetTableModel::TLink final : public qxl::TDataLink {
public:
  explicit TLink(TDataSetTableModel& Model) : FModel(Model) {}

protected:
  void ActiveChanged() override { FModel.OnActiveChanged(); }
  void EditingChanged() override { FModel.OnEditingChanged(); }
  void DataSetChanged() override { FModel.OnDataSetChanged(); }
  void DataSetScrolled() override { FModel.OnScrolled(); }
  void LayoutChanged() override { FModel.OnLayoutChanged(); }
  void RecordChanged(qxl::TField*) override { FModel.OnRecordChanged(); }
  void UpdateData() override { FModel.OnUpdateData(); }

private:
  TDataSetTableModel& FModel;
};

namespace {

// A null dataset counts as not editing.
bool Editing(const qxl::TDataSet* DataSet) {
  return DataSet && (DataSet->State() == qxl::dsEdit || DataSet->State() == qxl::dsInsert);
}

}  // namespace

TDataSetTableModel::TDataSetTableModel(QObject* Parent)
    : QAbstractTableModel(Parent), FLink(std::make_unique<TLink>(*this)) {}

TDataSetTableModel::~TDataSetTableModel() = default;

qxl::TDataSource* TDataSetTableModel::DataSource() const { return FLink->DataSource(); }

qxl::TDataSet* TDataSetTableModel::DataSet() const { return FLink->DataSet(); }

void TDataSetTableModel::SetDataSource(qxl::TDataSource* Source) {
  // Setting the source can already reload through the link's notice; comparing the reload count
  // avoids a second Reload and still reloads when no notice did.
  FGuard->Run([&] {
    const std::int64_t reloads = FReloads;
    FLink->SetDataSource(Source);
    if (FReloads == reloads) Reload();
  });
}

void TDataSetTableModel::SetColumns(std::vector<TDataColumn> Columns) {
  FColumns = std::move(Columns);
  // An empty list returns the model to one column per field, which DefaultColumns builds on the
  // next reload of an open dataset.
  FOwnColumns = !FColumns.empty();
  FGuard->Run([&] { Reload(); });
}

std::vector<TDataColumn> TDataSetTableModel::VisibleColumns() const {
  std::vector<TDataColumn> shown;
  for (int i : FShown) shown.push_back(FColumns[static_cast<std::size_t>(i)]);
  return shown;
}

void TDataSetTableModel::SetColumnWidth(int Column, std::int32_t Width) {
  if (Column < 0 || Column >= static_cast<int>(FShown.size())) return;
  FColumns[static_cast<std::size_t>(FShown[static_cast<std::size_t>(Column)])].Width = Width;
}

void TDataSetTableModel::SetColumnVisible(const std::string& FieldName, bool Visible) {
  for (TDataColumn& column : FColumns)
    if (column.FieldName == FieldName) column.Visible = Visible;
  // The reset drops the view's current index. Setting FCurrentRow to -1 makes SetCurrentRow emit
  // CurrentRowChanged again for the same row, so the selection model follows it. The row cache
  // needs no re-read, since its texts are kept per FColumns entry, hidden ones included.
  const int current = FCurrentRow;
  beginResetModel();
  UpdateShown();
  endResetModel();
  FCurrentRow = -1;
  SetCurrentRow(current);
}

void TDataSetTableModel::SetColumnReadOnly(const std::string& FieldName, bool ReadOnly) {
  for (TDataColumn& column : FColumns)
    if (column.FieldName == FieldName) column.ReadOnly = ReadOnly;
}

// For example, a string field of Size 40 gives 40, and an integer field gives 0.
int TDataSetTableModel::MaxTextLength(int Column) const {
  const qxl::TField* field = ColumnField(Column);
  if (!field) return 0;
  const bool text = field->DataType() == qxl::ftString || field->DataType() == qxl::ftFixedChar ||
                    field->DataType() == qxl::ftWideString;
  return text && field->Size > 0 ? field->Size : 0;
}

bool TDataSetTableModel::MoveToRow(int Row) {
  return FGuard->Run([&] {
    qxl::TDataSet* dataSet = DataSet();
    // With nothing to do it still answers true, since the guard's step finished.
    if (!dataSet || !dataSet->Active() || Row < 0 || Row >= static_cast<int>(FRows.size()) || Row == FCurrentRow)
      return;
    // The bookmark is copied before the post, because a post can reach Reload through the link and
    // clear FRows.
    const qxl::TBookmark target = FRows[static_cast<std::size_t>(Row)].Bookmark;
    // Leaving an edited row posts it first; a failing post keeps the row.
    if (Editing(dataSet)) dataSet->CheckBrowseMode();
    // The lookup runs after the post, because a reload may have rebuilt the map and reset the
    // current row.
    const auto found = FRowOfBookmark.find(target);
    // Without a cached target or a known current row the move goes by bookmark. Otherwise it is
    // one relative move: from current row 3 to row 7 the dataset moves by 4.
    if (found == FRowOfBookmark.end() || FCurrentRow < 0) {
      dataSet->GotoBookmark(target);
      return;
    }
    if (found->second != FCurrentRow) dataSet->MoveBy(found->second - FCurrentRow);
  });
}

int TDataSetTableModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDataSetTableModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& Index, int Role) const {
  // Display and edit roles get the same text, so an editor opens on what the cell shows.
  if (!Index.isValid() || (Role != Qt::DisplayRole && Role != Qt::EditRole)) return {};
  QString text;
  FGuard->Run([&] { text = CellText(Index.row(), Index.column()); });
  return text;
}

QVariant TDataSetTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
      Section >= static_cast<int>(FShown.size()))
    return {};
  return QString::fromStdString(FColumns[static_cast<std::size_t>(FShown[static_cast<std::size_t>(Section)])].Title);
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Cells of a read-only model stay selectable but are never editable.
  if (FReadOnly) return result;
  const TDataColumn& column = FColumns[static_cast<std::size_t>(FShown[static_cast<std::size_t>(Index.column())])];
  const qxl::TField* field = ColumnField(Index.column());
  const qxl::TDataSet* dataSet = DataSet();
  // Column, field and dataset must all allow it.
  if (!column.ReadOnly && field && !field->ReadOnly && dataSet && dataSet->CanModify()) result |= Qt::ItemIsEditable;
  return result;
}

bool TDataSetTableModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Only the current row takes edits, because StoreText writes into the dataset's current record.
  if (!Index.isValid() || Role != Qt::EditRole || Index.row() != FCurrentRow) return false;
  FSetRefused = false;
  // The guard reports the failure and answers false; the flag keeps it for TakeSetRefused.
  FSetRefused = !FGuard->Run([&] { StoreText(Index.column(), Value.toString()); });
  return !FSetRefused;
}

void TDataSetTableModel::StoreText(int Column, const QString& Text) {
  qxl::TDataSet* dataSet = DataSet();
  qxl::TField* field = ColumnField(Column);
  if (!dataSet || !field || FCurrentRow < 0) return;
  // In browse state Edit starts first; in edit or insert state the field is written directly.
  if (dataSet->State() == qxl::dsBrowse) dataSet->Edit();
  field->SetAsString(Text.toStdString());
  // The whole row is signalled because the row being edited is drawn from the live fields.
  emit dataChanged(index(FCurrentRow, 0), index(FCurrentRow, columnCount() - 1));
}

void TDataSetTableModel::OnUpdateData() {
  // The host's hook writes the open cell editor's value into the field before the dataset leaves
  // edit state.
  if (OnStorePending) OnStorePending();
}

bool TDataSetTableModel::canFetchMore(const QModelIndex& Parent) const {
  const qxl::TDataSet* dataSet = DataSet();
  // No fetch during a walk or while a record is edited or inserted, since FetchBatch moves the
  // dataset off its record.
  return !Parent.isValid() && !FAtEnd && !FWalking && dataSet && dataSet->State() == qxl::dsBrowse;
}

void TDataSetTableModel::fetchMore(const QModelIndex& Parent) {
  if (!canFetchMore(Parent)) return;
  FGuard->Run([&] { FetchBatch(FFetchSize); });
}

void TDataSetTableModel::FetchAll() {
  if (!canFetchMore({})) return;
  // The largest int as the count lets the loop run until Eof.
  FGuard->Run([&] { FetchBatch(std::numeric_limits<int>::max()); });
}

void TDataSetTableModel::OnActiveChanged() {
  FGuard->Run([&] { Reload(); });
  // Emitted even when the reload failed, so state-driven controls still update.
  emit StateChanged();
}

void TDataSetTableModel::OnEditingChanged() { emit StateChanged(); }

void TDataSetTableModel::OnDataSetChanged() {
  // Notices during a silent walk come from the walk's own moves.
  if (FWalking) return;
  FGuard->Run([&] {
    qxl::TDataSet* dataSet = DataSet();
    if (dataSet && dataSet->State() == qxl::dsInsert) {
      // Only the first notice of an insert adds a row; later notices of the same insert only
      // redraw FInsertRow.
      if (FInsertRow < 0) {
        // Appended after the last record once all are read; else at the
        // current row, where an insert puts it.
        const int row = FAtEnd ? static_cast<int>(FRows.size()) : std::max(FCurrentRow, 0);
        beginInsertRows({}, row, row);
        FRows.insert(FRows.begin() + row, TRow{});
        // Keeps every map entry pointing at the same record after the shift.
        for (auto& [bookmark, at] : FRowOfBookmark)
          if (at >= row) ++at;
        FInsertRow = row;
        endInsertRows();
        SetCurrentRow(row);
      }
      RefreshRow(FInsertRow);
      return;
    }
    if (dataSet && dataSet->State() == qxl::dsEdit) {
      RefreshRow(FCurrentRow);
      return;
    }
    // In any other state the cache is rebuilt from the start.
    Reload();
  });
}

void TDataSetTableModel::OnScrolled() {
  if (FWalking) return;
  FGuard->Run([&] { SyncCurrentRow(); });
}

void TDataSetTableModel::OnRecordChanged() {
  if (FWalking) return;
  FGuard->Run([&] { RefreshRow(FCurrentRow); });
}

void TDataSetTableModel::OnLayoutChanged() {
  if (FWalking) return;
  FGuard->Run([&] { Reload(); });
}

void TDataSetTableModel::Reload() {
  qxl::TDataSet* dataSet = DataSet();
  // Counted for SetDataSource, which reloads only when no reload happened.
  ++FReloads;
  beginResetModel();
  FRows.clear();
  FRowOfBookmark.clear();
  FAtEnd = false;
  FCurrentRow = -1;
  FInsertRow = -1;
  // Host columns, or columns of a closed dataset, are kept as they are.
  if (dataSet && dataSet->Active() && !FOwnColumns) DefaultColumns();
  UpdateShown();
  endResetModel();
  // Emitted directly, because FCurrentRow is already -1 and SetCurrentRow would not emit.
  emit CurrentRowChanged(-1);
  // This reads batches until the current record is cached, so a reload fetches at least as far as
  // that record.
  SyncCurrentRow();
}

// Only called from Reload with an open dataset. A column found in the previous list by field name
// keeps its Visible and ReadOnly; all other values come from the initializer.
void TDataSetTableModel::DefaultColumns() {
  // A column the host hid or made read-only stays so through every reload
  // (a post, a refresh, a reopen): the state belongs to the field's column,
  // not to one reading of the dataset.
  std::vector<TDataColumn> before = std::move(FColumns);
  FColumns.clear();
  qxl::TDataSet* dataSet = DataSet();
  for (std::int32_t i = 0; i < dataSet->FieldCount(); ++i) {
    const qxl::TField& field = dataSet->Fields(i);
    TDataColumn column{field.FieldName, field.DisplayName(), 64, true, false};
    const auto kept = std::find_if(before.begin(), before.end(),
                                   [&](const TDataColumn& old) { return old.FieldName == field.FieldName; });
    if (kept != before.end()) {
      column.Visible = kept->Visible;
      column.ReadOnly = kept->ReadOnly;
    }
    FColumns.push_back(std::move(column));
  }
}

// A closed dataset shows no columns. For example, columns A, B (hidden) and C give FShown {0, 2},
// so model column 1 is C.
void TDataSetTableModel::UpdateShown() {
  FShown.clear();
  qxl::TDataSet* dataSet = DataSet();
  if (!dataSet || !dataSet->Active()) return;
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].Visible) FShown.push_back(static_cast<int>(i));
}

void TDataSetTableModel::FetchBatch(int Count) {
  qxl::TDataSet* dataSet = DataSet();
  if (FAtEnd || !dataSet || dataSet->State() != qxl::dsBrowse) return;
  std::vector<TRow> read;
  {
    TSilentWalk walk(*dataSet, FWalking);
    // The first batch starts at First; later ones resume just after the last cached bookmark.
    if (FRows.empty()) {
      dataSet->First();
    } else {
      dataSet->GotoBookmark(FRows.back().Bookmark);
      dataSet->Next();
    }
    while (!dataSet->Eof() && static_cast<int>(read.size()) < Count) {
      read.push_back(ReadRow());
      dataSet->Next();
    }
    // A batch that stops on Count leaves FAtEnd false even if it read the last record; the next
    // batch reads nothing and sets it.
    FAtEnd = dataSet->Eof();
    // Returning inside the walk keeps the repositioning silent as well.
    walk.Return();
  }
  if (read.empty()) return;
  const int first = static_cast<int>(FRows.size());
  beginInsertRows({}, first, first + static_cast<int>(read.size()) - 1);
  for (TRow& row : read) {
    // A row's index is the cache size before it is pushed.
    FRowOfBookmark.emplace(row.Bookmark, static_cast<int>(FRows.size()));
    FRows.push_back(std::move(row));
  }
  endInsertRows();
}

void TDataSetTableModel::SyncCurrentRow() {
  qxl::TDataSet* dataSet = DataSet();
  if (!dataSet || !dataSet->Active()) return SetCurrentRow(-1);
  // An inserted record has no cached bookmark; its row is FInsertRow.
  if (dataSet->State() == qxl::dsInsert) return SetCurrentRow(FInsertRow);
  const qxl::TBookmark current = dataSet->GetBookmark();
  // An empty bookmark means no current record.
  if (current.empty()) return SetCurrentRow(-1);
  // Each batch either caches more rows or sets FAtEnd, so a record that is never found ends with
  // no current row.
  for (;;) {
    const auto found = FRowOfBookmark.find(current);
    if (found != FRowOfBookmark.end()) return SetCurrentRow(found->second);
    if (FAtEnd || dataSet->State() != qxl::dsBrowse) return SetCurrentRow(-1);
    FetchBatch(FFetchSize);
  }
}

void TDataSetTableModel::SetCurrentRow(int Row) {
  if (Row == FCurrentRow) return;
  FCurrentRow = Row;
  emit CurrentRowChanged(Row);
}

// Reads every FColumns entry, hidden ones too; a column whose field the dataset lacks gets empty
// text and an empty value.
TDataSetTableModel::TRow TDataSetTableModel::ReadRow() {
  qxl::TDataSet* dataSet = DataSet();
  TRow row;
  row.Bookmark = dataSet->GetBookmark();
  row.Texts.reserve(FColumns.size());
  row.Values.reserve(FColumns.size());
  for (const TDataColumn& column : FColumns) {
    const qxl::TField* field = dataSet->FindField(column.FieldName);
    row.Texts.push_back(field ? QString::fromStdString(field->AsString()) : QString());
    row.Values.push_back(field ? field->AsVariant() : Variant());
  }
  ++FRowsRead;
  return row;
}

bool TDataSetTableModel::LiveRow(int Row) const { return Row >= 0 && Row == FCurrentRow && Editing(DataSet()); }

QString TDataSetTableModel::CellText(int Row, int Column) const {
  if (Row < 0 || Row >= static_cast<int>(FRows.size()) || Column < 0 || Column >= static_cast<int>(FShown.size()))
    return {};
  if (LiveRow(Row)) {
    const qxl::TField* field = ColumnField(Column);
    return field ? QString::fromStdString(field->AsString()) : QString();
  }
  // FShown maps the model column to its FColumns index in the cached texts.
  return FRows[static_cast<std::size_t>(Row)].Texts[static_cast<std::size_t>(FShown[static_cast<std::size_t>(Column)])];
}

Variant TDataSetTableModel::Value(int Row, const std::string& FieldName) const {
  if (Row < 0 || Row >= static_cast<int>(FRows.size())) return {};
  const auto column = std::find_if(FColumns.begin(), FColumns.end(),
                                   [&](const TDataColumn& Column) { return Column.FieldName == FieldName; });
  if (column == FColumns.end()) return {};
  if (LiveRow(Row)) {
    const qxl::TField* field = DataSet()->FindField(FieldName);
    return field ? field->AsVariant() : Variant();
  }
  const std::vector<Variant>& values = FRows[static_cast<std::size_t>(Row)].Values;
  // Values is indexed like FColumns, so the found column's position picks the value; a shorter
  // Values gives an empty value.
  const auto at = static_cast<std::size_t>(column - FColumns.begin());
  return at < values.size() ? values[at] : Variant();
}

qxl::TField* TDataSetTableModel::ColumnField(int Column) const {
  const qxl::TDataSet* dataSet = DataSet();
  if (!dataSet || !dataSet->Active() || Column < 0 || Column >= static_cast<int>(FShown.size())) return nullptr;
  // Null for a closed dataset, an out-of-range column or a field the dataset lacks.
  return dataSet->FindField(FColumns[static_cast<std::size_t>(FShown[static_cast<std::size_t>(Column)])].FieldName);
}

void TDataSetTableModel::RefreshRow(int Row) {
  if (Row < 0 || Row >= static_cast<int>(FRows.size())) return;
  qxl::TDataSet* dataSet = DataSet();
  // A browsed row's cache follows the record's fields as they are now.
  if (dataSet && dataSet->State() == qxl::dsBrowse && Row == FCurrentRow) {
    TRow fresh = ReadRow();
    // A re-read of a cached row does not count as a record read.
    --FRowsRead;
    // The bookmark stays, so the map entry remains valid.
    FRows[static_cast<std::size_t>(Row)].Texts = std::move(fresh.Texts);
    FRows[static_cast<std::size_t>(Row)].Values = std::move(fresh.Values);
  }
  if (!FShown.empty()) emit dataChanged(index(Row, 0), index(Row, static_cast<int>(FShown.size()) - 1));
}

}  // namespace gui
