// The index join: the outer input read once in its own order, the inner
// table restricted to each outer row's key through its index.
#include "engine/core/QXLException.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAOJoin.h"
#include "engine/sql/operators/QXLAOTable.h"

namespace qxl {

void TQXLAOJoin::UseIndexJoin(TQXLIndexJoinChoice Choice) {
  FIndexChoice = std::move(Choice);
  FIndexJoin = true;
  // Neither input is sorted: the outer one is read as it comes, the inner
  // one walks its own index.
  FLeftAO->SetIndex("", "", "");
  FRightAO->SetIndex("", "", "");
  if (auto* Inner = IndexInner().AsTable()) Inner->LeaveFilterToParent();
}

TQXLAO& TQXLAOJoin::IndexOuter() const { return FIndexChoice.InnerIsRight ? *FLeftAO : *FRightAO; }
TQXLAO& TQXLAOJoin::IndexInner() const { return FIndexChoice.InnerIsRight ? *FRightAO : *FLeftAO; }

void TQXLAOJoin::PrepareIndexJoin() {
  TQXLAO& Inner = IndexInner();
  Inner.ResultDataset()->SetIndexName(FIndexChoice.IndexName);
  if (TQXLExpression* Condition = Inner.Filter(); Condition && !Condition->IsEmpty())
    Condition->AssignAO(&Inner, LParentQueryAO, LParentCursor);
}

void TQXLAOJoin::IndexJoinFirst() {
  FEof = false;
  FIndexState.Restart();
  IndexOuter().First();
  IndexJoinNext();
}

bool TQXLAOJoin::StreamedRowPasses() { return !FFilterExpr || FFilterExpr->GetResult(); }

bool TQXLAOJoin::ProduceUnmatchedOuter() {
  if (!FOuterJoin || FIndexState.Matched) return false;
  ProduceAlone(FIndexChoice.InnerIsRight ? TNullSide::Right : TNullSide::Left);
  return StreamedRowPasses();
}

bool TQXLAOJoin::SeekInner() {
  TQXLIndexJoinState& S = FIndexState;
  const std::vector<std::int32_t>& Pairs = FIndexChoice.PairOfIndexColumn;
  const TQXLIntegerArray& OuterKeys = FIndexChoice.InnerIsRight ? FFields1 : FFields2;
  std::vector<Variant> Values;
  Values.reserve(Pairs.size());
  for (const std::int32_t Pair : Pairs) {
    GetFieldValue(S.OuterValue, OuterKeys[Pair], false, true);
    if (S.OuterValue.IsNull()) return false;
    Values.push_back(S.OuterValue.GetAsVariant());
  }
  TQXLTable& Table = *IndexInner().ResultDataset();
  Table.SetRange(Values, Values);
  // The same range as the last seek is not applied again, nor walked from
  // its start: the table is moved there here.
  if (!Table.Bof()) Table.First();
  return true;
}

bool TQXLAOJoin::InnerRowQualifies() {
  // The range found the key as the index stores it; the values are compared
  // as a merge compares them.
  const TQXLIntegerArray& OuterKeys = FIndexChoice.InnerIsRight ? FFields1 : FFields2;
  const TQXLIntegerArray& InnerKeys = FIndexChoice.InnerIsRight ? FFields2 : FFields1;
  TQXLIndexJoinState& S = FIndexState;
  for (std::int32_t k = 0; k < OuterKeys.ItemCount(); ++k) {
    GetFieldValue(S.OuterValue, OuterKeys[k], false, true);
    GetFieldValue(S.InnerValue, InnerKeys[k], false, true);
    TQXLCompareResult Result = cmprEqual;
    try {
      Result = S.OuterValue.Compare(S.InnerValue, true, false, false);
    } catch (const EQXLException& E) {
      throw EQXLException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {FieldLink(OuterKeys[k]).FieldName, FieldLink(InnerKeys[k]).FieldName, E.Message});
    }
    if (Result != cmprEqual) return false;
  }
  TQXLExpression* InnerCondition = IndexInner().Filter();
  if (InnerCondition && !InnerCondition->IsEmpty() && !InnerCondition->GetResult()) return false;
  return JoinConditionHolds();
}

void TQXLAOJoin::IndexJoinNext() {
  using TPhase = TQXLIndexJoinState::TPhase;
  TQXLIndexJoinState& S = FIndexState;
  TQXLAO& Outer = IndexOuter();
  TQXLDataSet& Inner = *IndexInner().ResultDataset();
  for (;;) {
    switch (S.Phase) {
      case TPhase::NextOuter:
        Outer.Next();
        S.Phase = TPhase::Seek;
        break;
      case TPhase::NextInner:
        Inner.Next();
        S.Phase = TPhase::Test;
        break;
      case TPhase::Seek:
        if (Outer.GetEof()) {
          FEof = true;
          return;
        }
        FLeftAONull = FRightAONull = false;
        S.Matched = false;
        if (SeekInner()) {
          S.Phase = TPhase::Test;
          break;
        }
        S.Phase = TPhase::NextOuter;
        if (ProduceUnmatchedOuter()) return;
        break;
      case TPhase::Test:
        if (Inner.Eof()) {
          S.Phase = TPhase::NextOuter;
          if (ProduceUnmatchedOuter()) return;
          break;
        }
        if (!InnerRowQualifies()) {
          S.Phase = TPhase::NextInner;
          break;
        }
        S.Matched = true;
        S.Phase = FIndexChoice.UniqueKey ? TPhase::NextOuter : TPhase::NextInner;
        if (StreamedRowPasses()) return;
        break;
    }
  }
}

}  // namespace qxl
