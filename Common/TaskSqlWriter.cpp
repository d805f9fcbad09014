/*
 * Runs SQL texts through one query component bound to a named database. Insert executes the
 * statement, then reuses that component for a LastAutoinc select that reads the new row's Id, and
 * closes it afterwards. InsertMemo quotes the text inline and stores an empty text as NULL.
 */
#include "Common/TaskSqlWriter.h"

#include "engine/datasets/base/Field.h"

namespace kemu {

std::string SqlQuoted(const std::string& Text) {
  std::string Out = "'";
  for (char C : Text) {
    // Each quote is doubled, so it's becomes 'it''s'.
    if (C == '\'') Out += '\'';
    Out += C;
  }
  return Out + "'";
}

TTaskSqlWriter::TTaskSqlWriter(const std::string& DatabaseName) { FQuery.SetDatabaseName(DatabaseName); }

TTaskSqlWriter::~TTaskSqlWriter() {
  FQuery.Close();
  FQuery.UnPrepare();
}

void TTaskSqlWriter::Exec(const std::string& Sql) {
  FQuery.SetSQL({Sql});
  FQuery.ExecSQL();
}

std::int32_t TTaskSqlWriter::Insert(const std::string& Table, const std::string& Sql) {
  Exec(Sql);
  FQuery.SetSQL({"SELECT LastAutoinc(" + Table + ", Id) AS LastId FROM " + Table});
  FQuery.Open();
  const std::int32_t Id = FQuery.FieldByName("LastId").AsInteger();
  FQuery.Close();
  return Id;
}

std::int32_t TTaskSqlWriter::InsertMemo(const std::string& Text) {
  return Insert("Memos",
                "INSERT INTO Memos(Text) VALUES(" + (Text.empty() ? std::string("NULL") : SqlQuoted(Text)) + ")");
}

}  // namespace kemu
