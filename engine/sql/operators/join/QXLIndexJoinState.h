#pragma once
// The index join's plan and run state. The planner chooses the inner side (a
// table with an index whose leading columns are the join's key columns) and
// that index; the join then reads its outer input once, in the outer input's
// own order, and for each outer row seeks the rows of that key through the
// index (QXLInnerSeek.h), testing the key columns the index leaves out, the
// inner table's own condition and the join's residual condition on each.
//
// Threads: part of one join operator (the statement's thread).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/values/QXLVariant.h"
#include "engine/sql/operators/join/QXLInnerSeek.h"

namespace qxl {

class TQXLDataSet;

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
  // inner row found, step to the next inner row, or step to the next outer
  // row.
  enum class TPhase : std::uint8_t { Seek, Test, NextInner, NextOuter };

  TPhase Phase = TPhase::Seek;
  // The current outer row has produced a pair.
  bool Matched = false;
  // The inner side stands on a row of the current key.
  bool InnerFound = false;
  // The key pairs that the index does not compare (positions in the join's
  // key lists), compared on each row found.
  std::vector<std::int32_t> ComparedPairs;
  TQXLInnerSeek Inner;
  // A key of one column compared by the index alone: the outer table's field
  // that holds it, found once per run (null when the column is not a
  // table's field), and the join sides above it that may give NULL.
  TQXLDataSet* OuterSource = nullptr;
  std::int32_t OuterFieldNo = -1;
  std::vector<const bool*> OuterNullSides;
  // An integer field of its full size is read from the record's bytes:
  // its null bit, place and type (OuterBytes false: read as a value).
  bool OuterBytes = false;
  std::int32_t OuterBit = 0;
  std::int32_t OuterOffset = 0;
  std::int32_t OuterSize = 0;
  TQXLBaseFieldType OuterType = bftUnknown;
  TQXLVariant OuterValue;
  TQXLVariant InnerValue;

  void Restart() {
    Phase = TPhase::Seek;
    Matched = false;
    InnerFound = false;
    Inner.Forget();
  }
};

}  // namespace qxl
