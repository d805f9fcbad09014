/*
 * Gives the one-child operators their child's rows: the constructor links the child's shown
 * columns, the Internal* calls pass straight to the child, and a TOP limit is forwarded down when
 * no filter here can refuse rows. Before the generic execute, a projection over a table takes over
 * an order that no index of the table serves. It renames that order's fields to the child's
 * display names and carries them as columns.
 */
#include "engine/sql/operators/QXLAOTableExpr.h"

#include <algorithm>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/operators/QXLAOTable.h"

namespace qxl {

TQXLAOOneChild::TQXLAOOneChild(std::unique_ptr<TQXLAO> Child) : TQXLAOFilterable(std::move(Child)) {
  FIsMaterialized = false;
  TQXLAO& Input = *FLeftAO;
  if (Input.HasSetResultFields()) {
    for (std::int32_t k = 0; k < Input.ResultFieldsOrder().ItemCount(); ++k)
      AddChildFieldLink(Input.ResultFieldsOrder()[k], true);
  } else {
    for (std::int32_t i = 0; i < Input.FieldCount(); ++i) AddChildFieldLink(i, true);
  }
}

void TQXLAOOneChild::InternalFirst() { FLeftAO->First(); }
void TQXLAOOneChild::InternalNext() { FLeftAO->Next(); }
bool TQXLAOOneChild::InternalEof() { return FLeftAO->GetEof(); }
std::int64_t TQXLAOOneChild::InternalRecordCount() { return FLeftAO->GetRecordCount(); }

std::int64_t TQXLAOOneChild::UnreadInputRows() {
  // -1 whenever rows could be dropped (a filter here or on the child, DISTINCT), the child is not
  // a table, or the table is inactive, has no handle or a restricted view. A shown column that is
  // not a row-independent expression also gives -1.
  if (FFilterExpr || FDistinctFieldCount > 0 || !FLeftAO->IsAOTable() || FLeftAO->Filter()) return -1;
  TQXLTable& Input = *FLeftAO->ResultDataset();
  if (!Input.Active() || !Input.Handle() || Input.Handle()->IsViewRestricted()) return -1;
  for (const TQXLFieldLink& L : FFieldLinks)
    if (!L.IsHidden && !(L.IsExpression && L.RowIndependent)) return -1;
  return Input.RecordCount();
}

void TQXLAOOneChild::SetTopRowCount(std::int64_t FirstRowNo, std::int64_t TopRowCount) {
  TQXLAO::SetTopRowCount(FirstRowNo, TopRowCount);
  if (FTopRowCount < 0 || !FLeftAO) return;
  // This operator skips the leading rows; the child may stop after the
  // rows needed, unless a filter here can still refuse some of them.
  if (FFilterExpr) return;
  // The child is asked for every row up to the last kept one, skipping none. First row 11 with top
  // 5 asks for 5+11-1 = 15 rows; first row 0 or 1 with top 5 asks for 5.
  FLeftAO->SetTopRowCount(-1, FTopRowCount + std::max<std::int64_t>(FFirstRowNo, 1) - 1);
}

void TQXLAOTableExpr::TranslateOrderByNames() {
  for (std::string& Name : FResultIndexFieldsList) {
    std::int32_t No = -1;
    // A name this operator already links stays. A name found only in the child becomes the child's
    // display name when it has one.
    if (FindFieldInFieldLinks(Name, No) || !FLeftAO->FindFieldInFieldLinks(Name, No)) continue;
    const std::string& Display = FLeftAO->FieldLink(No).DisplayName;
    if (!Display.empty()) Name = Display;
  }
}

void TQXLAOTableExpr::AddOrderByFieldLinks() {
  for (const std::string& Name : FResultIndexFieldsList) {
    std::int32_t No = -1;
    if (FindFieldInFieldLinks(Name, No)) {
      // A column this operator links but does not show is carried as well.
      Link(No).IsHidden = false;
      continue;
    }
    if (!FLeftAO->FindFieldInFieldLinks(Name, No)) continue;
    AddChildFieldLink(No, false);
    // Carried in the result table to be sorted on, but not shown.
    FFieldLinks.back().IsHidden = false;
  }
}

void TQXLAOTableExpr::Execute(bool IsRootAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  if (auto* Table = FLeftAO ? FLeftAO->AsTable() : nullptr) {
    std::vector<std::string> Names, AscDesc, CaseIns;
    // The names are translated before the links are added, so AddOrderByFieldLinks looks up the
    // translated names.
    if (Table->TransferIndexToParentIfNeeded(Names, AscDesc, CaseIns)) {
      FResultIndexFieldsList = std::move(Names);
      FResultIndexAscDescFieldsList = std::move(AscDesc);
      FResultIndexCaseInsFieldsList = std::move(CaseIns);
      TranslateOrderByNames();
      AddOrderByFieldLinks();
    }
  }
  TQXLAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

}  // namespace qxl
