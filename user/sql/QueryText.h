#pragma once
// Gives a query the SQL lines the program built. The texts carry what people
// typed (subjects, client names, descriptions), in which a ':' must stay a
// character and never become a parameter, so parameters are not parsed.
// Thread rule: the query's thread.
#include <string>
#include <vector>

#include "engine/sql/query/QXLQuery.h"

namespace kemu {

void SetQueryLines(qxl::TQXLQuery& Query, const std::vector<std::string>& Lines);

// Closes its query on every way out.
class TQueryCloser {
public:
  explicit TQueryCloser(qxl::TQXLQuery& Query) : FQuery(Query) {}
  ~TQueryCloser() { FQuery.Close(); }
  TQueryCloser(const TQueryCloser&) = delete;
  TQueryCloser& operator=(const TQueryCloser&) = delete;

private:
  qxl::TQXLQuery& FQuery;
};

}  // namespace kemu
