#include "engine/core/values/QXLNameSet.h"

#include <bit>

#include "engine/core/values/QXLShortString.h"

namespace qxl {

// At most half the slots are used, so a probe meets a free slot soon.
TQXLNameSet::TQXLNameSet(std::size_t Expected) : FSlots(std::bit_ceil(Expected * 2 + 2)) {}

TQXLNameSet::TSlot& TQXLNameSet::Find(std::string_view Name, std::size_t Hash) {
  const std::size_t Mask = FSlots.size() - 1;
  for (std::size_t i = Hash & Mask;; i = (i + 1) & Mask) {
    TSlot& Slot = FSlots[i];
    if (!Slot.Used || (Slot.Hash == Hash && SameNameIgnoringCase(Slot.Name, Name))) return Slot;
  }
}

void TQXLNameSet::Grow() {
  std::vector<TSlot> Old(FSlots.size() * 2);
  Old.swap(FSlots);
  for (const TSlot& Slot : Old)
    if (Slot.Used) Find(Slot.Name, Slot.Hash) = Slot;
}

bool TQXLNameSet::Insert(std::string_view Name) {
  if ((FSize + 1) * 2 > FSlots.size()) Grow();
  const std::size_t Hash = NameHashIgnoringCase(Name);
  TSlot& Slot = Find(Name, Hash);
  if (Slot.Used) return false;
  Slot = TSlot{Hash, Name, true};
  ++FSize;
  return true;
}

}  // namespace qxl
