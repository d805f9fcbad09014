// The parsing discipline: productions remembered per token position, the
// token cursor, errors, and the three entry productions.
#include "engine/sql/grammar/QXLExprParser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/sql/grammar/QXLExprParserProductions.h"

namespace qxl {

// Loads the lexer's current token so that the first production sees it. With no token the text is
// cleared, so an error raised at once names an empty token instead of stale text.
TQXLExprParser::TQXLExprParser(TQXLParseSettings& Settings, TQXLLexer& Lexer) : E(Settings), L(Lexer) {
  if (!L.GetCurrentToken(FToken)) FToken.Text.clear();
}

TQXLExprParser::~TQXLExprParser() = default;

// A successful result carries the node (nullptr while only recognising) and the constant kind that
// numeric primaries check. Alt is left at -1.
TParsed TQXLExprParser::Success(std::unique_ptr<TQXLExprNode> Node, TConstKind Kind) {
  TParsed R;
  R.Ok = true;
  R.Kind = Kind;
  R.Node = std::move(Node);
  return R;
}

// Advances one token. At the end of the tokens the text is cleared, for the same reason as in
// SetPos.
void TQXLExprParser::Next() {
  if (!L.GetNextToken(FToken)) FToken.Text.clear();
}

// Positions are the lexer's token numbers. FSubqueries is keyed by them, and SetPos returns to
// them.
std::int32_t TQXLExprParser::Pos() const { return L.GetCurrentTokenNo(); }

void TQXLExprParser::SetPos(std::int32_t P) {
  // Past the end the lexer sets only the kind; the text must not be the last
  // token's when an error names what was found.
  if (!L.SetCurrentTokenNo(P, FToken)) FToken.Text.clear();
}

// Compares the exact text of a string token, so the match is case-sensitive.
bool TQXLExprParser::IsWord(const char* Text) const {
  return FToken.TokenType == tktString && FToken.Text == Text;
}

void TQXLExprParser::Raise(std::int32_t Code, const char* Message) const {
  throw EQXLException(Code, Message, {FToken.LineNum, FToken.ColumnNum});
}

// Unlike Raise, passes the found token's text ahead of line and column, so the message must take
// '%s' first.
void TQXLExprParser::RaiseFound(std::int32_t Code, const char* Message) const {
  throw EQXLException(Code, Message, {FToken.Text, FToken.LineNum, FToken.ColumnNum});
}

void TQXLExprParser::RaiseExpected(std::int32_t Code, const std::string& Expected) const {
  throw EQXLException(Code, "Token '%s' expected, but '%s' found at line %d, column %d",
                      {Expected, FToken.Text, FToken.LineNum, FToken.ColumnNum});
}

void TQXLExprParser::RaiseArgument(std::int32_t Code, const std::string& Function) const {
  throw EQXLException(Code, "Argument expected for function '%s' at line %d, column %d",
                      {Function, FToken.LineNum, FToken.ColumnNum});
}

void TQXLExprParser::RaiseUnavailable(const std::string& What, const TToken& At) const {
  throw EQXLException(30512, "'%s' cannot be used in this expression at line %d, column %d",
                      {What, At.LineNum, At.ColumnNum});
}

// Consumes the current token only when Condition holds; otherwise it raises, naming Expected and
// the text found.
void TQXLExprParser::Expect(bool Condition, std::int32_t Code, const std::string& Expected) {
  if (!Condition) RaiseExpected(Code, Expected);
  Next();
}

// Height counts the nodes on the longest path: a root alone is 1, a root with one child is 2. An
// explicit stack is used because the tree may be too deep to walk recursively.
void TQXLExprParser::CheckTreeHeight(std::unique_ptr<TQXLExprNode>& Root, const TToken& Start) {
  if (!Root) return;
  std::int32_t Height = 0;
  std::vector<std::pair<TQXLExprNode*, std::int32_t>> Pending{{Root.get(), 1}};
  while (!Pending.empty()) {
    const auto [Node, Level] = Pending.back();
    Pending.pop_back();
    Height = std::max(Height, Level);
    for (std::int32_t i = 0; i < Node->ChildCount(); ++i) Pending.emplace_back(Node->Child(i), Level + 1);
  }
  if (Height <= MaxTreeHeight) return;
  // Frees the tree from the top down, detaching each node's children onto Parts before the node
  // itself is destroyed. No destructor therefore finds children to free recursively.
  std::vector<std::unique_ptr<TQXLExprNode>> Parts;
  Parts.push_back(std::move(Root));
  while (!Parts.empty()) {
    std::unique_ptr<TQXLExprNode> Node = std::move(Parts.back());
    Parts.pop_back();
    while (Node->ChildCount() > 0) Parts.push_back(Node->DetachChild(Node->ChildCount() - 1));
  }
  // The error points at Start, the expression's first token, not at where parsing stopped.
  throw EQXLException(30510, "Expression nested too deeply at line %d, column %d", {Start.LineNum, Start.ColumnNum});
}

// Each entry clears the memo and the cached subqueries, whose positions belong to an earlier
// parse, and builds from the start. E.Token receives the token after the parsed text, so the
// caller can continue from there.
std::unique_ptr<TQXLExprNode> TQXLExprParser::ParseSearchCondition() {
  FMemo.Clear();
  FSubqueries.clear();
  FBuilding = true;
  const TToken Start = FToken;
  TParsed R = SearchCondition();
  E.Token = FToken;
  CheckTreeHeight(R.Node, Start);
  return std::move(R.Node);
}

std::unique_ptr<TQXLExprNode> TQXLExprParser::ParseValueExpression() {
  FMemo.Clear();
  FSubqueries.clear();
  FBuilding = true;
  const TToken Start = FToken;
  TParsed R = ValueExpression();
  E.Token = FToken;
  CheckTreeHeight(R.Node, Start);
  return std::move(R.Node);
}

std::unique_ptr<TQXLExprNode> TQXLExprParser::ParseRowSubquery() {
  FMemo.Clear();
  FSubqueries.clear();
  FBuilding = true;
  // Parses a subquery of any rows and columns, optionally inside parentheses. Its tree height is
  // not checked.
  TParsed R = SubqueryOperand(SubqueryAnyRowsAnyColumns);
  E.Token = FToken;
  return std::move(R.Node);
}

}  // namespace qxl
