/*
 * Parses and runs CREATE TABLE, DROP TABLE and TRUNCATE TABLE. Each Parse steps over the optional
 * IF [NOT] EXISTS (or TABLE) words and then reads the table reference. Each ExecSQL opens the
 * named table through a TQXLStatementTable made for that one run. A std::exception thrown while
 * the table is created, deleted or emptied becomes the statement's own numbered error, and the
 * original exception is kept as its cause.
 */
#include "engine/sql/statements/ddl/QXLDDLTableStatements.h"

#include <exception>

#include "engine/core/QXLErrorChain.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLDefaultFit.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/statements/ddl/QXLStatementTable.h"

namespace qxl {

void TQXLDDLCreateTable::Parse() {
  CurrentToken();
  // The cursor steps past the command word; when nothing follows it, the command is reported as
  // blank (30249).
  if (!NextToken()) throw EQXLException(30249, "Blank SQL command");
  if (TokenIsKeyword(rwIF)) {
    ExpectNextToken(0, 0, nullptr);
    if (!TokenIsKeyword(rwNOT)) RaiseExpected(30486, "NOT", Token);
    ExpectNextToken(0, 0, nullptr);
    if (!TokenIsKeyword(rwEXISTS)) RaiseExpected(30487, "EXISTS", Token);
    ExpectNextToken(0, 0, nullptr);
    FCreateIfNotExists = true;
  }
  // The cursor stands on the table name here, whether or not IF NOT EXISTS was stepped over.
  ParseTableReference();
  ParseColumnList();
  // Nothing may follow the column list's closing ')'.
  CheckNothingFollows();
}

void TQXLDDLCreateTable::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  CheckNameLengths();
  const std::unique_ptr<TQXLStatementTable> Statement = MakeStatementTable(Query);
  TQXLTable& Table = Statement->Table();
  Table.AdvFieldDefs().Clear();
  AddColumnDefs(Table.AdvFieldDefs());
  // An existing table is left untouched: with IF NOT EXISTS the statement ends without an error,
  // otherwise it raises 30247.
  if (Table.Exists()) {
    if (FCreateIfNotExists) return;
    throw EQXLException(30247, "Cannot create table. Table '%s' already exists", {TableName});
  }
  // All three index lists are emptied before the parsed entries go in, so no definition from an
  // earlier run remains; the same entries fill both the advanced and the restructure lists.
  Table.IndexDefs().Clear();
  Table.AdvIndexDefs().Clear();
  Table.RestructureIndexDefs().Clear();
  AddIndexEntries(Indexes, Table.AdvIndexDefs());
  AddIndexEntries(Indexes, Table.RestructureIndexDefs());
  // A default its column cannot hold is the statement's own error.
  RefuseDefaultsOutsideFields(Table.AdvFieldDefs());
  try {
    Table.CreateTable();
  } catch (const std::exception& Error) {
    // The table's message is shown in 30248, and the original exception stays attached as its
    // cause.
    RaiseKeepingCause(EQXLException(30248, "Error creating table: '%s'", {std::string(Error.what())}));
  }
}

void TQXLDDLDropTable::Parse() {
  CurrentToken();
  if (!NextToken()) throw EQXLException(30251, "Blank SQL command");
  if (TokenIsKeyword(rwIF)) {
    ExpectNextToken(0, 0, nullptr);
    if (!TokenIsKeyword(rwEXISTS)) RaiseExpected(30485, "EXISTS", Token);
    ExpectNextToken(0, 0, nullptr);
  }
  ParseTableReference();
  CheckNothingLeft();
}

void TQXLDDLDropTable::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  const std::unique_ptr<TQXLStatementTable> Statement = MakeStatementTable(Query);
  try {
    // No flag is kept for IF EXISTS: a table that does not exist is passed over without an error
    // in both forms of the statement.
    if (Statement->Table().Exists()) Statement->Table().DeleteTable();
  } catch (const std::exception& Error) {
    RaiseKeepingCause(EQXLException(30250, "Error dropping table: '%s'", {std::string(Error.what())}));
  }
}

void TQXLDDLTruncateTable::Parse() {
  CurrentToken();
  if (!NextToken()) throw EQXLException(30490, "Blank SQL command");
  // TABLE is optional, so TRUNCATE t and TRUNCATE TABLE t name the same table.
  if (TokenIsKeyword(rwTABLE)) NextToken();
  ParseTableReference();
  CheckNothingLeft();
}

void TQXLDDLTruncateTable::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  const std::unique_ptr<TQXLStatementTable> Statement = MakeStatementTable(Query);
  try {
    Statement->Table().EmptyTable();
  } catch (const std::exception& Error) {
    RaiseKeepingCause(EQXLException(30491, "Error truncating table: '%s'", {std::string(Error.what())}));
  }
}

}  // namespace qxl
