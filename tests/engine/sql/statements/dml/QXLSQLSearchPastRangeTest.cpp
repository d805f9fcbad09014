// A search value that an integer column cannot hold (one past either end, a
// float between two whole numbers) finds exactly the rows that meet the
// condition, with an index on the column as without: never the rows holding
// the value cut to the column's width. Each integer type, on the database
// file and in memory, through literals, parameters and the table
// component's key searches, Locate and ranges; auto-increment keys; UPDATE
// and DELETE by such a key change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local tables beside these.
namespace search_past_range_test {

struct IntegerType {
  const char* Name;
  std::int64_t Min;
  std::int64_t Max;
};

const IntegerType Types[] = {
    {"SHORTINT", -128, 127},
    {"BYTE", 0, 255},
    {"SMALLINT", -32768, 32767},
    {"WORD", 0, 65535},
    {"INTEGER", -2147483647 - 1, 2147483647},
    {"CARDINAL", 0, 4294967295},
};

struct Place {
  const char* Prefix;  // before a table's name in SQL
  const char* Database;
};

const Place Places[] = {{"", "Db"}, {"MEMORY ", "MEMORY"}};

// A search value: Whole, or Whole + 0.5 when Half.
struct Value {
  std::int64_t Whole;
  bool Half = false;

  std::string Sql() const {
    if (!Half) return std::to_string(Whole);
    // Whole + 0.5 written out: -1 + 0.5 is "-0.5".
    return Whole >= 0 ? std::to_string(Whole) + ".5" : "-" + std::to_string(-(Whole + 1)) + ".5";
  }
  double AsFloat() const { return static_cast<double>(Whole) + (Half ? 0.5 : 0.0); }
};

// One comparison of the column with a value.
struct Term {
  const char* Op;
  Value Bound;

  // Whether a row holding V meets it.
  bool Meets(std::int64_t V) const {
    const std::string op = Op;
    const std::int64_t w = Bound.Whole;
    if (!Bound.Half) {
      if (op == "=") return V == w;
      if (op == "<>") return V != w;
      if (op == "<") return V < w;
      if (op == "<=") return V <= w;
      if (op == ">") return V > w;
      return V >= w;
    }
    // An integer lies on one side of w + 0.5.
    if (op == "=") return false;
    if (op == "<>") return true;
    if (op == "<" || op == "<=") return V <= w;
    return V > w;
  }
};

using Condition = std::vector<Term>;  // the terms joined by AND

std::string ConditionText(const Condition& C, const char* Column, bool AsParameters) {
  std::string Text;
  for (std::size_t i = 0; i < C.size(); ++i) {
    if (i > 0) Text += " AND ";
    Text += std::string(Column) + " " + C[i].Op + " " + (AsParameters ? ":p" + std::to_string(i) : C[i].Bound.Sql());
  }
  return Text;
}

// The rows of each table: K 1 to 7, V at both ends of the type and where a
// value past an end lands when cut to the type's width, and a NULL.
std::vector<std::optional<std::int64_t>> RowValues(const IntegerType& T) {
  return {T.Min, T.Min + 1, T.Min + 44, T.Max - 44, T.Max - 1, T.Max, std::nullopt};
}

// Values past the ends: their cuts are Min, Min + 44, Max and Max - 44.
std::vector<Value> PastValues(const IntegerType& T) { return {{T.Max + 1}, {T.Max + 45}, {T.Min - 1}, {T.Min - 45}}; }

// The conditions every type is searched with.
std::vector<Condition> Conditions(const IntegerType& T) {
  std::vector<Condition> List;
  for (const Value& P : PastValues(T))
    for (const char* Op : {"=", "<>", "<", "<=", ">", ">="}) List.push_back({{Op, P}});
  // Ranges over an end.
  List.push_back({{">=", {T.Min + 1}}, {"<=", {T.Max + 1}}});
  List.push_back({{">", {T.Min - 1}}, {"<", {T.Min + 44}}});
  List.push_back({{">=", {T.Max - 1}}, {"<", {T.Max + 45}}});
  List.push_back({{">", {T.Max + 1}}, {"<", {T.Max + 45}}});
  // Inside the range, as before.
  for (const char* Op : {"=", "<", ">="}) List.push_back({{Op, {T.Max - 1}}});
  List.push_back({{"<=", {T.Min + 44}}, {">", {T.Min}}});
  // Floats past the ends and between two whole numbers.
  for (const Value& F : {Value{T.Max, true}, Value{T.Min - 1, true}, Value{T.Min + 1, true}})
    for (const char* Op : {"=", "<", "<=", ">", ">="}) List.push_back({{Op, F}});
  return List;
}

class SqlSearchPastRange : public qxl::testsupport::SqlRunFixture {
protected:
  using Keys = std::set<std::int32_t>;

  // The K of each row of Table meeting C, read with a query: the values
  // written into the text or given as parameters.
  Keys Select(const Place& E, const std::string& Table, const Condition& C, bool AsParameters,
              const char* Column = "V") {
    TQXLQuery Query;
    Query.SetDatabaseName(E.Database);
    Query.SQL().Add("SELECT K FROM " + std::string(E.Prefix) + Table + " WHERE " +
                    ConditionText(C, Column, AsParameters));
    for (std::size_t i = 0; AsParameters && i < C.size(); ++i) {
      TParam& P = Query.ParamByName("p" + std::to_string(i));
      if (C[i].Bound.Half)
        P.SetAsFloat(C[i].Bound.AsFloat());
      else
        P.SetAsLargeInt(C[i].Bound.Whole);
    }
    Query.Open();
    Keys Found;
    for (Query.First(); !Query.Eof(); Query.Next()) Found.insert(Query.FieldByName("K").AsInteger());
    return Found;
  }

  static Keys Expected(const std::vector<std::optional<std::int64_t>>& Values, const Condition& C) {
    Keys Found;
    for (std::size_t k = 0; k < Values.size(); ++k) {
      if (!Values[k]) continue;
      bool Meets = true;
      for (const Term& T : C) Meets = Meets && T.Meets(*Values[k]);
      if (Meets) Found.insert(static_cast<std::int32_t>(k + 1));
    }
    return Found;
  }

  // Tables X (indexed on V) and Y (not) of type T holding RowValues.
  void MakeTables(const Place& E, const IntegerType& T, const std::string& X, const std::string& Y) {
    for (const std::string& Name : {X, Y}) {
      Run("CREATE TABLE " + std::string(E.Prefix) + Name + " (K INTEGER, V " + T.Name + ")");
      std::int32_t K = 0;
      for (const std::optional<std::int64_t>& V : RowValues(T))
        Run("INSERT INTO " + std::string(E.Prefix) + Name + " (K, V) VALUES (" + std::to_string(++K) + ", " +
            (V ? std::to_string(*V) : "NULL") + ")");
    }
    Run("CREATE INDEX ByV ON " + std::string(E.Prefix) + X + " (V)");
  }

  std::unique_ptr<TQXLTable> OpenTable(const Place& E, const std::string& Name, const std::string& Index) {
    auto T = std::make_unique<TQXLTable>();
    T->SetDatabaseName(E.Database);
    T->SetTableName(Name);
    if (!Index.empty()) T->SetIndexName(Index);
    T->Open();
    return T;
  }
};

TEST_F(SqlSearchPastRange, ConditionsFindTheSameRowsWithAndWithoutAnIndex) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string X = "X" + std::to_string(++n), Y = "Y" + std::to_string(n);
      MakeTables(E, T, X, Y);
      for (const Condition& C : Conditions(T))
        for (const bool AsParameters : {false, true}) {
          SCOPED_TRACE(ConditionText(C, "V", false) + (AsParameters ? " as parameters" : ""));
          const Keys Want = Expected(RowValues(T), C);
          EXPECT_EQ(Select(E, X, C, AsParameters), Want);
          EXPECT_EQ(Select(E, Y, C, AsParameters), Want);
        }
    }
}

// The K of the current row of T; 0 when it shows none.
std::int32_t CurrentKey(TQXLTable& T) { return T.Eof() && T.Bof() ? 0 : T.FieldByName("K").AsInteger(); }

// The K of each row T shows.
std::set<std::int32_t> ShownKeys(TQXLTable& T) {
  std::set<std::int32_t> Keys;
  for (T.First(); !T.Eof(); T.Next()) Keys.insert(T.FieldByName("K").AsInteger());
  return Keys;
}

Variant AsVariant(const Value& V) { return V.Half ? Variant(V.AsFloat()) : Variant(V.Whole); }

// The table component's key searches, nearest searches, Locate and ranges
// on X's index over V, given the values as key values and through the key
// state's field.
TEST_F(SqlSearchPastRange, KeySearchesLocateAndRangesMeetTheValueAsGiven) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string X = "X" + std::to_string(++n), Y = "Y" + std::to_string(n);
      MakeTables(E, T, X, Y);
      std::unique_ptr<TQXLTable> Indexed = OpenTable(E, X, "ByV");
      std::unique_ptr<TQXLTable> Physical = OpenTable(E, X, "");
      std::unique_ptr<TQXLTable> Plain = OpenTable(E, Y, "");
      std::vector<Value> Searched = PastValues(T);
      Searched.push_back({T.Min + 1, true});
      for (const Value& P : Searched) {
        SCOPED_TRACE(P.Sql());
        // Not found, and the component stays on its row.
        Indexed->Last();
        EXPECT_FALSE(Indexed->FindKey({AsVariant(P)}));
        EXPECT_EQ(CurrentKey(*Indexed), 6);
        Indexed->SetKey();
        Indexed->FieldByName("V").SetAsVariant(AsVariant(P));
        EXPECT_FALSE(Indexed->GotoKey());
        EXPECT_EQ(CurrentKey(*Indexed), 6);
        for (TQXLTable* Searcher : {Indexed.get(), Physical.get(), Plain.get()})
          EXPECT_FALSE(Searcher->Locate("V", {AsVariant(P)}, TLocateOptions{}));
        // The first row after the value in the index's order, the last row
        // when there is none; never the NULL row, which lies before them all.
        const std::int32_t Nearest = P.Half ? 3 : P.Whole > T.Max ? 6 : 1;
        Indexed->First();
        Indexed->FindNearest({AsVariant(P)});
        EXPECT_EQ(CurrentKey(*Indexed), Nearest);
        Indexed->First();
        Indexed->SetKey();
        Indexed->FieldByName("V").SetAsVariant(AsVariant(P));
        Indexed->GotoNearest();
        EXPECT_EQ(CurrentKey(*Indexed), Nearest);
      }
      struct Range {
        Value Low, High;
        std::set<std::int32_t> Keys;
      };
      const Range Ranges[] = {
          {{T.Max - 1}, {T.Max + 1}, {5, 6}},
          {{T.Min - 1}, {T.Min + 1}, {1, 2}},
          {{T.Max + 1}, {T.Max + 45}, {}},
          {{T.Min - 45}, {T.Min - 1}, {}},
          {{T.Min - 1}, {T.Max + 1}, {1, 2, 3, 4, 5, 6}},
          {{T.Min, true}, {T.Max - 1, true}, {2, 3, 4, 5}},
      };
      for (const Range& R : Ranges) {
        SCOPED_TRACE(R.Low.Sql() + " to " + R.High.Sql());
        Indexed->SetRange({AsVariant(R.Low)}, {AsVariant(R.High)});
        EXPECT_EQ(ShownKeys(*Indexed), R.Keys);
        Indexed->CancelRange();
        Indexed->SetRangeStart();
        Indexed->FieldByName("V").SetAsVariant(AsVariant(R.Low));
        Indexed->SetRangeEnd();
        Indexed->FieldByName("V").SetAsVariant(AsVariant(R.High));
        Indexed->ApplyRange();
        EXPECT_EQ(ShownKeys(*Indexed), R.Keys);
        Indexed->CancelRange();
      }
      // A bound left out of the range by KeyExclusive stays out when its
      // value lies past the column's end.
      Indexed->SetRangeStart();
      Indexed->FieldByName("V").SetAsVariant(AsVariant({T.Min - 1}));
      Indexed->SetKeyExclusive(true);
      Indexed->SetRangeEnd();
      Indexed->FieldByName("V").SetAsVariant(AsVariant({T.Max + 1}));
      Indexed->SetKeyExclusive(true);
      Indexed->ApplyRange();
      EXPECT_EQ(ShownKeys(*Indexed), (std::set<std::int32_t>{1, 2, 3, 4, 5, 6}));
      Indexed->CancelRange();
    }
}

// A detail table on X's index over V shows the rows of its master's value:
// none for a value V cannot hold, whether the detail is opened while the
// master stands on it or the master moves onto it.
TEST_F(SqlSearchPastRange, ADetailShowsNoRowForAMasterValueItsFieldCannotHold) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types) {
      SCOPED_TRACE(std::string(E.Database) + " " + T.Name);
      const std::string X = "X" + std::to_string(++n), Y = "Y" + std::to_string(n);
      MakeTables(E, T, X, Y);
      const std::string M = std::string(E.Prefix) + "M" + std::to_string(n);
      Run("CREATE TABLE " + M + " (K INTEGER, MV LARGEINT)");
      // The master's values and the K of the detail's row holding each: the
      // values past the ends hold none, though cut to V's width they are
      // Min, Min + 44 and Max.
      const std::pair<std::int64_t, Keys> Masters[] = {
          {T.Max + 1, {}}, {T.Max + 45, {}}, {T.Min - 1, {}}, {T.Max, {6}}, {T.Min + 44, {3}}};
      std::int32_t K = 0;
      for (const auto& [Value, Rows] : Masters)
        Run("INSERT INTO " + M + " (K, MV) VALUES (" + std::to_string(++K) + ", " + std::to_string(Value) + ")");
      std::unique_ptr<TQXLTable> Master = OpenTable(E, "M" + std::to_string(n), "");
      TDataSource Source;
      Source.SetDataSet(Master.get());
      for (std::int32_t Row = 1; Row <= K; ++Row) {
        const Keys& Want = Masters[Row - 1].second;
        SCOPED_TRACE(Masters[Row - 1].first);
        Master->First();
        for (std::int32_t Step = 1; Step < Row; ++Step) Master->Next();
        // Opened while the master stands on the value.
        auto Detail = std::make_unique<TQXLTable>();
        Detail->SetDatabaseName(E.Database);
        Detail->SetTableName(X);
        Detail->SetIndexName("ByV");
        Detail->SetMasterFields("MV");
        Detail->SetMasterSource(&Source);
        Detail->Open();
        EXPECT_EQ(ShownKeys(*Detail), Want);
        // Moved onto it from a value the detail holds.
        Master->Last();
        ASSERT_EQ(ShownKeys(*Detail), (Keys{3}));
        Master->First();
        for (std::int32_t Step = 1; Step < Row; ++Step) Master->Next();
        EXPECT_EQ(ShownKeys(*Detail), Want);
      }
    }
}

// A key column of every integer type and every auto-increment variant: a
// query by a key past its range finds no row, and UPDATE and DELETE by it
// change nothing and are no error.
TEST_F(SqlSearchPastRange, ChangesByAKeyPastTheRangeChangeNothing) {
  std::int32_t n = 0;
  for (const Place& E : Places)
    for (const IntegerType& T : Types)
      for (const bool Autoinc : {false, true}) {
        const std::string Type = Autoinc ? "AUTOINC(" + std::string(T.Name) + ")" : T.Name;
        SCOPED_TRACE(std::string(E.Database) + " " + Type);
        const std::string Z = std::string(E.Prefix) + "Z" + std::to_string(++n);
        Run("CREATE TABLE " + Z + " (K INTEGER, Id " + Type + ", T VARCHAR(10), PRIMARY KEY (Id))");
        std::vector<std::optional<std::int64_t>> Values = RowValues(T);
        Values.pop_back();  // a key is never NULL
        std::int32_t K = 0;
        for (const std::optional<std::int64_t>& V : Values)
          Run("INSERT INTO " + Z + " (K, Id, T) VALUES (" + std::to_string(++K) + ", " + std::to_string(*V) +
              ", 'kept')");
        std::vector<Value> Pasts = PastValues(T);
        // Cut to 32 bits, one more than a CARDINAL holds is 1.
        Pasts.push_back({T.Max + 2 - T.Min});
        for (const Value& P : Pasts) {
          SCOPED_TRACE(P.Sql());
          for (const char* Op : {"=", "<", ">", ">=", "<="})
            for (const bool AsParameters : {false, true}) {
              const Condition C = {{Op, P}};
              EXPECT_EQ(Select(E, "Z" + std::to_string(n), C, AsParameters, "Id"), Expected(Values, C))
                  << Op << (AsParameters ? " as a parameter" : "");
            }
          EXPECT_EQ(Run("UPDATE " + Z + " SET T = 'changed' WHERE Id = " + P.Sql()), 0);
          EXPECT_EQ(Run("DELETE FROM " + Z + " WHERE Id = " + P.Sql()), 0);
          EXPECT_EQ(Run("UPDATE " + Z + " SET T = 'changed' WHERE Id > " + P.Sql() + " AND Id < " + P.Sql()), 0);
        }
        // Every row is there, unchanged.
        TQXLQuery Query;
        Query.SetDatabaseName(E.Database);
        Query.SQL().Add("SELECT K FROM " + Z + " WHERE T = 'kept'");
        Query.Open();
        Keys Kept;
        for (Query.First(); !Query.Eof(); Query.Next()) Kept.insert(Query.FieldByName("K").AsInteger());
        EXPECT_EQ(Kept, (Keys{1, 2, 3, 4, 5, 6}));
      }
}

}  // namespace search_past_range_test
