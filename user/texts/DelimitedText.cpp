#include "user/texts/DelimitedText.h"

namespace kemu {

namespace {

bool IsBlank(char Ch) { return Ch != 0 && static_cast<unsigned char>(Ch) <= ' '; }

// The quoted item starting at Pos; Pos ends after its closing quote (or at
// the end of the text when it has none).
std::string QuotedItem(std::string_view Text, std::size_t& Pos) {
  std::string Item;
  ++Pos;
  while (Pos < Text.size()) {
    if (Text[Pos] == '"') {
      if (Pos + 1 < Text.size() && Text[Pos + 1] == '"') {
        Item += '"';
        Pos += 2;
        continue;
      }
      ++Pos;
      break;
    }
    Item += Text[Pos++];
  }
  return Item;
}

}  // namespace

std::vector<std::string> SplitDelimited(std::string_view Text, char Delimiter) {
  std::vector<std::string> Items;
  std::size_t Pos = 0;
  auto SkipBlanks = [&] {
    while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
  };
  SkipBlanks();
  while (Pos < Text.size()) {
    if (Text[Pos] == '"') {
      Items.push_back(QuotedItem(Text, Pos));
    } else {
      const std::size_t Start = Pos;
      while (Pos < Text.size() && !IsBlank(Text[Pos]) && Text[Pos] != Delimiter) ++Pos;
      Items.emplace_back(Text.substr(Start, Pos - Start));
    }
    SkipBlanks();
    if (Pos < Text.size() && Text[Pos] == Delimiter) {
      if (Pos + 1 == Text.size()) Items.emplace_back();
      ++Pos;
      SkipBlanks();
    }
  }
  return Items;
}

}  // namespace kemu
