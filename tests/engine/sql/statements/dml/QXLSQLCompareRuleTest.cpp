// Every pair of column types through every form a condition takes (a
// comparison, BETWEEN, IN with a list and with a subquery, EXISTS, joins
// both ways and LEFT, UPDATE and DELETE, and the table component's Locate,
// FindKey, FindNearest and SetRange), with no index, an ascending and a
// descending one, against an oracle written here from the rule as the
// README states it: NULL meets nothing, a NaN nothing but "<>", a number
// against a text as two texts, two numbers of one type by their values, an
// integer or a CURRENCY against a float in that float type, two floats and
// every other pair of numbers by their values, a BOOLEAN as the number 1 or
// 0, DATE, TIME and TIMESTAMP against each other as two date-times (a TIME
// on the missing date, before every day) and against a number by their own
// number. The rows are read back from the tables, so the oracle judges the
// values as stored. Nothing may raise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "tests/support/SweepSpread.h"

using namespace qxl;

// Named: the unity build puts other tests' file-local names beside these.
namespace compare_rule_test {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A value as the oracle sees it. Class: 'I' an integer, 'S', 'D', 'E' the
// floats by width, 'C' CURRENCY, 'T' text, 'd' a date or a time (its day or
// millisecond of the day), 's' a TIMESTAMP (its days and fraction of a
// day), 'B' a BOOLEAN (1 or 0). A date kind holds its date-time too.
struct TValue {
  enum TKind { Null, NotANumber, Number, Text } Kind = Null;
  long double X = 0;
  char Class = 'I';
  std::string Chars;
  std::pair<std::int64_t, std::int64_t> DateTime{0, 0};
};

enum class TOrder { Lower, Equal, Greater, Unknown, Unordered };

template <typename T>
TOrder OrderOf(const T& A, const T& B) {
  return A < B ? TOrder::Lower : B < A ? TOrder::Greater : TOrder::Equal;
}

long double InFloat(long double X, char Class) {
  return Class == 'S' ? static_cast<float>(X) : Class == 'D' ? static_cast<double>(X) : X;
}

bool IsFloat(char Class) { return Class == 'S' || Class == 'D' || Class == 'E'; }

bool IsDateKind(char Class) { return Class == 'd' || Class == 's'; }

// A number as the engine writes it, for its comparison with a text.
std::string TextOf(const TValue& V) {
  if (V.Class == 'T') return V.Chars;
  if (V.Class == 'B') return V.X != 0 ? "True" : "False";
  if (V.Class == 'I') return std::to_string(static_cast<std::int64_t>(V.X));
  if (V.Class == 'C') return platform::CurrToStr(static_cast<double>(V.X));
  return platform::FloatToStr(V.X);
}

// The rule, as the README says it.
TOrder Rule(const TValue& A, const TValue& B) {
  if (A.Kind == TValue::Null || B.Kind == TValue::Null) return TOrder::Unknown;
  if (A.Kind == TValue::NotANumber || B.Kind == TValue::NotANumber) return TOrder::Unordered;
  if (A.Class == 'T' || B.Class == 'T') return OrderOf(TextOf(A), TextOf(B));
  if (IsDateKind(A.Class) && IsDateKind(B.Class)) return OrderOf(A.DateTime, B.DateTime);
  if (IsDateKind(A.Class) || IsDateKind(B.Class)) return OrderOf(A.X, B.X);
  if (A.Class != B.Class && (IsFloat(A.Class) != IsFloat(B.Class))) {
    const char Float = IsFloat(A.Class) ? A.Class : B.Class;
    return OrderOf(InFloat(A.X, Float), InFloat(B.X, Float));
  }
  return OrderOf(A.X, B.X);
}

// A column compared with a text constant is judged in two-valued logic, a
// NULL lying before every text (the parser's NULL logic for such a pair).
TOrder AgainstConstant(const TValue& Column, const TValue& Constant) {
  if (Constant.Class == 'T' && Column.Kind == TValue::Null) return TOrder::Lower;
  return Rule(Column, Constant);
}

bool Holds(const std::string& Op, TOrder O) {
  if (O == TOrder::Unknown) return false;
  if (O == TOrder::Unordered) return Op == "<>";
  if (Op == "=") return O == TOrder::Equal;
  if (Op == "<>") return O != TOrder::Equal;
  if (Op == "<") return O == TOrder::Lower;
  if (Op == "<=") return O != TOrder::Greater;
  if (Op == ">") return O == TOrder::Greater;
  return O != TOrder::Lower;  // ">="
}

struct TColumnType {
  const char* Sql;
  char Class;
  std::vector<std::string> Rows;  // literals; "NaN" is given through a float parameter
};

// Each type's edges, a NULL, a NaN where it holds one, and values the
// others share.
const std::vector<TColumnType>& ColumnTypes() {
  static const std::vector<TColumnType> Types = {
      {"SHORTINT", 'I', {"-128", "127", "-1", "0", "1", "44", "NULL"}},
      {"SMALLINT", 'I', {"-32768", "32767", "-1", "0", "1", "44", "255", "256", "NULL"}},
      {"INTEGER", 'I', {"-2147483648", "2147483647", "-1", "0", "44", "255", "16777217", "NULL"}},
      {"LARGEINT",
       'I',
       {"-9223372036854775807 - 1", "9223372036854775807", "9223372036854775806", "-1", "0", "44", "255", "NULL"}},
      {"BYTE", 'I', {"0", "1", "44", "254", "255", "NULL"}},
      {"WORD", 'I', {"0", "1", "44", "255", "65535", "NULL"}},
      {"CARDINAL", 'I', {"0", "1", "44", "255", "2147483648", "4294967295", "NULL"}},
      {"AUTOINC", 'I', {"-1", "1", "44", "255", "2147483647"}},
      {"SINGLE", 'S', {"-1", "0", "0.1", "1.5", "44", "255", "2147483648.0", "1e19", "3.4e38", "NULL", "NaN"}},
      {"FLOAT", 'D', {"-1", "0", "0.1", "1.5", "44", "255", "9223372036854775808.0", "1e300", "-1e300", "NULL", "NaN"}},
      {"EXTENDED", 'E', {"-1", "0", "0.1", "1.5", "44", "255", "9223372036854775807", "1e19", "NULL", "NaN"}},
      {"CURRENCY", 'C', {"-922337203685477", "922337203685477", "-1", "0", "0.1", "1.5", "44", "255", "NULL"}},
      {"VARCHAR(20)",
       'T',
       {"'50'", "'254'", "'1.5'", "'44'", "'0'", "'-1'", "'zzz'", "'65535'", "'1'", "'255'", "NULL"}},
      {"DATE", 'd', {"'0001-01-01'", "'2000-02-29'", "'9999-12-31'", "NULL"}},
      {"TIME", 'd', {"'00:00:00.001'", "'00:00:00.044'", "'00:00:00.255'", "'23:59:59.999'", "NULL"}},
      // Days 0 to 255 at midnight and later, as a number gives them.
      {"TIMESTAMP", 's', {"0.5", "1.0", "1.5", "44.0", "44.25", "255.0", "NULL"}},
      {"BOOLEAN", 'B', {"TRUE", "FALSE", "NULL"}},
  };
  return Types;
}

// The constants a column is compared with, as literals (or the NaN
// parameter) and as the oracle's values.
struct TConstant {
  std::string Sql;
  TValue Value;
};

TValue Integer(long double X) { return {TValue::Number, X, 'I', {}}; }
TValue Double(long double X) { return {TValue::Number, static_cast<double>(X), 'D', {}}; }
TValue Text(const std::string& S) { return {TValue::Text, 0, 'T', S}; }

const std::vector<TConstant>& Constants() {
  static const std::vector<TConstant> List = {
      {"0", Integer(0)},
      {"-1", Integer(-1)},
      {"44", Integer(44)},
      {"256", Integer(256)},
      {"2147483648", Integer(2147483648.0L)},
      {"9223372036854775807", Integer(9223372036854775807.0L)},
      {"0.1", Double(0.1)},
      {"1.5", Double(1.5)},
      {"1e19", Double(1e19)},
      {"9223372036854775808.0", Double(9223372036854775808.0L)},
      {"-1e300", Double(-1e300)},
      {"'44'", Text("44")},
      {"'1.5'", Text("1.5")},
      {"'zzz'", Text("zzz")},
      {":p", {TValue::NotANumber, 0, 'D', {}}},
  };
  return List;
}

const char* const Variants[] = {"", "A", "D"};  // no index, ascending, descending

// Whether the rule compares values of the two types: a date kind with
// another and with a number other than CURRENCY (which has no common type
// with it, and is refused alike on every path), a BOOLEAN with a text and
// every number but CURRENCY. (A text against a date is read as a date, and
// refused alike on every path where it reads as none.)
bool Compared(char A, char B) {
  if (IsDateKind(A) && IsDateKind(B)) return true;
  if (IsDateKind(A) || IsDateKind(B)) {
    const char Other = IsDateKind(A) ? B : A;
    return Other != 'T' && Other != 'C' && Other != 'B';
  }
  if (A == 'B' || B == 'B') return (A == 'B' ? B : A) != 'C';
  return true;
}

// Which steps of a sweep over every column type and index variant run:
// every one where the code under test is optimised; under the sanitizers,
// the first type of each class once, the variants taken in turn.
bool StepTaken(std::size_t TypeNo, std::size_t VariantNo) {
  if (!testsupport::SweepSpread()) return true;
  const auto& Types = ColumnTypes();
  std::size_t ClassNo = 0;
  for (std::size_t t = 0; t < TypeNo; ++t) {
    if (Types[t].Class == Types[TypeNo].Class) return false;
    bool First = true;
    for (std::size_t u = 0; u < t; ++u) First = First && Types[u].Class != Types[t].Class;
    ClassNo += First ? 1 : 0;
  }
  return VariantNo == ClassNo % std::size(Variants);
}

using Keys = std::multiset<std::int64_t>;

class SqlCompareRule : public ::testing::Test {
protected:
  SqlCompareRule() { RegisterSQLExpressions(); }

  // Runs Sql on the database in memory with the parameter p, when it has
  // one, a NaN; the rows it affected.
  std::int64_t Run(const std::string& Sql) {
    TQXLQuery Query;
    Prepare(Query, Sql);
    Query.ExecSQL();
    return Query.RowsAffected();
  }

  // The first two columns of each row of Sql, a NULL as -1.
  std::multiset<std::pair<std::int64_t, std::int64_t>> Pairs(const std::string& Sql) {
    TQXLQuery Query;
    Prepare(Query, Sql);
    Query.Open();
    std::multiset<std::pair<std::int64_t, std::int64_t>> Found;
    const auto Read = [&](std::int32_t No) -> std::int64_t {
      if (No >= Query.FieldCount() || Query.Fields(No).IsNull()) return -1;
      TQXLVariant Value;
      Query.Fields(No).GetValue(Value);
      return Value.GetAsInt64();
    };
    for (Query.First(); !Query.Eof(); Query.Next()) Found.insert({Read(0), Read(1)});
    return Found;
  }

  Keys Select(const std::string& Sql) {
    Keys Found;
    for (const auto& [K, Unused] : Pairs(Sql)) Found.insert(K);
    return Found;
  }

  // Table Name (K, V of Type, W) holding Rows with K from 1, indexed on V as
  // Variant says; the values as stored.
  std::map<std::int64_t, TValue> MakeTable(const std::string& Name, const TColumnType& Type, const char* Variant) {
    Run("CREATE TABLE MEMORY " + Name + " (K INTEGER, V " + Type.Sql + ", W INTEGER)");
    std::int64_t K = 0;
    for (const std::string& Row : Type.Rows)
      Run("INSERT INTO MEMORY " + Name + " (K, V, W) VALUES (" + std::to_string(++K) + ", " +
          (Row == "NaN" ? ":p" : Row) + ", 0)");
    if (*Variant) Run("CREATE INDEX ByV ON MEMORY " + Name + " (V" + (*Variant == 'D' ? " DESC" : "") + ")");
    return Stored(Name, Type.Class);
  }

  // Step(Type, Variant, Name, Rows) on a table Prefix<step no> made for each
  // column type and index variant the sweep takes; it may drop the table.
  template <typename TStep>
  void ForEachTakenTable(const char* Prefix, TStep&& Step) {
    const auto& Types = ColumnTypes();
    int No = 0;
    for (std::size_t t = 0; t < Types.size(); ++t)
      for (std::size_t v = 0; v < std::size(Variants); ++v) {
        ++No;
        if (!StepTaken(t, v)) continue;
        const std::string Name = Prefix + std::to_string(No);
        Step(Types[t], Variants[v], Name, MakeTable(Name, Types[t], Variants[v]));
      }
  }

  std::map<std::int64_t, TValue> Stored(const std::string& Name, char Class) {
    TQXLQuery Query;
    Prepare(Query, "SELECT K, V FROM MEMORY " + Name);
    Query.Open();
    std::map<std::int64_t, TValue> Values;
    for (Query.First(); !Query.Eof(); Query.Next()) {
      TValue V;
      V.Class = Class;
      TQXLVariant Value;
      Query.Fields(1).GetValue(Value);
      if (Value.IsNull()) {
        V.Kind = TValue::Null;
      } else if (Class == 'T') {
        V.Kind = TValue::Text;
        V.Chars = Value.GetAsAnsiString();
      } else {
        V.X = Value.GetAsExtended();
        V.Kind = std::isnan(V.X) ? TValue::NotANumber : TValue::Number;
        if (IsDateKind(Class)) {
          const TQXLDateTime Pair = Value.GetAsQXLDateTime();
          V.DateTime = {Pair.Date, Pair.Time};
        }
      }
      Query.Fields(0).GetValue(Value);
      Values[Value.GetAsInt64()] = V;
    }
    return Values;
  }

  void Drop(const std::string& Name) { Run("DROP TABLE MEMORY " + Name); }

  // Table Detail on its index ByV, the detail of table Master by V: for each
  // master row of a value, the detail rows the rule finds equal to it.
  void CheckDetail(const std::string& Master, const std::map<std::int64_t, TValue>& MasterRows,
                   const std::string& Detail, const std::map<std::int64_t, TValue>& DetailRows) {
    TQXLTable M, D;
    for (auto [T, Name] : {std::pair{&M, Master}, std::pair{&D, Detail}}) {
      T->SetInMemory(true);
      T->SetTableName(Name);
    }
    D.SetIndexName("ByV");
    M.Open();
    D.Open();
    TDataSource Source;
    Source.SetDataSet(&M);
    D.SetMasterFields("V");
    EXPECT_EQ(Raised([&] { D.SetMasterSource(&Source); }), "");
    for (M.First(); !M.Eof(); M.Next()) {
      const TValue& Given = MasterRows.at(M.FieldByName("K").AsInteger());
      if (Given.Kind == TValue::Null) continue;
      SCOPED_TRACE("detail of master row " + std::to_string(M.FieldByName("K").AsInteger()));
      Keys Want, Got;
      for (const auto& [K, V] : DetailRows)
        if (Holds("=", Rule(Given, V))) Want.insert(K);
      EXPECT_EQ(Raised([&] {
                  for (D.First(); !D.Eof(); D.Next()) Got.insert(D.FieldByName("K").AsInteger());
                }),
                "");
      EXPECT_EQ(Got, Want);
    }
    D.SetMasterSource(nullptr);
  }

  // What Sql raises, as text; empty when it runs.
  template <typename F>
  static std::string Raised(F&& Step) {
    try {
      Step();
    } catch (const EQXLException& E) {
      return std::to_string(E.NativeError) + " " + E.Message;
    } catch (const platform::Exception& E) {
      return E.Message;
    }
    return {};
  }

private:
  static void Prepare(TQXLQuery& Query, const std::string& Sql) {
    Query.SetDatabaseName("MEMORY");
    Query.SQL().Add(Sql);
    if (Sql.find(":p") != std::string::npos) Query.ParamByName("p").SetAsFloat(NaN);
  }

  TQXLEngineScope Engine;
};

// Each column type, indexed each way, against each constant: the rows of
// each form are those the oracle gives, and UPDATE and DELETE change those.
TEST_F(SqlCompareRule, EveryColumnTypeAgainstEveryConstantAnswersByTheRule) {
  ForEachTakenTable("C", [&](const TColumnType& Type, const char* Variant, const std::string& T,
                             const std::map<std::int64_t, TValue>& Rows) {
    const std::string From = "SELECT K FROM MEMORY " + T + " WHERE ";
    for (const TConstant& C : Constants()) {
      if (!Compared(Type.Class, C.Value.Class)) continue;
      const auto Want = [&](auto&& Meets) {
        Keys K;
        for (const auto& [Key, V] : Rows)
          if (Meets(V)) K.insert(Key);
        return K;
      };
      for (const std::string Op : {"=", "<", ">=", "<>"}) {
        const std::string Condition = "V " + Op + " " + C.Sql;
        SCOPED_TRACE(std::string(Type.Sql) + Variant + ": " + Condition);
        const Keys Expected = Want([&](const TValue& V) { return Holds(Op, AgainstConstant(V, C.Value)); });
        Keys Got;
        EXPECT_EQ(Raised([&] { Got = Select(From + Condition); }), "");
        EXPECT_EQ(Got, Expected);
      }
      // BETWEEN the constant and 100, and IN the constant and 44.
      const TValue Hundred = Integer(100), FortyFour = Integer(44);
      const std::string Between = "V BETWEEN " + C.Sql + " AND 100", In = "V IN (" + C.Sql + ", 44)";
      SCOPED_TRACE(std::string(Type.Sql) + Variant + ": " + Between + " / " + In);
      const Keys BetweenWant =
          Want([&](const TValue& V) { return Holds(">=", Rule(V, C.Value)) && Holds("<=", Rule(V, Hundred)); });
      const Keys InWant =
          Want([&](const TValue& V) { return Holds("=", Rule(V, C.Value)) || Holds("=", Rule(V, FortyFour)); });
      Keys Got;
      EXPECT_EQ(Raised([&] { Got = Select(From + Between); }), "");
      EXPECT_EQ(Got, BetweenWant);
      EXPECT_EQ(Raised([&] { Got = Select(From + In); }), "");
      EXPECT_EQ(Got, InWant);
      // UPDATE and DELETE change the rows the condition meets, and a
      // condition that meets none changes nothing.
      const Keys Raise = Want([&](const TValue& V) { return Holds(">=", AgainstConstant(V, C.Value)); });
      std::int64_t Changed = -1;
      EXPECT_EQ(Raised([&] { Changed = Run("UPDATE MEMORY " + T + " SET W = W + 1 WHERE V >= " + C.Sql); }), "");
      EXPECT_EQ(Changed, static_cast<std::int64_t>(Raise.size()));
      EXPECT_EQ(Select(From + "W = 1"), Raise);
      Run("UPDATE MEMORY " + T + " SET W = 0");
      const Keys Gone = Want([&](const TValue& V) { return Holds("=", AgainstConstant(V, C.Value)); });
      EXPECT_EQ(Raised([&] { Changed = Run("DELETE FROM MEMORY " + T + " WHERE V = " + C.Sql); }), "");
      EXPECT_EQ(Changed, static_cast<std::int64_t>(Gone.size()));
      Keys Left;
      for (const auto& [Key, V] : Rows)
        if (!Gone.count(Key)) Left.insert(Key);
      EXPECT_EQ(Select("SELECT K FROM MEMORY " + T), Left);
      if (!Gone.empty()) {
        // The rows deleted come back as they were.
        Drop(T);
        MakeTable(T, Type, Variant);
      }
    }
    Drop(T);
  });
}

// Each pair of column types, the second indexed each way: comparisons of
// the two columns, IN (SELECT), EXISTS, the joins and a detail on the index
// pair the rows the oracle pairs.
TEST_F(SqlCompareRule, EveryPairOfColumnTypesAnswersByTheRuleInEveryForm) {
  const auto& Types = ColumnTypes();
  // The outer tables, unindexed.
  std::vector<std::map<std::int64_t, TValue>> Outer;
  for (std::size_t a = 0; a < Types.size(); ++a) Outer.push_back(MakeTable("O" + std::to_string(a), Types[a], ""));
  int Step = 0;
  for (std::size_t b = 0; b < Types.size(); ++b)
    for (std::size_t v = 0; v < std::size(Variants); ++v) {
      ++Step;
      if (!StepTaken(b, v)) continue;
      const char* Variant = Variants[v];
      const std::string B = "I" + std::to_string(Step);
      const std::map<std::int64_t, TValue> Inner = MakeTable(B, Types[b], Variant);
      for (std::size_t a = 0; a < Types.size(); ++a) {
        if (!Compared(Types[a].Class, Types[b].Class)) continue;
        const std::string A = "O" + std::to_string(a);
        SCOPED_TRACE(std::string(Types[a].Sql) + " against " + Types[b].Sql + Variant);
        const auto PairsWhere = [&](auto&& Meets) {
          std::multiset<std::pair<std::int64_t, std::int64_t>> P;
          for (const auto& [KA, VA] : Outer[a])
            for (const auto& [KB, VB] : Inner)
              if (Meets(VA, VB)) P.insert({KA, KB});
          return P;
        };
        const auto Check = [&](const std::string& Sql,
                               const std::multiset<std::pair<std::int64_t, std::int64_t>>& Want) {
          SCOPED_TRACE(Sql);
          std::multiset<std::pair<std::int64_t, std::int64_t>> Got;
          EXPECT_EQ(Raised([&] { Got = Pairs(Sql); }), "");
          EXPECT_EQ(Got, Want);
        };
        const std::string Both = " FROM MEMORY " + A + " X, MEMORY " + B + " Y WHERE ";
        for (const std::string Op : {"=", "<", ">=", "<>"})
          Check("SELECT X.K, Y.K" + Both + "X.V " + Op + " Y.V",
                PairsWhere([&](const TValue& L, const TValue& R) { return Holds(Op, Rule(L, R)); }));
        Check("SELECT X.K, Y.K" + Both + "X.V BETWEEN Y.V AND Y.V",
              PairsWhere([&](const TValue& L, const TValue& R) { return Holds("=", Rule(L, R)); }));
        const auto Equal = PairsWhere([&](const TValue& L, const TValue& R) { return Holds("=", Rule(L, R)); });
        Check("SELECT X.K, Y.K FROM MEMORY " + A + " X JOIN MEMORY " + B + " Y ON X.V = Y.V", Equal);
        Check("SELECT X.K, Y.K FROM MEMORY " + B + " Y JOIN MEMORY " + A + " X ON Y.V = X.V", Equal);
        // LEFT JOIN: every outer row, with no partner -1.
        auto Left = Equal;
        std::set<std::int64_t> Met;
        for (const auto& [KA, KB] : Equal) Met.insert(KA);
        for (const auto& [KA, VA] : Outer[a])
          if (!Met.count(KA)) Left.insert({KA, -1});
        Check("SELECT X.K, Y.K FROM MEMORY " + A + " X LEFT JOIN MEMORY " + B + " Y ON X.V = Y.V", Left);
        // Keys named by USING are compared alike.
        Check("SELECT " + A + ".K, " + B + ".K FROM MEMORY " + A + " JOIN MEMORY " + B + " USING (V)", Equal);
        // The outer rows some inner row meets, each once.
        std::multiset<std::pair<std::int64_t, std::int64_t>> Some;
        for (const std::int64_t K : Met) Some.insert({K, -1});
        Check("SELECT X.K FROM MEMORY " + A + " X WHERE EXISTS (SELECT 1 FROM MEMORY " + B + " Y WHERE Y.V = X.V)",
              Some);
        Check("SELECT X.K FROM MEMORY " + A + " X WHERE X.V IN (SELECT V FROM MEMORY " + B + ")", Some);
        // ANY asks its rows in two-valued logic, where a NULL equals a NULL.
        auto Any = Some;
        bool InnerNull = false;
        for (const auto& [KB, VB] : Inner) InnerNull = InnerNull || VB.Kind == TValue::Null;
        for (const auto& [KA, VA] : Outer[a])
          if (InnerNull && VA.Kind == TValue::Null) Any.insert({KA, -1});
        Check("SELECT X.K FROM MEMORY " + A + " X WHERE X.V = ANY (SELECT V FROM MEMORY " + B + ")", Any);
        // A detail on the index shows the rows the rule finds equal to each
        // master value (a text master of a number detail shows the rows
        // whose number it spells, not the rule's texts).
        if (*Variant && (Types[a].Class == 'T') == (Types[b].Class == 'T')) CheckDetail(A, Outer[a], B, Inner);
      }
      Drop(B);
    }
}

// A constant as the table component is given it.
Variant GivenOf(const TConstant& C) {
  const TValue& V = C.Value;
  if (V.Kind == TValue::NotANumber) return Variant(NaN);
  if (V.Class == 'T') return Variant(V.Chars);
  if (V.Class != 'I') return Variant(static_cast<double>(V.X));
  if (V.X >= INT32_MIN && V.X <= INT32_MAX) return Variant(static_cast<std::int32_t>(V.X));
  return Variant(static_cast<std::int64_t>(V.X));
}

// Each column type, indexed each way, searched for each constant through
// the table component: Locate and FindKey find a row the rule finds equal
// (and find one where there is one), a range from the constant to itself
// holds those rows, and FindNearest in an ascending index stops at a row
// no row at or after the constant lies before.
TEST_F(SqlCompareRule, TheTableComponentsSearchesFindTheRulesRows) {
  ForEachTakenTable("S", [&](const TColumnType& Type, const char* Variant, const std::string& T,
                             const std::map<std::int64_t, TValue>& Rows) {
    TQXLTable Table;
    Table.SetInMemory(true);
    Table.SetTableName(T);
    Table.Open();
    if (*Variant) Table.SetIndexName("ByV");
    const auto Key = [&] { return static_cast<std::int64_t>(Table.FieldByName("K").AsInteger()); };
    for (const TConstant& C : Constants()) {
      if (!Compared(Type.Class, C.Value.Class)) continue;
      SCOPED_TRACE(std::string(Type.Sql) + Variant + ": " + C.Sql);
      Keys Equal;
      for (const auto& [K, V] : Rows)
        if (Holds("=", Rule(V, C.Value))) Equal.insert(K);
      const ::Variant Given = GivenOf(C);
      bool Found = false;
      EXPECT_EQ(Raised([&] { Found = Table.Locate("V", {Given}, TLocateOptions{}); }), "");
      EXPECT_EQ(Found, !Equal.empty());
      EXPECT_TRUE(!Found || Equal.count(Key())) << Key();
      if (!*Variant) continue;
      EXPECT_EQ(Raised([&] { Found = Table.FindKey({Given}); }), "");
      EXPECT_EQ(Found, !Equal.empty());
      EXPECT_TRUE(!Found || Equal.count(Key())) << Key();
      Keys InRange;
      EXPECT_EQ(Raised([&] {
                  Table.SetRange({Given}, {Given});
                  for (Table.First(); !Table.Eof(); Table.Next()) InRange.insert(Key());
                  Table.CancelRange();
                }),
                "");
      EXPECT_EQ(InRange, Equal);
      // A text against a number is ordered as two texts, not as the index.
      // Past every row, it stops at the last.
      bool AnyAtOrAfter = false;
      for (const auto& [K, V] : Rows) AnyAtOrAfter = AnyAtOrAfter || Holds(">=", Rule(V, C.Value));
      if (*Variant != 'A' || Type.Class == 'T' || C.Value.Class == 'T' || !AnyAtOrAfter) continue;
      EXPECT_EQ(Raised([&] { Table.FindNearest({Given}); }), "");
      const TValue& At = Rows.at(Key());
      EXPECT_TRUE(Holds(">=", Rule(At, C.Value))) << Key();
      for (const auto& [K, V] : Rows)
        EXPECT_FALSE(Holds(">=", Rule(V, C.Value)) && Holds("<", Rule(V, At))) << K << " before " << Key();
    }
    Table.Close();
    Drop(T);
  });
}

// A NaN stored in a FLOAT column, indexed and not, and a NaN parameter meet
// nothing: not through ">", BETWEEN, IN, a join or an UPDATE.
TEST_F(SqlCompareRule, ANaNStoredOrGivenMeetsNothing) {
  const TColumnType Float{"FLOAT", 'D', {"0", "1", "44", "NaN", "NULL"}};
  const TColumnType Byte{"BYTE", 'I', {"0", "44", "254", "255"}};
  MakeTable("B", Byte, "");
  for (const char* Variant : Variants) {
    const std::string F = std::string("F") + Variant;
    SCOPED_TRACE(F);
    MakeTable(F, Float, Variant);
    const std::string From = "SELECT K FROM MEMORY " + F + " WHERE ";
    EXPECT_EQ(Select(From + "V > 0"), (Keys{2, 3}));
    EXPECT_EQ(Select(From + "V <> 0"), (Keys{2, 3, 4}));
    EXPECT_EQ(Select(From + "V BETWEEN 0 AND 100"), (Keys{1, 2, 3}));
    EXPECT_EQ(Select(From + "V IN (1, 44, 100)"), (Keys{2, 3}));
    EXPECT_EQ(Select(From + "V > :p"), Keys{});
    EXPECT_EQ(Select(From + "V BETWEEN :p AND 100"), Keys{});
    EXPECT_EQ(Select(From + "V IN (:p, 44)"), (Keys{3}));
    EXPECT_EQ(Select(From + "V <> :p"), (Keys{1, 2, 3, 4}));
    // The NaN row joins no row; the BYTE rows 0 and 44 join theirs.
    EXPECT_EQ(Pairs("SELECT X.K, Y.K FROM MEMORY B X JOIN MEMORY " + F + " Y ON X.V = Y.V"),
              (std::multiset<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {2, 3}}));
    EXPECT_EQ(Pairs("SELECT Y.K, X.K FROM MEMORY " + F + " Y LEFT JOIN MEMORY B X ON Y.V = X.V"),
              (std::multiset<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {2, -1}, {3, 2}, {4, -1}, {5, -1}}));
    EXPECT_EQ(Run("UPDATE MEMORY " + F + " SET W = 1 WHERE V BETWEEN :p AND 100"), 0);
    EXPECT_EQ(Run("UPDATE MEMORY " + F + " SET W = 1 WHERE V IN (:p, 1)"), 1);
    EXPECT_EQ(Run("UPDATE MEMORY " + F + " SET W = 1 WHERE V >= 0"), 3);
    EXPECT_EQ(Select(From + "W = 1"), (Keys{1, 2, 3}));
  }
}

// A CURRENCY column searched and joined with values past its range, with
// an index and without: the rows the values meet, and nothing raises.
TEST_F(SqlCompareRule, ACurrencyMeetsValuesPastItsRangeWithoutRaising) {
  const TColumnType Currency{"CURRENCY", 'C', {"-922337203685477", "0", "44", "922337203685477", "NULL"}};
  const TColumnType Large{"LARGEINT", 'I', {"9223372036854775807", "44", "-1"}};
  MakeTable("L", Large, "");
  for (const char* Variant : Variants) {
    const std::string C = std::string("C") + Variant;
    SCOPED_TRACE(C);
    MakeTable(C, Currency, Variant);
    const std::string From = "SELECT K FROM MEMORY " + C + " WHERE ";
    EXPECT_EQ(Select(From + "V < 1e19"), (Keys{1, 2, 3, 4}));
    EXPECT_EQ(Select(From + "V > -1e19"), (Keys{1, 2, 3, 4}));
    EXPECT_EQ(Select(From + "V = 9223372036854775807"), Keys{});
    EXPECT_EQ(Select(From + "V < 9223372036854775807"), (Keys{1, 2, 3, 4}));
    EXPECT_EQ(Select(From + "V >= 1e300"), Keys{});
    EXPECT_EQ(Select(From + "V BETWEEN -1e19 AND 44"), (Keys{1, 2, 3}));
    EXPECT_EQ(Select(From + "V IN (9223372036854775807, 44)"), (Keys{3}));
    EXPECT_EQ(Pairs("SELECT X.K, Y.K FROM MEMORY L X JOIN MEMORY " + C + " Y ON X.V = Y.V"),
              (std::multiset<std::pair<std::int64_t, std::int64_t>>{{2, 3}}));
    EXPECT_EQ(
        Pairs("SELECT Y.K, X.K FROM MEMORY " + C + " Y JOIN MEMORY L X ON Y.V < X.V"),
        (std::multiset<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 1}, {4, 1}}));
    EXPECT_EQ(Run("UPDATE MEMORY " + C + " SET W = 1 WHERE V = 9223372036854775807"), 0);
    EXPECT_EQ(Run("DELETE FROM MEMORY " + C + " WHERE V > 1e19"), 0);
  }
}

}  // namespace compare_rule_test
