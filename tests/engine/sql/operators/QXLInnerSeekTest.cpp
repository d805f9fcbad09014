// The inner side of an index join sought with a value its key column cannot
// hold finds no row, never the row holding the value cut to the column's
// width; a value it holds finds its row. Through a key set column by column
// and through one value, on a unique key (whose answers are remembered) and
// on one that is not.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/operators/join/QXLInnerSeek.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

namespace inner_seek_test {

struct IntegerType {
  const char* Name;
  std::int64_t Min;
  std::int64_t Max;
};

const IntegerType Types[] = {
    {"SHORTINT", -128, 127},   {"BYTE", 0, 255},
    {"SMALLINT", -32768, 32767}, {"WORD", 0, 65535},
    {"INTEGER", -2147483647 - 1, 2147483647}, {"CARDINAL", 0, 4294967295},
};

class InnerSeek : public qxl::testsupport::SqlRunFixture {};

TEST_F(InnerSeek, AValueItsColumnCannotHoldFindsNoRow) {
  std::int32_t n = 0;
  for (const IntegerType& T : Types)
    for (const bool Unique : {false, true}) {
      SCOPED_TRACE(std::string(T.Name) + (Unique ? " unique" : ""));
      const std::string Name = "S" + std::to_string(++n);
      Run("CREATE TABLE " + Name + " (K INTEGER, V " + T.Name + ")");
      const std::int64_t Held[] = {T.Min, T.Min + 44, T.Max};
      for (std::int32_t K = 1; K <= 3; ++K)
        Run("INSERT INTO " + Name + " (K, V) VALUES (" + std::to_string(K) + ", " + std::to_string(Held[K - 1]) + ")");
      Run(std::string(Unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") + " ByV ON " + Name + " (V)");
      TQXLTable Table;
      Table.SetDatabaseName("Db");
      Table.SetTableName(Name);
      Table.SetIndexName("ByV");
      Table.Open();
      TQXLInnerSeek Seek;
      Seek.Open(Table, {1}, Unique);
      // Each value and the K it finds: cut to the column's width, the first
      // three would be Min, Min + 44 and Max.
      const std::pair<std::int64_t, std::optional<std::int32_t>> Sought[] = {
          {T.Max + 1, std::nullopt}, {T.Max + 45, std::nullopt}, {T.Min - 1, std::nullopt},
          {T.Min + 44, 2},           {T.Max, 3},                 {T.Max + 1, std::nullopt}};
      for (const auto& [Value, Want] : Sought) {
        SCOPED_TRACE(Value);
        for (const bool ByColumn : {false, true}) {
          TQXLVariant Key;
          Key.SetAsInt64(Value);
          bool Found = false;
          if (ByColumn) {
            Seek.SetKey(0, Key);
            Found = Seek.First();
          } else {
            Found = Seek.FirstOfValue(Key);
          }
          EXPECT_EQ(Found, Want.has_value());
          if (Found && Want) {
            EXPECT_EQ(Table.FieldByName("K").AsInteger(), *Want);
          } else if (!Found) {
            // A key no row holds has nothing after it.
            EXPECT_FALSE(Seek.Next());
          }
        }
      }
      Seek.Close();
    }
}

}  // namespace inner_seek_test
