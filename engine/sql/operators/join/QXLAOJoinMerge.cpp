// The merge join (INNER, LEFT and RIGHT): the driving side read in key order,
// the scanned side from the rescan position of the driving row's key until
// the key is passed. Without keys it is the nested loop.
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/operators/QXLAOJoin.h"
#include "engine/sql/operators/join/QXLJoinDataSet.h"

namespace qxl {

void TQXLAOJoin::NextMerge() {
  // INNER and LEFT: the left side drives and the right side is scanned;
  // RIGHT the other way round.
  for (;;) {
    if (!MergePositionScan()) return;
    bool DrivingNull = false;
    const TMergeStep Step = MergeCompare(DrivingNull);
    FMerge.DrivingDone = Step == TMergeStep::Done;
    if (Step == TMergeStep::Pair) {
      if (MergePair()) return;
      continue;
    }
    if (Step == TMergeStep::Behind) continue;
    if (MergeDrivingRowDone(DrivingNull)) return;
  }
}

bool TQXLAOJoin::MergePositionScan() {
  if (FFirstTimeCalled) {
    FFirstTimeCalled = false;
    if (Driving().GetEof() || (FInnerJoin && Scanned().GetEof())) {
      FEof = true;
      return false;
    }
    FMerge.StartDrivingRow();
    return true;
  }
  if (!FMerge.DrivingDone) {
    Scanned().Next();
    return true;
  }
  return MergeNextDrivingRow();
}

bool TQXLAOJoin::MergeNextDrivingRow() {
  TQXLMergeJoinState& S = FMerge;
  TQXLAO& driving = Driving();
  driving.Next();
  S.StartDrivingRow();
  if (driving.GetEof()) {
    FEof = true;
    return false;
  }
  // Whether the scanned side already stands where this driving row's scan
  // starts (the row at which the previous one stopped).
  bool inPlace = false;
  if (S.GroupEndKnown) {
    // The previous driving row paired with an equal-key group. A driving
    // row that does not meet it (a greater key) starts after that group.
    S.GroupEndKnown = false;
    if (!DrivingKeyMeetsGroup()) {
      if (S.GroupEndAtEof)
        S.ScannedExhausted = true;
      else
        S.RightBeginBookmark = S.RightEndBookmark;
      inPlace = S.ScannedAtGroupEnd;
    } else {
      // The same key again: the group's rows are read again, and only
      // they, since how many there are is known.
      S.RepeatRowsLeft = S.GroupRows;
      S.RescanMarked = true;
    }
  } else {
    inPlace = S.ScannedInPlace;
  }
  S.ScannedInPlace = false;
  if (S.ScannedExhausted) {
    // Every scanned row lies behind this driving row and all that follow.
    if (FInnerJoin)
      FEof = true;
    else
      ProduceAlone(FJoinType != ajtRightOuter ? TNullSide::Right : TNullSide::Left);
    return false;
  }
  if (!inPlace) {
    if (S.RightBeginBookmark.empty())
      Scanned().First();
    else
      DataSetOf(Scanned()).GotoBookmark(S.RightBeginBookmark);
  }
  return true;
}

TQXLAOJoin::TMergeStep TQXLAOJoin::MergeCompare(bool& DrivingNull) {
  const bool leftDrives = FJoinType != ajtRightOuter;
  DrivingNull = false;
  if (Scanned().GetEof()) return TMergeStep::Done;
  if (!HasKeys()) return TMergeStep::Pair;
  CompareJoinKeys();
  switch (FCompareResult) {
    case cmprEqual: return TMergeStep::Pair;
    // A NaN key the order finds equal meets nothing by the rule; every
    // scanned row before this one lies behind the later driving rows, which
    // are not lower in the order.
    case cmprUnordered: return TMergeStep::Done;
    case cmprBothNull: DrivingNull = true; return TMergeStep::Done;
    case cmprLower: return leftDrives ? TMergeStep::Done : TMergeStep::Behind;
    case cmprGreater: return leftDrives ? TMergeStep::Behind : TMergeStep::Done;
    case cmprLeftNull:
      DrivingNull = leftDrives;
      return leftDrives ? TMergeStep::Done : TMergeStep::Behind;
    case cmprRightNull:
      DrivingNull = !leftDrives;
      return leftDrives ? TMergeStep::Behind : TMergeStep::Done;
  }
  return TMergeStep::Pair;
}

bool TQXLAOJoin::MergePair() {
  TQXLMergeJoinState& S = FMerge;
  // Later driving rows with the same key start their scan at the group.
  if (HasKeys() && !S.RescanMarked) {
    S.RightBeginBookmark = DataSetOf(Scanned()).GetBookmark();
    S.RescanMarked = true;
    KeepGroupKey();
  }
  bool lastOfGroup = false;
  if (S.RepeatRowsLeft > 0)
    lastOfGroup = --S.RepeatRowsLeft == 0;
  else
    ++S.GroupRowsSeen;
  if (lastOfGroup) {
    // The group ends after this row as it did for the previous driving
    // row; the scanned side stays on the group's last row.
    S.RepeatRowsLeft = -1;
    S.DrivingDone = true;
    S.GroupEndKnown = true;
    S.ScannedAtGroupEnd = false;
  }
  if (JoinConditionHolds()) {
    ++S.LinkCount;
    return true;
  }
  if (lastOfGroup && S.LinkCount == 0 && FOuterJoin) {
    ProduceAlone(FJoinType != ajtRightOuter ? TNullSide::Right : TNullSide::Left);
    return true;
  }
  return false;
}

bool TQXLAOJoin::MergeDrivingRowDone(bool DrivingNull) {
  // When the driving row met no equal key, every scanned row before the
  // current one lies behind it and so behind every later driving row:
  // their scans start here. When it met equal keys, the group ends here; a
  // later driving row of a greater key starts here too.
  TQXLMergeJoinState& S = FMerge;
  TQXLAO& scanned = Scanned();
  if (HasKeys() && !S.RescanMarked && !DrivingNull) {
    if (scanned.GetEof()) {
      S.ScannedExhausted = true;
    } else {
      S.RightBeginBookmark = DataSetOf(scanned).GetBookmark();
      S.ScannedInPlace = true;
    }
  } else if (HasKeys() && S.RescanMarked) {
    S.GroupEndKnown = true;
    S.GroupEndAtEof = scanned.GetEof();
    S.ScannedAtGroupEnd = true;
    if (!S.GroupEndAtEof) S.RightEndBookmark = DataSetOf(scanned).GetBookmark();
    S.GroupRows = S.GroupRowsSeen;
    S.RepeatRowsLeft = -1;
  }
  if (S.LinkCount == 0 && FOuterJoin) {
    ProduceAlone(FJoinType != ajtRightOuter ? TNullSide::Right : TNullSide::Left);
    return true;
  }
  if (S.ScannedExhausted && FInnerJoin) {
    FEof = true;
    return true;
  }
  return false;
}

}  // namespace qxl
