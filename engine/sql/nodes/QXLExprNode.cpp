/*
 * Implements the base expression node: owning and editing the child list, plus the default
 * behaviour for every virtual a node class does not override. Most defaults recurse over the
 * children in list order, so binding (AssignAO, AssignCursor, AssignCursorBuffer), aggregation
 * (Init, Accumulate) and the checks IsAggregated, CanBeAssigned and CanBeUsedInGroupBy reach every
 * node of a tree from one call on the root. The boolean checks stop at the first child that
 * decides them. Index-scan hooks, subquery values and precision are no-ops or neutral answers
 * here, so only node classes that override them take part.
 */
#include "engine/sql/nodes/QXLExprNode.h"

#include "engine/core/QXLException.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeField.h"
#include "engine/sql/nodes/QXLExprNodeStringFunction.h"

namespace qxl {

namespace {
constexpr std::int32_t InvalidChildCode = 20279;

// Accepts 0..Count-1, so with no children every index fails and Child(0) on a leaf raises rather
// than returning nullptr.
void CheckChildIndex(std::int32_t Index, std::int32_t Count) {
  if (Index < 0 || Index >= Count)
    throw EQXLException(InvalidChildCode, "Invalid child node index %d, child count %d", {Index, Count});
}
}  // namespace

TQXLExprNode::TQXLExprNode(bool CaseInsensitive, bool PartialKey)
    : TQXLExprNode(doUNDEFINED, CaseInsensitive, PartialKey) {}

TQXLExprNode::TQXLExprNode(TQXLDataOperator Op, bool CaseInsensitive, bool PartialKey)
    : FOperator(Op), FValue(bftUnknown), FCaseInsensitive(CaseInsensitive), FPartialKey(PartialKey) {}

TQXLExprNode::TQXLExprNode(TQXLDataOperator Op, TNodePtr Node, bool CaseInsensitive, bool PartialKey)
    : TQXLExprNode(Op, CaseInsensitive, PartialKey) {
  AddChild(std::move(Node));
}

TQXLExprNode::TQXLExprNode(TQXLDataOperator Op, TNodePtr Node1, TNodePtr Node2, bool CaseInsensitive,
                           bool PartialKey)
    : TQXLExprNode(Op, CaseInsensitive, PartialKey) {
  AddChild(std::move(Node1));
  AddChild(std::move(Node2));
}

TQXLExprNode::TQXLExprNode(TQXLDataOperator Op, TNodePtr Node1, TNodePtr Node2, TNodePtr Node3,
                           bool CaseInsensitive, bool PartialKey)
    : TQXLExprNode(Op, CaseInsensitive, PartialKey) {
  AddChild(std::move(Node1));
  AddChild(std::move(Node2));
  AddChild(std::move(Node3));
}

TQXLExprNode::~TQXLExprNode() = default;

TQXLExprNode* TQXLExprNode::Child(std::int32_t Index) const {
  CheckChildIndex(Index, ChildCount());
  return FChildren[static_cast<std::size_t>(Index)].get();
}

void TQXLExprNode::AddChild(TNodePtr Node) {
  // A null Node is dropped without notice, so every stored child is non-null and Child never
  // yields nullptr; the recursive loops below depend on that.
  if (Node) FChildren.push_back(std::move(Node));
}

void TQXLExprNode::InsertChild(std::int32_t Index, TNodePtr Node) {
  if (!Node) return;
  // Negative positions clamp to the front and positions past the end append: with two children,
  // Index -3 inserts first and Index 5 inserts third.
  if (Index < 0) Index = 0;
  if (Index >= ChildCount())
    FChildren.push_back(std::move(Node));
  else
    FChildren.insert(FChildren.begin() + Index, std::move(Node));
}

TQXLExprNode::TNodePtr TQXLExprNode::DetachChild(std::int32_t Index) {
  CheckChildIndex(Index, ChildCount());
  // The pointer is moved out before the erase, so the node outlives the removal of its slot and
  // ownership passes to the caller.
  TNodePtr node = std::move(FChildren[static_cast<std::size_t>(Index)]);
  FChildren.erase(FChildren.begin() + Index);
  return node;
}

TQXLExprNode::TNodePtr TQXLExprNode::DetachChild(const TQXLExprNode* Node) {
  const std::int32_t i = IndexOfChild(Node);
  // A node that is not a direct child, including one deeper in the subtree, yields nullptr without
  // raising.
  return i < 0 ? nullptr : DetachChild(i);
}

TQXLExprNode::TNodePtr TQXLExprNode::ReplaceChild(std::int32_t Index, TNodePtr Node) {
  CheckChildIndex(Index, ChildCount());
  // Both checks run before anything is moved, so a failed call leaves the list as it was.
  if (!Node) throw EQXLException(InvalidChildCode, "A child node cannot be replaced by no node");
  TNodePtr old = std::move(FChildren[static_cast<std::size_t>(Index)]);
  FChildren[static_cast<std::size_t>(Index)] = std::move(Node);
  return old;
}

std::int32_t TQXLExprNode::IndexOfChild(const TQXLExprNode* Node) const {
  for (std::size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].get() == Node) return static_cast<std::int32_t>(i);
  return -1;
}

void TQXLExprNode::AfterAssign() {
  for (auto& c : FChildren) c->AfterAssign();
}

void TQXLExprNode::ResetSubqueryFieldValues() {}

TQXLVariant* TQXLExprNode::GetSubqueryFieldValue(std::int32_t) { return nullptr; }

// Only the children are asked, first to last, and the first true ends the search; a leaf that
// keeps this base answer reports false.
bool TQXLExprNode::IsAggregated() {
  for (auto& c : FChildren)
    if (c->IsAggregated()) return true;
  return false;
}

bool TQXLExprNode::IsAggregatedCountAll() { return false; }

bool TQXLExprNode::HasCorrelatedSubquery() const {
  for (const auto& c : FChildren)
    if (c->HasCorrelatedSubquery()) return true;
  return false;
}

bool TQXLExprNode::IsRowIndependent() const {
  switch (FOperator) {
    case doRAND:
    case doROWNUM:
    case doSYSDATE:
    case doCURRENT_DATE:
    case doCURRENT_TIME: return false;
    default: break;
  }
  // A leaf reaches here only when its class keeps the base answer, and it then counts as
  // row-dependent; a node with children is independent only when every child is.
  if (FChildren.empty()) return false;
  for (const auto& c : FChildren)
    if (!c->IsRowIndependent()) return false;
  return true;
}

void TQXLExprNode::Init() {
  for (auto& c : FChildren) c->Init();
}

void TQXLExprNode::Accumulate() {
  for (auto& c : FChildren) c->Accumulate();
}

void TQXLExprNode::SetCountAll(std::int32_t) {}

void TQXLExprNode::AssignAO(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  for (auto& c : FChildren) c->AssignAO(AO, ParentQueryAO, ParentCursor);
}

void TQXLExprNode::AssignCursor(TQXLCursor* Cursor, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  for (auto& c : FChildren) c->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
}

void TQXLExprNode::AssignCursorBuffer(std::uint8_t* Buffer, bool ApplyToParentQueryFields) {
  for (auto& c : FChildren) c->AssignCursorBuffer(Buffer, ApplyToParentQueryFields);
}

TQXLAdvancedFieldType TQXLExprNode::GetDataType() {
  TQXLAdvancedFieldType type = aftUnknown;
  for (std::size_t i = 0; i < FChildren.size(); ++i) {
    const TQXLAdvancedFieldType t = FChildren[i]->GetDataType();
    // For children of types A, B and C the result is Common(Common(A, B), C); the first child's
    // type seeds the fold, so a single child gives its own type.
    type = i == 0 ? t : qxl::GetCommonAdvancedFieldType(type, t, false);
  }
  if (type == aftUnknown) throw EQXLException(30283, "Cannot determine expression type");
  return type;
}

std::int32_t TQXLExprNode::GetDataSize() {
  // GetDataType runs first and may raise; a non-string result takes no buffer space. Example: a
  // string concatenation of children sized 10 and 20 reserves 30.
  if (!qxl::IsStringBaseFieldType(qxl::AdvancedToBaseFieldType(GetDataType()))) return 0;
  if (FOperator != doADD && FOperator != doCONCAT && FOperator != doCAST) return 0;
  std::int32_t size = 0;
  for (auto& c : FChildren) size += c->GetDataSize();
  return size;
}

std::int32_t TQXLExprNode::GetPrecision() { return 0; }

bool TQXLExprNode::CanBeAssigned(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor, bool ForHavingClause) {
  for (auto& c : FChildren)
    if (!c->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) return false;
  return true;
}

bool TQXLExprNode::CanUseIndex(std::int32_t, TQXLSearchCondition, TQXLIndexDef*, std::int32_t) { return false; }

void TQXLExprNode::AddAsIndexScanCondition(TQXLScanSearchConditionArray*, TQXLIndexDef*, TQXLBaseExpression*) {}

void TQXLExprNode::ExtendIndexScanCondition(TQXLScanSearchCondition*, TQXLIndexDef*, TQXLBaseExpression*) {}

bool TQXLExprNode::IsJoinCondition(TQXLAO*, TQXLAO*) { return false; }

void TQXLExprNode::ReplacePseudonyms(std::span<TQXLSelectListItem> SelectList) {
  for (auto& c : FChildren) c->ReplacePseudonyms(SelectList);
}

bool TQXLExprNode::CanBeUsedInGroupBy(const std::string& GroupByFields) {
  for (auto& c : FChildren)
    if (!c->CanBeUsedInGroupBy(GroupByFields)) return false;
  return true;
}

bool TQXLExprNode::CanUseNodeAsField(const TQXLExprNode* Node) {
  if (!Node) return false;
  // A field that reads from the parent query fails here and passes CanUseNodeAsConst instead, so a
  // field node meets at most one of the two tests.
  if (auto* f = NodeAs<TQXLExprNodeField>(Node)) return f->Cursor() && !f->GetFromParent();
  // UPPER or LOWER qualifies only with exactly one child, and that child must pass the same field
  // test.
  if (NodeAs<TQXLExprNodeStringFunction>(Node) &&
      (Node->Operator() == doUPPER || Node->Operator() == doLOWER) && Node->ChildCount() == 1) {
    auto* f = NodeAs<TQXLExprNodeField>(Node->Child(0));
    return f && f->Cursor() && !f->GetFromParent();
  }
  return false;
}

bool TQXLExprNode::CanUseNodeAsConst(const TQXLExprNode* Node) {
  if (!Node) return false;
  if (NodeAs<TQXLExprNodeConst>(Node)) return true;
  auto* f = NodeAs<TQXLExprNodeField>(Node);
  return f && f->GetFromParent();
}

void TQXLExprNode::RaiseUnknownOperator(std::int32_t Code) const {
  throw EQXLException(Code, "Unknown operator: '%s'", {qxl::OperatorText(FOperator)});
}

}  // namespace qxl
