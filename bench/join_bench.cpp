// Joins and subqueries on keys of each type beside SQLite, so that each form
// reads as a ratio from one run: JOIN, LEFT JOIN, IN (SELECT), EXISTS, NOT
// EXISTS, a correlated IN and a scalar lookup by the outer row's key (each
// outer row's value among its key's rows of B) on INTEGER keys, FLOAT keys,
// VARCHAR keys, an INTEGER against a FLOAT and a DATE against a TIMESTAMP,
// on tables with an index on every key column and on tables without,
// of 10,000 and 100,000 rows each. Tables A and B hold the numbers 0 to N-1
// and N/2 to N/2+N-1 in a shuffled order, so that half of A's values are in
// B, once each: I as an INTEGER, F as a FLOAT with a half added, G as a
// FLOAT of the number itself, V as a text, D as a DATE of that day and S as
// a TIMESTAMP at its midnight (SQLite: the number as an integer and a real,
// which it compares as the engine compares the day and the midnight). The engine runs the SQL text
// through a query component on a database file; SQLite prepared statements
// of the same text on a file that neither flushes nor journals. Every form
// reads every row's two columns and fails the benchmark when it finds
// another number of rows than the data gives.
//
// Threads: one benchmark thread.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/BenchDatabase.h"
#include "bench/support/ScratchFolder.h"
#include "bench/support/SkipOnFailure.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Exception.h"

using namespace qxl;

namespace {

std::string BenchFile(const std::string& Name) {
  static const qxl::enginebench::TScratchFolder folder("qxl-join-bench");
  return folder.File(Name.c_str());
}

// One row of a table: its place and its number.
struct TRow {
  std::int64_t K = 0;
  std::int64_t Number = 0;
};

std::string TextOf(std::int64_t Number) {
  char text[16];
  std::snprintf(text, sizeof text, "v%07lld", static_cast<long long>(Number));
  return text;
}

// Table A (Second false) or B of N rows, in insert order.
std::vector<TRow> RowsOf(std::int64_t N, bool Second) {
  std::vector<TRow> rows;
  for (std::int64_t k = 0; k < N; ++k) rows.push_back({k, k + (Second ? N / 2 : 0)});
  std::mt19937 rng(Second ? 2 : 1);
  std::vector<std::int64_t> numbers;
  for (const TRow& r : rows) numbers.push_back(r.Number);
  std::shuffle(numbers.begin(), numbers.end(), rng);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].Number = numbers[i];
  return rows;
}

// The tables: A and B with an index on I, F, G and V; AN and BN without.
const char* const Tables[] = {"A", "B", "AN", "BN"};
bool Indexed(const std::string& Table) { return Table.size() == 1; }

std::vector<std::string> Schema(bool Engine) {
  std::vector<std::string> s;
  for (const std::string t : Tables)
    s.push_back("CREATE TABLE " + t + " (K INTEGER, I INTEGER, F " + (Engine ? "FLOAT" : "REAL") + ", G " +
                (Engine ? "FLOAT" : "REAL") + ", V VARCHAR(20), D " + (Engine ? "DATE" : "INTEGER") + ", S " +
                (Engine ? "TIMESTAMP" : "REAL") + ")");
  return s;
}

std::vector<std::string> Indexes() {
  std::vector<std::string> s;
  for (const std::string t : Tables)
    if (Indexed(t))
      for (const std::string c : {"I", "F", "G", "V", "D", "S"})
        s.push_back("CREATE INDEX " + t + "_" + c + " ON " + t + " (" + c + ")");
  return s;
}

// The key forms: A's column against B's.
struct TKey {
  const char* Name;
  const char* Outer;
  const char* Inner;
};
const TKey Keys[] = {{"Integer", "I", "I"},
                     {"Float", "F", "F"},
                     {"Varchar", "V", "V"},
                     {"IntegerFloat", "I", "G"},
                     {"DateTimestamp", "D", "S"}};

// The query forms, and the rows each gives of N rows a table.
struct TForm {
  const char* Name;
  std::int64_t (*Rows)(std::int64_t N);
  std::string (*Sql)(const std::string& A, const std::string& B, const TKey& Key);
};
std::string Col(const std::string& T, const char* C) { return T + "." + C; }
const TForm Forms[] = {
    {"Join", [](std::int64_t N) { return N / 2; },
     [](const std::string& A, const std::string& B, const TKey& Key) {
       return "SELECT " + A + ".K, " + B + ".K FROM " + A + " JOIN " + B + " ON " + Col(A, Key.Outer) + " = " +
              Col(B, Key.Inner);
     }},
    {"LeftJoin", [](std::int64_t N) { return N; },
     [](const std::string& A, const std::string& B, const TKey& Key) {
       return "SELECT " + A + ".K, " + B + ".K FROM " + A + " LEFT JOIN " + B + " ON " + Col(A, Key.Outer) + " = " +
              Col(B, Key.Inner);
     }},
    {"InSelect", [](std::int64_t N) { return N / 2; },
     [](const std::string& A, const std::string& B, const TKey& Key) {
       return "SELECT K, I FROM " + A + " WHERE " + Key.Outer + " IN (SELECT " + Key.Inner + " FROM " + B + ")";
     }},
    {"Exists", [](std::int64_t N) { return N / 2; },
     [](const std::string& A, const std::string& B, const TKey& Key) {
       return "SELECT K, I FROM " + A + " WHERE EXISTS (SELECT 1 FROM " + B + " WHERE " + Col(B, Key.Inner) + " = " +
              Col(A, Key.Outer) + ")";
     }},
    {"NotExists", [](std::int64_t N) { return N - N / 2; },
     [](const std::string& A, const std::string& B, const TKey& Key) {
       return "SELECT K, I FROM " + A + " WHERE NOT EXISTS (SELECT 1 FROM " + B + " WHERE " + Col(B, Key.Inner) +
              " = " + Col(A, Key.Outer) + ")";
     }},
    {"CorrelatedIn", [](std::int64_t N) { return N / 2; },
     [](const std::string& A, const std::string& B, const TKey& Key) {
       return "SELECT K, I FROM " + A + " WHERE " + Col(A, "I") + " IN (SELECT " + Col(B, "I") + " FROM " + B +
              " WHERE " + Col(B, Key.Inner) + " = " + Col(A, Key.Outer) + ")";
     }},
    {"ScalarLookup", [](std::int64_t N) { return N; },
     [](const std::string& A, const std::string& B, const TKey& Key) {
       return "SELECT K, (SELECT " + Col(B, "K") + " FROM " + B + " WHERE " + Col(B, Key.Inner) + " = " +
              Col(A, Key.Outer) + ") FROM " + A;
     }},
};

// ---------------------------------------------------------------- SQLite

class TSqliteJoins {
public:
  explicit TSqliteJoins(std::int64_t N) : FFile(BenchFile("sqlite-" + std::to_string(N) + ".db")) {
    std::filesystem::remove(FFile);
    Check(sqlite3_open(FFile.c_str(), &FDb));
    for (const char* p : {"PRAGMA page_size = 4096", "PRAGMA synchronous = OFF", "PRAGMA journal_mode = OFF"}) Exec(p);
    for (const std::string& s : Schema(false)) Exec(s);
    Exec("BEGIN");
    for (const std::string t : Tables) Fill(t, RowsOf(N, t[0] == 'B'));
    Exec("COMMIT");
    for (const std::string& s : Indexes()) Exec(s);
    Exec("ANALYZE");
  }
  ~TSqliteJoins() {
    for (auto& [sql, s] : FStatements) sqlite3_finalize(s);
    sqlite3_close(FDb);
  }
  TSqliteJoins(const TSqliteJoins&) = delete;
  TSqliteJoins& operator=(const TSqliteJoins&) = delete;

  std::int64_t Rows(const std::string& Sql) {
    sqlite3_stmt*& s = FStatements[Sql];
    if (!s) Check(sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &s, nullptr));
    std::int64_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++rows;
      benchmark::DoNotOptimize(sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 1));
    }
    sqlite3_reset(s);
    return rows;
  }

private:
  void Check(int Rc) {
    if (Rc != SQLITE_OK) throw std::runtime_error(std::string("SQLite: ") + (FDb ? sqlite3_errmsg(FDb) : "open"));
  }
  void Exec(const std::string& Sql) { Check(sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr)); }
  void Fill(const std::string& Table, const std::vector<TRow>& Rows) {
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(FDb, ("INSERT INTO " + Table + " VALUES (?, ?, ?, ?, ?, ?, ?)").c_str(), -1, &insert,
                             nullptr));
    for (const TRow& r : Rows) {
      const std::string text = TextOf(r.Number);
      sqlite3_bind_int64(insert, 1, r.K);
      sqlite3_bind_int64(insert, 2, r.Number);
      sqlite3_bind_double(insert, 3, static_cast<double>(r.Number) + 0.5);
      sqlite3_bind_double(insert, 4, static_cast<double>(r.Number));
      sqlite3_bind_text(insert, 5, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 6, r.Number);
      sqlite3_bind_double(insert, 7, static_cast<double>(r.Number));
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDb));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }

  std::string FFile;
  sqlite3* FDb = nullptr;
  std::map<std::string, sqlite3_stmt*> FStatements;
};

// ---------------------------------------------------------------- engine

class TEngineJoins {
public:
  explicit TEngineJoins(std::int64_t N) : FFile(BenchFile("engine-" + std::to_string(N) + ".qxl")) {
    RegisterSQLExpressions();
    const std::string name = "Joins" + std::to_string(N);
    FDb = qxl::enginebench::OpenNewDatabase(FFile, name, false);
    FQuery.SetDatabaseName(name);
    for (const std::string& s : Schema(true)) Exec(s);
    for (const std::string t : Tables) Fill(name, t, RowsOf(N, t[0] == 'B'));
    for (const std::string& s : Indexes()) Exec(s);
  }
  ~TEngineJoins() {
    FQuery.Close();
    FQuery.UnPrepare();
    FDb.reset();
  }
  TEngineJoins(const TEngineJoins&) = delete;
  TEngineJoins& operator=(const TEngineJoins&) = delete;

  std::int64_t Rows(const std::string& Sql) {
    FQuery.SetRequestLive(false);
    FQuery.SetSQL({Sql});
    FQuery.Open();
    std::int64_t rows = 0;
    for (FQuery.First(); !FQuery.Eof(); FQuery.Next()) {
      ++rows;
      benchmark::DoNotOptimize(FQuery.Fields(0).AsInteger() + FQuery.Fields(1).AsInteger());
    }
    FQuery.Close();
    return rows;
  }

private:
  void Exec(const std::string& Sql) {
    FQuery.SetSQL({Sql});
    FQuery.ExecSQL();
  }
  void Fill(const std::string& Database, const std::string& Table, const std::vector<TRow>& Rows) {
    FDb->StartTransaction();
    try {
      TQXLTable t;
      t.SetDatabaseName(Database);
      t.SetTableName(Table);
      t.Open();
      TField* fields[7];
      const char* names[7] = {"K", "I", "F", "G", "V", "D", "S"};
      for (int k = 0; k < 7; ++k) fields[k] = &t.FieldByName(names[k]);
      for (const TRow& r : Rows) {
        t.Append();
        fields[0]->SetAsInteger(r.K);
        fields[1]->SetAsInteger(r.Number);
        fields[2]->SetAsFloat(static_cast<double>(r.Number) + 0.5);
        fields[3]->SetAsFloat(static_cast<double>(r.Number));
        fields[4]->SetAsString(TextOf(r.Number));
        fields[5]->SetAsDateTime(static_cast<double>(r.Number));
        fields[6]->SetAsDateTime(static_cast<double>(r.Number));
        t.Post();
      }
      t.Close();
      FDb->Commit(false);
    } catch (...) {
      FDb->Rollback();
      throw;
    }
  }

  std::string FFile;
  TQXLEngineScope FEngine;
  std::unique_ptr<TQXLDatabase> FDb;
  TQXLQuery FQuery;
};

// ---------------------------------------------------------------- forms

// One filled database of a kind and size, shared by all forms of that size;
// each made before its static is, so that it goes before the engine's own.
template <class TDb, std::int64_t N>
TDb& FilledOf() {
  static const std::unique_ptr<TDb> db = std::make_unique<TDb>(N);
  return *db;
}
template <class TDb>
TDb& Filled(std::int64_t N) {
  return N == 10000 ? FilledOf<TDb, 10000>() : FilledOf<TDb, 100000>();
}

template <class TDb>
void RunForm(benchmark::State& State, const TForm& Form, const TKey& Key, bool WithIndex, std::int64_t N) {
  qxl::enginebench::SkipOnFailure(State, [&] {
    TDb& db = Filled<TDb>(N);
    const std::string sql = Form.Sql(WithIndex ? "A" : "AN", WithIndex ? "B" : "BN", Key);
    const std::int64_t expected = Form.Rows(N);
    for (auto _ : State) {
      const std::int64_t rows = db.Rows(sql);
      if (rows != expected) {
        const std::string text = "rows: " + std::to_string(rows) + " instead of " + std::to_string(expected);
        State.SkipWithError(text.c_str());
        return;
      }
    }
    State.counters["rows"] = static_cast<double>(expected);
  });
}

// Names: Form/Key/Indexed|Plain/N/engine|sqlite, each pair side by side.
const bool Registered = [] {
  for (const std::int64_t n : {10000, 100000})
    for (const TForm& form : Forms)
      for (const TKey& key : Keys)
        for (const bool withIndex : {true, false}) {
          const std::string name = std::string(form.Name) + "/" + key.Name + "/" + (withIndex ? "Indexed" : "Plain") +
                                   "/" + std::to_string(n);
          benchmark::RegisterBenchmark((name + "/engine").c_str(), RunForm<TEngineJoins>, form, key, withIndex, n)
              ->Unit(benchmark::kMillisecond);
          benchmark::RegisterBenchmark((name + "/sqlite").c_str(), RunForm<TSqliteJoins>, form, key, withIndex, n)
              ->Unit(benchmark::kMillisecond);
        }
  return true;
}();

}  // namespace
