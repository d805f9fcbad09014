// A FULL join whose keys the comparison rule meets only row by row (a text
// against a number, a date against a number), named by USING or NATURAL as
// by ON: each row of either side without a partner comes alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace full_join_by_rule_test {

using TPair = std::pair<std::int32_t, std::int32_t>;
using TPairs = std::multiset<TPair>;

class SqlFullJoinByRule : public qxl::testsupport::SqlRunFixture {};

TEST_F(SqlFullJoinByRule, EveryRowWithoutPartnerComesAloneWhateverNamesTheKeys) {
  const struct {
    const char* AType;
    const char* AValues[3];
    const char* BType;
    const char* BValues[3];
    TPairs Want;
  } Cases[] = {
      // A text against a number as two texts.
      {"VARCHAR(10)",
       {"'1'", "'5'", "NULL"},
       "INTEGER",
       {"1", "7", "NULL"},
       {{1, 10}, {2, -1}, {3, -1}, {-1, 11}, {-1, 12}}},
      // A DATE's day against a number.
      {"DATE", {"44", "45", "NULL"}, "INTEGER", {"44", "46", "NULL"}, {{1, 10}, {2, -1}, {3, -1}, {-1, 11}, {-1, 12}}},
  };
  std::int32_t n = 0;
  for (const auto& C : Cases) {
    const std::string A = "A" + std::to_string(++n), B = "B" + std::to_string(n);
    Run("CREATE TABLE " + A + " (K INTEGER, V " + C.AType + ")");
    Run("CREATE TABLE " + B + " (L INTEGER, V " + C.BType + ")");
    for (std::int32_t i = 0; i < 3; ++i) {
      Run("INSERT INTO " + A + " (K, V) VALUES (" + std::to_string(i + 1) + ", " + C.AValues[i] + ")");
      Run("INSERT INTO " + B + " (L, V) VALUES (" + std::to_string(i + 10) + ", " + C.BValues[i] + ")");
    }
    const std::string Select = "SELECT " + A + ".K, " + B + ".L FROM " + A + " FULL JOIN " + B;
    for (const std::string& Sql : {Select + " ON " + A + ".V = " + B + ".V", Select + " USING (V)",
                                   "SELECT K, L FROM " + A + " NATURAL FULL JOIN " + B})
      // A.K and B.K of each row, -1 for a side alone.
      EXPECT_EQ(Read<TPair>(Sql), C.Want) << Sql;
  }
}

}  // namespace full_join_by_rule_test
