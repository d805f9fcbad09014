#pragma once
// The common correlated form of a subquery turned into a search: a single
// SELECT block whose WHERE holds, beside conditions on its own tables, an
// equality of one of its own columns with a column of the outer query.
// Taking that equality out leaves a block that refers to no outer row, so
// it is planned and run once; its inner column is then searched for each
// outer row's value, which is what the equality asked of every row, and
// the rows found answer EXISTS, or give the values IN, ANY, ALL or a scalar
// lookup would have read from the block run for that row.
//
// Threads: part of one statement, used by the thread that runs it.
#include <memory>

#include "engine/sql/nodes/QXLExprNode.h"
#include "engine/sql/nodes/QXLSubqueryCommand.h"

namespace qxl {

class TQXLSelectPlan;

// When Block has that form (no grouping, HAVING, aggregate, TOP or ORDER BY,
// and the equality compares under three-valued logic, case and whole values
// kept), the equality goes from its WHERE, its select list becomes the inner
// column alone (Exists) or the inner column and the list's one column (the
// other forms: the list must be one column, read as it is), without
// DISTINCT (Lookup: none may be there), and the outer column's node is
// handed over. Otherwise nullptr, and Block is as it was. A column counts as the
// block's own when its qualifier names one of the block's FROM tables, and
// as the outer query's when it has a qualifier naming none of them; an
// unqualified one is neither, so the form is not taken.
std::unique_ptr<TQXLExprNode> TakeOuterKey(TQXLSelectPlan& Block, TQXLKeyedForm Form);

}  // namespace qxl
