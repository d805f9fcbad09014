#pragma once
// The text of an item record of the maintenance tests, made from its ID and a
// marker, so that a test and a worker process write and check the same text.
#include <cstdint>
#include <string>

namespace qxl::testsupport {

inline std::string ItemText(std::int32_t Id, const std::string& Marker, std::size_t Size) {
  std::string Text = Marker + "-" + std::to_string(Id) + "-";
  while (Text.size() < Size) Text += static_cast<char>('a' + Text.size() % 26);
  return Text;
}

}  // namespace qxl::testsupport
