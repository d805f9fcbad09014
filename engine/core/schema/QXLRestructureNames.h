#pragma once
// The names a restructure in the database file gives its tables on the way:
// the new table fills under one ("NEW_<table>_{GUID}") until it takes the
// table's name, and the old one gives the name up for another
// ("OLD_<table>_{GUID}") before it is dropped. A table's definition keeps the
// name it was made under, so a restructured table's definition keeps the
// new table's.
//
// Thread rule: pure functions.
#include <optional>
#include <string>

namespace qxl {

struct TRestructureNames {
  std::string Filling;   // the new table's until it takes the table's name
  std::string Replaced;  // the old table's once it gave the name up
};

// Names of one restructure of TableName, unique to it.
TRestructureNames NewRestructureNames(const std::string& TableName);

// Whether Name is one that NewRestructureNames gives.
bool IsRestructureLeftover(const std::string& Name);

// Whether Name is a Replaced name of NewRestructureNames.
bool IsReplacedName(const std::string& Name);

// The table a restructure's name is of; Name itself where it is none.
std::string TableOfRestructureName(const std::string& Name);

}  // namespace qxl
