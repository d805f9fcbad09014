// The parser's memo against a plain map: random keys shaped as the parser
// makes them (a production and parameter high, a token position low), found
// and stored in turn, and cleared now and then; at every step a key the model
// holds is found with its value and a key it lacks is not, through the
// memo's growth and its clears.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "engine/sql/grammar/QXLParseMemo.h"

using qxl::TQXLParseMemo;

TEST(QXLParseMemo, FindsWhatAMapFindsThroughGrowthAndClears) {
  std::mt19937_64 Random(20261213);
  TQXLParseMemo<std::int32_t> Memo;
  std::unordered_map<std::uint64_t, std::int32_t> Model;
  const auto KeyOf = [&] {
    const std::uint64_t Production = Random() % 40, Param = Random() % 4, Position = Random() % 3000;
    return (Production << 40) | (Param << 32) | Position;
  };
  for (std::int32_t Step = 0; Step < 200000; ++Step) {
    if (Random() % 20000 == 0) {
      Memo.Clear();
      Model.clear();
    }
    const std::uint64_t Key = KeyOf();
    const std::int32_t* Found = Memo.Find(Key);
    const auto Expected = Model.find(Key);
    ASSERT_EQ(Found != nullptr, Expected != Model.end()) << "step " << Step;
    if (Found) {
      ASSERT_EQ(*Found, Expected->second) << "step " << Step;
      continue;
    }
    const auto Value = static_cast<std::int32_t>(Random() % 1000);
    Memo.Insert(Key, Value);
    Model.emplace(Key, Value);
    ASSERT_EQ(Memo.Count(), Model.size());
  }
  for (const auto& [Key, Value] : Model) {
    const std::int32_t* Found = Memo.Find(Key);
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(*Found, Value);
  }
}
