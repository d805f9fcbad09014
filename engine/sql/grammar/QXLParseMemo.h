#pragma once
// The parser's memo: what a production recognised at a token position, by a
// 64-bit key. One array with open addressing, so that a statement's parse
// allocates a few times instead of once per entry, and a clear between the
// parses of one parser only moves a generation on.
//
// Threads: the parser's thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxl {

template <typename TValue>
class TQXLParseMemo {
public:
  // The value stored for Key; nullptr when none. Valid until the next Insert.
  const TValue* Find(std::uint64_t Key) const {
    if (FSlots.empty()) return nullptr;
    for (std::size_t At = SlotOf(Key);; At = (At + 1) & Mask()) {
      const TSlot& Slot = FSlots[At];
      if (Slot.Generation != FGeneration) return nullptr;
      if (Slot.Key == Key) return &Slot.Value;
    }
  }
  // Stores Value for Key, which has none yet.
  void Insert(std::uint64_t Key, const TValue& Value) {
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    std::size_t At = SlotOf(Key);
    while (FSlots[At].Generation == FGeneration) At = (At + 1) & Mask();
    FSlots[At] = TSlot{Key, Value, FGeneration};
    ++FCount;
  }
  // Forgets every entry and keeps the room.
  void Clear() {
    FCount = 0;
    if (++FGeneration != 0) return;
    // After a wrap an old slot could pass for a current one.
    for (TSlot& Slot : FSlots) Slot.Generation = 0;
    FGeneration = 1;
  }
  std::size_t Count() const { return FCount; }

private:
  struct TSlot {
    std::uint64_t Key = 0;
    TValue Value{};
    // Current when it equals the memo's; 0 is never current.
    std::uint32_t Generation = 0;
  };
  std::size_t Mask() const { return FSlots.size() - 1; }
  std::size_t SlotOf(std::uint64_t Key) const {
    // Keys differ mostly in their low bits (the token position) and their
    // top bits (the production): a multiplication spreads both.
    return static_cast<std::size_t>((Key * 0x9E3779B97F4A7C15ull) >> 32) & Mask();
  }
  void Grow() {
    std::vector<TSlot> Old;
    Old.swap(FSlots);
    FSlots.resize(Old.empty() ? 64 : Old.size() * 2);
    const std::uint32_t Was = FGeneration;
    FGeneration = 1;
    FCount = 0;
    for (const TSlot& Slot : Old)
      if (Slot.Generation == Was) Insert(Slot.Key, Slot.Value);
  }

  std::vector<TSlot> FSlots;
  std::size_t FCount = 0;
  std::uint32_t FGeneration = 1;
};

}  // namespace qxl
