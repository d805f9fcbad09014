// What a SELECT block's plan asks of its statement: the block's tree for the
// query it runs for, and the tables of FROM opened as statements open them.
#include "engine/sql/statements/QXLSQLSelect.h"

#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAO.h"

namespace qxl {

// Records the query as the block's result dataset before PlanTree builds the operator tree, so the
// plan sees the dataset it serves.
std::unique_ptr<TQXLAO> TQXLSQLSelect::BuildAOTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                                   TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) {
  ResultDataset = Query;
  return PlanTree(Query, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
}

// The plan's clauses are copied first through ClonePlanInto; when that fails the result is nullptr
// and nothing else is copied. The copy is then given the statement's own token, INTO settings and
// ORDER BY specs, on the same lexer and query as this block.
std::unique_ptr<TQXLSQLSelect> TQXLSQLSelect::CloneBlock() const {
  auto Copy = std::make_unique<TQXLSQLSelect>(*LLex, LQuery);
  if (!ClonePlanInto(*Copy)) return nullptr;
  Copy->Token = Token;
  Copy->IntoMemory = IntoMemory;
  Copy->IntoDatabase = IntoDatabase;
  Copy->IntoTable = IntoTable;
  Copy->IntoImmediate = IntoImmediate;
  Copy->OrderBySpecs = OrderBySpecs;
  return Copy;
}

namespace {

// Walks one FROM reference tree: a derived table makes the whole block uncollectable; otherwise
// the reference's search condition adds its constants, then the left and right subtrees
// recursively. On false, Slots may already hold constants appended before the failure.
bool CollectReferenceConstants(const TQXLTableReference& Reference, std::vector<TQXLExprNodeConst*>& Slots) {
  if (Reference.SubQuery) return false;
  if (!CollectParameterConstants(Reference.SearchCondition.get(), Slots)) return false;
  return (!Reference.LeftTable || CollectReferenceConstants(*Reference.LeftTable, Slots)) &&
         (!Reference.RightTable || CollectReferenceConstants(*Reference.RightTable, Slots));
}

// Items without a ValueExpr (plain columns) hold no constants and are skipped; an item whose value
// is not a TQXLExpression fails the whole collection.
bool CollectItemConstants(const std::vector<TQXLSelectListItem>& Items, std::vector<TQXLExprNodeConst*>& Slots) {
  for (const TQXLSelectListItem& Item : Items) {
    if (!Item.ValueExpr) continue;
    const TQXLExpression* Expression = TQXLExpression::Of(Item.ValueExpr.get());
    if (!Expression || !CollectParameterConstants(Expression, Slots)) return false;
  }
  return true;
}

}  // namespace

// Slots are appended in a fixed order: select list, GROUP BY, each FROM reference, WHERE, then
// HAVING. A block with INTO fails at once and adds nothing.
bool TQXLSQLSelect::CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const {
  if (!IntoTable.empty()) return false;
  if (!CollectItemConstants(SelectList, Slots) || !CollectItemConstants(GroupByFields, Slots)) return false;
  for (const std::unique_ptr<TQXLTableReference>& Reference : FromTables)
    if (!CollectReferenceConstants(*Reference, Slots)) return false;
  return CollectParameterConstants(SearchCondition.get(), Slots) &&
         CollectParameterConstants(HavingCondition.get(), Slots);
}

// The table is opened in memory when either the reference said MEMORY or the query itself runs in
// memory.
void TQXLSQLSelect::OpenFromTable(TQXLDataSet* Query, const TQXLTableReference& Reference,
                                  std::unique_ptr<TQXLTable>& Table, std::unique_ptr<TQXLDatabase>& Database) {
  OpenExternalTable(Query, Reference.DatabaseName, Reference.TableName, Reference.Password,
                    Reference.InMemory || Query->InMemory(), Table, Database);
}

}  // namespace qxl
