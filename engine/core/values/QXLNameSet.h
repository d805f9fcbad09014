#pragma once
// A set of names compared without regard to case, for the duplicate check of
// a definition list: it keeps views of names owned elsewhere and finds them
// by their hash, so a copy of a list makes no key string per name and
// allocates once. Used by one thread; the names must outlive the set.
#include <cstddef>
#include <string_view>
#include <vector>

namespace qxl {

class TQXLNameSet {
public:
  // Room for Expected names without growing.
  explicit TQXLNameSet(std::size_t Expected);

  // False, adding nothing, when a name equal to Name ignoring case is in the set.
  bool Insert(std::string_view Name);
  std::size_t Size() const { return FSize; }

private:
  struct TSlot {
    std::size_t Hash = 0;
    std::string_view Name;
    bool Used = false;
  };

  void Grow();
  // The slot that holds Name, or the free slot where it would go.
  TSlot& Find(std::string_view Name, std::size_t Hash);

  std::vector<TSlot> FSlots;
  std::size_t FSize = 0;
};

}  // namespace qxl
