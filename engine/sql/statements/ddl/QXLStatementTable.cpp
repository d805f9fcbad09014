/*
 * Opens and frees the table component a statement works through. OpenExternalTable fills FTable
 * and FDatabase in the constructor, and FreeExternalTable releases both in the destructor, so the
 * pair lives exactly as long as this object.
 */
#include "engine/sql/statements/ddl/QXLStatementTable.h"

#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {

TQXLStatementTable::TQXLStatementTable(TQXLDataSet* Query, const std::string& DatabaseFileName,
                                       const std::string& TableName, const std::string& Password, bool InMemory) {
  TQXLSQLCommand::OpenExternalTable(Query, DatabaseFileName, TableName, Password, InMemory, FTable, FDatabase);
}

TQXLStatementTable::~TQXLStatementTable() { TQXLSQLCommand::FreeExternalTable(FTable, FDatabase); }

void TQXLStatementTable::CheckWritable() const {
  if (FTable->ReadOnly()) DatabaseError("Cannot modify a read-only dataset", FTable.get());
}

}  // namespace qxl
