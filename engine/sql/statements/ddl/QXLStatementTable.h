#pragma once
// The table component a statement works through, made for one execution:
// the table named in the SQL text, in the query's database or in a database
// file of its own, bound to components that live exactly as long as this
// object (the table is freed before its database component, also when the
// statement fails).
//
// Threads: used by the thread that runs the statement.
#include <memory>

#include "engine/sql/statements/QXLSQLCommand.h"

namespace qxl {

class TQXLStatementTable {
public:
  TQXLStatementTable(TQXLDataSet* Query, const std::string& DatabaseFileName, const std::string& TableName,
                     const std::string& Password, bool InMemory);
  ~TQXLStatementTable();
  TQXLStatementTable(const TQXLStatementTable&) = delete;
  TQXLStatementTable& operator=(const TQXLStatementTable&) = delete;

  TQXLTable& Table() const { return *FTable; }
  // For a statement that changes the opened table: raises the dataset's
  // read-only error when the table cannot be changed (its database file is
  // open read-only), before a row is read, so that a statement whose rows
  // are all filtered out is refused as well.
  void CheckWritable() const;
  TQXLTable* operator->() const { return FTable.get(); }

private:
  std::unique_ptr<TQXLTable> FTable;
  std::unique_ptr<TQXLDatabase> FDatabase;
};

}  // namespace qxl
