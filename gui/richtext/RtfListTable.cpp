#include "gui/richtext/RtfListTable.h"

namespace gui {
namespace {

// RTF allows nine levels; more are not kept, whatever the data says.
constexpr std::size_t MaxLevels = 9;

// \levelnfc's values: 0 decimal, 1 upper and 2 lower roman, 3 upper and 4
// lower letters, 23 a bullet, 255 no number (a bullet is the nearest Qt
// has). The rest (ordinals, numbers in words, East Asian counting) are
// numbers that Qt shows in decimal.
QTextListFormat::Style StyleOfFormat(int Nfc) {
  switch (Nfc) {
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 23:
    case 255: return QTextListFormat::ListDisc;
    default: return QTextListFormat::ListDecimal;
  }
}

}  // namespace

void TRtfListTable::ListWord(std::string_view Word, int Param) {
  if (Word == "list") {
    FLists.emplace_back();
  } else if (FLists.empty()) {
    return;
  } else if (Word == "listid") {
    FListById.try_emplace(Param, FLists.size() - 1);
  } else if (Word == "listlevel") {
    if (FLists.back().LevelFormats.size() < MaxLevels) FLists.back().LevelFormats.push_back(-1);
  } else if ((Word == "levelnfc" || Word == "levelnfcn") && !FLists.back().LevelFormats.empty()) {
    FLists.back().LevelFormats.back() = Param;
  }
}

void TRtfListTable::OverrideWord(std::string_view Word, int Param) {
  if (Word == "listoverride")
    FOverrideIds.push_back(0);
  else if (FOverrideIds.empty())
    return;
  else if (Word == "listid")
    FOverrideIds.back() = Param;
  else if (Word == "ls")
    FOverrideByLs.try_emplace(Param, FOverrideIds.size() - 1);
}

std::optional<QTextListFormat::Style> TRtfListTable::Style(int Override, int Level) const {
  const auto O = FOverrideByLs.find(Override);
  if (O == FOverrideByLs.end()) return std::nullopt;
  const auto L = FListById.find(FOverrideIds[O->second]);
  if (L == FListById.end() || Level < 0) return std::nullopt;
  const std::vector<int>& Formats = FLists[L->second].LevelFormats;
  if (static_cast<std::size_t>(Level) >= Formats.size() || Formats[Level] < 0) return std::nullopt;
  return StyleOfFormat(Formats[Level]);
}

}  // namespace gui
