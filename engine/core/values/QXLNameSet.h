#pragma once
// A set of names compared without regard to case, for the duplicate check of
// a definition list: it keeps views of names owned elsewhere and finds them
// by their hash, so a copy of a list makes no key string per name, and a
// list of up to kInlineNames names allocates nothing. Used by one thread;
// the names must outlive the set.
#include <cstddef>
#include <string_view>
#include <vector>

namespace qxl {

class TQXLNameSet {
public:
  static constexpr std::size_t kInlineNames = 31;

  // Room for Expected names without growing.
  explicit TQXLNameSet(std::size_t Expected);
  TQXLNameSet(const TQXLNameSet&) = delete;
  TQXLNameSet& operator=(const TQXLNameSet&) = delete;

  // False, adding nothing, when a name equal to Name ignoring case is in the set.
  bool Insert(std::string_view Name);
  std::size_t Size() const { return FSize; }

private:
  struct TSlot {
    std::size_t Hash;
    std::string_view Name;
    bool Used;
  };

  // Fewer than half the slots are used, so a probe meets a free slot soon.
  static std::size_t SlotsFor(std::size_t Names);
  void UseSlots(std::size_t Count);
  void Grow();
  // The slot that holds Name, or the free slot where it would go.
  TSlot& Find(std::string_view Name, std::size_t Hash);

  // Left uninitialised: a copy of a short list only clears the slots it uses.
  TSlot FInline[(kInlineNames + 1) * 2];
  std::vector<TSlot> FHeap;
  TSlot* FSlots = FInline;
  std::size_t FSlotCount = 0;
  std::size_t FSize = 0;
};

}  // namespace qxl
