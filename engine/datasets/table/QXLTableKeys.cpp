// The table component's keys: the key buffers edited in the set-key state,
// searches on the active index, ranges, and the master-detail range that
// follows the master's record.
#include <algorithm>
#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/abstract/QXLTableScope.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLKeyFits.h"
#include "engine/datasets/QXLKeyRows.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {

namespace {

constexpr std::int32_t ModifiedAt = 0, ExclusiveAt = 1, FieldCountAt = 2;

std::int32_t StoredFieldCount(const std::uint8_t* Info) {
  std::int32_t count = 0;
  std::memcpy(&count, Info + FieldCountAt, sizeof count);
  return count;
}

void StoreFieldCount(std::uint8_t* Info, std::int32_t Count) { std::memcpy(Info + FieldCountAt, &Count, sizeof Count); }

// The condition over the fields before a value compared row by row that
// every record meeting Condition over all of them meets.
TQXLSearchCondition PrefixCondition(TQXLSearchCondition Condition) {
  switch (Condition) {
    case scGreater:
    case scGreaterEqual: return scGreaterEqual;
    case scLower:
    case scLowerEqual: return scLowerEqual;
    default: return Condition;
  }
}

}  // namespace

std::int32_t TQXLTable::KeyInfoOffset() const { return Cursor(10288).Layout().KeyOffset; }

void TQXLTable::EditKeyBuffer(TKeyIndex Index, bool Clear) {
  CheckBrowseMode();
  Cursor(10289);  // raises without a cursor
  FKeyBuffer = KeyBuffer(Index);
  CopyKeyBuffer(Index, kiSave);
  if (Clear) InitKeyBuffer(FKeyBuffer);
  SetState(dsSetKey);
  SetModified(FKeyBuffer[KeyInfoOffset() + ModifiedAt] != 0);
  DataEvent(deDataSetChange);
}

void TQXLTable::SetKey() { EditKeyBuffer(kiLookup, true); }
void TQXLTable::EditKey() { EditKeyBuffer(kiLookup, false); }
void TQXLTable::SetRangeStart() { EditKeyBuffer(kiRangeStart, true); }
void TQXLTable::EditRangeStart() { EditKeyBuffer(kiRangeStart, false); }
void TQXLTable::SetRangeEnd() { EditKeyBuffer(kiRangeEnd, true); }
void TQXLTable::EditRangeEnd() { EditKeyBuffer(kiRangeEnd, false); }

void TQXLTable::EndKeyEdit(bool Posted) {
  if (!FKeyBuffer || !Handle()) return;
  if (Posted)
    FKeyBuffer[KeyInfoOffset() + ModifiedAt] = Modified() ? 1 : 0;
  else if (const std::int32_t index = KeyIndexOf(FKeyBuffer); index >= 0)
    CopyKeyBuffer(kiSave, static_cast<TKeyIndex>(index));
}

bool TQXLTable::KeyExclusive() const {
  if (State() != dsSetKey) DatabaseError("Dataset not in edit or insert mode", this);
  return FKeyBuffer[KeyInfoOffset() + ExclusiveAt] != 0;
}

void TQXLTable::SetKeyExclusive(bool Value) {
  if (State() != dsSetKey) DatabaseError("Dataset not in edit or insert mode", this);
  FKeyBuffer[KeyInfoOffset() + ExclusiveAt] = Value ? 1 : 0;
}

std::int32_t TQXLTable::KeyFieldCount() const {
  if (State() != dsSetKey) DatabaseError("Dataset not in edit or insert mode", this);
  return StoredFieldCount(FKeyBuffer + KeyInfoOffset());
}

void TQXLTable::SetKeyFieldCount(std::int32_t Value) {
  if (State() != dsSetKey) DatabaseError("Dataset not in edit or insert mode", this);
  if (Value < 0 || Value > IndexFieldCount())
    DatabaseErrorFmt(this, "Key field count %d is outside the index's %d columns", Value, IndexFieldCount());
  StoreFieldCount(FKeyBuffer + KeyInfoOffset(), Value);
}

TQXLSearchCondition TQXLTable::FitKeySearch(TQXLCursor& Cursor, TKeyIndex Index, std::int32_t& Count,
                                            TQXLSearchCondition Condition, std::shared_ptr<TQXLKeyRows>& Rows) {
  const TQXLIndexDefs* indexes = Cursor.GetIndexDefs();
  const TQXLIndexDef* index = indexes ? indexes->GetIndexDefByName(Cursor.IndexName()) : nullptr;
  const std::uint8_t* key = KeyBuffer(Index);
  const std::int32_t n = Count == 0 ? IndexFieldCount() : std::min(Count, IndexFieldCount());
  Count = n;
  for (std::int32_t i = 0; i < n; ++i) {
    const TQXLKeyFit fit = KeyFitOf(key, Cursor.Layout(), IndexFieldMap()[static_cast<std::size_t>(i)] - 1);
    if (fit == TQXLKeyFit::Exact) continue;
    if (fit == TQXLKeyFit::Rows) {
      // The index bounds the fields before it; each record of that stretch
      // is compared over all of them.
      std::vector<std::int32_t> fields;
      for (std::int32_t k = 0; k < n; ++k) fields.push_back(IndexFieldMap()[static_cast<std::size_t>(k)] - 1);
      if (!Rows) Rows = std::make_shared<TQXLKeyRows>(Cursor);
      Rows->AddBound(key, GivenKeys(Index), fields, n, index, Condition);
      Count = i;
      return PrefixCondition(Condition);
    }
    // The fields after it play no part: every record whose earlier fields
    // equal the key's lies on one side of a value its field cannot hold.
    Count = i + 1;
    const bool descending = index && i < index->ColumnCount() && index->GetIndexColumn(i).Descending;
    return FittedCondition(Condition, FitInIndexOrder(fit, descending));
  }
  return Condition;
}

bool TQXLTable::SeekKeyRows(TQXLCursor& Cursor, TKeyIndex Index, std::int32_t Count, TQXLSearchCondition Condition,
                            const std::shared_ptr<TQXLKeyRows>& Rows) {
  TQXLTableData* table = Cursor.TableData();
  if (!table) throw EQXLException(10260, "Nil pointer occured");
  TQXLScanSearchCondition bound(true);
  bound.KeyRecordBuffer = KeyBuffer(Index);
  bound.KeyRecordBufferSize = Cursor.Layout().KeyBufferSize;
  bound.KeyFieldCount = Count;
  bound.Condition = Condition;
  bound.IndexID = Cursor.IndexID();
  const std::unique_ptr<TQXLCursorPosition> saved = Cursor.SavePosition();
  TQXLScopeExit position([&Cursor, &saved] { Cursor.RestorePosition(*saved); });
  TQXLPageItemID found{};
  if (!table->FindRecord(&Cursor, Rows.get(), Count > 0 ? &bound : nullptr, true, true, &found, nullptr, false))
    return false;
  Cursor.MarkFirstPosition(false);
  Cursor.MarkLastPosition(false);
  Cursor.SetCurrentRecordID(found);
  position.Dismiss();
  return true;
}

void TQXLTable::ApplyFittedRange(TQXLCursor& Cursor, bool HasStart, bool HasEnd, std::int32_t StartCount,
                                 std::int32_t EndCount, bool StartExclusive, bool EndExclusive) {
  std::shared_ptr<TQXLKeyRows> rows;
  const TQXLSearchCondition first =
      HasStart ? FitKeySearch(Cursor, kiCurRangeStart, StartCount, StartExclusive ? scGreater : scGreaterEqual, rows)
               : scGreaterEqual;
  const TQXLSearchCondition last =
      HasEnd ? FitKeySearch(Cursor, kiCurRangeEnd, EndCount, EndExclusive ? scLower : scLowerEqual, rows)
             : scLowerEqual;
  std::uint8_t* start = KeyBuffer(kiCurRangeStart);
  std::uint8_t* end = KeyBuffer(kiCurRangeEnd);
  if (first == scNone || last == scNone) {
    // A bound no record lies on either side of: the range after its key and
    // before it, which holds no record.
    std::uint8_t* key = first == scNone ? start : end;
    const std::int32_t count = first == scNone ? StartCount : EndCount;
    Cursor.ApplyRange(key, key, count, count, true, true);
    return;
  }
  // A bound whose first field is compared row by row bounds no key.
  Cursor.ApplyRange(HasStart && StartCount > 0 ? start : nullptr, HasEnd && EndCount > 0 ? end : nullptr, StartCount,
                    EndCount, first == scGreater, last == scLower, std::move(rows));
}

void TQXLTable::SetKeyFields(TKeyIndex Index, const std::vector<Variant>& Values) {
  std::vector<TQXLVariant> values(Values.size());
  for (std::size_t i = 0; i < Values.size(); ++i) values[i].SetAsVariant(Values[i]);
  SetKeyValues(Index, values);
}

void TQXLTable::SetKeyValues(TKeyIndex Index, const std::vector<TQXLVariant>& Values) {
  TQXLCursor& cursor = Cursor(10290);
  if (IndexFieldCount() == 0) DatabaseError("No index currently active", this);
  if (static_cast<std::int32_t>(Values.size()) > IndexFieldCount())
    DatabaseErrorFmt(this, "The key has %d values, the index %d columns", static_cast<std::int32_t>(Values.size()),
                     IndexFieldCount());
  TRecordBuffer key = KeyBuffer(Index);
  InitKeyBuffer(key);
  for (std::size_t i = 0; i < Values.size(); ++i) {
    TQXLVariant value;
    value.Assign(Values[i], true);
    const std::int32_t field = IndexFieldMap()[i] - 1;
    const TQXLKeyFit fit = cursor.SetKeyFieldValue(value, field, false, key);
    StoreKeyFit(key, cursor.Layout(), field, fit);
    // A value the key cannot hold is kept as given beside the buffer.
    if (fit == TQXLKeyFit::Rows) GivenKeys(Index).Set(field, Values[i]);
  }
  std::uint8_t* info = key + KeyInfoOffset();
  StoreFieldCount(info, static_cast<std::int32_t>(Values.size()));
  info[ModifiedAt] = 1;
}

bool TQXLTable::FindKey(const std::vector<Variant>& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, KeyValues);
  return GotoKey();
}

void TQXLTable::FindNearest(const std::vector<Variant>& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, KeyValues);
  GotoNearest();
}

void TQXLTable::UnderSharedLock(std::int32_t NoCursorCode, const std::function<void()>& Step) {
  TQXLCursor& cursor = Cursor(NoCursorCode);
  // A view of one record is read by one fetch, which takes the shared lock
  // itself: a lock around it would only be taken and released once more.
  if (BufferCount() <= 1) {
    Step();
    return;
  }
  // The view is read whole under one read scope, its rows taking no lock of
  // their own; without the lock it is read all the same, a lock per row.
  const std::unique_ptr<TQXLTableReadScope> scope =
      TQXLTableReadScope::TryBegin(cursor, ResyncLockTries, ResyncLockDelayMS);
  Step();
}

void TQXLTable::ResyncUnderSharedLock(bool Exact) {
  UnderSharedLock(10291, [&] { Resync(Exact, true); });
}

void TQXLTable::FirstUnderSharedLock() {
  UnderSharedLock(10292, [&] { First(); });
}

bool TQXLTable::GotoKey() {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  TQXLCursor& cursor = Cursor(10293);
  TRecordBuffer key = KeyBuffer(kiLookup);
  std::int32_t count = StoredFieldCount(key + KeyInfoOffset());
  std::shared_ptr<TQXLKeyRows> rows;
  const TQXLSearchCondition condition = FitKeySearch(cursor, kiLookup, count, scEqual, rows);
  // A value no key orders as the comparison does is sought record by
  // record; no record holds a value its field cannot (scNone): no search.
  bool found = false;
  if (rows) {
    found = SeekKeyRows(cursor, kiLookup, count, condition, rows);
  } else if (condition != scNone) {
    cursor.SetKeyBuffer(key);
    cursor.SetKeyFieldCount(count);
    // A key search only moves the cursor: it reads no record.
    found = cursor.FindKey(condition);
    cursor.SetKeyBuffer(nullptr);
  }
  if (!found) {
    UpdateCursorPos();
    return false;
  }
  ResyncUnderSharedLock(true);
  if (AfterScroll) AfterScroll(*this);
  return true;
}

void TQXLTable::GotoNearest() {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  TQXLCursor& cursor = Cursor(10294);
  TRecordBuffer key = KeyBuffer(kiLookup);
  const std::uint8_t* info = key + KeyInfoOffset();
  std::int32_t count = StoredFieldCount(info);
  std::shared_ptr<TQXLKeyRows> rows;
  const TQXLSearchCondition condition =
      FitKeySearch(cursor, kiLookup, count, info[ExclusiveAt] ? scGreater : scGreaterEqual, rows);
  bool found = false;
  // A value no record lies after (a NaN) finds none: the last row is nearest.
  if (rows) {
    found = SeekKeyRows(cursor, kiLookup, count, condition, rows);
  } else if (condition != scNone) {
    cursor.SetKeyBuffer(key);
    cursor.SetKeyFieldCount(count);
    found = cursor.FindKey(condition);
    cursor.SetKeyBuffer(nullptr);
  }
  if (!found) cursor.InternalLast();
  ResyncUnderSharedLock(false);
  if (AfterScroll) AfterScroll(*this);
}

void TQXLTable::SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, StartValues);
  SetKeyFields(kiRangeEnd, EndValues);
  ApplyRange();
}

void TQXLTable::ApplyRange() {
  CheckBrowseMode();
  TQXLCursor& cursor = Cursor(10295);
  TRecordBuffer start = KeyBuffer(kiRangeStart), end = KeyBuffer(kiRangeEnd);
  TRecordBuffer currentStart = KeyBuffer(kiCurRangeStart), currentEnd = KeyBuffer(kiCurRangeEnd);
  const auto size = static_cast<std::size_t>(cursor.Layout().KeyBufferSize);
  // What lies behind a text's terminator is no part of the key.
  cursor.ClearStringFieldsGarbage(start);
  cursor.ClearStringFieldsGarbage(end);
  if (std::memcmp(start, currentStart, size) == 0 && std::memcmp(end, currentEnd, size) == 0 &&
      GivenKeys(kiRangeStart).SameAs(GivenKeys(kiCurRangeStart)) &&
      GivenKeys(kiRangeEnd).SameAs(GivenKeys(kiCurRangeEnd)))
    return;
  CopyKeyBuffer(kiRangeStart, kiCurRangeStart);
  CopyKeyBuffer(kiRangeEnd, kiCurRangeEnd);
  const std::int32_t at = KeyInfoOffset();
  auto count = [&](const std::uint8_t* Key) {
    const std::int32_t n = StoredFieldCount(Key + at);
    return n == 0 ? IndexFieldCount() : n;
  };
  // A bound that was never set leaves that side of the range open.
  ApplyFittedRange(cursor, currentStart[at + ModifiedAt] != 0, currentEnd[at + ModifiedAt] != 0, count(currentStart),
                   count(currentEnd), currentStart[at + ExclusiveAt] != 0, currentEnd[at + ExclusiveAt] != 0);
  FirstUnderSharedLock();
}

void TQXLTable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  if (ResetCursorRange()) ResyncUnderSharedLock(false);
}

// ---- Master-detail -------------------------------------------------------------

TDataSource* TQXLTable::MasterSource() const { return FMasterLink->DataSource(); }

void TQXLTable::SetMasterSource(TDataSource* Value) {
  CheckDataSourceLink(*this, Value);
  FMasterLink->SetDataSource(Value);
}

const std::string& TQXLTable::MasterFields() const { return FMasterLink->FieldNames(); }

void TQXLTable::SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }

void TQXLTable::SetKeyFromMaster(TKeyIndex Index) {
  // Each master value in the type its dataset stores it in: a variant of
  // the runtime would make a time a date-time and a SINGLE a FLOAT, which
  // the rule compares otherwise.
  std::vector<TQXLVariant> values(FMasterLink->Fields().size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TField& field = *FMasterLink->Fields()[i];
    field.GetValue(values[i]);
    const TQXLBaseFieldType stored = field.DataSet() ? field.DataSet()->StoredValueType(field) : bftUnknown;
    if (!values[i].IsNull() && stored != bftUnknown && values[i].DataType() != stored) values[i].Cast(stored);
  }
  SetKeyValues(Index, values);
}

void TQXLTable::ApplyMasterRange() {
  if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
  TQXLCursor& cursor = Cursor(10296);
  SetKeyFromMaster(kiRangeStart);
  CopyKeyBuffer(kiRangeStart, kiRangeEnd);
  CopyKeyBuffer(kiRangeStart, kiCurRangeStart);
  CopyKeyBuffer(kiRangeEnd, kiCurRangeEnd);
  const std::int32_t count = static_cast<std::int32_t>(FMasterLink->Fields().size());
  ApplyFittedRange(cursor, true, true, count, count, false, false);
}

void TQXLTable::MasterChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  if (FMasterLink->Fields().empty()) return;
  SetKeyFromMaster(kiRangeStart);
  CopyKeyBuffer(kiRangeStart, kiRangeEnd);
  ApplyRange();
}

void TQXLTable::MasterDisabled() {
  if (Active()) CancelRange();
}

void TQXLTable::DoOnNewRecord() {
  if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
    const std::vector<TField*>& masters = FMasterLink->Fields();
    for (std::size_t i = 0; i < masters.size() && static_cast<std::int32_t>(i) < IndexFieldCount(); ++i)
      GetIndexField(static_cast<std::int32_t>(i)).SetAsVariant(masters[i]->AsVariant());
  }
  TQXLDataSet::DoOnNewRecord();
  // BLOB defaults are not in the record's fixed bytes: they are written as content.
  TQXLCursor& cursor = Cursor(10297);
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    TField& field = Fields(i);
    if (field.FieldKind != fkData || field.FieldNo() <= 0) continue;
    const TQXLFieldDef* def = cursor.VisibleFieldDefs()->GetDef(field.FieldNo() - 1);
    if ((def->BaseFieldType != bftBlob && def->BaseFieldType != bftClob) || !def->DefaultValue ||
        def->DefaultValue->IsNull())
      continue;
    const std::string text = def->DefaultValue->GetAsAnsiString();
    TQXLBLOBStream stream(field, bmWrite);
    if (!text.empty()) WriteBufferToStream(text.data(), static_cast<std::int32_t>(text.size()), stream, 10298);
  }
}

}  // namespace qxl
