// The SELECT block's clauses, in the order they stand: DISTINCT, TOP, the
// select list, INTO, FROM with its table references and joins, WHERE,
// GROUP BY, HAVING and ORDER BY.
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/QXLException.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/statements/QXLSQLSelect.h"
#include "engine/sql/statements/QXLSQLUnion.h"

namespace qxl {

namespace {

// Formats for RaiseAtToken: the token's text, then its line and column.
constexpr const char* TableNameExpected = "Table name expected, but '%s' found at line %d, column %d";
constexpr const char* UnexpectedToken = "Unexpected token '%s' found at line %d, column %d";
constexpr const char* IntegerExpected = "Integer expected, but '%s' found at line %d, column %d";

// Only a to z are raised, so letters outside ASCII compare by their exact bytes.
std::string UpperAscii(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

// A qualified column name as a set of names holds it: equal exactly when
// both parts are equal without ASCII case.
std::string ColumnKey(const std::string& TableName, const std::string& Name) {
  // The '\0' between the parts keeps table "AB" with column "C" apart from table "A" with column
  // "BC", which would join to the same text without it.
  return UpperAscii(TableName) + '\0' + UpperAscii(Name);
}

}  // namespace

TQXLSQLSelect::TQXLSQLSelect(TQXLLexer& Lexer, TQXLDataSet* Query) : TQXLSQLCursorCommand(Lexer, Query) {}

TQXLSQLSelect::~TQXLSQLSelect() {
  // Conditions may refer to the derived tables' queries: they go first.
  HavingCondition.reset();
  SearchCondition.reset();
  SelectList.clear();
  GroupByFields.clear();
  FromTables.clear();
}

// Clauses are read in their fixed order, each only when its keyword stands at the current token.
// Empty text raises 30155, and a first word other than SELECT raises 30156. ALL sets Distinct to
// false explicitly. HAVING is accepted whether or not GROUP BY came before it.
void TQXLSQLSelect::Parse() {
  if (!CurrentToken()) throw EQXLException(30155, "Blank SQL command");
  if (!TokenIsKeyword(rwSELECT)) RaiseAtToken(30156, "SQL token expected, but '%s' found at line %d, column %d", Token);
  ExpectNextToken(0, 0, nullptr);
  if (TokenIsKeyword(rwALL)) {
    Distinct = false;
    ExpectNextToken(0, 0, nullptr);
  } else if (TokenIsKeyword(rwDISTINCT)) {
    Distinct = true;
    ExpectNextToken(0, 0, nullptr);
  }
  if (TokenIsKeyword(rwTOP)) ParseTop();
  ParseSelectList();
  if (TokenIsKeyword(rwINTO)) ParseInto();
  ParseFrom();
  if (TokenIsKeyword(rwWHERE)) {
    ExpectNextToken(0, 0, nullptr);
    SearchCondition = ParseCondition();
  }
  if (TokenIsKeyword(rwGROUP)) {
    NextToken();
    if (!TokenIsKeyword(rwBY)) RaiseExpected(30185, "BY", Token);
    ExpectNextToken(0, 0, nullptr);
    ParseFieldList(GroupByFields);
    CurrentToken();
  }
  if (TokenIsKeyword(rwHAVING)) {
    ExpectNextToken(0, 0, nullptr);
    HavingCondition = ParseCondition();
  }
  ParseOrderBy();
}

std::int32_t TQXLSQLSelect::ParseInteger(std::int32_t Code) {
  std::int32_t Value = 0;
  if (Token.TokenType == tktInt) {
    const char* End = Token.Text.data() + Token.Text.size();
    const auto [Ptr, Error] = std::from_chars(Token.Text.data(), End, Value);
    if (Error != std::errc() || Ptr != End) RaiseAtToken(Code, IntegerExpected, Token);
    return Value;
  }
  // A parameter: its value must be a whole number.
  TToken Shown = Token;
  Shown.Text = ParameterText(Token);
  if (!Token.ParamValue || Token.ParamValue->IsNull()) RaiseAtToken(Code, IntegerExpected, Shown);
  try {
    const double Number = Token.ParamValue->GetAsDouble();
    Value = Token.ParamValue->GetAsInteger();
    if (static_cast<double>(Value) != Number) RaiseAtToken(Code, IntegerExpected, Shown);
  } catch (const EQXLException& Error) {
    if (Error.NativeError == Code) throw;
    RaiseAtToken(Code, IntegerExpected, Shown);
  }
  return Value;
}

// TOP n[, m]: the first integer becomes TopRowCount and the optional second becomes FirstRowNo.
// For example, "TOP 10, 5" sets TopRowCount 10 and FirstRowNo 5. Either one may be a parameter.
void TQXLSQLSelect::ParseTop() {
  constexpr TTokenTypes IntegerKinds = TokenTypeBit(tktInt) | TokenTypeBit(tktParameter);
  ExpectNextToken(IntegerKinds, 30158, IntegerExpected);
  TopRowCount = ParseInteger(30158);
  ExpectNextToken(0, 0, nullptr);
  if (Token.TokenType == tktComma) {
    ExpectNextToken(IntegerKinds, 30159, IntegerExpected);
    FirstRowNo = ParseInteger(30159);
    ExpectNextToken(0, 0, nullptr);
  }
}

// A lone "*" makes AllFields true and adds no items. Otherwise each item is an expression with an
// optional alias, separated by commas. PlainColumns detects a column already listed under the same
// table qualifier; "t.a" and "a" get different keys, so they do not clash.
void TQXLSQLSelect::ParseSelectList() {
  if (Token.TokenType == tktString && Token.Text == "*") {
    AllFields = true;
    NextToken();
    return;
  }
  const bool InMemory = LQuery && LQuery->InMemory();
  std::unordered_set<std::string> PlainColumns;
  for (;;) {
    const TToken Start = Token;
    auto Expr = std::make_unique<TQXLExpression>();
    Expr->FInMemory = InMemory;
    Expr->ParseForValueExpression(LQuery, LLex);
    // Start keeps the token where the expression began, so the error points there and not at where
    // parsing stopped.
    if (Expr->IsEmpty()) RaiseAtToken(30160, "Expression expected, but '%s' found at line %d, column %d", Start);
    TQXLSelectListItem Item;
    CurrentToken();
    if (TokenIsKeyword(rwAS)) {
      ExpectNextToken(NameKinds, 30162, "Field pseudonym expected, but '%s' found at line %d, column %d");
      if (Token.TokenType == tktString && !IsNameWord(Token))
        RaiseAtToken(30162, "Field pseudonym expected, but '%s' found at line %d, column %d", Token);
      Item.Pseudonym = Token.Text;
      NextToken();
    } else if (IsNameWord(Token) || Token.TokenType == tktQuotedString || Token.TokenType == tktBracketedString) {
      Item.Pseudonym = Token.Text;
      NextToken();
    }
    // A plain column keeps no ValueExpr, so its expression is dropped here. A repeated one becomes
    // an expression item flagged IsDuplicatedField, so it yields its own value column.
    if (Expr->IsField()) {
      Expr->GetFieldInfo(Item.TableName, Item.FieldName);
      if (Item.FieldName == "*") Item.AllFields = true;
      bool Duplicate = false;
      if (!Item.AllFields) {
        ++NameLookups;
        Duplicate = !PlainColumns.insert(ColumnKey(Item.TableName, Item.FieldName)).second;
      }
      if (Duplicate) {
        Item.IsExpression = true;
        Item.IsDuplicatedField = true;
        Item.ValueExpr = std::move(Expr);
      }
    } else {
      Item.IsExpression = true;
      Item.ValueExpr = std::move(Expr);
    }
    SelectList.push_back(std::move(Item));
    // The list ends at the end of the text or at the first token that is not a comma.
    if (!CurrentToken() || Token.TokenType != tktComma) break;
    ExpectNextToken(0, 0, nullptr);
  }
  NameDuplicatedColumns();
}

// Taken starts with every item's column name and alias under its table. Only duplicates without
// their own alias get named. In "SELECT a, a, a_1, a", Taken is {a, a_1}: the second a tries a_1
// (taken) and gets a_2, and the last a resumes at 3 and gets a_3. Resume is keyed by table and
// column, so t.a and u.a are numbered separately.
void TQXLSQLSelect::NameDuplicatedColumns() {
  // A repeated column takes the first FieldName_N that no item of its table
  // is named or aliased. Names are only ever added, so a name's search
  // resumes where its last one stopped.
  std::unordered_set<std::string> Taken;
  for (const TQXLSelectListItem& Item : SelectList) {
    if (!Item.FieldName.empty()) Taken.insert(ColumnKey(Item.TableName, Item.FieldName));
    if (!Item.Pseudonym.empty()) Taken.insert(ColumnKey(Item.TableName, Item.Pseudonym));
  }
  std::unordered_map<std::string, std::int32_t> Resume;
  for (TQXLSelectListItem& Item : SelectList) {
    if (!Item.IsDuplicatedField || !Item.Pseudonym.empty()) continue;
    std::int32_t& N = Resume[ColumnKey(Item.TableName, Item.FieldName)];
    std::string Candidate;
    do {
      ++N;
      ++NameLookups;
      Candidate = Item.FieldName + "_" + std::to_string(N);
    } while (Taken.contains(ColumnKey(Item.TableName, Candidate)));
    Item.Pseudonym = Candidate;
    Taken.insert(ColumnKey(Item.TableName, Candidate));
  }
}

// INTO [MEMORY [IMMEDIATE]] [database.]table, with IMMEDIATE recognised only after MEMORY. For a
// dotted name the first part moves into IntoDatabase and the second, which may also be a
// parameter, becomes IntoTable.
void TQXLSQLSelect::ParseInto() {
  ExpectNextToken(TableNameKinds, 30165, TableNameExpected);
  if (TokenIsKeyword(rwMEMORY)) {
    IntoMemory = true;
    ExpectNextToken(TableNameKinds, 30165, TableNameExpected);
    if (TokenIsKeyword(rwIMMEDIATE)) {
      IntoImmediate = true;
      ExpectNextToken(TableNameKinds, 30165, TableNameExpected);
    }
  }
  if (Token.TokenType == tktString && !IsNameWord(Token)) RaiseAtToken(30165, TableNameExpected, Token);
  IntoTable = NameOf(Token, 30165, TableNameExpected);
  if (NextToken() && Token.TokenType == tktDot) {
    IntoDatabase = IntoTable;
    ExpectNextToken(NameKinds | TokenTypeBit(tktParameter), 30166, TableNameExpected);
    IntoTable = NameOf(Token, 30166, TableNameExpected);
    NextToken();
  }
}

void TQXLSQLSelect::ParseFrom() {
  if (!CurrentToken()) {
    // The end of the text: nothing was found, at the place after the last token.
    Token.Text.clear();
    RaiseExpected(30184, "FROM", Token);
  }
  if (!TokenIsKeyword(rwFROM)) RaiseExpected(30184, "FROM", Token);
  // FROM takes comma-separated references, each with its own joins. A bad first reference raises
  // 30180 and one after a comma raises 30181.
  constexpr TTokenTypes ReferenceKinds = TableNameKinds | TokenTypeBit(tktLeftParenthesis);
  ExpectNextToken(ReferenceKinds, 30180, TableNameExpected);
  for (;;) {
    FromTables.push_back(ParseTableReference());
    if (!CurrentToken() || Token.TokenType != tktComma) break;
    ExpectNextToken(ReferenceKinds, 30181, TableNameExpected);
  }
}

// Joins attach to the reference in turn, and ParseJoin turns it into the join node. In "a JOIN b
// ON p JOIN c ON q" the joins group from the left. A JOIN written right after the right table,
// before its ON, binds to that right table instead, because the right side is parsed by this same
// method.
std::unique_ptr<TQXLTableReference> TQXLSQLSelect::ParseTableReference() {
  std::unique_ptr<TQXLTableReference> Reference = ParsePrimaryTableReference();
  while (CurrentToken() && Token.TokenType == tktReservedWord) {
    switch (Token.ReservedWord) {
      case rwCROSS:
      case rwNATURAL:
      case rwINNER:
      case rwLEFT:
      case rwRIGHT:
      case rwFULL:
      case rwJOIN:
        ParseJoin(*Reference);
        continue;
      default:
        break;
    }
    break;
  }
  return Reference;
}

// There are three forms: a SELECT starts a derived table parsed as a whole query expression; a
// parenthesis wraps a nested reference, whose closing parenthesis is consumed only when present
// and which may then take an alias; otherwise [MEMORY] [database.]table [alias] [PASSWORD].
std::unique_ptr<TQXLTableReference> TQXLSQLSelect::ParsePrimaryTableReference() {
  auto Reference = std::make_unique<TQXLTableReference>();
  if (TokenIsKeyword(rwSELECT)) {
    Reference->MakeSubQuery(Make<TQXLSQLUnion>(*LLex, LQuery));
    CurrentToken();
    return Reference;
  }
  if (Token.TokenType == tktLeftParenthesis) {
    if (!NextToken() ||
        !(TokenIs(TableNameKinds | TokenTypeBit(tktLeftParenthesis)) && (Token.TokenType != tktString || IsNameWord(Token))))
      RaiseAtToken(30179, "Field name expected, but '%s' found at line %d, column %d", Token);
    Reference = ParseTableReference();
    if (CurrentToken() && Token.TokenType == tktRightParenthesis) NextToken();
    std::string Alias;
    if (CheckPseudonym(Alias)) Reference->Pseudonym = Alias;
    return Reference;
  }
  if (Token.TokenType == tktString && !IsNameWord(Token)) RaiseAtToken(30180, TableNameExpected, Token);
  // A reference is in memory when the query is; MEMORY turns it on for this table alone.
  Reference->InMemory = LQuery && LQuery->InMemory();
  if (TokenIsKeyword(rwMEMORY)) {
    Reference->InMemory = true;
    ExpectNextToken(TableNameKinds, 30180, TableNameExpected);
  }
  Reference->TableName = NameOf(Token, 30180, TableNameExpected);
  if (NextToken() && Token.TokenType == tktDot) {
    Reference->DatabaseName = Reference->TableName;
    ExpectNextToken(TableNameKinds, 30180, TableNameExpected);
    Reference->TableName = NameOf(Token, 30180, TableNameExpected);
    NextToken();
  }
  CheckPseudonym(Reference->Pseudonym);
  if (TokenIsKeyword(rwPASSWORD)) {
    ExpectNextToken(TokenTypeBit(tktQuotedString) | TokenTypeBit(tktParameter), 30178,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    // The password is a quoted literal or the text of a parameter.
    Reference->Password = Token.TokenType == tktParameter ? ParameterText(Token) : Token.Text;
    NextToken();
  }
  return Reference;
}

// CROSS JOIN admits no NATURAL, INNER or OUTER. Otherwise the form is [NATURAL] [INNER | LEFT |
// RIGHT | FULL [OUTER]] JOIN, defaulting to inner, with each missing-word position raising its own
// code. For example, "NATURAL LEFT OUTER JOIN t" gives ajtLeftOuter with Natural set.
void TQXLSQLSelect::ParseJoin(TQXLTableReference& Reference) {
  constexpr TTokenTypes Keyword = TokenTypeBit(tktReservedWord);
  TQXLJoinType JoinType = ajtInner;
  bool Natural = false;
  if (TokenIsKeyword(rwCROSS)) {
    JoinType = ajtCross;
    ExpectNextToken(Keyword, 30168, UnexpectedToken);
  } else {
    if (TokenIsKeyword(rwNATURAL)) {
      Natural = true;
      ExpectNextToken(Keyword, 30169, UnexpectedToken);
    }
    if (TokenIsKeyword(rwINNER)) {
      ExpectNextToken(Keyword, 30170, UnexpectedToken);
    } else if (TokenIsKeyword(rwLEFT) || TokenIsKeyword(rwRIGHT) || TokenIsKeyword(rwFULL)) {
      const TReservedWord Side = Token.ReservedWord;
      JoinType = Side == rwLEFT ? ajtLeftOuter : Side == rwRIGHT ? ajtRightOuter : ajtFullOuter;
      ExpectNextToken(Keyword, Side == rwLEFT ? 30171 : Side == rwRIGHT ? 30172 : 30173, UnexpectedToken);
      if (TokenIsKeyword(rwOUTER)) ExpectNextToken(Keyword, 30174, UnexpectedToken);
    }
  }
  if (!TokenIsKeyword(rwJOIN)) RaiseExpected(30175, "JOIN", Token);
  ExpectNextToken(TableNameKinds | TokenTypeBit(tktLeftParenthesis), 30176, TableNameExpected);
  if (Token.TokenType == tktString && !IsNameWord(Token)) RaiseAtToken(30176, TableNameExpected, Token);
  std::unique_ptr<TQXLTableReference> Right = ParseTableReference();
  std::vector<std::string> Using;
  std::unique_ptr<TQXLExpression> On;
  // ON and USING are both optional here. ON goes through ParseCondition, so select-list aliases
  // are replaced in it; a USING list must open with "(", and its ")" is consumed only when
  // present.
  if (CurrentToken() && TokenIsKeyword(rwON)) {
    ExpectNextToken(0, 0, nullptr);
    On = ParseCondition();
  } else if (TokenIsKeyword(rwUSING)) {
    NextToken();
    if (Token.TokenType != tktLeftParenthesis) RaiseExpected(30167, "(", Token);
    ExpectNextToken(0, 0, nullptr);
    ParseFieldNameList(Using);
    if (CurrentToken() && Token.TokenType == tktRightParenthesis) NextToken();
  }
  Reference.MakeJoin(std::move(Right), JoinType, Natural, std::move(Using), std::move(On));
}

// Unless the list is "*", select-list aliases in the condition are replaced by their items: with
// "SELECT x+1 AS y", "WHERE y > 2" tests x+1. This works because the select list is parsed before
// FROM, WHERE and HAVING.
std::unique_ptr<TQXLExpression> TQXLSQLSelect::ParseCondition() {
  auto Condition = std::make_unique<TQXLExpression>();
  Condition->FInMemory = LQuery && LQuery->InMemory();
  Condition->ParseForBooleanExpression(LQuery, LLex);
  if (!AllFields) Condition->ReplacePseudonyms(SelectList);
  CurrentToken();
  return Condition;
}

}  // namespace qxl
