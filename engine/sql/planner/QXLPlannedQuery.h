#pragma once
// A query the planner can turn into a tree of relational operators, such as
// a derived table of FROM, planned inside the block that names it. The
// query statements implement it; the planner sees them only through it.
//
// Threads: as the statement's (the thread that runs it).
#include <memory>

namespace qxl {

class TQXLAO;
class TQXLCursor;
class TQXLDataSet;

class TQXLPlannedQuery {
public:
  virtual ~TQXLPlannedQuery() = default;
  // After planning: every condition found an operator to test it.
  virtual bool AllConditionsApplied() = 0;
  // Plans the query into a tree of operators without running it.
  virtual std::unique_ptr<TQXLAO> BuildAOTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                              TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) = 0;
};

}  // namespace qxl
