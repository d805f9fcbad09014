#pragma once
// The index join's plan and run state. The planner chooses the inner side (a
// table with an index whose leading columns are the join's key columns) and
// that index; the join then reads its outer input once, in the outer input's
// own order, and for each outer row restricts the inner table to the rows of
// that key through the index's range, testing the inner table's own
// condition and the join's residual condition on each of them.
//
// Threads: part of one join operator (the statement's thread).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/values/QXLVariant.h"

namespace qxl {

// What the planner decided for an index join.
struct TQXLIndexJoinChoice {
  // The inner (sought) side is the join's right child; else its left child
  // (an inner join only).
  bool InnerIsRight = true;
  // The inner table's index whose leading columns are the key columns.
  std::string IndexName;
  // For each of the index's leading columns, the key pair (position in the
  // join's key lists) it holds.
  std::vector<std::int32_t> PairOfIndexColumn;
  // The key is unique on the inner side: an outer row has one partner at most.
  bool UniqueKey = false;
};

struct TQXLIndexJoinState {
  // The next step: seek the inner rows of the current outer row, test the
  // inner row the table stands on, step to the next inner row, or step to
  // the next outer row.
  enum class TPhase : std::uint8_t { Seek, Test, NextInner, NextOuter };

  TPhase Phase = TPhase::Seek;
  // The current outer row has produced a pair.
  bool Matched = false;
  // The key values of the last seek, in index column order; Sought is false
  // before the first seek.
  bool Sought = false;
  std::vector<TQXLVariant> LastKey;
  std::vector<TQXLVariant> Key;
  TQXLVariant OuterValue;
  TQXLVariant InnerValue;

  void Restart() {
    Phase = TPhase::Seek;
    Matched = false;
  }
};

}  // namespace qxl
