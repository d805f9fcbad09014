#pragma once
// The entries of a new record index, gathered from record buffers and put in
// the order the tree keeps them, so that the tree can be built by appending
// at its right edge instead of searching for each entry's place. Each
// distinct text value gets one collation key, and the values of a column
// are ranked by them once, so that sorting compares numbers; cut text
// settles ties by the whole values taken from the same buffers, where a
// search would read the stored records. The order is the one inserting the
// entries one by one gives: key order by the key reference's rules, equal
// keys by reference.
// Thread rule: one builder at a time, under the table lock; it makes keys
// through the key reference, which remembers the last record buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/containers/QXLPageItemID.h"
#include "engine/storage/btree/QXLRecordKeyRef.h"

namespace qxl {

class TQXLSortedEntries {
public:
  // Whether every part of the key has a type this order knows.
  static bool Suits(const TQXLRecordKeyRef& KeyRef);

  // KeyRef must suit and compare all its parts; MaxBytes bounds the memory held.
  TQXLSortedEntries(TQXLRecordKeyRef& KeyRef, std::size_t MaxBytes);
  ~TQXLSortedEntries();
  TQXLSortedEntries(TQXLSortedEntries&&) noexcept;
  TQXLSortedEntries& operator=(TQXLSortedEntries&&) = delete;

  // Takes the entry of a record. False (and nothing taken) when the entry
  // cannot be ordered here: a floating-point NaN, which this order's parts
  // do not place, or more than MaxBytes held.
  bool Add(const std::uint8_t* RecordBuffer, const TQXLPageItemID& RecordID);
  // Sorts the entries, once, after the last Add. False when cut text could order differently from
  // one-by-one inserts: collation-equal prefixes of which some fill the kept
  // size and some do not, where the order would depend on the insert order.
  bool Sort();

  std::size_t Count() const { return FOrder.size(); }
  // The short key and the reference of the entry at Position after Sort.
  const std::uint8_t* Key(std::size_t Position) const { return EntryAt(FOrder[Position]); }
  const std::uint8_t* Reference(std::size_t Position) const { return EntryAt(FOrder[Position]) + FKeyRef.ShortKeySize; }

private:
  class TTextValues;
  // One part of one entry as the sort compares it: an integer's value, a
  // text's number among its column's distinct values (a rank after Sort),
  // nothing for the other types, which are compared from the key.
  struct TPartOrder {
    std::int64_t Short = 0;
    // The whole value's number where a cut prefix fills its kept size, else
    // the short one's.
    std::int64_t Whole = 0;
    bool Null = false;
    bool Fills = false;
  };
  enum TPartKind : std::uint8_t { pkText, pkInteger, pkOther };

  const std::uint8_t* EntryAt(std::uint32_t Entry) const { return FEntries.data() + Entry * FEntrySize; }
  const TPartOrder& Order(std::uint32_t Entry, std::size_t Part) const { return FParts[Entry * FKinds.size() + Part]; }
  // As the key reference compares a stored key with a new one, -1, 0 or 1.
  int CompareEntries(std::uint32_t A, std::uint32_t B) const;
  // As it compares the whole values of two records.
  int CompareWholeValues(std::uint32_t A, std::uint32_t B) const;
  int ComparePart(std::size_t Part, std::uint32_t A, std::uint32_t B, bool Whole) const;
  void RankText();
  // Sorts by numbers alone where no part needs more: no text filling a cut
  // prefix, no part of another type. False when it cannot.
  bool SortByWords();
  bool PrefixesAgreeOnFilling() const;
  std::size_t HeldBytes() const;

  TQXLRecordKeyRef& FKeyRef;
  std::size_t FMaxBytes;
  std::size_t FEntrySize;
  std::vector<TPartKind> FKinds;
  // Short key and reference of each entry, in the order added.
  std::vector<std::uint8_t> FEntries;
  // Per entry and part.
  std::vector<TPartOrder> FParts;
  // Per part: the distinct texts, short and whole alike (none for other kinds).
  std::vector<std::unique_ptr<TTextValues>> FTexts;
  // The key of the entry being added.
  std::vector<std::uint8_t> FKey;
  std::size_t FTextBytes = 0;
  std::vector<std::uint32_t> FOrder;
};

}  // namespace qxl
