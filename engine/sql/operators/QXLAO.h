#pragma once
// The relational operator: one node of the tree that answers a SELECT. Its
// three concerns are each a class of its own, which it derives from in
// turn: the row stream it gives its reader (TQXLAORowStream), its columns
// and the resolution of names against it and its children (TQXLAOColumns),
// and the result table its rows are copied into (TQXLAOResultTable). It
// adds what ties them together: running the tree, the select list, pushed
// conditions and the locks of the tables below it.
//
// An operator with children materialises once when executed: its rows are
// copied into the result table, its links are pointed at that table and its
// children are freed. A table operator never materialises: its result is
// the table component it was given. An operator its parent reads only as a
// row stream (the outer side of an index join) is not materialised either:
// it hands its rows on (SetStreamed).
//
// A descendant streams its own rows through InternalFirst, InternalNext,
// InternalEof and InternalRecordCount, makes its links in its constructor and
// may override Execute, SetTopRowCount, SetResultFields, FieldExists and
// SetIndex. The operators a planner builds take pushed conditions as well:
// they derive from TQXLAOFilterable.
//
// Threads: a tree belongs to one statement and is used by the thread that
// runs it; other sessions are kept out by the shared table locks that
// LockTables takes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/QXLExpression.h"
#include "engine/sql/expr/QXLFilterTarget.h"
#include "engine/sql/operators/QXLAOResultTable.h"

namespace qxl {

class TQXLAOTable;
class TQXLLinkNameIndex;
class TQXLTableReadScope;

class TQXLCursor;
class TQXLExpression;

class TQXLAO : public TQXLAOResultTable {
public:
  // Takes ownership of the children. The result dataset starts as an empty
  // table component of the left child's (else the right child's) session.
  explicit TQXLAO(std::unique_ptr<TQXLAO> LeftAO = nullptr, std::unique_ptr<TQXLAO> RightAO = nullptr,
                  std::string TableAlias = std::string(), std::string TableName = std::string());
  // Releases a held table lock, frees the expressions, closes the result
  // table and deletes it when it is a temporary table this operator made,
  // then frees the children. Raises nothing.
  ~TQXLAO() override;

  // The rows the operator is expected to give, from the tables' record
  // counts and the search planner's estimate of a filtered table's range;
  // never a counting scan.
  virtual double EstimatedRows();
  // Whether the operator can hand its rows to its parent without a result
  // table: nothing of its own (DISTINCT, TOP, an order, an INTO target, a
  // filter it tests only when copying) needs one.
  bool CanStream() const;

  virtual void Execute(bool IsRootAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor);
  virtual void SetResultFields(std::vector<TQXLSelectListItem>& FieldRefs, bool bDistinct);

  // Tables of the tree: a table operator acts on its table, any other
  // operator on its left and then its right child, stopping at a failure.
  // Only LockTables answers false, and only for a lock it was refused (or a
  // table that is not open): a caller may try again later. Every other
  // failure raises its own error, so that a damaged or missing table is not
  // reported as a locked one; the others answer true.
  bool LockTables();
  bool UnlockTables();
  // A table that fails to open is closed again before its error goes on.
  bool OpenTables();
  bool CloseTables();

  // A pushed condition; a further one is AND-ed into the first.
  void SetFilter(std::unique_ptr<TQXLExpression> FilterExpr);
  TQXLExpression* Filter() const { return FFilterExpr.get(); }

  // The tree as the push-down of conditions walks it.
  virtual TQXLAO* LeftChildAO() const { return FLeftAO.get(); }
  virtual TQXLAO* RightChildAO() const { return FRightAO.get(); }
  virtual bool IsOuterJoin() const { return false; }
  // The table operator this is, else nullptr.
  virtual TQXLAOTable* AsTable() { return nullptr; }
  // Adopts the condition when it is an SQL expression (as SetFilter).
  virtual void SetFilterExpression(std::unique_ptr<TQXLBaseExpression> Filter);

protected:
  // Ends the statement's hold on the table and lets go of what is bound to
  // its cursor (links, the pushed condition), before the table closes.
  void ReleaseHold();
  // SetResultFields' steps for one select-list item: an expression becomes
  // a column of its own (its item then names that column, unless it is an
  // aggregate or this operator groups); a name (or "*") shows the columns it
  // finds, one for a name met more than once, under the item's alias.
  void AddExpressionColumn(std::unique_ptr<TQXLExpression> Owned, TQXLSelectListItem& Item, TQXLLinkNameIndex& Names);
  void AddNamedColumns(const TQXLSelectListItem& Item);
  // Gives each shown column without a display name its own name; the shown
  // columns' own names, ';'-separated.
  std::string NameResultColumns();
  // Between executing the children and materialising (a join puts the
  // smaller input on the driving side here).
  virtual void AfterChildrenExecuted() {}

  bool FExpressionsExists = false;
  // The table operator's hold on its table while the statement runs (its
  // shared lock): a read scope, so that the rows read take no lock of their own.
  std::unique_ptr<TQXLTableReadScope> FReadScope;
};

// An operator that takes the parts of a search condition pushed down to it.
class TQXLAOFilterable : public TQXLAO, public TQXLFilterTarget {
public:
  using TQXLAO::TQXLAO;
  TQXLAO* LeftChildAO() const override { return TQXLAO::LeftChildAO(); }
  TQXLAO* RightChildAO() const override { return TQXLAO::RightChildAO(); }
  bool IsOuterJoin() const override { return false; }
  using TQXLAO::SetFilterExpression;
  void SetFilterExpression(std::unique_ptr<TQXLExpression> Filter) override;
};

}  // namespace qxl
