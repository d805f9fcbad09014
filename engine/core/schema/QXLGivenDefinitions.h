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

// One try of a definition given on the record pages of a table ID that no
// entry gives: the salvage gave those pages back under Name (UTF-8, as taken:
// the definition's own name, numbered where the definition is tried on
// several IDs), with the definition the program gives as Definition.
struct TQXLGivenTrial {
  std::int32_t TableID = 0;
  std::string Name;
  std::string Definition;
  // The definition's key among those given.
  std::string Key;
};

// Tries that share a table ID or a definition, each linked to the others by
// such a chain: decided together by the rebuild once each was copied. A
// table ID comes back under a definition only where that definition alone
// holds for its rows and holds for no other table ID's.
struct TQXLGivenAlternatives {
  std::vector<TQXLGivenTrial> Trials;
};

// Names as lines say them: 'A' and 'B', or 'A', 'B' and 'C'.
inline std::string SaidNames(const std::vector<std::string>& Names) {
  std::string Said;
  for (std::size_t i = 0; i < Names.size(); ++i)
    Said += (i == 0 ? "" : i + 1 == Names.size() ? " and " : ", ") + ("'" + Names[i] + "'");
  return Said;
}

// What a repairing open found of a table against the definition given for
// it: Given where the table has that definition (none of its own could be
// read); Fault, what the file holds of the table that the definition does
// not meet, empty where nothing did not; CountersChecked, whether its own
// stored counters were read, one for each field of the definition;
// CountersRaised, whether a key of its rows lay above one of them (as an
// UPDATE of a key leaves it), which was raised to it; IndexPagesChecked, how
// many index pages the file holds of the table, each of which holds the keys
// its rows give under the definition.
struct TQXLGivenCheck {
  bool Given = false;
  std::string Fault;
  bool CountersChecked = false;
  bool CountersRaised = false;
  std::int32_t IndexPagesChecked = 0;
  // What of the definition the file cannot check, as a line names it: the
  // types and names of the fields that no index whose pages were checked
  // covers ("the types and names of its fields 'A' and 'B', which ..."), and
  // the names of those it covers, whose bytes alone its pages check; empty
  // for a definition without fields.
  std::string Unchecked;
};

}  // namespace qxl
