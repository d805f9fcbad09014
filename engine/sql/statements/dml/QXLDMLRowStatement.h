#pragma once
// The base of UPDATE and DELETE: the table they change, the search
// condition that chooses the rows, and the one table component a run works
// through: a live view of the table restricted by the condition. The run
// first notes the bookmarks of the rows the condition chose, then goes to
// each and changes it through the same component, so that a change that
// moves a row in the view's order or out of the view never makes the run
// meet it again or miss another (and the table is opened, with its open
// lock, once per statement rather than once for each of two components).
// Outside a transaction the statement holds the table data lock and the
// table's write lock and makes its changes in one batch.
// The parts of the condition that run a subquery per row are not the view's
// condition (the view tests inside its reads, under the table data lock): the
// statement tests them on each found row with that lock given up.
//
// Threads: one statement, used by the thread that runs it.
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/base/DataSetTypes.h"
#include "engine/sql/statements/QXLSQLCommand.h"

namespace qxl {

class TQXLExpression;
class TQXLStatementTable;
class TQXLTable;

class TQXLDMLRowStatement : public TQXLSQLCommand {
public:
  ~TQXLDMLRowStatement() override;

  std::string DatabaseFileName;
  std::string TableName;
  std::string Password;
  std::string FTablePseudonym;
  // The rows' condition; nullptr for every row.
  std::unique_ptr<TQXLExpression> SearchCondition;
  // The parts of the condition that run a subquery per row; nullptr when none.
  std::unique_ptr<TQXLExpression> RowTest;

  // Without parts that run a subquery, the condition's parameter constants.
  bool CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const override;

protected:
  TQXLDMLRowStatement(TQXLLexer& Lexer, TQXLDataSet* Query);

  // The table reference into the fields above; the cursor ends after it.
  void ParseTarget();
  // [WHERE condition] and the end of the command (20260 for a token left).
  void ParseWhere();

  // The component of one execution, opened and restricted to the rows of
  // the condition.
  std::unique_ptr<TQXLStatementTable> OpenRowTable(TQXLDataSet* Query);
  // The bookmarks of the rows the condition chooses, in the view's order.
  std::vector<TBookmark> ChosenRows(TQXLTable& Rows);
  // Whether the row the rows' view stands on passes RowTest; the table data
  // lock is given up while it is tested.
  bool RowChosen(TQXLTable& Rows);
  // Whether the rows' table is changed inside a transaction of its database.
  static bool InTransaction(TQXLTable& Table);
};

}  // namespace qxl
