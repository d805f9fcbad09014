#pragma once
// The table model of the manager's grid pages. A text typed into a cell
// that the database's code page cannot hold is not stored (it would become
// '?'): it waits in its cell, shown and offered again to the cell's editor,
// and the record counts as changed, so that its post, or leaving the record,
// is refused with the characters named until the person changes the text
// or cancels the edit.
// Thread rule: the GUI thread; model methods never raise.
#include <optional>
#include <string>

#include "gui/data/DataSetTableModel.h"

namespace manager {

class TStoredTextModel : public gui::TDataSetTableModel {
  Q_OBJECT

public:
  explicit TStoredTextModel(QObject* Parent = nullptr);

  // The refusal of the text waiting in a cell; empty when none waits.
  std::string Refusal() const { return FRefused ? FRefused->Message : std::string(); }
  // The cell whose text waits; invalid when none.
  QModelIndex RefusedIndex() const;

  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  // A text the code page cannot hold waits in its cell, as setData keeps
  // it, and its refusal is raised.
  void StoreText(int Column, const QString& Text) override;

private:
  struct TRefused {
    std::string FieldName;
    QString Text;
    std::string Message;
  };
  // The field of an 8-bit text cell of the current row; empty for any other.
  std::string TextFieldAt(const QModelIndex& Index) const;
  // Text waits in the cell of FieldName, refused with Refusal, the record
  // marked changed.
  void Wait(const QModelIndex& Index, const std::string& FieldName, const QString& Text, const std::string& Refusal);
  // Only the record being edited or inserted holds a waiting text.
  void DropRefusalAfterEdit();

  std::optional<TRefused> FRefused;
};

}  // namespace manager
