#pragma once
// The truth of a search condition for the bound row, as the tree's own
// evaluation gives it, without building the values a scan never reads: AND,
// OR and NOT combine their children's truth directly, IS [NOT] NULL of a
// column of the record reads the column's null flag, and a comparison of such
// a column with a constant of the column's own integer, date or time type,
// or of text with text, compares the stored bytes. Every other node is evaluated by the tree, so
// the choice is made per node on each row and the tree may change between
// rows. Children are evaluated in the tree's order with its short cuts, so
// errors and subqueries run as they would.
// Thread rule: as the tree's (one thread at a time).
#include <cstdint>

namespace qxl {

class TQXLExprNode;

enum class TQXLTruth : std::uint8_t { False, True, Unknown };

TQXLTruth ConditionTruth(TQXLExprNode& Node);

}  // namespace qxl
