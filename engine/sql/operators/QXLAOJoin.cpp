#include "engine/sql/operators/QXLAOJoin.h"

#include <string>
#include <utility>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAONames.h"
#include "engine/sql/operators/join/QXLJoinDataSet.h"

namespace qxl {

TQXLAOJoin::TQXLAOJoin(std::unique_ptr<TQXLAO> LeftChild, std::unique_ptr<TQXLAO> RightChild, TQXLJoinType JoinType,
                       bool IsNatural, const TQXLFields& FieldList1, const TQXLFields& FieldList2,
                       std::unique_ptr<TQXLExpression> JoinCondition)
    : TQXLAOFilterable(std::move(LeftChild), std::move(RightChild)) {
  // An inner join on two empty column lists without a condition pairs every
  // row; a NATURAL one finds its keys by name instead.
  if (JoinType == ajtInner && !IsNatural && !JoinCondition && FieldList1.ItemCount() == 0 &&
      FieldList2.ItemCount() == 0)
    JoinType = ajtCross;
  FJoinType = JoinType;
  FJoinCondition = std::move(JoinCondition);
  FInnerJoin = JoinType == ajtInner;
  FDekart = JoinType == ajtCross;
  FOuterJoin = JoinType == ajtLeftOuter || JoinType == ajtRightOuter || JoinType == ajtFullOuter;
  if (!FDekart && !IsNatural) {
    const std::int32_t n1 = FieldList1.ItemCount();
    const std::int32_t n2 = FieldList2.ItemCount();
    if (n1 != n2) throw EQXLException(10330, "Error - different list lengths. L1 = %d, L2 = %d", {n1, n2});
  }

  // The left child's columns, then the right child's.
  FFieldLinks.reserve(static_cast<std::size_t>(FLeftAO->FieldCount() + FRightAO->FieldCount()));
  for (TQXLAO* child : {FLeftAO.get(), FRightAO.get()})
    for (std::int32_t i = 0; i < child->FieldCount(); ++i) {
      const TQXLFieldLink& src = child->FieldLink(i);
      TQXLFieldLink link;
      link.FieldName = src.FieldName;
      link.FieldType = src.FieldType;
      link.FieldSize = src.FieldSize;
      link.IsHidden = src.IsHidden;
      link.BLOBCompressionAlgorithm = src.BLOBCompressionAlgorithm;
      link.BLOBCompressionMode = src.BLOBCompressionMode;
      link.BLOBBlockSize = src.BLOBBlockSize;
      link.AO = child;
      link.FieldNo = i;
      FFieldLinks.push_back(std::move(link));
    }

  if (!FDekart) ResolveKeyFields(IsNatural, FieldList1, FieldList2);
  FFieldsLink = FFields1.ItemCount() > 0;
  for (std::int32_t k = 0; k < FFields1.ItemCount(); ++k) {
    const TQXLBaseFieldType Left = AdvancedToBaseFieldType(FieldLink(FFields1[k]).FieldType);
    const TQXLBaseFieldType Right = AdvancedToBaseFieldType(FieldLink(FFields2[k]).FieldType);
    if (!OrdersAgree(Left, Right)) FKeysByRule = true;
    if (!OrdersCoverRule(Left, Right)) FKeysOutOfOrder = true;
  }
  MakeUniqueFieldNames();
  FIsMaterialized = false;
}

TQXLAOJoin::~TQXLAOJoin() = default;

void TQXLAOJoin::ResolveKeyFields(bool IsNatural, const TQXLFields& FieldList1, const TQXLFields& FieldList2) {
  const std::int32_t nL = FLeftAO->FieldCount();
  if (IsNatural) {
    // Every pair of same-named columns is a key; both stay in the row.
    for (std::int32_t j = 0; j < FRightAO->FieldCount(); ++j)
      for (std::int32_t i = 0; i < nL; ++i) {
        if (!SameName(FieldLink(i).FieldName, FieldLink(nL + j).FieldName)) continue;
        FFields1.Append(i);
        FFields2.Append(nL + j);
        UnhideColumn(i);
        UnhideColumn(nL + j);
      }
  } else {
    auto resolve = [&](const TQXLFields& List, TQXLIntegerArray& Into, std::int32_t Code) {
      for (std::int32_t i = 0; i < List.ItemCount(); ++i) {
        const TQXLSelectListItem& item = List.Items[static_cast<std::size_t>(i)];
        const std::int32_t n = FieldExists(item.FieldName, item.TableName, true, Into, false, false);
        if (n != 1)
          throw EQXLException(Code,
                              "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, "
                              "FieldExists = %d",
                              {item.TableName, item.FieldName, i, n});
      }
    };
    resolve(FieldList1, FFields1, 10331);
    resolve(FieldList2, FFields2, 10332);
  }
  if (FFields1.ItemCount() != FFields2.ItemCount())
    throw EQXLException(10332, "Error - different list lengths. L1 = %d, L2 = %d",
                        {FFields1.ItemCount(), FFields2.ItemCount()});

  SortInputsOnKeys();
}

void TQXLAOJoin::SortInputsOnKeys() {
  std::string leftNames, rightNames;
  for (std::int32_t k = 0; k < FFields1.ItemCount(); ++k) {
    std::int32_t no1 = FFields1[k], no2 = FFields2[k];
    const TQXLFieldLink& l1 = FieldLink(no1);
    const TQXLFieldLink& l2 = FieldLink(no2);
    if (l1.AO == l2.AO)
      throw EQXLException(10334,
                          "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, "
                          "No2 = %d.",
                          {l1.FieldName, l2.FieldName, no1, no2});
    if (l1.AO == FRightAO.get()) {
      std::swap(no1, no2);
      FFields1[k] = no1;
      FFields2[k] = no2;
    }
    const TQXLFieldLink& left = FieldLink(no1);
    const TQXLFieldLink& right = FieldLink(no2);
    if (k > 0) {
      leftNames += ';';
      rightNames += ';';
    }
    leftNames += left.AO->GetFieldNameByColumnNo(left.FieldNo);
    rightNames += right.AO->GetFieldNameByColumnNo(right.FieldNo);
  }
  if (FFields1.ItemCount() > 0) {
    // Both inputs sorted on the keys in pair order, ascending, NULL first;
    // an index join takes the order away again.
    FLeftAO->SetIndex(leftNames, "", "");
    FRightAO->SetIndex(rightNames, "", "");
  }
}

void TQXLAOJoin::Execute(bool IsRootAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  if (FJoinCondition) FJoinCondition->AssignAO(this, ParentQueryAO, ParentCursor);
  LParentQueryAO = ParentQueryAO;
  LParentCursor = ParentCursor;
  // The outer side of an index join is read once in its own order: a join
  // there hands its rows on instead of copying them into a table of its own.
  // (A TOP over an order of its own reads its left input sorted: not here.)
  const bool OrderedTop = FTopRowCount > 0 && !FResultIndexFieldsList.empty();
  if (FIndexJoin && !OrderedTop && IndexOuter().CanStream()) IndexOuter().SetStreamed(true);
  // Rows are counted even when no column of the join is used (COUNT(*)
  // over it): the result table carries the first column then.
  bool anyVisible = false;
  for (std::int32_t i = 0; i < FieldCount() && !anyVisible; ++i) anyVisible = !FieldLink(i).IsHidden;
  if (!anyVisible && FieldCount() > 0) UnhideColumn(0);
  TQXLAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

void TQXLAOJoin::UnhideColumn(std::int32_t FieldNo) {
  TQXLFieldLink& link = Link(FieldNo);
  link.IsHidden = false;
  TQXLIntegerArray found;
  link.AO->FieldExists(link.AO->GetFieldNameByColumnNo(link.FieldNo), "", true, found, false, false);
}

void TQXLAOJoin::AfterChildrenExecuted() {
  if (FIndexJoin) {
    PrepareIndexJoin();
    return;
  }
  // The links keep pointing at the same children, so the columns keep their
  // order; only the driving side changes. The sizes are estimates: counting
  // a filtered input would read it once more.
  if ((FJoinType != ajtInner && FJoinType != ajtFullOuter) || !FLeftAO || !FRightAO) return;
  if (FRightAO->EstimatedRows() >= FLeftAO->EstimatedRows()) return;
  std::swap(FLeftAO, FRightAO);
  std::swap(FFields1, FFields2);
}

TQXLAO& TQXLAOJoin::Driving() const { return FJoinType == ajtRightOuter ? *FRightAO : *FLeftAO; }
TQXLAO& TQXLAOJoin::Scanned() const { return FJoinType == ajtRightOuter ? *FLeftAO : *FRightAO; }

void TQXLAOJoin::CompareJoinKeys() {
  TQXLDataSet& leftSet = DataSetOf(*FLeftAO);
  TQXLDataSet& rightSet = DataSetOf(*FRightAO);
  const bool leftEmpty = leftSet.Bof() && leftSet.Eof();
  const bool rightEmpty = rightSet.Bof() && rightSet.Eof();
  FCompareResult = cmprEqual;
  bool NaN = false;
  for (std::int32_t k = 0; k < FFields1.ItemCount() && FCompareResult == cmprEqual; ++k) {
    FLeftKey.Clear();
    FRightKey.Clear();
    if (!leftEmpty) GetFieldValue(FLeftKey, FFields1[k], false, false);
    if (!rightEmpty) GetFieldValue(FRightKey, FFields2[k], false, false);
    try {
      FCompareResult = FLeftKey.Compare(FRightKey, true, false, false);
    } catch (const EQXLException& E) {
      throw EQXLException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {FieldLink(FFields1[k]).FieldName, FieldLink(FFields2[k]).FieldName, E.Message});
    }
    // The order finds two NaNs equal; the rule pairs neither.
    NaN = NaN || (FKeysByRule && FCompareResult == cmprEqual && IsNaNValue(FLeftKey));
  }
  if (NaN && FCompareResult == cmprEqual) FCompareResult = cmprUnordered;
}

const TQXLIntegerArray& TQXLAOJoin::DrivingKeyFields() const {
  return FJoinType == ajtRightOuter ? FFields2 : FFields1;
}

void TQXLAOJoin::KeepGroupKey() {
  const TQXLIntegerArray& fields = FJoinType == ajtRightOuter ? FFields1 : FFields2;
  FMerge.GroupKey.resize(static_cast<std::size_t>(fields.ItemCount()));
  for (std::int32_t k = 0; k < fields.ItemCount(); ++k) {
    GetFieldValue(FRightKey, fields[k], false, false);
    FMerge.GroupKey[static_cast<std::size_t>(k)].Assign(FRightKey, true);
  }
}

bool TQXLAOJoin::DrivingKeyMeetsGroup() {
  // Compared with the group's scanned key, not the last driving key: where
  // the rule compares two types in a third, driving keys that differ (two
  // integers rounding to one SINGLE) can meet the same group.
  const TQXLIntegerArray& fields = DrivingKeyFields();
  for (std::int32_t k = 0; k < fields.ItemCount(); ++k) {
    GetFieldValue(FLeftKey, fields[k], false, false);
    if (FLeftKey.Compare(FMerge.GroupKey[static_cast<std::size_t>(k)], true, false, false) != cmprEqual)
      return false;
  }
  return true;
}

bool TQXLAOJoin::JoinConditionHolds() {
  if (!FJoinCondition && !FKeysByRule) return true;
  // The condition sees both current rows, whatever side is being produced alone.
  const TQXLRestore<bool> left(FLeftAONull, false), right(FRightAONull, false);
  if (FKeysByRule && !KeysEqualByRule()) return false;
  return !FJoinCondition || FJoinCondition->GetResult();
}

bool TQXLAOJoin::KeysEqualByRule() {
  for (std::int32_t k = 0; k < FFields1.ItemCount(); ++k) {
    GetFieldValue(FLeftKey, FFields1[k], false, false);
    GetFieldValue(FRightKey, FFields2[k], false, false);
    TQXLCompareResult Result = cmprEqual;
    try {
      Result = CompareValues(FLeftKey, FRightKey, false, false);
    } catch (const EQXLException& E) {
      throw EQXLException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {FieldLink(FFields1[k]).FieldName, FieldLink(FFields2[k]).FieldName, E.Message});
    }
    if (Result != cmprEqual) return false;
  }
  return true;
}

void TQXLAOJoin::ProduceAlone(TNullSide NullSide) {
  FLeftAONull = NullSide == TNullSide::Left;
  FRightAONull = NullSide == TNullSide::Right;
}

void TQXLAOJoin::InternalFirst() {
  FLeftAONull = FRightAONull = false;
  if (FIndexJoin) {
    IndexJoinFirst();
    return;
  }
  FLeftAO->First();
  FRightAO->First();
  FEof = false;
  FMerge.Restart();
  FFull.Restart();
  const bool leftEmpty = FLeftAO->GetEof(), rightEmpty = FRightAO->GetEof();
  switch (FJoinType) {
    case ajtCross: FEof = leftEmpty || rightEmpty; break;
    case ajtLeftOuter: FEof = leftEmpty; break;
    case ajtRightOuter: FEof = rightEmpty; break;
    case ajtFullOuter: FEof = leftEmpty && rightEmpty; break;
    case ajtInner: break;
  }
  if (!FEof) {
    FFirstTimeCalled = true;
    InternalNext();
  }
  FFirstTimeCalled = false;
}

void TQXLAOJoin::InternalNext() {
  if (InternalEof()) return;
  FLeftAONull = FRightAONull = false;
  if (FIndexJoin) {
    IndexJoinNext();
    return;
  }
  switch (FJoinType) {
    case ajtCross: NextCross(); break;
    case ajtFullOuter: NextFull(); break;
    default: NextMerge(); break;
  }
}

bool TQXLAOJoin::InternalEof() {
  if (FEof || FIndexJoin) return FEof;
  const bool rightAtEnd = FFull.RightExhausted || FRightAO->GetEof();
  return FLeftAO->GetEof() && rightAtEnd;
}

std::int64_t TQXLAOJoin::InternalRecordCount() {
  if (FIsMaterialized) return TQXLAO::InternalRecordCount();
  if (FDekart) return FLeftAO->GetRecordCount() * FRightAO->GetRecordCount();
  return 0;
}

void TQXLAOJoin::NextCross() {
  // The first pair is the two first rows; the right side varies fastest.
  if (FFirstTimeCalled) return;
  FRightAO->Next();
  if (!FRightAO->GetEof()) return;
  FLeftAO->Next();
  if (FLeftAO->GetEof())
    FEof = true;
  else
    FRightAO->First();
}

}  // namespace qxl
