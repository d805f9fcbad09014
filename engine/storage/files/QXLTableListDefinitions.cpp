#include "engine/storage/files/QXLTableListDefinitions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLRestructureNames.h"
#include "engine/storage/files/QXLLeftOverCounters.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "platform/CaseMap.h"

namespace qxl {

namespace {

// A table left over, as its definition and pages give it.
struct TCandidate {
  std::int32_t MetadataPageNo = -1;
  TQXLStoredTableDefinition Definition;
  std::optional<std::int32_t> Owner;
  std::optional<std::int64_t> Rows;
  // Its record pages carry no ID that is certainly its own.
  bool RowsUnknown = false;
  // Its ID is the one its records carry, not one made for it.
  bool OwnerFromRecords = false;
};

// Whether the counters are ones the table's own file could hold now.
bool Fits(const TCandidate& Table, const TQXLStoredCounters& Counters) {
  return Table.Rows && Counters.RecordCount == *Table.Rows && HasShapeOf(Counters, Table.Definition.Counters);
}

// For each table, the most-updated file that fits it and no other table,
// where that table is the only one it fits; -1 where there is none.
std::vector<std::int32_t> PairCounters(TQXLDiskPageManager& PageManager, const std::vector<TCandidate>& Tables,
                                       const std::set<std::int32_t>& MostUpdated) {
  std::map<std::int32_t, std::vector<std::size_t>> FitsOf;  // page: the tables it fits
  std::vector<std::vector<std::int32_t>> FitFor(Tables.size());
  for (const std::int32_t PageNo : MostUpdated) {
    const std::optional<TQXLStoredCounters> Counters = ReadStoredCounters(PageManager, PageNo);
    if (!Counters) continue;
    for (std::size_t t = 0; t < Tables.size(); ++t)
      if (Fits(Tables[t], *Counters)) {
        FitsOf[PageNo].push_back(t);
        FitFor[t].push_back(PageNo);
      }
  }
  std::vector<std::int32_t> Pages(Tables.size(), -1);
  for (std::size_t t = 0; t < Tables.size(); ++t)
    if (FitFor[t].size() == 1 && FitsOf[FitFor[t][0]].size() == 1) Pages[t] = FitFor[t][0];
  return Pages;
}

// The tables left over whose definitions read and whose IDs are their own:
// the one their records carry, or, for a table without records, one no
// other table has. Records that carry the ID of a table taken, or of
// another table left over, may be either's: neither is taken.
std::vector<TCandidate> Candidates(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                   const std::vector<TQXLTableListItem>& Taken,
                                   const std::set<std::int32_t>& Metadata) {
  std::vector<TCandidate> Read;
  std::map<std::int32_t, std::int32_t> OwnerCount;
  for (const TQXLTableListItem& Item : Taken) ++OwnerCount[std::int32_t{Item.TableID}];
  for (const std::int32_t PageNo : Metadata) {
    std::optional<TQXLStoredTableDefinition> Definition = ReadStoredTableDefinition(PageManager, PageNo);
    if (!Definition) continue;
    TCandidate Table;
    Table.MetadataPageNo = PageNo;
    Table.Definition = std::move(*Definition);
    // The ID the first listed record page in use carries: the index is read
    // once, for the rows and the owner alike.
    const std::optional<TQXLListedRows> Listed = ListedRows(PageManager, Headers, Table.Definition.RecordIndexRoot);
    if (Listed) {
      Table.Rows = Listed->Rows;
      Table.Owner = Listed->Owner;
    }
    // Without its index, or with none of the pages it lists a record page,
    // the rows its pages may hold cannot be told from another table's.
    Table.RowsUnknown = !Listed || (Listed->Rows > 0 && !Table.Owner);
    if (Table.Owner) ++OwnerCount[*Table.Owner];
    Read.push_back(std::move(Table));
  }
  std::int32_t Next = OwnerCount.empty() ? 0 : OwnerCount.rbegin()->first + 1;
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount(); ++PageNo)
    if (Headers.IsInUse(PageNo, ptTableRecord)) Next = std::max(Next, Headers.Header(PageNo).ObjectID + 1);
  std::vector<TCandidate> Own;
  for (TCandidate& Table : Read) {
    if (Table.Owner && OwnerCount[*Table.Owner] > 1) continue;
    Table.OwnerFromRecords = Table.Owner.has_value();
    if (!Table.Owner) Table.Owner = Next++;
    Own.push_back(std::move(Table));
  }
  return Own;
}

std::string Upper(const std::string& AnsiName) { return platform::UpperCaseAscii(AnsiName); }

std::string ListedName(const TQXLTableListItem& Item) {
  return std::string(reinterpret_cast<const char*>(Item.TableName) + 1, Item.TableName[0]);
}

// The names of entries read whole as far as their table IDs, each for the
// table whose records carry that ID, where no table taken has it: empty for
// a table none names.
std::vector<std::string> NamesByEntries(const std::vector<TCandidate>& Tables,
                                        const std::vector<TQXLTableListItem>& NamedOnly,
                                        std::set<std::string>& TakenNames) {
  std::vector<std::string> Names(Tables.size());
  for (const TQXLTableListItem& Entry : NamedOnly) {
    const std::string Name = ListedName(Entry);
    const auto Owner = std::find_if(Tables.begin(), Tables.end(), [&](const TCandidate& Table) {
      return Table.OwnerFromRecords && *Table.Owner == Entry.TableID;
    });
    if (Owner == Tables.end() || TakenNames.count(Upper(Name))) continue;
    std::string& Given = Names[static_cast<std::size_t>(Owner - Tables.begin())];
    if (!Given.empty()) continue;
    Given = Name;
    TakenNames.insert(Upper(Name));
  }
  return Names;
}

// Each table's name: the one an entry read whole as far as its ID gives it,
// else its definition's where no table taken has it, no entry read whole
// holds it and no other table left over keeps it too, else its metadata
// page's.
void NameTables(const std::vector<TCandidate>& Tables, const std::vector<TQXLTableListItem>& Taken,
                const std::vector<TQXLTableListItem>& NamedOnly, std::vector<TQXLDefinedTable>& Found) {
  std::set<std::string> TakenNames;
  for (const TQXLTableListItem& Item : Taken) TakenNames.insert(Upper(ListedName(Item)));
  const std::vector<std::string> ByEntries = NamesByEntries(Tables, NamedOnly, TakenNames);
  // A name read whole is its entry's table's even where no table here is
  // that entry's: no definition takes it.
  for (const TQXLTableListItem& Entry : NamedOnly) TakenNames.insert(Upper(ListedName(Entry)));
  std::map<std::string, std::int32_t> Kept;
  for (std::size_t t = 0; t < Tables.size(); ++t)
    if (const std::string Name = DefinitionTableName(Tables[t].Definition); !Name.empty() && ByEntries[t].empty())
      ++Kept[Upper(Name)];
  for (std::size_t t = 0; t < Tables.size(); ++t) {
    Found[t].MadeByRestructure = IsRestructureLeftover(Tables[t].Definition.TableName);
    if (!ByEntries[t].empty()) {
      Found[t].NamedByEntry = true;
      SetItemName(Found[t].Item, ByEntries[t]);
      continue;
    }
    const std::string Name = DefinitionTableName(Tables[t].Definition);
    Found[t].NamedByDefinition = !Name.empty() && !TakenNames.count(Upper(Name)) && Kept[Upper(Name)] == 1;
    Found[t].NamedByRestructure = Found[t].NamedByDefinition && Found[t].MadeByRestructure;
    SetItemName(Found[t].Item,
                Found[t].NamedByDefinition ? Name : "Unlisted_Table_" + std::to_string(Tables[t].MetadataPageNo));
  }
}

}  // namespace

std::vector<TQXLDefinedTable> TablesFromDefinitions(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                                    const std::vector<TQXLTableListItem>& Taken,
                                                    TQXLLeftOverFiles& Files,
                                                    const std::vector<TQXLTableListItem>& NamedOnly) {
  const std::vector<TCandidate> Tables = Candidates(PageManager, Headers, Taken, Files.Metadata);
  const std::vector<std::int32_t> Counters = PairCounters(PageManager, Tables, Files.MostUpdated);
  std::vector<TQXLDefinedTable> Found(Tables.size());
  for (std::size_t t = 0; t < Tables.size(); ++t) {
    TQXLTableListItem& Item = Found[t].Item;
    Item = TQXLTableListItem{};
    Item.TableID = *Tables[t].Owner;
    Item.MetaDataFilePageNo = Tables[t].MetadataPageNo;
    Item.MostUpdatedFilePageNo = Counters[t];
    Item.LocksFilePageNo = Files.Locks.empty() ? -1 : *Files.Locks.begin();
    Found[t].RowsUnknown = Tables[t].RowsUnknown;
    // By value: the item's fields are packed.
    Files.Metadata.erase(std::int32_t{Item.MetaDataFilePageNo});
    Files.MostUpdated.erase(std::int32_t{Item.MostUpdatedFilePageNo});
    Files.Locks.erase(std::int32_t{Item.LocksFilePageNo});
  }
  NameTables(Tables, Taken, NamedOnly, Found);
  return Found;
}

}  // namespace qxl
