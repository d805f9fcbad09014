/*
 * Moves one field's value between a record buffer and a caller's value buffer, using the field
 * definition's offset and size. A bitmap at the start of the record holds one bit per field, and a
 * set bit means null. Reading answers false for a null field and copies nothing for blob-family
 * fields. Narrow types are widened on the way out and narrowed on the way in after a range check.
 * Writing a null pointer or empty text sets the null bit instead of copying, and both directions
 * check the field's layout first.
 */
#include "engine/core/abstract/QXLRecordBuffer.h"

#include <cstring>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/values/QXLIntegerFit.h"
#include "engine/core/values/QXLValueBytes.h"

namespace qxl {

namespace {

// Shared by the read side (error 10000) and the write side (10004).
constexpr const char* InvalidFieldNo = "Invalid field number - FieldNo = %d, FieldCount = %d";

bool IsBlobFamily(TQXLAdvancedFieldType t) {
  return t == aftBlob || t == aftGraphic || t == aftMemo || t == aftFormattedMemo || t == aftWideMemo;
}

// The width that a widened type needs in the record; a layout that lacks it
// (damaged metadata) would read or write past the field.
std::int32_t StoredWidth(TQXLAdvancedFieldType t, std::int32_t MemoryDataSize) {
  // For example, aftCardinal needs 4 bytes, so a layout that gives it a MemoryDataSize of 2 fails
  // LayoutFits. For other types the check reduces to a size of at least 0.
  switch (t) {
    case aftShortint: return 1;
    case aftCardinal:
    case aftSingle: return 4;
    case aftExtended: return static_cast<std::int32_t>(QXLExtendedSize);
    default: return MemoryDataSize;
  }
}

bool LayoutFits(const TQXLFieldDef& f, const TQXLFieldDefs& defs) {
  // The field must also start after the null bitmap, or its bytes would overwrite null bits.
  return f.MemoryOffset >= defs.NullBitmapSize() && f.MemoryDataSize >= 0 &&
         StoredWidth(f.AdvancedFieldType, f.MemoryDataSize) <= f.MemoryDataSize;
}

void CopyOut(const TQXLFieldDef& f, void* Buffer, const std::uint8_t* field) {
  switch (f.AdvancedFieldType) {
    // The caller's buffer must hold the wider type: 2 bytes for aftShortint, 8 for aftCardinal, a
    // double for aftSingle and aftExtended. Other types copy MemoryDataSize bytes.
    case aftShortint: StoreValue(Buffer, static_cast<std::int16_t>(LoadValue<std::int8_t>(field))); break;
    case aftCardinal: StoreValue(Buffer, static_cast<std::int64_t>(LoadValue<std::uint32_t>(field))); break;
    case aftSingle: StoreValue(Buffer, static_cast<double>(LoadValue<float>(field))); break;
    case aftExtended: StoreValue(Buffer, static_cast<double>(LoadExtended(field))); break;
    default: std::memcpy(Buffer, field, static_cast<std::size_t>(f.MemoryDataSize));
  }
}

// The buffer of a widened type holds more than its field: a number outside
// the field's range is refused, not cut (30526).
void RefuseWidenedOutOfRange(const TQXLFieldDef& f, const void* Buffer) {
  // For example, a shortint buffer holding 200 is refused because an 8-bit signed field ends at
  // 127; for a cardinal, -1 is refused. aftSingle and aftExtended get no check.
  if (f.AdvancedFieldType == aftShortint)
    RefuseNumberOutsideInteger(LoadValue<std::int16_t>(Buffer), bftSignedInt8, f.Name);
  else if (f.AdvancedFieldType == aftCardinal)
    RefuseNumberOutsideInteger(LoadValue<std::int64_t>(Buffer), bftUnsignedInt32, f.Name);
}

void CopyIn(const TQXLFieldDef& f, const void* Buffer, std::uint8_t* field) {
  switch (f.AdvancedFieldType) {
    case aftShortint: StoreValue(field, static_cast<std::int8_t>(LoadValue<std::int16_t>(Buffer))); break;
    case aftCardinal: StoreValue(field, static_cast<std::uint32_t>(LoadValue<std::int64_t>(Buffer))); break;
    case aftSingle: StoreValue(field, static_cast<float>(LoadValue<double>(Buffer))); break;
    case aftExtended: StoreExtended(field, static_cast<long double>(LoadValue<double>(Buffer))); break;
    default: std::memcpy(field, Buffer, static_cast<std::size_t>(f.MemoryDataSize));
  }
}

bool IsEmptyText(TQXLAdvancedFieldType t, const void* Buffer) {
  // Empty means the first character is zero, so an empty string is stored the same as null.
  if (t == aftChar || t == aftString || t == aftGuid) return *static_cast<const char*>(Buffer) == 0;
  if (t == aftWideChar || t == aftWideString) return LoadValue<char16_t>(Buffer) == 0;
  return false;
}

}  // namespace

bool GetFieldDataFromRecordBuffer(std::int32_t FieldNo, const TQXLFieldDefs& FieldDefs, void* Buffer,
                                  const std::uint8_t* RecordBuffer) {
  if (!RecordBuffer) throw EQXLException(10003, "Nil pointer occured");
  if (FieldNo < 0 || FieldNo >= FieldDefs.Count())
    throw EQXLException(10000, InvalidFieldNo, {FieldNo, FieldDefs.Count()});
  // A null field returns false and leaves Buffer untouched.
  if (GetBitInBuffer(FieldNo, RecordBuffer)) return false;
  const TQXLFieldDef& f = *FieldDefs.GetDef(FieldNo);
  // A null Buffer lets the caller only ask whether the field is null.
  if (!Buffer || IsBlobFamily(f.AdvancedFieldType)) return true;
  if (!LayoutFits(f, FieldDefs))
    throw EQXLException(10002, "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                        {FieldNo, f.MemoryOffset, f.MemoryDataSize});
  CopyOut(f, Buffer, RecordBuffer + f.MemoryOffset);
  return true;
}

void SetFieldDataToRecordBuffer(std::int32_t FieldNo, const TQXLFieldDefs& FieldDefs, const void* Buffer,
                                std::uint8_t* RecordBuffer) {
  if (FieldNo < 0 || FieldNo >= FieldDefs.Count())
    throw EQXLException(10004, InvalidFieldNo, {FieldNo, FieldDefs.Count()});
  if (!RecordBuffer) throw EQXLException(10003, "Nil pointer occured");
  const TQXLFieldDef& f = *FieldDefs.GetDef(FieldNo);
  // The field's bytes are left as they were; only the null bit changes.
  if (!Buffer || IsEmptyText(f.AdvancedFieldType, Buffer)) {
    SetBitInBuffer(true, FieldNo, RecordBuffer);
    return;
  }
  if (!LayoutFits(f, FieldDefs))
    throw EQXLException(10004, "Invalid field layout - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                        {FieldNo, f.MemoryOffset, f.MemoryDataSize});
  // The range check comes before the null bit is cleared, so a refused value leaves the record
  // unchanged.
  RefuseWidenedOutOfRange(f, Buffer);
  SetBitInBuffer(false, FieldNo, RecordBuffer);
  CopyIn(f, Buffer, RecordBuffer + f.MemoryOffset);
}

bool CompareBytes(const void* Buffer1, const void* Buffer2, std::int32_t Count) {
  if (!Buffer1) throw EQXLException(10122, "Nil pointer occured");
  if (!Buffer2) throw EQXLException(10123, "Nil pointer occured");
  // The null checks run first, and a Count of zero or less always counts as equal.
  return Count <= 0 || std::memcmp(Buffer1, Buffer2, static_cast<std::size_t>(Count)) == 0;
}

}  // namespace qxl
