/*
 * Evaluates the Boolean operators of a condition into the node's own logical value. GetDataValue
 * first sets that value to NULL, then dispatches on the operator. NOT, AND and OR read their
 * operands through ReadOperand into TempVal, while IN, BETWEEN and LIKE use helpers that write
 * Value() directly and leave it NULL when the answer is unknown. The NOT forms reuse the positive
 * helper and negate only a known result. Subqueries are reached through SubqueryTestsOf on a
 * child.
 */
#include "engine/sql/nodes/QXLExprNodeBoolean.h"

#include "engine/core/values/QXLConversion.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLTextUtils.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/sql/nodes/QXLNodeInterfaces.h"
#include "engine/sql/nodes/QXLNodeText.h"
#include "engine/sql/nodes/QXLSubqueryTests.h"
#include "platform/CodePage.h"

namespace qxl {

TQXLExprNodeBoolean::TQXLExprNodeBoolean(bool CaseInsensitive, bool PartialKey)
    : TQXLExprNode(CaseInsensitive, PartialKey) {}

TQXLExprNodeBoolean::TQXLExprNodeBoolean(TQXLDataOperator Op, bool CaseInsensitive, bool PartialKey,
                                         std::string EscapeStr)
    : TQXLExprNode(Op, CaseInsensitive, PartialKey), FEscapeStr(std::move(EscapeStr)) {}

TQXLExprNodeBoolean::TQXLExprNodeBoolean(TQXLDataOperator Op, TNodePtr Node, bool CaseInsensitive, bool PartialKey)
    : TQXLExprNode(Op, std::move(Node), CaseInsensitive, PartialKey) {}

TQXLExprNodeBoolean::TQXLExprNodeBoolean(TQXLDataOperator Op, TNodePtr Node1, TNodePtr Node2, bool CaseInsensitive,
                                         bool PartialKey)
    : TQXLExprNode(Op, std::move(Node1), std::move(Node2), CaseInsensitive, PartialKey) {}

TQXLExprNodeBoolean::TQXLExprNodeBoolean(TQXLDataOperator Op, TNodePtr Node1, TNodePtr Node2, TNodePtr Node3,
                                         bool CaseInsensitive, bool PartialKey)
    : TQXLExprNode(Op, std::move(Node1), std::move(Node2), std::move(Node3), CaseInsensitive, PartialKey) {}

// The operand is copied into TempVal, where the caller reads its truth; a NULL returns false so
// the caller can mark the result unknown.
bool TQXLExprNodeBoolean::ReadOperand(std::int32_t Index) {
  CopyValue(TempVal, *Child(Index)->GetDataValue());
  return !TempVal.IsNull();
}

TQXLVariant* TQXLExprNodeBoolean::GetDataValue() {
  TQXLVariant& value = Value();
  // Any branch that finds nothing definite leaves this NULL, so NOT NULL, a NULL BETWEEN bound or
  // a NULL LIKE pattern yields NULL.
  SetNullBooleanResult(value);
  switch (Operator()) {
    case doNOT:
      if (ReadOperand(0)) SetBooleanResult(value, !TempVal.GetAsBoolean());
      break;
    case doAND:
      // AND starts true. A NULL only marks the result unknown and the scan goes on, because a
      // later false still decides it: NULL AND FALSE gives false, TRUE AND NULL gives NULL.
      SetBooleanResult(value, true);
      for (std::int32_t i = 0; i < ChildCount(); ++i) {
        if (!ReadOperand(i)) {
          SetNullBooleanResult(value);
        } else if (!TempVal.GetAsBoolean()) {
          SetBooleanResult(value, false);
          break;
        }
      }
      break;
    case doOR:
      // OR mirrors AND: NULL OR TRUE gives true, FALSE OR NULL gives NULL.
      SetBooleanResult(value, false);
      for (std::int32_t i = 0; i < ChildCount(); ++i) {
        if (!ReadOperand(i)) {
          SetNullBooleanResult(value);
        } else if (TempVal.GetAsBoolean()) {
          SetBooleanResult(value, true);
          break;
        }
      }
      break;
    case doIN:
    case doNOTIN:
      // Only a known result is negated, so NOT IN over an unknown result stays NULL.
      if (EvaluateIn() && Operator() == doNOTIN) SetBooleanResult(value, !value.GetAsBoolean());
      break;
    case doEXISTS: {
      auto* subquery = SubqueryTestsOf(Child(0));
      if (!subquery) throw EQXLException(30116, "Subquery expected for '%s'", {"EXISTS"});
      SetBooleanResult(value, subquery->Exists());
      break;
    }
    case doBETWEEN:
    case doNOTBETWEEN:
      EvaluateBetween();
      if (!value.IsNull() && Operator() == doNOTBETWEEN) SetBooleanResult(value, !value.GetAsBoolean());
      break;
    case doLIKE:
    case doNOTLIKE:
      EvaluateLike();
      if (!value.IsNull() && Operator() == doNOTLIKE) SetBooleanResult(value, !value.GetAsBoolean());
      break;
    case doISNULL:
      SetBooleanResult(value, Child(0)->GetDataValue()->IsNull());
      break;
    case doISNOTNULL:
      SetBooleanResult(value, !Child(0)->GetDataValue()->IsNull());
      break;
    default:
      RaiseUnknownOperator(30116);
  }
  return &value;
}

// True when the result is not NULL.
bool TQXLExprNodeBoolean::EvaluateIn() {
  TQXLVariant& value = Value();
  // The subquery form needs exactly two children, the second a subquery; any other shape is tested
  // as a list.
  if (ChildCount() == 2) {
    if (auto* subquery = SubqueryTestsOf(Child(1))) {
      TQXLVariant tested;
      tested.Assign(*Child(0)->GetDataValue(), true);
      // As with a list: NULL is found nowhere, so among rows it is unknown;
      // without rows it is simply not there.
      if (tested.IsNull() && subquery->Exists()) {
        SetNullBooleanResult(value);
        return false;
      }
      SetBooleanResult(value, subquery->IsValueIn(tested));
      return true;
    }
  }
  // The list starts false and turns true at the first item that compares equal. CompareValues is
  // given true as its case flag here, whatever the node's own flag.
  SetBooleanResult(value, false);
  const TQXLVariant* tested = Child(0)->GetDataValue();
  if (tested->IsNull()) {
    SetNullBooleanResult(value);
    return false;
  }
  for (std::int32_t i = 1; i < ChildCount(); ++i) {
    const TQXLVariant* item = Child(i)->GetDataValue();
    if (CompareValues(*tested, *item, true, false) == cmprEqual) {
      SetBooleanResult(value, true);
      break;
    }
  }
  return true;
}

void TQXLExprNodeBoolean::EvaluateBetween() {
  const TQXLVariant* tested = Child(0)->GetDataValue();
  const TQXLVariant* low = Child(1)->GetDataValue();
  const TQXLVariant* high = Child(2)->GetDataValue();
  // Any NULL among the three values leaves the result NULL.
  if (tested->IsNull() || low->IsNull() || high->IsNull()) return;
  const TQXLCompareResult fromLow = CompareValues(*tested, *low, true, false);
  const TQXLCompareResult fromHigh = CompareValues(*tested, *high, true, false);
  // Both ends are inclusive: 5 BETWEEN 1 AND 5 gives Greater then Equal, so true. With the bounds
  // swapped, 5 BETWEEN 9 AND 1 gives Lower from the low end, so false. An unordered outcome
  // matches neither list and also gives false.
  SetBooleanResult(Value(), (fromLow == cmprEqual || fromLow == cmprGreater) &&
                                (fromHigh == cmprEqual || fromHigh == cmprLower));
}

void TQXLExprNodeBoolean::EvaluateLike() {
  TQXLVariant text;
  text.Assign(*Child(0)->GetDataValue(), true);
  TQXLVariant pattern;
  pattern.Assign(*Child(1)->GetDataValue(), true);
  // Only a NULL pattern leaves the result NULL.
  if (pattern.IsNull()) return;
  // A NULL text takes the pattern's type, so its own type does not sway the common type.
  const TQXLBaseFieldType textType = text.IsNull() ? pattern.DataType() : text.DataType();
  const TQXLBaseFieldType common = GetCommonDataType(textType, pattern.DataType(), false);
  if (!IsStringBaseFieldType(common)) throw EQXLException(30120, "Not string argument in function '%s'", {"LIKE"});
  bool match = false;
  // The UTF-8 escape is converted to the text's encoding and only its first character counts; an
  // empty escape string means no escape character.
  if (IsWideStringBaseFieldType(common)) {
    const std::u16string escape = platform::Utf8ToWide(FEscapeStr);
    match = MatchLikeWide(WideTextOf(text), WideTextOf(pattern), !escape.empty(), escape.empty() ? u'\0' : escape[0],
                          CaseInsensitive());
  } else {
    const std::string escape = platform::Utf8ToAnsi(FEscapeStr);
    match = MatchLikeAnsi(AnsiTextOf(text), AnsiTextOf(pattern), !escape.empty(), escape.empty() ? '\0' : escape[0],
                          CaseInsensitive());
  }
  SetBooleanResult(Value(), match);
}

}  // namespace qxl
