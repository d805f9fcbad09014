#pragma once
// The entries of a new record index, gathered from record buffers and put in
// the order the tree keeps them, so that the tree can be built by appending
// at its right edge instead of searching for each entry's place. Text parts
// are compared by collation keys made once per value; cut text settles ties
// by the whole values taken from the same buffers, where a search would read
// the stored records. The order is the one inserting the entries one by one
// gives: key order by the key reference's rules, equal keys by reference.
// Thread rule: one builder at a time, under the table lock; it makes keys
// through the key reference, which remembers the last record buffer.
#include <cstddef>
#include <cstdint>
#include <string>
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

  // Takes the entry of a record. False (and nothing taken) when the entry
  // cannot be ordered here: a floating-point NaN, which orders as equal to
  // every number, or more than MaxBytes held.
  bool Add(const std::uint8_t* RecordBuffer, const TQXLPageItemID& RecordID);
  // Sorts the entries. False when cut text could order differently from
  // one-by-one inserts: collation-equal prefixes of which some fill the kept
  // size and some do not, where the order would depend on the insert order.
  bool Sort();

  std::size_t Count() const { return FOrder.size(); }
  // The short key and the reference of the entry at Position after Sort.
  const std::uint8_t* Key(std::size_t Position) const { return EntryAt(FOrder[Position]); }
  const std::uint8_t* Reference(std::size_t Position) const { return EntryAt(FOrder[Position]) + FKeyRef.ShortKeySize; }

private:
  // One value's collation key in FKeys.
  struct TSpan {
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
  };
  // The order keys of one text part of one entry: of the short part, and of
  // the whole value where a cut prefix fills its kept size.
  struct TTextKeys {
    TSpan Short;
    TSpan Whole;
    bool Fills = false;
  };

  const std::uint8_t* EntryAt(std::uint32_t Entry) const { return FEntries.data() + Entry * FEntrySize; }
  const TTextKeys& TextKeys(std::uint32_t Entry, std::size_t Part) const {
    return FTextKeys[Entry * FKeyRef.Parts.size() + Part];
  }
  int CompareSpans(const TSpan& A, const TSpan& B) const;
  // As the key reference compares a stored key with a new one, -1, 0 or 1.
  int CompareEntries(std::uint32_t A, std::uint32_t B) const;
  // As it compares the whole values of two records.
  int CompareWholeValues(std::uint32_t A, std::uint32_t B) const;
  int ComparePart(std::size_t Part, const std::uint8_t* A, const std::uint8_t* B) const;
  bool PrefixesAgreeOnFilling() const;
  std::size_t HeldBytes() const;

  TQXLRecordKeyRef& FKeyRef;
  std::size_t FMaxBytes;
  std::size_t FEntrySize;
  // Short key and reference of each entry, in the order added.
  std::vector<std::uint8_t> FEntries;
  // Per entry and part; used for text parts only.
  std::vector<TTextKeys> FTextKeys;
  std::string FKeys;
  std::vector<std::uint32_t> FOrder;
};

}  // namespace qxl
