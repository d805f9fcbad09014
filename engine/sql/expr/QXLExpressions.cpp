/*
 * Builds, binds and evaluates condition and value trees. Each Parse method frees the previous tree
 * and any lent nodes, then builds a new root from a lexer, a filter text, a default text, or a
 * field and a key. Assign methods bind the tree to an operator, cursor or record buffer and then
 * run its after-assign step. Evaluation and aggregate calls pass through to the root, most giving
 * a neutral result on an empty tree. After a boolean parse, nested AND groups are flattened into
 * the root so that each top-level part can be taken on its own.
 */
#include "engine/sql/expr/QXLExpressions.h"

#include <algorithm>

#include "engine/core/QXLException.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/sql/grammar/QXLExprParser.h"
#include "engine/sql/nodes/QXLConditionTruth.h"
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

// Trims spaces, tabs, CR and LF from both ends and upper-cases ASCII letters only; an all-blank
// text gives an empty string.
std::string TrimmedUpper(const std::string& Text) {
  const std::size_t B = Text.find_first_not_of(" \t\r\n");
  if (B == std::string::npos) return "";
  std::string S = Text.substr(B, Text.find_last_not_of(" \t\r\n") - B + 1);
  for (char& Ch : S)
    if (Ch >= 'a' && Ch <= 'z') Ch = static_cast<char>(Ch - 'a' + 'A');
  return S;
}

// The names of a ';'-separated list, trimmed and upper-cased.
std::vector<std::string> SplitNames(const std::string& FieldNames) {
  std::vector<std::string> Names;
  std::size_t At = 0;
  for (;;) {
    const std::size_t End = FieldNames.find(';', At);
    // Empty entries are kept, so "a; b;;c" gives four names: A, B, an empty one, and C.
    Names.push_back(TrimmedUpper(FieldNames.substr(At, End == std::string::npos ? std::string::npos : End - At)));
    if (End == std::string::npos) break;
    At = End + 1;
  }
  return Names;
}

bool IsBooleanGroup(const TQXLExprNode* Node, TQXLDataOperator Op) {
  return Node && Node->Operator() == Op && NodeAs<TQXLExprNodeBoolean>(Node) != nullptr;
}

}  // namespace

TQXLExpression::TQXLExpression() = default;

TQXLExpression::TQXLExpression(std::unique_ptr<TQXLExprNode> RootNode) : FRootExprNode(std::move(RootNode)) {}

TQXLExpression::~TQXLExpression() = default;

void TQXLExpression::FreeTree() {
  FRootExprNode.reset();
  // A new tree: whatever was lent out belonged to the old one.
  FLentNodes.clear();
}

// Every binding calls this once the tree is bound, as do the Parse methods when a cursor is set.
void TQXLExpression::RunAfterAssign() {
  if (FRootExprNode) FRootExprNode->AfterAssign();
}

// Builds one equality of the named column against KeyValues, with the given case and partial-key
// flags, and binds it at once when a cursor is given.
void TQXLExpression::ParseForLocate(TQXLCursor* Cursor, const std::string& FieldNames, const Variant& KeyValues,
                                    bool CaseInsensitive, bool PartialKey) {
  FreeTree();
  LCursor = Cursor;
  F3ValueLogic = false;
  const std::vector<std::string> Names = SplitNames(FieldNames);
  // The runtime's variant holds one value, never an array.
  constexpr std::int64_t ValueCount = 1;
  // Exactly one name is accepted, so "A;B" gives two names and throws 30112.
  if (static_cast<std::int64_t>(Names.size()) != ValueCount)
    throw EQXLException(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                        {static_cast<std::int64_t>(Names.size()), ValueCount});
  auto Column = std::make_unique<TQXLExprNodeField>(Cursor, Names[0], std::string());
  auto Key = std::make_unique<TQXLExprNodeConst>();
  // A number sought in a date or time column is compared by the rule, as
  // the day or the millisecond of the day, as WHERE and FindKey compare it.
  Key->Value().SetAsVariant(KeyValues);
  FRootExprNode = std::make_unique<TQXLExprNodeComparison>(doEQ, std::move(Column), std::move(Key), false,
                                                           CaseInsensitive, PartialKey);
  if (LCursor) RunAfterAssign();
}

// Parses Filter as one search condition, using a lexer that lives only for this call. LLex is
// cleared before this method returns or throws 30066.
void TQXLExpression::ParseForFilter(TQXLCursor* Cursor, const std::string& Filter, bool CaseInsensitive,
                                    bool PartialKey) {
  FreeTree();
  LCursor = Cursor;
  FCaseInsensitive = CaseInsensitive;
  FPartialKey = PartialKey;
  TQXLLexer Lexer(Filter, nullptr, false);
  // A filter holding no command throws 30119 before any parsing.
  if (!Lexer.GetNextCommand()) throw EQXLException(30119, "Blank SQL command");
  ParseForBooleanExpression(nullptr, &Lexer);
  // A filter is one condition: what follows it is not quietly dropped.
  TToken Rest;
  // A leftover token or a second command fails the whole filter. When Rest is still empty, it is
  // read again for the message.
  if (Lexer.GetCurrentToken(Rest) || Lexer.GetNextCommand()) {
    if (Rest.TokenType == tktNone) Lexer.GetCurrentToken(Rest);
    // The partly built tree is freed, so no half-parsed filter remains.
    FreeTree();
    LLex = nullptr;
    throw EQXLException(30066, "Boolean expression expected, but '%s' found at line %d, column %d",
                        {Rest.Text, Rest.LineNum, Rest.ColumnNum});
  }
  LLex = nullptr;
}

// Builds one comparison of FieldName against a copy of Value with the given operator,
// case-sensitive and without partial keys, and binds it when a cursor is given.
void TQXLExpression::ParseForIsAnyRecordMatchCondition(TQXLCursor* Cursor, const std::string& FieldName,
                                                       TQXLDataOperator Operator, const TQXLVariant& Value) {
  FreeTree();
  LCursor = Cursor;
  F3ValueLogic = false;
  auto Column = std::make_unique<TQXLExprNodeField>(Cursor, FieldName, std::string());
  auto Constant = std::make_unique<TQXLExprNodeConst>();
  Constant->Value().Assign(Value, true);
  FRootExprNode =
      std::make_unique<TQXLExprNodeComparison>(Operator, std::move(Column), std::move(Constant), false, false, false);
  if (LCursor) RunAfterAssign();
}

// The parser reads these settings and leaves its token in Settings.Token, which each parse then
// copies back into Token.
TQXLParseSettings TQXLExpression::ParseSettings() const {
  TQXLParseSettings Settings;
  Settings.FCaseInsensitive = FCaseInsensitive;
  Settings.FPartialKey = FPartialKey;
  Settings.F3ValueLogic = F3ValueLogic;
  Settings.FInMemory = FInMemory;
  Settings.FDatabaseName = FDatabaseName;
  Settings.FSessionName = FSessionName;
  Settings.LDataset = LDataset;
  Settings.LCursor = LCursor;
  Settings.Token = Token;
  return Settings;
}

// Null for a null expression or one of another dynamic type.
TQXLExpression* TQXLExpression::Of(TQXLBaseExpression* Expression) {
  // A down cast: the core's expression type knows no dialects, and a select
  // item or a filter comes typed as the core's.
  return dynamic_cast<TQXLExpression*>(Expression);
}

// Any other dataset, or none, leaves both names as they were.
void TQXLExpression::TakeNamesOf(TDataSet* Dataset) {
  // LASTAUTOINC opens its table in the query's database, wherever it stands.
  // A down cast: the dataset class is the layer below's and knows no query.
  if (auto* Query = dynamic_cast<TQXLDataSet*>(Dataset)) {
    FDatabaseName = Query->DatabaseName();
    FSessionName = Query->SessionName();
  }
}

// Parses a search condition starting at the lexer's current token. LCursor is kept from before, so
// the tree is bound at once only when a cursor is already set, as ParseForFilter sets it.
void TQXLExpression::ParseForBooleanExpression(TDataSet* Dataset, TQXLLexer* Lexer) {
  FreeTree();
  LDataset = Dataset;
  LLex = Lexer;
  TakeNamesOf(Dataset);
  // A lexer with no current token throws 30118 before the parser is made.
  if (!LLex->GetCurrentToken(Token))
    throw EQXLException(30118, "Unexpected end of SQL command found at line %d, column %d",
                        {Token.LineNum, Token.ColumnNum});
  TQXLParseSettings Settings = ParseSettings();
  TQXLExprParser Parser(Settings, *LLex);
  try {
    FRootExprNode = Parser.ParseSearchCondition();
  } catch (...) {
    FProductionCalls = Parser.ProductionCalls();
    throw;
  }
  FProductionCalls = Parser.ProductionCalls();
  Token = std::move(Settings.Token);
  // A parse that returns no tree throws 30066, naming the token where it stopped.
  if (!FRootExprNode)
    throw EQXLException(30066, "Boolean expression expected, but '%s' found at line %d, column %d",
                        {Token.Text, Token.LineNum, Token.ColumnNum});
  // Flattening turns AND(A, AND(B, C)) into AND(A, B, C), so that ApplyFilterParts and
  // TakeCorrelatedSubqueryParts, which look only at the root's children, see each part.
  MoveAndNodesToRoot();
  if (LCursor) RunAfterAssign();
}

// Parses a value at the lexer's current token. Unlike the boolean parse, it does no flattening, no
// check for a missing tree, and no binding.
void TQXLExpression::ParseForValueExpression(TDataSet* Dataset, TQXLLexer* Lexer) {
  FreeTree();
  LLex = Lexer;
  LDataset = Dataset;
  TakeNamesOf(Dataset);
  if (!LLex->GetCurrentToken(Token))
    throw EQXLException(30136, "Unexpected end of SQL command found at line %d, column %d",
                        {Token.LineNum, Token.ColumnNum});
  TQXLParseSettings Settings = ParseSettings();
  TQXLExprParser Parser(Settings, *LLex);
  try {
    FRootExprNode = Parser.ParseValueExpression();
  } catch (...) {
    FProductionCalls = Parser.ProductionCalls();
    throw;
  }
  FProductionCalls = Parser.ProductionCalls();
  Token = std::move(Settings.Token);
}

// True only when DefaultValue is exactly one value expression with nothing after it. Any parse
// error gives false instead of throwing.
bool TQXLExpression::ParseForDefaultValueExpression(const std::string& DefaultValue) {
  try {
    FreeTree();
    // A column default belongs to no record: its column references stay unbound.
    LCursor = nullptr;
    TQXLLexer Lexer(DefaultValue, nullptr, true);
    if (!Lexer.GetNextCommand()) return false;
    ParseForValueExpression(nullptr, &Lexer);
    LLex = nullptr;
    TToken Rest;
    // A second command or a leftover token makes the text a plain value.
    return FRootExprNode && Lexer.NumCommands() == 1 && !Lexer.GetCurrentToken(Rest);
  } catch (...) {
    // A default that does not parse is a plain value.
    LLex = nullptr;
    return false;
  }
}

// Parses a row subquery at the lexer's current token, without flattening or binding.
void TQXLExpression::ParseForRowSubqueryExpression(TDataSet* Dataset, TQXLLexer* Lexer) {
  FreeTree();
  LLex = Lexer;
  LDataset = Dataset;
  TakeNamesOf(Dataset);
  if (!LLex->GetCurrentToken(Token))
    throw EQXLException(30497, "Unexpected end of SQL command found at line %d, column %d",
                        {Token.LineNum, Token.ColumnNum});
  TQXLParseSettings Settings = ParseSettings();
  TQXLExprParser Parser(Settings, *LLex);
  FRootExprNode = Parser.ParseRowSubquery();
  FProductionCalls = Parser.ProductionCalls();
  Token = std::move(Settings.Token);
}

// Returns the root's own value. Without three-valued logic, a null result is overwritten in place
// with logical false, so the node's value itself changes.
TQXLVariant* TQXLExpression::GetValue(bool TrueFalseNullLogic) {
  if (!FRootExprNode) return nullptr;
  TQXLVariant* Value = FRootExprNode->GetDataValue();
  if (Value && Value->IsNull() && !TrueFalseNullLogic) {
    Value->Clear(bftLogical);
    Value->SetAsBoolean(false);
  }
  return Value;
}

// True only when the condition's truth is True; any other truth gives false, and an empty tree
// throws 30110.
bool TQXLExpression::GetResult() {
  if (!FRootExprNode) throw EQXLException(30110, "Value is Null");
  return ConditionTruth(*FRootExprNode) == TQXLTruth::True;
}

// These pass through to the root and, on an empty tree, give false, do nothing, or return null,
// aftUnknown or 0.
bool TQXLExpression::IsAggregated() { return FRootExprNode && FRootExprNode->IsAggregated(); }
bool TQXLExpression::IsAggregatedCountAll() { return FRootExprNode && FRootExprNode->IsAggregatedCountAll(); }
void TQXLExpression::Init() {
  if (FRootExprNode) FRootExprNode->Init();
}
void TQXLExpression::Accumulate() {
  if (FRootExprNode) FRootExprNode->Accumulate();
}
void TQXLExpression::SetCountAll(std::int32_t RecordCount) {
  if (FRootExprNode) FRootExprNode->SetCountAll(RecordCount);
}
void TQXLExpression::ResetSubqueryFieldValues() {
  if (FRootExprNode) FRootExprNode->ResetSubqueryFieldValues();
}
TQXLVariant* TQXLExpression::GetSubqueryFieldValue(std::int32_t FieldNo) {
  return FRootExprNode ? FRootExprNode->GetSubqueryFieldValue(FieldNo) : nullptr;
}
TQXLAdvancedFieldType TQXLExpression::GetDataType() {
  return FRootExprNode ? FRootExprNode->GetDataType() : aftUnknown;
}
std::int32_t TQXLExpression::GetDataSize() { return FRootExprNode ? FRootExprNode->GetDataSize() : 0; }
std::int32_t TQXLExpression::GetPrecision() { return FRootExprNode ? FRootExprNode->GetPrecision() : 0; }

// Each binding does nothing on an empty tree; otherwise it binds the root and then runs the
// after-assign step.
void TQXLExpression::AssignAO(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignAO(AO, ParentQueryAO, ParentCursor);
  RunAfterAssign();
}

void TQXLExpression::AssignCursor(TQXLCursor* Cursor, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
  RunAfterAssign();
}

void TQXLExpression::AssignCursorBuffer(std::uint8_t* Buffer, bool ApplyToParentQueryFields) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursorBuffer(Buffer, ApplyToParentQueryFields);
  RunAfterAssign();
}

// Empty means no root, or a boolean root with no children.
bool TQXLExpression::IsEmpty() {
  if (!FRootExprNode) return true;
  return NodeAs<TQXLExprNodeBoolean>(FRootExprNode.get()) && FRootExprNode->ChildCount() == 0;
}

bool TQXLExpression::IsField() const { return NodeAs<TQXLExprNodeField>(FRootExprNode.get()) != nullptr; }

// True for a field root, or for a root with a field as a direct child; a field nested any deeper
// is not looked for.
bool TQXLExpression::IsFieldsExpression() const {
  if (!FRootExprNode) return false;
  if (IsField()) return true;
  for (std::int32_t i = 0; i < FRootExprNode->ChildCount(); ++i)
    if (NodeAs<TQXLExprNodeField>(FRootExprNode->Child(i))) return true;
  return false;
}

// Throws 30198 unless the root is itself a field node.
void TQXLExpression::GetFieldInfo(std::string& TableName, std::string& FieldName) const {
  auto* Field = NodeAs<TQXLExprNodeField>(FRootExprNode.get());
  if (!Field) throw EQXLException(30198, "Node is not a field");
  TableName = Field->TableName();
  FieldName = Field->FieldName();
}

// An empty tree fits any GROUP BY list.
bool TQXLExpression::CanBeUsedInGroupBy(const std::string& GroupByFields) {
  return !FRootExprNode || FRootExprNode->CanBeUsedInGroupBy(GroupByFields);
}

void TQXLExpression::ReplacePseudonyms(std::span<TQXLSelectListItem> SelectList) {
  if (FRootExprNode) FRootExprNode->ReplacePseudonyms(SelectList);
}

// Moves the parts of each AND group directly under an AND root to the end of the root. For
// example, AND(A, AND(B, AND(C)), D) becomes AND(A, D, B, C). A root that is not an AND group is
// left alone.
void TQXLExpression::MoveAndNodesToRoot() {
  if (!IsBooleanGroup(FRootExprNode.get(), doAND)) return;
  TQXLExprNode& Root = *FRootExprNode;
  for (std::int32_t i = 0; i < Root.ChildCount();) {
    if (!IsBooleanGroup(Root.Child(i), doAND)) {
      ++i;
      continue;
    }
    std::unique_ptr<TQXLExprNode> Group = Root.DetachChild(i);
    while (Group->ChildCount() > 0) Root.AddChild(Group->DetachChild(0));
    // The scan stays on the same index: what moved up is looked at later.
  }
}

}  // namespace qxl
