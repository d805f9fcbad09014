#pragma once
// One transaction on the database of a query, around the statements of one
// save: all of them are stored or none. Started by Start, ended by Commit or
// by Rollback; the destructor takes back one left open (an exception that
// passed both), without raising.
// Thread rule: the query's thread.
#include "engine/sql/query/QXLQuery.h"

namespace kemu {

class TSaveTransaction {
public:
  explicit TSaveTransaction(qxl::TQXLQuery& Query) : FQuery(Query) {}
  ~TSaveTransaction();
  TSaveTransaction(const TSaveTransaction&) = delete;
  TSaveTransaction& operator=(const TSaveTransaction&) = delete;

  void Start();
  // A commit that stored the changes but kept locks counts as stored.
  void Commit();
  // Takes back what the transaction wrote. Raises when that fails: the
  // session's state is then unknown, which ends the program. A rollback
  // that took the changes back but kept locks counts as taken back.
  void Rollback();

private:
  void Run(const char* Statement);

  qxl::TQXLQuery& FQuery;
  bool FOpen = false;
};

}  // namespace kemu
