#pragma once
// How a join of two planned inputs runs: through an index of its inner table
// when one has the join's key columns as its leading columns (INNER and
// LEFT), else by sorting and merging both inputs. For an INNER join the side
// joined on its unique key is sought, never driving; between two sides that
// both have such an index the one estimated larger is sought. A plan kept
// for later runs (TQXLPlanChoices) makes that choice once.
//
// Threads: as the statement that plans.
#include <memory>
#include <optional>

#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/operators/QXLJoinType.h"
#include "engine/sql/operators/join/QXLIndexJoinState.h"

namespace qxl {

class TQXLAOJoin;
class TQXLExpression;
class TQXLPlanChoices;

// The join operator over Left and Right, its method chosen, or taken from
// Choices when they replay a plan (null: chosen for this run only).
std::unique_ptr<TQXLAO> PlanJoinOperator(std::unique_ptr<TQXLAO> Left, std::unique_ptr<TQXLAO> Right,
                                         TQXLJoinType JoinType, bool IsNatural, const TQXLFields& FieldList1,
                                         const TQXLFields& FieldList2, std::unique_ptr<TQXLExpression> JoinCondition,
                                         TQXLPlanChoices* Choices = nullptr);

// The index join that serves Join, if one does (nullopt: it merges).
std::optional<TQXLIndexJoinChoice> ChooseIndexJoin(const TQXLAOJoin& Join);

// Turns Join into an index join where an index serves; else it stays a
// merge join. Before the join executes.
void ChooseJoinMethod(TQXLAOJoin& Join);

}  // namespace qxl
