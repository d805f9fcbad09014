/*
 * Keeps the category table and the template editor in step. The constructor hooks the table's
 * scroll and post events. Leaving a row saves a changed text, and arriving on a row loads that
 * row's template or empties the editor. A row posted without a Template_Id gets a fresh Memos row.
 * A template id of 0 means "no template row" throughout.
 */
#include "manager/CategoryLogic.h"

#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"

namespace manager {

TCategoryLogic::TCategoryLogic(qxl::TQXLTable& Table, TTemplateEditor& Editor) : FTable(Table), FEditor(Editor) {
  FTable.AfterScroll = [this](qxl::TDataSet&) { AfterScroll(); };
  FTable.BeforeScroll = [this](qxl::TDataSet&) { BeforeScroll(); };
  FTable.BeforePost = [this](qxl::TDataSet&) { BeforePost(); };
}

// The handlers capture this, so they are cleared before the object goes.
TCategoryLogic::~TCategoryLogic() {
  FTable.AfterScroll = nullptr;
  FTable.BeforeScroll = nullptr;
  FTable.BeforePost = nullptr;
}

void TCategoryLogic::Show() {
  FTable.Close();
  FTable.SetTableName("Categories");
  FTable.SetIndexName("ExtensionAscIdx");
  FTable.Open();
}

std::int64_t TCategoryLogic::GetTemplateId() {
  const qxl::TField& Field = FTable.FieldByName("Template_Id");
  // A null field reads as 0, the same value the callers test for "no template".
  return Field.IsNull() ? 0 : Field.AsLargeInt();
}

void TCategoryLogic::AfterScroll() {
  const std::int64_t Id = GetTemplateId();
  if (Id != 0)
    FEditor.Load(Id, 0);
  else
    FEditor.New();
}

void TCategoryLogic::SaveTemplateIfModified() {
  if (!FTable.Active() || !FEditor.Modified()) return;
  std::int64_t Id = GetTemplateId();
  // A category without a template row would drop the typed text.
  if (Id == 0) {
    // An empty table in browse state has no category row to attach the text to, so the text is not
    // saved.
    if (FTable.RecordCount() == 0 && FTable.State() == qxl::dsBrowse) return;
    Id = MakeTemplateRow();
  }
  FEditor.Save(Id, 0);
}

void TCategoryLogic::BeforePost() {
  // When MakeTemplateRow posts, this handler runs again but finds the id already set, so no second
  // Memos row is made.
  if (GetTemplateId() == 0) FTable.FieldByName("Template_Id").SetAsLargeInt(FEditor.InsertRecord());
}

std::int64_t TCategoryLogic::MakeTemplateRow() {
  // Only a browsing table is put into edit here and posted back at the end.
  const bool Browsing = FTable.State() == qxl::dsBrowse;
  if (Browsing) FTable.Edit();
  const std::int64_t Id = FEditor.InsertRecord();
  FTable.FieldByName("Template_Id").SetAsLargeInt(Id);
  // Inside an insert or an edit, the person's own post stores the id.
  if (Browsing) FTable.Post();
  return Id;
}

}  // namespace manager
