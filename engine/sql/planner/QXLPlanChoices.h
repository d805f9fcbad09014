#pragma once
// The choices a statement's plan made from what the tables hold (how each
// join runs: through which index of which side, or by merging), kept with a
// prepared statement so that its later runs build their operator trees from
// them instead of choosing again. The first plan chooses and records; a
// later plan replays the record join by join. The record goes with the
// statement's parse: a change of a table's definitions, a parameter value
// that has the text parsed again, a failed run or a new text make a new
// record, and so a new plan.
//
// Threads: shared by a kept parse and the copies that run it, all used by
// the thread that runs the statement.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/sql/operators/QXLJoinType.h"
#include "engine/sql/operators/join/QXLIndexJoinState.h"

namespace qxl {

class TQXLPlanChoices {
public:
  // The way one join runs: an index join as chosen, or (nullopt) a merge.
  using TJoinMethod = std::optional<TQXLIndexJoinChoice>;

  // A plan of the statement begins: it replays a complete record, else it
  // chooses (and counts as one more plan).
  void StartPlan();
  // The method of the plan's next join, of JoinType over KeyPairs key
  // pairs: the recorded one when replaying, else Choose's, recorded. A
  // record that does not fit the join (another shape) is given up from
  // there on: the plan chooses the rest.
  TJoinMethod NextJoin(TQXLJoinType JoinType, std::int32_t KeyPairs, const std::function<TJoinMethod()>& Choose);
  // The plan is complete: later plans replay it.
  void FinishPlan();

  // How many plans chose rather than replayed.
  std::int64_t Plans() const { return FPlans; }
  // The recorded methods, in the order the plan builds its joins.
  std::size_t JoinCount() const { return FJoins.size(); }
  const TJoinMethod& Join(std::size_t No) const { return FJoins[No].Method; }

private:
  struct TJoin {
    TQXLJoinType Type = ajtCross;
    std::int32_t KeyPairs = 0;
    TJoinMethod Method;
  };
  // Choosing from the join at FNext on; the record is cut there.
  void BeginChoosing();

  std::vector<TJoin> FJoins;
  std::size_t FNext = 0;
  bool FComplete = false;
  bool FChoosing = false;
  std::int64_t FPlans = 0;
};

}  // namespace qxl
