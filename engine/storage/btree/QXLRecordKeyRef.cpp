/*
 * Builds and compares index keys for records held in memory buffers. AssignParts lays out each
 * column's part twice: in the short key that pages store, where long text may be cut to a prefix,
 * and in the full key, which holds the whole value. The Make methods fill those layouts from a
 * record buffer, or from a record read by its ID through the record source. CompareShortKeys
 * compares part by part; when cut prefixes tie and one fills its indexed size, CompareByFullKeys
 * builds full keys for both records and compares those. SetPartialCompare sets per-part character
 * limits that both comparisons apply until it is called again.
 */
#include "engine/storage/btree/QXLRecordKeyRef.h"

#include <algorithm>
#include <cstring>

#include "engine/core/values/QXLConversion.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLValueBytes.h"

namespace qxl {

namespace {

// The large-object types, which AssignParts refuses to index.
bool IsBlobType(TQXLBaseFieldType Type) { return Type == bftBlob || Type == bftClob || Type == bftWideClob; }

// Only text and byte strings order by a prefix; other values are kept whole.
bool IsCuttableType(TQXLBaseFieldType Type) {
  return IsAnsiTextType(Type) || IsWideTextType(Type) || Type == bftBytes || Type == bftVarBytes;
}

// The record buffer begins with a NULL bitmap, one bit per field, low bit first, and a set bit
// means NULL: FieldNo 10 is bit 2 of byte 1.
bool IsNullInRecord(const std::uint8_t* RecordBuffer, std::int32_t FieldNo) {
  return (RecordBuffer[FieldNo / 8] >> (FieldNo % 8)) & 1;
}

void MakePart(const std::uint8_t* RecordBuffer, const TQXLKeyPart& Part, std::uint8_t* Dest, std::int32_t Size,
              std::int32_t CopyBytes) {
  // Zeroing first leaves a NULL part all zero after its flag, and leaves a cut part's two added
  // bytes zero, which ends the prefix for either character size.
  std::memset(Dest, 0, static_cast<std::size_t>(Size));
  if (IsNullInRecord(RecordBuffer, Part.FieldNo)) {
    Dest[0] = QXLKeyNullFlag;
    return;
  }
  Dest[0] = QXLKeyValueFlag;
  std::memcpy(Dest + 1, RecordBuffer + Part.OffsetInRecordBuffer, static_cast<std::size_t>(CopyBytes));
}

}  // namespace

std::int32_t TQXLRecordKeyRef::PrefixChars(const TQXLKeyPart& Part) {
  // A cut part's ShortSize is MaxIndexedSize plus the flag byte and the two added bytes, so
  // subtracting 3 gives the prefix bytes: MaxIndexedSize 10 gives 10 bytes, that is 5 wide
  // characters.
  const std::int32_t PrefixBytes = Part.ShortSize - 3;
  return IsWideTextType(Part.DataType) ? PrefixBytes / 2 : PrefixBytes;
}

void TQXLRecordKeyRef::SetPartCount(std::int32_t Value) {
  TQXLBTreeKeyRef::SetPartCount(Value);
  // Every part starts with no compare limit (-1) until SetPartialCompare sets one.
  FCompareLengths.assign(static_cast<std::size_t>(Value), -1);
}

void TQXLRecordKeyRef::AssignParts(std::span<const TQXLKeyPartDef> Columns, TQXLKeyRecordSource* Source) {
  LRecordSource = Source;
  SetPartCount(static_cast<std::int32_t>(Columns.size()));
  CompareFieldCount = PartCount();
  // Offsets accumulate below in column order, so both sizes restart from 0.
  ShortKeySize = FullKeySize = 0;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    const TQXLKeyPartDef& Column = Columns[i];
    if (IsBlobType(Column.DataType))
      throw EQXLException(20295,
                          "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please "
                          "use CAST(blob_field, string) function to convert BLOB field to a string expression "
                          "before indexing.",
                          {Column.FieldName});
    TQXLKeyPart& Part = Parts[i];
    Part.OffsetInShortKeyBuffer = ShortKeySize;
    Part.OffsetInFullKeyBuffer = FullKeySize;
    Part.OffsetInRecordBuffer = Column.OffsetInRecordBuffer;
    Part.FieldNo = Column.FieldNo;
    // One flag byte goes before the value.
    Part.FullSize = Column.DataSize + 1;
    // A part is cut only for text or byte types whose MaxIndexedSize is set (not negative) and
    // below the field size. For example, DataSize 100 with MaxIndexedSize 20 gives FullSize 101
    // and ShortSize 23: the flag, 20 prefix bytes and 2 added zero bytes.
    const bool Cut = IsCuttableType(Column.DataType) && Column.MaxIndexedSize >= 0 &&
                     Column.MaxIndexedSize < Column.DataSize;
    Part.AddedSize = Cut ? 2 : 0;
    Part.ShortSize = Cut ? Column.MaxIndexedSize + 3 : Part.FullSize;
    Part.DataType = Column.DataType;
    Part.Descending = Column.Descending;
    Part.CaseInsensitive = Column.CaseInsensitive;
    ShortKeySize += Part.ShortSize;
    FullKeySize += Part.FullSize;
  }
}

void TQXLRecordKeyRef::MakeShortKeyFromRecordBuffer(const std::uint8_t* RecordBuffer, std::uint8_t* KeyBuffer) {
  // Remembered so that CompareByFullKeys can build this search key's full key when it has no
  // record reference.
  LRecordBuffer = RecordBuffer;
  // CopyBytes leaves out the flag and the added bytes: a cut part copies MaxIndexedSize bytes, an
  // uncut one DataSize bytes.
  for (const TQXLKeyPart& Part : Parts)
    MakePart(RecordBuffer, Part, KeyBuffer + Part.OffsetInShortKeyBuffer, Part.ShortSize,
             Part.ShortSize - Part.AddedSize - 1);
}

void TQXLRecordKeyRef::MakeFullKeyFromRecordBuffer(const std::uint8_t* RecordBuffer, std::uint8_t* KeyBuffer) const {
  for (const TQXLKeyPart& Part : Parts)
    MakePart(RecordBuffer, Part, KeyBuffer + Part.OffsetInFullKeyBuffer, Part.FullSize, Part.FullSize - 1);
}

void TQXLRecordKeyRef::MakeFullKeyFromRecordID(const std::uint8_t* Reference, std::uint8_t* KeyBuffer,
                                               std::int32_t SessionID) {
  if (!LRecordSource) throw EQXLException(20170, "Cannot retrieve record for index");
  TQXLPageItemID RecordID;
  // memcpy reads the ID whatever the alignment of Reference.
  std::memcpy(&RecordID, Reference, sizeof RecordID);
  // The scratch record buffer is zero-filled to the source's record size and reused by every call,
  // so a full key must be built from it before the next read.
  FRecordBuffer.assign(static_cast<std::size_t>(LRecordSource->RecordBufferSize()), 0);
  if (!LRecordSource->ReadRecord(SessionID, RecordID, FRecordBuffer.data()))
    throw EQXLException(20170, "Cannot retrieve record for index");
  MakeFullKeyFromRecordBuffer(FRecordBuffer.data(), KeyBuffer);
}

void TQXLRecordKeyRef::SetPartialCompare(const std::uint8_t* RecordBuffer, bool PartialCompare) {
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    const TQXLKeyPart& Part = Parts[i];
    FCompareLengths[i] = -1;
    // NULL values and calls without PartialCompare keep -1 (no limit); non-text parts keep it too,
    // since neither branch below sets them.
    if (!PartialCompare || IsNullInRecord(RecordBuffer, Part.FieldNo)) continue;
    const std::uint8_t* Value = RecordBuffer + Part.OffsetInRecordBuffer;
    const auto Bytes = static_cast<std::size_t>(Part.FullSize - 1);
    // Lengths count characters up to the first zero, bounded by the field size. For example, "ab"
    // in a 10-byte ANSI field gives 2, so every key whose part begins with "ab" compares equal.
    if (IsAnsiTextType(Part.DataType))
      FCompareLengths[i] = static_cast<std::int32_t>(strnlen(reinterpret_cast<const char*>(Value), Bytes));
    else if (IsWideTextType(Part.DataType))
      FCompareLengths[i] = static_cast<std::int32_t>(WideTextLength(Value, Bytes / 2));
  }
}

int TQXLRecordKeyRef::ComparePartValues(const TQXLKeyPart& Part, const std::uint8_t* Part1,
                                        const std::uint8_t* Part2, std::int32_t Chars, std::int32_t Bytes) const {
  // Each part's flag byte is skipped and turned into the NULL arguments; the same Bytes bound
  // holds for both sides.
  return CompareDataOrder(Part1 + 1, Part2 + 1, Part.DataType, Part.DataType, Part1[0] == QXLKeyNullFlag,
                          Part2[0] == QXLKeyNullFlag, Chars, Part.CaseInsensitive, LOCALE_USER_DEFAULT, Bytes, Bytes);
}

bool TQXLRecordKeyRef::FillsPrefix(const TQXLKeyPart& Part, const std::uint8_t* ShortPart) {
  // A NULL part holds no prefix to fill.
  if (ShortPart[0] == QXLKeyNullFlag) return false;
  const std::int32_t Chars = PrefixChars(Part);
  const std::uint8_t* Value = ShortPart + 1;
  const std::size_t Length = IsWideTextType(Part.DataType)
                                 ? WideTextLength(Value, static_cast<std::size_t>(Chars))
                                 : strnlen(reinterpret_cast<const char*>(Value), static_cast<std::size_t>(Chars));
  // Reaching the prefix length means the value may go on in the record; a shorter one is whole in
  // the short key. With 5 prefix characters, "abc" gives 3 and is whole.
  return Length == static_cast<std::size_t>(Chars);
}

int TQXLRecordKeyRef::CompareShortKeys(const std::uint8_t* Key1, const std::uint8_t* Key2, bool MayUseFullKeys,
                                       std::int32_t SessionID, const std::uint8_t* Reference1,
                                       const std::uint8_t* Reference2) {
  // The loop runs over the first CompareFieldCount parts; AssignParts sets that count to the part
  // count.
  for (std::int32_t i = 0; i < CompareFieldCount; ++i) {
    const TQXLKeyPart& Part = Parts[static_cast<std::size_t>(i)];
    const std::int32_t CompareLength = FCompareLengths[static_cast<std::size_t>(i)];
    const std::uint8_t* Part1 = Key1 + Part.OffsetInShortKeyBuffer;
    const std::uint8_t* Part2 = Key2 + Part.OffsetInShortKeyBuffer;
    int m;
    // An uncut part holds its whole value, so the short comparison decides it.
    if (Part.AddedSize == 0) {
      m = ComparePartValues(Part, Part1, Part2, CompareLength, Part.ShortSize - 1);
    } else {
      // The cut prefix is compared over its own bytes only; the added bytes
      // are never read as characters.
      const std::int32_t Prefix = PrefixChars(Part);
      // A partial-compare length within the prefix is decided by the prefix alone. For example,
      // with a 20-character prefix and a 4-character search text, only 4 characters are compared.
      const bool WithinPrefix = CompareLength >= 0 && CompareLength <= Prefix;
      m = ComparePartValues(Part, Part1, Part2, WithinPrefix ? CompareLength : Prefix, Part.ShortSize - 1);
      if (m == 0 && !WithinPrefix) {
        // Without full keys, a tie on the prefix makes the whole key compare equal, and later
        // parts are not looked at.
        if (!MayUseFullKeys) return 0;
        // A prefix that fills the indexed size may hide the difference.
        if (Reference2 && (FillsPrefix(Part, Part1) || FillsPrefix(Part, Part2)))
          return CompareByFullKeys(SessionID, Reference1, Reference2);
      }
    }
    // A descending part reverses its result. When the prefixes tied and neither filled, both
    // values are whole, m is 0, and the next part decides.
    if (m != 0) return Part.Descending ? -m : m;
  }
  return 0;
}

int TQXLRecordKeyRef::CompareByFullKeys(std::int32_t SessionID, const std::uint8_t* Reference1,
                                        const std::uint8_t* Reference2) {
  // The scratch keys are sized to the full-key layout from AssignParts on each call.
  FFullKey1.resize(static_cast<std::size_t>(FullKeySize));
  FFullKey2.resize(static_cast<std::size_t>(FullKeySize));
  // The first key comes from its record or, when it has no reference, from the buffer remembered
  // by MakeShortKeyFromRecordBuffer.
  if (Reference1)
    MakeFullKeyFromRecordID(Reference1, FFullKey1.data(), SessionID);
  else if (LRecordBuffer)
    MakeFullKeyFromRecordBuffer(LRecordBuffer, FFullKey1.data());
  else
    throw EQXLException(20170, "Cannot retrieve record for index");
  // CompareShortKeys calls here only with a non-null Reference2.
  MakeFullKeyFromRecordID(Reference2, FFullKey2.data(), SessionID);
  return CompareFullKeys(FFullKey1.data(), FFullKey2.data());
}

int TQXLRecordKeyRef::CompareFullKeys(const std::uint8_t* Key1, const std::uint8_t* Key2) {
  for (std::int32_t i = 0; i < CompareFieldCount; ++i) {
    const TQXLKeyPart& Part = Parts[static_cast<std::size_t>(i)];
    // Limits from SetPartialCompare apply to full keys too; Bytes spans the field's whole size.
    const int m = ComparePartValues(Part, Key1 + Part.OffsetInFullKeyBuffer, Key2 + Part.OffsetInFullKeyBuffer,
                                    FCompareLengths[static_cast<std::size_t>(i)], Part.FullSize - 1);
    if (m != 0) return Part.Descending ? -m : m;
  }
  return 0;
}

}  // namespace qxl
