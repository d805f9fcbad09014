/*
 * Parses a query expression: SELECT blocks combined by UNION, EXCEPT or MINUS, and INTERSECT into
 * a binary tree of TQXLQueryExprNode, whose leaves hold TQXLSQLSelect blocks. INTERSECT binds
 * tighter, since ParseTerm runs beneath ParseExpression, and operators of equal rank group from
 * the left. Parse then moves a trailing ORDER BY to the whole expression and carries a single
 * block's INTO settings up to the statement. CloneParsed and CollectParameterSlots act only while
 * the parse has not run (no RootAO), so that the processor can keep and reuse it.
 */
#include "engine/sql/statements/QXLSQLUnion.h"

#include "engine/core/QXLException.h"
#include "engine/sql/statements/QXLSQLSelect.h"

namespace qxl {

TQXLQueryExprNode::TQXLQueryExprNode() = default;
TQXLQueryExprNode::~TQXLQueryExprNode() = default;

// The node becomes its own left child: its current contents move into a new node, and this node
// becomes the operator. "A UNION B UNION C" thus builds UNION(UNION(A, B), C).
void TQXLQueryExprNode::AddNode(TQXLQueryExprType NewType, std::unique_ptr<TQXLQueryExprNode> RightNode, bool bAll,
                                bool bCorresponding, std::vector<std::string> ColumnList) {
  auto Moved = std::make_unique<TQXLQueryExprNode>();
  Moved->NodeType = NodeType;
  Moved->Left = std::move(Left);
  Moved->Right = std::move(Right);
  Moved->All = All;
  Moved->Corresponding = Corresponding;
  Moved->CorrespondingFields = std::move(CorrespondingFields);
  Moved->SelectCommand = std::move(SelectCommand);
  NodeType = NewType;
  Left = std::move(Moved);
  Right = std::move(RightNode);
  All = bAll;
  Corresponding = bCorresponding;
  CorrespondingFields = std::move(ColumnList);
}

// A leaf asks its block; an operator node needs both sides, and relies on Left and Right both
// being set.
bool TQXLQueryExprNode::AllConditionsApplied() const {
  if (NodeType == qetSelect) return SelectCommand->AllConditionsApplied();
  return Left->AllConditionsApplied() && Right->AllConditionsApplied();
}

bool TQXLQueryExprNode::HasInto() const {
  if (NodeType == qetSelect) return !SelectCommand->IntoTable.empty();
  return Left->HasInto() || Right->HasInto();
}

// Only parse fields are copied. If any block cannot be copied, the whole clone is nullptr.
std::unique_ptr<TQXLQueryExprNode> TQXLQueryExprNode::Clone() const {
  auto Copy = std::make_unique<TQXLQueryExprNode>();
  Copy->NodeType = NodeType;
  Copy->All = All;
  Copy->Corresponding = Corresponding;
  Copy->CorrespondingFields = CorrespondingFields;
  if (SelectCommand && !(Copy->SelectCommand = SelectCommand->CloneBlock())) return nullptr;
  if (Left && !(Copy->Left = Left->Clone())) return nullptr;
  if (Right && !(Copy->Right = Right->Clone())) return nullptr;
  return Copy;
}

namespace {

// Slots are appended for the node's own block first, then the left subtree, then the right.
bool CollectNodeSlots(const TQXLQueryExprNode& Node, std::vector<TQXLExprNodeConst*>& Slots) {
  if (Node.SelectCommand && !Node.SelectCommand->CollectParameterSlots(Slots)) return false;
  return (!Node.Left || CollectNodeSlots(*Node.Left, Slots)) && (!Node.Right || CollectNodeSlots(*Node.Right, Slots));
}

}  // namespace

TQXLSQLUnion::TQXLSQLUnion(TQXLLexer& Lexer, TQXLDataSet* Query) : TQXLSQLCursorCommand(Lexer, Query) {}

TQXLSQLUnion::~TQXLSQLUnion() = default;

bool TQXLSQLUnion::AllConditionsApplied() { return FRootNode && FRootNode->AllConditionsApplied(); }

// The last block's own ParseOrderBy has already taken a trailing ORDER BY, so in "A UNION B ORDER
// BY 1" it sits on B. It is moved to the whole only when the statement has none and the root's
// right child is a single block. Any INTO inside a set operation raises 20272.
void TQXLSQLUnion::Parse() {
  CurrentToken();
  FRootNode = ParseExpression();
  ParseOrderBy();
  // An ORDER BY after the last block of a set operation orders the whole.
  if (OrderBySpecs.empty() && FRootNode->NodeType != qetSelect && FRootNode->Right->NodeType == qetSelect) {
    OrderBySpecs = std::move(FRootNode->Right->SelectCommand->OrderBySpecs);
    FRootNode->Right->SelectCommand->OrderBySpecs.clear();
  }
  if (FRootNode->NodeType == qetSelect) {
    const TQXLSQLSelect& Block = *FRootNode->SelectCommand;
    IntoTable = Block.IntoTable;
    IntoDatabase = Block.IntoDatabase;
    IntoMemory = Block.IntoMemory;
    IntoImmediate = Block.IntoImmediate;
  } else if (FRootNode->HasInto()) {
    throw EQXLException(20272,
                        "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union "
                        "select ...) instead");
  }
}

// The copy shares FRunStamps, which is created by the first copy, and FPlanChoices with the
// original. A later copy therefore sees the same definition stamps and replays the same plan
// choices.
std::unique_ptr<TQXLSQLCommand> TQXLSQLUnion::CloneParsed() {
  // A run takes the blocks apart: only a parse not yet run is copied.
  if (!FRootNode || RootAO() || !IntoTable.empty()) return nullptr;
  auto Copy = std::make_unique<TQXLSQLUnion>(*LLex, LQuery);
  Copy->FRootNode = FRootNode->Clone();
  if (!Copy->FRootNode) return nullptr;
  Copy->Token = Token;
  Copy->IntoMemory = IntoMemory;
  Copy->OrderBySpecs = OrderBySpecs;
  if (!FRunStamps) FRunStamps = std::make_shared<TQXLDefinitionStamps>();
  Copy->FRunStamps = FRunStamps;
  Copy->FPlanChoices = FPlanChoices;
  return Copy;
}

bool TQXLSQLUnion::CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const {
  // A statement that ran was taken apart by its plan: only a parse not run holds its constants.
  return FRootNode && !RootAO() && IntoTable.empty() && CollectNodeSlots(*FRootNode, Slots);
}

// Reads what follows the operator keyword: [ALL] [CORRESPONDING [BY (columns)]].
void TQXLSQLUnion::ParseSetOptions(bool& All, bool& Corresponding, std::vector<std::string>& Columns) {
  ExpectNextToken(0, 0, nullptr);
  if (TokenIsKeyword(rwALL)) {
    All = true;
    ExpectNextToken(0, 0, nullptr);
  }
  if (TokenIsKeyword(rwCORRESPONDING)) {
    Corresponding = true;
    ExpectNextToken(0, 0, nullptr);
    if (TokenIsKeyword(rwBY)) {
      NextToken();
      if (Token.TokenType != tktLeftParenthesis) RaiseExpected(30193, "(", Token);
      ExpectNextToken(0, 0, nullptr);
      ParseFieldNameList(Columns);
      if (CurrentToken() && Token.TokenType == tktRightParenthesis) ExpectNextToken(0, 0, nullptr);
    }
  }
}

std::unique_ptr<TQXLQueryExprNode> TQXLSQLUnion::ParseExpression() {
  std::unique_ptr<TQXLQueryExprNode> Node = ParseTerm();
  while (CurrentToken() &&
         (TokenIsKeyword(rwUNION) || TokenIsKeyword(rwMINUS) || TokenIsKeyword(rwEXCEPT))) {
    // MINUS and EXCEPT both become qetExcept.
    const TQXLQueryExprType Type = TokenIsKeyword(rwUNION) ? qetUnion : qetExcept;
    bool All = false;
    bool Corresponding = false;
    std::vector<std::string> Columns;
    ParseSetOptions(All, Corresponding, Columns);
    Node->AddNode(Type, ParseTerm(), All, Corresponding, std::move(Columns));
  }
  return Node;
}

std::unique_ptr<TQXLQueryExprNode> TQXLSQLUnion::ParseTerm() {
  std::unique_ptr<TQXLQueryExprNode> Node = ParsePrimary();
  while (CurrentToken() && TokenIsKeyword(rwINTERSECT)) {
    bool All = false;
    bool Corresponding = false;
    std::vector<std::string> Columns;
    ParseSetOptions(All, Corresponding, Columns);
    Node->AddNode(qetIntersect, ParsePrimary(), All, Corresponding, std::move(Columns));
  }
  return Node;
}

// A parenthesised part is a whole expression parsed recursively. Otherwise SELECT is required, and
// the leaf's block is made from the lexer at that token.
std::unique_ptr<TQXLQueryExprNode> TQXLSQLUnion::ParsePrimary() {
  CurrentToken();
  if (Token.TokenType == tktLeftParenthesis) {
    ExpectNextToken(0, 0, nullptr);
    std::unique_ptr<TQXLQueryExprNode> Node = ParseExpression();
    if (CurrentToken() && Token.TokenType == tktRightParenthesis) NextToken();
    return Node;
  }
  if (!TokenIsKeyword(rwSELECT)) RaiseExpected(30194, "SELECT", Token);
  auto Node = std::make_unique<TQXLQueryExprNode>();
  Node->SelectCommand = Make<TQXLSQLSelect>(*LLex, LQuery);
  return Node;
}

}  // namespace qxl
