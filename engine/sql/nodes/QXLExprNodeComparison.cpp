/*
 * Evaluates comparisons, plain or quantified over a subquery, into a logical result, and answers
 * the planner's questions about a comparison's shape. GetDataValue turns CompareValues' outcome
 * into true or false through Holds, either with three-valued logic or after WithoutNullLogic.
 * Quantified forms go to the subquery's QuantifiedCompare. AfterAssign narrows a wide constant
 * compared with a narrow column. IsJoinCondition, GetFieldAndConstNodes and GetFieldNode inspect
 * the two children to find equi-joins and column-against-constant pairs.
 */
#include "engine/sql/nodes/QXLExprNodeComparison.h"

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLIntegerArray.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/sql/nodes/QXLColumnSource.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeField.h"
#include "engine/sql/nodes/QXLExprNodeStringFunction.h"
#include "engine/sql/nodes/QXLNodeInterfaces.h"
#include "engine/sql/nodes/QXLNodeText.h"
#include "engine/sql/nodes/QXLSubqueryTests.h"

namespace qxl {

TQXLExprNodeComparison::TQXLExprNodeComparison(TQXLDataOperator Op, TNodePtr Node1, TNodePtr Node2,
                                               bool TrueFalseNullLogic, bool CaseInsensitive, bool PartialKey)
    : TQXLExprNodeComparison(Op, qUNDEFINED, std::move(Node1), std::move(Node2), TrueFalseNullLogic,
                             CaseInsensitive, PartialKey) {}

TQXLExprNodeComparison::TQXLExprNodeComparison(TQXLDataOperator Op, TQXLQuantifier Quantifier, TNodePtr Node1,
                                               TNodePtr Node2, bool TrueFalseNullLogic, bool CaseInsensitive,
                                               bool PartialKey)
    : TQXLExprNode(Op, std::move(Node1), std::move(Node2), CaseInsensitive, PartialKey),
      F3ValueLogic(TrueFalseNullLogic),
      FQuantifier(Quantifier) {
  // The result starts as a NULL of logical type.
  Value().Clear(bftLogical);
}

void TQXLExprNodeComparison::AfterAssign() {
  TQXLExprNodeField* field = nullptr;
  TQXLExprNodeConst* constant = nullptr;
  // When several children qualify, the last field and the last constant found are used.
  for (const auto& c : Children()) {
    if (auto* f = NodeAs<TQXLExprNodeField>(c.get())) field = f;
    if (auto* k = NodeAs<TQXLExprNodeConst>(c.get())) constant = k;
  }
  if (!field || !constant) return;
  const TQXLAdvancedFieldType column = field->FieldType();
  // Only narrow string and GUID columns are handled; for them a wide-string constant is cast to
  // varchar, so both sides compare as narrow text.
  if (column != aftChar && column != aftString && column != aftGuid) return;
  const TQXLAdvancedFieldType value = BaseToAdvancedFieldType(constant->Value().DataType());
  if (value == aftWideChar || value == aftWideString) constant->Value().Cast(bftVarchar);
}

TQXLVariant* TQXLExprNodeComparison::GetDataValue() {
  if (FQuantifier != qUNDEFINED) {
    auto* subquery = SubqueryTestsOf(Child(1));
    // ALL and ANY need the second child to be a subquery; anything else raises 30117.
    if (!subquery) throw EQXLException(30117, "Subquery expected for '%s' ALL or ANY", {OperatorText(Operator())});
    const TQXLVariant* left = Child(0)->GetDataValue();
    SetBooleanResult(Value(), subquery->QuantifiedCompare(Operator(), FQuantifier, *left));
    return &Value();
  }
  const TQXLVariant* left = Child(0)->GetDataValue();
  const TQXLVariant* right = Child(1)->GetDataValue();
  const TQXLCompareResult order = CompareValues(*left, *right, CaseInsensitive(), PartialKey());
  // Under three-valued logic the compare's outcome is passed as is; otherwise WithoutNullLogic
  // maps it first, as CASE does, so NULL against NULL can count as equal.
  SetBooleanResult(Value(), Holds(F3ValueLogic ? order : WithoutNullLogic(order)));
  return &Value();
}

bool TQXLExprNodeComparison::Holds(TQXLCompareResult r) const {
  // A NaN meets nothing but "<>".
  if (r == cmprUnordered) return Operator() == doNE;
  switch (Operator()) {
    case doEQ: return r == cmprEqual;
    // Under three-valued logic only a strict order satisfies <>, so an outcome that is neither an
    // order nor equal yields false; without it, anything not equal satisfies <>.
    case doNE: return F3ValueLogic ? (r == cmprLower || r == cmprGreater) : r != cmprEqual;
    case doGT: return r == cmprGreater;
    case doLT: return r == cmprLower;
    case doGE: return r == cmprEqual || r == cmprGreater;
    case doLE: return r == cmprEqual || r == cmprLower;
    default: RaiseUnknownOperator(30117);
  }
}

bool TQXLExprNodeComparison::IsJoinCondition(TQXLAO* AO1, TQXLAO* AO2) {
  // Only an equality between two columns of the current query, with both operators given, can be a
  // join condition.
  if (Operator() != doEQ || ChildCount() != 2 || !AO1 || !AO2) return false;
  auto* first = NodeAs<TQXLExprNodeField>(Child(0));
  auto* second = NodeAs<TQXLExprNodeField>(Child(1));
  if (!first || !second || first->GetFromParent() || second->GetFromParent()) return false;
  // The column's type too, in whichever operator has it.
  TQXLBaseFieldType firstType = bftUnknown, secondType = bftUnknown;
  // Counts how often the column resolves in the operator's source. On a single match it stores the
  // column's base type, taken from the last number FieldExists returned.
  auto matches = [](TQXLAO* AO, const TQXLExprNodeField& Field, TQXLBaseFieldType& Type) {
    TQXLIntegerArray numbers;
    TQXLColumnSource* source = ColumnSourceOf(AO);
    const std::int32_t found = source->FieldExists(Field.FieldName(), Field.TableName(), true, numbers, false, false);
    if (found == 1) Type = AdvancedToBaseFieldType(source->GetFieldType(numbers[numbers.ItemCount() - 1]));
    return found;
  };
  const std::int32_t first1 = matches(AO1, *first, firstType), first2 = matches(AO2, *first, firstType);
  const std::int32_t second1 = matches(AO1, *second, secondType), second2 = matches(AO2, *second, secondType);
  // A column found more than once across both operators is ambiguous and raises an error.
  if (first1 + first2 > 1) throw EQXLException(10404, "Ambiguous field reference to '%s'", {first->FieldName()});
  if (second1 + second2 > 1)
    throw EQXLException(10405, "Ambiguous field reference to '%s'", {second->FieldName()});
  if (first1 + first2 != 1 || second1 + second2 != 1) return false;
  // The columns must come from different operators. For a.x = b.y with x only in AO1 and y only in
  // AO2, first1 = 1 and second2 = 1, so the test passes; both columns in AO1 fail it.
  if (!((first1 == 1 && second2 == 1) || (first2 == 1 && second1 == 1))) return false;
  // A join's keys are met through each side's order (a merge, an index),
  // which judges by the rule each pair the order gives: a pair whose orders
  // may miss some of the rule's pairs stays a condition of the join, which
  // compares every pair by the rule.
  return OrdersCoverRule(firstType, secondType);
}

void TQXLExprNodeComparison::GetFieldAndConstNodes(TQXLExprNode*& FieldNode, TQXLExprNode*& ConstNode) const {
  FieldNode = nullptr;
  ConstNode = nullptr;
  if (ChildCount() != 2) return;
  // The field-on-the-left order is tried first, so when both children could serve either role,
  // child 0 is taken as the field.
  if (CanUseNodeAsField(Child(0)) && CanUseNodeAsConst(Child(1))) {
    FieldNode = Child(0);
    ConstNode = Child(1);
  } else if (CanUseNodeAsField(Child(1)) && CanUseNodeAsConst(Child(0))) {
    FieldNode = Child(1);
    ConstNode = Child(0);
  }
}

TQXLExprNodeField* TQXLExprNodeComparison::GetFieldNode(TQXLExprNode* Node) {
  if (auto* f = NodeAs<TQXLExprNodeField>(Node)) return f;
  // UPPER or LOWER over a single field still names that field, so the field beneath is returned;
  // any other function gives nullptr.
  if (NodeAs<TQXLExprNodeStringFunction>(Node) && Node->ChildCount() == 1 &&
      (Node->Operator() == doUPPER || Node->Operator() == doLOWER))
    return NodeAs<TQXLExprNodeField>(Node->Child(0));
  return nullptr;
}

}  // namespace qxl
