// The expression-level planning: push-down of condition parts, join pairs,
// and index scan conditions with the nodes they lend out of the tree.
#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/search/QXLScanSearchCondition.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/expr/QXLFilterTarget.h"
#include "engine/sql/nodes/QXLColumnSource.h"
#include "engine/sql/nodes/QXLDataOperator.h"
#include "engine/sql/nodes/QXLExprNode.h"
#include "engine/sql/nodes/QXLExprNodeArithmetic.h"
#include "engine/sql/nodes/QXLExprNodeBlob.h"
#include "engine/sql/nodes/QXLExprNodeBoolean.h"
#include "engine/sql/nodes/QXLExprNodeCast.h"
#include "engine/sql/nodes/QXLExprNodeComparison.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeDateFunction.h"
#include "engine/sql/nodes/QXLExprNodeField.h"
#include "engine/sql/nodes/QXLExprNodeStringFunction.h"
#include "engine/sql/nodes/QXLSelectListItem.h"

namespace qxl {

namespace {

// True only for a boolean node whose operator is Op; a null node gives false.
bool IsBooleanGroup(const TQXLExprNode* Node, TQXLDataOperator Op) {
  return Node && Node->Operator() == Op && NodeAs<TQXLExprNodeBoolean>(Node) != nullptr;
}

// An empty AND node that its callers fill with AddChild.
std::unique_ptr<TQXLExprNodeBoolean> NewAndGroup() {
  return std::make_unique<TQXLExprNodeBoolean>(doAND, true, false, std::string());
}

// A comparison, or an IS [NOT] NULL test: the nodes an index can answer.
bool OffersIndexCondition(const TQXLExprNode* Node) {
  // Any comparison node qualifies; any other node qualifies only as a boolean node with operator
  // doISNULL or doISNOTNULL.
  if (NodeAs<TQXLExprNodeComparison>(Node)) return true;
  return Node->Operator() == doISNULL || Node->Operator() == doISNOTNULL
             ? NodeAs<TQXLExprNodeBoolean>(Node) != nullptr
             : false;
}

// A table tests its condition inside its reads, which hold the database's
// section; a subquery that runs per row plans and opens tables, which takes
// the session lock that opening a database takes before that section. Such a
// part stays for an operator above the table, which tests it between reads.
bool KeptFromTable(TQXLAO* AO, const TQXLExprNode* Part) {
  return ColumnSourceOf(AO)->IsTableSource() && Part->HasCorrelatedSubquery();
}

}  // namespace

// Moves the parts of this condition that AO can test into AO's filter. For an inner join, both
// children are served first, so each takes what it can before AO is offered the rest. Moved parts
// leave this expression, and the root is dropped when none remain.
void TQXLExpression::ApplyFilterParts(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor, bool AllowRecurse,
                                      bool ForHavingClause) {
  // A cross cast: the filter target is a second base of the operators that
  // take pushed conditions, which this layer knows only as column sources.
  auto* Target = dynamic_cast<TQXLFilterTarget*>(ColumnSourceOf(AO));
  // Nothing is pushed below an outer join: a condition tested under it would drop rows that the
  // join would otherwise pad with nulls.
  if (AllowRecurse && Target && !Target->IsOuterJoin()) {
    // Conditions land on the deepest operator that can test them.
    if (TQXLAO* Left = Target->LeftChildAO())
      ApplyFilterParts(Left, ParentQueryAO, ParentCursor, AllowRecurse, ForHavingClause);
    if (TQXLAO* Right = Target->RightChildAO())
      ApplyFilterParts(Right, ParentQueryAO, ParentCursor, AllowRecurse, ForHavingClause);
  }
  // Without a root, or when AO takes no filters, the expression stays as it is.
  if (!FRootExprNode || !Target) return;

  std::unique_ptr<TQXLExprNode> Taken;
  if (IsBooleanGroup(FRootExprNode.get(), doAND)) {
    TQXLExprNode& Root = *FRootExprNode;
    // The index advances only past parts that stay; detaching a part shifts the next child into
    // slot i.
    for (std::int32_t i = 0; i < Root.ChildCount();) {
      if (KeptFromTable(AO, Root.Child(i)) ||
          !Root.Child(i)->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) {
        ++i;
        continue;
      }
      std::unique_ptr<TQXLExprNode> Part = Root.DetachChild(i);
      // The first part is taken alone, a second wraps both in a new AND, and later parts join it.
      // For example, with A AND B AND C where A and C can be assigned, AND(A, C) is taken and B
      // stays.
      if (!Taken) {
        Taken = std::move(Part);
      } else if (IsBooleanGroup(Taken.get(), doAND)) {
        Taken->AddChild(std::move(Part));
      } else {
        auto Group = NewAndGroup();
        Group->AddChild(std::move(Taken));
        Group->AddChild(std::move(Part));
        Taken = std::move(Group);
      }
    }
    // An AND root emptied of every part is freed, leaving no condition.
    if (Root.ChildCount() == 0) FRootExprNode.reset();
  } else if (!KeptFromTable(AO, FRootExprNode.get()) &&
             FRootExprNode->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) {
    Taken = std::move(FRootExprNode);
  }
  // The target receives a new expression that owns the taken parts.
  if (Taken) Target->SetFilterExpression(std::make_unique<TQXLExpression>(std::move(Taken)));
}

// Removes each part that IsJoinCondition accepts for AO1 and AO2, appending its two operands as
// items to FieldList1 and FieldList2 in step, and returns how many it removed. For example, in an
// AND of three parts where two pass, it returns 2 and only the third stays.
std::int32_t TQXLExpression::ExtractJoinConditions(TQXLAO* AO1, TQXLAO* AO2,
                                                   std::vector<TQXLSelectListItem>& FieldList1,
                                                   std::vector<TQXLSelectListItem>& FieldList2) {
  if (!FRootExprNode) return 0;
  const auto TakePair = [&](TQXLExprNode& Equality) {
    TQXLSelectListItem Item1, Item2;
    // These static casts rely on IsJoinCondition having passed only parts whose two children are
    // field nodes.
    static_cast<TQXLExprNodeField*>(Equality.Child(0))->FillItem(Item1);
    static_cast<TQXLExprNodeField*>(Equality.Child(1))->FillItem(Item2);
    FieldList1.push_back(std::move(Item1));
    FieldList2.push_back(std::move(Item2));
  };
  if (IsBooleanGroup(FRootExprNode.get(), doAND)) {
    TQXLExprNode& Root = *FRootExprNode;
    std::int32_t Pairs = 0;
    for (std::int32_t i = 0; i < Root.ChildCount();) {
      if (!Root.Child(i)->IsJoinCondition(AO1, AO2)) {
        ++i;
        continue;
      }
      TakePair(*Root.Child(i));
      // The pair is read before the detach; the detached part is then destroyed.
      Root.DetachChild(i);
      ++Pairs;
    }
    if (Root.ChildCount() == 0) FRootExprNode.reset();
    return Pairs;
  }
  // A lone root is taken only when it is an equality; inside an AND group the choice is left to
  // IsJoinCondition alone.
  if (FRootExprNode->Operator() == doEQ && FRootExprNode->IsJoinCondition(AO1, AO2)) {
    TakePair(*FRootExprNode);
    FRootExprNode.reset();
    return 1;
  }
  return 0;
}

// Collects the comparison and IS [NOT] NULL nodes reachable through AND groups only, then offers
// each to every index. A node under OR, NOT or any other parent is never offered.
void TQXLExpression::CreateIndexScanConditions(TQXLIndexDefs* IndexDefs, TQXLScanSearchConditionArray* ScanConditions,
                                               std::int32_t SessionID) {
  if (!FRootExprNode || !IndexDefs || !ScanConditions) return;
  // Depth-first through AND groups, children in order.
  std::vector<TQXLExprNode*> Pending{FRootExprNode.get()};
  std::vector<TQXLExprNode*> Offered;
  while (!Pending.empty()) {
    TQXLExprNode* Node = Pending.back();
    Pending.pop_back();
    if (IsBooleanGroup(Node, doAND)) {
      // Children are pushed last first so they pop in tree order. For example, AND(A, AND(B, C),
      // D) offers A, B, C, D.
      for (std::int32_t i = Node->ChildCount(); i-- > 0;) Pending.push_back(Node->Child(i));
    } else if (OffersIndexCondition(Node)) {
      Offered.push_back(Node);
    }
  }
  for (TQXLExprNode* Node : Offered) TryCreateIndexScanConditionsFromNode(Node, IndexDefs, ScanConditions, SessionID);
}

void TQXLExpression::TryCreateIndexScanConditionsFromNode(TQXLExprNode* Node, TQXLIndexDefs* IndexDefs,
                                                          TQXLScanSearchConditionArray* ScanConditions,
                                                          std::int32_t SessionID) {
  // A node can add a condition for every index it can use, so one comparison may yield several
  // entries.
  for (std::int32_t i = 0; i < IndexDefs->Count(); ++i) {
    TQXLIndexDef* IndexDef = IndexDefs->GetIndexDef(i);
    // Asked with KeyFieldCount 0 and scNone, the same slots that
    // ExtendMultiFieldIndexConditionFromNode fills from an existing condition.
    if (Node->CanUseIndex(0, scNone, IndexDef, SessionID)) Node->AddAsIndexScanCondition(ScanConditions, IndexDef, this);
  }
}

// Walks the AND-reachable nodes in the same order as CreateIndexScanConditions and extends
// ScanCondition with the first node that fits. At most one node is added per call.
bool TQXLExpression::ExtendMultiFieldIndexCondition(TQXLScanSearchCondition* ScanCondition, TQXLIndexDef* IndexDef) {
  if (!FRootExprNode || !ScanCondition || !IndexDef) return false;
  std::vector<TQXLExprNode*> Pending{FRootExprNode.get()};
  while (!Pending.empty()) {
    TQXLExprNode* Node = Pending.back();
    Pending.pop_back();
    if (IsBooleanGroup(Node, doAND)) {
      for (std::int32_t i = Node->ChildCount(); i-- > 0;) Pending.push_back(Node->Child(i));
    } else if (OffersIndexCondition(Node) && ExtendMultiFieldIndexConditionFromNode(Node, ScanCondition, IndexDef)) {
      return true;
    }
  }
  return false;
}

bool TQXLExpression::ExtendMultiFieldIndexConditionFromNode(TQXLExprNode* Node, TQXLScanSearchCondition* ScanCondition,
                                                            TQXLIndexDef* IndexDef) {
  // A condition that already covers every column of the index cannot be extended.
  if (ScanCondition->KeyFieldCount >= IndexDef->ColumnCount()) return false;
  // The next key position is the condition's current KeyFieldCount, and its condition so far is
  // passed along; the session ID is -1 here.
  if (!Node->CanUseIndex(ScanCondition->KeyFieldCount, ScanCondition->Condition, IndexDef, -1)) return false;
  Node->ExtendIndexScanCondition(ScanCondition, IndexDef, this);
  return true;
}

// Moves Node into Taken when it is the root, a child of the root, or a child of an AND group
// reached through AND groups. Otherwise it returns false and leaves Taken as it was.
bool TQXLExpression::DetachFromTree(TQXLExprNode* Node, std::unique_ptr<TQXLExprNode>& Taken) {
  if (!FRootExprNode) return false;
  if (FRootExprNode.get() == Node) {
    Taken = std::move(FRootExprNode);
    return true;
  }
  std::vector<TQXLExprNode*> Pending{FRootExprNode.get()};
  while (!Pending.empty()) {
    TQXLExprNode* Parent = Pending.back();
    Pending.pop_back();
    for (std::int32_t i = 0; i < Parent->ChildCount(); ++i) {
      if (Parent->Child(i) == Node) {
        Taken = Parent->DetachChild(i);
        return true;
      }
      if (IsBooleanGroup(Parent->Child(i), doAND)) Pending.push_back(Parent->Child(i));
    }
  }
  return false;
}

// For the chosen scan condition and end condition, detaches from the tree each node this
// expression contributed, so evaluating the tree no longer tests it. The nodes stay owned in
// FLentNodes until AddNode returns them or FreeTree drops them.
void TQXLExpression::RemoveExtractedNodes(TQXLScanSearchConditionArray* ScanConditions, std::int32_t ScanConditionNo,
                                          std::int32_t ScanEndConditionNo) {
  if (!ScanConditions) return;
  for (const std::int32_t No : {ScanConditionNo, ScanEndConditionNo}) {
    // A number outside the array, such as a negative one, is skipped.
    if (No < 0 || No >= ScanConditions->Count()) continue;
    const TQXLScanSearchCondition* Condition = ScanConditions->Item(No);
    // Only indexes present in both parallel lists are walked.
    for (std::size_t i = 0; i < Condition->ParentExpressions.size() && i < Condition->ParentExpressionNodes.size();
         ++i) {
      if (Condition->ParentExpressions[i] != this) continue;
      std::unique_ptr<TQXLExprNode> Taken;
      // A node met by both chosen conditions is lent once.
      if (DetachFromTree(Condition->ParentExpressionNodes[i], Taken)) FLentNodes.push_back(std::move(Taken));
    }
  }
}

// Returns a lent node to the tree, found by its address; a node not in FLentNodes is ignored.
void TQXLExpression::AddNode(TQXLExprNode* Node) {
  for (auto It = FLentNodes.begin(); It != FLentNodes.end(); ++It) {
    if (It->get() != Node) continue;
    // Moved out before the erase, which would otherwise destroy the node.
    std::unique_ptr<TQXLExprNode> Back = std::move(*It);
    FLentNodes.erase(It);
    AddOwnedNode(std::move(Back));
    return;
  }
}

// Adds Node as one more AND part. It becomes the root of an empty tree, joins an AND root, or is
// paired with any other root in a new AND group. A null Node is ignored.
void TQXLExpression::AddOwnedNode(std::unique_ptr<TQXLExprNode> Node) {
  if (!Node) return;
  if (!FRootExprNode) {
    FRootExprNode = std::move(Node);
  } else if (IsBooleanGroup(FRootExprNode.get(), doAND)) {
    FRootExprNode->AddChild(std::move(Node));
  } else {
    // A root of another kind keeps its own operands: both become parts of one
    // AND group.
    auto Group = NewAndGroup();
    Group->AddChild(std::move(FRootExprNode));
    Group->AddChild(std::move(Node));
    FRootExprNode = std::move(Group);
  }
}

// Takes Expr's whole tree, leaving Expr empty, and ANDs it with this one, then flattens nested
// groups. For example, A with AND(B, C) gives AND(A, B, C). Into an empty tree, Expr's root is
// taken as it is, unflattened.
void TQXLExpression::AddAndMoveNodesFromExpression(TQXLExpression& Expr) {
  if (!FRootExprNode) {
    FRootExprNode = std::move(Expr.FRootExprNode);
    return;
  }
  if (!IsBooleanGroup(FRootExprNode.get(), doAND)) {
    auto Group = NewAndGroup();
    Group->AddChild(std::move(FRootExprNode));
    FRootExprNode = std::move(Group);
  }
  if (Expr.FRootExprNode) FRootExprNode->AddChild(std::move(Expr.FRootExprNode));
  MoveAndNodesToRoot();
}

// Moves the parts that hold a correlated subquery into a new expression that copies the case,
// partial-key, three-valued and in-memory settings but no names, lexer, dataset or cursor.
std::unique_ptr<TQXLExpression> TQXLExpression::TakeCorrelatedSubqueryParts() {
  if (!FRootExprNode) return nullptr;
  auto Parts = std::make_unique<TQXLExpression>();
  Parts->FCaseInsensitive = FCaseInsensitive;
  Parts->FPartialKey = FPartialKey;
  Parts->F3ValueLogic = F3ValueLogic;
  Parts->FInMemory = FInMemory;
  if (IsBooleanGroup(FRootExprNode.get(), doAND)) {
    TQXLExprNode& Root = *FRootExprNode;
    for (std::int32_t i = 0; i < Root.ChildCount();)
      if (Root.Child(i)->HasCorrelatedSubquery())
        Parts->AddOwnedNode(Root.DetachChild(i));
      else
        ++i;
    if (Root.ChildCount() == 0) FRootExprNode.reset();
  } else if (FRootExprNode->HasCorrelatedSubquery()) {
    Parts->FRootExprNode = std::move(FRootExprNode);
  }
  // With no part moved, null is returned rather than an empty expression.
  return Parts->FRootExprNode ? std::move(Parts) : nullptr;
}

}  // namespace qxl
