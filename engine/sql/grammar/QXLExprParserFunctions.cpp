// Built-in functions, CAST, COALESCE and CASE, the aggregates and the
// system values (LASTAUTOINC, ROWNUM).
#include "engine/sql/grammar/QXLExprParserProductions.h"
#include "engine/core/values/QXLDateFormat.h"
#include "engine/sql/grammar/QXLSQLLiterals.h"

namespace qxl {

namespace {

// Wraps one argument in a string-function node that starts with no operands and gets the child
// added afterwards; LENGTH and the five case and trim functions share it.
std::unique_ptr<TQXLExprNode> StringFunction1(TQXLDataOperator Op, std::unique_ptr<TQXLExprNode> Child) {
  auto Node = std::make_unique<TQXLExprNodeStringFunction>(Op, true, false);
  Node->AddChild(std::move(Child));
  return Node;
}

// Pairs a function keyword with the arithmetic operator it builds.
struct TMathFunction {
  TReservedWord Word;
  TQXLDataOperator Op;
};
// Read twice: NumericFunction only asks whether the current keyword is listed, and OneArgumentMath
// looks the operator up again from the same keyword, so both stay in step through this one table.
constexpr TMathFunction OneArgumentMathFunctions[] = {
    {rwABS, doABS},   {rwACOS, doACOS}, {rwASIN, doASIN}, {rwATAN, doATAN},   {rwCEIL, doCEIL},
    {rwCOS, doCOS},   {rwEXP, doEXP},   {rwFLOOR, doFLOOR}, {rwLOG, doLOG},   {rwRAND, doRAND},
    {rwSIGN, doSIGN}, {rwSIN, doSIN},   {rwSQR, doSQR},   {rwSQRT, doSQRT},
};

}  // namespace

// Dispatches on the current keyword to the numeric built-ins. The lambda ignores the alternative
// index, so the build pass reruns the same keyword tests and reaches the same routine. Any other
// token fails, and Production puts the position back.
TParsed TQXLExprParser::NumericFunction() {
  return Production(pNumericFunction, 0, [this](std::int8_t) -> TParsed {
    if (IsKeyword(rwPOS) || IsKeyword(rwPOSITION)) return Position();
    if (IsKeyword(rwEXTRACT)) return Extract();
    if (IsKeyword(rwLENGTH)) return Length();
    if (IsKeyword(rwLAST_AUTOINC)) return LastAutoInc();
    if (IsKeyword(rwROWNUM)) {
      Next();
      // ROWNUM takes no parentheses; while recognising, only the keyword is consumed and no node
      // is made.
      if (!Building()) return Success(nullptr);
      // ROWNUM names no table or column, so both strings are empty; the node still carries the
      // session, database and in-memory flag from the parser's context E.
      return Success(std::make_unique<TQXLExprNodeSystem>(doROWNUM, E.FSessionName, E.FDatabaseName, std::string(),
                                                          std::string(), E.FInMemory));
    }
    if (IsKeyword(rwPOWER)) return Power();
    if (IsKeyword(rwROUND)) return Round();
    // Membership test only; OneArgumentMath repeats the lookup to choose the operator.
    for (const TMathFunction& F : OneArgumentMathFunctions)
      if (IsKeyword(F.Word)) return OneArgumentMath();
    return Fail();
  });
}

// Dispatches on the current keyword; the five case and trim keywords share one routine, which
// tells them apart again.
TParsed TQXLExprParser::StringFunction() {
  return Production(pStringFunction, 0, [this](std::int8_t) -> TParsed {
    if (IsKeyword(rwUPPER) || IsKeyword(rwLOWER) || IsKeyword(rwTRIM) || IsKeyword(rwLTRIM) || IsKeyword(rwRTRIM))
      return CaseFunction();
    if (IsKeyword(rwSUBSTRING)) return Substring();
    if (IsKeyword(rwTOSTRING)) return ToString();
    return Fail();
  });
}

// Parses POS(needle, haystack) or POSITION(needle IN haystack). Both keywords accept either
// separator, so POS(a IN b) also parses. Each operand comes from StringLevel and may itself be a
// concatenation. The node keeps the needle first and the haystack second.
TParsed TQXLExprParser::Position() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 30078, "(");
  TParsed Needle = StringLevel();
  if (!Needle) RaiseArgument(30079, "POS");
  Expect(IsKind(tktComma) || IsKeyword(rwIN), 30080, ",' or 'IN");
  TParsed Haystack = StringLevel();
  if (!Haystack) RaiseArgument(30081, "POS");
  Expect(IsKind(tktRightParenthesis), 30082, ")");
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeStringFunction>(doPOS, std::move(Needle.Node),
                                                              std::move(Haystack.Node), true, false));
}

// Parses EXTRACT(field FROM source). The field must be one of the six keywords. The source is a
// single Primary, so an arithmetic source must be parenthesised, e.g. EXTRACT(YEAR FROM (d + 1)).
TParsed TQXLExprParser::Extract() {
  static const char* const Fields = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  Next();
  Expect(IsKind(tktLeftParenthesis), 20277, "(");
  TQXLDateTimeExtractField Field = dtefYear;
  // A token that is not a keyword is reported as 20278; a keyword outside the six is reported as
  // 20279.
  if (!IsReservedWord(FToken, rwNone)) RaiseExpected(20278, Fields);
  if (IsKeyword(rwYEAR))
    Field = dtefYear;
  else if (IsKeyword(rwMONTH))
    Field = dtefMonth;
  else if (IsKeyword(rwDAY))
    Field = dtefDay;
  else if (IsKeyword(rwHOUR))
    Field = dtefHour;
  else if (IsKeyword(rwMINUTE))
    Field = dtefMinute;
  else if (IsKeyword(rwSECOND))
    Field = dtefSecond;
  else
    RaiseExpected(20279, Fields);
  // Consumes the field keyword so that Expect sees FROM.
  Next();
  Expect(IsKeyword(rwFROM), 20280, "FROM");
  TParsed Source = Primary();
  if (!Source) RaiseArgument(20281, "EXTRACT (... FROM ...)");
  Expect(IsKind(tktRightParenthesis), 20282, ")");
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeDateFunction>(doEXTRACT, Field, std::move(Source.Node)));
}

// LENGTH(text) becomes a one-child string-function node through StringFunction1.
TParsed TQXLExprParser::Length() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 30083, "(");
  TParsed Text = StringLevel();
  if (!Text) RaiseArgument(30085, "LENGTH");
  Expect(IsKind(tktRightParenthesis), 30084, ")");
  return Success(Building() ? StringFunction1(doLENGTH, std::move(Text.Node)) : nullptr);
}

// Parses LASTAUTOINC(table [MEMORY], column). The table and column are the raw text of whatever
// tokens stand there; their kind is not checked.
TParsed TQXLExprParser::LastAutoInc() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 30086, "(");
  const std::string Table = FToken.Text;
  Next();
  // MEMORY after the table name marks it as in memory. The node is in memory if either this
  // keyword or the parser's context says so.
  const bool InMemory = IsKeyword(rwMEMORY);
  if (InMemory) Next();
  Expect(IsKind(tktComma), 30334, ",");
  const std::string Column = FToken.Text;
  Next();
  Expect(IsKind(tktRightParenthesis), 30089, ")");
  // The table is opened once, when the tree is built.
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeSystem>(doLASTAUTOINC, E.FSessionName, E.FDatabaseName, Table, Column,
                                                      InMemory || E.FInMemory));
}

// Called with the function keyword still current. The token is copied first because Next moves
// past it, and the name is needed for the error text.
TParsed TQXLExprParser::OneArgumentMath() {
  const TToken Name = FToken;
  TQXLDataOperator Op = doUNDEFINED;
  // Scans the whole table; Op stays doUNDEFINED only for a keyword that is not listed.
  for (const TMathFunction& F : OneArgumentMathFunctions)
    if (Name.ReservedWord == F.Word) Op = F.Op;
  Next();
  Expect(IsKind(tktLeftParenthesis), 20261, "(");
  // The argument is a full numeric sum, e.g. ABS(a - b) gives ABS over ADD(a, SUB(b)).
  TParsed X = NumericArithmetic();
  if (!X) RaiseArgument(20262, std::string(ReservedWordNames[Name.ReservedWord]));
  Expect(IsKind(tktRightParenthesis), 20263, ")");
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeArithmetic>(Op, std::move(X.Node), true, false));
}

// Parses POWER(x, y) with two numeric sums, e.g. POWER(2, 3) gives a POWER node with children 2
// and 3. A missing comma raises 20267 with its own message rather than Expect's wording.
TParsed TQXLExprParser::Power() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 20264, "(");
  TParsed X = NumericArithmetic();
  if (!X) RaiseArgument(20265, "POWER");
  if (!IsKind(tktComma)) Raise(20267, "comma (\",\") expected but not found at line %d, column %d");
  Next();
  TParsed Y = NumericArithmetic();
  if (!Y) RaiseArgument(20268, "POWER");
  Expect(IsKind(tktRightParenthesis), 20266, ")");
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeArithmetic>(doPOWER, std::move(X.Node), std::move(Y.Node), true, false));
}

// Parses ROUND(x [, digits [, mode]]). A mode is only allowed after digits, so the node gets one,
// two or three children in that order.
TParsed TQXLExprParser::Round() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 30502, "(");
  TParsed X = NumericArithmetic();
  if (!X) RaiseArgument(30503, "ROUND");
  TParsed Digits;
  std::unique_ptr<TQXLExprNodeConst> Mode;
  bool HasMode = false;
  if (IsKind(tktComma)) {
    Next();
    Digits = NumericArithmetic();
    if (!Digits) RaiseArgument(30504, "ROUND");
    if (IsKind(tktComma)) {
      Next();
      // The mode must be a keyword. Its enum value is stored as an integer constant, so the node
      // carries the keyword's numeric code rather than its text.
      if (!IsReservedWord(FToken, rwNone)) RaiseArgument(30505, "ROUND");
      HasMode = true;
      // While recognising, only the token is consumed; HasMode alone records that a third child
      // belongs there.
      if (Building()) {
        Mode = std::make_unique<TQXLExprNodeConst>();
        Mode->Value().SetAsInteger(static_cast<std::int32_t>(FToken.ReservedWord));
      }
      Next();
    }
  }
  Expect(IsKind(tktRightParenthesis), 30506, ")");
  if (!Building()) return Success(nullptr);
  auto Node = std::make_unique<TQXLExprNodeArithmetic>(doROUND, true, false);
  Node->AddChild(std::move(X.Node));
  if (Digits) Node->AddChild(std::move(Digits.Node));
  if (HasMode) Node->AddChild(std::move(Mode));
  return Success(std::move(Node));
}

// Each test overwrites Op, so the matching keyword decides. UPPER is the default because
// StringFunction only calls here for the five keywords.
TParsed TQXLExprParser::CaseFunction() {
  TQXLDataOperator Op = doUPPER;
  if (IsKeyword(rwLOWER)) Op = doLOWER;
  if (IsKeyword(rwTRIM)) Op = doTRIM;
  if (IsKeyword(rwLTRIM)) Op = doLTRIM;
  if (IsKeyword(rwRTRIM)) Op = doRTRIM;
  Next();
  Expect(IsKind(tktLeftParenthesis), 30090, "(");
  TParsed Text = StringLevel();
  // Raised directly so that the message names the function by its operator text, along with the
  // offending token and its position.
  if (!Text)
    throw EQXLException(30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                        {OperatorText(Op), FToken.Text, FToken.LineNum, FToken.ColumnNum});
  Expect(IsKind(tktRightParenthesis), 30091, ")");
  return Success(Building() ? StringFunction1(Op, std::move(Text.Node)) : nullptr);
}

// Parses SUBSTRING(text, start [, count]) or the SQL form SUBSTRING(text FROM start FOR count).
// The separators may be mixed, e.g. SUBSTRING(s, 2 FOR 3).
TParsed TQXLExprParser::Substring() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 30098, "(");
  TParsed Text = StringLevel();
  if (!Text) RaiseArgument(30099, OperatorText(doSUBSTRING));
  Expect(IsKind(tktComma) || IsKeyword(rwFROM), 30100, ",' or 'from");
  TParsed Start = NumericArithmetic();
  if (!Start) RaiseArgument(30101, OperatorText(doSUBSTRING));
  TParsed Count;
  // A count is read only when the closing parenthesis does not follow the start; otherwise the
  // node gets just two children.
  if (!IsKind(tktRightParenthesis)) {
    Expect(IsKind(tktComma) || IsKeyword(rwFOR), 30103, ")' or ',' or 'FOR");
    Count = NumericArithmetic();
    if (!Count) RaiseArgument(30101, OperatorText(doSUBSTRING));
  }
  Expect(IsKind(tktRightParenthesis), 30104, ")");
  if (!Building()) return Success(nullptr);
  auto Node = std::make_unique<TQXLExprNodeStringFunction>(doSUBSTRING, true, false);
  Node->AddChild(std::move(Text.Node));
  Node->AddChild(std::move(Start.Node));
  if (Count) Node->AddChild(std::move(Count.Node));
  return Success(std::move(Node));
}

// Parses TOSTRING(value, 'format'). Any value expression is converted with a literal format
// string, kept as text in the date-function node.
TParsed TQXLExprParser::ToString() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 30093, "(");
  TParsed Value = ValueExpression();
  if (!Value) RaiseArgument(30094, OperatorText(doTOSTRING));
  Expect(IsKind(tktComma) || IsKeyword(rwFROM), 30095, ",");
  if (!IsKind(tktQuotedString))
    RaiseFound(30096, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  // Only a quoted literal is accepted, so the format is known while parsing and can be checked
  // during the recognising pass.
  const std::string Format = FToken.Text;
  if (!Building()) TDateFormater Probe(Format);  // a format that does not read fails where it stands
  Next();
  Expect(IsKind(tktRightParenthesis), 30097, ")");
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeDateFunction>(doTOSTRING, std::move(Value.Node), Format));
}

// Parses TODATE(text, 'format') with a string-level argument and a literal format; it is reached
// from DateValue.
TParsed TQXLExprParser::ToDate() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 30105, "(");
  TParsed Text = StringLevel();
  if (!Text) RaiseArgument(30107, "ToDate");
  Expect(IsKind(tktComma) || IsKeyword(rwFROM), 30108, ",");
  if (!IsKind(tktQuotedString))
    RaiseFound(30109, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  const std::string Format = FToken.Text;
  if (!Building()) TDateFormater Probe(Format);  // a format that does not read fails where it stands
  Next();
  Expect(IsKind(tktRightParenthesis), 30106, ")");
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeDateFunction>(doTODATE, std::move(Text.Node), Format));
}

// Matches only COUNT(*) and fails quietly on anything else, so Primary can move on to Aggregate
// for COUNT(expr) from the same token. Once the "*" is seen, the closing parenthesis is mandatory.
TParsed TQXLExprParser::CountAll() {
  if (!IsKeyword(rwCOUNT)) return Fail();
  Next();
  if (!IsKind(tktLeftParenthesis)) return Fail();
  Next();
  if (!IsWord("*")) return Fail();
  Next();
  Expect(IsKind(tktRightParenthesis), 30073, ")");
  return Success(Building() ? std::make_unique<TQXLExprNodeAggregated>(doCOUNTALL) : nullptr);
}

// Parses COUNT, AVG, MAX, MIN or SUM over one value expression. Any other token fails without
// raising, so the next Primary alternative can try.
TParsed TQXLExprParser::Aggregate() {
  TQXLDataOperator Op = doUNDEFINED;
  if (IsKeyword(rwCOUNT)) Op = doCOUNT;
  if (IsKeyword(rwAVG)) Op = doAVG;
  if (IsKeyword(rwMAX)) Op = doMAX;
  if (IsKeyword(rwMIN)) Op = doMIN;
  if (IsKeyword(rwSUM)) Op = doSUM;
  if (Op == doUNDEFINED) return Fail();
  Next();
  // DISTINCT is read between the keyword and the opening parenthesis, e.g. SUM DISTINCT (x).
  const bool Distinct = IsKeyword(rwDISTINCT);
  if (Distinct) Next();
  Expect(IsKind(tktLeftParenthesis), 30074, "(");
  TParsed Argument = ValueExpression();
  if (!Argument) RaiseArgument(30102, OperatorText(Op));
  Expect(IsKind(tktRightParenthesis), 30075, ")");
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeAggregated>(Op, Distinct, std::move(Argument.Node)));
}

// Shared entry for the two conditional forms; both are built as TQXLExprNodeCase.
TParsed TQXLExprParser::CoalesceOrCase() {
  if (IsKeyword(rwCOALESCE)) return Coalesce();
  if (IsKeyword(rwCASE)) return Case();
  return Fail();
}

// Parses COALESCE(a, b, ...) with at least one argument. The arguments are gathered in order and
// handed to the case node's coalesce factory.
TParsed TQXLExprParser::Coalesce() {
  Next();
  Expect(IsKind(tktLeftParenthesis), 20275, "(");
  // Empty parentheses are rejected here; the loop would otherwise exit at once with no arguments.
  if (IsKind(tktRightParenthesis)) Raise(20276, "COALESCE arguments are missing at line %d, column %d");
  std::vector<std::unique_ptr<TQXLExprNode>> Arguments;
  while (!IsKind(tktRightParenthesis)) {
    // Every argument must be a value: one that is not ends the parse here
    // rather than being read again and again.
    TParsed Argument = ValueExpression();
    if (!Argument)
      RaiseFound(30511, "Value expression expected for function 'COALESCE', but '%s' found at line %d, column %d");
    // Arguments are kept only while building; the recognising pass just walks over them.
    if (Building()) Arguments.push_back(std::move(Argument.Node));
    if (IsKind(tktRightParenthesis)) break;
    Expect(IsKind(tktComma), 30511, ",' or ')");
    // A comma promises one more argument: "COALESCE(a, )" leaves one out.
    if (IsKind(tktRightParenthesis))
      RaiseFound(30511, "Value expression expected for function 'COALESCE', but '%s' found at line %d, column %d");
  }
  // Consumes the closing parenthesis that ended the loop.
  Next();
  return Success(Building() ? TQXLExprNodeCase::CreateCoalesce(std::move(Arguments)) : nullptr);
}

// CASE is the searched form when WHEN follows at once, and otherwise the simple form CASE input
// WHEN value THEN result. Both take one or more WHEN pairs, an optional ELSE, then END.
TParsed TQXLExprParser::Case() {
  Next();
  std::unique_ptr<TQXLExprNodeCase> Node;
  if (IsKeyword(rwWHEN)) {
    // Node exists only while building, so the later "if (Node)" tests stand in for Building().
    // When recognising, Success receives a null node.
    if (Building()) Node = TQXLExprNodeCase::CreateSearchedCase();
    Expect(IsKeyword(rwWHEN), 30473, "WHEN");
    for (;;) {
      // In the searched form each WHEN holds a search condition, e.g. CASE WHEN a > 1 THEN 'x'
      // ELSE 'y' END.
      TParsed When = SearchCondition();
      if (!When)
        RaiseFound(30474, "Search Condition for CASE function expected, but '%s' found at line %d, column %d");
      Expect(IsKeyword(rwTHEN), 30475, "THEN");
      TParsed Result = ValueExpression();
      if (!Result)
        RaiseFound(30476, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
      if (Node) {
        Node->AddWhenExpression(std::move(When.Node));
        Node->AddResultExpression(std::move(Result.Node));
      }
      // The loop goes on while another WHEN follows, consuming it before the next condition.
      if (!IsKeyword(rwWHEN)) break;
      Next();
    }
    if (IsKeyword(rwELSE)) {
      Next();
      TParsed Else = ValueExpression();
      if (!Else)
        RaiseFound(30477, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
      if (Node) Node->SetElseResultExpression(std::move(Else.Node));
    }
    Expect(IsKeyword(rwEND), 30478, "END");
  } else {
    // In the simple form the input is paired with each WHEN value, e.g. CASE a WHEN 1 THEN 'x'
    // END.
    TParsed Input = ValueExpression();
    if (!Input)
      RaiseFound(30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d");
    if (Building()) Node = TQXLExprNodeCase::CreateSimpleCase(std::move(Input.Node));
    Expect(IsKeyword(rwWHEN), 30468, "WHEN");
    for (;;) {
      TParsed When = ValueExpression();
      if (!When)
        RaiseFound(30469, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
      Expect(IsKeyword(rwTHEN), 30470, "THEN");
      TParsed Result = ValueExpression();
      if (!Result)
        RaiseFound(30469, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
      if (Node) {
        Node->AddWhenExpression(std::move(When.Node));
        Node->AddResultExpression(std::move(Result.Node));
      }
      if (!IsKeyword(rwWHEN)) break;
      Next();
    }
    if (IsKeyword(rwELSE)) {
      Next();
      TParsed Else = ValueExpression();
      if (!Else)
        RaiseFound(30471, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
      if (Node) Node->SetElseResultExpression(std::move(Else.Node));
    }
    Expect(IsKeyword(rwEND), 30472, "END");
  }
  return Success(std::move(Node));
}

// Parses CAST(operand AS type [(size)]). Failures before the type name are quiet, so other Primary
// alternatives are not blocked. Once the type is read, errors are raised.
TParsed TQXLExprParser::Cast() {
  if (!IsKeyword(rwCAST)) return Fail();
  Next();
  if (!IsKind(tktLeftParenthesis)) return Fail();
  Next();
  TParsed Operand;
  // NULL is taken as a literal, and the token after it is skipped whatever it is, so AS and a
  // comma both pass.
  if (IsKeyword(rwNULL)) {
    Operand = NullLiteral();
    Next();  // normally AS
  } else {
    Operand = ValueExpression();
    if (!Operand) return Fail();
    // In this branch, AS or a comma may separate the operand from the type, or neither.
    if (IsKind(tktComma) || IsKeyword(rwAS)) Next();
  }
  // The type is looked up by token text. Only the character-through-timestamp range and the three
  // memo types are accepted; any other type raises 30077 naming it.
  const TQXLAdvancedFieldType Type = FieldTypeBySqlName(FToken.Text);
  const bool Convertible = (Type >= aftChar && Type <= aftTimeStamp) || Type == aftMemo ||
                           Type == aftFormattedMemo || Type == aftWideMemo;
  if (!Convertible)
    throw EQXLException(30077, "Cannot convert an expression to specified type: '%s'", {AdvancedFieldTypeName(Type)});
  Next();
  TParsed Size;
  // An optional size such as CHAR(10) is read as a numeric sum; without it, the node gets a null
  // size.
  if (IsKind(tktLeftParenthesis)) {
    Next();
    Size = NumericArithmetic();
    Next();  // its closing parenthesis
    Expect(IsKind(tktRightParenthesis), 30465, ")");
  } else {
    Expect(IsKind(tktRightParenthesis), 30076, ")");
  }
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeCast>(std::move(Operand.Node), Type, std::move(Size.Node)));
}

}  // namespace qxl
