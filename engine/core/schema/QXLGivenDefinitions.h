#pragma once
// Tables' definitions as a program that made them knows them, handed to a
// repair by table name: where a table's own definition cannot be read but
// its list entry can, the repair tries the definition given under its name
// against everything the file still holds of the table (its record pages'
// layout, every row copied whole with no key given twice, its stored
// counters) and gives the table back with it only where all of that holds;
// a table with no row left comes back empty from it.
// Thread rule: values, read by one repair at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"

namespace qxl {

struct TQXLGivenDefinition {
  std::shared_ptr<const TQXLFieldDefs> Fields;
  std::shared_ptr<const TQXLIndexDefs> Indexes;
  // The table's name as the program spells it (UTF-8); empty: the key's.
  // A table found by its rows alone comes back under it.
  std::string Name{};
};

// By table name, upper-cased ASCII.
using TQXLGivenDefinitions = std::map<std::string, TQXLGivenDefinition>;

// The record pages of one table ID that no entry gives, which read as
// records of several definitions given: the salvage gave each back under
// its own name (Names, UTF-8, as taken), and the rebuild keeps the one alone
// whose checks hold for every row, else none.
struct TQXLGivenAlternatives {
  std::int32_t TableID = 0;
  std::vector<std::string> Names;
};

// The names of a group as its lines say them: 'A' and 'B', or 'A', 'B' and 'C'.
inline std::string SaidNames(const TQXLGivenAlternatives& Group) {
  std::string Said;
  for (std::size_t i = 0; i < Group.Names.size(); ++i)
    Said += (i == 0 ? "" : i + 1 == Group.Names.size() ? " and " : ", ") + ("'" + Group.Names[i] + "'");
  return Said;
}

// What a repairing open found of a table against the definition given for
// it: Given where the table has that definition (none of its own could be
// read); Fault, what the file holds of the table that the definition does
// not meet, empty where nothing did not; CountersChecked, whether its own
// stored counters were read and every key of its rows lies below them;
// IndexPagesChecked, how many index pages the file holds of the table, each
// of which holds the keys its rows give under the definition.
struct TQXLGivenCheck {
  bool Given = false;
  std::string Fault;
  bool CountersChecked = false;
  std::int32_t IndexPagesChecked = 0;
};

}  // namespace qxl
