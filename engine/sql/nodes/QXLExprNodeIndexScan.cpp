// How comparisons and IS [NOT] NULL tests serve as index scan conditions:
// which index column they can bound, and the key values they write.
#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/search/QXLSearchKey.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/sql/nodes/QXLExprNodeBoolean.h"
#include "engine/sql/nodes/QXLExprNodeComparison.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeField.h"
#include "engine/sql/nodes/QXLSemicolonList.h"

namespace qxl {

namespace {

// The column names index column Column and, for the first column, the index
// may serve this session.
bool ServesColumn(const TQXLExprNodeField& Field, std::int32_t Column, const TQXLIndexDef* IndexDef,
                  std::int32_t SessionID) {
  if (!IndexDef || Column < 0 || Column >= IndexDef->ColumnCount()) return false;
  if (UpperCaseName(Field.FieldName()) != UpperCaseName(IndexDef->GetIndexColumn(Column).FieldName)) return false;
  return Column > 0 || !IndexDef->Temporary || IndexDef->SessionID == SessionID;
}

TQXLSearchCondition SearchConditionOf(TQXLDataOperator Op, bool Descending) {
  switch (Op) {
    case doEQ:
    case doISNULL: return scEqual;
    case doGT: return Descending ? scLower : scGreater;
    case doLT: return Descending ? scGreater : scLower;
    case doGE: return Descending ? scLowerEqual : scGreaterEqual;
    case doLE: return Descending ? scGreaterEqual : scLowerEqual;
    case doISNOTNULL: return Descending ? scLower : scGreater;
    default: return scNone;
  }
}

// Writes Key as the column's value into the condition's key buffer and
// records where it came from; where Key lies against the key written.
TQXLKeyFit AppendKey(TQXLScanSearchCondition& Condition, TQXLExprNodeField& Field, const TQXLVariant* Key,
                     TQXLBaseExpression* Expression, TQXLExprNode* Node) {
  TQXLVariant value;
  if (Key) value.Assign(*Key, true);
  const TQXLKeyFit fit = Field.Cursor()->SetKeyFieldValue(value, Field.FieldNo(), true, Condition.KeyRecordBuffer);
  ++Condition.KeyFieldCount;
  // A float column's index may hold a NaN anywhere in its order (it is
  // equal to every key there): the comparison stays, to judge each row the
  // bounds give.
  if (IsFloatType(Field.BaseFieldType())) return fit;
  Condition.ParentExpressions.push_back(Expression);
  Condition.ParentExpressionNodes.push_back(Node);
  return fit;
}

// A condition made from the expression on the first column of IndexDef,
// with a blank key: the caller writes the key and sets the condition.
void StartCondition(TQXLScanSearchCondition& Condition, TQXLIndexDef& IndexDef, TQXLExprNodeField& Field,
                    bool PartialKey) {
  TQXLCursor& cursor = *Field.Cursor();
  Condition.KeyRecordBuffer = cursor.AllocateKeyRecordBuffer();
  Condition.KeyRecordBufferSize = cursor.Layout().KeyBufferSize;
  cursor.InternalInitKeyBuffer(Condition.KeyRecordBuffer);
  Condition.KeyFieldCount = 0;
  Condition.IndexID = IndexDef.ObjectID;
  Condition.Expression = nullptr;
  Condition.CreatedFromExpression = true;
  Condition.PartialCompare = PartialKey;
}

// NULL lies before every value in the column's order: a bound that leaves
// the index open on that side is closed past the NULL keys, which the
// comparison never meets. The bound settles no node of the expression.
void AddNotNullBound(TQXLScanSearchConditionArray& ScanConditions, TQXLIndexDef& IndexDef, TQXLExprNodeField& Field) {
  TQXLScanSearchCondition condition;
  StartCondition(condition, IndexDef, Field, false);
  TQXLVariant null;
  Field.Cursor()->SetKeyFieldValue(null, Field.FieldNo(), true, condition.KeyRecordBuffer);
  condition.KeyFieldCount = 1;
  condition.Condition = SearchConditionOf(doISNOTNULL, IndexDef.GetIndexColumn(0).Descending);
  ScanConditions.AddCondition(condition);
}

// A new condition on the first column of IndexDef, keyed by Key.
// NullMeetsNothing: a comparison in three-valued logic, where a NULL Key
// meets no row (the index would find it among the NULL keys) and a bound
// below a value stops before the NULL keys.
void AddNewCondition(TQXLScanSearchConditionArray& ScanConditions, TQXLIndexDef& IndexDef, TQXLExprNodeField& Field,
                     TQXLDataOperator Op, bool PartialKey, const TQXLVariant* Key, TQXLBaseExpression* Expression,
                     TQXLExprNode* Node, bool NullMeetsNothing = false) {
  const bool descending = IndexDef.GetIndexColumn(0).Descending;
  TQXLScanSearchCondition condition;
  StartCondition(condition, IndexDef, Field, PartialKey);
  const TQXLKeyFit fit = FitInIndexOrder(AppendKey(condition, Field, Key, Expression, Node), descending);
  condition.Condition = FittedCondition(SearchConditionOf(Op, descending), fit);
  if (NullMeetsNothing && Key && Key->IsNull()) condition.Condition = scNone;
  if (condition.Condition == scNone) {
    // No key holds the value: a range after the key and before it, which
    // the merge of the conditions finds empty before reading a record.
    condition.Condition = scGreater;
    ScanConditions.AddCondition(condition);
    condition.Condition = scLower;
    ScanConditions.AddCondition(condition);
    return;
  }
  ScanConditions.AddCondition(condition);
  // In two-valued logic (a column against a text, a date or NULL) the NULL
  // keys lie below every value and meet such a bound.
  if (NullMeetsNothing && (Op == doLT || Op == doLE)) AddNotNullBound(ScanConditions, IndexDef, Field);
}

}  // namespace

bool TQXLExprNodeComparison::CanUseIndex(std::int32_t IndexColumnNo, TQXLSearchCondition ConditionSearchOperator,
                                         TQXLIndexDef* IndexDef, std::int32_t SessionID) {
  if (FQuantifier != qUNDEFINED || PartialKey()) return false;
  const TQXLDataOperator op = Operator();
  if (op != doEQ && op != doGT && op != doLT && op != doGE && op != doLE) return false;
  if (IndexColumnNo > 0 && (ConditionSearchOperator != scEqual || op != doEQ)) return false;
  TQXLExprNode* side = nullptr;
  TQXLExprNode* constant = nullptr;
  GetFieldAndConstNodes(side, constant);
  TQXLExprNodeField* field = GetFieldNode(side);
  if (!field || !ServesColumn(*field, IndexColumnNo, IndexDef, SessionID)) return false;
  const TQXLBaseFieldType type = field->BaseFieldType();
  if (type == bftBlob || type == bftClob || type == bftWideClob) return false;

  bool caseInsensitive = CaseInsensitive();
  if (side != field) {
    // UPPER or LOWER of the column: usable when the constant is already in
    // that case, and then the comparison ignores case.
    auto* k = NodeAs<TQXLExprNodeConst>(constant);
    if (!k) return false;
    if (side->Operator() == doUPPER ? !k->IsUpperCase() : !k->IsLowerCase()) return false;
    caseInsensitive = true;
  }
  const TQXLVariant& given = *constant->GetDataValue();
  if (!KeyAnswersComparison(given, type)) return false;
  // A NaN meets no value: a key of a column of numbers says so, a text
  // column's order would take it as text.
  if (IsNaNValue(given) && !IsNumberType(type)) return false;
  // A NULL meets no key of a later column: the comparison of each row says so.
  if (IndexColumnNo > 0 && given.IsNull() && ThreeValueLogic()) return false;
  if (IsStringBaseFieldType(type)) {
    if (IndexDef->GetIndexColumn(IndexColumnNo).CaseInsensitive != caseInsensitive) return false;
    if (constant->GetDataValue()->DataSize() >= field->FieldSize()) return false;
  }
  if (IndexColumnNo > 0) {
    // A later column extends an equality only with a value its key holds;
    // another stays in the expression, which compares it as given.
    TQXLVariant value;
    value.Assign(*constant->GetDataValue(), true);
    if (FitSearchValue(value, type) != TQXLKeyFit::Exact) return false;
  }
  SetCaseInsensitive(caseInsensitive);
  return true;
}

void TQXLExprNodeComparison::AddAsIndexScanCondition(TQXLScanSearchConditionArray* ScanConditions,
                                                     TQXLIndexDef* IndexDef, TQXLBaseExpression* Expression) {
  TQXLExprNode* side = nullptr;
  TQXLExprNode* constant = nullptr;
  GetFieldAndConstNodes(side, constant);
  TQXLExprNodeField* field = GetFieldNode(side);
  if (!field || !constant || !ScanConditions) throw EQXLException(20055, "Pointer is nil");
  if (!field->Cursor()) throw EQXLException(20054, "Pointer is nil");
  if (!IndexDef || IndexDef->ColumnCount() == 0) throw EQXLException(20057, "Invalid index for search");
  // The operators read column first; written constant first, they turn round.
  const TQXLDataOperator op = side == Child(0) ? Operator() : MirrorComparisonOperator(Operator());
  AddNewCondition(*ScanConditions, *IndexDef, *field, op, PartialKey(), constant->GetDataValue(), Expression, this,
                  ThreeValueLogic());
}

void TQXLExprNodeComparison::ExtendIndexScanCondition(TQXLScanSearchCondition* ScanCondition, TQXLIndexDef*,
                                                      TQXLBaseExpression* Expression) {
  TQXLExprNode* side = nullptr;
  TQXLExprNode* constant = nullptr;
  GetFieldAndConstNodes(side, constant);
  TQXLExprNodeField* field = GetFieldNode(side);
  if (!field || !constant || !ScanCondition) throw EQXLException(20055, "Pointer is nil");
  if (!field->Cursor()) throw EQXLException(20054, "Pointer is nil");
  AppendKey(*ScanCondition, *field, constant->GetDataValue(), Expression, this);
}

bool TQXLExprNodeBoolean::CanUseIndex(std::int32_t IndexColumnNo, TQXLSearchCondition ConditionSearchOperator,
                                      TQXLIndexDef* IndexDef, std::int32_t SessionID) {
  const TQXLDataOperator op = Operator();
  if ((op != doISNULL && op != doISNOTNULL) || ChildCount() != 1 || !CanUseNodeAsField(Child(0))) return false;
  if (IndexColumnNo > 0 && (op != doISNULL || ConditionSearchOperator != scEqual)) return false;
  TQXLExprNodeField* field = TQXLExprNodeComparison::GetFieldNode(Child(0));
  return field && ServesColumn(*field, IndexColumnNo, IndexDef, SessionID);
}

void TQXLExprNodeBoolean::AddAsIndexScanCondition(TQXLScanSearchConditionArray* ScanConditions,
                                                  TQXLIndexDef* IndexDef, TQXLBaseExpression* Expression) {
  TQXLExprNodeField* field = ChildCount() == 1 ? TQXLExprNodeComparison::GetFieldNode(Child(0)) : nullptr;
  if (!field || !field->Cursor() || !ScanConditions) throw EQXLException(20254, "Pointer is nil");
  if (!IndexDef || IndexDef->ColumnCount() == 0) throw EQXLException(20255, "Invalid index for search");
  AddNewCondition(*ScanConditions, *IndexDef, *field, Operator(), PartialKey(), nullptr, Expression, this);
}

void TQXLExprNodeBoolean::ExtendIndexScanCondition(TQXLScanSearchCondition* ScanCondition, TQXLIndexDef*,
                                                   TQXLBaseExpression* Expression) {
  TQXLExprNodeField* field = ChildCount() == 1 ? TQXLExprNodeComparison::GetFieldNode(Child(0)) : nullptr;
  if (!field || !field->Cursor() || !ScanCondition) throw EQXLException(20254, "Pointer is nil");
  AppendKey(*ScanCondition, *field, nullptr, Expression, this);
}

}  // namespace qxl
