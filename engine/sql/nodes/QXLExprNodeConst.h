#pragma once
// A constant of an expression: a literal, a bound parameter, a key value of
// Locate. Its constant is the node's value, set by whoever builds the node;
// the LIKE prefix rewrite of the grammar asks it about its pattern text.
// A constant taken from a parameter remembers the lexer's copy it came from,
// so that a statement kept for later runs can put a new value in its place;
// once the value's text decided something (a LIKE rewrite, an index over
// UPPER or LOWER) it is marked, and only the same value may come again.
// Thread rule: as every node (one thread per tree).
#include "engine/sql/nodes/QXLExprNode.h"

namespace qxl {

class TQXLExprNodeConst : public TQXLExprNode {
public:
  static constexpr TQXLNodeKind NodeKind = TQXLNodeKind::Const;
  TQXLNodeKind Kind() const final { return NodeKind; }
  // Case-insensitive, no partial key, NULL of unknown type until set.
  TQXLExprNodeConst();

  TNodePtr Clone() const override;
  TQXLVariant* GetDataValue() override;
  bool IsRowIndependent() const override { return true; }
  // The first SQL type of the value's storage type.
  TQXLAdvancedFieldType GetDataType() override;
  // Characters of an 8-bit text, twice as many for a wide one; 0 otherwise.
  std::int32_t GetDataSize() override;
  bool CanBeAssigned(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor, bool ForHavingClause) override;

  // A text of at least two characters whose only "%" ends it and that has no
  // "_": abc% qualifies, a%c% and a_c% do not.
  bool IsLikePatternEqualToPartialComparePattern() const;
  // Drops the last character (the "%"), keeping the text wide or 8-bit.
  void TruncateForPartialCompare();
  // A text equal to its own upper- / lower-cased form; false for other types.
  bool IsUpperCase() const;
  bool IsLowerCase() const;

  // The parameter value (owned by the lexer that cut the text) this
  // constant was copied from; nullptr for a literal.
  const TQXLVariant* ParameterSource() const { return FParameterSource; }
  void SetParameterSource(const TQXLVariant* Source) { FParameterSource = Source; }
  // Something beyond the value's type and null flag was read from it.
  bool ValueWasInspected() const { return FValueInspected; }
  void MarkValueInspected() const { FValueInspected = true; }

private:
  const TQXLVariant* FParameterSource = nullptr;
  mutable bool FValueInspected = false;
};

}  // namespace qxl
