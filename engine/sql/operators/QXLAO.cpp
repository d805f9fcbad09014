// The operator: construction, running the tree, the select list, pushed
// conditions and the tables of the tree.
#include "engine/sql/operators/QXLAO.h"

#include <stdexcept>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableScope.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLLinkNameIndex.h"

namespace qxl {

// The operator is its own column source, so this is a plain upcast.
TQXLColumnSource* ColumnSourceOf(TQXLAO* AO) { return AO; }

// Forwards to SetFilter, so a filter set through the filterable interface merges with any filter
// already held.
void TQXLAOFilterable::SetFilterExpression(std::unique_ptr<TQXLExpression> Filter) { SetFilter(std::move(Filter)); }

// Children are owned from here on. The session name and the temp-file setting of the new operator
// follow its children.
TQXLAO::TQXLAO(std::unique_ptr<TQXLAO> LeftAO, std::unique_ptr<TQXLAO> RightAO, std::string TableAlias,
               std::string TableName) {
  FTableName = std::move(TableName);
  FTableAlias = std::move(TableAlias);
  FLeftAO = std::move(LeftAO);
  FRightAO = std::move(RightAO);
  std::string Session;
  // The left child's session name is taken first; the right child's is read only when the left
  // gives none or an empty one.
  if (FLeftAO && FLeftAO->FResultDataset) Session = FLeftAO->FResultDataset->SessionName();
  if (Session.empty() && FRightAO && FRightAO->FResultDataset) Session = FRightAO->FResultDataset->SessionName();
  if (!Session.empty()) FResultDataset->SetSessionName(Session);
  // One child that disables temporary files disables them for this operator too, so the setting
  // spreads up the tree.
  FDisableTempFiles = (FLeftAO && FLeftAO->FDisableTempFiles) || (FRightAO && FRightAO->FDisableTempFiles);
}

// ReleaseHold runs first, so the read lock and the expressions bound to this operator go while the
// result table and the children they refer to still exist.
TQXLAO::~TQXLAO() {
  ReleaseHold();
  ReleaseResultTable();
  FResultDataset.reset();
  FLeftAO.reset();
  FRightAO.reset();
}

void TQXLAO::ReleaseHold() {
  // The table is still open: the scope gives its lock back before the cursor goes.
  FReadScope.reset();
  // Expressions bound to this operator or its children go before them.
  FFieldLinks.clear();
  FFilterExpr.reset();
}

// ---- Settings ------------------------------------------------------------------

void TQXLAO::SetFilter(std::unique_ptr<TQXLExpression> FilterExpr) {
  // A null filter is ignored. A second filter has its nodes moved into the held one and is freed
  // empty at return.
  if (!FilterExpr) return;
  if (!FFilterExpr)
    FFilterExpr = std::move(FilterExpr);
  else
    FFilterExpr->AddAndMoveNodesFromExpression(*FilterExpr);
}

void TQXLAO::SetFilterExpression(std::unique_ptr<TQXLBaseExpression> Filter) {
  if (!Filter) return;
  // Only an SQL expression can filter an operator; for any other, the throw leaves Filter owning
  // and freeing it.
  auto* Sql = TQXLExpression::Of(Filter.get());
  if (!Sql) throw std::invalid_argument("an operator's filter must be an SQL expression");
  // Ownership moves only after the check, so the expression is never owned twice.
  Filter.release();
  SetFilter(std::unique_ptr<TQXLExpression>(Sql));
}

void TQXLAO::SetResultFields(std::vector<TQXLSelectListItem>& FieldRefs, bool bDistinct) {
  // An empty list stands for "*": every field of the operator becomes a result column.
  if (FieldRefs.empty()) {
    FieldExists("*", "", true, FResultFieldsOrder, false, false);
  } else {
    TQXLLinkNameIndex Names(*this);
    for (TQXLSelectListItem& Item : FieldRefs) {
      auto* Expr = Item.IsExpression ? TQXLExpression::Of(Item.ValueExpr.get()) : nullptr;
      // An aggregate outside a grouping operator is not computed here; AddNamedColumns skips it
      // when it has no name.
      if (Expr && (!Expr->IsAggregated() || FIsAOGroupBy)) {
        // The item gives up its expression, which the new column link then owns.
        Item.ValueExpr.release();
        AddExpressionColumn(std::unique_ptr<TQXLExpression>(Expr), Item, Names);
      } else {
        AddNamedColumns(Item);
      }
    }
    FNameLookups += Names.Lookups();
  }
  const std::string Names = NameResultColumns();
  // ApplyDistinct gets the result field names joined by ';', e.g. "ID;NAME".
  if (bDistinct) ApplyDistinct(Names);
  FHasSetResultFields = true;
}

void TQXLAO::AddExpressionColumn(std::unique_ptr<TQXLExpression> Owned, TQXLSelectListItem& Item,
                                 TQXLLinkNameIndex& Names) {
  const std::int32_t No = FieldCount();
  TQXLFieldLink& L = FFieldLinks.emplace_back();
  L.DisplayName = Item.Pseudonym.empty() ? UniqueNameWithGuid("Expr") : Item.Pseudonym;
  // Two items may share an alias; the result table needs distinct
  // names, the display names stay as given.
  L.FieldName = Names.VisibleNameTaken(L.DisplayName, No) ? UniqueNameWithGuid(L.DisplayName + "_") : L.DisplayName;
  L.AO = this;
  L.IsExpression = true;
  const std::string Name = L.FieldName;
  // Binding may look at the links, which may grow meanwhile.
  Owned->AssignAO(this, nullptr, nullptr);
  // The link is found again by number, and its name was copied beforehand, because binding may
  // have grown the links.
  TQXLFieldLink& Bound = Link(No);
  Bound.FieldType = Owned->GetDataType();
  Bound.FieldSize = Owned->GetDataSize();
  Bound.FieldPrecision = Owned->GetPrecision();
  Bound.IsAggregate = Owned->IsAggregated();
  // Only a non-aggregate can be row independent; an aggregate always depends on the rows it
  // groups.
  Bound.RowIndependent = !Bound.IsAggregate && Owned->IsRowIndependent();
  const bool PlainColumn = !FIsAOGroupBy && !Bound.IsAggregate;
  Bound.Expr = std::move(Owned);
  FExpressionsExists = true;
  FResultFieldsOrder.Append(No);
  // Outside a grouping, the item now names the computed column as a plain field, so later stages
  // find it by name.
  if (PlainColumn) {
    Item.IsExpression = false;
    Item.FieldName = Name;
  }
}

void TQXLAO::AddNamedColumns(const TQXLSelectListItem& Item) {
  const std::string Name = Item.AllFields ? "*" : Item.FieldName;
  // An aggregate without a name is left to the grouping above.
  if (Name.empty()) return;
  const std::int32_t Before = FResultFieldsOrder.ItemCount();
  std::int32_t Found = FieldExists(Name, Item.TableName, true, FResultFieldsOrder, false, false);
  if (Found == 0) throw EQXLException(10305, "Cannot find field %s", {Name});
  // A name that matches several fields keeps only the first: with Before 3 and two matches, the
  // order is cut back to 4 items.
  if (Found > 1 && Name != "*") {
    FResultFieldsOrder.SetSize(Before + 1);
    Found = 1;
  }
  // The display name is set only when exactly one column was added; the columns of "*" keep their
  // own names.
  if (Found != 1 || FResultFieldsOrder.ItemCount() <= Before) return;
  const std::int32_t No = FResultFieldsOrder[FResultFieldsOrder.ItemCount() - 1];
  TQXLFieldLink& L = Link(No);
  if (!Item.Pseudonym.empty())
    L.DisplayName = Item.Pseudonym;
  else if (Name != "*")
    L.DisplayName = Item.FieldName;
  LinkRenamed(No);
}

std::string TQXLAO::NameResultColumns() {
  std::string Names;
  for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k) {
    TQXLFieldLink& L = Link(FResultFieldsOrder[k]);
    // Columns without an alias show their field name.
    if (L.DisplayName.empty()) {
      L.DisplayName = L.FieldName;
      LinkRenamed(FResultFieldsOrder[k]);
    }
    if (k > 0) Names += ';';
    Names += L.FieldName;
  }
  return Names;
}

// ---- Running -------------------------------------------------------------------

void TQXLAO::Execute(bool IsRootAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  FIsRootAO = IsRootAO;
  // A value kept for every row holds for one run.
  for (TQXLFieldLink& L : FFieldLinks) L.ValueKept = false;
  // A table operator's filter is not bound here; other filters are bound before the children run,
  // with the outer query's operator and cursor.
  if (!FIsAOTable && FFilterExpr) FFilterExpr->AssignAO(this, ParentQueryAO, ParentCursor);
  if (FLeftAO) FLeftAO->Execute(false, ParentQueryAO, ParentCursor);
  if (FRightAO) FRightAO->Execute(false, ParentQueryAO, ParentCursor);
  AfterChildrenExecuted();

  // With a TOP count and an order, the left input is indexed by that order before it is read.
  if (FTopRowCount > 0 && !FResultIndexFieldsList.empty() && FLeftAO) {
    // The first rows read are then the first rows of the order.
    TQXLTable& Input = *FLeftAO->FResultDataset;
    bool Created = false;
    Input.SetIndexName(Input.FindOrCreateIndex(FResultIndexFieldsList, FResultIndexAscDescFieldsList,
                                               FResultIndexCaseInsFieldsList, Created));
  }
  // A streamed operator is read through its parent; the root always keeps a result.
  if (FStreamed && !IsRootAO) return;
  if (FLeftAO) Materialize();
  if (!FResultIndexFieldsList.empty()) ApplyResultIndex(true);
}

// ---- Tables of the tree ----------------------------------------------------------

bool TQXLAO::LockTables() {
  // Left is locked before right, and the && stops at the first child that fails.
  if (!FIsAOTable) return (!FLeftAO || FLeftAO->LockTables()) && (!FRightAO || FRightAO->LockTables());
  // An inactive table, or one without a handle, cannot be locked.
  if (!FResultDataset->Active() || !FResultDataset->Handle()) return false;
  // A held scope is reused. A failed try leaves none, so the call returns false and a later call
  // tries again.
  if (!FReadScope) FReadScope = TQXLTableReadScope::TryBegin(*FResultDataset->Handle(), 2, 20);
  return FReadScope != nullptr;
}

bool TQXLAO::UnlockTables() {
  if (!FIsAOTable) return (!FLeftAO || FLeftAO->UnlockTables()) && (!FRightAO || FRightAO->UnlockTables());
  FReadScope.reset();
  return true;
}

bool TQXLAO::OpenTables() {
  if (!FIsAOTable) return (!FLeftAO || FLeftAO->OpenTables()) && (!FRightAO || FRightAO->OpenTables());
  try {
    FResultDataset->Open();
  } catch (...) {
    try {
      FResultDataset->Close();
    } catch (...) {
      // The open's own error is the one reported.
    }
    throw;
  }
  return true;
}

bool TQXLAO::CloseTables() {
  // Children are closed left before right, and the right one is skipped when the left one returns
  // false.
  if (!FIsAOTable) return (!FLeftAO || FLeftAO->CloseTables()) && (!FRightAO || FRightAO->CloseTables());
  FResultDataset->Close();
  return true;
}

}  // namespace qxl
