#include "engine/storage/files/QXLTableListPagesCheck.h"

#include <cstring>
#include <optional>

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLTableRecordOwner.h"
#include "platform/CodePage.h"
#include "platform/Format.h"

namespace qxl {

namespace {

std::string CheckedName(const TQXLTableListItem& Item) {
  return platform::AnsiToUtf8(std::string(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]));
}

void RenameItem(TQXLTableListItem& Item, const std::string& Name) {
  std::memset(Item.TableName, 0, sizeof Item.TableName);
  Item.TableName[0] = static_cast<std::uint8_t>(Name.size());
  std::memcpy(Item.TableName + 1, Name.data(), Name.size());
}

// The name of the listed table of that ID, other than Item; empty if none.
std::string ListedNameOf(const std::vector<TQXLTableListItem>& Listed, std::int32_t TableID,
                         const TQXLTableListItem& Item) {
  for (const TQXLTableListItem& Other : Listed)
    if (Other.TableID == TableID && IsSoundTableName(Other) && CheckedName(Other) != CheckedName(Item))
      return CheckedName(Other);
  return {};
}

}  // namespace

void CheckItemsAgainstPages(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                            const std::vector<TQXLTableListItem>& Listed, std::vector<TQXLTableListItem>& Items,
                            TQXLRepairTexts& Lines) {
  for (TQXLTableListItem& Item : Items) {
    const std::optional<std::int32_t> Owner = TableRecordOwner(PageManager, Headers, Item.MetaDataFilePageNo);
    if (!Owner || *Owner == Item.TableID) continue;
    const std::string Listed0 = CheckedName(Item);
    const std::string Other = ListedNameOf(Listed, *Owner, Item);
    // Which entry of the two is right the pages cannot say: the table comes
    // back under a name of neither, that says where its files start.
    const std::string Name = "Unlisted_Table_" + std::to_string(Item.MetaDataFilePageNo);
    Lines.push_back(TQXLRepairText(RepairLine("OtherTablesID"), Listed0, Item.TableID, *Owner,
                                     Other.empty() ? std::string() : ", that of table '" + Other + "'", Name, Listed0));
    Item.TableID = *Owner;
    RenameItem(Item, Name);
  }
}

}  // namespace qxl
