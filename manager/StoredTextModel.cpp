/*
 * Keeps a refused text in its cell instead of storing it. setData and StoreText check the 8-bit
 * text cells of the current row with UnstorableFieldText. A text that passes clears any refusal of
 * the same field and goes to the base model. One that fails goes to Wait, which puts the record in
 * edit, marks it changed and keeps the text in FRefused. data then shows that text in its cell,
 * and the StateChanged connection drops FRefused once the data set is in neither edit nor insert.
 */
#include "manager/StoredTextModel.h"

#include "engine/datasets/base/DataSet.h"
#include "engine/datasets/base/Field.h"
#include "manager/StoredTextRules.h"
#include "platform/Exception.h"

namespace manager {

namespace {

// A null data set counts as not editing.
bool Editing(const qxl::TDataSet* DataSet) {
  return DataSet && (DataSet->State() == qxl::dsEdit || DataSet->State() == qxl::dsInsert);
}

}  // namespace

TStoredTextModel::TStoredTextModel(QObject* Parent) : gui::TDataSetTableModel(Parent) {
  // Any state change that leaves the data set in neither dsEdit nor dsInsert clears the waiting
  // text.
  connect(this, &gui::TDataSetTableModel::StateChanged, this, [this] { DropRefusalAfterEdit(); });
}

void TStoredTextModel::DropRefusalAfterEdit() {
  if (!Editing(DataSet())) FRefused.reset();
}

std::string TStoredTextModel::TextFieldAt(const QModelIndex& Index) const {
  const qxl::TDataSet* Shown = DataSet();
  // Cells of other rows give "", as do an invalid index and a closed or absent data set.
  if (!Index.isValid() || Index.row() != CurrentRow() || !Shown || !Shown->Active()) return {};
  const std::vector<gui::TDataColumn> Columns = VisibleColumns();
  if (Index.column() < 0 || Index.column() >= static_cast<int>(Columns.size())) return {};
  const std::string& Name = Columns[static_cast<std::size_t>(Index.column())].FieldName;
  const qxl::TField* Field = Shown->FindField(Name);
  // Only string and fixed-char fields count; other types give "", so their cells pass to the base
  // model unchecked.
  if (!Field || (Field->DataType() != qxl::ftString && Field->DataType() != qxl::ftFixedChar)) return {};
  return Name;
}

QModelIndex TStoredTextModel::RefusedIndex() const {
  if (!FRefused) return {};
  const std::vector<gui::TDataColumn> Columns = VisibleColumns();
  for (std::size_t I = 0; I < Columns.size(); ++I)
    if (Columns[I].FieldName == FRefused->FieldName) return index(CurrentRow(), static_cast<int>(I));
  return {};
}

QVariant TStoredTextModel::data(const QModelIndex& Index, int Role) const {
  // The display and edit roles both return the waiting text, so the editor opens on what was
  // typed, not on the stored value.
  if (FRefused && (Role == Qt::DisplayRole || Role == Qt::EditRole) && Index == RefusedIndex()) return FRefused->Text;
  return gui::TDataSetTableModel::data(Index, Role);
}

bool TStoredTextModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  const std::string FieldName = Role == Qt::EditRole ? TextFieldAt(Index) : std::string();
  // Other roles, non-text cells and read-only cells go straight to the base model.
  if (FieldName.empty() || (flags(Index) & Qt::ItemIsEditable) == 0)
    return gui::TDataSetTableModel::setData(Index, Value, Role);
  const std::string Refusal = UnstorableFieldText(FieldName, Value.toString().toStdString());
  if (Refusal.empty()) {
    // Only a refusal of the same field is cleared; one waiting in another field stays.
    if (FRefused && FRefused->FieldName == FieldName) FRefused.reset();
    return gui::TDataSetTableModel::setData(Index, Value, Role);
  }
  // Wait runs inside Guard().Run here, whereas StoreText raises; a refused text returns false, and
  // the base model never sees it.
  Guard().Run([&] { Wait(Index, FieldName, Value.toString(), Refusal); });
  return false;
}

void TStoredTextModel::StoreText(int Column, const QString& Text) {
  const QModelIndex Cell = index(CurrentRow(), Column);
  const std::string FieldName = TextFieldAt(Cell);
  const std::string Refusal = FieldName.empty() ? std::string() : UnstorableFieldText(FieldName, Text.toStdString());
  if (Refusal.empty()) {
    if (FRefused && FRefused->FieldName == FieldName) FRefused.reset();
    return gui::TDataSetTableModel::StoreText(Column, Text);
  }
  Wait(Cell, FieldName, Text, Refusal);
  // After the text is kept in its cell, the refusal is also raised, so StoreText never returns
  // normally on a refused text.
  throw platform::Exception(Refusal);
}

void TStoredTextModel::Wait(const QModelIndex& Index, const std::string& FieldName, const QString& Text,
                            const std::string& Refusal) {
  qxl::TDataSet& Edited = *DataSet();
  // TextFieldAt named a field only with an active data set, which is then dereferenced; from
  // browse, the record is put into edit first.
  if (Edited.State() == qxl::dsBrowse) Edited.Edit();
  // The field keeps its value, yet the record counts as changed: leaving
  // it posts, and the post is refused, rather than a quiet cancel dropping
  // what was typed.
  qxl::TField& Field = Edited.FieldByName(FieldName);
  Field.SetAsVariant(Field.AsVariant());
  FRefused = TRefused{FieldName, Text, Refusal};
  // Repaints the whole row, from column 0 to the last, so the view reads the waiting text from
  // data.
  emit dataChanged(index(Index.row(), 0), index(Index.row(), columnCount() - 1));
}

}  // namespace manager
