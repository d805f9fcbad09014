#pragma once
// The run state of the merge join (INNER, LEFT and RIGHT with keys, and the
// nested loop without keys): where the scanned side's scan of the current
// driving row starts and where the last equal-key group ended, so that rows
// read stay proportional to the inputs and the output.
//
// Threads: part of one join operator (the statement's thread).
#include <cstdint>
#include <vector>

#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/base/DataSetTypes.h"

namespace qxl {

struct TQXLMergeJoinState {
  // The scanned side's rescan position, and where an equal-key group ends.
  TBookmark RightBeginBookmark;
  TBookmark RightEndBookmark;
  // The pairs produced for the current driving row.
  std::int32_t LinkCount = 0;
  // The driving row has met equal keys (the rescan position is the group's
  // first row), and it can pair with no further scanned row.
  bool RescanMarked = false;
  bool DrivingDone = false;
  // Every scanned row lies behind the driving rows still to come.
  bool ScannedExhausted = false;
  // The scanned side stands on the rescan position.
  bool ScannedInPlace = false;
  // The last driving row paired with an equal-key group: the group's key
  // as its first scanned row holds it (GroupKey), where the group ends (RightEndBookmark, or the end of the
  // scanned side), whether the scanned side stands there (rather than on
  // the group's last row), and how many rows the group has.
  bool GroupEndKnown = false;
  bool GroupEndAtEof = false;
  bool ScannedAtGroupEnd = false;
  std::vector<TQXLVariant> GroupKey;
  std::int64_t GroupRows = 0;
  // The equal rows the current driving row has met, and for a driving row of
  // the previous key the group rows still to read (-1: none is read again).
  std::int64_t GroupRowsSeen = 0;
  std::int64_t RepeatRowsLeft = -1;

  void Restart() {
    RightBeginBookmark.clear();
    RightEndBookmark.clear();
    LinkCount = 0;
    RescanMarked = false;
    DrivingDone = false;
    ScannedExhausted = false;
    ScannedInPlace = false;
    GroupEndKnown = false;
    GroupEndAtEof = false;
    ScannedAtGroupEnd = false;
    GroupRows = 0;
    GroupRowsSeen = 0;
    RepeatRowsLeft = -1;
  }
  // A new driving row starts.
  void StartDrivingRow() {
    LinkCount = 0;
    RescanMarked = false;
    GroupRowsSeen = 0;
  }
};

}  // namespace qxl
