/*
 * Parses and runs START TRANSACTION, COMMIT [FLUSH] and ROLLBACK, each acting on the database
 * component of the query that runs it.
 */
#include "engine/sql/statements/ddl/QXLTransactionStatements.h"

#include "engine/core/QXLException.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"

namespace qxl {

namespace {

// The database component the query holds while it runs.
TQXLDatabase& QueryDatabase(TQXLDataSet* Query) {
  TQXLDatabase* Database = Query ? Query->Database() : nullptr;
  // A null query, or a query that holds no database, is refused through DatabaseError instead of
  // being dereferenced.
  if (!Database) DatabaseError("The query holds no database to run a transaction statement on");
  return *Database;
}

}  // namespace

void TQXLSQLStartTransaction::Parse() {
  if (!CurrentToken()) throw EQXLException(30457, "Blank SQL command");
  if (!TokenIsKeyword(rwSTART)) RaiseExpected(30458, "START", Token);
  const TToken Start = Token;
  // The end is reported at START, the last token read.
  if (!NextToken()) RaiseAtPosition(30459, "Unexpected end of SQL command found at line %d, column %d", Start);
  if (!TokenIsKeyword(rwTRANSACTION)) RaiseExpected(30460, "TRANSACTION", Token);
}

void TQXLSQLStartTransaction::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  TQXLDatabase& Database = QueryDatabase(Query);
  // Transactions do not nest: a second START is refused with 30522 before the database is asked to
  // start one.
  if (Database.InTransaction()) throw EQXLException(30522, "Database is already within a transaction");
  Database.StartTransaction();
}

void TQXLSQLCommit::Parse() {
  // Reset here so that a reparse without FLUSH does not keep an earlier true.
  FFlush = false;
  if (!CurrentToken()) throw EQXLException(30461, "Blank SQL command");
  if (!TokenIsKeyword(rwCOMMIT)) RaiseExpected(30462, "COMMIT", Token);
  // Every token after COMMIT is read. Only FLUSH has an effect; any other token is passed over
  // without an error, so COMMIT WORK FLUSH sets FFlush.
  while (NextToken())
    if (TokenIsKeyword(rwFLUSH)) FFlush = true;
}

void TQXLSQLCommit::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  QueryDatabase(Query).Commit(FFlush);
}

void TQXLSQLRollback::Parse() {
  if (!CurrentToken()) throw EQXLException(30463, "Blank SQL command");
  // No token after ROLLBACK is read.
  if (!TokenIsKeyword(rwROLLBACK)) RaiseExpected(30464, "ROLLBACK", Token);
}

void TQXLSQLRollback::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  QueryDatabase(Query).Rollback();
}

}  // namespace qxl
