#pragma once
// Runs the statements that fill a new task database, one at a time, through
// one query component on a connected database, and reads back the key the
// engine gave an inserted row, as the programs do.
// Thread rule: one thread, the database's.
#include <cstdint>
#include <string>

#include "engine/sql/query/QXLQuery.h"

namespace kemu {

// Text as an SQL literal: in single quotes, inner quotes doubled.
std::string SqlQuoted(const std::string& Text);

class TTaskSqlWriter {
public:
  explicit TTaskSqlWriter(const std::string& DatabaseName);
  ~TTaskSqlWriter();
  TTaskSqlWriter(const TTaskSqlWriter&) = delete;
  TTaskSqlWriter& operator=(const TTaskSqlWriter&) = delete;

  void Exec(const std::string& Sql);
  // Runs an INSERT into Table and answers the Id the engine gave the row.
  std::int32_t Insert(const std::string& Table, const std::string& Sql);
  // A Memos row holding Text (NULL when empty); answers its Id.
  std::int32_t InsertMemo(const std::string& Text);

private:
  qxl::TQXLQuery FQuery;
};

}  // namespace kemu
