#pragma once
// The tables a repair's log says it gave back from their definitions, no
// readable entry of the table list naming them: those of a create or drop
// that a killed process cut short come back too, beside the tables the list
// names, so a test of a kill takes them apart from the tables it judges.
#include <regex>
#include <set>
#include <string>

namespace qxl::testsupport {

inline std::set<std::string> TablesGivenBackFromDefinitions(const std::string& Log) {
  static const std::regex Line(
      "Table list: no entry that could be read names the table whose metadata file starts on page [0-9]+; it was "
      "given back as '([^']+)'");
  std::set<std::string> Names;
  for (std::sregex_iterator It(Log.begin(), Log.end(), Line), End; It != End; ++It) Names.insert((*It)[1].str());
  return Names;
}

}  // namespace qxl::testsupport
