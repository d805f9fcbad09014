/*
 * Builds a cursor's search plan and prices it. Plan gathers every restriction on the cursor into
 * scan conditions, turns expressions into index bounds and intersects the bounds of each index. It
 * then picks the range to walk and names the walk by comparing the chosen index with the cursor's
 * order index. EstimateRows later fills in the plan's row figure and keeps it for later calls.
 */
#include "engine/core/search/QXLSearchPlanner.h"

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/search/QXLExtractedConditions.h"

namespace qxl {

std::unique_ptr<TQXLSearchPlan> TQXLSearchPlanner::Plan(TQXLCursor* Cursor, TQXLBaseExpression* SearchExpression,
                                                        const TQXLScanSearchCondition* KeyCondition, bool Restart,
                                                        bool GoForward) {
  auto plan = std::make_unique<TQXLSearchPlan>();
  plan->GoForward = GoForward;
  plan->OrderIndexID = Cursor->IndexID();
  const std::int32_t session = Cursor->SessionID();
  TQXLScanSearchConditionArray& conditions = plan->Conditions;
  FTable.AddCursorScanConditions(Cursor, conditions, KeyCondition, SearchExpression, GoForward);
  TQXLBaseIndexManager* indexes = FTable.IndexManager();
  conditions.CreateIndexScanConditionsFromExpressions(indexes ? &indexes->IndexDefs() : nullptr, session);
  bool isEmptyRange = false;
  FTable.MergeScanConditions(conditions, isEmptyRange);
  // Bounds that cannot both hold leave nothing to find: the plan returns before any range is
  // chosen, its estimate already zero, so EstimateRows answers without opening an index.
  if (isEmptyRange) {
    plan->EstimatedRows = 0;
    return plan;
  }
  std::int32_t start = -1;
  std::int32_t end = -1;
  FTable.ChooseScanConditions(session, conditions, plan->OrderIndexID, Cursor->CurrentRecordID(), Restart, GoForward,
                              &Cursor->FilterRecordEvent(), start, end);
  // Runs after the choice because start and end tell which bounds built from expressions the
  // chosen range uses.
  conditions.RemoveUnusedConditionsCreatedFromExpressions(start, end);
  plan->ScanConditionNo = start;
  plan->ScanEndConditionNo = end;
  {
    // What the chosen range settles is taken out of the expressions only
    // while the walk runs; what remains is judged the same way.
    TQXLExtractedConditions extracted(conditions, start, end);
    plan->HasResidual = FTable.HasRemainingConditions(conditions, start, end, &Cursor->FilterRecordEvent());
  }
  // -1 means no index range was chosen, so no index is named and the whole table is walked.
  if (start == -1) {
    plan->Strategy = ssFullScan;
    return plan;
  }
  // The strategy follows the same tests as FindRecordByScanConditions. With no order index, the
  // range is walked in physical order. With the order index's own range, it is walked directly.
  // Any other index's range is placed in the order index.
  plan->IndexID = conditions.Item(start)->IndexID;
  if (plan->OrderIndexID == -1)
    plan->Strategy = ssIndexRangeInPhysicalOrder;
  else if (plan->IndexID == plan->OrderIndexID)
    plan->Strategy = ssOrderIndexRange;
  else
    plan->Strategy = ssOtherIndexRange;
  return plan;
}

double TQXLSearchPlanner::EstimateRows(std::int32_t SessionID, TQXLSearchPlan& Plan) {
  // A figure already set, by an empty range or by an earlier call, is returned as it is.
  if (Plan.EstimatedRows >= 0) return Plan.EstimatedRows;
  TQXLBaseRecordManager* records = FTable.RecordManager();
  const std::int64_t count = records ? records->RecordCount() : 0;
  if (Plan.Strategy == ssFullScan || !FTable.IndexManager()) {
    Plan.EstimatedRows = static_cast<double>(count);
    return Plan.EstimatedRows;
  }
  TQXLIndex* index = FTable.IndexManager()->OpenIndex(Plan.IndexID);
  TQXLScanSearchCondition* start = Plan.StartCondition();
  TQXLScanSearchCondition* end = Plan.EndCondition();
  // With no end bound, the start bound is passed as both ends of the range.
  Plan.EstimatedRows = static_cast<double>(index->GetApproxRangeRecordCount(SessionID, count, start, end ? end : start));
  return Plan.EstimatedRows;
}

}  // namespace qxl
