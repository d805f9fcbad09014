// A join whose keys are a DATE against a TIMESTAMP, a TIME against a
// TIMESTAMP or an INTEGER against a BOOLEAN merges its inputs through the
// keys' order: every join kind gives the rule's pairs and reads a small
// multiple of its inputs and output, where comparing every pair would read
// the scanned side once for each driving row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAOJoin.h"
#include "engine/sql/operators/QXLAOTable.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace join_key_order_reads_test {

// A key as the model sees it (the rule's value: days with their fraction,
// a BOOLEAN as 1 or 0); none for NULL.
using TKey = std::optional<double>;
using TPair = std::pair<std::int32_t, std::int32_t>;

constexpr std::int32_t N = 300;

// One side: its column type and the key of row Id (1 to N).
struct TSide {
  TQXLAdvancedFieldType Type;
  std::function<TKey(std::int32_t)> Key;
};

class JoinKeyOrderReads : public ::testing::Test {
protected:
  JoinKeyOrderReads() { RegisterSQLExpressions(); }
  ~JoinKeyOrderReads() override {
    for (const std::string& Name : FTables) {
      TQXLTable T;
      T.SetInMemory(true);
      T.SetTableName(Name);
      try {
        T.DeleteTable();
      } catch (...) {
        // A table a failed test left open stays; the process ends soon.
      }
    }
    UnregisterSQLExpressions();
  }

  // A table operator under Alias over a new table (Id, K) of Side's rows;
  // every record its table component moves to is counted in Reads.
  std::unique_ptr<TQXLAO> Input(const std::string& Alias, const TSide& Side, std::int64_t& Reads) {
    const std::string Name = "JoinKeyOrder" + std::to_string(FTables.size());
    FTables.push_back(Name);
    {
      TQXLTable T;
      T.SetInMemory(true);
      T.SetTableName(Name);
      T.AdvFieldDefs().Add("Id", aftInteger, 0, false);
      T.AdvFieldDefs().Add("K", Side.Type, 0, false);
      T.CreateTable();
      T.Open();
      for (std::int32_t Id = 1; Id <= N; ++Id) {
        T.Append();
        T.FieldByName("Id").SetAsInteger(Id);
        if (const TKey K = Side.Key(Id)) {
          if (Side.Type == aftBoolean)
            T.FieldByName("K").SetAsBoolean(*K != 0);
          else if (Side.Type == aftInteger)
            T.FieldByName("K").SetAsInteger(static_cast<std::int32_t>(*K));
          else
            T.FieldByName("K").SetAsDateTime(*K);
        }
        T.Post();
      }
      T.Close();
    }
    auto T = std::make_unique<TQXLTable>();
    T->SetInMemory(true);
    T->SetTableName(Name);
    T->AfterScroll = [&Reads](TDataSet&) { ++Reads; };
    return std::make_unique<TQXLAOTable>(Name, Alias, nullptr, std::move(T));
  }

  // The pairs of L.Id and R.Id the join gives, -1 for a side alone.
  static std::vector<TPair> Run(TQXLAOJoin& Join) {
    std::vector<TQXLSelectListItem> Items(2);
    Items[0].TableName = "L";
    Items[1].TableName = "R";
    Items[0].FieldName = Items[1].FieldName = "Id";
    Join.SetResultFields(Items, false);
    EXPECT_TRUE(Join.LockTables());
    Join.Execute(true, nullptr, nullptr);
    EXPECT_TRUE(Join.UnlockTables());
    TQXLTable& Result = *Join.ResultDataset();
    const auto Read = [&](std::int32_t No) {
      TQXLVariant V;
      Result.GetFieldValue(V, No, false);
      return V.IsNull() ? -1 : V.GetAsInteger();
    };
    std::vector<TPair> Pairs;
    for (Result.First(); !Result.Eof(); Result.Next()) Pairs.push_back({Read(0), Read(1)});
    std::sort(Pairs.begin(), Pairs.end());
    return Pairs;
  }

  // The rule's pairs of the join kind: equal keys, NULL meeting nothing.
  static std::vector<TPair> Model(const TSide& Left, const TSide& Right, TQXLJoinType Kind) {
    std::vector<TPair> Pairs;
    std::vector<bool> RightMet(N + 1, false);
    for (std::int32_t L = 1; L <= N; ++L) {
      bool Met = false;
      for (std::int32_t R = 1; R <= N; ++R) {
        const TKey A = Left.Key(L), B = Right.Key(R);
        if (!A || !B || *A != *B) continue;
        Pairs.push_back({L, R});
        Met = true;
        RightMet[static_cast<std::size_t>(R)] = true;
      }
      if (!Met && (Kind == ajtLeftOuter || Kind == ajtFullOuter)) Pairs.push_back({L, -1});
    }
    if (Kind == ajtRightOuter || Kind == ajtFullOuter)
      for (std::int32_t R = 1; R <= N; ++R)
        if (!RightMet[static_cast<std::size_t>(R)]) Pairs.push_back({-1, R});
    std::sort(Pairs.begin(), Pairs.end());
    return Pairs;
  }

private:
  TQXLEngineScope FEngine;
  std::vector<std::string> FTables;
};

TEST_F(JoinKeyOrderReads, KeysOfTwoDateKindsOrABooleanAndANumberAreMergedThroughTheirOrders) {
  // Days from 40,000 on; a TIMESTAMP every other row at the midnight of a
  // DATE's day, between at noon; a TIME is a millisecond of the day, met by
  // a TIMESTAMP without its date only, so it meets none here.
  const TSide Dates{aftDate, [](std::int32_t Id) { return Id % 7 == 0 ? TKey() : TKey(40000 + Id); }};
  const TSide Stamps{aftTimeStamp, [](std::int32_t Id) {
                       return Id % 11 == 0 ? TKey() : TKey(40000 + Id / 2 + (Id % 2 ? 0.5 : 0.0));
                     }};
  const TSide Times{aftTime, [](std::int32_t Id) { return Id % 5 == 0 ? TKey() : TKey(Id / 1000.0); }};
  const TSide Numbers{aftInteger, [](std::int32_t Id) { return Id % 13 == 0 ? TKey() : TKey(Id - N / 2); }};
  // One TRUE, one FALSE, the rest NULL.
  const TSide Flags{aftBoolean, [](std::int32_t Id) { return Id == 3 ? TKey(1) : Id == 4 ? TKey(0) : TKey(); }};
  const struct {
    const char* Name;
    const TSide& Left;
    const TSide& Right;
  } Pairings[] = {
      {"DATE = TIMESTAMP", Dates, Stamps},   {"TIMESTAMP = DATE", Stamps, Dates},   {"TIME = TIMESTAMP", Times, Stamps},
      {"INTEGER = BOOLEAN", Numbers, Flags}, {"BOOLEAN = INTEGER", Flags, Numbers},
  };
  for (const auto& P : Pairings)
    for (const TQXLJoinType Kind : {ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter}) {
      SCOPED_TRACE(std::string(P.Name) + ", join kind " + std::to_string(int(Kind)));
      std::int64_t Reads = 0;
      TQXLFields LeftKeys, RightKeys;
      TQXLSelectListItem Key;
      Key.FieldName = "K";
      Key.TableName = "L";
      LeftKeys.Append(Key);
      Key.TableName = "R";
      RightKeys.Append(Key);
      TQXLAOJoin Join(Input("L", P.Left, Reads), Input("R", P.Right, Reads), Kind, false, LeftKeys, RightKeys, nullptr);
      Reads = 0;
      const std::vector<TPair> Pairs = Run(Join);
      EXPECT_EQ(Pairs, Model(P.Left, P.Right, Kind));
      // Each input sorted and read a few times over, and each pair made;
      // every pair compared would read N * N rows.
      const std::int64_t Bound = 3 * (2 * N + static_cast<std::int64_t>(Pairs.size())) + 10;
      EXPECT_LE(Reads, Bound) << "rows read " << Reads << " for " << Pairs.size() << " rows out";
    }
}

}  // namespace join_key_order_reads_test
