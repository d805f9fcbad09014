/*
 * Holds one table's field definitions and a counter per field, and turns them into record work.
 * LoadMetadata reads the definitions, recomputes offsets and resets the counters; LoadMostUpdated
 * and SaveMostUpdated then move the counters as a block of a 32-bit count and 64-bit values.
 * Record conversion and comparison work on the shared null bitmap plus each field's stored bytes.
 * IncrementAutoinc advances a counter while UpdateLastAutoinc only raises one, and both record the
 * value in the session under the field's ObjectID, which GetLastAutoinc reads back. Defaults are
 * written per field, and a refused one is raised at once or deferred to Unheld.
 */
#include "engine/core/abstract/QXLFieldManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/QXLException.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLRecordConversion.h"
#include "engine/core/abstract/QXLUnheldDefaults.h"
#include "engine/core/values/QXLDefaultTaken.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/values/QXLValueBytes.h"

namespace qxl {

namespace {

constexpr std::int32_t CounterBlockCode = 10430;

void RefuseBlock(std::int64_t Count, std::int32_t Offset, std::int32_t BufSize) {
  throw EQXLException(CounterBlockCode,
                      "Invalid auto-increment block - Count = %d, Offset = %d, Buffer size = %d",
                      {Count, Offset, BufSize});
}

// Bytes a block of Count counters takes.
std::int64_t BlockSize(std::int64_t Count) { return 4 + 8 * Count; }

// A negative size becomes 0, so a copy or fill with it touches no bytes.
std::size_t Bytes(std::int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); }

// The values a field's counter may give: its auto-increment type's, and for a
// field of any other type the 64-bit range the counter is kept in.
TQXLAutoincRange StoredRange(const TQXLFieldDef& Field) {
  if (qxl::IsAutoincFieldType(Field.AdvancedFieldType)) return qxl::AutoincTypeRange(Field.AdvancedFieldType);
  return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
}

}  // namespace

TQXLBaseFieldManager::TQXLBaseFieldManager(TQXLTableData* TableData) : FTableData(TableData) {}

void TQXLBaseFieldManager::LoadMetadata(TQXLStream& Stream) {
  FFieldDefs.LoadFromStream(Stream);
  RecalcFieldOffsets();
  InitLastAutoIncValues();
}

void TQXLBaseFieldManager::SaveMetadata(TQXLStream& Stream) const { FFieldDefs.SaveToStream(Stream); }

void TQXLBaseFieldManager::LoadMostUpdated(const std::uint8_t* Buf, std::int32_t BufSize, std::int32_t& Offset) {
  // The sums are done in 64 bits, so BufSize - Offset cannot overflow. The count is only read once
  // its 4 bytes fit, and -1 is reported when they do not. Example: BufSize 30 and Offset 4 leave
  // 26 bytes, so a count of 3 (4 + 24 = 28 bytes) is refused.
  if (!Buf || Offset < 0 || BlockSize(0) > std::int64_t{BufSize} - Offset) RefuseBlock(-1, Offset, BufSize);
  const auto count = qxl::LoadValue<std::int32_t>(Buf + Offset);
  if (count < 0 || BlockSize(count) > std::int64_t{BufSize} - Offset) RefuseBlock(count, Offset, BufSize);
  // The count comes from the block, not from the field definitions, so the counters may number
  // more or fewer than the fields; CheckedField checks both bounds for that reason.
  std::vector<std::int64_t> values(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) values[Bytes(i)] = qxl::LoadValue<std::int64_t>(Buf + Offset + 4 + 8 * i);
  FLastAutoIncValues = std::move(values);
  // The cast cannot lose bits, because the block was checked to fit within BufSize.
  Offset += static_cast<std::int32_t>(BlockSize(count));
}

void TQXLBaseFieldManager::SaveMostUpdated(std::uint8_t* Buf, std::int32_t BufSize, std::int32_t& Offset) const {
  const auto count = static_cast<std::int32_t>(FLastAutoIncValues.size());
  // Checked before any byte is written, so a refused save leaves Buf and Offset untouched.
  if (!Buf || Offset < 0 || BlockSize(count) > std::int64_t{BufSize} - Offset) RefuseBlock(count, Offset, BufSize);
  qxl::StoreValue(Buf + Offset, count);
  for (std::int32_t i = 0; i < count; ++i) qxl::StoreValue(Buf + Offset + 4 + 8 * i, FLastAutoIncValues[Bytes(i)]);
  Offset += static_cast<std::int32_t>(BlockSize(count));
}

std::int32_t TQXLBaseFieldManager::MostUpdatedSize() const {
  return static_cast<std::int32_t>(BlockSize(static_cast<std::int64_t>(FLastAutoIncValues.size())));
}

void TQXLBaseFieldManager::InitLastAutoIncValues() {
  // Any counters loaded earlier are replaced; a field of another type gets 0.
  FLastAutoIncValues.assign(Bytes(FFieldDefs.Count()), 0);
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    if (qxl::IsAutoincFieldType(f.AdvancedFieldType)) FLastAutoIncValues[Bytes(i)] = f.AutoincInitialValue;
  }
}

void TQXLBaseFieldManager::DiskRecordBufferToMemRecordBuffer(const std::uint8_t* DiskRecordBuffer,
                                                             std::uint8_t* MemRecordBuffer) const {
  ForEachDiskToMemoryStep(
      FFieldDefs,
      [&](std::int32_t Memory, std::int32_t Disk, std::int32_t Size) {
        // Stored bytes go to each memory offset, and the second step zeroes memory-only bytes.
        std::memcpy(MemRecordBuffer + Memory, DiskRecordBuffer + Disk, Bytes(Size));
      },
      [&](std::int32_t Memory, std::int32_t Size) { std::memset(MemRecordBuffer + Memory, 0, Bytes(Size)); });
}

void TQXLBaseFieldManager::MemRecordBufferToDiskRecordBuffer(const std::uint8_t* MemRecordBuffer,
                                                             std::uint8_t* DiskRecordBuffer) const {
  // Zeroing first makes padding and unused bytes of the stored form always 0.
  std::memset(DiskRecordBuffer, 0, Bytes(FFieldDefs.GetDiskRecordBufferSize()));
  // The null bitmap lies at offset 0 in both forms and has the same size in each.
  std::memcpy(DiskRecordBuffer, MemRecordBuffer, Bytes(FFieldDefs.NullBitmapSize()));
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    // Only DiskDataSize bytes travel, so memory-only bytes never reach the stored form.
    std::memcpy(DiskRecordBuffer + f.DiskOffset, MemRecordBuffer + f.MemoryOffset, Bytes(f.DiskDataSize));
  }
}

bool TQXLBaseFieldManager::CompareRecordBuffers(const std::uint8_t* RecordBuffer1,
                                                const std::uint8_t* RecordBuffer2) const {
  // Fields are compared at their memory offsets over their stored sizes only, so records that
  // differ only in memory-only bytes or padding compare equal. A NULL field's data bytes are still
  // compared.
  if (std::memcmp(RecordBuffer1, RecordBuffer2, Bytes(FFieldDefs.NullBitmapSize())) != 0) return false;
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    if (std::memcmp(RecordBuffer1 + f.MemoryOffset, RecordBuffer2 + f.MemoryOffset, Bytes(f.DiskDataSize)) != 0)
      return false;
  }
  return true;
}

bool TQXLBaseFieldManager::BlobFieldsPresent() const {
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    // Only the first BLOB, CLOB or wide CLOB field is checked, since the method returns there.
    if (f.BaseFieldType != bftBlob && f.BaseFieldType != bftClob && f.BaseFieldType != bftWideClob) continue;
    if (f.BLOBBlockSize == 0) throw EQXLException(10421, "BLOB block size should be > 0 for field %s", {f.Name});
    return true;
  }
  return false;
}

const TQXLFieldDef& TQXLBaseFieldManager::CheckedField(std::int32_t FieldNo) const {
  if (FieldNo < 0 || FieldNo >= FFieldDefs.Count()) throw EQXLException(30402, "Field #%d not found", {FieldNo});
  // 30403 covers a counter list shorter than the definitions, as a loaded block can leave it.
  if (static_cast<std::size_t>(FieldNo) >= FLastAutoIncValues.size())
    throw EQXLException(30403, "Field #%d not found", {FieldNo});
  return *FFieldDefs.GetDef(FieldNo);
}

std::int64_t TQXLBaseFieldManager::IncrementAutoinc(std::int32_t FieldNo) {
  const TQXLFieldDef& f = CheckedField(FieldNo);
  std::int64_t& counter = FLastAutoIncValues[Bytes(FieldNo)];
  // An increment of 0 is taken as 1 so that every draw changes the counter.
  const std::int64_t step = f.AutoincIncrement == 0 ? 1 : f.AutoincIncrement;
  const TQXLAutoincRange stored = StoredRange(f);
  std::int64_t next = 0;
  // Past the 64-bit range counts as past the maximum, whatever the maximum says.
  const bool overflow = __builtin_add_overflow(counter, step, &next);
  // A value the field cannot store would be written cut to its width.
  const bool unstorable = overflow || next < stored.Min || next > stored.Max;
  // An AutoincMaxValue of 0 means no declared maximum. Example: counter 99, step 2, maximum 100
  // gives 101. Without cycling, the counter is left at 101 and 20160 is raised; with cycling and a
  // minimum of 5, the value 5 is given.
  if (unstorable || (f.AutoincMaxValue != 0 && next > f.AutoincMaxValue)) {
    // A declared minimum below the type's restarts at the type's lowest value.
    const std::int64_t restart = std::max(f.AutoincMinValue, stored.Min);
    // A restart above the type's largest value cannot be stored, so such a field cannot cycle.
    if (!f.AutoincCycled || restart > stored.Max) {
      // Past the declared maximum the counter stands there; it never leaves the field's range.
      if (!unstorable) counter = next;
      throw EQXLException(20160, "Autoinc max value exceeded for field '%s'", {f.Name});
    }
    next = restart;
  }
  counter = next;
  return counter;
}

void TQXLBaseFieldManager::RecordInSession(TQXLBaseSession* Session, const TQXLFieldDef& Field,
                                           std::int64_t Value) const {
  // Without a session nothing is recorded, and only the table's counter moves.
  if (Session) Session->SetObject(std::make_unique<TQXLSessionNamedObjectSequenceValue>(Field.ObjectID, Value));
}

std::int64_t TQXLBaseFieldManager::GetNextAutoinc(TQXLBaseSession* Session, std::int32_t FieldNo) {
  const std::int64_t v = IncrementAutoinc(FieldNo);
  // FieldNo has already been checked by IncrementAutoinc.
  RecordInSession(Session, *FFieldDefs.GetDef(FieldNo), v);
  return v;
}

std::int64_t TQXLBaseFieldManager::GetLastAutoinc(TQXLBaseSession* Session, std::int32_t FieldNo) {
  const TQXLFieldDef& f = CheckedField(FieldNo);
  if (Session) {
    // The session's own last value is used over the table's counter, which is shared by all
    // sessions of the table.
    if (auto* v = dynamic_cast<TQXLSessionNamedObjectSequenceValue*>(Session->GetObjectByID(f.ObjectID)))
      return v->Value;
    if (Session->FMultiUser)
      throw EQXLException(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                          {f.Name});
  }
  // A field of another type reports 0 here, whatever its counter holds.
  return qxl::IsAutoincFieldType(f.AdvancedFieldType) ? FLastAutoIncValues[Bytes(FieldNo)] : 0;
}

void TQXLBaseFieldManager::UpdateLastAutoinc(TQXLBaseSession* Session, std::int32_t FieldNo,
                                             std::int64_t InsertedValue) {
  const TQXLFieldDef& f = CheckedField(FieldNo);
  std::int64_t& counter = FLastAutoIncValues[Bytes(FieldNo)];
  // A value the field cannot hold (a wider field's counter) raises the counter
  // to the field's end only: the next value drawn is then refused or cycles.
  const std::int64_t raised = std::min(InsertedValue, StoredRange(f).Max);
  // A lower or equal value is not recorded as the session's last value either.
  if (raised <= counter) return;
  counter = raised;
  RecordInSession(Session, f, raised);
}

namespace {

// An auto-increment field holds at most 8 bytes of its value.
std::size_t AutoincWidth(const TQXLFieldDef& Field) { return std::min<std::size_t>(Bytes(Field.MemoryDataSize), 8); }

std::int64_t SuppliedAutoinc(const TQXLFieldDef& Field, const std::uint8_t* RecordBuffer) {
  const std::size_t width = AutoincWidth(Field);
  std::uint64_t v = 0;
  std::memcpy(&v, RecordBuffer + Field.MemoryOffset, width);  // little-endian: the low bytes first
  // A signed field's negative value is read as itself, not as a number past its maximum.
  const bool negative = width > 0 && width < 8 && StoredRange(Field).Min < 0 && (v >> (8 * width - 1)) != 0;
  if (negative) v |= ~std::uint64_t{0} << (8 * width);
  return static_cast<std::int64_t>(v);
}

}  // namespace

void TQXLBaseFieldManager::ApplyAutoincsToRecordBuffer(TQXLBaseSession* Session, std::uint8_t* RecordBuffer) {
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    if (!qxl::IsAutoincFieldType(f.AdvancedFieldType)) continue;
    // Field i's null bit is bit i of the bitmap; a set bit means NULL, so a value is drawn.
    if (qxl::GetBitInBuffer(i, RecordBuffer)) {
      const std::int64_t v = GetNextAutoinc(Session, i);
      // Only the low AutoincWidth bytes of the drawn value are written, and the null bit is then
      // cleared.
      std::memcpy(RecordBuffer + f.MemoryOffset, &v, AutoincWidth(f));
      qxl::SetBitInBuffer(false, i, RecordBuffer);
    } else {
      UpdateLastAutoinc(Session, i, SuppliedAutoinc(f, RecordBuffer));
    }
  }
}

void TQXLBaseFieldManager::KeepSuppliedAutoincs(TQXLBaseSession* Session, const std::uint8_t* RecordBuffer) {
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    // This is the supplied-value half of ApplyAutoincsToRecordBuffer; NULL fields draw nothing.
    if (qxl::IsAutoincFieldType(f.AdvancedFieldType) && !qxl::GetBitInBuffer(i, RecordBuffer))
      UpdateLastAutoinc(Session, i, SuppliedAutoinc(f, RecordBuffer));
  }
}

bool TQXLBaseFieldManager::KeepCountersOf(const TQXLBaseFieldManager& Source) {
  bool Moved = false;
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    if (!qxl::IsAutoincFieldType(f.AdvancedFieldType)) continue;
    // Fields are matched by name, not by position; a negative number means Source has no such
    // field.
    const std::int32_t From = Source.FFieldDefs.GetDefNumberByName(f.Name);
    if (From < 0 || static_cast<std::size_t>(From) >= Source.FLastAutoIncValues.size() ||
        !qxl::IsAutoincFieldType(Source.FFieldDefs.GetDef(From)->AdvancedFieldType))
      continue;
    const std::int64_t Before = FLastAutoIncValues[Bytes(i)];
    // With no session nothing is recorded anywhere, and the value is clamped to this field's
    // range.
    UpdateLastAutoinc(nullptr, i, Source.FLastAutoIncValues[Bytes(From)]);
    // A value at or below this counter, or one clamped back to it, does not count as a move.
    Moved = Moved || FLastAutoIncValues[Bytes(i)] != Before;
  }
  return Moved;
}

bool TQXLBaseFieldManager::WriteDefault(const TQXLFieldDef& Field, std::int32_t FieldBit, std::uint8_t* Target,
                                        TQXLUnheldDefaults* Unheld) const {
  TQXLVariant value;
  if (Field.DefaultValueExpr) {
    TQXLVariant* computed = Field.DefaultValueExpr->GetValue(true);
    // A default that computes to NULL leaves the field NULL.
    if (!computed || computed->IsNull()) return false;
    value.Assign(*computed, true);
  } else {
    value.Assign(*Field.DefaultValue, true);
  }
  // Judged before the cast, which would keep only the low bits (300 as 44).
  try {
    // Only a refusal of type EQXLException is caught; any other exception leaves the method.
    RefuseDefaultTakenOutsideField(value, Field.BaseFieldType, Field.FieldSize, Field.Name);
  } catch (const EQXLException&) {
    // Kept as a handler: the refusal belongs to the post, which a value
    // given to the field meanwhile spares.
    if (!Unheld) throw;
    // The refusal is stored with the field's null bit, and false leaves that bit unchanged.
    Unheld->Add(FieldBit, std::current_exception());
    return false;
  }
  // The cast comes only after the range check has accepted the value.
  if (value.DataType() != Field.BaseFieldType) value.Cast(Field.BaseFieldType);
  // Bounded by the field, whose check above already refused a default
  // longer than its column: never run past the record.
  value.CopyDataToAddress(Target, Field.MemoryDataSize);
  return true;
}

void TQXLBaseFieldManager::ApplyDefaultValuesToRecordBuffer(TQXLBaseSession*, std::uint8_t* RecordBuffer,
                                                            TQXLUnheldDefaults* Unheld) {
  for (std::int32_t i = 0; i < FFieldDefs.Count(); ++i) {
    const TQXLFieldDef& f = *FFieldDefs.GetDef(i);
    // BLOB-type fields never get a default here. A field whose DefaultValue is missing or NULL is
    // skipped, even when it has a DefaultValueExpr.
    if (qxl::IsBlobBaseFieldType(f.BaseFieldType) || !f.DefaultValue || f.DefaultValue->IsNull()) continue;
    // The null bit is cleared only when a value was written, so a NULL-computed or deferred
    // default leaves the field as it was.
    if (WriteDefault(f, i, RecordBuffer + f.MemoryOffset, Unheld)) qxl::SetBitInBuffer(false, i, RecordBuffer);
  }
}

}  // namespace qxl
