/*
 * Implements the dataset base: the open and close lifecycle, binding fields to field defs, the
 * state machine in FState, and notifying the attached data sources. Opening runs in order: state
 * dsOpening, InternalOpen, default fields, binding, calculated-field layout, buffers, dsBrowse, an
 * optional read of the first records, then deUpdateState. Closing undoes these steps and returns
 * to dsInactive. DisableControls and EnableControls nest, and events raised while disabled
 * collapse into one deDataSetChange.
 */
#include "engine/datasets/base/DataSet.h"

#include <algorithm>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/FieldKinds.h"

namespace qxl {

TDataSet::TDataSet() : FFieldDefs(this), FIndexDefs(this) {}

TDataSet::~TDataSet() {
  // Closing calls the descendant's hooks, which are gone by now: a
  // descendant closes in its own destructor.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->SetDataSet(nullptr);
  for (TField* f : FFields) f->FDataSet = nullptr;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  // A pending edit or insert is stored only if UpdateRecord left the dataset modified; otherwise
  // it is cancelled. dsSetKey is always posted.
  if (FState == dsEdit || FState == dsInsert) {
    UpdateRecord();
    if (FModified)
      Post();
    else
      Cancel();
  } else if (FState == dsSetKey) {
    Post();
  }
}

void TDataSet::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value) {
    Run(BeforeOpen);
    try {
      // If opening fails, CloseCursor undoes whatever was already set up before the error
      // propagates. AfterOpen does not run.
      OpenCursor();
    } catch (...) {
      CloseCursor();
      throw;
    }
    Run(AfterOpen);
  } else {
    Run(BeforeClose);
    // A pending edit is cancelled, not posted, before the cursor closes.
    if (FState == dsEdit || FState == dsInsert) Cancel();
    CloseCursor();
    Run(AfterClose);
  }
}

void TDataSet::OpenUnread() {
  if (Active()) return;
  TQXLRestore ReadOnOpen(FReadOnOpen, false);
  SetActive(true);
}

void TDataSet::OpenCursor() {
  // The links hear of the dataset only once its first records are read.
  FState = dsOpening;
  DoInternalOpen();
  LayoutCalcFields();
  AllocateBuffers();
  FState = dsBrowse;
  ClearBuffers();
  if (FReadOnOpen) {
    InternalFirst();
    GetNextRecords();
  }
  // FBOF is always true after opening. FEOF is true when no record was read, for example on an
  // empty table or when FReadOnOpen is false.
  FBOF = true;
  FEOF = FBufferRecords == 0;
  DataEvent(deUpdateState);
}

void TDataSet::DoInternalOpen() {
  InternalOpen();
  // Default fields are created only when no fields were added beforehand.
  if (FFields.empty()) CreateFields();
  BindFields(true);
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
  BindFields(false);
  // Default fields are dropped unless the descendant keeps them across a close, so the next open
  // builds them again.
  if (!KeepsFieldsOverClose()) DropDefaultFields();
  FBufferRecords = 0;
  FActiveRecord = 0;
  FBOF = FEOF = true;
  FModified = false;
  FState = dsInactive;
  DataEvent(deUpdateState);
}

void TDataSet::DropDefaultFields() {
  FOwnedFields.clear();
  FDefaultFields = false;
}

void TDataSet::CreateFields() {
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs[i];
    std::unique_ptr<TField> field = CreateField(def.DataType);
    field->FieldName = def.Name;
    field->Size = def.Size;
    field->Required = def.Required;
    field->SetDataSet(this);
    FOwnedFields.push_back(std::move(field));
  }
  FDefaultFields = !FOwnedFields.empty();
}

void TDataSet::BindFields(bool Binding) {
  for (TField* f : FFields) {
    // FFieldNo is the 1-based position in the field defs. It stays 0 for fields that are not data
    // fields, and for all fields when unbinding. A data field whose name has no def raises an
    // error.
    f->FFieldNo = 0;
    if (!Binding || f->FieldKind != fkData) continue;
    const std::int32_t n = FFieldDefs.IndexOf(f->FieldName);
    if (n < 0) DatabaseErrorFmt(this, "Field '%s' not found", f->DisplayName());
    f->FFieldNo = n + 1;
  }
}

void TDataSet::LayoutCalcFields() {
  FCalcFieldsSize = 0;
  for (TField* f : FFields)
    if (f->Calculated()) {
      // Calculated fields are packed into one area, each taking one byte more than its data. For
      // example, sizes 4 and 8 give offsets 0 and 5 and a total of 14.
      f->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += 1 + f->DataSize();
    }
}

TField& TDataSet::Fields(std::int32_t Index) const {
  if (Index < 0 || Index >= FieldCount()) DatabaseErrorFmt(this, "Field index out of range (%d)", Index);
  return *FFields[static_cast<std::size_t>(Index)];
}

TField* TDataSet::FindField(std::string_view FieldName) const {
  for (TField* f : FFields)
    if (SameNameIgnoringCase(f->FieldName, FieldName)) return f;
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view FieldName) const {
  TField* f = FindField(FieldName);
  if (!f) DatabaseErrorFmt(this, "Field '%s' not found", FieldName);
  return *f;
}

void TDataSet::AddField(TField& Field) {
  // Fields can be added only while the dataset is inactive, or during opening, when CreateFields
  // runs.
  if (FState != dsOpening) CheckInactive();
  if (FindField(Field.FieldName)) DatabaseErrorFmt(this, "Duplicate field name '%s'", Field.FieldName);
  FFields.push_back(&Field);
}

void TDataSet::RemoveField(TField& Field) {
  FFields.erase(std::remove(FFields.begin(), FFields.end(), &Field), FFields.end());
}

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  // Any change of state discards the modified flag.
  FModified = false;
  DataEvent(deUpdateState);
}

TDataSet::TTempState::TTempState(TDataSet& DataSet, TDataSetState State, TRecordBuffer Buffer)
    : FDataSet(DataSet), FOldState(DataSet.FState), FOldBuffer(DataSet.FStateBuffer) {
  // The state and its buffer are swapped for the lifetime of the object and both are restored in
  // the destructor. ActiveBuffer then returns this buffer for dsCalcFields, dsInternalCalc and
  // dsFilter.
  DataSet.FState = State;
  DataSet.FStateBuffer = Buffer;
}

TDataSet::TTempState::~TTempState() {
  FDataSet.FState = FOldState;
  FDataSet.FStateBuffer = FOldBuffer;
}

TRecordBuffer TDataSet::ActiveBuffer() const {
  switch (FState) {
    // On an empty dataset in browse mode there is no active buffer, so the result is null.
    case dsBrowse: return IsEmpty() ? nullptr : Buffer(FActiveRecord);
    case dsEdit:
    case dsInsert: return Buffer(FActiveRecord);
    case dsCalcFields:
    case dsInternalCalc:
    case dsFilter: return FStateBuffer;
    default: return nullptr;
  }
}

void TDataSet::DisableControls() {
  // Only the outermost DisableControls resets the pending-event flag. An EnableControls with no
  // matching disable is ignored.
  if (FDisableCount++ == 0) FEventsWhileDisabled = false;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount == 0 && FEventsWhileDisabled) DataEvent(deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent Event, const void* Info) {
  if (Event == deFieldChange) {
    auto* field = static_cast<TField*>(const_cast<void*>(Info));
    // A field's OnChange runs even while controls are disabled.
    if (field && field->OnChange) field->OnChange(*field);
  }
  // State changes reach the links even while controls are disabled.
  if (FDisableCount > 0 && Event != deUpdateState) {
    FEventsWhileDisabled = true;
    return;
  }
  NotifyLinks(Event, Info);
}

void TDataSet::NotifyLinks(TDataEvent Event, const void* Info) {
  // The loop walks a copy, so a handler that attaches or detaches sources does not disturb the
  // iteration.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DataEvent(Event, Info);
}

void TDataSet::AddDataSource(TDataSource& Source) { FDataSources.push_back(&Source); }

void TDataSet::RemoveDataSource(TDataSource& Source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), &Source), FDataSources.end());
}

void TDataSet::UpdateBufferCount() {
  // At least one buffer is kept, raised to the largest count that any link asks for.
  std::int32_t count = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FLinks) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

bool TDataSet::IsLinkedTo(const TDataSource* Source) const {
  // A chain of masters longer than the links that exist is a loop.
  for (std::size_t steps = 0; Source && steps < 1024; ++steps) {
    const TDataSet* master = Source->DataSet();
    if (master == this) return true;
    Source = master ? master->GetDataSource() : nullptr;
  }
  return false;
}

std::unique_ptr<TQXLStream> TDataSet::CreateBlobStream(TField& Field, TBlobStreamMode) {
  // The base has no BLOB support, so it raises an error for every field.
  DatabaseErrorFmt(this, "Field '%s' has no BLOB stream", Field.DisplayName());
}

}  // namespace qxl
