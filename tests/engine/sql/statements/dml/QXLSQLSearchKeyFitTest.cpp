// A search value meets the rows the comparison of each row meets, with an
// index on the column as without: a FLOAT value against a SINGLE column is
// compared as two doubles (never rounded to the SINGLE nearest it), a value
// past CURRENCY's range lies past every amount (never refused as a
// CURRENCY), a NaN a FLOAT column holds meets no comparison; and the table
// component's key searches, ranges and master-detail ranges given a text on
// an integer index compare it as text and raise nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local tables beside these.
namespace search_key_fit_test {

using Keys = std::multiset<std::int32_t>;
using Ids = std::vector<std::int32_t>;

// In-memory tables, made by SQL and dropped at the end.
class SearchKeyFit : public ::testing::Test {
protected:
  SearchKeyFit() { RegisterSQLExpressions(); }
  ~SearchKeyFit() override {
    for (const std::string& Name : FTables) {
      try {
        Exec("DROP TABLE " + Name);
      } catch (...) {
      }
    }
  }

  // The rows Sql changes; a parameter P when given.
  std::int64_t Exec(const std::string& Sql, const std::optional<double>& P = std::nullopt) {
    TQXLQuery Query;
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    if (P) Query.ParamByName("p").SetAsFloat(*P);
    Query.ExecSQL();
    return Query.RowsAffected();
  }

  // The K (the first column) of each row Sql gives; a parameter P when given.
  Keys Select(const std::string& Sql, const std::optional<double>& P = std::nullopt) {
    TQXLQuery Query;
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    if (P) Query.ParamByName("p").SetAsFloat(*P);
    Query.Open();
    Keys Found;
    for (Query.First(); !Query.Eof(); Query.Next()) Found.insert(Query.Fields(0).AsInteger());
    return Found;
  }

  // Tables Name (no index), Name + "A" and Name + "D" (an ascending and a
  // descending index ByV on V) of K INTEGER, V of Type and W INTEGER 0,
  // holding Values (SQL text) with K from 1; a NaN where Values says "NaN".
  std::vector<std::string> MakeTables(const std::string& Name, const std::string& Type,
                                      const std::vector<std::string>& Values) {
    const std::vector<std::string> Tables = {Name, Name + "A", Name + "D"};
    for (const std::string& Table : Tables) {
      Exec("CREATE TABLE " + Table + " (K INTEGER, V " + Type + ", W INTEGER)");
      FTables.push_back(Table);
      std::int32_t K = 0;
      for (const std::string& V : Values) {
        const std::string Row = "INSERT INTO " + Table + " (K, V, W) VALUES (" + std::to_string(++K) + ", ";
        if (V == "NaN")
          Exec(Row + ":p, 0)", std::numeric_limits<double>::quiet_NaN());
        else
          Exec(Row + V + ", 0)");
      }
    }
    Exec("CREATE INDEX ByV ON " + Name + "A (V)");
    Exec("CREATE INDEX ByV ON " + Name + "D (V DESC)");
    return Tables;
  }

  TQXLEngineScope Engine;
  std::vector<std::string> FTables;
};

// The rows of Values (NaN and NULL meeting nothing) that Op meets against Bound.
Keys Meets(const std::vector<long double>& Values, const std::string& Op, long double Bound) {
  Keys Want;
  for (std::size_t k = 0; k < Values.size(); ++k) {
    const long double V = Values[k];
    const bool Holds = Op == "="    ? V == Bound
                       : Op == "<"  ? V < Bound
                       : Op == "<=" ? V <= Bound
                       : Op == ">"  ? V > Bound
                       : Op == ">=" ? V >= Bound
                                    : (V < Bound || V > Bound);
    if (Holds) Want.insert(static_cast<std::int32_t>(k + 1));
  }
  return Want;
}

constexpr long double NullRow = std::numeric_limits<long double>::quiet_NaN();

struct Bound {
  const char* Sql;  // the value as the statement writes it
  long double Value;
};

// A SINGLE holds 0.1 as 0.100000001490116 and 1e19 as 9999999980506447872:
// a FLOAT 0.1 or 1e19 equals neither, with an index as without, and a
// condition by either changes the rows it meets and raises nothing.
TEST_F(SearchKeyFit, AFloatAgainstASingleColumnIsComparedAsTwoDoubles) {
  const std::vector<std::string> Tables = MakeTables("XS", "SINGLE", {"0.1", "1e19", "0.5", "2", "NULL"});
  const std::vector<long double> Held = {0.1f, 1e19f, 0.5f, 2.0f, NullRow};
  const Bound Bounds[] = {{"0.1", 0.1}, {"1e19", 1e19}, {"1e300", 1e300}, {"-1e300", -1e300}, {":p", 0.1}, {"2", 2}};
  for (const std::string& Table : Tables)
    for (const Bound& B : Bounds)
      for (const char* Op : {"=", "<", "<=", ">", ">=", "<>"}) {
        const std::string Condition = std::string("V ") + Op + " " + B.Sql;
        SCOPED_TRACE(Table + ": " + Condition);
        const std::optional<double> P = std::string(B.Sql) == ":p" ? std::optional<double>(0.1) : std::nullopt;
        EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE " + Condition, P), Meets(Held, Op, B.Value));
      }
  for (const std::string& Table : Tables) {
    SCOPED_TRACE(Table);
    EXPECT_EQ(Exec("UPDATE " + Table + " SET W = W + 1 WHERE V = 0.1"), 0);
    EXPECT_EQ(Exec("UPDATE " + Table + " SET W = W + 1 WHERE V = :p", 0.1), 0);
    // The double the SINGLE holds meets its row.
    EXPECT_EQ(Exec("UPDATE " + Table + " SET W = W + 1 WHERE V = :p", static_cast<double>(0.1f)), 1);
    EXPECT_EQ(Exec("UPDATE " + Table + " SET W = W + 1 WHERE V > 0.1"), 4);
    EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE W = 1"), (Keys{2, 3, 4}));
    EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE W = 2"), (Keys{1}));
    EXPECT_EQ(Exec("DELETE FROM " + Table + " WHERE V >= 1e19"), 0);
    EXPECT_EQ(Exec("DELETE FROM " + Table + " WHERE V < 1e19 AND V > 1e18"), 1);
  }
}

// A CURRENCY holds amounts of four decimals up to 922337203685477.5807: a
// number past them lies past every amount, and one between two amounts
// between them, with an index as without; nothing raises.
TEST_F(SearchKeyFit, AValuePastCurrencysRangeLiesPastEveryAmount) {
  const std::vector<std::string> Tables =
      MakeTables("XC", "CURRENCY", {"0.1", "5", "-3", "922337203685477", "-922337203685477", "NULL"});
  const std::vector<long double> Held = {static_cast<double>(0.1L), 5,      -3, 922337203685477.0L,
                                         -922337203685477.0L,       NullRow};
  const Bound Bounds[] = {{"1e19", 1e19},
                          {"-1e19", -1e19},
                          {"9223372036854775807", 9223372036854775807.0L},
                          {"922337203685478", 922337203685478.0L},
                          {"0.1", static_cast<double>(0.1L)},
                          {"0.12345", static_cast<double>(0.12345L)},
                          {"4.99999", static_cast<double>(4.99999L)},
                          {":p", 1e19}};
  for (const std::string& Table : Tables)
    for (const Bound& B : Bounds)
      for (const char* Op : {"=", "<", "<=", ">", ">="}) {
        const std::string Condition = std::string("V ") + Op + " " + B.Sql;
        SCOPED_TRACE(Table + ": " + Condition);
        const std::optional<double> P = std::string(B.Sql) == ":p" ? std::optional<double>(1e19) : std::nullopt;
        EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE " + Condition, P), Meets(Held, Op, B.Value));
      }
  for (const std::string& Table : Tables) {
    SCOPED_TRACE(Table);
    EXPECT_EQ(Exec("UPDATE " + Table + " SET W = 1 WHERE V < 1e19"), 5);
    EXPECT_EQ(Exec("UPDATE " + Table + " SET W = 2 WHERE V = 9223372036854775807"), 0);
    EXPECT_EQ(Exec("DELETE FROM " + Table + " WHERE V > :p", 1e19), 0);
    EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE W = 1"), (Keys{1, 2, 3, 4, 5}));
  }
}

// A NaN a FLOAT column holds is ordered against no value: a bound of its
// index meets it no more than the comparison of each row does.
TEST_F(SearchKeyFit, ANaNAFloatColumnHoldsMeetsNoBound) {
  const std::vector<std::string> Tables = MakeTables("XN", "FLOAT", {"0", "1", "44", "NaN", "NULL"});
  const std::vector<long double> Held = {0, 1, 44, NullRow, NullRow};
  for (const std::string& Table : Tables)
    for (const char* Op : {"=", "<", "<=", ">", ">="})
      for (const long double B : {0.0L, 1.0L, 100.0L}) {
        const std::string Condition = std::string("V ") + Op + " " + std::to_string(static_cast<int>(B));
        SCOPED_TRACE(Table + ": " + Condition);
        EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE " + Condition), Meets(Held, Op, B));
      }
  for (const std::string& Table : Tables) {
    SCOPED_TRACE(Table);
    EXPECT_EQ(Select("SELECT K FROM " + Table + " WHERE V BETWEEN 0 AND 100"), (Keys{1, 2, 3}));
    EXPECT_EQ(Exec("UPDATE " + Table + " SET W = 1 WHERE V > 0"), 2);
  }
}

// ---- The table component -------------------------------------------------------

class TableKeyFit : public SearchKeyFit {
protected:
  // An open table component on Table, on index ByV.
  static std::unique_ptr<TQXLTable> OnIndex(const std::string& Table, const std::string& Index = "ByV") {
    auto T = std::make_unique<TQXLTable>();
    T->SetInMemory(true);
    T->SetTableName(Table);
    T->SetIndexName(Index);
    T->Open();
    return T;
  }
  static Ids Shown(TQXLTable& T) {
    Ids Found;
    for (T.First(); !T.Eof(); T.Next()) Found.push_back(T.FieldByName("K").AsInteger());
    return Found;
  }
  // The code of what Step raises; 0 when nothing.
  static std::int32_t Raised(const std::function<void()>& Step) {
    try {
      Step();
    } catch (const EQXLException& E) {
      return E.NativeError;
    } catch (const std::exception&) {
      return -1;
    }
    return 0;
  }
};

// "#44" is the integer 44, any other key the text itself.
Variant KeyValue(const std::string& Key) {
  return Key.starts_with("#") ? Variant(static_cast<std::int32_t>(std::stoi(Key.substr(1)))) : Variant(Key);
}

// On an integer index a text is compared with each row's number as two
// texts ("44" lies after "254" and before "abc"; a NULL before every text):
// FindKey, GotoKey and FindNearest stand where that comparison says, SetRange
// shows the rows it puts inside the range, in the index's order, and
// nothing raises.
TEST_F(TableKeyFit, ATextOnAnIntegerIndexIsComparedAsText) {
  MakeTables("TI", "INTEGER", {"0", "1", "44", "254", "255", "NULL"});
  const std::string Past = "99999999999999999999";
  struct Find {
    std::string Key;
    std::optional<std::int32_t> Found;  // K of the row found; none: not found
  };
  const Find Finds[] = {
      {"abc", std::nullopt}, {"1.5", std::nullopt}, {"44", 3}, {"044", std::nullopt}, {Past, std::nullopt}, {"255", 5},
  };
  // In the index's order the first row at or after the key: in a
  // descending one a row whose text is not greater. The ascending index
  // holds NULL, 0, 1, 44, 254, 255 (K 6, 1 to 5), the descending one 255,
  // 254, 44, 1, 0, NULL.
  struct Nearest {
    std::string Key;
    std::int32_t Ascending, Descending;
  };
  const Nearest Nearests[] = {
      {"abc", 5, 5},  // none lies after it in ascending order: the last row
      {"3", 3, 5},
      {"1", 2, 2},
      {"25", 3, 2},
  };
  // From Low to High in the column's order (bounds the other way round on
  // the descending index), the rows in ascending order.
  struct Range {
    std::string Low, High;
    Ids Rows;
  };
  const Range Ranges[] = {
      {"1", "abc", {2, 3, 4, 5}}, {"2", "3", {4, 5}}, {"#1", "3", {2, 4, 5}},
      {"0", "#44", {1, 2, 3}},    {"abc", "zzz", {}}, {Past, Past, {}},
  };
  for (const bool Descending : {false, true}) {
    SCOPED_TRACE(Descending ? "descending" : "ascending");
    std::unique_ptr<TQXLTable> T = OnIndex(Descending ? "TID" : "TIA");
    for (const Find& F : Finds) {
      SCOPED_TRACE(F.Key);
      T->First();
      const std::int32_t Before = T->FieldByName("K").AsInteger();
      bool Found = false;
      EXPECT_EQ(Raised([&] { Found = T->FindKey({Variant(F.Key)}); }), 0);
      EXPECT_EQ(Found, F.Found.has_value());
      EXPECT_EQ(T->FieldByName("K").AsInteger(), F.Found.value_or(Before));
      // Locate compares alike.
      EXPECT_EQ(T->Locate("V", {Variant(F.Key)}, TLocateOptions{}), F.Found.has_value());
      // The key state's field takes the text as given.
      T->First();
      T->SetKey();
      T->FieldByName("V").SetAsString(F.Key);
      EXPECT_EQ(Raised([&] { Found = T->GotoKey(); }), 0);
      EXPECT_EQ(Found, F.Found.has_value());
    }
    for (const Nearest& N : Nearests) {
      SCOPED_TRACE(N.Key);
      T->First();
      EXPECT_EQ(Raised([&] { T->FindNearest({Variant(N.Key)}); }), 0);
      EXPECT_EQ(T->FieldByName("K").AsInteger(), Descending ? N.Descending : N.Ascending);
    }
    for (const Range& R : Ranges) {
      SCOPED_TRACE(R.Low + " to " + R.High);
      const Variant Low = KeyValue(R.Low), High = KeyValue(R.High);
      EXPECT_EQ(Raised([&] { Descending ? T->SetRange({High}, {Low}) : T->SetRange({Low}, {High}); }), 0);
      Ids Want = R.Rows;
      if (Descending) std::reverse(Want.begin(), Want.end());
      EXPECT_EQ(Shown(*T), Want);
      EXPECT_EQ(T->RecordCount(), static_cast<std::int64_t>(Want.size()));
      // A key search inside the range meets only its rows.
      EXPECT_EQ(T->FindKey({Variant("44")}), std::find(Want.begin(), Want.end(), 3) != Want.end());
      T->CancelRange();
      EXPECT_EQ(T->RecordCount(), 6);
    }
  }
}

// A detail whose master field is a text follows its master's value compared
// as text with the detail's integer index; one index column before it is
// searched through the index.
TEST_F(TableKeyFit, ADetailFollowsATextMasterOnAnIntegerIndex) {
  Exec("CREATE TABLE TM (K INTEGER, G INTEGER, V VARCHAR(20))");
  FTables.push_back("TM");
  Exec(
      "INSERT INTO TM (K, G, V) VALUES (1, 1, '44'), (2, 1, 'abc'), (3, 2, '1'), (4, 1, '044'), "
      "(5, 2, '99999999999999999999')");
  Exec("CREATE TABLE TD (K INTEGER, G INTEGER, V INTEGER)");
  FTables.push_back("TD");
  Exec("INSERT INTO TD (K, G, V) VALUES (1, 1, 44), (2, 2, 1), (3, 1, 1), (4, 2, 44), (5, 1, 44)");
  Exec("CREATE INDEX ByV ON TD (V)");
  Exec("CREATE INDEX ByGV ON TD (G, V)");
  auto Master = std::make_unique<TQXLTable>();
  Master->SetInMemory(true);
  Master->SetTableName("TM");
  Master->Open();
  TDataSource Source;
  Source.SetDataSet(Master.get());
  struct Case {
    const char* Index;
    const char* MasterFields;
    std::vector<Ids> Shown;  // for each master row in turn
  };
  const Case Cases[] = {
      {"ByV", "V", {{1, 4, 5}, {}, {2, 3}, {}, {}}},
      {"ByGV", "G;V", {{1, 5}, {}, {2}, {}, {}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Index);
    std::unique_ptr<TQXLTable> Detail = OnIndex("TD", C.Index);
    Detail->SetMasterFields(C.MasterFields);
    EXPECT_EQ(Raised([&] { Detail->SetMasterSource(&Source); }), 0);
    std::size_t Row = 0;
    for (Master->First(); !Master->Eof(); Master->Next(), ++Row) {
      SCOPED_TRACE(Master->FieldByName("V").AsString());
      ASSERT_LT(Row, C.Shown.size());
      Ids Got;
      EXPECT_EQ(Raised([&] { Got = Shown(*Detail); }), 0);
      std::sort(Got.begin(), Got.end());
      EXPECT_EQ(Got, C.Shown[Row]);
    }
    Detail->SetMasterSource(nullptr);
  }
}

// Float and CURRENCY indexes searched through the table component meet the
// values as given: a FLOAT 0.1 is not the SINGLE 0.1, and a value past
// CURRENCY's range lies past every amount.
TEST_F(TableKeyFit, FloatAndCurrencyKeysMeetTheValuesAsGiven) {
  MakeTables("FS", "SINGLE", {"0.1", "0.5", "2"});
  MakeTables("FC", "CURRENCY", {"0.1", "5", "-3"});
  for (const char* Suffix : {"A", "D"}) {
    SCOPED_TRACE(Suffix);
    const bool Descending = std::string(Suffix) == "D";
    const auto Between = [Descending](TQXLTable& T, double Low, double High) {
      Descending ? T.SetRange({Variant(High)}, {Variant(Low)}) : T.SetRange({Variant(Low)}, {Variant(High)});
    };
    std::unique_ptr<TQXLTable> S = OnIndex(std::string("FS") + Suffix);
    EXPECT_FALSE(S->FindKey({Variant(0.1)}));
    EXPECT_TRUE(S->FindKey({Variant(static_cast<double>(0.1f))}));
    EXPECT_EQ(S->FieldByName("K").AsInteger(), 1);
    Between(*S, 0.1, 2.0);
    EXPECT_EQ(S->RecordCount(), 3);
    Between(*S, 0.100000002, 1.0);
    EXPECT_EQ(Shown(*S), (Ids{2}));
    S->CancelRange();
    std::unique_ptr<TQXLTable> C = OnIndex(std::string("FC") + Suffix);
    bool Found = true;
    EXPECT_EQ(Raised([&] { Found = C->FindKey({Variant(1e19)}); }), 0);
    EXPECT_FALSE(Found);
    EXPECT_EQ(Raised([&] { Between(*C, -1e19, 1e19); }), 0);
    EXPECT_EQ(C->RecordCount(), 3);
    EXPECT_EQ(Raised([&] { Between(*C, 1e19, 2e19); }), 0);
    EXPECT_EQ(C->RecordCount(), 0);
    C->CancelRange();
    C->First();
    C->FindNearest({Variant(4.99999)});
    EXPECT_EQ(C->FieldByName("K").AsInteger(), Descending ? 1 : 2);
  }
}

}  // namespace search_key_fit_test
