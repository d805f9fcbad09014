/*
 * Decides which table-list entries can be trusted despite a torn page, and renames doubtful
 * entries to the name their stored definition keeps. TQXLWholeEntries records each taken item's
 * byte range in the list's data and whether its files checked. Whole then asks, for each failing
 * page the item touches, whether an item that checks and ends on that page ends at or past the
 * item's last byte there. NameByDefinitions gives a doubtful item its definition's name only when
 * that name is free in Names and Claimed, keeps Names current, and rewrites or adds a repair line.
 */
#include "engine/storage/files/QXLTableListDefinedNames.h"

#include <algorithm>

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/files/QXLTableListTornPages.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace qxl {

const char* const DefinitionNameSaid =
    ", the name its definition keeps, the one the table was made under (a table renamed since had another)";

// Items start as checking until Failed clears them; indices follow the order of calls to Taken.
void TQXLWholeEntries::Taken(std::int64_t At, std::int32_t Count) { FItems.push_back({At, At + Count, true}); }

void TQXLWholeEntries::Failed(std::size_t Index) { FItems.at(Index).Checks = false; }

bool TQXLWholeEntries::Whole(std::size_t Index) const {
  const TBytes& Item = FItems.at(Index);
  // Spans every page holding the item's bytes: with DataSize 100, At 150 and Count 80, End is 230,
  // so pages 1 and 2.
  for (std::int64_t Page = Item.At / FDataSize; Page <= (Item.End - 1) / FDataSize; ++Page) {
    if (!LTorn.Holds(Page * FDataSize, 1)) continue;
    // The item's last byte on the page must come before the end of an item
    // that checks and ends on it: its files and ID decoded as written, so
    // did every byte before them.
    const std::int64_t Last = std::min(Item.End, (Page + 1) * FDataSize);
    const bool Vouched = std::any_of(FItems.begin(), FItems.end(), [&](const TBytes& Other) {
      // The item itself can vouch for a page when it checks and ends on it.
      return Other.Checks && (Other.End - 1) / FDataSize == Page && Other.End >= Last;
    });
    if (!Vouched) return false;
  }
  return true;
}

std::vector<std::size_t> NameByDefinitions(TQXLDiskPageManager& PageManager,
                                           const std::map<std::size_t, std::optional<TQXLUnreadableName>>& Doubtful,
                                           std::vector<TQXLTableListItem>& Items, std::set<std::string>& Names,
                                           const std::set<std::string>& Claimed, TQXLRepairTexts& Lines) {
  std::vector<std::size_t> Renamed;
  for (const auto& [Index, Unreadable] : Doubtful) {
    TQXLTableListItem& Item = Items.at(Index);
    const std::optional<TQXLStoredTableDefinition> Definition =
        ReadStoredTableDefinition(PageManager, Item.MetaDataFilePageNo);
    const std::string Defined = Definition ? DefinitionTableName(*Definition) : std::string();
    const std::string Current(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]);
    const std::string Upper = platform::UpperCaseAscii(Defined);
    // Also skipped when the definition cannot be read, since its name is then empty; the item
    // keeps its current name.
    if (Defined.empty() || Names.count(Upper) || Claimed.count(Upper)) continue;
    // Frees the old name for a later doubtful item.
    Names.erase(platform::UpperCaseAscii(Current));
    Names.insert(Upper);
    SetItemName(Item, Defined);
    Renamed.push_back(Index);
    const std::string Said = "'" + platform::AnsiToUtf8(Defined) + "'" + DefinitionNameSaid + ".";
    // The line that gave the table the name made up for it now gives the
    // definition's name in its place.
    TQXLRepairText* Line = Unreadable ? &Lines.at(Unreadable->Line) : nullptr;
    // Rewritten only when the existing line ends by quoting the made-up name.
    if (Line && Line->Text().ends_with("'" + Current + "'.")) {
      *Line = TQXLRepairText(RepairLine("NameUnreadableNamedAsDefined"), Unreadable->Entry, Said);
    } else {
      Lines.push_back(
          TQXLRepairText(Line ? RepairLine("NameUnreadableNamedByDefinition") : RepairLine("NameMayBeGarbled"),
                         platform::AnsiToUtf8(Current), Said));
    }
  }
  return Renamed;
}

}  // namespace qxl
