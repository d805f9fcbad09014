#pragma once
// The run state of the FULL join: both sorted inputs merged by key, the
// right rows of an equal-key group that found a partner, and the phase of
// the walk through the group.
//
// Threads: part of one join operator (the statement's thread).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/datasets/base/DataSetTypes.h"

namespace qxl {

struct TQXLFullJoinState {
  // What the full join does on its next step: compare the current rows,
  // move past rows already produced, produce the right row of a both-NULL
  // step, scan the right equal-key group for the current left row, or walk
  // the group once more for the right rows that found no partner.
  enum class TPhase : std::uint8_t {
    Merge,
    MoveLeft,
    MoveRight,
    MoveBoth,
    BothNullRight,
    GroupScan,
    GroupNextRight,
    GroupNextLeft,
    GroupUnmatched,
    UnmatchedNext,
  };

  TPhase Phase = TPhase::Merge;
  // Where the right equal-key group starts and ends.
  TBookmark GroupBegin;
  TBookmark GroupEnd;
  // The right group's rows that found a partner, and the position inside
  // the group.
  std::vector<bool> RightMatched;
  std::size_t RightGroupPos = 0;
  // The current left row found a partner.
  bool LeftRowMatched = false;
  // The group's end is recorded, and it is the right side's end.
  bool EqualStarted = false;
  bool RightGroupAtEnd = false;
  // The right input has no row left for the merge (its last group is done).
  bool RightExhausted = false;

  void Restart() {
    Phase = TPhase::Merge;
    GroupBegin.clear();
    GroupEnd.clear();
    RightMatched.clear();
    RightGroupPos = 0;
    LeftRowMatched = false;
    EqualStarted = false;
    RightGroupAtEnd = false;
    RightExhausted = false;
  }
};

}  // namespace qxl
