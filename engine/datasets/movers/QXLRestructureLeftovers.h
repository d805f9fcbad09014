#pragma once
// The clean-up of tables a restructure in the database file left under the
// names it gives its tables on the way (QXLRestructureNames) when its
// process died: each
// is either a new table that never took the name or an old one that already
// gave it up, so dropping it gives every table back as one whole step.
//
// Thread rule: the thread of the database component.
#include <string>
#include <vector>

#include "engine/core/schema/QXLRestructureNames.h"

namespace qxl {

class TQXLDatabase;

// A table that a copy of the database keeps, and the name it takes there.
struct TKeptTable {
  std::string Name;
  std::string KeptAs;
};

// The tables of the list Names that a copy keeps: every table but a
// restructure's leftovers, and an old table set aside under a leftover name
// whose own name no table has any more, under its own name. (A restructure
// renames both tables in one commit; a file whose list was torn by an
// earlier version may still hold such a table.)
std::vector<TKeptTable> TablesKept(const std::vector<std::string>& Names);

// Tidies the tables of Database under a restructure's names: an old table
// whose own name no table has takes it back, and a leftover is dropped only
// while the table under its own name opens. Only for a database component
// that has its file to itself (no other connection can be restructuring): a
// table it cannot rename or drop stays, for the next time or a repair.
void DropRestructureLeftovers(TQXLDatabase& Database);

}  // namespace qxl
