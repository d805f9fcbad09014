// Search conditions: OR, AND, NOT, truth tests and the predicates, with the
// parse-time decisions on NULL logic, NULL rewrites and prefix matches.
#include "engine/sql/grammar/QXLExprParserProductions.h"

#include "engine/sql/nodes/QXLNodeInterfaces.h"

namespace qxl {

namespace {

// Wraps one child in a one-operand boolean node, as used for NOT, IS NULL and IS NOT NULL.
std::unique_ptr<TQXLExprNode> Boolean1(TQXLDataOperator Op, std::unique_ptr<TQXLExprNode> Child) {
  return std::make_unique<TQXLExprNodeBoolean>(Op, std::move(Child), true, false);
}

// Text and date constants get the NULL rewrite and the two-valued logic in BuildComparison.
bool IsTextOrDateType(const TQXLVariant& V) {
  return V.IsStringDataType() || V.IsWideStringDataType() || V.IsDateTimeDataType();
}

// The number of characters of UTF-8 text.
std::size_t CharacterCount(const std::string& Text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, the two bytes
  // C3 A9 of one accented letter count as 1.
  std::size_t N = 0;
  for (char Ch : Text)
    if ((static_cast<unsigned char>(Ch) & 0xC0) != 0x80) ++N;
  return N;
}

}  // namespace

// OR chains lean left: a OR b OR c becomes OR(OR(a, b), c), so height grows with length. Once OR
// has been consumed, a missing operand raises 30070 instead of failing silently.
TParsed TQXLExprParser::SearchCondition() {
  return Production(pSearchCondition, 0, [this](std::int8_t) -> TParsed {
    TParsed First = AndTerm();
    if (!First) return Fail();
    std::unique_ptr<TQXLExprNode> Tree = std::move(First.Node);
    while (IsKeyword(rwOR)) {
      Next();
      TParsed More = AndTerm();
      if (!More) RaiseFound(30070, "Boolean expression expected, but '%s' found at line %d, column %d");
      if (Building())
        Tree = std::make_unique<TQXLExprNodeBoolean>(doOR, std::move(Tree), std::move(More.Node), true, false);
    }
    return Success(std::move(Tree));
  });
}

// AND operands go into one flat group node rather than nested pairs, so a AND b AND c is a single
// node with three children. A single NotTerm without AND is returned unchanged, with no group.
// Group stays null while only recognising.
TParsed TQXLExprParser::AndTerm() {
  return Production(pAndTerm, 0, [this](std::int8_t) -> TParsed {
    TParsed First = NotTerm();
    if (!First) return Fail();
    if (!IsKeyword(rwAND)) return First;
    std::unique_ptr<TQXLExprNodeBoolean> Group;
    if (Building()) {
      Group = std::make_unique<TQXLExprNodeBoolean>(doAND, true, false, std::string());
      Group->AddChild(std::move(First.Node));
    }
    while (IsKeyword(rwAND)) {
      Next();
      TParsed More = NotTerm();
      if (!More) RaiseFound(30069, "Boolean expression expected, but '%s' found at line %d, column %d");
      if (Group) Group->AddChild(std::move(More.Node));
    }
    return Success(std::move(Group));
  });
}

TParsed TQXLExprParser::NotTerm() {
  return Production(pNotTerm, 0, [this](std::int8_t) -> TParsed {
    // Without NOT the result is TruthTest's own. With NOT, a following term that does not parse
    // makes the whole term fail silently.
    if (!IsKeyword(rwNOT)) return TruthTest();
    Next();
    // One NOT only: NOT NOT x does not parse.
    TParsed Term = TruthTest();
    if (!Term) return Fail();
    return Success(Building() ? Boolean1(doNOT, std::move(Term.Node)) : nullptr);
  });
}

// Maps the truth tests onto existing operators. IS TRUE and IS NOT FALSE leave the primary as it
// is; IS FALSE and IS NOT TRUE wrap it in NOT; IS UNKNOWN becomes ISNULL and IS NOT UNKNOWN
// becomes ISNOTNULL. A plain x IS NULL is consumed by IsNullPredicate inside BooleanPrimary before
// IS is looked at here.
TParsed TQXLExprParser::TruthTest() {
  return Production(pTruthTest, 0, [this](std::int8_t) -> TParsed {
    TParsed P = BooleanPrimary();
    if (!P || !IsKeyword(rwIS)) return P;
    Next();
    const bool Negated = IsKeyword(rwNOT);
    if (Negated) Next();
    TQXLDataOperator Wrap = doUNDEFINED;
    if (IsKeyword(rwTRUE))
      Wrap = Negated ? doNOT : doUNDEFINED;
    else if (IsKeyword(rwFALSE))
      Wrap = Negated ? doUNDEFINED : doNOT;
    else if (IsKeyword(rwUNKNOWN))
      Wrap = Negated ? doISNOTNULL : doISNULL;
    else
      RaiseExpected(30067, "TRUE, FALSE or UNKNOWN");
    Next();
    if (Building() && Wrap != doUNDEFINED) P.Node = Boolean1(Wrap, std::move(P.Node));
    return Success(std::move(P.Node));
  });
}

TParsed TQXLExprParser::BooleanPrimary() {
  // The alternatives in order: a predicate, a parenthesised search condition, then a bare operand.
  return Production(pBooleanPrimary, 0, [this](std::int8_t Only) -> TParsed {
    return FirstOf(
        Only, [this] { return Predicate(); },
        [this]() -> TParsed {
          if (!IsKind(tktLeftParenthesis)) return Fail();
          Next();
          TParsed Inner = SearchCondition();
          if (!Inner) return Fail();
          Next();  // its closing parenthesis: the lexer has checked the balance
          return Success(std::move(Inner.Node));
        },
        [this] { return Operand(); });
  });
}

// QuantifiedComparison comes before Comparison because both begin with an operand and a comparison
// operator; only the quantified form needs ALL, ANY or SOME next. Operand is a memoised
// production, so trying each predicate again from the same token does not reparse the operand.
TParsed TQXLExprParser::Predicate() {
  return Production(pPredicate, 0, [this](std::int8_t Only) -> TParsed {
    return FirstOf(
        Only, [this] { return BooleanLiteral(); }, [this] { return QuantifiedComparison(); },
        [this] { return Comparison(); }, [this] { return LikePredicate(); }, [this] { return IsNullPredicate(); },
        [this] { return BetweenPredicate(); }, [this] { return InPredicate(); }, [this] { return ExistsPredicate(); });
  });
}

// Accepts TRUE, FALSE, or a non-NULL logical parameter, whose value is copied and whose source is
// kept on the node. The kind is NonNumeric, so numeric primaries refuse it.
TParsed TQXLExprParser::BooleanLiteral() {
  const bool IsParameter = IsKind(tktParameter) && FToken.ParamValue && !FToken.ParamValue->IsNull() &&
                           FToken.ParamValue->DataType() == bftLogical;
  if (!IsKeyword(rwTRUE) && !IsKeyword(rwFALSE) && !IsParameter) return Fail();
  std::unique_ptr<TQXLExprNodeConst> Node;
  if (Building()) {
    Node = std::make_unique<TQXLExprNodeConst>();
    if (IsParameter) {
      Node->Value().Assign(*FToken.ParamValue, true);
      Node->SetParameterSource(FToken.ParamValue);
    } else {
      Node->Value().SetAsBoolean(IsKeyword(rwTRUE));
    }
  }
  Next();
  return Success(std::move(Node), TConstKind::NonNumeric);
}

namespace {
// Comparison operators are recognised by the text of string tokens. Anything else gives
// doUNDEFINED, which callers treat as a silent failure.
TQXLDataOperator ComparisonOperatorOf(const TToken& T) {
  if (T.TokenType != tktString) return doUNDEFINED;
  if (T.Text == "=") return doEQ;
  if (T.Text == "<>") return doNE;
  if (T.Text == ">") return doGT;
  if (T.Text == "<") return doLT;
  if (T.Text == ">=") return doGE;
  if (T.Text == "<=") return doLE;
  return doUNDEFINED;
}
}  // namespace

// SOME is taken as ANY. The subquery may return any number of rows but one column. This node takes
// the three-valued setting straight from the parse settings, without BuildComparison's rewrites.
TParsed TQXLExprParser::QuantifiedComparison() {
  TParsed Left = Operand();
  if (!Left) return Fail();
  const TQXLDataOperator Op = ComparisonOperatorOf(FToken);
  if (Op == doUNDEFINED) return Fail();
  Next();
  if (!IsKeyword(rwALL) && !IsKeyword(rwANY) && !IsKeyword(rwSOME)) return Fail();
  const TQXLQuantifier Quantifier = IsKeyword(rwALL) ? qALL : qANY;
  Next();
  TParsed Right = SubqueryOperand(SubqueryAnyRowsOneColumn);
  if (!Right) return Fail();
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeComparison>(Op, Quantifier, std::move(Left.Node), std::move(Right.Node),
                                                          E.F3ValueLogic, E.FCaseInsensitive, E.FPartialKey));
}

TParsed TQXLExprParser::Comparison() {
  TParsed Left = Operand();
  if (!Left) return Fail();
  const TQXLDataOperator Op = ComparisonOperatorOf(FToken);
  if (Op == doUNDEFINED) return Fail();
  Next();
  TParsed Right = Operand();
  if (!Right) return Fail();
  if (!Building()) return Success(nullptr);
  return Success(BuildComparison(Op, std::move(Left.Node), std::move(Right.Node)));
}

// With partial keys on, a trailing '*' is stripped from a non-NULL text constant on either side,
// and the comparison is marked as a prefix match. For example, 'Sm*' becomes 'Sm'. A lone '*'
// leaves the constant cleared to a NULL of its original type.
std::unique_ptr<TQXLExprNode> TQXLExprParser::BuildComparison(TQXLDataOperator Op, std::unique_ptr<TQXLExprNode> Left,
                                                              std::unique_ptr<TQXLExprNode> Right) {
  auto* LeftConst = NodeAs<TQXLExprNodeConst>(Left.get());
  auto* RightConst = NodeAs<TQXLExprNodeConst>(Right.get());

  bool PartialKey = false;
  bool LeftLostStar = false;
  if (E.FPartialKey) {
    for (TQXLExprNodeConst* Side : {LeftConst, RightConst}) {
      if (!Side || Side->Value().IsNull() ||
          !(Side->Value().IsStringDataType() || Side->Value().IsWideStringDataType()))
        continue;
      Side->MarkValueInspected();
      std::u16string Text = Side->Value().GetAsWideString();
      if (Text.empty() || Text.back() != u'*') continue;
      Text.pop_back();
      const TQXLBaseFieldType Type = Side->Value().DataType();
      Side->Value().Clear(Type);
      if (!Text.empty()) Side->Value().SetAsWideString(Text);
      // Text that was not of a wide type is narrowed back after its round trip through a wide
      // string.
      if (Type != bftWideChar && Type != bftWideVarchar) Side->Value().TryToReduceWideStringToAnsiString();
      PartialKey = true;
      if (Side == LeftConst) LeftLostStar = true;
    }
  }
  // A prefix match compares over the right operand's length, so the prefix
  // must stand on the right: 'Sm*' = Name reads as Name = 'Sm*'.
  if (LeftLostStar && !RightConst) {
    // Swaps only when the right side is not a constant. MirrorComparisonOperator keeps the
    // meaning, so 'Sm*' < Name becomes Name > 'Sm'.
    std::swap(Left, Right);
    std::swap(LeftConst, RightConst);
    Op = MirrorComparisonOperator(Op);
  }

  const bool LeftField = NodeAs<TQXLExprNodeField>(Left.get()) != nullptr;
  const bool RightField = NodeAs<TQXLExprNodeField>(Right.get()) != nullptr;
  // Col = '' and a NULL text or date parameter ask whether Col is NULL.
  const TQXLExprNodeConst* Constant = LeftField ? RightConst : RightField ? LeftConst : nullptr;
  // The rewrite applies only when the other side is a column. For example, Name = :P with P a NULL
  // text parameter becomes ISNULL(Name), and Name <> :P becomes ISNOTNULL(Name).
  if (Constant && (Op == doEQ || Op == doNE) && Constant->Value().IsNull() && IsTextOrDateType(Constant->Value()))
    return Boolean1(Op == doEQ ? doISNULL : doISNOTNULL, std::move(LeftField ? Left : Right));

  // Two-valued logic where one side is a column and the other a NULL, text or
  // date constant, or where a text meets a value that is NULL at parse time.
  bool TwoValued = Constant && (Constant->Value().IsNull() || IsTextOrDateType(Constant->Value()));
  static const TQXLVariant Unevaluated;
  const TQXLVariant& L = LeftConst ? LeftConst->Value() : Unevaluated;
  const TQXLVariant& R = RightConst ? RightConst->Value() : Unevaluated;
  const auto IsText = [](const TQXLVariant& V) { return V.IsStringDataType() || V.IsWideStringDataType(); };
  // This also covers constants on both sides. For example, 'abc' = NULL is two-valued, since a
  // bare NULL literal is a NULL constant.
  if ((IsText(L) && R.IsNull()) || (IsText(R) && L.IsNull())) TwoValued = true;

  // The flag after the operands is the inverse of TwoValued. PartialKey records whether a '*' was
  // stripped.
  return std::make_unique<TQXLExprNodeComparison>(Op, std::move(Left), std::move(Right), !TwoValued,
                                                  E.FCaseInsensitive, PartialKey);
}

// NOT comes after the tested operand. Without LIKE next, the predicate fails silently, so later
// predicates are still tried. An ESCAPE value is taken from a parameter's value or the token's
// text. It must be one character counted in UTF-8, so a multi-byte character is accepted, and the
// end of the text raises.
TParsed TQXLExprParser::LikePredicate() {
  TParsed Value = Operand();
  if (!Value) return Fail();
  const bool Negated = IsKeyword(rwNOT);
  if (Negated) Next();
  if (!IsKeyword(rwLIKE)) return Fail();
  Next();
  TParsed Pattern = Operand();
  if (!Pattern) return Fail();
  bool HasEscape = false;
  std::string Escape;
  if (IsKeyword(rwESCAPE)) {
    Next();
    HasEscape = true;
    Escape = IsKind(tktParameter) && FToken.ParamValue ? FToken.ParamValue->GetAsAnsiString() : FToken.Text;
    if (FToken.TokenType == tktNone || CharacterCount(Escape) != 1)
      Raise(20294, "Invalid escape character length (should be a single character) at line %d, column %d");
    Next();
  }
  if (!Building()) return Success(nullptr);
  auto* PatternConst = NodeAs<TQXLExprNodeConst>(Pattern.Node.get());
  // A constant pattern without ESCAPE that the node reports as equal to a partial-compare pattern
  // is truncated. It then becomes an EQ comparison (NE for NOT LIKE) with the prefix flag set and
  // two-valued logic, instead of a LIKE node.
  if (!HasEscape && PatternConst && PatternConst->IsLikePatternEqualToPartialComparePattern()) {
    PatternConst->TruncateForPartialCompare();
    return Success(std::make_unique<TQXLExprNodeComparison>(Negated ? doNE : doEQ, std::move(Value.Node),
                                                            std::move(Pattern.Node), false, E.FCaseInsensitive,
                                                            true));
  }
  // The LIKE node's children are the tested value, then the pattern. Escape is empty when no
  // ESCAPE was given.
  auto Like = std::make_unique<TQXLExprNodeBoolean>(Negated ? doNOTLIKE : doLIKE, E.FCaseInsensitive, false, Escape);
  Like->AddChild(std::move(Value.Node));
  Like->AddChild(std::move(Pattern.Node));
  return Success(std::move(Like));
}

TParsed TQXLExprParser::IsNullPredicate() {
  TParsed Value = Operand();
  if (!Value || !IsKeyword(rwIS)) return Fail();
  Next();
  const bool Negated = IsKeyword(rwNOT);
  if (Negated) Next();
  if (!IsKeyword(rwNULL)) return Fail();
  Next();
  // IS NULL and IS NOT NULL reuse the same one-operand boolean node as the truth tests.
  return Success(Building() ? Boolean1(Negated ? doISNOTNULL : doISNULL, std::move(Value.Node)) : nullptr);
}

// The bounds are Operands, and AND is handled only by AndTerm. In x BETWEEN 1 AND 5 AND y, the
// second AND therefore joins the enclosing AND group.
TParsed TQXLExprParser::BetweenPredicate() {
  TParsed Value = Operand();
  if (!Value) return Fail();
  const bool Negated = IsKeyword(rwNOT);
  if (Negated) Next();
  if (!IsKeyword(rwBETWEEN)) return Fail();
  Next();
  TParsed Low = Operand();
  if (!Low || !IsKeyword(rwAND)) return Fail();
  Next();
  TParsed High = Operand();
  if (!High) return Fail();
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeBoolean>(Negated ? doNOTBETWEEN : doBETWEEN, std::move(Value.Node),
                                                       std::move(Low.Node), std::move(High.Node), true, false));
}

// After "(", a SELECT means a one-column subquery, whose closing parenthesis is consumed when
// present. Otherwise a list of value expressions follows. The node's children are the tested
// value, then the items in their written order.
TParsed TQXLExprParser::InPredicate() {
  TParsed Value = Operand();
  if (!Value) return Fail();
  const bool Negated = IsKeyword(rwNOT);
  if (Negated) Next();
  if (!IsKeyword(rwIN)) return Fail();
  Next();
  if (!IsKind(tktLeftParenthesis)) return Fail();
  Next();
  if (IsKeyword(rwSELECT)) {
    TParsed Subquery = SubqueryAt(SubqueryAnyRowsOneColumn);
    if (IsKind(tktRightParenthesis)) Next();
    if (!Building()) return Success(nullptr);
    return Success(std::make_unique<TQXLExprNodeBoolean>(Negated ? doNOTIN : doIN, std::move(Value.Node),
                                                         std::move(Subquery.Node), true, false));
  }
  std::vector<std::unique_ptr<TQXLExprNode>> Items;
  // Items are read until ")". An item that does not parse makes the whole predicate fail silently.
  for (;;) {
    TParsed Item = ValueExpression();
    if (!Item) return Fail();
    Items.push_back(std::move(Item.Node));
    if (IsKind(tktRightParenthesis)) break;
    if (IsKind(tktComma)) Next();
  }
  Next();
  if (!Building()) return Success(nullptr);
  auto In = std::make_unique<TQXLExprNodeBoolean>(Negated ? doNOTIN : doIN, true, false, std::string());
  In->AddChild(std::move(Value.Node));
  for (auto& Item : Items) In->AddChild(std::move(Item));
  return Success(std::move(In));
}

// Once EXISTS has been seen, a dataset with no subquery host raises rather than failing silently.
// Each "(" before SELECT is counted and must be matched: EXISTS ((SELECT ...)) opens 2 and needs
// 2.
TParsed TQXLExprParser::ExistsPredicate() {
  if (!IsKeyword(rwEXISTS)) return Fail();
  if (!SubqueriesAvailable()) RaiseUnavailable("EXISTS");
  Next();
  std::int32_t Opened = 0;
  for (; IsKind(tktLeftParenthesis); ++Opened) Next();
  TParsed Subquery = SubqueryAt(SubqueryAnyRowsAnyColumns);
  for (; Opened > 0; --Opened) {
    if (!IsKind(tktRightParenthesis)) Raise(30492, "Missing symbol ')' at line %d, column %d");
    Next();
  }
  if (!Building()) return Success(nullptr);
  return Success(std::make_unique<TQXLExprNodeBoolean>(doEXISTS, std::move(Subquery.Node), true, false));
}

TParsed TQXLExprParser::Operand() {
  return Production(pOperand, 0, [this](std::int8_t Only) -> TParsed {
    // The order is a one-row, one-column subquery, then NULL, then a value expression. A
    // parenthesised SELECT is therefore taken as a subquery before ValueExpression sees it.
    return FirstOf(
        Only, [this] { return SubqueryOperand(SubqueryOneRowOneColumn); }, [this] { return NullLiteral(); },
        [this] { return ValueExpression(); });
  });
}

TParsed TQXLExprParser::SubqueryOperand(std::uint8_t Limits) {
  // Remembered per position, so that a run of "(" is walked once however
  // many operands start inside it.
  return Production(pSubqueryOperand, Limits, [this, Limits](std::int8_t) -> TParsed {
    // Each level of parentheses consumes one "(" and, after the inner subquery, one further token.
    if (IsKeyword(rwSELECT)) return SubqueryAt(Limits);
    if (!IsKind(tktLeftParenthesis)) return Fail();
    Next();
    TParsed Inner = SubqueryOperand(Limits);
    if (!Inner) return Fail();
    Next();
    return Inner;
  });
}

bool TQXLExprParser::SubqueriesAvailable() const { return SubqueryHostOf(E.LDataset) != nullptr; }

TParsed TQXLExprParser::SubqueryAt(std::uint8_t Limits) {
  // Without a query to run them for (a dataset filter) there are no subqueries.
  if (!SubqueriesAvailable()) RaiseUnavailable("Subquery");
  // On the first visit at a token, the host parses the subquery text and its end is recorded;
  // later visits skip that text. After the rewind, both cases set the node and the position the
  // same way.
  const std::int32_t Start = Pos();
  auto Parsed = FSubqueries.find(Start);
  if (Parsed == FSubqueries.end()) {
    TParsedSubquery Text;
    Text.Command = SubqueryHostOf(E.LDataset)->CreateSubqueryCommand(L);
    // The query's parser moved the lexer past the subquery's text.
    Text.End = Pos();
    Parsed = FSubqueries.emplace(Start, std::move(Text)).first;
    SetPos(Start);
  }
  std::unique_ptr<TQXLExprNode> Node;
  // The text goes to the first node built at this token; another one built
  // there would parse it itself.
  if (Building())
    Node = std::make_unique<TQXLExprNodeSubquery>(Limits != SubqueryAnyRowsAnyColumns,
                                                  Limits == SubqueryOneRowOneColumn, E.LDataset, &L,
                                                  std::move(Parsed->second.Command));
  // Whether the text was parsed now or earlier, the lexer always ends after the subquery.
  SetPos(Parsed->second.End);
  return Success(std::move(Node));
}

// Accepts NULL or a NULL parameter. The type is 32-bit integer unless the parameter has a known
// type. A bare NULL is therefore Numeric, which numeric primaries accept.
TParsed TQXLExprParser::NullLiteral() {
  const bool IsNullParameter = IsKind(tktParameter) && FToken.ParamValue && FToken.ParamValue->IsNull();
  if (!IsKeyword(rwNULL) && !IsNullParameter) return Fail();
  TQXLBaseFieldType Type = bftSignedInt32;
  if (IsNullParameter && FToken.ParamValue->DataType() != bftUnknown) Type = FToken.ParamValue->DataType();
  std::unique_ptr<TQXLExprNodeConst> Node;
  if (Building()) {
    Node = std::make_unique<TQXLExprNodeConst>();
    Node->Value().Clear(Type);
    if (IsNullParameter) Node->SetParameterSource(FToken.ParamValue);
  }
  Next();
  const bool Numeric = IsNumericBaseFieldType(Type);
  return Success(std::move(Node), Numeric ? TConstKind::Numeric : TConstKind::NonNumeric);
}

}  // namespace qxl
