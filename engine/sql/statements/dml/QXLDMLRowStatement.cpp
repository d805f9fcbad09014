/*
 * Holds the parsing and run steps that UPDATE and DELETE share. It reads the target reference and
 * splits the WHERE condition into a view filter and a per-row test. At run time it opens the table
 * restricted by that filter and collects the bookmarks of the chosen rows before any of them is
 * changed.
 */
#include "engine/sql/statements/dml/QXLDMLRowStatement.h"

#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/statements/ddl/QXLStatementTable.h"
#include "engine/sql/statements/dml/QXLTableWriteLock.h"

namespace qxl {

TQXLDMLRowStatement::TQXLDMLRowStatement(TQXLLexer& Lexer, TQXLDataSet* Query) : TQXLSQLCommand(Lexer, Query) {}

TQXLDMLRowStatement::~TQXLDMLRowStatement() = default;

void TQXLDMLRowStatement::ParseTarget() {
  TQXLTableNameParts Parts = ParseTableName();
  DatabaseFileName = std::move(Parts.DatabaseName);
  TableName = std::move(Parts.TableName);
  // IntoMemory is only ever set here, never cleared.
  if (Parts.InMemory) IntoMemory = true;
  Password = std::move(Parts.Password);
  FTablePseudonym = std::move(Parts.Alias);
}

void TQXLDMLRowStatement::ParseWhere() {
  if (CurrentToken() && TokenIsKeyword(rwWHERE)) {
    NextToken();
    SearchCondition = std::make_unique<TQXLExpression>();
    // The condition is parsed as in-memory exactly when the query is.
    SearchCondition->FInMemory = LQuery && LQuery->InMemory();
    SearchCondition->ParseForBooleanExpression(LQuery, LLex);
    // The subquery parts are moved into RowTest before the emptiness check. A condition made only
    // of such parts therefore leaves SearchCondition empty, so it is dropped and the view reads
    // every row while RowTest makes the choice.
    RowTest = SearchCondition->TakeCorrelatedSubqueryParts();
    if (SearchCondition->IsEmpty()) SearchCondition.reset();
  }
  // Any token left over, with or without a WHERE clause, raises 20260.
  if (CurrentToken())
    RaiseAtToken(20260, "End of SQL command expected, but '%s' found at line %d, column %d", Token);
}

std::unique_ptr<TQXLStatementTable> TQXLDMLRowStatement::OpenRowTable(TQXLDataSet* Query) {
  auto Statement = std::make_unique<TQXLStatementTable>(Query, DatabaseFileName, TableName, Password, IntoMemory);
  TQXLTable& Rows = Statement->Table();
  // The rows are first read under the statement's locks, through the
  // condition: a read at the open would be made before either and unused.
  Rows.OpenUnread();
  // Writability is checked after the unread open and before any filter is set or any row is read.
  Statement->CheckWritable();
  Definitions.Check(Rows, DatabaseFileName);
  if (SearchCondition) Rows.SetSQLFilter(SearchCondition.get(), nullptr, nullptr);
  // RowTest is bound to the same cursor, so it reads the row the view currently stands on.
  if (RowTest) RowTest->AssignCursor(Rows.Handle(), nullptr, nullptr);
  return Statement;
}

bool TQXLDMLRowStatement::CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const {
  // When a RowTest exists the result is false whatever the condition holds; otherwise it is
  // whatever CollectParameterConstants gives for the search condition.
  return !RowTest && CollectParameterConstants(SearchCondition.get(), Slots);
}

std::vector<TBookmark> TQXLDMLRowStatement::ChosenRows(TQXLTable& Rows) {
  std::vector<TBookmark> Chosen;
  // The whole view is walked before any row is changed, so later deletions or updates cannot shift
  // this walk.
  for (Rows.First(); !Rows.Eof(); Rows.Next())
    if (RowChosen(Rows)) Chosen.push_back(Rows.GetBookmark());
  return Chosen;
}

bool TQXLDMLRowStatement::RowChosen(TQXLTable& Rows) {
  if (!RowTest) return true;
  // Gap gives up the table data lock for as long as it lives, so the per-row subqueries run
  // without it; the lock comes back when Gap leaves scope.
  TQXLTableDataGap Gap(*Rows.Handle());
  RowTest->AssignCursorBuffer(Rows.ActiveBuffer(), false);
  return RowTest->GetResult();
}

bool TQXLDMLRowStatement::InTransaction(TQXLTable& Table) {
  // A table with no database component counts as outside a transaction.
  return Table.Database() && Table.Database()->InTransaction();
}

}  // namespace qxl
