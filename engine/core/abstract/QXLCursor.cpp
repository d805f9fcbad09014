/*
 * Holds the abstract cursor's shared work on record buffers and field values. Buffers come from
 * the memory manager, sit in the current, distinct and edit slots, and are freed when the cursor
 * dies. Every field read or write goes through ChooseField or WrittenField, which resolve a
 * visible or direct field number to the table field's definition and null bit; bytes are then read
 * or written at its MemoryOffset. WriteFieldValue serves both whole records and search keys.
 * TRecordLend swaps the current record for a scope and puts it back, while projection, range and
 * filter calls only store state.
 */
#include "engine/core/abstract/QXLCursor.h"

#include <cstring>
#include <span>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/QXLSession.h"
#include "engine/core/values/QXLIntegerFit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueText.h"
#include "engine/core/values/QXLVariant.h"
#include "platform/CodePage.h"
#include "engine/core/abstract/QXLRecordBuffer.h"
#include "engine/core/abstract/QXLWideText.h"

namespace qxl {

namespace {

// Shared by every field-number check; its arguments are the number asked for and the size of the
// list it was checked against.
constexpr const char* InvalidFieldNo = "Invalid field number - FieldNo = %d, FieldCount = %d";

// A missing list counts as empty, so a range check throws InvalidFieldNo instead of reading
// through a null pointer.
std::int32_t CountOf(const std::unique_ptr<TQXLFieldDefs>& Defs) { return Defs ? Defs->Count() : 0; }

// The definitions of a list that may be missing, read without a virtual call
// per position: a grid asks for every field of every row.
std::span<const std::unique_ptr<TQXLMetaObjectDef>> ItemsOf(const std::unique_ptr<TQXLFieldDefs>& Defs) {
  if (!Defs) return {};
  return Defs->Items();
}

// This is noexcept because destructors call it; whatever the free does, the slot ends up null.
void FreeQuietly(std::uint8_t*& Buffer) noexcept {
  try {
    QXLMemoryManager().FreeAndNillMem(Buffer);
  } catch (...) {
    // A damaged guard cannot be reported from a destructor; the block is freed anyway.
    Buffer = nullptr;
  }
}

// Zeroes a text field from its terminating zero (one byte or one 16-bit unit) to its end.
void ClearAfterText(std::uint8_t* Field, std::int32_t Size, bool Wide) {
  // Steps one byte, or two for wide text, until a zero unit. For example, with Size 6 and ANSI
  // "ab\0xyz", at stops at 2 and bytes 2 to 5 are zeroed. A text with no terminator leaves at
  // equal to Size and clears nothing.
  const std::int32_t unit = Wide ? 2 : 1;
  std::int32_t at = 0;
  while (at + unit <= Size) {
    const bool zero = Wide ? (Field[at] == 0 && Field[at + 1] == 0) : Field[at] == 0;
    if (zero) break;
    at += unit;
  }
  if (at < Size) std::memset(Field + at, 0, static_cast<std::size_t>(Size - at));
}

// The value of Field (null bit NullBit) in Record; TextOnly: a wide text
// field's text up to its terminator.
void TakeFieldValue(TQXLVariant& Value, const TQXLFieldDef& Field, std::int32_t NullBit, const std::uint8_t* Record,
                    bool TextOnly) {
  // A set null bit clears the value to the unknown type without looking at the field's bytes.
  if (qxl::GetBitInBuffer(NullBit, Record)) {
    Value.Clear(bftUnknown);
    return;
  }
  const std::uint8_t* data = Record + Field.MemoryOffset;
  // Only a wide text read with TextOnly is cut to HeldTextBytes; every other field hands over its
  // whole MemoryDataSize.
  const std::int32_t size = TextOnly && IsWideTextField(Field)
                                ? HeldTextBytes(Field.BaseFieldType, data, Field.MemoryDataSize)
                                : Field.MemoryDataSize;
  Value.SetData(data, size, Field.BaseFieldType, true);
}

// As CopyDataToAddress, keeping the bytes after the text zero.
void WriteWideText(const TQXLVariant& Value, const TQXLFieldDef& Field, std::uint8_t* At) {
  // The size is checked before any byte is written, so an oversized value leaves the field as it
  // was.
  if (Value.DataSize() > Field.MemoryDataSize) throw EQXLException(20056, "Buffer size exceeded");
  if (Value.DataSize() <= 1) return;
  ReplaceWideText(Field, At, Value.pData(), Value.DataSize());
}

}  // namespace

// Each of the three slots is freed through FreeQuietly, so the destructor never throws.
TQXLCursor::~TQXLCursor() {
  FreeQuietly(FCurrentRecordBuffer);
  FreeQuietly(FDistinctRecordBuffer);
  FreeQuietly(FEditRecordBuffer);
}

// The new name is looked up across the whole table list. Renaming a field to its own name throws
// 30346, because the field itself is found.
void TQXLCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  TQXLFieldDef* field = FFieldDefs ? FFieldDefs->GetFieldDefByName(FieldName) : nullptr;
  if (!field) throw EQXLException(30345, "Field '%s' not found", {FieldName});
  if (FFieldDefs->GetFieldDefByName(NewFieldName))
    throw EQXLException(30346, "Cannot rename field '%s'. Field '%s' already exists", {FieldName, NewFieldName});
  field->Name = qxl::CutToAnsiLength(NewFieldName);
}

void TQXLCursor::FreeRecordBuffer(std::uint8_t*& Buffer) { QXLMemoryManager().FreeAndNillMem(Buffer); }

// The new buffer is allocated before the old one is released, so a failed allocation leaves the
// current record in place.
std::uint8_t* TQXLCursor::AllocateCurrentRecord() {
  std::uint8_t* record = AllocateRecordBuffer();
  ReleaseCurrentRecord();
  FCurrentRecordBuffer = record;
  return record;
}

void TQXLCursor::ReleaseCurrentRecord() {
  if (FCurrentRecordBuffer) FreeRecordBuffer(FCurrentRecordBuffer);
}

// The edit buffer is allocated once and reused until ReleaseEditRecord frees it.
std::uint8_t* TQXLCursor::PrepareEditRecord() {
  if (!FEditRecordBuffer) FEditRecordBuffer = AllocateRecordBuffer();
  return FEditRecordBuffer;
}

void TQXLCursor::ReleaseEditRecord() {
  if (FEditRecordBuffer) FreeRecordBuffer(FEditRecordBuffer);
}

// The name is kept even when no index has it; FIndexID is then -1, as it also is for an empty name
// or no index list.
void TQXLCursor::SetIndexName(const std::string& Value) {
  FIndexName = Value;
  const TQXLIndexDef* def = Value.empty() || !FIndexDefs ? nullptr : FIndexDefs->GetIndexDefByName(Value);
  FIndexID = def ? def->ObjectID : -1;
}

// Without a session this gives -1, the same value as a session's unset FSessionID.
std::int32_t TQXLCursor::SessionID() const { return FSession ? FSession->FSessionID : -1; }

// FieldNo counts visible fields; FieldNoReference turns it into the table field's number, which
// the record layout uses.
bool TQXLCursor::GetFieldData(std::int32_t FieldNo, void* Buffer, const std::uint8_t* RecordBuffer) const {
  if (FieldNo < 0 || FieldNo >= CountOf(FVisibleFieldDefs))
    throw EQXLException(10005, InvalidFieldNo, {FieldNo, CountOf(FVisibleFieldDefs)});
  return GetFieldDataFromRecordBuffer(FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference, *FFieldDefs, Buffer,
                                      RecordBuffer);
}

void TQXLCursor::SetFieldData(std::int32_t FieldNo, const void* Buffer, std::uint8_t* RecordBuffer) const {
  if (FieldNo < 0 || FieldNo >= CountOf(FVisibleFieldDefs))
    throw EQXLException(10006, InvalidFieldNo, {FieldNo, CountOf(FVisibleFieldDefs)});
  SetFieldDataToRecordBuffer(FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference, *FFieldDefs, Buffer,
                             RecordBuffer);
}

// Field i's null bit is bit i of the record. A null text field is zeroed whole, and a set one from
// its terminator on, so records with equal texts hold equal bytes.
void TQXLCursor::ClearStringFieldsGarbage(std::uint8_t* RecordBuffer) const {
  for (std::int32_t i = 0; i < CountOf(FFieldDefs); ++i) {
    const TQXLFieldDef& f = *FFieldDefs->GetDef(i);
    const bool ansi = f.BaseFieldType == bftChar || f.BaseFieldType == bftVarchar;
    const bool wide = f.BaseFieldType == bftWideChar || f.BaseFieldType == bftWideVarchar;
    if (!ansi && !wide) continue;
    std::uint8_t* field = RecordBuffer + f.MemoryOffset;
    if (qxl::GetBitInBuffer(i, RecordBuffer))
      std::memset(field, 0, static_cast<std::size_t>(f.MemoryDataSize));
    else
      ClearAfterText(field, f.MemoryDataSize, wide);
  }
}

// With DirectAccess the number is a table field number and serves as the null bit itself.
// Otherwise, for example, visible field 2 with FieldNoReference 5 gives null bit 5 and table field
// 5. The second check catches a reference beyond the table list.
const TQXLFieldDef& TQXLCursor::ChooseField(std::int32_t FieldNo, bool DirectAccess, std::int32_t VisibleCode,
                                            std::int32_t DirectCode, std::int32_t& NullBit) const {
  const auto list = ItemsOf(DirectAccess ? FFieldDefs : FVisibleFieldDefs);
  const auto all = ItemsOf(FFieldDefs);
  const std::int32_t code = DirectAccess ? DirectCode : VisibleCode;
  if (FieldNo < 0 || static_cast<std::size_t>(FieldNo) >= list.size())
    throw EQXLException(code, InvalidFieldNo, {FieldNo, static_cast<std::int32_t>(list.size())});
  NullBit = DirectAccess ? FieldNo
                         : static_cast<const TQXLFieldDef&>(*list[static_cast<std::size_t>(FieldNo)]).FieldNoReference;
  if (NullBit < 0 || static_cast<std::size_t>(NullBit) >= all.size())
    throw EQXLException(code, InvalidFieldNo, {NullBit, static_cast<std::int32_t>(all.size())});
  // The layout is the table field's: a visible copy may predate a recomputation.
  return static_cast<const TQXLFieldDef&>(*all[static_cast<std::size_t>(NullBit)]);
}

// Hands over the field's whole stored bytes, wide text included.
void TQXLCursor::GetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess,
                               const std::uint8_t* Record) const {
  std::int32_t bit = 0;
  const TQXLFieldDef& f = ChooseField(FieldNo, DirectAccess, 10317, 20191, bit);
  TakeFieldValue(Value, f, bit, Record, false);
}

// Unlike GetFieldValue, a wide text field yields only its text up to the terminator.
void TQXLCursor::ReadFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess,
                                const std::uint8_t* Record) const {
  std::int32_t bit = 0;
  const TQXLFieldDef& f = ChooseField(FieldNo, DirectAccess, 10317, 20191, bit);
  TakeFieldValue(Value, f, bit, Record, true);
}

// FieldNo always counts visible fields here. The result is false when the field is not of Type or
// has no bytes, and true with an empty text when it is null. Varchar bytes go from ANSI to UTF-8,
// and other types go through FixedValueText.
bool TQXLCursor::ReadFieldText(std::int32_t FieldNo, TQXLBaseFieldType Type, const std::uint8_t* Record,
                               std::string& Text) const {
  std::int32_t bit = 0;
  const TQXLFieldDef& f = ChooseField(FieldNo, false, 10317, 20191, bit);
  if (f.BaseFieldType != Type || f.MemoryDataSize <= 0) return false;
  if (qxl::GetBitInBuffer(bit, Record)) {
    Text.clear();
    return true;
  }
  const std::uint8_t* data = Record + f.MemoryOffset;
  if (Type != bftVarchar) return qxl::FixedValueText(Type, data, f.MemoryDataSize, Text);
  Text = platform::AnsiToUtf8(qxl::LoadAnsiText(data, static_cast<std::size_t>(f.MemoryDataSize)));
  return true;
}

// Lends a record the caller keeps owning; the destructor puts the saved current record back.
TQXLCursor::TRecordLend::TRecordLend(TQXLCursor& Cursor, std::uint8_t* Record) noexcept
    : FCursor(Cursor), FSaved(Cursor.FCurrentRecordBuffer), FRecord(Record) {
  Cursor.FCurrentRecordBuffer = Record;
}

// Lends a freshly allocated scratch record, which this lend owns and frees.
TQXLCursor::TRecordLend::TRecordLend(TQXLCursor& Cursor)
    : FCursor(Cursor),
      FSaved(Cursor.FCurrentRecordBuffer),
      FScratch(Cursor.AllocateRecordBuffer()),
      FRecord(FScratch) {
  Cursor.FCurrentRecordBuffer = FScratch;
}

// The saved record is restored before the scratch is freed, so the current slot never points at
// freed memory.
TQXLCursor::TRecordLend::~TRecordLend() {
  FCursor.FCurrentRecordBuffer = FSaved;
  if (!FScratch) return;
  try {
    FCursor.FreeRecordBuffer(FScratch);
  } catch (...) {
    // A scratch record holds no changed value; losing its caches loses nothing.
  }
}

// The base cursor returns false for every input: it has no direct byte copy to offer.
bool TQXLCursor::FieldBytesCopy(std::int32_t, bool, std::int32_t, const TQXLCursor&, TQXLFieldBytesCopy&) const {
  return false;
}

void TQXLCursor::SetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess,
                               std::uint8_t* RecordBuffer) {
  WriteFieldValue(Value, FieldNo, DirectAccess, RecordBuffer, true);
}

TQXLKeyFit TQXLCursor::SetKeyFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess,
                                        std::uint8_t* KeyBuffer) {
  return WriteFieldValue(Value, FieldNo, DirectAccess, KeyBuffer, false);
}

// A null value only sets the null bit, leaving the field's bytes as they were. Whole writes refuse
// integers outside the field's range, while key writes are graded by FitSearchValue instead.
TQXLKeyFit TQXLCursor::WriteFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess,
                                       std::uint8_t* RecordBuffer, bool Whole) {
  std::int32_t bit = 0;
  const TQXLFieldDef& f = WrittenField(FieldNo, DirectAccess, bit);
  std::uint8_t* record = RecordBuffer ? RecordBuffer : FCurrentRecordBuffer;
  if (Whole) FUnheldDefaults.Given(bit, record);
  if (Value.IsNull()) {
    qxl::SetBitInBuffer(true, bit, record);
    return TQXLKeyFit::Exact;
  }
  // Judged before the cast, which would keep only the low bits.
  TQXLKeyFit fit = TQXLKeyFit::Exact;
  if (Whole) {
    RefuseValueOutsideInteger(Value, f.BaseFieldType, f.Name);
  } else if ((fit = FitSearchValue(Value, f.BaseFieldType)) == TQXLKeyFit::Rows) {
    // No key orders the value as the comparison does: the key holds nothing
    // for it, and the caller compares each row.
    qxl::SetBitInBuffer(true, bit, record);
    return fit;
  }
  // The null bit is cleared only after the cast and the copy succeed, so a failed write of a value
  // leaves the field's null state unchanged.
  Value.Cast(f.BaseFieldType);
  // Bounded by the field, so that a too-long value raises 20056 before the
  // null bit changes.
  if (IsWideTextField(f))
    WriteWideText(Value, f, record + f.MemoryOffset);
  else
    Value.CopyDataToAddress(record + f.MemoryOffset, f.MemoryDataSize);
  qxl::SetBitInBuffer(false, bit, record);
  return fit;
}

std::uint8_t* TQXLCursor::AllocateRecordBuffer() const {
  return static_cast<std::uint8_t*>(QXLMemoryManager().AllocMem(FLayout.RecordBufferSize));
}

std::uint8_t* TQXLCursor::AllocateKeyRecordBuffer() const {
  return static_cast<std::uint8_t*>(QXLMemoryManager().GetMem(FLayout.KeyBufferSize));
}

void TQXLCursor::InternalInitKeyBuffer(std::uint8_t* RecordBuffer) {
  // A negative key size clamps to zero bytes cleared; InternalInitRecord then runs with false on
  // the same buffer.
  std::memset(RecordBuffer, 0, static_cast<std::size_t>(std::max(FLayout.KeyBufferSize, 0)));
  InternalInitRecord(RecordBuffer, false);
}

// Snapshots only the first and last positions and the current record ID; RestorePosition puts
// those three back.
std::unique_ptr<TQXLCursorPosition> TQXLCursor::SavePosition() const {
  return std::make_unique<TQXLCursorPosition>(TQXLCursorPosition{FFirstPosition, FLastPosition, FCurrentRecordID});
}

void TQXLCursor::RestorePosition(const TQXLCursorPosition& Pos) {
  FFirstPosition = Pos.FirstPosition;
  FLastPosition = Pos.LastPosition;
  FCurrentRecordID = Pos.CurrentRecordID;
}

// Both ApplyRange and ResetRange call this, since a changed range makes the bitmap's rows stale.
void TQXLCursor::DisableRecordBitmap() {
  if (FRecordBitmap) FRecordBitmap->Clear();
}

// Names are matched ignoring case, through DefNumbersByName. Each copy keeps its table field's
// number in FieldNoReference, and an empty alias keeps the field's own name.
void TQXLCursor::ApplyProjection(const std::vector<std::string>& FieldNamesList,
                                 const std::vector<std::string>& AliasList) {
  if (FieldNamesList.size() != AliasList.size())
    throw EQXLException(10321, "Error - different list lengths. L1 = %d, L2 = %d",
                        {static_cast<std::int64_t>(FieldNamesList.size()), static_cast<std::int64_t>(AliasList.size())});
  if (FieldNamesList.empty()) throw EQXLException(10322, "No fields were specified while setting projection");
  if (!FVisibleFieldDefs) FVisibleFieldDefs = std::make_unique<TQXLFieldDefs>();
  FVisibleFieldDefs->Clear();
  const std::size_t n = FieldNamesList.size();
  const std::unordered_map<std::string, std::int32_t> Numbers = DefNumbersByName();
  TQXLUniqueNames Names;
  for (std::size_t i = 0; i < n; ++i) {
    const auto Found = Numbers.find(NameKeyIgnoringCase(FieldNamesList[i]));
    if (Found == Numbers.end()) throw EQXLException(10323, "Cannot find field %s", {FieldNamesList[i]});
    const std::int32_t no = Found->second;
    TQXLFieldDef* copy = FVisibleFieldDefs->AddCreated();
    copy->Assign(*FFieldDefs->GetDef(no));
    copy->FieldNoReference = no;
    if (!AliasList[i].empty()) copy->Name = qxl::CutToAnsiLength(Names.Choose(AliasList[i], n));
    Names.Take(copy->Name);
  }
  FProjectionNameLookups = Names.Lookups();
}

// emplace leaves an existing key alone, so the lowest-numbered field wins among names that match
// ignoring case.
std::unordered_map<std::string, std::int32_t> TQXLCursor::DefNumbersByName() const {
  // The first of equal names wins, as in a lookup by name.
  std::unordered_map<std::string, std::int32_t> Numbers;
  for (std::int32_t i = 0; FFieldDefs && i < FFieldDefs->Count(); ++i)
    Numbers.emplace(NameKeyIgnoringCase(FFieldDefs->GetDef(i)->Name), i);
  return Numbers;
}

void TQXLCursor::ApplyRange(std::uint8_t* StartBuffer, std::uint8_t* EndBuffer, std::int32_t StartKeyFieldCount,
                            std::int32_t EndKeyFieldCount, bool StartExclusive, bool EndExclusive,
                            std::shared_ptr<TQXLBaseExpression> RowCheck) {
  FRange = TQXLCursorRange{StartBuffer,        EndBuffer,        StartExclusive,
                           EndExclusive,       StartKeyFieldCount, EndKeyFieldCount,
                           std::move(RowCheck)};
  DisableRecordBitmap();
}

// Only the buffers and the row check are dropped; key counts and exclusive flags stay as the last
// ApplyRange left them.
void TQXLCursor::ResetRange() {
  FRange.StartBuffer = nullptr;
  FRange.EndBuffer = nullptr;
  FRange.RowCheck.reset();
  DisableRecordBitmap();
}

// A null filter is stored without AssignCursor, which removes the filter.
void TQXLCursor::SetSQLFilter(TQXLBaseExpression* FilterExpr, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  FSQLFilterExpression = FilterExpr;
  if (FilterExpr) FilterExpr->AssignCursor(this, ParentQueryAO, ParentCursor);
}


namespace {

// The visible field that shows table field FieldNo; -1 when none does.
std::int32_t VisibleFieldShowing(const TQXLFieldDefs* Visible, std::int32_t FieldNo) {
  // The first visible field showing FieldNo wins, and -1 is passed on unchanged to the BLOB calls.
  for (std::int32_t I = 0; Visible && I < Visible->Count(); ++I)
    if (Visible->GetDef(I)->FieldNoReference == FieldNo) return I;
  return -1;
}

}  // namespace

// BLOB calls take visible numbers, so the table field number is converted first; CloseFieldBLOB
// does the same.
TQXLStream* TQXLCursor::OpenFieldBLOBForRead(std::int32_t FieldNo, std::uint8_t* Record) {
  return InternalCreateBlobStream(false, false, VisibleFieldShowing(FVisibleFieldDefs.get(), FieldNo), bomRead, false,
                                  Record);
}

void TQXLCursor::CloseFieldBLOB(std::int32_t FieldNo, std::uint8_t* Record) {
  InternalCloseBLOB(VisibleFieldShowing(FVisibleFieldDefs.get(), FieldNo), Record);
}

}  // namespace qxl
