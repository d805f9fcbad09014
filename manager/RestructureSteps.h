#pragma once
// The four steps that bring the Clients table to the current structure: NULL
// names and extensions filled, then both columns made NOT NULL. Every new
// client is inserted without an extension, so a column that has no default
// gets one with its NOT NULL, or no client could be added afterwards; a
// default already there is kept (MODIFY keeps what it does not name).
// Thread rule: none (pure).
#include <string>
#include <vector>

namespace manager {

struct TRestructureStep {
  std::string Title;
  std::string Sql;
  // What the about page's copyright line shows once the step ran.
  std::string Progress;
};

std::vector<TRestructureStep> RestructureSteps(bool ExtensionHasDefault);

}  // namespace manager
