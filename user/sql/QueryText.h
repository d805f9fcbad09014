#pragma once
// Gives a query the SQL lines the program built. The texts carry what people
// typed (subjects, client names, descriptions), in which a ':' must stay a
// character and never become a parameter, so parameters are not parsed.
// Thread rule: the query's thread.
#include <string>
#include <vector>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/sql/query/QXLQuery.h"

namespace kemu {

void SetQueryLines(qxl::TQXLQuery& Query, const std::vector<std::string>& Lines);

// Closes Query on every way out of the scope that keeps the answer, by the
// engine's rule for clean-ups: const auto Closer = CloseOnExit(Query);
inline auto CloseOnExit(qxl::TQXLQuery& Query) {
  return qxl::TQXLScopeExit([&Query] { Query.Close(); });
}

}  // namespace kemu
