// The plan of a query expression: its tree planned by the set-operation
// planner, then the ORDER BY of the whole. A kept statement's blocks make
// their choices once, through the statement's record of them.
#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/planner/QXLPlanChoices.h"
#include "engine/sql/planner/QXLSetOperationPlan.h"
#include "engine/sql/statements/QXLSQLSelect.h"
#include "engine/sql/statements/QXLSQLUnion.h"

namespace qxl {

std::unique_ptr<TQXLAO> TQXLSQLUnion::BuildAOTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                                  TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) {
  ResultDataset = Query;
  if (FPlanChoices) FPlanChoices->StartPlan();
  std::unique_ptr<TQXLAO> Tree = PlanQueryExpression(*FRootNode, FPlanChoices.get(), Query, RequestLive,
                                                     ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  ApplyOrderBy(*Tree);
  if (FPlanChoices) FPlanChoices->FinishPlan();
  return Tree;
}

}  // namespace qxl
