#pragma once
// The plan of a query expression's set operations: the walk of its tree,
// each SELECT block planned into its own tree (through the kept statement's
// record of choices, when there is one) and each set operation into the set
// operator (UNION, EXCEPT or INTERSECT; ALL or not; CORRESPONDING, with or
// without BY names) over the planned trees of its two sides. Stateless.
//
// Threads: as the statement planned (the thread that runs it).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/operators/QXLAOUnion.h"

namespace qxl {

class TQXLAO;
class TQXLCursor;
class TQXLDataSet;
class TQXLPlanChoices;

enum TQXLQueryExprType : std::uint8_t { qetSelect, qetUnion, qetExcept, qetIntersect };

// ByNames empty: CORRESPONDING without BY (or no CORRESPONDING).
std::unique_ptr<TQXLAO> PlanSetOperation(std::unique_ptr<TQXLAO> Left, std::unique_ptr<TQXLAO> Right,
                                         TQXLUnionType Type, bool Corresponding, bool All,
                                         const std::vector<std::string>& ByNames, TQXLAO* ParentQueryAO,
                                         TQXLCursor* ParentCursor);

// The tree of Node, a node of the statement's parse: NodeType, its block
// (SelectCommand, a plan of a SELECT block that builds its own tree) or its
// two sides (Left, Right) with the set operation's options (All,
// Corresponding, CorrespondingFields). The sides of a set operation are
// planned as live views, as the set operator reads them.
template <class TNode>
std::unique_ptr<TQXLAO> PlanQueryExpression(TNode& Node, TQXLPlanChoices* Choices, TQXLDataSet* Query,
                                            bool RequestLive, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                            bool AllowNotAppliedConditions) {
  if (Node.NodeType == qetSelect) {
    Node.SelectCommand->PlanWith(Choices);
    return Node.SelectCommand->BuildAOTree(Query, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  }
  std::unique_ptr<TQXLAO> Left =
      PlanQueryExpression(*Node.Left, Choices, Query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  std::unique_ptr<TQXLAO> Right =
      PlanQueryExpression(*Node.Right, Choices, Query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  const TQXLUnionType Type =
      Node.NodeType == qetUnion ? autUnion : Node.NodeType == qetExcept ? autExcept : autIntersect;
  return PlanSetOperation(std::move(Left), std::move(Right), Type, Node.Corresponding, Node.All,
                          Node.CorrespondingFields, ParentQueryAO, ParentCursor);
}

}  // namespace qxl
