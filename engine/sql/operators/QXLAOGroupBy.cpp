/*
 * Groups the rows of one child operator by a list of columns and computes aggregate expressions
 * and the HAVING filter for each group. The constructor mirrors every child column as a hidden
 * link, resolves the group columns (a select-list alias of a non-aggregate column is allowed), and
 * has the child sorted on them. SetResultFields checks that the select list uses only group
 * columns or aggregates, and applies DISTINCT to the grouped output. When reading, InternalFirst
 * positions the child and calls InternalNext. Each InternalNext either computes the single
 * whole-input group (no group columns) or walks one run of equal keys through NextGroup, leaving
 * the child on that group's last row.
 */
#include "engine/sql/operators/QXLAOGroupBy.h"

#include <limits>

#include "engine/core/QXLException.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAONames.h"
#include "engine/sql/operators/QXLAOTable.h"

namespace qxl {

TQXLAOGroupBy::TQXLAOGroupBy(std::unique_ptr<TQXLAO> Child, const TQXLFields* FieldList,
                             std::vector<TQXLSelectListItem>& FieldRefs)
    : TQXLAOFilterable(std::move(Child)) {
  // Without a group list the whole input forms one group.
  FAllFields = !FieldList || FieldList->ItemCount() == 0;
  FIsMaterialized = false;
  FIsAOGroupBy = true;
  TQXLAO& Input = *FLeftAO;
  // Link i points at child column i and starts hidden, taking the child's name and type.
  for (std::int32_t i = 0; i < Input.FieldCount(); ++i) {
    const TQXLFieldLink& C = Input.FieldLink(i);
    TQXLFieldLink& L = FFieldLinks.emplace_back();
    L.AO = &Input;
    L.FieldNo = i;
    L.IsHidden = true;
    L.FieldName = C.FieldName;
    L.TakeTypeOf(C);
  }
  if (FAllFields) return;
  for (std::int32_t i = 0; i < FieldList->ItemCount(); ++i) {
    const TQXLSelectListItem& Item = FieldList->Items[static_cast<std::size_t>(i)];
    std::int32_t Found = FieldExists(Item.FieldName, Item.TableName, true, FFields, false, false);
    // FieldExists appends each link number it finds to FFields and returns how many it found; 0
    // means the name matched no column.
    if (Found == 0) {
      // Perhaps an alias of a select-list column; an aggregate cannot be grouped by.
      for (const TQXLSelectListItem& Selected : FieldRefs) {
        if (Selected.Pseudonym.empty() || !SameName(Selected.Pseudonym, Item.FieldName)) continue;
        auto* Expr = TQXLExpression::Of(Selected.ValueExpr.get());
        // Only the first matching alias is tried. An aggregated expression, or an item with no
        // field name, leaves Found at 0, which leads to error 20245.
        if (!(Selected.IsExpression && Expr && Expr->IsAggregated()) && !Selected.FieldName.empty())
          Found = FieldExists(Selected.FieldName, Selected.TableName, true, FFields, false, false);
        break;
      }
    }
    if (Found <= 0)
      throw EQXLException(20245, "Invalid field for 'GROUP BY.' Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
                          {Item.TableName, Item.FieldName, i, Found});
    if (!FGroupByFields.empty()) FGroupByFields += ';';
    // The last entry of FFields is the column just resolved. Its names are joined into the sort
    // spec, for example "a;b" for GROUP BY a, b.
    FGroupByFields += Link(FFields[FFields.ItemCount() - 1]).FieldName;
  }
  // The child is read sorted on the group columns, NULL first.
  Input.SetIndex(FGroupByFields, "", "");
}

void TQXLAOGroupBy::SetResultFields(std::vector<TQXLSelectListItem>& FieldRefs, bool bDistinct) {
  // DISTINCT is applied to the grouped rows below, not to the input.
  TQXLAO::SetResultFields(FieldRefs, false);
  // A visible expression must be valid under the group columns, that is, an aggregate or built
  // only from group fields.
  for (const TQXLFieldLink& L : FFieldLinks)
    if (L.IsExpression && !L.IsHidden && L.Expr && !L.Expr->CanBeUsedInGroupBy(FGroupByFields))
      throw EQXLException(20269,
                          "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly "
                          "expression is not aggregate, but it uses fields not included into group fields",
                          {L.FieldName, L.DisplayName});
  // Every column a plain item names, "*" included, must be a group column. For example, SELECT *
  // with GROUP BY a fails on the first column other than a.
  for (const TQXLSelectListItem& Item : FieldRefs) {
    if (Item.IsExpression) continue;
    const std::string Name = Item.AllFields ? "*" : Item.FieldName;
    if (Name.empty()) continue;
    TQXLIntegerArray Numbers;
    if (FieldExists(Name, Item.TableName, false, Numbers, false, false) == 0)
      throw EQXLException(10341, "Cannot find field %s in table %s", {Name, Item.TableName});
    for (std::int32_t k = 0; k < Numbers.ItemCount(); ++k)
      if (!FFields.IsValueExists(Numbers[k]))
        throw EQXLException(10342,
                            "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', "
                            "FieldNo = %d, Found field name = '%s'",
                            {Item.TableName, Name, Numbers[k], Link(Numbers[k]).FieldName});
  }
  if (bDistinct) {
    std::string Names;
    // The DISTINCT key is the result columns in their output order.
    for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k) {
      if (k > 0) Names += ';';
      Names += Link(FResultFieldsOrder[k]).FieldName;
    }
    ApplyDistinct(Names);
  }
}

// ---- Groups ---------------------------------------------------------------------

std::int64_t TQXLAOGroupBy::InternalRecordCount() { return FLeftAO->GetRecordCount(); }

void TQXLAOGroupBy::InitAggregates() {
  // The HAVING filter is reset and accumulated together with the aggregate columns, so it can
  // aggregate values of its own.
  if (FFilterExpr) FFilterExpr->Init();
  if (!FExpressionsExists) return;
  for (TQXLFieldLink& L : FFieldLinks)
    if (L.IsExpression && L.IsAggregate && L.Expr) L.Expr->Init();
}

void TQXLAOGroupBy::AccumulateAggregates() {
  if (FFilterExpr) FFilterExpr->Accumulate();
  if (!FExpressionsExists) return;
  for (TQXLFieldLink& L : FFieldLinks)
    if (L.IsExpression && L.IsAggregate && L.Expr) L.Expr->Accumulate();
}

void TQXLAOGroupBy::KeepGroupKey() {
  TQXLAO& Input = *FLeftAO;
  FGroupKey.resize(static_cast<std::size_t>(FFields.ItemCount()));
  for (std::int32_t k = 0; k < FFields.ItemCount(); ++k)
    Input.GetFieldValue(FGroupKey[static_cast<std::size_t>(k)], Link(FFields[k]).FieldNo, true, true);
}

// cmprBothNull counts as a match, so all NULL keys fall into one group.
bool TQXLAOGroupBy::InSameGroup() {
  TQXLAO& Input = *FLeftAO;
  for (std::int32_t k = 0; k < FFields.ItemCount(); ++k) {
    const TQXLFieldLink& L = Link(FFields[k]);
    TQXLCompareResult R = cmprEqual;
    try {
      Input.GetFieldValue(FCurrentValue, L.FieldNo, false, true);
      R = FGroupKey[static_cast<std::size_t>(k)].Compare(FCurrentValue, false, false, false);
    } catch (const EQXLException& E) {
      throw EQXLException(10340, "Cannot compare values for fields: %s, %s. Error: %s",
                          {L.FieldName, Input.GetFieldNameByColumnNo(L.FieldNo), std::string(E.what())});
    }
    if (R != cmprEqual && R != cmprBothNull) return false;
  }
  return true;
}

TQXLExpression* TQXLAOGroupBy::ChildTableFilter() const {
  auto* Table = FLeftAO ? FLeftAO->AsTable() : nullptr;
  return Table && Table->Filter() && !Table->Filter()->IsEmpty() ? Table->Filter() : nullptr;
}

void TQXLAOGroupBy::InternalFirst() {
  FEOF = false;
  TQXLExpression* Where = ChildTableFilter();
  // With group columns, the child table's non-empty filter is set on its result dataset before the
  // first read.
  if (!FAllFields && Where) FLeftAO->ResultDataset()->SetSQLFilter(Where, nullptr, nullptr);
  FLeftAO->First();
  // Without group columns FEOF stays false even on empty input, so the one group row (for example
  // COUNT(*) = 0) is still produced.
  if (!FAllFields) FEOF = FLeftAO->GetEof();
  FFirstTimeCalled = true;
  InternalNext();
}

void TQXLAOGroupBy::InternalNext() {
  TQXLAO& Input = *FLeftAO;
  if (FAllFields) {
    // The single group is produced on the first call; the second call ends the operator.
    if (!FFirstTimeCalled) {
      FEOF = true;
      return;
    }
    FFirstTimeCalled = false;
    bool Aggregates = false, CountAllOnly = true;
    for (const TQXLFieldLink& L : FFieldLinks)
      if (L.IsExpression && L.IsAggregate && L.Expr) {
        Aggregates = true;
        CountAllOnly = CountAllOnly && L.Expr->IsAggregatedCountAll();
      }
    // HAVING may aggregate other values: then the rows are read.
    if (Aggregates && CountAllOnly && !FFilterExpr) {
      const std::int64_t Count = Input.GetRecordCount();
      for (TQXLFieldLink& L : FFieldLinks)
        if (L.IsExpression && L.IsAggregate && L.Expr)
          L.Expr->SetCountAll(static_cast<std::int32_t>(std::min<std::int64_t>(Count, std::numeric_limits<std::int32_t>::max())));
      return;
    }
    InitAggregates();
    for (; !Input.GetEof(); Input.Next()) AccumulateAggregates();
    // After accumulating, the child is rewound so that its rows can be read again.
    Input.First();
    return;
  }
  if (!FFirstTimeCalled) {
    NextGroup(false);
    return;
  }
  FFirstTimeCalled = false;
  InitAggregates();
  if (Input.GetEof()) {
    if (!FExpressionsExists) FEOF = true;
    return;
  }
  NextGroup(true);
}

// With Started false, the child stands on the previous group's last row; the first Next moves it
// to the new group's first row.
void TQXLAOGroupBy::NextGroup(bool Started) {
  TQXLAO& Input = *FLeftAO;
  if (!Started) {
    // From the last row of the group before to the first row of this one.
    Input.Next();
    InitAggregates();
    if (Input.GetEof()) {
      FEOF = true;
      return;
    }
  }
  KeepGroupKey();
  AccumulateAggregates();
  for (;;) {
    // At the end of the input the last row stays current.
    Input.Next();
    if (Input.GetEof()) return;
    if (!InSameGroup()) {
      // Stepping back leaves the child on this group's last row, so the next NextGroup's Next
      // reaches the row that started the new key.
      Input.ResultDataset()->Prior();
      return;
    }
    AccumulateAggregates();
  }
}

}  // namespace qxl
