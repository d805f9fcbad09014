// The engine dataset's record protocol: buffers, fetches, bookmarks, record
// numbers, field values and the edit, post, cancel and delete of the cursor
// with its error code raised after each.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableScope.h"
#include "engine/datasets/QXLKeyFits.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/dataset/QXLRecordUse.h"

namespace qxl {

namespace {

// Every mode other than next and prior, gmCurrent included, reads the cursor's current record.
TQXLGetRecordMode CursorMode(TGetMode Mode) {
  switch (Mode) {
    case gmNext: return grmNext;
    case gmPrior: return grmPrior;
    default: return grmCurrent;
  }
}

}  // namespace

TRecordBuffer TQXLDataSet::AllocRecordBuffer() { return Cursor(10035).AllocateRecordBuffer(); }

void TQXLDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  if (!Buffer) return;
  Cursor(10036).FreeRecordBuffer(Buffer);
}

// The dataset sees the layout's size without the bookmark bytes: a RecordSize of 100 with
// BookmarkBytes 8 gives 92.
std::int32_t TQXLDataSet::GetRecordSize() const { return Cursor(10037).Layout().RecordSize - BookmarkBytes; }

bool TQXLDataSet::BeginFetches() {
  // One try: a lock that is busy now is waited for by each fetch, as without a run.
  if (FHandle && FHandle->TableData()) FFetchScope = TQXLTableReadScope::TryBegin(*FHandle, 1, 0);
  // True only when the read scope was obtained; without table data, or when TryBegin yields none,
  // fetches run without it. EndFetches releases the scope by resetting it.
  return FFetchScope != nullptr;
}

void TQXLDataSet::EndFetches() { FFetchScope.reset(); }

TGetResult TQXLDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  TQXLCursor& cursor = Cursor(10038);
  switch (cursor.GetRecordBuffer(CursorMode(GetMode), Buffer)) {
    case grrOK:
      // The current record's ID goes into the buffer's bookmark area, so InternalSetToRecord,
      // RecNo and GetBookmarkData can later return to this row.
      std::memcpy(Buffer + cursor.Layout().BookmarkOffset, &cursor.CurrentRecordID(), sizeof cursor.CurrentRecordID());
      // The flag byte six past the bookmark offset is the one GetBookmarkFlag and SetBookmarkFlag
      // use.
      Buffer[cursor.Layout().BookmarkOffset + 6] = bfCurrent;
      return grOK;
    case grrBOF: return grBOF;
    case grrEOF: return grEOF;
    default:
      // Any other cursor result raises only when DoCheck is set; otherwise the caller gets
      // grError.
      if (DoCheck) throw EQXLException(10026, "Cannot retrieve record");
      return grError;
  }
}

std::int64_t TQXLDataSet::RecordCount() {
  if (!Active()) return 0;
  return Cursor(10039).GetRecordCount();
}

std::int64_t TQXLDataSet::RecNo() {
  // A record being inserted, or a missing active buffer, has no number, so the answer is -1.
  if (!Active() || State() == dsInsert) return -1;
  TRecordBuffer buffer = ActiveBuffer();
  if (!buffer) return -1;
  TQXLCursor& cursor = Cursor(10040);
  // The keeper puts the cursor back on exit, so asking the active buffer's number does not move
  // the cursor.
  TQXLPositionKeeper keep(cursor);
  TQXLPageItemID id{};
  std::memcpy(&id, buffer + cursor.Layout().BookmarkOffset, sizeof id);
  cursor.SetCurrentRecordID(id);
  // Clearing both end marks makes the cursor work from the placed record rather than from a first
  // or last position.
  cursor.MarkFirstPosition(false);
  cursor.MarkLastPosition(false);
  return cursor.GetRecNo();
}

void TQXLDataSet::SetRecNo(std::int64_t Value) {
  // Browse mode is required before the scroll events fire; Resync rebuilds the buffers around the
  // new cursor position before AfterScroll.
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  Cursor(10041).SetRecNo(Value);
  Resync(false, true);
  if (AfterScroll) AfterScroll(*this);
}

void TQXLDataSet::InternalFirst() { Cursor(10042).InternalFirst(); }

void TQXLDataSet::InternalLast() { Cursor(10043).InternalLast(); }

void TQXLDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  TQXLCursor& cursor = Cursor(10044);
  TQXLPageItemID id{};
  std::memcpy(&id, Buffer + cursor.Layout().BookmarkOffset, sizeof id);
  cursor.SetCurrentRecordID(id);
  cursor.MarkFirstPosition(false);
  cursor.MarkLastPosition(false);
}

void TQXLDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  TQXLCursor& cursor = Cursor(10045);
  // A bookmark shorter than a record ID is refused; a longer one is read only for its leading
  // bytes.
  if (Bookmark.size() < sizeof cursor.CurrentRecordID()) DatabaseError("Invalid bookmark", this);
  TQXLPageItemID id{};
  std::memcpy(&id, Bookmark.data(), sizeof id);
  cursor.SetCurrentRecordID(id);
  cursor.MarkFirstPosition(false);
  cursor.MarkLastPosition(false);
}

TBookmarkFlag TQXLDataSet::GetBookmarkFlag(TRecordBuffer Buffer) const {
  return static_cast<TBookmarkFlag>(Buffer[BookmarkOffset() + 6]);
}

void TQXLDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) { Buffer[BookmarkOffset() + 6] = Flag; }

TBookmark TQXLDataSet::GetBookmarkData(TRecordBuffer Buffer) const {
  const TRecordBuffer at = Buffer + BookmarkOffset();
  return TBookmark(at, at + sizeof(TQXLPageItemID));
}

void TQXLDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Bookmark) {
  if (Bookmark.size() < sizeof(TQXLPageItemID)) DatabaseError("Invalid bookmark", this);
  std::memcpy(Buffer + BookmarkOffset(), Bookmark.data(), sizeof(TQXLPageItemID));
}

std::int32_t TQXLDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // Empty bookmarks sort after any non-empty one, and two empty ones are equal: empty against
  // non-empty gives 1, the reverse -1.
  if (Bookmark1.empty()) return Bookmark2.empty() ? 0 : 1;
  if (Bookmark2.empty()) return -1;
  TQXLPageItemID first{}, second{};
  if (Bookmark1.size() < sizeof first || Bookmark2.size() < sizeof second) DatabaseError("Invalid bookmark", this);
  std::memcpy(&first, Bookmark1.data(), sizeof first);
  std::memcpy(&second, Bookmark2.data(), sizeof second);
  const std::int32_t order = Cursor(10046).CompareRecordsOrder(first, second);
  // The cursor's order is folded to -1, 0 or 1, so an order of 37 returns 1.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool TQXLDataSet::BookmarkValid(const TBookmark& Bookmark) {
  // A closed dataset or a short bookmark answers false instead of raising.
  if (!FHandle || Bookmark.size() < sizeof(TQXLPageItemID)) return false;
  TQXLCursor& cursor = *FHandle;
  TQXLPositionKeeper keep(cursor);
  // The probe reads into a scratch record of its own, so the dataset's buffers stay untouched and
  // the keeper restores the cursor's position.
  TQXLOwnedRecord scratch(cursor);
  TQXLPageItemID id{};
  std::memcpy(&id, Bookmark.data(), sizeof id);
  cursor.SetCurrentRecordID(id);
  cursor.MarkFirstPosition(false);
  cursor.MarkLastPosition(false);
  return cursor.GetRecordBuffer(grmCurrent, scratch.Get()) == grrOK;
}

bool TQXLDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  // Only a browsed stored row, flagged bfCurrent, is read; an inserted buffer or an empty dataset
  // gives false. UpdateCursorPos first moves the cursor to the active record.
  if (!FHandle || IsEmpty() || !ActiveBuffer() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  UpdateCursorPos();
  return FHandle->GetRecordBuffer(grmCurrent, Buffer) == grrOK;
}

// ---- New records -------------------------------------------------------------

void TQXLDataSet::InternalInitRecord(TRecordBuffer Buffer) { Cursor(10047).InternalInitRecord(Buffer, true); }

void TQXLDataSet::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  // The new record carries the placeholder ID {-1, 0xFFFF} and the bfInserted flag, so
  // GetCurrentRecord refuses it until it is posted.
  const TQXLPageItemID none{-1, 0xFFFF};
  std::memcpy(Buffer + BookmarkOffset(), &none, sizeof none);
  SetBookmarkFlag(Buffer, bfInserted);
}

// ---- Field values ------------------------------------------------------------

bool TQXLDataSet::GetDataFieldValue(const TField& Field, TRecordBuffer Buffer, TQXLVariant& Value) {
  // GetDataFieldValue and ReadDataFieldValue differ only in the flag that makes DataFieldValue
  // call the cursor's GetFieldValue or ReadFieldValue.
  return DataFieldValue(Field, Buffer, Value, false);
}

bool TQXLDataSet::ReadDataFieldValue(const TField& Field, TRecordBuffer Buffer, TQXLVariant& Value) {
  return DataFieldValue(Field, Buffer, Value, true);
}

bool TQXLDataSet::ReadDataFieldText(const TField& Field, TRecordBuffer Buffer, std::string& Text) {
  // The record's bytes when the field holds the field object's own type;
  // a cast between types, BLOBs and wide text take the general way.
  if (!FHandle || IsBlobBaseFieldType(Field.ValueType())) return false;
  // Fields number from 1 and the cursor from 0; a closed dataset or a BLOB field answers false.
  return FHandle->ReadFieldText(Field.FieldNo() - 1, Field.ValueType(), Buffer, Text);
}

bool TQXLDataSet::DataFieldValue(const TField& Field, TRecordBuffer Buffer, TQXLVariant& Value, bool ReadOnly) {
  TQXLCursor& cursor = Cursor(10048);
  // BLOB values come from BlobValueOf, not from the record's bytes.
  if (IsBlobBaseFieldType(Field.ValueType())) return BlobValueOf(Field, Value);
  if (ReadOnly)
    cursor.ReadFieldValue(Value, Field.FieldNo() - 1, false, Buffer);
  else
    cursor.GetFieldValue(Value, Field.FieldNo() - 1, false, Buffer);
  // A null value is cleared to the field's type and reported as false, so the caller still sees
  // the expected type.
  if (Value.IsNull()) {
    Value.Clear(Field.ValueType());
    return false;
  }
  // A value the cursor returns in another type is cast to the field's type.
  if (Value.DataType() != Field.ValueType()) Value.Cast(Field.ValueType());
  return true;
}

TQXLBaseFieldType TQXLDataSet::StoredValueType(const TField& Field) const {
  const TQXLFieldDefs* visible = FHandle ? FHandle->VisibleFieldDefs() : nullptr;
  const std::int32_t no = Field.FieldNo() - 1;
  // Calculated or lookup fields, a closed dataset and numbers outside the visible defs fall back
  // to the field's own type; FieldNo 0 gives no = -1, which falls back.
  if (Field.FieldKind != fkData || !visible || no < 0 || no >= visible->Count()) return Field.ValueType();
  return visible->GetDef(no)->BaseFieldType;
}

void TQXLDataSet::SetDataFieldValue(const TField& Field, TRecordBuffer Buffer, const TQXLVariant& Value) {
  TQXLCursor& cursor = Cursor(10049);
  // While keys are set, only data fields may be written, and with an index in use only its fields;
  // with IndexFieldCount 0 any data field passes.
  if (State() == dsSetKey && (Field.FieldKind != fkData || (IndexFieldCount() > 0 && !IsIndexField(Field))))
    throw EQXLException(20019, "Field %s is not in the current index", {Field.DisplayName()});
  if (IsBlobBaseFieldType(Field.ValueType())) {
    WriteBlobValue(Field, Value);
    return;
  }
  TQXLVariant value;
  // The cursor is given a local variant assigned from Value, while the given keys below store
  // Value itself.
  value.Assign(Value, true);
  if (State() != dsSetKey) {
    cursor.SetFieldValue(value, Field.FieldNo() - 1, false, Buffer);
    return;
  }
  const std::int32_t field = Field.FieldNo() - 1;
  // The cursor reports how the value fitted the key, and StoreKeyFit records that fit in the key
  // buffer for this field.
  const TQXLKeyFit fit = cursor.SetKeyFieldValue(value, field, false, Buffer);
  StoreKeyFit(Buffer, cursor.Layout(), field, fit);
  // A value the key cannot hold is kept as given beside the buffer.
  if (const std::int32_t index = KeyIndexOf(Buffer); index >= 0) {
    TQXLGivenKeys& given = GivenKeys(static_cast<TKeyIndex>(index));
    // A negative KeyIndexOf means the buffer is not a key buffer. Only a Rows fit keeps the value
    // as given; any other fit forgets an earlier one for the field.
    if (fit == TQXLKeyFit::Rows)
      given.Set(field, Value);
    else
      given.Forget(field);
  }
}

// ---- Editing -------------------------------------------------------------------

void TQXLDataSet::InternalInsert() {
  // A read-only dataset skips the cursor's insert without raising.
  if (!FReadOnly) Cursor(10050).InternalInsert();
}

void TQXLDataSet::InternalEdit() {
  // A read-only dataset returns without preparing an edit record.
  if (FReadOnly) return;
  TQXLCursor& cursor = Cursor(10051);
  TRecordBuffer active = ActiveBuffer();
  if (!active) throw EQXLException(10052, "Nil pointer occured");
  // The cursor keeps the record as it was for the post's check and frees it
  // once the record is stored or the change dropped.
  cursor.ReleaseEditRecord();
  // The whole record, bookmark bytes included, is copied into the edit record after any earlier
  // one is released; dsOldValue later reads it through ActiveBuffer.
  std::memcpy(cursor.PrepareEditRecord(), active, static_cast<std::size_t>(cursor.Layout().RecordSize));
  // If the cursor's InternalEdit or CheckCursorError throws, the guard releases the edit record;
  // Dismiss keeps it for the post.
  TQXLScopeExit FreeOnFailure([&cursor] { cursor.ReleaseEditRecord(); });
  cursor.InternalEdit(active);
  CheckCursorError();
  FreeOnFailure.Dismiss();
}

void TQXLDataSet::InternalPost() {
  const bool inserting = State() == dsInsert;
  // The error codes differ for insert and edit, so the caller can tell which operation failed.
  if (!Active()) throw EQXLException(inserting ? 10075 : 10029, "Dataset is not opened");
  if (State() != dsEdit && !inserting)
    throw EQXLException(10030, "Dataset is not in insert or edit mode");
  if (FReadOnly) throw EQXLException(inserting ? 10077 : 10032, "Dataset is in read only mode");
  TQXLCursor& cursor = Cursor(10053);
  // A refused post keeps the old record at the cursor for the next try.
  cursor.InternalPost(inserting, ActiveBuffer());
  // CheckCursorError raises whatever error the cursor recorded during the post.
  CheckCursorError();
}

void TQXLDataSet::InternalCancel() {
  TQXLCursor& cursor = Cursor(10054);
  // The cursor is told whether an insert or an edit is dropped.
  cursor.InternalCancel(State() == dsInsert, ActiveBuffer());
  CheckCursorError();
}

void TQXLDataSet::InternalDelete() {
  if (!Active()) throw EQXLException(10068, "Dataset is not opened");
  if (FReadOnly) throw EQXLException(10069, "Dataset is in read only mode");
  TQXLCursor& cursor = Cursor(10055);
  TRecordBuffer active = ActiveBuffer();
  if (!active) throw EQXLException(10056, "Nil pointer occured");
  cursor.InternalDelete(active);
  CheckCursorError();
}

void TQXLDataSet::InternalRefresh() {
  // The record bitmap is dropped only when an OnFilterRecord handler and a filter are both in
  // force; otherwise refresh does nothing here.
  if (Active() && FHandle && FHandle->FilterRecordEvent() && FilterInForce()) FHandle->DisableRecordBitmap();
}

TRecordBuffer TQXLDataSet::ActiveBuffer() const {
  switch (State()) {
    // While keys are set, the key buffer is active; dsOldValue shows the cursor's edit record, or
    // null when closed.
    case dsSetKey: return FKeyBuffer;
    case dsOldValue: return FHandle ? FHandle->EditRecord() : nullptr;
    default: return TDataSet::ActiveBuffer();
  }
}

}  // namespace qxl
