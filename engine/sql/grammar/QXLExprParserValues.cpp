// Value expressions: numeric arithmetic, date arithmetic, the string level,
// primaries and literals.
#include <charconv>
#include <cmath>

#include "engine/sql/grammar/QXLExprParserProductions.h"
#include "engine/sql/grammar/QXLSQLLiterals.h"
#include "platform/CodePage.h"

namespace qxl {

namespace {

// Builds a one-operand arithmetic node for signs: unary SUB for negation and subtraction, unary
// ADD for a date offset.
std::unique_ptr<TQXLExprNode> Arithmetic1(TQXLDataOperator Op, std::unique_ptr<TQXLExprNode> Child) {
  return std::make_unique<TQXLExprNodeArithmetic>(Op, std::move(Child), true, false);
}

// True for a plain string token made only of operator characters, e.g. "+" or "||", so
// ColumnReference does not take operators for column names. Empty text gives false.
bool IsOperatorWord(const TToken& T) {
  if (T.TokenType != tktString || T.Text.empty()) return false;
  return T.Text.find_first_not_of("+-*/=<>|") == std::string::npos;
}

// Only numeric base types give Numeric, so a text parameter is refused by NumericPrimary and left
// to the string level.
TConstKind KindOfType(TQXLBaseFieldType Type) {
  return IsNumericBaseFieldType(Type) ? TConstKind::Numeric : TConstKind::NonNumeric;
}

}  // namespace

// Tries the value forms in order from the same token and keeps the first that parses: numeric,
// date arithmetic, date, string, Boolean, NULL, then MimeToBin.
TParsed TQXLExprParser::ValueExpression() {
  return Production(pValueExpression, 0, [this](std::int8_t Only) -> TParsed {
    return FirstOf(
        Only,
        [this]() -> TParsed {
          // A numeric parse followed by "||" is given up so that StringLevel can take the whole
          // concatenation, e.g. a || b. "+" is not checked, so a + b stays numeric.
          TParsed Sum = NumericArithmetic();
          if (Sum && IsWord("||")) return Fail();
          return Sum;
        },
        [this] { return DateArithmetic(); }, [this] { return DateValue(); }, [this] { return StringLevel(); },
        [this] { return BooleanLiteral(); }, [this] { return NullLiteral(); }, [this] { return MimeToBin(); });
  });
}

// Two forms, date plus or minus a value and text minus a date. Each becomes an ADD whose second
// operand carries the sign.
TParsed TQXLExprParser::DateArithmetic() {
  return Production(pDateArithmetic, 0, [this](std::int8_t Only) -> TParsed {
    return FirstOf(
        Only,
        [this]() -> TParsed {
          TParsed Date = DateValue();
          if (!Date || !(IsWord("+") || IsWord("-"))) return Fail();
          // E.g. SYSDATE - 1 gives ADD(SYSDATE, SUB(1)), the subtraction held as a negated
          // operand.
          const TQXLDataOperator Sign = IsWord("+") ? doADD : doSUB;
          Next();
          TParsed Offset = ValueExpression();
          if (!Offset) return Fail();
          if (!Building()) return Success(nullptr);
          return Success(std::make_unique<TQXLExprNodeArithmetic>(
              doADD, std::move(Date.Node), Arithmetic1(Sign, std::move(Offset.Node)), true, false));
        },
        [this]() -> TParsed {
          // E.g. 'x' - CURRENT_DATE gives ADD('x', SUB(CURRENT_DATE)).
          TParsed Text = StringLevel();
          if (!Text || !IsWord("-")) return Fail();
          Next();
          TParsed Date = DateValue();
          if (!Date) return Fail();
          if (!Building()) return Success(nullptr);
          return Success(std::make_unique<TQXLExprNodeArithmetic>(
              doADD, std::move(Text.Node), Arithmetic1(doSUB, std::move(Date.Node)), true, false));
        });
  });
}

// Sums terms left to right. A single term is returned unchanged with its kind. Two or more become
// one flat ADD node, e.g. a - b + c gives ADD(a, SUB(b), c).
TParsed TQXLExprParser::NumericArithmetic() {
  return Production(pNumericArithmetic, 0, [this](std::int8_t) -> TParsed {
    TParsed First = Term();
    if (!First) return Fail();
    if (!IsWord("+") && !IsWord("-")) return First;
    std::unique_ptr<TQXLExprNodeArithmetic> Sum;
    if (Building()) {
      Sum = std::make_unique<TQXLExprNodeArithmetic>(doADD, true, false);
      Sum->AddChild(std::move(First.Node));
    }
    while (IsWord("+") || IsWord("-")) {
      const bool Minus = IsWord("-");
      Next();
      TParsed More = Term();
      // A sign with no term after it fails the whole sum; Production then restores the start
      // position.
      if (!More) return Fail();
      if (Sum) Sum->AddChild(Minus ? Arithmetic1(doSUB, std::move(More.Node)) : std::move(More.Node));
    }
    return Success(std::move(Sum));
  });
}

// Builds products left-associatively: a * b / c gives DIV(MUL(a, b), c).
TParsed TQXLExprParser::Term() {
  return Production(pTerm, 0, [this](std::int8_t) -> TParsed {
    TParsed Left = SignedFactor();
    if (!Left) return Fail();
    bool Combined = false;
    while (IsWord("*") || IsWord("/")) {
      const TQXLDataOperator Op = IsWord("*") ? doMUL : doDIV;
      Next();
      TParsed Right = SignedFactor();
      if (!Right) return Fail();
      Combined = true;
      if (Building())
        Left.Node = std::make_unique<TQXLExprNodeArithmetic>(Op, std::move(Left.Node), std::move(Right.Node), true,
                                                             false);
    }
    // A product is marked NotConst so its kind no longer reflects only its first factor.
    if (Combined) Left.Kind = TConstKind::NotConst;
    return Left;
  });
}

// A leading "+" is consumed and dropped. Only one sign is read before the factor.
TParsed TQXLExprParser::SignedFactor() {
  return Production(pSignedFactor, 0, [this](std::int8_t) -> TParsed {
    const bool Minus = IsWord("-");
    if (Minus || IsWord("+")) Next();
    TParsed Factor = NumericPrimary();
    if (!Factor || !Minus) return Factor;
    // A sign is a node of its own: -5 is the negation of 5.
    return Success(Building() ? Arithmetic1(doSUB, std::move(Factor.Node)) : nullptr);
  });
}

// Tries Primary first, refusing text and date constants, then the numeric built-ins.
TParsed TQXLExprParser::NumericPrimary() {
  return Production(pNumericPrimary, 0, [this](std::int8_t Only) -> TParsed {
    return FirstOf(
        Only,
        [this]() -> TParsed {
          TParsed P = Primary();
          // Text and date constants go to the string level.
          if (P && P.Kind == TConstKind::NonNumeric) return Fail();
          return P;
        },
        [this] { return NumericFunction(); });
  });
}

// Tries the alternatives in order from the same token. CountAll precedes Aggregate so that
// COUNT(*) is not read as COUNT over a value. ColumnReference fails on keywords and on a name
// before "(", so functions reach the later alternatives.
TParsed TQXLExprParser::Primary() {
  return Production(pPrimary, 0, [this](std::int8_t Only) -> TParsed {
    return FirstOf(
        Only, [this] { return Literal(); }, [this] { return ColumnReference(); }, [this] { return CountAll(); },
        [this] { return Aggregate(); }, [this] { return SubqueryOperand(SubqueryAnyRowsOneColumn); },
        [this] { return CoalesceOrCase(); }, [this] { return ParenthesisedValue(); }, [this] { return Cast(); });
  });
}

TParsed TQXLExprParser::Literal() {
  const TToken T = FToken;
  // Integer tokens are parsed as 64-bit. One that does not fit or parse fully is reread as a
  // float, and only raises 30062 if that also fails.
  if (T.TokenType == tktInt || T.TokenType == tktFloat) {
    std::unique_ptr<TQXLExprNodeConst> Node;
    if (T.TokenType == tktInt) {
      std::int64_t V = 0;
      const auto [End, Error] = std::from_chars(T.Text.data(), T.Text.data() + T.Text.size(), V);
      const bool Fits = Error == std::errc() && End == T.Text.data() + T.Text.size();
      double D = 0;
      if (!Fits && !ReadSQLFloat(T.Text, D))
        RaiseFound(30062, "Invalid numeric symbol '%s' at line %d, column %d");
      if (Building()) {
        Node = std::make_unique<TQXLExprNodeConst>();
        // Storage narrows by size: 12 becomes a 32-bit integer, 3000000000 a 64-bit one, and
        // 99999999999999999999 a double. Negative literals never arrive here, since the sign is a
        // separate node.
        if (!Fits)
          Node->Value().SetAsDouble(D);  // beyond 64 bits: kept as a floating-point number
        else if (V < 2147483647)
          Node->Value().SetAsInteger(static_cast<std::int32_t>(V));
        else
          Node->Value().SetAsInt64(V);
      }
    } else {
      double D = 0;
      if (!ReadSQLFloat(T.Text, D)) RaiseFound(30062, "Invalid numeric symbol '%s' at line %d, column %d");
      if (Building()) {
        Node = std::make_unique<TQXLExprNodeConst>();
        Node->Value().SetAsDouble(D);
      }
    }
    // The literal token is consumed in both passes; only node creation depends on Building().
    Next();
    return Success(std::move(Node), TConstKind::Numeric);
  }
  // Quoted strings become NonNumeric constants through SetSQLStringConstant, so NumericPrimary
  // refuses them.
  if (T.TokenType == tktQuotedString) {
    std::unique_ptr<TQXLExprNodeConst> Node;
    if (Building()) {
      Node = std::make_unique<TQXLExprNodeConst>();
      SetSQLStringConstant(Node->Value(), T.Text);
    }
    Next();
    return Success(std::move(Node), TConstKind::NonNumeric);
  }
  // DATE, TIME and TIMESTAMP must each be followed by a quoted string in the layout their error
  // messages name.
  if (IsKeyword(rwDATE) || IsKeyword(rwTIME) || IsKeyword(rwTIMESTAMP)) {
    const TReservedWord Word = T.ReservedWord;
    Next();
    TQXLVariant Value;
    if (Word == rwDATE) {
      if (!IsKind(tktQuotedString))
        RaiseFound(20283, "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d");
      if (!ReadSQLDate(FToken.Text, Value)) RaiseExpected(20284, "YYYY-MM-DD");
    } else if (Word == rwTIME) {
      if (!IsKind(tktQuotedString))
        RaiseFound(20285, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d");
      if (!ReadSQLTime(FToken.Text, Value)) RaiseExpected(20286, "HH:MM:SS");
    } else {
      if (!IsKind(tktQuotedString))
        RaiseFound(20287,
                   "Timestamp string expected \"YYYY-MM-DD HH:MM:SS\", but found \"%s\" at line %d, column %d");
      if (!ReadSQLTimestamp(FToken.Text, Value)) RaiseExpected(20288, "YYYY-MM-DD HH:MM:SS");
    }
    // The value is read in both passes, so a malformed literal is reported while recognising; only
    // the node is skipped.
    std::unique_ptr<TQXLExprNodeConst> Node;
    if (Building()) {
      Node = std::make_unique<TQXLExprNodeConst>();
      Node->Value().Assign(Value, true);
    }
    Next();
    return Success(std::move(Node), TConstKind::NonNumeric);
  }
  // Only bound, non-null parameters are taken here. The node gets a copy of the value and also the
  // parameter's address through SetParameterSource.
  if (T.TokenType == tktParameter && T.ParamValue && !T.ParamValue->IsNull()) {
    const TQXLVariant& P = *T.ParamValue;
    // Dates are date values and Booleans Boolean literals, not primaries.
    if (P.IsDateTimeDataType() || P.DataType() == bftLogical) return Fail();
    std::unique_ptr<TQXLExprNodeConst> Node;
    if (Building()) {
      Node = std::make_unique<TQXLExprNodeConst>();
      Node->Value().Assign(P, true);
      Node->SetParameterSource(&P);
    }
    Next();
    // The kind follows the parameter's type, so a numeric parameter can stand in a sum while a
    // text one goes to the string level.
    return Success(std::move(Node), KindOfType(P.DataType()));
  }
  return Fail();
}

// Accepts a name token, optionally qualified as table.field, and uses the token text as given.
TParsed TQXLExprParser::ColumnReference() {
  const TToken First = FToken;
  const bool Name = (First.TokenType == tktString && !IsOperatorWord(First)) ||
                    First.TokenType == tktBracketedString || First.TokenType == tktReservedWord;
  if (!Name) return Fail();
  std::string TableName, FieldName = First.Text;
  Next();
  if (IsKind(tktDot)) {
    Next();
    // A dot with nothing after it fails the reference.
    if (IsKind(tktNone)) return Fail();
    TableName = First.Text;
    FieldName = FToken.Text;
    Next();
  }
  // A keyword is no column, and a name followed by "(" is a function.
  if (IsReservedWord(First, rwNone) || IsKind(tktLeftParenthesis)) return Fail();
  // Bound to a cursor, the reference looks its column up when it is made, so
  // an unknown column is reported where plain backtracking meets it: before
  // any later syntax error.
  auto Field = E.LCursor || Building() ? std::make_unique<TQXLExprNodeField>(E.LCursor, FieldName, TableName)
                                       : nullptr;
  return Success(Building() ? std::move(Field) : nullptr);
}

// Fails rather than raising when the closing parenthesis is missing, so another alternative can
// still try the same "(".
TParsed TQXLExprParser::ParenthesisedValue() {
  if (!IsKind(tktLeftParenthesis)) return Fail();
  Next();
  TParsed Inner = ValueExpression();
  if (!Inner || !IsKind(tktRightParenthesis)) return Fail();
  Next();
  return Inner;
}

// Covers the system date keywords (SYSDATE, NOW and CURRENT_TIMESTAMP share one operator), TODATE,
// and date-time parameters, which Literal refuses.
TParsed TQXLExprParser::DateValue() {
  return Production(pDateValue, 0, [this](std::int8_t) -> TParsed {
    TQXLDataOperator Op = doUNDEFINED;
    if (IsKeyword(rwSYSDATE) || IsKeyword(rwNOW) || IsKeyword(rwCURRENT_TIMESTAMP))
      Op = doSYSDATE;
    else if (IsKeyword(rwCURRENT_TIME))
      Op = doCURRENT_TIME;
    else if (IsKeyword(rwCURRENT_DATE))
      Op = doCURRENT_DATE;
    if (Op != doUNDEFINED) {
      Next();
      return Success(Building() ? std::make_unique<TQXLExprNodeDateFunction>(Op, true, false) : nullptr);
    }
    if (IsKeyword(rwTODATE)) return ToDate();
    if (IsKind(tktParameter) && FToken.ParamValue && !FToken.ParamValue->IsNull() &&
        FToken.ParamValue->IsDateTimeDataType()) {
      std::unique_ptr<TQXLExprNodeConst> Node;
      if (Building()) {
        Node = std::make_unique<TQXLExprNodeConst>();
        Node->Value().Assign(*FToken.ParamValue, true);
        Node->SetParameterSource(FToken.ParamValue);
      }
      Next();
      return Success(std::move(Node), TConstKind::NonNumeric);
    }
    return Fail();
  });
}

// Parses concatenation with "||" or "+" as one flat CONCAT node whose children are the operands in
// order; a lone operand is returned unchanged.
TParsed TQXLExprParser::StringLevel() {
  return Production(pStringLevel, 0, [this](std::int8_t) -> TParsed {
    TParsed First = StringOperand();
    if (!First) return Fail();
    if (!IsWord("||") && !IsWord("+")) return First;
    std::unique_ptr<TQXLExprNodeStringFunction> Concat;
    if (Building()) {
      Concat = std::make_unique<TQXLExprNodeStringFunction>(doCONCAT, true, false);
      Concat->AddChild(std::move(First.Node));
    }
    while (IsWord("||") || IsWord("+")) {
      Next();
      // An operand that does not parse after the operator is left out.
      TParsed More = StringOperand();
      if (More && Concat) Concat->AddChild(std::move(More.Node));
    }
    return Success(std::move(Concat));
  });
}

// Tries Primary first, then the string functions, then date values.
TParsed TQXLExprParser::StringOperand() {
  return Production(pStringOperand, 0, [this](std::int8_t Only) -> TParsed {
    return FirstOf(
        Only, [this] { return Primary(); }, [this] { return StringFunction(); }, [this] { return DateValue(); });
  });
}

// Parses MIMETOBIN('text'). Only a literal quoted string is accepted; it is stored as an ANSI
// string constant inside a blob node.
TParsed TQXLExprParser::MimeToBin() {
  if (!IsKeyword(rwMIMETOBIN)) return Fail();
  Next();
  Expect(IsKind(tktLeftParenthesis), 30479, "(");
  if (!IsKind(tktQuotedString))
    RaiseFound(30480, "String argument expected for function 'MimeToBin()', but '%s' found at line %d, column %d");
  std::unique_ptr<TQXLExprNodeConst> Text;
  if (Building()) {
    Text = std::make_unique<TQXLExprNodeConst>();
    Text->Value().SetAsAnsiString(FToken.Text);
  }
  Next();
  Expect(IsKind(tktRightParenthesis), 30481, ")");
  return Success(Building() ? std::make_unique<TQXLExprNodeBlob>(std::move(Text)) : nullptr);
}

}  // namespace qxl
