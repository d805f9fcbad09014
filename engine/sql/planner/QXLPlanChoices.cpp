#include "engine/sql/planner/QXLPlanChoices.h"

namespace qxl {

void TQXLPlanChoices::StartPlan() {
  FNext = 0;
  FChoosing = false;
  // A plan that never finished (it failed) left a record that may be partial.
  if (!FComplete) BeginChoosing();
  FComplete = false;
}

void TQXLPlanChoices::BeginChoosing() {
  if (FChoosing) return;
  FChoosing = true;
  FJoins.resize(FNext);
  ++FPlans;
}

TQXLPlanChoices::TJoinMethod TQXLPlanChoices::NextJoin(TQXLJoinType JoinType, std::int32_t KeyPairs,
                                                       const std::function<TJoinMethod()>& Choose) {
  if (!FChoosing) {
    if (FNext < FJoins.size() && FJoins[FNext].Type == JoinType && FJoins[FNext].KeyPairs == KeyPairs)
      return FJoins[FNext++].Method;
    BeginChoosing();
  }
  TJoin Join;
  Join.Type = JoinType;
  Join.KeyPairs = KeyPairs;
  Join.Method = Choose();
  FJoins.push_back(Join);
  ++FNext;
  return Join.Method;
}

void TQXLPlanChoices::FinishPlan() {
  // A replay that built fewer joins than recorded met another shape: the
  // record is cut to what this plan used, which it counts as its own choice.
  if (!FChoosing && FNext != FJoins.size()) BeginChoosing();
  FJoins.resize(FNext);
  FComplete = true;
}

}  // namespace qxl
