/*
 * Closes the query, turns parameter parsing off, then sets the lines.
 */
#include "user/sql/QueryText.h"

namespace kemu {

void SetQueryLines(qxl::TQXLQuery& Query, const std::vector<std::string>& Lines) {
  Query.Close();
  Query.SetParamCheck(false);
  Query.SetSQL(Lines);
}

}  // namespace kemu
