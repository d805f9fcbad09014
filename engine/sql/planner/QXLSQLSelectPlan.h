#pragma once
// The plan of one SELECT block: its clauses (select list, FROM references,
// conditions, grouping, TOP, DISTINCT) and their plan into a tree of
// relational operators. Planning decides where each part of WHERE is
// tested, where a projection or a grouping goes, and whether the result
// stays a live view of one table. The statement that parses the block
// derives from it and gives what planning needs of a statement: a table of
// FROM opened as its statements open tables, and the ORDER BY of the block.
//
// Threads: part of one statement, used by the thread that runs it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/nodes/QXLSelectListItem.h"
#include "engine/sql/planner/QXLTableReference.h"

namespace qxl {

class TQXLAO;
class TQXLCursor;
class TQXLDatabase;
class TQXLDataSet;
class TQXLExpression;
class TQXLPlanChoices;
class TQXLTable;

class TQXLSelectPlan {
public:
  bool Distinct = false;
  std::int32_t TopRowCount = -1;
  std::int32_t FirstRowNo = -1;
  // The select list is a lone "*".
  bool AllFields = false;
  std::vector<TQXLSelectListItem> SelectList;
  std::vector<std::unique_ptr<TQXLTableReference>> FromTables;
  std::unique_ptr<TQXLExpression> SearchCondition;
  std::vector<TQXLSelectListItem> GroupByFields;
  std::unique_ptr<TQXLExpression> HavingCondition;

  // The choices of a kept statement's plan that this block's joins replay
  // or record, in the order it builds them; null: chosen for this run.
  void PlanWith(TQXLPlanChoices* Choices) { LPlanChoices = Choices; }

protected:
  TQXLSelectPlan();
  virtual ~TQXLSelectPlan();
  TQXLSelectPlan(const TQXLSelectPlan&) = delete;
  TQXLSelectPlan& operator=(const TQXLSelectPlan&) = delete;

  // After PlanTree: every condition found an operator to test it.
  bool ConditionsApplied();
  // Copies of the parsed clauses into Copy, which has none yet; false when
  // one cannot be copied (a derived table, an expression that cannot).
  // Planning takes the clauses apart, so a block kept for later runs plans
  // such a copy each time.
  bool ClonePlanInto(TQXLSelectPlan& Copy) const;
  // The block's tree of operators, not yet run.
  std::unique_ptr<TQXLAO> PlanTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                   TQXLCursor* ParentCursor, bool AllowNotAppliedConditions);

  // The table a FROM reference names, opened for Query (with the database
  // component made for another database file, else null).
  virtual void OpenFromTable(TQXLDataSet* Query, const TQXLTableReference& Reference, std::unique_ptr<TQXLTable>& Table,
                             std::unique_ptr<TQXLDatabase>& Database) = 0;
  // Sets the block's ORDER BY on the tree's top operator.
  virtual void PlanOrderBy(TQXLAO& Tree) = 0;

private:
  std::unique_ptr<TQXLAO> PlanSource(TQXLDataSet* Query, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                     bool AllowNotAppliedConditions);
  std::unique_ptr<TQXLAO> PlanReference(TQXLTableReference& Reference, TQXLDataSet* Query, TQXLAO* ParentQueryAO,
                                        TQXLCursor* ParentCursor, bool AllowNotAppliedConditions);
  std::unique_ptr<TQXLAO> PlanJoin(TQXLTableReference& Reference, TQXLDataSet* Query, TQXLAO* ParentQueryAO,
                                   TQXLCursor* ParentCursor, bool AllowNotAppliedConditions);

  // The steps of PlanTree, in its order; each takes the tree so far and
  // puts its operator on top when the block needs one.
  // Grouping: GROUP BY, or an aggregate in a select list other than "*".
  bool Groups() const;
  bool GroupsByComputedAlias() const;
  void PlanEarlyProjection(std::unique_ptr<TQXLAO>& Tree, bool Grouping);
  // The first placement of WHERE's parts, as low in the tree as they go.
  void PlanWhere(std::unique_ptr<TQXLAO>& Tree, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor);
  // The grouping operator made.
  TQXLAO* PlanGrouping(std::unique_ptr<TQXLAO>& Tree);
  // True when DISTINCT is left to a late projection of its own.
  bool PlanSelectList(std::unique_ptr<TQXLAO>& Tree, bool RequestLive);
  // GroupingAO: null when nothing is grouped.
  void PlanHaving(TQXLAO& Tree, TQXLAO* GroupingAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                  bool AllowNotAppliedConditions);
  // The parts of WHERE that found no operator below the select list.
  void PlanRestOfWhere(TQXLAO& Tree, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor, bool AllowNotAppliedConditions);
  void PlanTop(std::unique_ptr<TQXLAO>& Tree);
  void PlanLateDistinct(std::unique_ptr<TQXLAO>& Tree);

  bool FSubqueryHasNotAppliedConditions = false;
  TQXLPlanChoices* LPlanChoices = nullptr;  // not owned
};

}  // namespace qxl
