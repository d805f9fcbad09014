#pragma once
// The tries of given definitions on the record pages of table IDs no entry
// gives (TQXLGivenAlternatives): each try is a table the salvage gave back,
// copied as any table with a given definition, and what its checks found is
// gathered here until each try of its group was copied. The group is decided
// then, at once: a table ID comes back under the one definition alone that
// held for its rows, where that definition held for no other table ID's; the
// other copies are dropped, and their rows stay in the damaged file, said
// with their table IDs and counts.
// Thread rule: one rebuild's, on its thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/core/schema/QXLGivenDefinitions.h"

namespace qxl {

// What the copy of one try found.
struct TQXLAlternativeTried {
  // The copy's name in the new file.
  std::string KeptAs;
  // What did not hold; empty where every check did.
  std::string Fault;
  // Its rows as its repairing open counted them; -1 where they could not be.
  std::int64_t Rows = -1;
  // What its repairing open checked it against.
  TQXLGivenCheck Check;
  // What its repairing open and its copy said of it: said only where it is kept.
  TQXLRepairTexts OpenLines;
  TQXLRepairLog CopyLines;
};

// The lines of a table kept with the definition given for it, Rows of its
// record pages copied under it, what else Check held it against, and the
// values its copy lost with their pages (Copied).
TQXLRepairLog GivenHeldLines(const std::string& Name, std::int64_t Rows, const TQXLGivenCheck& Check,
                             const TQXLRepairLog& Copied);

// What becomes of a group once each try was copied.
struct TQXLAlternativesDecision {
  // The copies (by their names in the new file) to drop: every try's but
  // the ones kept.
  std::vector<std::string> Dropped;
  // The copies kept under a name other than their definition's: by their
  // names in the new file, the definition's name each takes.
  std::map<std::string, std::string> Renamed;
  // The lines, in the order said.
  TQXLRepairLog Lines;
};

class TQXLAlternativesTried {
public:
  TQXLAlternativesTried() = default;
  // Tables: the names the rebuild copies; a try it does not copy is none.
  TQXLAlternativesTried(const std::vector<TQXLGivenAlternatives>& Groups, const std::vector<std::string>& Tables);

  bool IsMember(const std::string& Name) const;
  bool WasTried(const std::string& Name) const;
  // Records what the copy of the try Name found, once; the decision of its
  // group where it was the last of it copied.
  std::optional<TQXLAlternativesDecision> Tried(const std::string& Name, const TQXLAlternativeTried& Outcome);

private:
  struct TGroup {
    TQXLGivenAlternatives Members;
    std::map<std::string, TQXLAlternativeTried> Tried;
  };
  static TQXLAlternativesDecision Decide(const TGroup& Group);

  std::vector<TGroup> FGroups;
  // The group of each try, by its name.
  std::map<std::string, std::size_t> FGroupOf;
};

}  // namespace qxl
