#pragma once
// One column of a data grid: the dataset field it shows and how.
#include <cstdint>
#include <string>

namespace gui {

struct TDataColumn {
  std::string FieldName;
  std::string Title;
  // Pixels on screen.
  std::int32_t Width = 64;
  bool Visible = true;
  bool ReadOnly = false;
};

}  // namespace gui
