#include "engine/sql/planner/QXLOuterKey.h"

#include <string>
#include <vector>

#include "engine/core/values/QXLShortString.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/nodes/QXLExprNodeBoolean.h"
#include "engine/sql/nodes/QXLExprNodeComparison.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeField.h"
#include "engine/sql/planner/QXLSQLSelectPlan.h"
#include "engine/sql/planner/QXLTableReference.h"

namespace qxl {

namespace {

void CollectNames(const TQXLTableReference& Reference, std::vector<std::string>& Names) {
  if (Reference.LeftTable) CollectNames(*Reference.LeftTable, Names);
  if (Reference.RightTable) CollectNames(*Reference.RightTable, Names);
  for (const std::string* Name : {&Reference.TableName, &Reference.Pseudonym})
    if (!Name->empty()) Names.push_back(*Name);
}

bool NamesAny(const std::vector<std::string>& Names, const std::string& Qualifier) {
  for (const std::string& Name : Names)
    if (SameNameIgnoringCase(Name, Qualifier)) return true;
  return false;
}

bool Grouped(const TQXLSelectPlan& Block) {
  if (!Block.GroupByFields.empty() || Block.HavingCondition) return true;
  for (const TQXLSelectListItem& Item : Block.SelectList) {
    auto* Expr = Item.IsExpression ? TQXLExpression::Of(Item.ValueExpr.get()) : nullptr;
    if (Expr && Expr->IsAggregated()) return true;
  }
  return false;
}

// Whether each item of the select list is a constant, a column or "*":
// EXISTS evaluates the list for a row it finds, so an item that may fail
// there (a function, a conversion) keeps the form from being taken.
bool ListCannotFail(const TQXLSelectPlan& Block) {
  for (const TQXLSelectListItem& Item : Block.SelectList) {
    if (!Item.IsExpression) continue;
    auto* Expr = TQXLExpression::Of(Item.ValueExpr.get());
    if (!Expr || !NodeAs<TQXLExprNodeConst>(Expr->Root())) return false;
  }
  return true;
}

// Which child of Node (a comparison) is the outer column, the other being
// an own one: 0 or 1, else -1.
std::int32_t OuterSide(const TQXLExprNode& Node, const std::vector<std::string>& Own) {
  auto* Equality = NodeAs<TQXLExprNodeComparison>(&Node);
  if (!Equality || Equality->Operator() != doEQ || Equality->Quantifier() != qUNDEFINED ||
      !Equality->ThreeValueLogic() || Equality->CaseInsensitive() || Equality->PartialKey() ||
      Equality->ChildCount() != 2)
    return -1;
  const TQXLExprNodeField* First = NodeAs<TQXLExprNodeField>(Equality->Child(0));
  const TQXLExprNodeField* Second = NodeAs<TQXLExprNodeField>(Equality->Child(1));
  if (!First || !Second || First->TableName().empty() || Second->TableName().empty()) return -1;
  const bool FirstOwn = NamesAny(Own, First->TableName());
  const bool SecondOwn = NamesAny(Own, Second->TableName());
  if (FirstOwn == SecondOwn) return -1;
  return FirstOwn ? 1 : 0;
}

// Whether the list is what Form reads: any list whose items cannot fail for
// Exists; else one column, by name (an expression could fail for a row of
// another key's group, which the run per outer row never reads).
bool ListFits(const TQXLSelectPlan& Block, TQXLKeyedForm Form) {
  if (Form == TQXLKeyedForm::Exists) return ListCannotFail(Block);
  if (Form == TQXLKeyedForm::Lookup && Block.Distinct) return false;
  if (Block.AllFields || Block.SelectList.size() != 1) return false;
  const TQXLSelectListItem& Item = Block.SelectList.front();
  return !Item.IsExpression && !Item.AllFields && !Item.FieldName.empty();
}

}  // namespace

std::unique_ptr<TQXLExprNode> TakeOuterKey(TQXLSelectPlan& Block, TQXLKeyedForm Form) {
  if (!Block.SearchCondition || !Block.SearchCondition->Root() || Block.TopRowCount >= 0 || Block.FirstRowNo >= 0 ||
      Grouped(Block) || !ListFits(Block, Form))
    return nullptr;
  std::vector<std::string> Own;
  for (const auto& Reference : Block.FromTables) CollectNames(*Reference, Own);
  TQXLExprNode* Root = Block.SearchCondition->Root();
  const bool Conjunction = Root->Operator() == doAND && NodeAs<TQXLExprNodeBoolean>(Root);
  std::vector<TQXLExprNode*> Parts;
  if (Conjunction)
    for (std::int32_t i = 0; i < Root->ChildCount(); ++i) Parts.push_back(Root->Child(i));
  else
    Parts.push_back(Root);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(Parts.size()); ++i) {
    const std::int32_t Outer = OuterSide(*Parts[static_cast<std::size_t>(i)], Own);
    if (Outer < 0) continue;
    std::unique_ptr<TQXLExprNode> Equality;
    if (Conjunction) {
      Equality = Root->DetachChild(i);
      if (Root->ChildCount() == 0) Block.SearchCondition.reset();
    } else {
      Equality = Block.SearchCondition->TakeRoot();
      Block.SearchCondition.reset();
    }
    const auto* Inner = NodeAs<TQXLExprNodeField>(Equality->Child(1 - Outer));
    // The inner column first; the list's columns stay after it, so that a
    // name its tables lack still fails the plan (and the form), and the
    // value the other forms read is the second.
    std::vector<TQXLSelectListItem> List;
    List.emplace_back();
    List.back().TableName = Inner->TableName();
    List.back().FieldName = Inner->FieldName();
    // A list naming the inner column itself keeps it once: a block does not
    // plan with one column twice, and the value is then the key's.
    auto IsInner = [&](const TQXLSelectListItem& Item) {
      return SameNameIgnoringCase(Item.TableName, Inner->TableName()) &&
             SameNameIgnoringCase(Item.FieldName, Inner->FieldName());
    };
    if (!Block.AllFields)
      for (TQXLSelectListItem& Item : Block.SelectList)
        if (!Item.IsExpression && !IsInner(Item)) List.push_back(std::move(Item));
    Block.SelectList = std::move(List);
    Block.AllFields = false;
    Block.Distinct = false;
    return Equality->DetachChild(Outer);
  }
  return nullptr;
}

}  // namespace qxl
