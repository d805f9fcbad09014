/*
 * Keeps a case-insensitive set of string views in an open-addressed table with linear probing. The
 * slot count is always a power of two, so a hash is reduced with a mask. The table lives in
 * FInline while it fits and in FHeap otherwise. Insert grows the table first, then hashes and
 * probes with Find; Grow reinserts every used slot into a table twice the size.
 */
#include "engine/core/values/QXLNameSet.h"

#include <algorithm>
#include <bit>

#include "engine/core/values/QXLShortString.h"

namespace qxl {

TQXLNameSet::TQXLNameSet(std::size_t Expected) { UseSlots(SlotsFor(Expected)); }

// Expected 31 gives bit_ceil(64) = 64, exactly the inline array; Expected 32 gives 128 and moves
// to the heap.
std::size_t TQXLNameSet::SlotsFor(std::size_t Names) { return std::bit_ceil((Names + 1) * 2); }

void TQXLNameSet::UseSlots(std::size_t Count) {
  if (Count <= std::size(FInline)) {
    FSlots = FInline;
  } else {
    FHeap.assign(Count, TSlot{});
    FSlots = FHeap.data();
  }
  std::fill_n(FSlots, Count, TSlot{0, {}, false});
  FSlotCount = Count;
}

TQXLNameSet::TSlot& TQXLNameSet::Find(std::string_view Name, std::size_t Hash) {
  const std::size_t Mask = FSlotCount - 1;
  for (std::size_t i = Hash & Mask;; i = (i + 1) & Mask) {
    TSlot& Slot = FSlots[i];
    if (!Slot.Used || (Slot.Hash == Hash && SameNameIgnoringCase(Slot.Name, Name))) return Slot;
  }
}

void TQXLNameSet::Grow() {
  // Copied first because UseSlots overwrites FSlots, which may be FInline itself.
  const std::vector<TSlot> Old(FSlots, FSlots + FSlotCount);
  UseSlots(FSlotCount * 2);
  for (const TSlot& Slot : Old)
    if (Slot.Used) Find(Slot.Name, Slot.Hash) = Slot;
}

bool TQXLNameSet::Insert(std::string_view Name) {
  // Growing before Find keeps the slot reference Find returns valid for the assignment below.
  if (SlotsFor(FSize + 1) > FSlotCount) Grow();
  const std::size_t Hash = NameHashIgnoringCase(Name);
  TSlot& Slot = Find(Name, Hash);
  if (Slot.Used) return false;
  Slot = TSlot{Hash, Name, true};
  ++FSize;
  return true;
}

}  // namespace qxl
