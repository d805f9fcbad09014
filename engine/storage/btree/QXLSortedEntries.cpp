#include "engine/storage/btree/QXLSortedEntries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "engine/core/values/QXLCompareData.h"
#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLValueBytes.h"

namespace qxl {

namespace {

bool HasOrder(TQXLBaseFieldType Type) {
  if (HasTextOrderKey(Type) || IsIntegerType(Type) || IsFloatType(Type)) return true;
  switch (Type) {
    case bftCurrency:
    case bftDate:
    case bftTime:
    case bftDateTime:
    case bftLogical: return true;
    default: return false;
  }
}

bool IsNull(const std::uint8_t* ShortPart) { return ShortPart[0] == QXLKeyNullFlag; }

// NULL below every value, two NULLs equal; 2 when both are values.
int CompareNulls(const std::uint8_t* A, const std::uint8_t* B) {
  if (IsNull(A)) return IsNull(B) ? 0 : -1;
  return IsNull(B) ? 1 : 2;
}

}  // namespace

bool TQXLSortedEntries::Suits(const TQXLRecordKeyRef& KeyRef) {
  return std::all_of(KeyRef.Parts.begin(), KeyRef.Parts.end(),
                     [](const TQXLKeyPart& Part) { return HasOrder(Part.DataType); });
}

TQXLSortedEntries::TQXLSortedEntries(TQXLRecordKeyRef& KeyRef, std::size_t MaxBytes)
    : FKeyRef(KeyRef),
      FMaxBytes(MaxBytes),
      FEntrySize(static_cast<std::size_t>(KeyRef.ShortKeySize) + KeyRef.ReferenceSize) {}

std::size_t TQXLSortedEntries::HeldBytes() const {
  return FEntries.size() + FKeys.size() + FTextKeys.size() * sizeof(TTextKeys) + FOrder.size() * sizeof(std::uint32_t);
}

bool TQXLSortedEntries::Add(const std::uint8_t* RecordBuffer, const TQXLPageItemID& RecordID) {
  const std::size_t EntryCount = FOrder.size();
  if (EntryCount >= UINT32_MAX || HeldBytes() > FMaxBytes) return false;
  const std::size_t EntriesBefore = FEntries.size(), KeysBefore = FKeys.size();
  FEntries.resize(EntriesBefore + FEntrySize);
  std::uint8_t* Entry = FEntries.data() + EntriesBefore;
  FKeyRef.MakeShortKeyFromRecordBuffer(RecordBuffer, Entry);
  std::memcpy(Entry + FKeyRef.ShortKeySize, &RecordID, FKeyRef.ReferenceSize);
  for (const TQXLKeyPart& Part : FKeyRef.Parts) {
    TTextKeys& Text = FTextKeys.emplace_back();
    const std::uint8_t* ShortPart = Entry + Part.OffsetInShortKeyBuffer;
    if (IsNull(ShortPart)) continue;
    if (IsFloatType(Part.DataType) || Part.DataType == bftCurrency) {
      if (!std::isnan(LoadFloat(Part.DataType, ShortPart + 1))) continue;
      FEntries.resize(EntriesBefore);
      FKeys.resize(KeysBefore);
      FTextKeys.resize(EntryCount * FKeyRef.Parts.size());
      return false;
    }
    if (!HasTextOrderKey(Part.DataType)) continue;
    const bool Cut = Part.AddedSize != 0;
    const auto Append = [&](const std::uint8_t* Value, std::int32_t Size, std::int32_t Prefix) {
      const auto Offset = static_cast<std::uint32_t>(FKeys.size());
      const auto Length = static_cast<std::uint32_t>(
          AppendTextOrderKey(Part.DataType, Value, Size, Prefix, Part.CaseInsensitive, FKeys));
      return TSpan{Offset, Length};
    };
    Text.Short = Append(ShortPart + 1, Part.ShortSize - 1, Cut ? TQXLRecordKeyRef::PrefixChars(Part) : -1);
    Text.Fills = Cut && TQXLRecordKeyRef::FillsPrefix(Part, ShortPart);
    Text.Whole = Text.Fills ? Append(RecordBuffer + Part.OffsetInRecordBuffer, Part.FullSize - 1, -1) : Text.Short;
  }
  FOrder.push_back(static_cast<std::uint32_t>(EntryCount));
  return true;
}

int TQXLSortedEntries::CompareSpans(const TSpan& A, const TSpan& B) const {
  const int c = std::memcmp(FKeys.data() + A.Offset, FKeys.data() + B.Offset, std::min(A.Length, B.Length));
  if (c != 0) return c < 0 ? -1 : 1;
  return A.Length < B.Length ? -1 : A.Length > B.Length ? 1 : 0;
}

int TQXLSortedEntries::ComparePart(std::size_t Part, const std::uint8_t* A, const std::uint8_t* B) const {
  const TQXLKeyPart& P = FKeyRef.Parts[Part];
  return CompareDataOrder(A + 1, B + 1, P.DataType, P.DataType, IsNull(A), IsNull(B), -1, P.CaseInsensitive,
                          LOCALE_USER_DEFAULT, P.ShortSize - 1, P.ShortSize - 1);
}

int TQXLSortedEntries::CompareEntries(std::uint32_t A, std::uint32_t B) const {
  const std::uint8_t *KeyA = EntryAt(A), *KeyB = EntryAt(B);
  for (std::size_t i = 0; i < FKeyRef.Parts.size(); ++i) {
    const TQXLKeyPart& Part = FKeyRef.Parts[i];
    const std::uint8_t *PartA = KeyA + Part.OffsetInShortKeyBuffer, *PartB = KeyB + Part.OffsetInShortKeyBuffer;
    int m;
    if (HasTextOrderKey(Part.DataType)) {
      m = CompareNulls(PartA, PartB);
      const TTextKeys &TextA = TextKeys(A, i), &TextB = TextKeys(B, i);
      if (m == 2) m = CompareSpans(TextA.Short, TextB.Short);
      // Equal prefixes of which one fills the kept size are settled by the
      // whole values of all parts, as the key reference reads them.
      if (m == 0 && (TextA.Fills || TextB.Fills)) return CompareWholeValues(A, B);
    } else {
      m = ComparePart(i, PartA, PartB);
    }
    if (m != 0) return Part.Descending ? -m : m;
  }
  return 0;
}

int TQXLSortedEntries::CompareWholeValues(std::uint32_t A, std::uint32_t B) const {
  const std::uint8_t *KeyA = EntryAt(A), *KeyB = EntryAt(B);
  for (std::size_t i = 0; i < FKeyRef.Parts.size(); ++i) {
    const TQXLKeyPart& Part = FKeyRef.Parts[i];
    const std::uint8_t *PartA = KeyA + Part.OffsetInShortKeyBuffer, *PartB = KeyB + Part.OffsetInShortKeyBuffer;
    int m;
    if (HasTextOrderKey(Part.DataType)) {
      m = CompareNulls(PartA, PartB);
      if (m == 2) m = CompareSpans(TextKeys(A, i).Whole, TextKeys(B, i).Whole);
    } else {
      m = ComparePart(i, PartA, PartB);
    }
    if (m != 0) return Part.Descending ? -m : m;
  }
  return 0;
}

bool TQXLSortedEntries::PrefixesAgreeOnFilling() const {
  for (std::size_t i = 0; i < FKeyRef.Parts.size(); ++i) {
    const TQXLKeyPart& Part = FKeyRef.Parts[i];
    if (Part.AddedSize == 0 || !HasTextOrderKey(Part.DataType)) continue;
    std::unordered_set<std::string_view> Filling;
    for (std::uint32_t e = 0; e < FOrder.size(); ++e)
      if (TextKeys(e, i).Fills)
        Filling.insert(std::string_view(FKeys).substr(TextKeys(e, i).Short.Offset, TextKeys(e, i).Short.Length));
    if (Filling.empty()) continue;
    for (std::uint32_t e = 0; e < FOrder.size(); ++e) {
      const TTextKeys& Text = TextKeys(e, i);
      if (Text.Fills || IsNull(EntryAt(e) + Part.OffsetInShortKeyBuffer)) continue;
      if (Filling.count(std::string_view(FKeys).substr(Text.Short.Offset, Text.Short.Length))) return false;
    }
  }
  return true;
}

bool TQXLSortedEntries::Sort() {
  if (!PrefixesAgreeOnFilling()) return false;
  const std::int32_t ReferenceSize = FKeyRef.ReferenceSize;
  std::sort(FOrder.begin(), FOrder.end(), [&](std::uint32_t A, std::uint32_t B) {
    const int c = CompareEntries(A, B);
    if (c != 0) return c < 0;
    return TQXLBTreeKeyRef::CompareReferences(EntryAt(A) + FKeyRef.ShortKeySize, EntryAt(B) + FKeyRef.ShortKeySize,
                                              ReferenceSize) < 0;
  });
  return true;
}

}  // namespace qxl
