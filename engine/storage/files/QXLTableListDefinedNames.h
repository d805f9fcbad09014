#pragma once
// The step of the table list's salvage that gives a table taken from an
// entry the name its definition keeps, the name the table was made under,
// where the entry's name does not vouch for the table: a name that cannot be
// read, or one on a page of an encrypted list whose check value fails from
// the damage on. Such a page's data is chained, each block decrypted against
// every block before it, so bytes overwritten garble the rest of the page
// (noise that may pass for a name) and leave every byte before them whole:
// an entry whose files and ID check ends where the page is still whole, and
// every entry before it on that page was read whole and keeps its name. One
// that lies across the end of such a page, its files on the next, cannot be
// vouched for by them.
// A definition's name is given only where no table taken has it and no entry
// left out whose name was read whole holds it, after every entry is taken: a
// name read whole is never taken or moved, whether its table was taken or
// not (the table given back from its definition takes it later), and a name
// given up is free for a later entry.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLTornListPages;

// What a line says of a name its definition keeps.
extern const char* const DefinitionNameSaid;

// The items taken from the list's entries, in the order taken, and which of
// them were read whole.
class TQXLWholeEntries {
public:
  TQXLWholeEntries(const TQXLTornListPages& Torn, std::int64_t DataSize) : LTorn(Torn), FDataSize(DataSize) {}

  // The next item taken, from the list's bytes [At, At + Count).
  void Taken(std::int64_t At, std::int32_t Count);
  // The Index-th item taken names files whose records carry another ID.
  void Failed(std::size_t Index);
  // Whether the Index-th item's bytes, on every page of the list whose check
  // value fails, end before the end of an item on that page that checks.
  bool Whole(std::size_t Index) const;

private:
  struct TBytes {
    std::int64_t At, End;
    bool Checks;
  };
  const TQXLTornListPages& LTorn;
  std::int64_t FDataSize;
  std::vector<TBytes> FItems;
};

// An entry whose name cannot be read: the line of the salvage's lines that
// says so, and the entry's number that line gives.
struct TQXLUnreadableName {
  std::size_t Line;
  std::int32_t Entry;
};

// Each item of Doubtful (its index in Items, and the line of Lines that says
// its name cannot be read, if any) renamed to the name its definition keeps
// where no name of Names or Claimed (upper-cased) has it, each said; the
// indices renamed.
std::vector<std::size_t> NameByDefinitions(TQXLDiskPageManager& PageManager,
                                           const std::map<std::size_t, std::optional<TQXLUnreadableName>>& Doubtful,
                                           std::vector<TQXLTableListItem>& Items, std::set<std::string>& Names,
                                           const std::set<std::string>& Claimed, TQXLRepairTexts& Lines);

}  // namespace qxl
