#include "engine/sql/nodes/QXLConditionTruth.h"

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/sql/nodes/QXLExprNodeComparison.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeField.h"

namespace qxl {

namespace {

// One side of a comparison as stored bytes: a column of the bound record or
// a constant's value.
struct TTruthOperand {
  const void* Data = nullptr;
  std::int32_t Size = 0;
  TQXLBaseFieldType Type = bftUnknown;
  bool Null = true;
};

bool ReadTruthOperand(TQXLExprNode* Node, TTruthOperand& Out) {
  const TQXLNodeKind kind = Node->Kind();
  if (kind == TQXLNodeKind::Field) {
    const auto& field = static_cast<const TQXLExprNodeField&>(*Node);
    const std::uint8_t* record = field.BoundRecord();
    // A BLOB's value comes from its stream, which may find nothing; a column
    // without bytes reads as NULL.
    if (!record || field.FieldSize() <= 0 || field.BaseFieldType() == bftClob || field.BaseFieldType() == bftWideClob)
      return false;
    Out.Null = GetBitInBuffer(field.FieldNo(), record);
    Out.Data = record + field.OffsetInRecord();
    Out.Size = field.FieldSize();
    Out.Type = field.BaseFieldType();
    return true;
  }
  if (kind == TQXLNodeKind::Const) {
    const TQXLVariant& value = Node->Value();
    Out.Null = value.IsNull();
    Out.Data = value.pData();
    Out.Size = value.DataSize();
    Out.Type = value.DataType();
    return true;
  }
  return false;
}

// Integers, dates and times at their full size are compared as stored: for
// one type the core's comparison then neither converts nor allocates, and
// integers of two widths (a column against a literal of another width) it
// widens as it would the values read through the tree. Text of either width
// is handed over as the values would hand it (a column's bytes are what its
// value links to), so the core compares it alike.
bool ComparedAsStored(const TTruthOperand& Left, const TTruthOperand& Right) {
  const TQXLBaseFieldType type = Left.Type;
  if (!Left.Data || !Right.Data) return false;
  if (IsStringBaseFieldType(type) && IsStringBaseFieldType(Right.Type)) return true;
  if (type != Right.Type && !(IsIntegerType(type) && IsIntegerType(Right.Type))) return false;
  if (!IsIntegerType(type) && type != bftDate && type != bftTime) return false;
  return Left.Size >= GetDataTypeSize(type) && Right.Size >= GetDataTypeSize(Right.Type);
}

// TQXLVariant::StrLen of the operand's value: the length a partial key compares.
std::int32_t TextLength(const TTruthOperand& Operand) {
  if (Operand.Null || !IsStringBaseFieldType(Operand.Type)) return -1;
  return IsWideStringBaseFieldType(Operand.Type) ? Operand.Size / 2 - 1 : Operand.Size - 1;
}

// The comparison's ordering of its operands as TQXLVariant::Compare gives it,
// with the node's case and partial-key settings; false when the operands are
// not of the kinds read raw. NULLs are ordered without their bytes, whatever
// their type.
bool StoredOrder(const TQXLExprNodeComparison& Node, TQXLCompareResult& Result) {
  TTruthOperand left, right;
  if (!ReadTruthOperand(Node.Child(0), left) || !ReadTruthOperand(Node.Child(1), right)) return false;
  if (!left.Null && !right.Null && !ComparedAsStored(left, right)) return false;
  const std::int32_t prefix = Node.PartialKey() ? TextLength(right) : -1;
  Result = CompareData(left.Data, right.Data, left.Type, right.Type, left.Null, right.Null, prefix,
                       Node.CaseInsensitive(), LOCALE_USER_DEFAULT, left.Size, right.Size);
  if (!Node.ThreeValueLogic()) Result = WithoutNullLogic(Result);
  return true;
}

TQXLTruth TruthOfValue(const TQXLVariant* Value) {
  if (!Value || Value->IsNull()) return TQXLTruth::Unknown;
  return Value->GetAsBoolean() ? TQXLTruth::True : TQXLTruth::False;
}

TQXLTruth TruthOfBool(bool Value) { return Value ? TQXLTruth::True : TQXLTruth::False; }

// AND: false as soon as a child is false, else unknown when one was unknown;
// OR the same with true.
TQXLTruth TruthOfJunction(TQXLExprNode& Node, TQXLTruth Decisive) {
  const TQXLTruth other = Decisive == TQXLTruth::False ? TQXLTruth::True : TQXLTruth::False;
  TQXLTruth result = other;
  for (std::int32_t i = 0; i < Node.ChildCount(); ++i) {
    const TQXLTruth t = ConditionTruth(*Node.Child(i));
    if (t == Decisive) return Decisive;
    if (t == TQXLTruth::Unknown) result = TQXLTruth::Unknown;
  }
  return result;
}

bool IsNullTruthOperand(TQXLExprNode& Node) {
  TTruthOperand raw;
  if (NodeAs<TQXLExprNodeField>(&Node) && ReadTruthOperand(&Node, raw)) return raw.Null;
  return Node.GetDataValue()->IsNull();
}

// NOT, AND, OR, IS [NOT] NULL; nothing for the other Boolean operators.
bool TruthOfBoolean(TQXLExprNode& Node, TQXLTruth& Result) {
  switch (Node.Operator()) {
    case doAND:
      Result = TruthOfJunction(Node, TQXLTruth::False);
      return true;
    case doOR:
      Result = TruthOfJunction(Node, TQXLTruth::True);
      return true;
    case doNOT:
      if (Node.ChildCount() != 1) return false;
      Result = ConditionTruth(*Node.Child(0));
      if (Result != TQXLTruth::Unknown) Result = TruthOfBool(Result == TQXLTruth::False);
      return true;
    case doISNULL:
    case doISNOTNULL:
      if (Node.ChildCount() != 1) return false;
      Result = TruthOfBool(IsNullTruthOperand(*Node.Child(0)) == (Node.Operator() == doISNULL));
      return true;
    default:
      return false;
  }
}

}  // namespace

TQXLTruth ConditionTruth(TQXLExprNode& Node) {
  switch (Node.Kind()) {
    case TQXLNodeKind::Boolean: {
      TQXLTruth result = TQXLTruth::Unknown;
      if (TruthOfBoolean(Node, result)) return result;
      break;
    }
    case TQXLNodeKind::Comparison: {
      const auto& comparison = static_cast<const TQXLExprNodeComparison&>(Node);
      TQXLCompareResult order = cmprEqual;
      if (comparison.Quantifier() == qUNDEFINED && comparison.ChildCount() == 2 && StoredOrder(comparison, order))
        return TruthOfBool(comparison.Holds(order));
      break;
    }
    default:
      break;
  }
  return TruthOfValue(Node.GetDataValue());
}

}  // namespace qxl
