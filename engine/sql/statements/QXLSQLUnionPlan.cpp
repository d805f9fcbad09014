// The plan of a query expression: the walk of its tree, each block planned
// into its own tree, each set operation by the planner into a set operator
// over its two sides, then the ORDER BY of the whole. A kept statement's
// blocks make their choices once, through the statement's record of them.
#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/planner/QXLPlanChoices.h"
#include "engine/sql/planner/QXLSetOperationPlan.h"
#include "engine/sql/statements/QXLSQLSelect.h"
#include "engine/sql/statements/QXLSQLUnion.h"

namespace qxl {

std::unique_ptr<TQXLAO> TQXLSQLUnion::PlanNode(TQXLQueryExprNode& Node, TQXLDataSet* Query, bool RequestLive,
                                               TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                               bool AllowNotAppliedConditions) {
  if (Node.NodeType == qetSelect) {
    Node.SelectCommand->PlanWith(FPlanChoices.get());
    return Node.SelectCommand->BuildAOTree(Query, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  }
  std::unique_ptr<TQXLAO> Left = PlanNode(*Node.Left, Query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  std::unique_ptr<TQXLAO> Right =
      PlanNode(*Node.Right, Query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  const TQXLUnionType Type =
      Node.NodeType == qetUnion ? autUnion : Node.NodeType == qetExcept ? autExcept : autIntersect;
  return PlanSetOperation(std::move(Left), std::move(Right), Type, Node.Corresponding, Node.All,
                          Node.CorrespondingFields, ParentQueryAO, ParentCursor);
}

std::unique_ptr<TQXLAO> TQXLSQLUnion::BuildAOTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                                  TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) {
  ResultDataset = Query;
  if (FPlanChoices) FPlanChoices->StartPlan();
  std::unique_ptr<TQXLAO> Tree =
      PlanNode(*FRootNode, Query, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  ApplyOrderBy(*Tree);
  if (FPlanChoices) FPlanChoices->FinishPlan();
  return Tree;
}

}  // namespace qxl
