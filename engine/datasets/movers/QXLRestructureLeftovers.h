#pragma once
// The names a restructure in the database file gives its tables on the way
// (the new table while it fills, the old one once replaced) and the clean-up
// of tables a restructure left under such names when its process died: each
// is either a new table that never took the name or an old one that already
// gave it up, so dropping it gives every table back as one whole step.
//
// Thread rule: the thread of the database component.
#include <string>

namespace qxl {

class TQXLDatabase;

struct TRestructureNames {
  std::string Filling;   // the new table's until it takes the table's name
  std::string Replaced;  // the old table's once it gave the name up
};

// Names of one restructure of TableName, unique to it.
TRestructureNames NewRestructureNames(const std::string& TableName);

// Whether Name is one that NewRestructureNames gives.
bool IsRestructureLeftover(const std::string& Name);

// Drops every table of Database under a restructure's name. Only for a
// database component that has its file to itself (no other connection can
// be restructuring): a table it cannot drop stays, for the next time.
void DropRestructureLeftovers(TQXLDatabase& Database);

}  // namespace qxl
