/*
 * Gathers the entries of a new index and puts them in the order the key reference's short-key
 * comparison gives, with ties broken by reference. Add makes each record's short key through the
 * key reference and stores the key and reference bytes. For each part it also stores a TPartOrder:
 * an integer's value, a text's number from that part's TTextValues, or nothing for other types.
 * Sort first replaces text numbers by collation ranks and refuses when cut prefixes tie across
 * filling and non-filling values. It then sorts either by packed 64-bit words or by a comparator
 * that reads the keys. Sort runs once after the last Add, because ranking rewrites the numbers in
 * place.
 */
#include "engine/storage/btree/QXLSortedEntries.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/values/QXLCompareData.h"
#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"

namespace qxl {

namespace {

// These are the types this order can place: text with an order key, integers, floats and the
// fixed-size types listed. Suits checks every part against them.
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

// The text CompareData reads from a value of Bytes bytes, at most Prefix
// characters (-1: no limit), up to its terminator.
std::string_view TextOf(TQXLBaseFieldType Type, const std::uint8_t* Value, std::int32_t Bytes, std::int32_t Prefix) {
  const bool Wide = IsWideTextType(Type);
  const std::size_t CharSize = Wide ? 2 : 1;
  // For example, wide text with Bytes 21 and Prefix 5 gives 10 characters, limited to 5, then cut
  // at the first zero character, so at most 10 bytes.
  std::size_t Chars = static_cast<std::size_t>(std::max(Bytes, 0)) / CharSize;
  if (Prefix >= 0) Chars = std::min(Chars, static_cast<std::size_t>(Prefix));
  const std::size_t Length = Wide ? WideTextLength(Value, Chars) : strnlen(reinterpret_cast<const char*>(Value), Chars);
  return {reinterpret_cast<const char*>(Value), Length * CharSize};
}

struct TTextHash {
  using is_transparent = void;
  // Transparent hashing together with equal_to<> lets find look up a string_view without building
  // a std::string.
  std::size_t operator()(std::string_view Text) const { return std::hash<std::string_view>()(Text); }
};

}  // namespace

// The distinct texts of one part, numbered as they first come, and their
// ranks by collation once all are known: equal ranks for texts the
// collation finds equal.
class TQXLSortedEntries::TTextValues {
public:
  TTextValues(TQXLBaseFieldType Type, bool CaseInsensitive) : FType(Type), FCaseInsensitive(CaseInsensitive) {}

  std::uint32_t Number(std::string_view Text, std::size_t& HeldBytes) {
    // A duplicate text keeps its first number, so each distinct text is held and keyed once.
    const auto Known = FNumbers.find(Text);
    if (Known != FNumbers.end()) return Known->second;
    const auto Number = static_cast<std::uint32_t>(FTexts.size());
    // Two zero bytes end the text for either character size.
    FTexts.push_back(std::string(Text) + std::string(2, '\0'));
    FNumbers.emplace(std::string(Text), Number);
    // This is an estimate for the copy in FTexts, the map's key and their overhead, added to the
    // caller's count, which Add checks against MaxBytes.
    HeldBytes += 2 * Text.size() + 64;
    return Number;
  }
  // The rank of each number.
  std::vector<std::int64_t> Ranks() const {
    std::string Keys;
    std::vector<std::pair<std::size_t, std::size_t>> Spans;
    for (const std::string& Text : FTexts) {
      const std::size_t Offset = Keys.size();
      // Each text's size includes its two zero bytes, and -1 sets no prefix limit. All keys are
      // appended to one string and found again by offset and length.
      const std::size_t Length =
          AppendTextOrderKey(FType, Text.data(), static_cast<std::int32_t>(Text.size()), -1, FCaseInsensitive, Keys);
      Spans.emplace_back(Offset, Length);
    }
    const auto KeyOf = [&](std::uint32_t Number) {
      return std::string_view(Keys).substr(Spans[Number].first, Spans[Number].second);
    };
    std::vector<std::uint32_t> ByKey(FTexts.size());
    for (std::uint32_t i = 0; i < ByKey.size(); ++i) ByKey[i] = i;
    std::sort(ByKey.begin(), ByKey.end(), [&](std::uint32_t a, std::uint32_t b) { return KeyOf(a) < KeyOf(b); });
    std::vector<std::int64_t> Ranks(FTexts.size());
    std::int64_t Rank = 0;
    for (std::size_t i = 0; i < ByKey.size(); ++i) {
      // Ranks are dense and rise only where the key changes, so texts with equal keys share a
      // rank: keys x, x, y give 0, 0, 1.
      if (i > 0 && KeyOf(ByKey[i]) != KeyOf(ByKey[i - 1])) ++Rank;
      Ranks[ByKey[i]] = Rank;
    }
    return Ranks;
  }

private:
  TQXLBaseFieldType FType;
  bool FCaseInsensitive;
  std::vector<std::string> FTexts;
  std::unordered_map<std::string, std::uint32_t, TTextHash, std::equal_to<>> FNumbers;
};

bool TQXLSortedEntries::Suits(const TQXLRecordKeyRef& KeyRef) {
  return std::all_of(KeyRef.Parts.begin(), KeyRef.Parts.end(),
                     [](const TQXLKeyPart& Part) { return HasOrder(Part.DataType); });
}

TQXLSortedEntries::TQXLSortedEntries(TQXLRecordKeyRef& KeyRef, std::size_t MaxBytes)
    : FKeyRef(KeyRef),
      FMaxBytes(MaxBytes),
      FEntrySize(static_cast<std::size_t>(KeyRef.ShortKeySize) + KeyRef.ReferenceSize) {
  for (const TQXLKeyPart& Part : KeyRef.Parts) {
    const bool Text = HasTextOrderKey(Part.DataType);
    // An integer that fills its type orders by its value; CompareData pads a
    // shorter one, which the general comparison keeps doing.
    const bool Integer = IsIntegerType(Part.DataType) && Part.ShortSize - 1 >= GetDataTypeSize(Part.DataType);
    FKinds.push_back(Text ? pkText : Integer ? pkInteger : pkOther);
    // Only text parts get a value table; FKinds and FTexts each have one slot per part, in part
    // order.
    FTexts.push_back(Text ? std::make_unique<TTextValues>(Part.DataType, Part.CaseInsensitive) : nullptr);
  }
}

TQXLSortedEntries::~TQXLSortedEntries() = default;
TQXLSortedEntries::TQXLSortedEntries(TQXLSortedEntries&&) noexcept = default;

std::size_t TQXLSortedEntries::HeldBytes() const {
  // An estimate made of the entry bytes, the part orders and the order indexes; the text tables
  // are counted through FTextBytes.
  return FEntries.size() + FParts.size() * sizeof(TPartOrder) + FOrder.size() * sizeof(std::uint32_t) + FTextBytes;
}

bool TQXLSortedEntries::Add(const std::uint8_t* RecordBuffer, const TQXLPageItemID& RecordID) {
  const std::size_t EntryCount = FOrder.size();
  // The check comes before adding, so the limit can be passed by one entry. UINT32_MAX bounds the
  // count because entries are numbered by uint32 in FOrder.
  if (EntryCount >= UINT32_MAX || HeldBytes() > FMaxBytes) return false;
  // A NaN is found before anything is taken.
  FKey.resize(static_cast<std::size_t>(FKeyRef.ShortKeySize));
  // This also makes the key reference remember RecordBuffer.
  FKeyRef.MakeShortKeyFromRecordBuffer(RecordBuffer, FKey.data());
  for (const TQXLKeyPart& Part : FKeyRef.Parts) {
    const std::uint8_t* ShortPart = FKey.data() + Part.OffsetInShortKeyBuffer;
    if (ShortPart[0] != QXLKeyNullFlag && IsNaNData(Part.DataType, ShortPart + 1)) return false;
  }
  // The key bytes, then the first ReferenceSize bytes of RecordID, so each entry is FEntrySize
  // long.
  FEntries.insert(FEntries.end(), FKey.begin(), FKey.end());
  const auto* Reference = reinterpret_cast<const std::uint8_t*>(&RecordID);
  FEntries.insert(FEntries.end(), Reference, Reference + FKeyRef.ReferenceSize);
  for (std::size_t i = 0; i < FKinds.size(); ++i) {
    const TQXLKeyPart& Part = FKeyRef.Parts[i];
    const std::uint8_t* ShortPart = FKey.data() + Part.OffsetInShortKeyBuffer;
    // One TPartOrder per part, in part order, matching the index Order(Entry, Part) computes.
    TPartOrder& Order = FParts.emplace_back();
    Order.Null = ShortPart[0] == QXLKeyNullFlag;
    if (Order.Null) continue;
    if (FKinds[i] == pkInteger) {
      // Short and Whole are the same value, as integers are never cut.
      Order.Short = Order.Whole = LoadInteger(Part.DataType, ShortPart + 1);
      continue;
    }
    // Other kinds keep zeros and are compared from the key bytes.
    if (FKinds[i] != pkText) continue;
    const bool Cut = Part.AddedSize != 0;
    const std::string_view Short =
        TextOf(Part.DataType, ShortPart + 1, Part.ShortSize - 1, Cut ? TQXLRecordKeyRef::PrefixChars(Part) : -1);
    Order.Short = Order.Whole = FTexts[i]->Number(Short, FTextBytes);
    // A value that does not fill the prefix is whole in it. Whole values are
    // ranked with the prefixes: one order serves both comparisons.
    Order.Fills = Cut && TQXLRecordKeyRef::FillsPrefix(Part, ShortPart);
    if (Order.Fills)
      Order.Whole = FTexts[i]->Number(
          TextOf(Part.DataType, RecordBuffer + Part.OffsetInRecordBuffer, Part.FullSize - 1, -1), FTextBytes);
  }
  // Entries are numbered in the order they were added; Sort permutes only these numbers and leaves
  // the entry bytes in place.
  FOrder.push_back(static_cast<std::uint32_t>(EntryCount));
  return true;
}

void TQXLSortedEntries::RankText() {
  for (std::size_t i = 0; i < FKinds.size(); ++i) {
    if (FKinds[i] != pkText) continue;
    const std::vector<std::int64_t> Ranks = FTexts[i]->Ranks();
    for (std::size_t e = 0; e < FOrder.size(); ++e) {
      TPartOrder& Order = FParts[e * FKinds.size() + i];
      if (Order.Null) continue;
      // After this, Short and Whole are ranks, which PrefixesAgreeOnFilling and every comparison
      // rely on.
      Order.Short = Ranks[static_cast<std::size_t>(Order.Short)];
      Order.Whole = Ranks[static_cast<std::size_t>(Order.Whole)];
    }
  }
}

int TQXLSortedEntries::ComparePart(std::size_t Part, std::uint32_t A, std::uint32_t B, bool Whole) const {
  const TPartOrder &OrderA = Order(A, Part), &OrderB = Order(B, Part);
  // NULL sorts before any value, before a descending part reverses the result; two NULLs are
  // equal.
  if (OrderA.Null || OrderB.Null) return OrderA.Null == OrderB.Null ? 0 : OrderA.Null ? -1 : 1;
  if (FKinds[Part] != pkOther) {
    const std::int64_t a = Whole ? OrderA.Whole : OrderA.Short, b = Whole ? OrderB.Whole : OrderB.Short;
    return a < b ? -1 : a > b ? 1 : 0;
  }
  const TQXLKeyPart& P = FKeyRef.Parts[Part];
  const std::uint8_t *KeyA = EntryAt(A) + P.OffsetInShortKeyBuffer, *KeyB = EntryAt(B) + P.OffsetInShortKeyBuffer;
  // Other types compare from the short key bytes with no character limit, and neither side is NULL
  // here.
  return CompareDataOrder(KeyA + 1, KeyB + 1, P.DataType, P.DataType, false, false, -1, P.CaseInsensitive,
                          LOCALE_USER_DEFAULT, P.ShortSize - 1, P.ShortSize - 1);
}

int TQXLSortedEntries::CompareEntries(std::uint32_t A, std::uint32_t B) const {
  for (std::size_t i = 0; i < FKinds.size(); ++i) {
    const int m = ComparePart(i, A, B, false);
    // Equal prefixes of which one fills the kept size are settled by the
    // whole values of all parts, as the key reference reads them.
    if (m == 0 && (Order(A, i).Fills || Order(B, i).Fills)) return CompareWholeValues(A, B);
    if (m != 0) return FKeyRef.Parts[i].Descending ? -m : m;
  }
  return 0;
}

int TQXLSortedEntries::CompareWholeValues(std::uint32_t A, std::uint32_t B) const {
  for (std::size_t i = 0; i < FKinds.size(); ++i) {
    // Whole differs from Short only for a text whose prefix fills, so only those parts compare
    // whole values.
    const int m = ComparePart(i, A, B, true);
    if (m != 0) return FKeyRef.Parts[i].Descending ? -m : m;
  }
  return 0;
}

bool TQXLSortedEntries::PrefixesAgreeOnFilling() const {
  for (std::size_t i = 0; i < FKinds.size(); ++i) {
    // Only cut text parts can hold filling prefixes.
    if (FKinds[i] != pkText || FKeyRef.Parts[i].AddedSize == 0) continue;
    std::vector<bool> Filling;
    for (std::uint32_t e = 0; e < FOrder.size(); ++e) {
      const TPartOrder& Part = Order(e, i);
      if (!Part.Fills) continue;
      const auto Rank = static_cast<std::size_t>(Part.Short);
      if (Filling.size() <= Rank) Filling.resize(Rank + 1);
      // Marks each rank that some entry's filling prefix has.
      Filling[Rank] = true;
    }
    for (std::uint32_t e = 0; e < FOrder.size(); ++e) {
      const TPartOrder& Part = Order(e, i);
      const auto Rank = static_cast<std::size_t>(Part.Short);
      // A non-NULL prefix that does not fill but shares a rank with a filling one forms the tie
      // that Sort refuses.
      if (!Part.Fills && !Part.Null && Rank < Filling.size() && Filling[Rank]) return false;
    }
  }
  return true;
}

bool TQXLSortedEntries::SortByWords() {
  // The identity word below reads the reference bytes as a TQXLPageItemID.
  if (FKeyRef.ReferenceSize != sizeof(TQXLPageItemID)) return false;
  const bool Numbers = std::none_of(FKinds.begin(), FKinds.end(), [](TPartKind Kind) { return Kind == pkOther; });
  // A filling prefix needs whole values to break ties, and other kinds need key comparisons, so
  // neither can be packed into words.
  if (!Numbers || std::any_of(FParts.begin(), FParts.end(), [](const TPartOrder& Part) { return Part.Fills; }))
    return false;
  // Per part a value flag and the value, bits inverted where descending (the
  // order reversed without overflow), then the record identity: entries
  // differ, and compare as the key reference and the tree's tie-break do.
  const std::size_t Words = 2 * FKinds.size() + 1;
  std::vector<std::int64_t> All(FOrder.size() * Words);
  for (std::uint32_t e = 0; e < FOrder.size(); ++e) {
    std::int64_t* Entry = All.data() + e * Words;
    for (std::size_t i = 0; i < FKinds.size(); ++i) {
      const TPartOrder& Part = Order(e, i);
      const bool Descending = FKeyRef.Parts[i].Descending;
      // The flag is 0 for NULL and 1 for a value, so NULL comes first. Inverted, 0 and 1 become -1
      // and -2, which puts NULL last in a descending part.
      Entry[2 * i] = Descending ? ~std::int64_t{!Part.Null} : std::int64_t{!Part.Null};
      const std::int64_t Value = Part.Null ? 0 : Part.Short;
      // Bitwise NOT reverses the order for every int64, where negating the minimum value would
      // overflow.
      Entry[2 * i + 1] = Descending ? ~Value : Value;
    }
    TQXLPageItemID ID;
    std::memcpy(&ID, EntryAt(e) + FKeyRef.ShortKeySize, sizeof ID);
    // Page 3, item 7 gives 196615; for item numbers below 65536, this orders by page and then by
    // item.
    Entry[Words - 1] = std::int64_t{ID.PageNo} * 65536 + ID.PageItemNo;
  }
  std::sort(FOrder.begin(), FOrder.end(), [&](std::uint32_t A, std::uint32_t B) {
    const std::int64_t *a = All.data() + A * Words, *b = All.data() + B * Words;
    // Words compare in sequence, so earlier parts decide first and the identity word settles only
    // entries equal in every part.
    return std::lexicographical_compare(a, a + Words, b, b + Words);
  });
  return true;
}

bool TQXLSortedEntries::Sort() {
  // Ranking must come first, because PrefixesAgreeOnFilling and both sorts read ranks.
  RankText();
  if (!PrefixesAgreeOnFilling()) return false;
  // Falls back to the comparator below when words cannot express the order.
  if (SortByWords()) return true;
  const std::int32_t ReferenceSize = FKeyRef.ReferenceSize;
  std::sort(FOrder.begin(), FOrder.end(), [&](std::uint32_t A, std::uint32_t B) {
    const int c = CompareEntries(A, B);
    if (c != 0) return c < 0;
    // Entries with equal keys are ordered by their reference bytes, which makes the order strict.
    return TQXLBTreeKeyRef::CompareReferences(EntryAt(A) + FKeyRef.ShortKeySize, EntryAt(B) + FKeyRef.ShortKeySize,
                                              ReferenceSize) < 0;
  });
  return true;
}

}  // namespace qxl
