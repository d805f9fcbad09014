/*
 * Parses and runs DELETE FROM. The shared row-statement steps open the table and choose the rows,
 * and DeleteRows goes to each chosen bookmark and deletes that row, counting each deletion in
 * RowsAffected.
 */
#include "engine/sql/statements/dml/QXLSQLDelete.h"

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/statements/ddl/QXLStatementTable.h"
#include "engine/sql/statements/dml/QXLTableWriteLock.h"

namespace qxl {

void TQXLSQLDelete::Parse() {
  if (!CurrentToken()) throw EQXLException(30216, "Blank SQL command");
  // The cursor steps from DELETE to the token that must be FROM.
  ExpectNextToken(0, 0, nullptr);
  if (!TokenIsKeyword(rwFROM)) RaiseExpected(30184, "FROM", Token);
  ExpectNextToken(TableNameKinds, 30180, "Table name expected, but '%s' found at line %d, column %d");
  ParseTarget();
  ParseWhere();
}

void TQXLSQLDelete::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  RowsAffected = 0;
  const std::unique_ptr<TQXLStatementTable> Statement = OpenRowTable(Query);
  TQXLTable& Rows = Statement->Table();
  // The table data lock is held for the whole run, both inside and outside a transaction.
  TQXLTableDataLock DataLock(*Rows.Handle());
  if (InTransaction(Rows)) {
    DeleteRows(Rows);
    return;
  }
  // The write lock is taken only outside a transaction; 20223 is the code it reports when the lock
  // cannot be had.
  TQXLTableWriteLock WriteLock(*Rows.Handle(), 20223);
  TQXLCursor& Batch = *Rows.Handle();
  Batch.BeginBatchUpdate();
  try {
    DeleteRows(Rows);
    Batch.EndBatchUpdate();
  } catch (...) {
    try {
      Batch.CancelBatchUpdate();
    } catch (...) {
      // The deletion's own failure is the one reported.
    }
    // A cancelled batch deletes nothing, so the count is reset to zero before the error goes on.
    RowsAffected = 0;
    throw;
  }
}

void TQXLSQLDelete::DeleteRows(TQXLTable& Rows) {
  for (const TBookmark& Bookmark : ChosenRows(Rows)) {
    Rows.GotoBookmark(Bookmark);
    Rows.Delete();
    ++RowsAffected;
  }
}

}  // namespace qxl
