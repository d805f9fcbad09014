#pragma once
// Tables' definitions as a program that made them knows them, handed to a
// repair by table name: where a table's own definition cannot be read but
// its list entry and its record pages can, the repair gives the table back
// with the definition given under its name, once it has checked that the
// definition fits the table's record pages.
// Thread rule: values, read by one repair at a time.
#include <map>
#include <memory>
#include <string>

#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"

namespace qxl {

struct TQXLGivenDefinition {
  std::shared_ptr<const TQXLFieldDefs> Fields;
  std::shared_ptr<const TQXLIndexDefs> Indexes;
};

// By table name, upper-cased ASCII.
using TQXLGivenDefinitions = std::map<std::string, TQXLGivenDefinition>;

}  // namespace qxl
