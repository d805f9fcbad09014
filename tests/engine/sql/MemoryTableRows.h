#pragma once
// Rows appended through the table component to a table of the database in
// memory, for the tests that fill tables of thousands of rows, and the pairs
// of keys a query over them selects.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"

namespace qxl::testsupport {

// Rows 1 to Count appended to the table Name of "MEMORY": K holds the row's
// number, and Values(Table, K) sets the other fields.
template <typename F>
void AppendMemoryRows(const std::string& Name, std::int64_t Count, F&& Values) {
  TQXLTable T;
  T.SetDatabaseName("MEMORY");
  T.SetTableName(Name);
  T.Open();
  for (std::int64_t K = 1; K <= Count; ++K) {
    T.Append();
    T.FieldByName("K").SetAsInteger(K);
    Values(T, K);
    T.Post();
  }
}

// The first two columns of each row Sql selects on "MEMORY", a NULL (or a
// missing second column) as -1.
inline std::multiset<std::pair<std::int64_t, std::int64_t>> MemoryPairs(const std::string& Sql) {
  TQXLQuery Query;
  Query.SetDatabaseName("MEMORY");
  Query.SQL().Add(Sql);
  Query.Open();
  std::multiset<std::pair<std::int64_t, std::int64_t>> Found;
  const auto Read = [&](std::int32_t No) -> std::int64_t {
    if (No >= Query.FieldCount() || Query.Fields(No).IsNull()) return -1;
    return Query.Fields(No).AsInteger();
  };
  for (Query.First(); !Query.Eof(); Query.Next()) Found.insert({Read(0), Read(1)});
  return Found;
}

}  // namespace qxl::testsupport
