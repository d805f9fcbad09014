// The FULL join: both sorted inputs merged by key. Rows of equal-key groups
// are paired, left row major; a left row without partner comes alone in its
// place, the right rows without partner come after the group.
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/operators/QXLAOJoin.h"
#include "engine/sql/operators/join/QXLJoinDataSet.h"

namespace qxl {

void TQXLAOJoin::NextFull() {
  while (!FullStep()) {
  }
}

bool TQXLAOJoin::FullRightAtEnd() { return FFull.RightExhausted || FRightAO->GetEof(); }

bool TQXLAOJoin::FullKeysEqual() {
  if (!HasKeys()) return true;
  CompareJoinKeys();
  return FCompareResult == cmprEqual;
}

bool TQXLAOJoin::FullStep() {
  using TPhase = TQXLFullJoinState::TPhase;
  TQXLFullJoinState& S = FFull;
  switch (S.Phase) {
    case TPhase::MoveLeft: FLeftAO->Next(); break;
    case TPhase::MoveRight: FRightAO->Next(); break;
    case TPhase::MoveBoth:
      FLeftAO->Next();
      FRightAO->Next();
      break;
    case TPhase::BothNullRight:
      ProduceAlone(TNullSide::Left);
      S.Phase = TPhase::MoveBoth;
      return true;
    case TPhase::Merge: return FullMerge();
    case TPhase::GroupScan: return FullGroupScan();
    case TPhase::GroupNextRight:
      FRightAO->Next();
      ++S.RightGroupPos;
      S.Phase = TPhase::GroupScan;
      return false;
    case TPhase::GroupNextLeft: FullGroupNextLeft(); return false;
    case TPhase::GroupUnmatched: return FullGroupUnmatched();
    case TPhase::UnmatchedNext:
      FRightAO->Next();
      ++S.RightGroupPos;
      S.Phase = TPhase::GroupUnmatched;
      return false;
  }
  // The moves go on with the merge.
  S.Phase = TPhase::Merge;
  return false;
}

bool TQXLAOJoin::FullMerge() {
  using TPhase = TQXLFullJoinState::TPhase;
  TQXLFullJoinState& S = FFull;
  const bool leftEnd = FLeftAO->GetEof(), rightEnd = FullRightAtEnd();
  if (leftEnd && rightEnd) {
    FEof = true;
    return true;
  }
  if (leftEnd || rightEnd) {
    ProduceAlone(leftEnd ? TNullSide::Left : TNullSide::Right);
    S.Phase = leftEnd ? TPhase::MoveRight : TPhase::MoveLeft;
    return true;
  }
  if (HasKeys()) {
    CompareJoinKeys();
    switch (FCompareResult) {
      case cmprBothNull:
        // Both rows alone, the left one first.
        ProduceAlone(TNullSide::Right);
        S.Phase = TPhase::BothNullRight;
        return true;
      case cmprLeftNull:
      case cmprLower:
        ProduceAlone(TNullSide::Right);
        S.Phase = TPhase::MoveLeft;
        return true;
      case cmprRightNull:
      case cmprGreater:
        ProduceAlone(TNullSide::Left);
        S.Phase = TPhase::MoveRight;
        return true;
      case cmprEqual: break;
      // A NaN key (the order finds NaNs equal) starts a group in which it
      // meets nothing: each row of it comes alone.
      case cmprUnordered: break;
    }
  }
  // An equal-key group starts (without keys both whole inputs are one).
  S.GroupBegin = DataSetOf(*FRightAO).GetBookmark();
  S.RightMatched.clear();
  S.RightGroupPos = 0;
  S.LeftRowMatched = false;
  S.EqualStarted = false;
  S.Phase = TPhase::GroupScan;
  return false;
}

bool TQXLAOJoin::FullGroupScan() {
  using TPhase = TQXLFullJoinState::TPhase;
  TQXLFullJoinState& S = FFull;
  if (!FullRightAtEnd() && FullKeysEqual()) {
    if (S.RightGroupPos == S.RightMatched.size()) S.RightMatched.push_back(false);
    if (JoinConditionHolds()) {
      S.RightMatched[S.RightGroupPos] = true;
      S.LeftRowMatched = true;
      S.Phase = TPhase::GroupNextRight;
      return true;
    }
    FRightAO->Next();
    ++S.RightGroupPos;
    return false;
  }
  // The scan of this left row passed the group's end; remember it once.
  if (!S.EqualStarted) {
    S.EqualStarted = true;
    S.RightGroupAtEnd = FRightAO->GetEof();
    if (!S.RightGroupAtEnd) S.GroupEnd = DataSetOf(*FRightAO).GetBookmark();
  }
  S.Phase = TPhase::GroupNextLeft;
  if (S.LeftRowMatched) return false;
  ProduceAlone(TNullSide::Right);
  return true;
}

void TQXLAOJoin::FullGroupNextLeft() {
  using TPhase = TQXLFullJoinState::TPhase;
  TQXLFullJoinState& S = FFull;
  FLeftAO->Next();
  S.LeftRowMatched = false;
  DataSetOf(*FRightAO).GotoBookmark(S.GroupBegin);
  S.RightGroupPos = 0;
  if (!FLeftAO->GetEof() && FullKeysEqual()) {
    S.Phase = TPhase::GroupScan;
    return;
  }
  // The left group is done: the right rows that found no partner, where a
  // pair of the group can fail (a condition, or keys judged by the rule:
  // without an order that covers the rule, both whole inputs are one group).
  if (FJoinCondition || FKeysByRule) {
    S.Phase = TPhase::GroupUnmatched;
    return;
  }
  if (S.RightGroupAtEnd)
    S.RightExhausted = true;
  else
    DataSetOf(*FRightAO).GotoBookmark(S.GroupEnd);
  S.Phase = TPhase::Merge;
}

bool TQXLAOJoin::FullGroupUnmatched() {
  using TPhase = TQXLFullJoinState::TPhase;
  TQXLFullJoinState& S = FFull;
  if (S.RightGroupPos >= S.RightMatched.size()) {
    // The walk ends on the first row after the group.
    S.Phase = TPhase::Merge;
    return false;
  }
  if (!S.RightMatched[S.RightGroupPos]) {
    ProduceAlone(TNullSide::Left);
    S.Phase = TPhase::UnmatchedNext;
    return true;
  }
  FRightAO->Next();
  ++S.RightGroupPos;
  return false;
}

}  // namespace qxl
