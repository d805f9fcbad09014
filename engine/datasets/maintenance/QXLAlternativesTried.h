#pragma once
// The tables a repair's salvage gave back under several given definitions
// for the record pages of one table ID (TQXLGivenAlternatives), one under
// each: every member is copied as any table with a given definition, and
// what its checks found is gathered here until each member of its group was
// tried. The group is decided then, at once: the one alone that held is
// kept; where none held, or several did (nothing in the file tells which is
// the table's), none is, and the rows stay in the damaged file.
// Thread rule: one rebuild's, on its thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/core/schema/QXLGivenDefinitions.h"

namespace qxl {

// What the copy of one member found.
struct TQXLAlternativeTried {
  // The copy's name in the new file.
  std::string KeptAs;
  // What did not hold; empty where every check did.
  std::string Fault;
  // Its rows as its repairing open counted them; -1 where they could not be.
  std::int64_t Rows = -1;
  // What its repairing open checked it against.
  TQXLGivenCheck Check;
  // What its repairing open said of it: said only where it is kept.
  TQXLRepairTexts OpenLines;
};

// The line of a table kept with the definition given for it, Rows of its
// record pages copied whole under it, and what else Check held it against.
TQXLRepairText GivenHeldLine(const std::string& Name, std::int64_t Rows, const TQXLGivenCheck& Check);

// What becomes of a group once each member was tried.
struct TQXLAlternativesDecision {
  // The copies (by their names in the new file) to drop: every member's but
  // the one kept.
  std::vector<std::string> Dropped;
  // The lines, in the order said.
  TQXLRepairTexts Lines;
};

class TQXLAlternativesTried {
public:
  TQXLAlternativesTried() = default;
  // Tables: the names the rebuild copies; a member it does not copy is no
  // member.
  TQXLAlternativesTried(const std::vector<TQXLGivenAlternatives>& Groups, const std::vector<std::string>& Tables);

  bool IsMember(const std::string& Name) const;
  bool WasTried(const std::string& Name) const;
  // Records what the copy of the member Name found, once; the decision of
  // its group where it was the last member tried.
  std::optional<TQXLAlternativesDecision> Tried(const std::string& Name, const TQXLAlternativeTried& Outcome);

private:
  struct TGroup {
    TQXLGivenAlternatives Members;
    std::map<std::string, TQXLAlternativeTried> Tried;
  };
  static TQXLAlternativesDecision Decide(const TGroup& Group);

  std::vector<TGroup> FGroups;
  // The group of each member, by its name.
  std::map<std::string, std::size_t> FGroupOf;
};

}  // namespace qxl
