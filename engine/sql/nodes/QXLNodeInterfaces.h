#pragma once
// The two interfaces the nodes find on objects of other class trees, the
// only places where the nodes test a type by a cast: the query dataset that
// runs subqueries (the dataset class belongs to the layer below, which knows
// nothing of them) and a child that answers subquery questions (the
// interface is mixed into node classes this layer does not all know, so a
// kind cannot name them).
// Thread rule: none of their own.
namespace qxl {

class TDataSet;
class TQXLExprNode;
class TQXLSubqueryHost;
class TQXLSubqueryTests;

// nullptr for a dataset that runs no subqueries (a table's filter).
TQXLSubqueryHost* SubqueryHostOf(TDataSet* Dataset);
// nullptr for a node that answers no subquery questions, and for nullptr.
TQXLSubqueryTests* SubqueryTestsOf(TQXLExprNode* Node);

}  // namespace qxl
