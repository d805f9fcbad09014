#pragma once
// The numbering of the paragraphs that name their list with \lsN (the form
// word processors write): the list table defines each list's levels and
// their number format (\levelnfc), the list override table ties each \ls
// number to a list. Collected from the two tables' control words as the
// reader meets them, asked once per list paragraph.
// Thread rule: one table per reader; not shared.
#include <QTextListFormat>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace gui {

class TRtfListTable {
public:
  // A control word inside \listtable.
  void ListWord(std::string_view Word, int Param);
  // A control word inside \listoverridetable.
  void OverrideWord(std::string_view Word, int Param);
  // The style of level Level of the list that \lsOverride names; nothing
  // when the tables do not define it.
  std::optional<QTextListFormat::Style> Style(int Override, int Level) const;

private:
  struct TList {
    std::vector<int> LevelFormats;  // \levelnfc per level; -1 when not given
  };

  std::vector<TList> FLists;
  std::vector<int> FOverrideIds;  // the \listid of each override
  // The first definition of an id or an \ls number counts, as in a
  // well-formed file where each is given once; kept as the words come, so
  // that tables met between paragraphs cost no more than in the header.
  std::map<int, std::size_t> FListById;      // \listid -> index in FLists
  std::map<int, std::size_t> FOverrideByLs;  // \ls -> index in FOverrideIds
};

}  // namespace gui
