// The plan of one SELECT block into a tree of relational operators, built
// bottom-up: the source (tables, derived tables and joins), an early
// projection, the first placement of WHERE, the grouping, the select list,
// HAVING, ORDER BY, the rest of WHERE, TOP, and a late DISTINCT.
#include "engine/sql/planner/QXLSQLSelectPlan.h"

#include "engine/core/QXLException.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/operators/QXLAOGroupBy.h"
#include "engine/sql/operators/QXLAOTable.h"
#include "engine/sql/operators/QXLAOTableExpr.h"
#include "engine/sql/planner/QXLJoinPlanner.h"

namespace qxl {

namespace {

// Folds only ASCII letters, so "Sum_a" and "SUM_A" match, while non-ASCII letters must match
// exactly.
std::string UpperAscii(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

// The cast does not check the type, and callers test ValueExpr for null before calling.
TQXLExpression* ExpressionOf(const TQXLSelectListItem& Item) {
  return static_cast<TQXLExpression*>(Item.ValueExpr.get());
}

// A plain column item is never an aggregate, whatever it names.
bool IsAggregateItem(const TQXLSelectListItem& Item) {
  return Item.IsExpression && Item.ValueExpr && ExpressionOf(Item)->IsAggregated();
}

// A computed item: an expression that is not an aggregate, or a column named twice.
bool IsComputedItem(const TQXLSelectListItem& Item) {
  return Item.IsDuplicatedField || (Item.IsExpression && Item.ValueExpr && !ExpressionOf(Item)->IsAggregated());
}

// INNER and CROSS are the non-outer kinds; PlanJoin uses this to decide where ON and WHERE
// conditions go.
bool IsOuter(TQXLJoinType Type) {
  return Type == ajtLeftOuter || Type == ajtRightOuter || Type == ajtFullOuter;
}

// The qualifier a USING column takes on one side of a join.
std::string QualifierOf(const TQXLTableReference& Reference) {
  // The table name wins over the alias, so "Orders O" gives "Orders", and a derived table with
  // only the alias D gives "D".
  return Reference.TableName.empty() ? Reference.Pseudonym : Reference.TableName;
}

// A null condition, or one whose parts were all taken by operators, counts as placed.
bool Unplaced(const std::unique_ptr<TQXLExpression>& Condition) { return Condition && !Condition->IsEmpty(); }

}  // namespace

TQXLSelectPlan::TQXLSelectPlan() = default;

TQXLSelectPlan::~TQXLSelectPlan() = default;

// Only meaningful after PlanTree, which resets the derived-table flag and then sets it while
// planning the sources.
bool TQXLSelectPlan::ConditionsApplied() {
  return !FSubqueryHasNotAppliedConditions && !Unplaced(SearchCondition) && !Unplaced(HavingCondition);
}

// Stops at the first clause that cannot be copied, so on false Copy may already hold some clauses
// and should be discarded.
bool TQXLSelectPlan::ClonePlanInto(TQXLSelectPlan& Copy) const {
  Copy.Distinct = Distinct;
  Copy.TopRowCount = TopRowCount;
  Copy.FirstRowNo = FirstRowNo;
  Copy.AllFields = AllFields;
  if (!CloneSelectListItems(SelectList, Copy.SelectList)) return false;
  if (!CloneSelectListItems(GroupByFields, Copy.GroupByFields)) return false;
  for (const std::unique_ptr<TQXLTableReference>& Reference : FromTables) {
    std::unique_ptr<TQXLTableReference> Table = Reference->Clone();
    if (!Table) return false;
    Copy.FromTables.push_back(std::move(Table));
  }
  // A clause is cloned only when the block has one, and a null clone means failure.
  if (SearchCondition && !(Copy.SearchCondition = SearchCondition->Clone())) return false;
  if (HavingCondition && !(Copy.HavingCondition = HavingCondition->Clone())) return false;
  return true;
}

// A joined reference goes to PlanJoin, which calls back here for both of its sides, so nested
// joins are planned depth-first, left side first.
std::unique_ptr<TQXLAO> TQXLSelectPlan::PlanReference(TQXLTableReference& Reference, TQXLDataSet* Query,
                                                     TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                                     bool AllowNotAppliedConditions) {
  switch (Reference.TableType) {
    case attTable: {
      std::unique_ptr<TQXLTable> Table;
      std::unique_ptr<TQXLDatabase> Database;
      // The reference keeps ownership of any separate database component, and the table operator
      // receives only a raw pointer to it.
      OpenFromTable(Query, Reference, Table, Database);
      Reference.ExternalDBToFree = std::move(Database);
      return std::make_unique<TQXLAOTable>(Reference.TableName, Reference.Pseudonym,
                                           Reference.ExternalDBToFree.get(), std::move(Table));
    }
    case attSubQuery: {
      std::unique_ptr<TQXLAO> Tree =
          Reference.SubQuery->BuildAOTree(Query, true, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
      Tree->SetTableAlias(Reference.Pseudonym);
      // One derived table with unplaced conditions makes ConditionsApplied false for the whole
      // block.
      if (!Reference.SubQuery->AllConditionsApplied()) FSubqueryHasNotAppliedConditions = true;
      return Tree;
    }
    case attJoinedTable:
      break;
  }
  return PlanJoin(Reference, Query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
}

// Both sides are planned before any keys are extracted, because ExtractJoinConditions resolves
// columns against their operators.
std::unique_ptr<TQXLAO> TQXLSelectPlan::PlanJoin(TQXLTableReference& Reference, TQXLDataSet* Query,
                                                TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                                bool AllowNotAppliedConditions) {
  std::unique_ptr<TQXLAO> Left =
      PlanReference(*Reference.LeftTable, Query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  std::unique_ptr<TQXLAO> Right =
      PlanReference(*Reference.RightTable, Query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  const bool Outer = IsOuter(Reference.JoinType);
  TQXLFields Keys1;
  TQXLFields Keys2;
  std::vector<TQXLSelectListItem>& Fields1 = Keys1.Items;
  std::vector<TQXLSelectListItem>& Fields2 = Keys2.Items;
  std::unique_ptr<TQXLExpression> JoinCondition;
  // NATURAL and CROSS joins collect no key pairs here; a natural join is described to
  // PlanJoinOperator by its IsNatural flag instead.
  if (!Reference.NaturalJoin && Reference.JoinType != ajtCross) {
    // Each USING name becomes one key pair qualified by each side, so USING (Id) between Orders
    // and Lines pairs Orders.Id with Lines.Id.
    if (!Reference.UsingFields.empty()) {
      for (const std::string& Name : Reference.UsingFields) {
        TQXLSelectListItem LeftItem;
        LeftItem.TableName = QualifierOf(*Reference.LeftTable);
        LeftItem.FieldName = Name;
        Fields1.push_back(std::move(LeftItem));
        TQXLSelectListItem RightItem;
        RightItem.TableName = QualifierOf(*Reference.RightTable);
        RightItem.FieldName = Name;
        Fields2.push_back(std::move(RightItem));
      }
    } else {
      if (Reference.SearchCondition) {
        Reference.SearchCondition->ExtractJoinConditions(Left.get(), Right.get(), Fields1, Fields2);
      } else {
        // Without an ON condition on this join, equalities are looked for in conditions stored on
        // the child references.
        if (Reference.LeftTable->SearchCondition)
          Reference.LeftTable->SearchCondition->ExtractJoinConditions(Left.get(), Right.get(), Fields1, Fields2);
        if (Reference.RightTable->SearchCondition)
          Reference.RightTable->SearchCondition->ExtractJoinConditions(Left.get(), Right.get(), Fields1, Fields2);
      }
      // Only an inner join takes key pairs from WHERE. For an outer join, WHERE filters after
      // unmatched rows are null-extended, so making its equalities into join keys would change the
      // result.
      if (!Outer && SearchCondition)
        SearchCondition->ExtractJoinConditions(Left.get(), Right.get(), Fields1, Fields2);
    }
    // An outer join receives what remains of its ON condition as its own matching condition, not
    // as a filter above it.
    if (Outer && Unplaced(Reference.SearchCondition)) JoinCondition = std::move(Reference.SearchCondition);
  }
  std::unique_ptr<TQXLAO> Join = PlanJoinOperator(std::move(Left), std::move(Right), Reference.JoinType,
                                                 Reference.NaturalJoin, Keys1, Keys2, std::move(JoinCondition),
                                                 LPlanChoices);
  // For an inner join, ON parts that are not keys become filters over the join; any part no
  // operator accepts fails the statement with error 20270.
  if (!Outer && Unplaced(Reference.SearchCondition)) {
    Reference.SearchCondition->ApplyFilterParts(Join.get(), nullptr, nullptr, true, false);
    if (Unplaced(Reference.SearchCondition))
      throw EQXLException(20270, "ON condition for JOIN is not applicable");
  }
  return Join;
}

// The FROM list is joined left-deep. For FROM A, B, C WHERE A.x = C.x, A and B join as CROSS
// because no pairs are found, then (A,B) joins C as INNER on one pair. FromTables must not be
// empty.
std::unique_ptr<TQXLAO> TQXLSelectPlan::PlanSource(TQXLDataSet* Query, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                                  bool AllowNotAppliedConditions) {
  std::unique_ptr<TQXLAO> Tree =
      PlanReference(*FromTables.front(), Query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  for (std::size_t I = 1; I < FromTables.size(); ++I) {
    std::unique_ptr<TQXLAO> Next =
        PlanReference(*FromTables[I], Query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
    TQXLFields Keys1;
    TQXLFields Keys2;
    std::int32_t Pairs = 0;
    // The returned count of key pairs decides INNER or CROSS for this step.
    if (SearchCondition)
      Pairs = SearchCondition->ExtractJoinConditions(Tree.get(), Next.get(), Keys1.Items, Keys2.Items);
    Tree = PlanJoinOperator(std::move(Tree), std::move(Next), Pairs > 0 ? ajtInner : ajtCross, false, Keys1, Keys2,
                           nullptr, LPlanChoices);
  }
  return Tree;
}

bool TQXLSelectPlan::Groups() const {
  if (!GroupByFields.empty()) return true;
  // With "*", the select list is not searched for aggregates.
  if (AllFields) return false;
  for (const TQXLSelectListItem& Item : SelectList)
    if (IsAggregateItem(Item)) return true;
  return false;
}

// True when a GROUP BY name matches the alias of a non-aggregate expression item, ignoring ASCII
// case: SELECT a+b AS S ... GROUP BY s gives true.
bool TQXLSelectPlan::GroupsByComputedAlias() const {
  for (const TQXLSelectListItem& Item : SelectList) {
    if (!Item.IsExpression || !Item.ValueExpr || ExpressionOf(Item)->IsAggregated()) continue;
    for (const TQXLSelectListItem& Group : GroupByFields)
      if (!Item.Pseudonym.empty() && UpperAscii(Item.Pseudonym) == UpperAscii(Group.FieldName)) return true;
  }
  return false;
}

void TQXLSelectPlan::PlanEarlyProjection(std::unique_ptr<TQXLAO>& Tree, bool Grouping) {
  // Computed values over a table, or below a grouping that groups by a
  // computed column's alias.
  if (!Grouping && !Tree->IsAOTable()) return;
  // Without grouping, the projection is placed only directly over a table and only when some item
  // is computed. PlanSelectList later sets its result fields.
  bool Computed = false;
  for (const TQXLSelectListItem& Item : SelectList)
    if (IsComputedItem(Item)) Computed = true;
  if (!Computed) return;
  if (!Grouping) {
    Tree = std::make_unique<TQXLAOTableExpr>(std::move(Tree));
    return;
  }
  // With grouping, the projection is added only for a computed alias, and it gets the select list
  // now so the grouping can read the alias as a column.
  if (!GroupsByComputedAlias()) return;
  Tree = std::make_unique<TQXLAOTableExpr>(std::move(Tree));
  Tree->SetResultFields(SelectList, false);
}

// ApplyFilterParts places each part as low as it goes and removes it from the condition; whatever
// remains waits for PlanRestOfWhere.
void TQXLSelectPlan::PlanWhere(std::unique_ptr<TQXLAO>& Tree, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  if (!SearchCondition) return;
  SearchCondition->ApplyFilterParts(Tree.get(), ParentQueryAO, ParentCursor, true, false);
  // A part that runs a subquery per row is never a table's condition: a
  // projection over the table tests it between the table's reads.
  if (Tree->IsAOTable() && Unplaced(SearchCondition) && SearchCondition->Root()->HasCorrelatedSubquery()) {
    Tree = std::make_unique<TQXLAOTableExpr>(std::move(Tree));
    SearchCondition->ApplyFilterParts(Tree.get(), ParentQueryAO, ParentCursor, true, false);
  }
}

TQXLAO* TQXLSelectPlan::PlanGrouping(std::unique_ptr<TQXLAO>& Tree) {
  // The group columns are gathered into a local list that is passed to the operator's constructor.
  TQXLFields GroupColumns;
  for (const TQXLSelectListItem& Item : GroupByFields) GroupColumns.Append(Item);
  try {
    Tree = std::make_unique<TQXLAOGroupBy>(std::move(Tree), &GroupColumns, SelectList);
  } catch (...) {
    for (TQXLSelectListItem& Item : SelectList) Item.ValueExpr.reset();
    throw;
  }
  // The grouping operator stays inside Tree as later operators go above it; PlanHaving uses this
  // pointer to reach it.
  return Tree.get();
}

bool TQXLSelectPlan::PlanSelectList(std::unique_ptr<TQXLAO>& Tree, bool RequestLive) {
  // An operator that already has result fields, from the early projection or the grouping, gets a
  // new projection on top.
  if (Tree->HasSetResultFields()) Tree = std::make_unique<TQXLAOTableExpr>(std::move(Tree));
  // DISTINCT is left to a late projection only for a result that is not live, sits directly over a
  // table and has no TOP; otherwise it is applied here. "*" passes an empty list.
  const bool LateDistinct = !RequestLive && Tree->IsAOTable() && TopRowCount < 0;
  std::vector<TQXLSelectListItem> NoItems;
  Tree->SetResultFields(AllFields ? NoItems : SelectList, Distinct && !LateDistinct);
  return LateDistinct;
}

void TQXLSelectPlan::PlanHaving(TQXLAO& Tree, TQXLAO* GroupingAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                bool AllowNotAppliedConditions) {
  if (!HavingCondition) return;
  // A HAVING with nothing grouped would be tested nowhere and let every row through.
  if (!GroupingAO) throw EQXLException(20244, "'Having' condition is not applicable");
  // HAVING is tried on the top operator first, then on the grouping operator; anything still
  // unplaced fails with 20244 unless unapplied conditions are allowed.
  HavingCondition->ApplyFilterParts(&Tree, ParentQueryAO, ParentCursor, false, true);
  if (Unplaced(HavingCondition))
    HavingCondition->ApplyFilterParts(GroupingAO, ParentQueryAO, ParentCursor, true, true);
  if (Unplaced(HavingCondition) && !AllowNotAppliedConditions)
    throw EQXLException(20244, "'Having' condition is not applicable");
}

void TQXLSelectPlan::PlanRestOfWhere(TQXLAO& Tree, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                     bool AllowNotAppliedConditions) {
  // These are the parts that fitted no operator below the select list, for example those needing
  // select-list values; they fail with 30144 unless allowed.
  if (!Unplaced(SearchCondition)) return;
  SearchCondition->ApplyFilterParts(&Tree, ParentQueryAO, ParentCursor, true, false);
  if (Unplaced(SearchCondition) && !AllowNotAppliedConditions)
    throw EQXLException(30144, "Search condition is not applicable");
}

void TQXLSelectPlan::PlanTop(std::unique_ptr<TQXLAO>& Tree) {
  // A negative TopRowCount means no TOP; FirstRowNo is passed as it is, even when negative.
  if (TopRowCount < 0) return;
  Tree = std::make_unique<TQXLAOSQLTopRowCount>(std::move(Tree));
  Tree->SetTopRowCount(FirstRowNo, TopRowCount);
}

void TQXLSelectPlan::PlanLateDistinct(std::unique_ptr<TQXLAO>& Tree) {
  std::vector<TQXLSelectListItem> NoItems;
  // This runs only when there is no TOP, because LateDistinct requires TopRowCount to be negative,
  // so this projection is the last operator.
  Tree = std::make_unique<TQXLAOTableExpr>(std::move(Tree));
  Tree->SetResultFields(AllFields ? NoItems : SelectList, Distinct);
}

std::unique_ptr<TQXLAO> TQXLSelectPlan::PlanTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                                TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) {
  // The flag is reset before PlanSource because planning derived tables may set it.
  FSubqueryHasNotAppliedConditions = false;
  std::unique_ptr<TQXLAO> Tree = PlanSource(Query, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  // Grouping is decided before the early projection because that projection's placement depends on
  // it.
  const bool Grouping = Groups();
  PlanEarlyProjection(Tree, Grouping);
  // WHERE is placed before the grouping so that row conditions filter rows before they are
  // grouped.
  PlanWhere(Tree, ParentQueryAO, ParentCursor);
  TQXLAO* GroupingAO = Grouping ? PlanGrouping(Tree) : nullptr;
  const bool LateDistinct = PlanSelectList(Tree, RequestLive);
  // HAVING and ORDER BY go on top of the select list, and the rest of WHERE goes above them; TOP
  // then counts only rows that passed every filter.
  PlanHaving(*Tree, GroupingAO, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  PlanOrderBy(*Tree);
  PlanRestOfWhere(*Tree, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
  PlanTop(Tree);
  if (LateDistinct) PlanLateDistinct(Tree);
  return Tree;
}

}  // namespace qxl
