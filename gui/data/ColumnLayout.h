#pragma once
// The stored form of a grid's column layout (field name, title and width per
// column, in grid order) as the per-user settings keep it: a magic and a
// version, the count, then per column the two UTF-8 strings with their
// lengths and the width, little endian. Bytes of any other form decode to an
// empty layout, which tells the caller to use its defaults.
#include <cstdint>
#include <string>
#include <vector>

namespace gui {

struct TColumnLayoutEntry {
  std::string FieldName;
  std::string Title;
  std::int32_t Width = 0;
  bool operator==(const TColumnLayoutEntry&) const = default;
};

using TColumnLayout = std::vector<TColumnLayoutEntry>;

std::vector<std::uint8_t> EncodeColumnLayout(const TColumnLayout& Layout);
TColumnLayout DecodeColumnLayout(const std::vector<std::uint8_t>& Bytes);

}  // namespace gui
