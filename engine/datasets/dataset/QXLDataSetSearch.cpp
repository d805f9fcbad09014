// The engine dataset's filters and searches: the filter text and the
// OnFilterRecord handler given to the cursor, Locate and Lookup through the
// cursor's search, the find calls; and the SQL layer's services on the
// dataset's cursor.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"

namespace qxl {

namespace {

// Empty text turns the cursor's filters off. Otherwise the comparison is case-insensitive only
// with foCaseInsensitive, and partial only without foNoPartialCompare.
void ApplyFilterText(TQXLCursor& Cursor, const std::string& Text, TFilterOptions Options) {
  if (Text.empty())
    Cursor.DeactivateFilters();
  else
    Cursor.ActivateFilters(Text, Options.Contains(foCaseInsensitive), !Options.Contains(foNoPartialCompare));
}

}  // namespace

void TQXLDataSet::ActivateFilters() {
  TQXLCursor& cursor = Cursor(10272);
  ApplyFilterText(cursor, Filter(), FilterOptions());
  // The cursor calls the dataset's FilterRecord with each candidate buffer; the second argument is
  // ignored.
  if (HasOnFilterRecord())
    cursor.SetFilterRecord([this](std::uint8_t* Buffer, void*) { return FilterRecord(Buffer); });
  else
    cursor.SetFilterRecord(nullptr);
}

void TQXLDataSet::DeactivateFilters() {
  TQXLCursor& cursor = Cursor(10273);
  cursor.DeactivateFilters();
  cursor.SetFilterRecord(nullptr);
}

void TQXLDataSet::SetFiltered(bool Value) {
  // An unchanged flag returns at once, so the text is not parsed again.
  if (Value == Filtered()) return;
  if (Active()) {
    CheckBrowseMode();
    if (Value) {
      // The filter's text is parsed before the dataset counts as filtered.
      ApplyFilterText(Cursor(10274), Filter(), FilterOptions());
    } else {
      DeactivateFilters();
    }
  }
  // Once the base flag is set, ActivateFilters applies the text again and installs the
  // OnFilterRecord handler.
  TDataSet::SetFiltered(Value);
  if (Active() && Value) ActivateFilters();
}

void TQXLDataSet::SetFilterText(const std::string& Value) {
  // The cursor takes the text before the dataset stores it, so a text the cursor rejects is not
  // stored. When inactive or unfiltered, the text is only stored until filters are activated.
  if (Active() && Filtered()) {
    CheckBrowseMode();
    ApplyFilterText(Cursor(10275), Value, FilterOptions());
  }
  TDataSet::SetFilterText(Value);
}

void TQXLDataSet::SetFilterOptions(TFilterOptions Value) {
  if (Active() && Filtered()) {
    CheckBrowseMode();
    // The new options are passed, since the base class still holds the old ones.
    ApplyFilterText(Cursor(10276), Filter(), Value);
  }
  TDataSet::SetFilterOptions(Value);
}

void TQXLDataSet::SetOnFilterRecord(TFilterRecordEvent Handler) {
  if (Active()) {
    CheckBrowseMode();
    if (Handler)
      Cursor(10277).SetFilterRecord([this](std::uint8_t* Buffer, void*) { return FilterRecord(Buffer); });
    else
      Cursor(10277).SetFilterRecord(nullptr);
    // The record bitmap is dropped because the handler that built it changed.
    FHandle->DisableRecordBitmap();
  }
  TDataSet::SetOnFilterRecord(std::move(Handler));
}

bool TQXLDataSet::FindRecord(bool Restart, bool GoForward) {
  // A filtered or closed dataset searches as the base class does; otherwise filters are switched
  // on for this search.
  if (Filtered() || !FHandle) return TDataSet::FindRecord(Restart, GoForward);
  CheckBrowseMode();
  // The filter holds for this search only.
  // Removing a filter frees it; nothing of it can fail that matters here.
  TQXLScopeExit temporary(QXLQuietly([this] { DeactivateFilters(); }));
  ActivateFilters();
  return TDataSet::FindRecord(Restart, GoForward);
}

bool TQXLDataSet::Locate(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                         TLocateOptions Options) {
  if (!FHandle) throw EQXLException(10271, "Cannot perform LOCATE on a closed dataset");
  // The cursor's search takes one value; several are matched by the dataset's scan.
  if (KeyValues.size() != 1) return TDataSet::Locate(KeyFields, KeyValues, Options);
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  UpdateCursorPos();
  bool found;
  {
    // In dsFilter state the cursor's Locate writes the record it finds into TempBuffer. The
    // previous state returns at the block's end, before Resync.
    TTempState filtering(*this, dsFilter, TempBuffer());
    found = FHandle->Locate(KeyFields, KeyValues[0], Options.Contains(loCaseInsensitive),
                            Options.Contains(loPartialKey), TempBuffer());
  }
  if (!found) {
    // On failure the cursor is put back on the active record, and no scroll event follows
    // BeforeScroll.
    UpdateCursorPos();
    return false;
  }
  // The cursor rests on the found row, and Resync rebuilds the buffers around it.
  Resync(true, true);
  if (AfterScroll) AfterScroll(*this);
  return true;
}

Variant TQXLDataSet::Lookup(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                            const std::string& ResultFields) {
  if (!FHandle) throw EQXLException(10271, "Cannot perform LOCATE on a closed dataset");
  // Several key values go to the base class's scan.
  if (KeyValues.size() != 1) return TDataSet::Lookup(KeyFields, KeyValues, ResultFields);
  CheckBrowseMode();
  TField& result = FieldByName(ResultFields);
  UpdateCursorPos();
  TRecordBuffer scratch = TempBuffer();
  Variant answer = Variant::Null();
  bool found;
  {
    TTempState filtering(*this, dsFilter, scratch);
    // Found needs both a successful Locate and a successful read of that row into scratch.
    found = FHandle->Locate(KeyFields, KeyValues[0], false, false, scratch) &&
            FHandle->GetRecordBuffer(grmCurrent, scratch) == grrOK;
  }
  if (found) {
    // Calculated fields are computed in scratch, and the dsCalcFields state makes the result field
    // read from scratch, so the result may be a calculated field.
    CalculateFields(scratch);
    TTempState calculating(*this, dsCalcFields, scratch);
    // A null field leaves the answer as Variant::Null.
    if (!result.IsNull()) answer = result.AsVariant();
  }
  // The current record does not move.
  UpdateCursorPos();
  return answer;
}

// ---- What the SQL layer works with ------------------------------------------

void TQXLDataSet::SetSQLFilter(TQXLBaseExpression* FilterExpr, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  Cursor(10278).SetSQLFilter(FilterExpr, ParentQueryAO, ParentCursor);
}

void TQXLDataSet::ApplyProjection(const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AliasList) {
  TQXLCursor& cursor = Cursor(10279);
  // The visible columns by name and the stored column each shows.
  const auto VisibleColumns = [&cursor] {
    std::vector<std::pair<std::string, std::int32_t>> Columns;
    for (std::int32_t i = 0; cursor.VisibleFieldDefs() && i < cursor.VisibleFieldDefs()->Count(); ++i) {
      const TQXLFieldDef& Def = *cursor.VisibleFieldDefs()->GetDef(i);
      Columns.emplace_back(Def.Name, Def.FieldNoReference);
    }
    return Columns;
  };
  // The columns are compared only for an active dataset; an inactive one just takes the
  // projection.
  const auto Before = Active() ? VisibleColumns() : std::vector<std::pair<std::string, std::int32_t>>{};
  cursor.KeepProjection(true);
  cursor.ApplyProjection(FieldNamesList, AliasList);
  // The dataset reopens on the same cursor, which keeps the projection,
  // and the database stays held meanwhile; a projection that shows the
  // columns it showed leaves its fields as they are.
  if (!Active() || VisibleColumns() == Before) return;
  // FReopening stays set through Close and Open, and the guard clears it even if Open throws.
  FReopening = true;
  TQXLScopeExit endReopen([this] { FReopening = false; });
  Close();
  Open();
}

bool TQXLDataSet::IsDistinctApplied() const { return FHandle && FHandle->IsDistinctApplied(); }

// With DirectAccess, FieldNo is a stored column, mapped to the visible index referencing it, the
// last match winning. With visible defs referencing stored columns 3, 5 and 7, FieldNo 5 gives
// index 1 and the field numbered 2.
TField* TQXLDataSet::VisibleFieldOf(std::int32_t FieldNo, bool DirectAccess) const {
  std::int32_t visible = FieldNo;
  if (DirectAccess) {
    visible = -1;
    for (std::int32_t i = 0; FHandle->VisibleFieldDefs() && i < FHandle->VisibleFieldDefs()->Count(); ++i)
      if (FHandle->VisibleFieldDefs()->GetDef(i)->FieldNoReference == FieldNo) visible = i;
  }
  for (std::int32_t i = 0; i < FieldCount(); ++i)
    if (Fields(i).FieldNo() == visible + 1 && Fields(i).FieldKind == fkData) return &Fields(i);
  return nullptr;
}

void TQXLDataSet::GetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess) {
  TQXLCursor& cursor = Cursor(10500);
  TRecordBuffer buffer = ActiveBuffer();
  if (!buffer) throw EQXLException(10503, "Nil pointer occured");
  const TQXLFieldDefs* list = DirectAccess ? cursor.FieldDefs() : cursor.VisibleFieldDefs();
  // A number outside the chosen list leaves def null, and the value goes straight to the cursor.
  const TQXLFieldDef* def = list && FieldNo >= 0 && FieldNo < list->Count() ? list->GetDef(FieldNo) : nullptr;
  if (def && IsBlobBaseFieldType(def->BaseFieldType)) {
    // The field's stream opens on and closes into the active record, which is buffer.
    TField* field = VisibleFieldOf(FieldNo, DirectAccess);
    if (!field) throw EQXLException(10504, "Nil pointer occured");
    BlobValueOf(*field, Value);
    // A null BLOB is cleared to the column's stored type.
    if (Value.IsNull()) Value.Clear(def->BaseFieldType);
    return;
  }
  cursor.GetFieldValue(Value, FieldNo, DirectAccess, buffer);
}

void TQXLDataSet::SetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess) {
  TQXLCursor& cursor = Cursor(10501);
  TRecordBuffer buffer = ActiveBuffer();
  if (!buffer) throw EQXLException(10502, "Nil pointer occured");
  const TQXLFieldDefs* list = DirectAccess ? cursor.FieldDefs() : cursor.VisibleFieldDefs();
  const TQXLFieldDef* def = list && FieldNo >= 0 && FieldNo < list->Count() ? list->GetDef(FieldNo) : nullptr;
  // A null BLOB value is written by the cursor rather than through the field's stream.
  if (def && IsBlobBaseFieldType(def->BaseFieldType) && !Value.IsNull()) {
    TField* field = VisibleFieldOf(FieldNo, DirectAccess);
    if (!field) throw EQXLException(10504, "Nil pointer occured");
    WriteBlobValue(*field, Value);
    return;
  }
  cursor.SetFieldValue(Value, FieldNo, DirectAccess, buffer);
}

void TQXLDataSet::CopyFieldValue(std::int32_t SrcFieldNo, bool UseDirectFieldAccess, std::int32_t DestFieldNo,
                                 TQXLDataSet& DestDataset, TRecordBuffer DestRecord) {
  TQXLCursor& source = Cursor(10381);
  TQXLCursor& dest = DestDataset.Cursor(10381);
  // Without DestRecord, the value goes into the destination dataset's active buffer.
  TRecordBuffer from = ActiveBuffer(), to = DestRecord ? DestRecord : DestDataset.ActiveBuffer();
  if (!from || !to) throw EQXLException(10381, "Nil pointer occured");
  source.CopyFieldValue(SrcFieldNo, UseDirectFieldAccess, DestFieldNo, &dest, from, to);
}

bool TQXLDataSet::FieldBytesCopy(std::int32_t SrcFieldNo, bool UseDirectFieldAccess, std::int32_t DestFieldNo,
                                 const TQXLDataSet& DestDataset, TQXLFieldBytesCopy& Copy) const {
  // The copy is described by the two cursors; the answer is the cursor's.
  return Cursor(10381).FieldBytesCopy(SrcFieldNo, UseDirectFieldAccess, DestFieldNo, DestDataset.Cursor(10381), Copy);
}

}  // namespace qxl
