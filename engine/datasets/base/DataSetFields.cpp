// Field values in record buffers: data fields through the descendant,
// calculated and lookup fields in the base's calculated-field space.
#include <cstring>

#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/base/DataSet.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"

namespace qxl {

namespace {

// The states in which SetFieldData may write; in every other state it raises.
bool SetsFields(TDataSetState State) {
  switch (State) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc: return true;
    default: return false;
  }
}

// Bytes of the value held at Data: text up to its terminator, else all of it.
std::int32_t HeldSize(TQXLBaseFieldType Type, const std::uint8_t* Data, std::int32_t Size) {
  if (IsWideStringBaseFieldType(Type)) {
    std::int32_t n = 0;
    while ((n + 1) * 2 <= Size && (Data[n * 2] | Data[n * 2 + 1])) ++n;
    return std::min((n + 1) * 2, Size);
  }
  if (IsStringBaseFieldType(Type))
    return std::min(static_cast<std::int32_t>(strnlen(reinterpret_cast<const char*>(Data), Size)) + 1, Size);
  return Size;
}

}  // namespace

bool TDataSet::GetFieldData(const TField& Field, TQXLVariant& Value) {
  // ActiveBuffer follows the state, so the same call reads the ring's record, the scratch record
  // of a scan or the record whose fields are being calculated.
  TRecordBuffer buffer = ActiveBuffer();
  if (!buffer) return false;
  if (Field.Calculated()) return ReadCalcField(Field, buffer, Value);
  return GetDataFieldValue(Field, buffer, Value);
}

bool TDataSet::ReadFieldData(const TField& Field, TQXLVariant& Value) {
  TRecordBuffer buffer = ActiveBuffer();
  if (!buffer) return false;
  if (Field.Calculated()) return ReadCalcField(Field, buffer, Value);
  return ReadDataFieldValue(Field, buffer, Value);
}

bool TDataSet::ReadFieldText(const TField& Field, std::string& Text) {
  // Calculated fields never take this shortcut; their text comes through ReadFieldData.
  if (Field.Calculated()) return false;
  TRecordBuffer buffer = ActiveBuffer();
  return buffer && ReadDataFieldText(Field, buffer, Text);
}

TQXLBaseFieldType TDataSet::StoredValueType(const TField& Field) const { return Field.ValueType(); }

void TDataSet::SetFieldData(const TField& Field, const TQXLVariant& Value) {
  if (!SetsFields(FState)) DatabaseError("Dataset not in edit or insert mode", this);
  TRecordBuffer buffer = ActiveBuffer();
  if (!buffer) DatabaseError("Dataset has no record", this);
  auto& field = const_cast<TField&>(Field);
  // Validation runs before the write, so a throwing OnValidate leaves the buffer untouched; it is
  // skipped while fields are being calculated.
  if (Field.OnValidate && FState != dsCalcFields && FState != dsInternalCalc) Field.OnValidate(field, Value);
  if (Field.Calculated())
    WriteCalcField(Field, buffer, Value);
  else
    SetDataFieldValue(Field, buffer, Value);
  // Writes in these states fill a working buffer: the record is not marked modified and the links
  // hear nothing.
  if (FState == dsCalcFields || FState == dsFilter || FState == dsNewValue || FState == dsInternalCalc) return;
  FModified = true;
  DataEvent(deFieldChange, &Field);
  // Only a change to a data field in edit or insert recomputes the calculated fields of that
  // buffer.
  if (AutoCalcFields && FCalcFieldsSize > 0 && !Field.Calculated() && (FState == dsEdit || FState == dsInsert))
    CalculateFields(buffer);
}

bool TDataSet::ReadCalcField(const TField& Field, TRecordBuffer Buffer, TQXLVariant& Value) const {
  // Each calculated field's slot at FOffset holds a has-value byte, then DataSize bytes; a zero
  // byte means Null.
  const std::uint8_t* space = CalcSpace(Buffer) + Field.FOffset;
  if (!space[0]) return false;
  const std::int32_t size = HeldSize(Field.ValueType(), space + 1, Field.DataSize());
  Value.SetData(space + 1, size, Field.ValueType(), true);
  return true;
}

void TDataSet::WriteCalcField(const TField& Field, TRecordBuffer Buffer, const TQXLVariant& Value) {
  std::uint8_t* space = CalcSpace(Buffer) + Field.FOffset;
  // The whole slot is zeroed first, so a Null leaves has-value 0 and no stale bytes behind it.
  std::memset(space, 0, static_cast<std::size_t>(1 + Field.DataSize()));
  if (Value.IsNull()) return;
  Value.CopyDataToAddress(space + 1, Field.DataSize());
  space[0] = 1;
}

void TDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize > 0) std::memset(CalcSpace(Buffer), 0, static_cast<std::size_t>(FCalcFieldsSize));
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize == 0) return;
  // The temporary state makes Buffer the record that field access reads and writes; all calculated
  // fields start Null, then the lookup fields are filled before OnCalcFields runs, so the handler
  // can read them. With no calculated space, OnCalcFields does not run.
  TTempState calculating(*this, dsCalcFields, Buffer);
  ClearCalcFields(Buffer);
  for (TField* f : FFields)
    if (f->FieldKind == fkLookup) ComputeLookupField(*f);
  Run(OnCalcFields);
}

void TDataSet::ComputeLookupField(TField& Field) {
  // The keys come from this dataset's KeyFields in the record being calculated; the other
  // dataset's Lookup answers Null when no record matches.
  if (!Field.LookupDataSet) DatabaseErrorFmt(this, "Lookup field '%s' has no lookup dataset", Field.DisplayName());
  std::vector<Variant> keys;
  for (TField* k : FieldList(Field.KeyFields)) keys.push_back(k->AsVariant());
  Variant result = Field.LookupDataSet->Lookup(Field.LookupKeyFields, keys, Field.LookupResultField);
  TQXLVariant value;
  value.SetAsVariant(result);
  Field.SetValue(value);
}

}  // namespace qxl
