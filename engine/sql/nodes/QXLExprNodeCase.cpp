/*
 * Evaluates CASE and COALESCE nodes and keeps their result types aligned. The factories and the
 * Add/Set methods append each part to the children and record a raw pointer to it in the matching
 * list, so the lists name children the node owns. GetDataValue walks those lists. GetDataType
 * folds their types into a common one, and GetDataSize uses that type to wrap differing parts in
 * CAST nodes before taking the largest size.
 */
#include "engine/sql/nodes/QXLExprNodeCase.h"

#include <algorithm>

#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/sql/nodes/QXLExprNodeCast.h"
#include "engine/sql/nodes/QXLNodeText.h"

namespace qxl {

TQXLExprNodeCase::TQXLExprNodeCase() : TQXLExprNode(true, false) {}

std::unique_ptr<TQXLExprNodeCase> TQXLExprNodeCase::CreateSimpleCase(TNodePtr InputExpression) {
  std::unique_ptr<TQXLExprNodeCase> Node(new TQXLExprNodeCase());
  Node->FInputExpression = InputExpression.get();
  Node->AddChild(std::move(InputExpression));
  return Node;
}

std::unique_ptr<TQXLExprNodeCase> TQXLExprNodeCase::CreateSearchedCase() {
  return std::unique_ptr<TQXLExprNodeCase>(new TQXLExprNodeCase());
}

std::unique_ptr<TQXLExprNodeCase> TQXLExprNodeCase::CreateCoalesce(std::vector<TNodePtr> Nodes) {
  std::unique_ptr<TQXLExprNodeCase> Node(new TQXLExprNodeCase());
  Node->FIsCoalesceExpression = true;
  Node->FCoalesceNodes.reserve(Nodes.size());
  for (TNodePtr& N : Nodes) {
    TQXLExprNode* Raw = N.get();
    Node->AddChild(std::move(N));
    Node->FCoalesceNodes.push_back(Raw);
  }
  return Node;
}

void TQXLExprNodeCase::AddWhenExpression(TNodePtr Node) {
  // Reserving first means push_back cannot fail after the child has been moved in, so a failed
  // allocation cannot leave a child missing from the list.
  FWhenExpressions.reserve(FWhenExpressions.size() + 1);
  TQXLExprNode* Raw = Node.get();
  AddChild(std::move(Node));
  FWhenExpressions.push_back(Raw);
}

void TQXLExprNodeCase::AddResultExpression(TNodePtr Node) {
  FResultExpressions.reserve(FResultExpressions.size() + 1);
  TQXLExprNode* Raw = Node.get();
  AddChild(std::move(Node));
  FResultExpressions.push_back(Raw);
}

void TQXLExprNodeCase::SetElseResultExpression(TNodePtr Node) {
  TQXLExprNode* Raw = Node.get();
  AddChild(std::move(Node));
  FElseResultExpression = Raw;
}

TQXLVariant* TQXLExprNodeCase::GetDataValue() {
  TQXLVariant& Result = Value();
  // Cleared first, so a CASE with no chosen WHEN and no ELSE returns a cleared value rather than
  // an earlier row's result.
  Result.Clear();
  if (FIsCoalesceExpression) {
    for (TQXLExprNode* Argument : FCoalesceNodes) {
      const TQXLVariant* V = Argument->GetDataValue();
      // Each argument is copied before the test, so when all are NULL the result is the last
      // argument's NULL.
      CopyValue(Result, *V);
      if (!V->IsNull()) break;
    }
    return &Result;
  }
  const TQXLVariant* Input = FInputExpression ? FInputExpression->GetDataValue() : nullptr;
  // Only as many pairs as both lists hold are tried.
  for (std::size_t i = 0; i < FWhenExpressions.size() && i < FResultExpressions.size(); ++i) {
    const TQXLVariant* When = FWhenExpressions[i]->GetDataValue();
    // A NULL condition is not true: the next WHEN is tried. A simple CASE
    // compares with NULL equal to NULL and text without regard to case; a
    // NaN equals nothing.
    const bool Chosen = Input ? WithoutNullLogic(CompareValues(*Input, *When, true, false)) == cmprEqual
                              : !When->IsNull() && When->GetAsBoolean();
    if (Chosen) {
      CopyValue(Result, *FResultExpressions[i]->GetDataValue());
      return &Result;
    }
  }
  if (FElseResultExpression) CopyValue(Result, *FElseResultExpression->GetDataValue());
  return &Result;
}

TQXLAdvancedFieldType TQXLExprNodeCase::GetDataType() {
  const std::vector<TQXLExprNode*>& Values = FIsCoalesceExpression ? FCoalesceNodes : FResultExpressions;
  TQXLAdvancedFieldType Type = aftUnknown;
  for (std::size_t i = 0; i < Values.size(); ++i) {
    const TQXLAdvancedFieldType T = Values[i]->GetDataType();
    // The first part's type seeds the fold, and each later one merges through
    // GetCommonAdvancedFieldType; with no parts the type stays aftUnknown.
    Type = i == 0 ? T : GetCommonAdvancedFieldType(Type, T, false);
  }
  if (!FIsCoalesceExpression && FElseResultExpression) {
    const TQXLAdvancedFieldType T = FElseResultExpression->GetDataType();
    // An ELSE with no results gives its own type.
    Type = Values.empty() ? T : GetCommonAdvancedFieldType(Type, T, false);
  }
  return Type;
}

void TQXLExprNodeCase::CastTo(TQXLExprNode*& Slot, TQXLAdvancedFieldType Type) {
  // A CAST is never wrapped again, so asking for the size a second time leaves the tree as it is.
  if (!Slot || NodeAs<TQXLExprNodeCast>(Slot) || Slot->GetDataType() == Type) return;
  const std::int32_t Index = IndexOfChild(Slot);
  // A slot that is not among the children is left alone.
  if (Index < 0) return;
  auto Cast = std::make_unique<TQXLExprNodeCast>(nullptr, Type, nullptr);
  TQXLExprNodeCast* Raw = Cast.get();
  // ReplaceChild hands back ownership of the old node, which becomes the CAST's only child. Slot
  // is a reference into the list, so the list now names the CAST.
  TNodePtr Old = ReplaceChild(Index, std::move(Cast));
  Slot = Raw;
  Raw->AddChild(std::move(Old));
}

std::int32_t TQXLExprNodeCase::GetDataSize() {
  // The type is taken before any wrapping, so every part is cast to the same type.
  const TQXLAdvancedFieldType Type = GetDataType();
  std::int32_t Size = 0;
  auto Visit = [&](TQXLExprNode*& Slot) {
    CastTo(Slot, Type);
    if (Slot) Size = std::max(Size, Slot->GetDataSize());
  };
  if (FIsCoalesceExpression) {
    for (TQXLExprNode*& Argument : FCoalesceNodes) Visit(Argument);
    return Size;
  }
  for (TQXLExprNode*& Result : FResultExpressions) Visit(Result);
  // A missing ELSE is skipped by CastTo and by the null check.
  Visit(FElseResultExpression);
  return Size;
}

}  // namespace qxl
