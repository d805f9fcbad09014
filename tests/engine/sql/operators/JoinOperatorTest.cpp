// The join operator composed by hand over two table operators on in-memory
// tables: every join kind with no, one and two key columns, with and without
// a residual condition, against nested loops over random tables that have
// duplicate keys, NULL keys, empty sides and runs of unmatched rows; the rows
// it reads; the smaller input driving; NATURAL and USING; and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/lexer/QXLLexer.h"
#include "engine/sql/operators/QXLAOJoin.h"
#include "engine/sql/operators/QXLAOTable.h"
#include "engine/sql/operators/QXLAOTableExpr.h"
#include "engine/sql/planner/QXLJoinPlanner.h"
#include "tests/engine/sql/operators/JoinModel.h"

namespace qxl::jointest {
namespace {

// One output row as read from the join's result: both identities and both keys.
struct TOutRow {
  TJoinPair Pair;
  TOptInt LeftK;
  TOptInt RightK;
};

TOptInt ReadInt(TQXLDataSet& Result, std::int32_t FieldNo) {
  TQXLVariant v;
  Result.GetFieldValue(v, FieldNo, false);
  if (v.IsNull()) return std::nullopt;
  return v.GetAsInteger();
}

TQXLJoinType EngineJoin(TModelJoin Kind) {
  switch (Kind) {
    case TModelJoin::Cross: return ajtCross;
    case TModelJoin::Inner: return ajtInner;
    case TModelJoin::Left: return ajtLeftOuter;
    case TModelJoin::Right: return ajtRightOuter;
    case TModelJoin::Full: return ajtFullOuter;
  }
  return ajtCross;
}

TQXLSelectListItem Column(const std::string& Table, const std::string& Field) {
  TQXLSelectListItem item;
  item.TableName = Table;
  item.FieldName = Field;
  return item;
}

class JoinOperator : public ::testing::Test {
protected:
  JoinOperator() { RegisterSQLExpressions(); }
  ~JoinOperator() override {
    for (const std::string& name : FTables) {
      TQXLTable t;
      t.SetInMemory(true);
      t.SetTableName(name);
      try {
        t.DeleteTable();
      } catch (...) {
        // A table a failed test left open stays; the process ends soon.
      }
    }
    UnregisterSQLExpressions();
  }

  // An in-memory table with columns Id, K, K2 and V holding Rows, in order,
  // with an index on IndexFields (";"-separated) when given.
  std::string MakeTable(const std::vector<TJoinRow>& Rows, const std::string& IndexFields = "",
                        bool UniqueIndex = false) {
    const std::string name = "JoinInput" + std::to_string(FTables.size());
    FTables.push_back(name);
    TQXLTable t;
    t.SetInMemory(true);
    t.SetTableName(name);
    for (const char* f : {"Id", "K", "K2", "V"}) t.AdvFieldDefs().Add(f, aftInteger, 0, false);
    if (!IndexFields.empty())
      t.AdvIndexDefs().Add(name + "Keys", IndexFields, UniqueIndex ? TIndexOptions{ixUnique} : TIndexOptions{});
    t.CreateTable();
    t.Open();
    for (const TJoinRow& r : Rows) {
      t.Append();
      t.FieldByName("Id").SetAsInteger(r.Id);
      if (r.K) t.FieldByName("K").SetAsInteger(*r.K);
      if (r.K2) t.FieldByName("K2").SetAsInteger(*r.K2);
      if (r.V) t.FieldByName("V").SetAsInteger(*r.V);
      t.Post();
    }
    t.Close();
    return name;
  }

  // A table operator over a new table of Rows under Alias; every record the
  // operator's table component moves to is counted in Reads when given. An
  // index join's seeks read the inner table past the component: the join
  // counts those (InnerRecordsRead).
  std::unique_ptr<TQXLAO> Input(const std::string& Alias, const std::vector<TJoinRow>& Rows,
                                std::int64_t* Reads = nullptr, const std::string& IndexFields = "",
                                bool UniqueIndex = false) {
    const std::string name = MakeTable(Rows, IndexFields, UniqueIndex);
    auto t = std::make_unique<TQXLTable>();
    t->SetInMemory(true);
    t->SetTableName(name);
    if (Reads) t->AfterScroll = [Reads](TDataSet&) { ++*Reads; };
    return std::make_unique<TQXLAOTable>(name, Alias, nullptr, std::move(t));
  }

  static TQXLFields KeyList(const std::string& Alias, TModelKeys Keys) {
    TQXLFields list;
    if (Keys != TModelKeys::None) list.Append(Column(Alias, "K"));
    if (Keys == TModelKeys::Two) list.Append(Column(Alias, "K2"));
    return list;
  }

  static std::unique_ptr<TQXLExpression> Condition(const std::string& Text) {
    TQXLLexer lexer(Text, nullptr, false);
    lexer.GetNextCommand();
    auto e = std::make_unique<TQXLExpression>();
    e->ParseForBooleanExpression(nullptr, &lexer);
    return e;
  }

  // Runs Join as the root of its tree and reads L.Id, R.Id, L.K and R.K of every row.
  static std::vector<TOutRow> Run(TQXLAOJoin& Join) {
    std::vector<TQXLSelectListItem> items;
    for (const char* side : {"L", "R"}) items.push_back(Column(side, "Id"));
    for (const char* side : {"L", "R"}) items.push_back(Column(side, "K"));
    Join.SetResultFields(items, false);
    EXPECT_TRUE(Join.LockTables());
    Join.Execute(true, nullptr, nullptr);
    EXPECT_TRUE(Join.UnlockTables());
    TQXLTable& result = *Join.ResultDataset();
    std::vector<TOutRow> rows;
    for (result.First(); !result.Eof(); result.Next())
      rows.push_back({{ReadInt(result, 0), ReadInt(result, 1)}, ReadInt(result, 2), ReadInt(result, 3)});
    return rows;
  }

  std::unique_ptr<TQXLAOJoin> MakeJoin(TModelJoin Kind, TModelKeys Keys, const std::vector<TJoinRow>& Left,
                                       const std::vector<TJoinRow>& Right, const char* Residual,
                                       std::int64_t* Reads = nullptr) {
    TQXLFields l = KeyList("L", Keys), r = KeyList("R", Keys);
    return std::make_unique<TQXLAOJoin>(Input("L", Left, Reads), Input("R", Right, Reads), EngineJoin(Kind), false, l,
                                        r, Residual ? Condition(Residual) : nullptr);
  }

  // The tables of the TEMP database, where results are materialised.
  static std::int32_t TempTables() {
    TQXLDatabaseData* temp =
        DatabaseDataList().Find([](const TQXLDatabaseData& D) { return D.DatabaseName() == "TEMP"; });
    return temp ? temp->TableDataCount() : -1;
  }

  TQXLEngineScope FEngine;
  std::vector<std::string> FTables;
};

std::vector<TJoinPair> Pairs(const std::vector<TOutRow>& Rows) {
  std::vector<TJoinPair> pairs;
  for (const TOutRow& r : Rows) pairs.push_back(r.Pair);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// The key a row of a merge join is ordered by: the driving side's for LEFT
// and RIGHT, whichever side is present for FULL.
TOptInt OrderKey(const TOutRow& Row, TModelJoin Kind) {
  if (Kind == TModelJoin::Right) return Row.RightK;
  if (Kind == TModelJoin::Left) return Row.LeftK;
  return Row.Pair.L ? Row.LeftK : Row.RightK;
}

std::optional<bool> LessV(const TJoinRow& L, const TJoinRow& R) {
  if (!L.V || !R.V) return std::nullopt;
  return *L.V < *R.V;
}

TEST_F(JoinOperator, EveryKindMatchesNestedLoopsOnRandomTables) {
  struct TShapes {
    const char* Name;
    TTableShape Left, Right;
  } shapes[] = {
      {"duplicate keys", {14, 4, 0, 0}, {11, 4, 0, 0}},
      {"NULL keys", {15, 5, 0, 30}, {13, 5, 0, 30}},
      {"empty left", {0, 3, 0, 0}, {6, 3, 0, 0}},
      {"empty right", {7, 3, 0, 10}, {0, 3, 0, 0}},
      {"both empty", {0, 3, 0, 0}, {0, 3, 0, 0}},
      {"left runs unmatched", {20, 30, 0, 10}, {8, 5, 10, 10}},
      {"right runs unmatched", {8, 5, 10, 10}, {20, 30, 0, 10}},
      {"one row each", {1, 1, 0, 0}, {1, 1, 0, 0}},
      {"wide, few duplicates", {40, 60, 0, 15}, {35, 60, 0, 15}},
      {"mostly NULL keys", {12, 3, 0, 70}, {12, 3, 0, 70}},
  };
  const TModelJoin kinds[] = {TModelJoin::Cross, TModelJoin::Inner, TModelJoin::Left, TModelJoin::Right,
                              TModelJoin::Full};
  const TModelKeys keyChoices[] = {TModelKeys::None, TModelKeys::One, TModelKeys::Two};
  std::mt19937 rng(163);
  for (const TShapes& shape : shapes) {
    const std::vector<TJoinRow> left = RandomRows(rng, shape.Left, 1);
    const std::vector<TJoinRow> right = RandomRows(rng, shape.Right, 1001);
    for (TModelJoin kind : kinds)
      for (TModelKeys keys : keyChoices)
        for (bool residual : {false, true}) {
          if (kind == TModelJoin::Cross && (keys != TModelKeys::None || residual)) continue;
          SCOPED_TRACE(std::string(shape.Name) + " " + ModelJoinName(kind) + " keys=" +
                       std::to_string(static_cast<int>(keys)) + (residual ? " with L.V < R.V" : ""));
          std::unique_ptr<TQXLAOJoin> join = MakeJoin(kind, keys, left, right, residual ? "L.V < R.V" : nullptr);
          const std::vector<TOutRow> rows = Run(*join);
          EXPECT_EQ(Pairs(rows), ModelJoin(left, right, kind, keys, residual ? TResidual(LessV) : TResidual()));
          // A merge produces its rows in key order, NULL keys first.
          if (keys != TModelKeys::None && kind != TModelJoin::Inner && kind != TModelJoin::Cross) {
            for (std::size_t i = 1; i < rows.size(); ++i)
              EXPECT_LE(OrderKey(rows[i - 1], kind), OrderKey(rows[i], kind)) << "row " << i;
          }
        }
  }
}

TEST_F(JoinOperator, RowsAreCountedWhenNoColumnIsUsed) {
  // COUNT(*) over a join uses none of its columns; the rows still count.
  const std::vector<TJoinRow> left{{1, 1}, {2, 2}, {3, 2}};
  const std::vector<TJoinRow> right{{10, 2}, {11, 2}, {12, 5}};
  for (TModelJoin kind : {TModelJoin::Cross, TModelJoin::Left, TModelJoin::Full}) {
    SCOPED_TRACE(ModelJoinName(kind));
    std::unique_ptr<TQXLAOJoin> join = MakeJoin(kind, TModelKeys::None, left, right, nullptr);
    for (std::int32_t i = 0; i < join->FieldCount(); ++i) EXPECT_TRUE(join->FieldLink(i).IsHidden);
    join->Execute(false, nullptr, nullptr);
    EXPECT_EQ(join->RecordCount(),
              static_cast<std::int64_t>(ModelJoin(left, right, kind, TModelKeys::None, TResidual()).size()));
  }
}

TEST_F(JoinOperator, JoinOverAJoin) {
  // (L INNER JOIN R ON L.K = R.K) LEFT JOIN X ON L.K2 = X.K2: the inner join
  // is materialised and sorted on L.K2 before the outer one merges it.
  std::mt19937 rng(1631);
  const std::vector<TJoinRow> l = RandomRows(rng, {12, 4, 0, 20}, 1);
  const std::vector<TJoinRow> r = RandomRows(rng, {10, 4, 0, 20}, 101);
  const std::vector<TJoinRow> x = RandomRows(rng, {6, 3, 0, 0, 3}, 201);
  struct TTriple {
    TOptInt L, R, X;
    bool operator<(const TTriple& o) const { return std::tie(L, R, X) < std::tie(o.L, o.R, o.X); }
    bool operator==(const TTriple&) const = default;
  };
  std::vector<TTriple> expected;
  for (const TJoinRow& a : l)
    for (const TJoinRow& b : r) {
      if (!a.K || !b.K || *a.K != *b.K) continue;
      bool matched = false;
      for (const TJoinRow& c : x)
        if (a.K2 && c.K2 && *a.K2 == *c.K2) {
          expected.push_back({a.Id, b.Id, c.Id});
          matched = true;
        }
      if (!matched) expected.push_back({a.Id, b.Id, std::nullopt});
    }
  std::sort(expected.begin(), expected.end());

  TQXLFields k1, k2, j1, j2;
  k1.Append(Column("L", "K"));
  k2.Append(Column("R", "K"));
  j1.Append(Column("L", "K2"));
  j2.Append(Column("X", "K2"));
  auto inner = std::make_unique<TQXLAOJoin>(Input("L", l), Input("R", r), ajtInner, false, k1, k2, nullptr);
  TQXLAOJoin outer(std::move(inner), Input("X", x), ajtLeftOuter, false, j1, j2, nullptr);
  std::vector<TQXLSelectListItem> items;
  for (const char* side : {"L", "R", "X"}) items.push_back(Column(side, "Id"));
  outer.SetResultFields(items, false);
  outer.Execute(true, nullptr, nullptr);
  std::vector<TTriple> got;
  TQXLTable& result = *outer.ResultDataset();
  for (result.First(); !result.Eof(); result.Next())
    got.push_back({ReadInt(result, 0), ReadInt(result, 1), ReadInt(result, 2)});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST_F(JoinOperator, CrossJoinIsLeftMajorInInputOrder) {
  const std::vector<TJoinRow> left{{1, 5}, {2, 3}, {3, std::nullopt}};
  const std::vector<TJoinRow> right{{10, 2}, {11, 1}};
  std::unique_ptr<TQXLAOJoin> join = MakeJoin(TModelJoin::Cross, TModelKeys::None, left, right, nullptr);
  std::vector<TJoinPair> got;
  for (const TOutRow& r : Run(*join)) got.push_back(r.Pair);
  EXPECT_EQ(got, (std::vector<TJoinPair>{{1, 10}, {1, 11}, {2, 10}, {2, 11}, {3, 10}, {3, 11}}));
}

// Rows read by a merge join stay within a small multiple of both inputs and
// the output, also where long runs of scanned rows have no partner: the
// rescan position moves past rows no later driving row can match.
TEST_F(JoinOperator, RowsReadGrowWithInputsAndOutputOnly) {
  constexpr std::int32_t n = 300;
  std::vector<TJoinRow> low, high, even, odd, nulls, threes, tens;
  for (std::int32_t i = 0; i < n; ++i) {
    threes.push_back({5001 + i, i / 3});
    tens.push_back({6001 + i, i / 10});
    low.push_back({i + 1, i});
    high.push_back({1001 + i, 10000 + i});
    even.push_back({2001 + i, 2 * i});
    odd.push_back({3001 + i, 2 * i + 1});
    nulls.push_back({4001 + i, i % 10 == 0 ? TOptInt(2 * i) : std::nullopt});
  }
  struct TCase {
    const char* Name;
    TModelJoin Kind;
    const std::vector<TJoinRow>* Left;
    const std::vector<TJoinRow>* Right;
  } cases[] = {
      {"LEFT, every scanned row behind", TModelJoin::Left, &high, &low},
      {"RIGHT, every scanned row behind", TModelJoin::Right, &low, &high},
      {"LEFT, keys interleaved", TModelJoin::Left, &even, &odd},
      {"RIGHT, keys interleaved", TModelJoin::Right, &odd, &even},
      {"LEFT, a run of NULL keys scanned", TModelJoin::Left, &even, &nulls},
      {"RIGHT, a run of NULL keys scanned", TModelJoin::Right, &nulls, &even},
      {"INNER, keys interleaved", TModelJoin::Inner, &even, &odd},
      {"LEFT, some keys equal", TModelJoin::Left, &even, &low},
      {"FULL, keys interleaved", TModelJoin::Full, &even, &odd},
      {"LEFT, groups on both sides", TModelJoin::Left, &threes, &tens},
      {"RIGHT, groups on both sides", TModelJoin::Right, &tens, &threes},
      {"INNER, groups on both sides", TModelJoin::Inner, &threes, &tens},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::int64_t reads = 0;
    std::unique_ptr<TQXLAOJoin> join = MakeJoin(c.Kind, TModelKeys::One, *c.Left, *c.Right, nullptr, &reads);
    reads = 0;
    const std::vector<TOutRow> rows = Run(*join);
    EXPECT_EQ(Pairs(rows), ModelJoin(*c.Left, *c.Right, c.Kind, TModelKeys::One, TResidual()));
    const std::int64_t bound = 3 * (2 * n + static_cast<std::int64_t>(rows.size())) + 10;
    EXPECT_LE(reads, bound) << "rows read " << reads << " for " << rows.size() << " rows out";
  }
}

TEST_F(JoinOperator, EqualKeyGroupsPairLeftRowMajor) {
  // Keys 1, 1 on both sides: four pairs, each left row with both right rows.
  const std::vector<TJoinRow> left{{1, 1}, {2, 1}};
  const std::vector<TJoinRow> right{{10, 1}, {11, 1}};
  std::unique_ptr<TQXLAOJoin> join = MakeJoin(TModelJoin::Left, TModelKeys::One, left, right, nullptr);
  const std::vector<TOutRow> rows = Run(*join);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Pair.L, rows[1].Pair.L);
  EXPECT_EQ(rows[2].Pair.L, rows[3].Pair.L);
  EXPECT_NE(rows[0].Pair.L, rows[2].Pair.L);
}

TEST_F(JoinOperator, ResidualConditionPicksWithinTheEqualKeyGroup) {
  // The condition fails for the group's first right row and holds for the
  // second; left row 3 finds no qualifying row and comes alone.
  const std::vector<TJoinRow> left{{1, 7, 0, 5}, {2, 7, 0, 6}, {3, 7, 0, 9}};
  const std::vector<TJoinRow> right{{10, 7, 0, 1}, {11, 7, 0, 8}};
  for (TModelJoin kind : {TModelJoin::Left, TModelJoin::Full}) {
    SCOPED_TRACE(ModelJoinName(kind));
    std::unique_ptr<TQXLAOJoin> join = MakeJoin(kind, TModelKeys::One, left, right, "L.V < R.V");
    const std::vector<TJoinPair> expected =
        kind == TModelJoin::Left ? std::vector<TJoinPair>{{1, 11}, {2, 11}, {3, std::nullopt}}
                                 : std::vector<TJoinPair>{{std::nullopt, 10}, {1, 11}, {2, 11}, {3, std::nullopt}};
    EXPECT_EQ(Pairs(Run(*join)), expected);
  }
}

TEST_F(JoinOperator, NullKeysNeverMatch) {
  const std::vector<TJoinRow> left{{1, std::nullopt}, {2, 4}, {3, std::nullopt}};
  const std::vector<TJoinRow> right{{10, std::nullopt}, {11, 4}};
  struct TCase {
    TModelJoin Kind;
    std::vector<TJoinPair> Expected;  // in output order
  } cases[] = {
      {TModelJoin::Inner, {{2, 11}}},
      {TModelJoin::Left, {{1, std::nullopt}, {3, std::nullopt}, {2, 11}}},
      {TModelJoin::Right, {{std::nullopt, 10}, {2, 11}}},
      // At a both-NULL step the left row comes first, then the right one.
      {TModelJoin::Full, {{1, std::nullopt}, {std::nullopt, 10}, {3, std::nullopt}, {2, 11}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ModelJoinName(c.Kind));
    std::unique_ptr<TQXLAOJoin> join = MakeJoin(c.Kind, TModelKeys::One, left, right, nullptr);
    std::vector<TJoinPair> got;
    for (const TOutRow& r : Run(*join)) got.push_back(r.Pair);
    // NULL keys of one side tie in the sort; compare their rows as a set.
    std::vector<TJoinPair> a = got, b = c.Expected;
    ASSERT_EQ(a.size(), b.size());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(got.back(), c.Expected.back());
  }
}

TEST_F(JoinOperator, EmptySides) {
  const std::vector<TJoinRow> rows{{1, 1}, {2, std::nullopt}};
  struct TCase {
    TModelJoin Kind;
    bool LeftEmpty;
    std::size_t Expected;
  } cases[] = {
      {TModelJoin::Inner, true, 0}, {TModelJoin::Inner, false, 0}, {TModelJoin::Left, false, 2},
      {TModelJoin::Left, true, 0},  {TModelJoin::Right, true, 2},  {TModelJoin::Full, true, 2},
      {TModelJoin::Full, false, 2}, {TModelJoin::Cross, true, 0},
  };
  for (const TCase& c : cases)
    for (TModelKeys keys : {TModelKeys::None, TModelKeys::One}) {
      SCOPED_TRACE(std::string(ModelJoinName(c.Kind)) + (c.LeftEmpty ? " empty left" : " empty right"));
      if (c.Kind == TModelJoin::Cross && keys != TModelKeys::None) continue;
      const std::vector<TJoinRow> none;
      std::unique_ptr<TQXLAOJoin> join =
          MakeJoin(c.Kind, keys, c.LeftEmpty ? none : rows, c.LeftEmpty ? rows : none, nullptr);
      const std::vector<TOutRow> out = Run(*join);
      EXPECT_EQ(out.size(), c.Expected);
      // No row made of NULLs only.
      for (const TOutRow& r : out) EXPECT_TRUE(r.Pair.L || r.Pair.R);
    }
}

TEST_F(JoinOperator, NestedLoopWithoutKeysTestsEveryPair) {
  // LEFT JOIN ON L.V < R.V: no equality, every pair tested.
  const std::vector<TJoinRow> left{{1, 0, 0, 1}, {2, 0, 0, 5}, {3, 0, 0, 3}};
  const std::vector<TJoinRow> right{{10, 0, 0, 2}, {11, 0, 0, 4}};
  std::unique_ptr<TQXLAOJoin> join = MakeJoin(TModelJoin::Left, TModelKeys::None, left, right, "L.V < R.V");
  EXPECT_EQ(Pairs(Run(*join)), (std::vector<TJoinPair>{{1, 10}, {1, 11}, {2, std::nullopt}, {3, 11}}));
}

TEST_F(JoinOperator, SmallerInputDrivesInnerAndFull) {
  // Three left rows and two right rows of one key: after the exchange the
  // right side drives, so each right row's pairs come together.
  const std::vector<TJoinRow> left{{1, 1}, {2, 1}, {3, 1}};
  const std::vector<TJoinRow> right{{10, 1}, {11, 1}};
  for (TModelJoin kind : {TModelJoin::Inner, TModelJoin::Full}) {
    SCOPED_TRACE(ModelJoinName(kind));
    std::unique_ptr<TQXLAOJoin> join = MakeJoin(kind, TModelKeys::One, left, right, nullptr);
    const std::vector<TOutRow> rows = Run(*join);
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Pair.R, rows[i / 3 * 3].Pair.R) << i;
    // The columns keep their places: the left table's Id is still first.
    EXPECT_LT(*rows[0].Pair.L, 10);
  }
  // LEFT keeps its left side driving.
  std::unique_ptr<TQXLAOJoin> join = MakeJoin(TModelJoin::Left, TModelKeys::One, left, right, nullptr);
  const std::vector<TOutRow> rows = Run(*join);
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Pair.L, rows[i / 2 * 2].Pair.L) << i;
}

TEST_F(JoinOperator, NaturalJoinKeysEverySharedName) {
  // Both tables have Id, K, K2 and V: NATURAL pairs on all four, and the
  // right columns carry a suffix in the join's row.
  const std::vector<TJoinRow> left{{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
  const std::vector<TJoinRow> right{{1, 1, 1, 1}, {2, 2, 0, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
  TQXLAOJoin join(Input("L", left), Input("R", right), ajtInner, true, TQXLFields(), TQXLFields(), nullptr);
  EXPECT_EQ(join.LeftKeyFields().ItemCount(), 4);
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < join.FieldCount(); ++i) names.push_back(join.FieldLink(i).FieldName);
  EXPECT_EQ(names, (std::vector<std::string>{"Id", "K", "K2", "V", "Id_1", "K_1", "K2_1", "V_1"}));
  EXPECT_EQ(Pairs(Run(join)), (std::vector<TJoinPair>{{1, 1}, {3, 3}}));
}

TEST_F(JoinOperator, UsingColumnsResolveOnEachSide) {
  const std::vector<TJoinRow> rows{{1, 1}, {2, 2}};
  TQXLFields l, r;
  l.Append(Column("L", "K"));
  r.Append(Column("R", "K"));
  TQXLAOJoin join(Input("L", rows), Input("R", rows), ajtInner, false, l, r, nullptr);
  EXPECT_EQ(Pairs(Run(join)), (std::vector<TJoinPair>{{1, 1}, {2, 2}}));
}

TEST_F(JoinOperator, BadKeyColumnsAreRefused) {
  const std::vector<TJoinRow> rows{{1, 1}};
  struct TCase {
    const char* Name;
    TQXLSelectListItem Left, Right;
    std::int32_t Code;
    const char* Text;
  } cases[] = {
      {"unknown left column", Column("L", "Nope"), Column("R", "K"), 10331, "FieldExists = 0"},
      {"unknown right column", Column("L", "K"), Column("R", "Nope"), 10332, "FieldExists = 0"},
      {"unqualified name on both sides", Column("", "K"), Column("R", "K"), 10331, "FieldExists = 2"},
      {"both columns of one side", Column("L", "K"), Column("L", "V"), 10334, "Both join fields are from the same"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TQXLFields l, r;
    l.Append(c.Left);
    r.Append(c.Right);
    try {
      TQXLAOJoin join(Input("L", rows), Input("R", rows), ajtLeftOuter, false, l, r, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const EQXLException& E) {
      EXPECT_EQ(E.NativeError, c.Code) << E.what();
      EXPECT_NE(std::string(E.what()).find(c.Text), std::string::npos) << E.what();
    }
  }
  // Lists of different lengths.
  TQXLFields l, r;
  l.Append(Column("L", "K"));
  try {
    TQXLAOJoin join(Input("L", rows), Input("R", rows), ajtInner, false, l, r, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EQXLException& E) {
    EXPECT_EQ(E.NativeError, 10330) << E.what();
  }
}

TEST_F(JoinOperator, KeysThatCannotBeComparedAreReported) {
  // A date key against a Boolean one: the two types have no common type.
  // The inputs are read live, or materialised by a projection first; the
  // failed join leaves no temporary table once it is freed.
  auto oneRow = [&](const std::string& Name, const std::string& Alias, TQXLAdvancedFieldType Type,
                    bool Projected) -> std::unique_ptr<TQXLAO> {
    FTables.push_back(Name);
    TQXLTable t;
    t.SetInMemory(true);
    t.SetTableName(Name);
    t.AdvFieldDefs().Add("C" + Alias, Type, 0, false);
    t.CreateTable();
    t.Open();
    t.Append();
    if (Type == aftDate)
      t.Fields(0).SetAsDateTime(45000);
    else
      t.Fields(0).SetAsBoolean(true);
    t.Post();
    t.Close();
    auto table = std::make_unique<TQXLTable>();
    table->SetInMemory(true);
    table->SetTableName(Name);
    std::unique_ptr<TQXLAO> ao = std::make_unique<TQXLAOTable>(Name, Alias, nullptr, std::move(table));
    if (!Projected) return ao;
    auto projection = std::make_unique<TQXLAOTableExpr>(std::move(ao));
    std::vector<TQXLSelectListItem> items;
    items.push_back(Column(Alias, "C" + Alias));
    projection->SetResultFields(items, false);
    return projection;
  };
  const std::int32_t before = TempTables();
  for (bool projected : {false, true}) {
    SCOPED_TRACE(projected ? "materialised inputs" : "live inputs");
    const std::string n = projected ? "1" : "0";
    {
      TQXLFields l, r;
      l.Append(Column("L", "CL"));
      r.Append(Column("R", "CR"));
      TQXLAOJoin join(oneRow("JoinDates" + n, "L", aftDate, projected),
                      oneRow("JoinFlags" + n, "R", aftBoolean, projected), ajtLeftOuter, false, l, r, nullptr);
      std::vector<TQXLSelectListItem> items;
      items.push_back(Column("L", "CL"));
      join.SetResultFields(items, false);
      try {
        join.Execute(true, nullptr, nullptr);
        ADD_FAILURE() << "no error";
      } catch (const EQXLException& E) {
        EXPECT_EQ(E.NativeError, 10328) << E.what();
        EXPECT_NE(std::string(E.what()).find("Cannot compare values for fields: CL, CR. Error: "), std::string::npos)
            << E.what();
      }
    }
    EXPECT_EQ(TempTables(), before);
  }
}

TEST_F(JoinOperator, DistinctReachesTheInputsOnlyWithoutResidualCondition) {
  // SELECT DISTINCT L.K, R.Id FROM (SELECT * FROM l) L LEFT JOIN r R ON L.K =
  // R.K [AND L.V < R.V]: the two left rows share K; only the first meets the
  // condition, so with it both results rows remain.
  const std::vector<TJoinRow> left{{1, 1, 0, 1}, {2, 1, 0, 5}};
  const std::vector<TJoinRow> right{{10, 1, 0, 3}};
  for (bool residual : {false, true}) {
    SCOPED_TRACE(residual ? "with L.V < R.V" : "keys only");
    TQXLFields l, r;
    l.Append(Column("L", "K"));
    r.Append(Column("R", "K"));
    TQXLAOJoin join(std::make_unique<TQXLAOTableExpr>(Input("L", left)), Input("R", right), ajtLeftOuter, false, l, r,
                    residual ? Condition("L.V < R.V") : nullptr);
    std::vector<TQXLSelectListItem> items;
    items.push_back(Column("L", "K"));
    items.push_back(Column("R", "Id"));
    join.SetResultFields(items, true);
    join.Execute(true, nullptr, nullptr);
    std::vector<TJoinPair> got;
    TQXLTable& result = *join.ResultDataset();
    for (result.First(); !result.Eof(); result.Next()) got.push_back({ReadInt(result, 0), ReadInt(result, 1)});
    std::sort(got.begin(), got.end());
    const std::vector<TJoinPair> expected =
        residual ? std::vector<TJoinPair>{{1, std::nullopt}, {1, 10}} : std::vector<TJoinPair>{{1, 10}};
    EXPECT_EQ(got, expected);
  }
}

TEST_F(JoinOperator, RightKeyWrittenFirstIsSwapped) {
  // ON R.K = L.K: the pair is turned round so that the left list holds left columns.
  const std::vector<TJoinRow> left{{1, 1}, {2, 2}};
  const std::vector<TJoinRow> right{{10, 2}};
  TQXLFields l, r;
  l.Append(Column("R", "K"));
  r.Append(Column("L", "K"));
  TQXLAOJoin join(Input("L", left), Input("R", right), ajtLeftOuter, false, l, r, nullptr);
  EXPECT_LT(join.LeftKeyFields()[0], join.RightKeyFields()[0]);
  EXPECT_EQ(Pairs(Run(join)), (std::vector<TJoinPair>{{1, std::nullopt}, {2, 10}}));
}

}  // namespace
}  // namespace qxl::jointest

// ---- Index joins ------------------------------------------------------------------

namespace qxl::jointest {
namespace {

// The planner's choice applied to a join made by hand.
class IndexJoin : public JoinOperator {
protected:
  // Index: the fields of the index of each side ("" for none).
  std::unique_ptr<TQXLAOJoin> MakeIndexJoin(TModelJoin Kind, TModelKeys Keys, const std::vector<TJoinRow>& Left,
                                            const std::vector<TJoinRow>& Right, const std::string& LeftIndex,
                                            const std::string& RightIndex, const char* Residual,
                                            bool UniqueRight = false, std::int64_t* Reads = nullptr) {
    TQXLFields l = KeyList("L", Keys), r = KeyList("R", Keys);
    auto join = std::make_unique<TQXLAOJoin>(Input("L", Left, Reads, LeftIndex),
                                             Input("R", Right, Reads, RightIndex, UniqueRight), EngineJoin(Kind),
                                             false, l, r, Residual ? Condition(Residual) : nullptr);
    ChooseJoinMethod(*join);
    return join;
  }
};

TEST_F(IndexJoin, InnerAndLeftMatchNestedLoopsOnRandomTables) {
  struct TShapes {
    const char* Name;
    TTableShape Left, Right;
  } shapes[] = {
      {"duplicate keys", {14, 4, 0, 0}, {11, 4, 0, 0}},
      {"NULL keys", {15, 5, 0, 30}, {13, 5, 0, 30}},
      {"missing partners", {20, 30, 0, 10}, {8, 5, 10, 10}},
      {"empty inner side", {7, 3, 0, 10}, {0, 3, 0, 0}},
      {"empty outer side", {0, 3, 0, 0}, {6, 3, 0, 0}},
      {"mostly NULL keys", {12, 3, 0, 70}, {12, 3, 0, 70}},
  };
  std::mt19937 rng(3616);
  for (const TShapes& shape : shapes) {
    const std::vector<TJoinRow> left = RandomRows(rng, shape.Left, 1);
    const std::vector<TJoinRow> right = RandomRows(rng, shape.Right, 1001);
    for (TModelJoin kind : {TModelJoin::Inner, TModelJoin::Left})
      for (TModelKeys keys : {TModelKeys::One, TModelKeys::Two})
        // An index on the first key only leaves the second to the comparison.
        for (const char* index : {"K", "K;K2", "K2;K"})
          for (bool residual : {false, true}) {
            SCOPED_TRACE(std::string(shape.Name) + " " + ModelJoinName(kind) + " keys=" +
                         std::to_string(static_cast<int>(keys)) + " index " + index +
                         (residual ? " with L.V < R.V" : ""));
            if (keys == TModelKeys::One && std::string(index) == "K2;K") continue;
            std::unique_ptr<TQXLAOJoin> join =
                MakeIndexJoin(kind, keys, left, right, "", index, residual ? "L.V < R.V" : nullptr);
            ASSERT_TRUE(join->IsIndexJoin());
            EXPECT_TRUE(join->IndexJoinChoice().InnerIsRight);
            EXPECT_EQ(Pairs(Run(*join)),
                      ModelJoin(left, right, kind, keys, residual ? TResidual(LessV) : TResidual()));
          }
  }
}

TEST_F(IndexJoin, TheSideJoinedOnItsUniqueKeyIsSought) {
  // Each right row has a key of its own; the left side repeats keys. Even
  // the smaller side is sought when its key is unique; an index on the left
  // only makes the left side the sought one.
  const std::vector<TJoinRow> left{{1, 1}, {2, 1}, {3, 2}, {4, std::nullopt}, {5, 7}, {6, 2}};
  const std::vector<TJoinRow> right{{10, 1}, {11, 2}, {12, 3}};
  struct TCase {
    const char* Name;
    const char* LeftIndex;
    const char* RightIndex;
    bool UniqueRight;
    bool InnerIsRight;
  } cases[] = {
      {"unique right key", "K", "K", true, true},
      {"left index only", "K", "", false, false},
      {"right index only", "", "K", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TQXLAOJoin> join =
        MakeIndexJoin(TModelJoin::Inner, TModelKeys::One, left, right, c.LeftIndex, c.RightIndex, nullptr,
                      c.UniqueRight);
    ASSERT_TRUE(join->IsIndexJoin());
    EXPECT_EQ(join->IndexJoinChoice().InnerIsRight, c.InnerIsRight);
    EXPECT_EQ(join->IndexJoinChoice().UniqueKey, c.UniqueRight);
    const std::vector<TOutRow> rows = Run(*join);
    EXPECT_EQ(Pairs(rows), ModelJoin(left, right, TModelJoin::Inner, TModelKeys::One, TResidual()));
    // The columns keep their places whichever side drives.
    for (const TOutRow& r : rows) EXPECT_LT(*r.Pair.L, 10);
  }
  // A LEFT join keeps its left side driving: an index on the left serves nothing.
  std::unique_ptr<TQXLAOJoin> join = MakeIndexJoin(TModelJoin::Left, TModelKeys::One, left, right, "K", "", nullptr);
  EXPECT_FALSE(join->IsIndexJoin());
  EXPECT_EQ(Pairs(Run(*join)), ModelJoin(left, right, TModelJoin::Left, TModelKeys::One, TResidual()));
}

TEST_F(IndexJoin, RowsReadGrowWithTheOuterSideAndTheOutput) {
  // Twenty outer rows against a thousand inner ones, each outer key with
  // one partner: the inner table's rows are read only where they pair.
  std::vector<TJoinRow> outer, inner;
  for (std::int32_t i = 0; i < 20; ++i) outer.push_back({i + 1, i * 50});
  for (std::int32_t i = 0; i < 1000; ++i) inner.push_back({5001 + i, i});
  for (bool unique : {false, true}) {
    SCOPED_TRACE(unique ? "unique inner key" : "inner key with repeats allowed");
    std::int64_t reads = 0;
    std::unique_ptr<TQXLAOJoin> join =
        MakeIndexJoin(TModelJoin::Left, TModelKeys::One, outer, inner, "", "K", nullptr, unique, &reads);
    ASSERT_TRUE(join->IsIndexJoin());
    reads = 0;
    const std::vector<TOutRow> rows = Run(*join);
    EXPECT_EQ(Pairs(rows), ModelJoin(outer, inner, TModelJoin::Left, TModelKeys::One, TResidual()));
    reads += join->InnerRecordsRead();
    EXPECT_LE(reads, 4 * 20 + 10) << "rows read " << reads;
  }
}

TEST_F(IndexJoin, AKeyAlreadySoughtIsNotSoughtAgain) {
  // The outer rows in the order they are read. A unique key's rows are
  // remembered for the run; otherwise a key equal to the one before it is
  // answered from that seek when all its rows are known (none, or one). The
  // pairs are tested again: the outer values alternate between 5 and 50, so
  // that L.V < R.V holds for every other row.
  const std::vector<TJoinRow> uniqueInner{{101, 1, 0, 10}, {104, 4, 0, 30}};
  const std::vector<TJoinRow> repeatingInner{{101, 1, 0, 10}, {103, 3, 0, 10}, {104, 3, 0, 30}, {105, 4, 0, 30}};
  // Keys a lookup's small Ids are not: negative and large ones, and the
  // small keys beside them.
  const std::vector<TJoinRow> wideInner{{101, -3, 0, 10}, {102, 70000, 0, 30}, {103, 0, 0, 10}, {104, 65535, 0, 30}};
  struct TCase {
    const char* Name;
    std::vector<TOptInt> OuterKeys;
    bool UniqueInner;
    std::int64_t InnerReads;
    bool WideKeys = false;
  } cases[] = {
      {"a key again after a NULL key", {1, std::nullopt, 1}, true, 1},
      {"a key again after a NULL key, repeats allowed", {1, std::nullopt, 1}, false, 1},
      {"a missing partner between two equal keys", {1, 2, 1}, true, 1},
      {"a missing partner between two equal keys, repeats allowed", {1, 2, 1}, false, 2},
      {"a missing key three times", {2, 2, 2}, false, 0},
      {"a key of two rows twice", {3, 3}, false, 4},
      {"a key of one row thrice, repeats allowed", {4, 4, 4}, false, 1},
      {"equal keys apart", {1, 4, 1, 4}, true, 2},
      {"equal keys apart, repeats allowed", {1, 4, 1, 4}, false, 4},
      {"negative, large and small keys apart", {-3, 70000, 0, 65535, -3, 70000, 0, 65535, 65536, -4}, true, 4, true},
  };
  for (const TCase& c : cases) {
    std::vector<TJoinRow> outer;
    for (std::size_t i = 0; i < c.OuterKeys.size(); ++i)
      outer.push_back({static_cast<std::int32_t>(i + 1), c.OuterKeys[i], 0, i % 2 == 0 ? 5 : 50});
    const std::vector<TJoinRow>& inner = c.WideKeys ? wideInner : c.UniqueInner ? uniqueInner : repeatingInner;
    for (TModelJoin kind : {TModelJoin::Inner, TModelJoin::Left})
      for (bool residual : {false, true}) {
        SCOPED_TRACE(std::string(c.Name) + " " + ModelJoinName(kind) + (residual ? " with L.V < R.V" : ""));
        std::unique_ptr<TQXLAOJoin> join = MakeIndexJoin(kind, TModelKeys::One, outer, inner, "", "K",
                                                         residual ? "L.V < R.V" : nullptr, c.UniqueInner);
        ASSERT_TRUE(join->IsIndexJoin());
        EXPECT_EQ(Pairs(Run(*join)), ModelJoin(outer, inner, kind, TModelKeys::One,
                                               residual ? TResidual(LessV) : TResidual()));
        EXPECT_EQ(join->InnerRecordsRead(), c.InnerReads);
      }
  }
}

TEST_F(IndexJoin, AViewReadsAsManyRowsWhateverTheSizeOfItsLookups) {
  // T JOIN C ON T.K = C.K JOIN U ON T.K2 = U.K WHERE T.V = 1, the lookups
  // holding every key once: 40 rows each, then 4,000. The rows read (every
  // record any of the three tables moves to) grow with the rows the filter
  // passes and the output, not with the lookups.
  std::vector<TJoinRow> tasks;
  for (std::int32_t i = 0; i < 200; ++i) tasks.push_back({i + 1, 1 + i % 40, 1 + (i * 7) % 40, i % 10 == 0 ? 1 : 0});
  std::vector<std::int64_t> readsBySize;
  for (std::int32_t size : {40, 4000}) {
    SCOPED_TRACE(std::to_string(size) + " rows in each lookup");
    std::vector<TJoinRow> lookup;
    for (std::int32_t k = 1; k <= size; ++k) lookup.push_back({10000 + k, k});
    std::int64_t reads = 0;
    std::unique_ptr<TQXLAO> t = Input("T", tasks, &reads);
    t->SetFilterExpression(Condition("T.V = 1"));
    TQXLFields tk, ck, tk2, uk;
    tk.Append(Column("T", "K"));
    ck.Append(Column("C", "K"));
    tk2.Append(Column("T", "K2"));
    uk.Append(Column("U", "K"));
    auto first = std::make_unique<TQXLAOJoin>(std::move(t), Input("C", lookup, &reads, "K", true), ajtInner, false,
                                              tk, ck, nullptr);
    ChooseJoinMethod(*first);
    const TQXLAOJoin& lower = *first;
    TQXLAOJoin view(std::move(first), Input("U", lookup, &reads, "K", true), ajtInner, false, tk2, uk, nullptr);
    ChooseJoinMethod(view);
    ASSERT_TRUE(view.IsIndexJoin());
    std::vector<TQXLSelectListItem> items;
    for (const char* side : {"T", "C", "U"}) items.push_back(Column(side, "Id"));
    view.SetResultFields(items, false);
    // Read as a stream, so that the join below, which counts its own seeks,
    // is still there when the rows are counted.
    view.SetStreamed(true);
    reads = 0;
    view.Execute(false, nullptr, nullptr);
    std::int64_t rows = 0;
    const auto column = [&view](std::int32_t k) {
      TQXLVariant value;
      view.GetFieldValue(value, view.ResultFieldsOrder()[k], false, false);
      return value.IsNull() ? TOptInt() : TOptInt(value.GetAsInteger());
    };
    for (view.First(); !view.GetEof(); view.Next()) {
      ++rows;
      const TJoinRow& task = tasks[static_cast<std::size_t>(*column(0) - 1)];
      EXPECT_EQ(column(1), 10000 + *task.K);
      EXPECT_EQ(column(2), 10000 + *task.K2);
    }
    reads += lower.InnerRecordsRead() + view.InnerRecordsRead();
    EXPECT_EQ(rows, 20);
    EXPECT_LE(reads, 4 * rows + 10);
    readsBySize.push_back(reads);
  }
  EXPECT_EQ(readsBySize[0], readsBySize[1]);
}

TEST_F(IndexJoin, AKeyFromTheNullSideOfALowerJoinFindsNoPartner) {
  // (T LEFT JOIN C ON T.K = C.K) LEFT JOIN U ON C.K2 = U.K: the upper join
  // reads its key from C's table, where a task without a C partner still
  // leaves the last C row; the lower join's NULL side must make it NULL.
  const std::vector<TJoinRow> tasks{{1, 1}, {2, 9}, {3, 2}, {4, 9}, {5, 1}};
  const std::vector<TJoinRow> c{{101, 1, 7}, {102, 2, 8}};
  const std::vector<TJoinRow> u{{207, 7}, {208, 8}};
  TQXLFields tk, ck, ck2, uk;
  tk.Append(Column("T", "K"));
  ck.Append(Column("C", "K"));
  ck2.Append(Column("C", "K2"));
  uk.Append(Column("U", "K"));
  auto lower = std::make_unique<TQXLAOJoin>(Input("T", tasks), Input("C", c, nullptr, "K", true), ajtLeftOuter, false,
                                            tk, ck, nullptr);
  ChooseJoinMethod(*lower);
  ASSERT_TRUE(lower->IsIndexJoin());
  TQXLAOJoin view(std::move(lower), Input("U", u, nullptr, "K", true), ajtLeftOuter, false, ck2, uk, nullptr);
  ChooseJoinMethod(view);
  ASSERT_TRUE(view.IsIndexJoin());
  std::vector<TQXLSelectListItem> items;
  for (const char* side : {"T", "C", "U"}) items.push_back(Column(side, "Id"));
  view.SetResultFields(items, false);
  view.SetStreamed(true);
  view.Execute(false, nullptr, nullptr);
  const auto column = [&view](std::int32_t k) {
    TQXLVariant value;
    view.GetFieldValue(value, view.ResultFieldsOrder()[k], false, false);
    return value.IsNull() ? TOptInt() : TOptInt(value.GetAsInteger());
  };
  std::vector<std::vector<TOptInt>> got;
  for (view.First(); !view.GetEof(); view.Next()) got.push_back({column(0), column(1), column(2)});
  std::sort(got.begin(), got.end());
  const std::vector<std::vector<TOptInt>> expected{{1, 101, 207},
                                                   {2, std::nullopt, std::nullopt},
                                                   {3, 102, 208},
                                                   {4, std::nullopt, std::nullopt},
                                                   {5, 101, 207}};
  EXPECT_EQ(got, expected);
}

TEST_F(IndexJoin, ConditionsOfTheInnerTableAndOfTheJoinAreTestedOnTheSoughtRows) {
  // L LEFT JOIN (R WHERE R.V > 0) ON L.K = R.K, then the join's own
  // condition over both sides; the inner join with the same conditions.
  std::mt19937 rng(3617);
  const std::vector<TJoinRow> left = RandomRows(rng, {30, 6, 0, 10}, 1);
  const std::vector<TJoinRow> right = RandomRows(rng, {25, 6, 0, 10}, 1001);
  std::vector<TJoinRow> positive;
  for (const TJoinRow& r : right)
    if (r.V && *r.V > 0) positive.push_back(r);
  for (TModelJoin kind : {TModelJoin::Inner, TModelJoin::Left}) {
    SCOPED_TRACE(ModelJoinName(kind));
    TQXLFields l = KeyList("L", TModelKeys::One), r = KeyList("R", TModelKeys::One);
    std::unique_ptr<TQXLAO> inner = Input("R", right, nullptr, "K");
    static_cast<TQXLAOTable&>(*inner).SetFilterExpression(Condition("R.V > 0"));
    auto join = std::make_unique<TQXLAOJoin>(Input("L", left), std::move(inner), EngineJoin(kind), false, l, r,
                                             nullptr);
    ChooseJoinMethod(*join);
    ASSERT_TRUE(join->IsIndexJoin());
    // The join's own filter sees the NULL side of a lone left row.
    join->SetFilterExpression(Condition("L.Id <> 3"));
    std::vector<TJoinPair> expected;
    for (const TJoinPair& p : ModelJoin(left, positive, kind, TModelKeys::One, TResidual()))
      if (p.L != 3) expected.push_back(p);
    EXPECT_EQ(Pairs(Run(*join)), expected);
  }
}

TEST_F(IndexJoin, AJoinBelowAnIndexJoinHandsItsRowsOn) {
  // (L JOIN R ON L.K = R.K) LEFT JOIN X ON L.K2 = X.K2, R and X sought
  // through their indexes: only the root's result is a table of its own.
  std::mt19937 rng(3618);
  const std::vector<TJoinRow> l = RandomRows(rng, {30, 5, 0, 20}, 1);
  const std::vector<TJoinRow> r = RandomRows(rng, {12, 5, 0, 20}, 101);
  const std::vector<TJoinRow> x = RandomRows(rng, {6, 3, 0, 0, 3}, 201);
  struct TTriple {
    TOptInt L, R, X;
    bool operator<(const TTriple& o) const { return std::tie(L, R, X) < std::tie(o.L, o.R, o.X); }
    bool operator==(const TTriple&) const = default;
  };
  std::vector<TTriple> expected;
  for (const TJoinRow& a : l)
    for (const TJoinRow& b : r) {
      if (!a.K || !b.K || *a.K != *b.K) continue;
      bool matched = false;
      for (const TJoinRow& c : x)
        if (a.K2 && c.K2 && *a.K2 == *c.K2) {
          expected.push_back({a.Id, b.Id, c.Id});
          matched = true;
        }
      if (!matched) expected.push_back({a.Id, b.Id, std::nullopt});
    }
  std::sort(expected.begin(), expected.end());

  TQXLFields k1, k2, j1, j2;
  k1.Append(Column("L", "K"));
  k2.Append(Column("R", "K"));
  j1.Append(Column("L", "K2"));
  j2.Append(Column("X", "K2"));
  // L, which drives both joins, is read while the root fills its result
  // table, X being sought meanwhile, when the join below hands its rows on;
  // the temporary tables that exist then: the root's result table, and a
  // result table of the join below if it had one.
  const TQXLAOJoin* root = nullptr;
  std::int32_t most = 0, readsWhileFilling = 0;
  std::unique_ptr<TQXLAO> lInput = Input("L", l);
  lInput->ResultDataset()->AfterScroll = [&](TDataSet&) {
    if (!root || !root->ResultDataset()->Active()) return;
    ++readsWhileFilling;
    most = std::max(most, TempTables());
  };
  auto below = std::make_unique<TQXLAOJoin>(std::move(lInput), Input("R", r, nullptr, "K"), ajtInner, false, k1, k2,
                                            nullptr);
  ChooseJoinMethod(*below);
  ASSERT_TRUE(below->IsIndexJoin());
  const std::int32_t before = TempTables();
  const std::string xName = MakeTable(x, "K2");
  auto xTable = std::make_unique<TQXLTable>();
  xTable->SetInMemory(true);
  xTable->SetTableName(xName);
  TQXLAOJoin outer(std::move(below), std::make_unique<TQXLAOTable>(xName, "X", nullptr, std::move(xTable)),
                   ajtLeftOuter, false, j1, j2, nullptr);
  root = &outer;
  ChooseJoinMethod(outer);
  ASSERT_TRUE(outer.IsIndexJoin());
  std::vector<TQXLSelectListItem> items;
  for (const char* side : {"L", "R", "X"}) items.push_back(Column(side, "Id"));
  outer.SetResultFields(items, false);
  outer.Execute(true, nullptr, nullptr);
  EXPECT_GT(readsWhileFilling, 0);
  EXPECT_EQ(most, before + 1);
  std::vector<TTriple> got;
  TQXLTable& result = *outer.ResultDataset();
  for (result.First(); !result.Eof(); result.Next())
    got.push_back({ReadInt(result, 0), ReadInt(result, 1), ReadInt(result, 2)});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace qxl::jointest
