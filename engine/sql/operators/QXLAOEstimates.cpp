// What the planner asks of an operator before it runs: how many rows it is
// expected to give, and whether it can hand them on without a result table.
#include <algorithm>
#include <mutex>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/search/QXLSearchPlanner.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/operators/QXLAO.h"

namespace qxl {

namespace {

// The rows of a table component's view: its record count when nothing
// restricts it (kept by the table, read without a scan), else the search
// planner's estimate of the range its walk reads.
double TableEstimate(TQXLTable& Table) {
  TQXLCursor* Cursor = Table.Active() ? Table.Handle() : nullptr;
  if (!Cursor) return 0;
  TQXLTableData* Data = Cursor->TableData();
  if (!Cursor->IsViewRestricted() || !Data || !Data->DatabaseData()) return static_cast<double>(Table.RecordCount());
  std::lock_guard Guard(Data->DatabaseData()->CriticalSection());
  TQXLSearchPlanner Planner(*Data);
  std::unique_ptr<TQXLSearchPlan> Plan = Planner.Plan(Cursor, nullptr, nullptr, true, true);
  return Planner.EstimateRows(Cursor->SessionID(), *Plan);
}

}  // namespace

double TQXLAO::EstimatedRows() {
  if (FIsAOTable) return FResultDataset ? TableEstimate(*FResultDataset) : 0;
  if (FIsMaterialized && FResultDataset && FResultDataset->Active())
    return static_cast<double>(FResultDataset->RecordCount());
  const double Left = FLeftAO ? FLeftAO->EstimatedRows() : 0;
  const double Right = FRightAO ? FRightAO->EstimatedRows() : 0;
  return std::max(Left, Right);
}

bool TQXLAO::CanStream() const {
  if (FIsAOTable || FIsRootAO) return false;
  if (FDistinctApplied || FTopRowCount >= 0 || FFirstRowNo >= 0 || !FResultTableName.empty()) return false;
  if (!FResultIndexFieldsList.empty()) return false;
  return !FFilterExpr || TestsFilterWhileStreaming();
}

}  // namespace qxl
