// The copies of parsed expression trees that a kept statement plans anew for
// each run. A copy takes what the parser decided (operator, flags, names,
// constants and the parameters they came from, the value's type) and none
// of what binding or a run left behind; a class that holds more than that
// (a subquery's statement, an open table) gives no copy.
#include "engine/sql/nodes/QXLExprNodeAggregated.h"
#include "engine/sql/nodes/QXLExprNodeArithmetic.h"
#include "engine/sql/nodes/QXLExprNodeBlob.h"
#include "engine/sql/nodes/QXLExprNodeBoolean.h"
#include "engine/sql/nodes/QXLExprNodeCase.h"
#include "engine/sql/nodes/QXLExprNodeCast.h"
#include "engine/sql/nodes/QXLExprNodeComparison.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeDateFunction.h"
#include "engine/sql/nodes/QXLExprNodeField.h"
#include "engine/sql/nodes/QXLExprNodeStringFunction.h"

namespace qxl {

namespace {

// The node in Copy's children at the place Node has among Source's; nullptr for nullptr.
TQXLExprNode* SamePlace(const TQXLExprNode& Source, const TQXLExprNode* Node, const TQXLExprNode& Copy) {
  if (!Node) return nullptr;
  return Copy.Child(Source.IndexOfChild(Node));
}

}  // namespace

TQXLExprNode::TNodePtr TQXLExprNode::Clone() const { return nullptr; }

bool TQXLExprNode::CloneInto(TQXLExprNode& Copy) const {
  Copy.FOperator = FOperator;
  Copy.FValue.Assign(FValue, true);
  Copy.FCaseInsensitive = FCaseInsensitive;
  Copy.FPartialKey = FPartialKey;
  for (const TNodePtr& Child : FChildren) {
    TNodePtr ChildCopy = Child ? Child->Clone() : nullptr;
    if (!ChildCopy) return false;
    Copy.FChildren.push_back(std::move(ChildCopy));
  }
  return true;
}

TQXLExprNode::TNodePtr TQXLExprNodeAggregated::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeAggregated>(Operator());
  Copy->FDistinct = FDistinct;
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeArithmetic::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeArithmetic>(Operator(), CaseInsensitive(), PartialKey());
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeBlob::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeBlob>(nullptr);
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeBoolean::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeBoolean>(Operator(), CaseInsensitive(), PartialKey(), FEscapeStr);
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeCase::Clone() const {
  std::unique_ptr<TQXLExprNodeCase> Copy(new TQXLExprNodeCase());
  if (!CloneInto(*Copy)) return nullptr;
  // The parts point into the children: the copy's point to the same places.
  for (const TQXLExprNode* Node : FWhenExpressions) Copy->FWhenExpressions.push_back(SamePlace(*this, Node, *Copy));
  for (const TQXLExprNode* Node : FResultExpressions)
    Copy->FResultExpressions.push_back(SamePlace(*this, Node, *Copy));
  for (const TQXLExprNode* Node : FCoalesceNodes) Copy->FCoalesceNodes.push_back(SamePlace(*this, Node, *Copy));
  Copy->FElseResultExpression = SamePlace(*this, FElseResultExpression, *Copy);
  Copy->FInputExpression = SamePlace(*this, FInputExpression, *Copy);
  Copy->FIsCoalesceExpression = FIsCoalesceExpression;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeCast::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeCast>(nullptr, FCastType, nullptr);
  if (!CloneInto(*Copy)) return nullptr;
  Copy->LCastSizeNode = SamePlace(*this, LCastSizeNode, *Copy);
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeComparison::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeComparison>(Operator(), FQuantifier, nullptr, nullptr, F3ValueLogic,
                                                       CaseInsensitive(), PartialKey());
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeConst::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeConst>();
  Copy->FParameterSource = FParameterSource;
  Copy->FValueInspected = FValueInspected;
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeDateFunction::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeDateFunction>(Operator(), CaseInsensitive(), PartialKey());
  if (FDateFormater) Copy->FDateFormater = std::make_unique<TDateFormater>(*FDateFormater);
  Copy->FExtractDateTimeField = FExtractDateTimeField;
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeField::Clone() const {
  // A node bound at its making was not made by a statement's parse.
  if (LCursor || LAO) return nullptr;
  auto Copy = std::make_unique<TQXLExprNodeField>(nullptr, FFieldName, FTableName);
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

TQXLExprNode::TNodePtr TQXLExprNodeStringFunction::Clone() const {
  auto Copy = std::make_unique<TQXLExprNodeStringFunction>(Operator(), CaseInsensitive(), PartialKey());
  if (!CloneInto(*Copy)) return nullptr;
  return Copy;
}

}  // namespace qxl
