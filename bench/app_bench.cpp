// The user program's actions on its task database, engine beside SQLite, at
// 2,000 and 20,000 tasks (and 100,000 with QXL_APP_BENCH_LARGE=1 in the
// environment): 50 users, 500 clients, the small lookups and a 2 KB rich-text
// memo per task. The engine runs the SQL texts the program sends, through
// query components kept for their life as the program's forms keep theirs
// (the task list's, the editor's, the memo store's); SQLite runs the same
// statements prepared once, on a file in WAL mode with synchronous NORMAL and
// the same indexes. Each action is one benchmark iteration; every answer is
// checked (rows of a view, the row loaded, the key inserted, the row changed)
// and a wrong one fails the benchmark. At the end a table gives the engine's
// time over SQLite's per action and size. QXL_APP_BENCH_ITERATIONS=N fixes
// every benchmark's count of iterations, so that two runs under strace -c
// differ by a known number of actions.
//
// Threads: one benchmark thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/AppEngine.h"
#include "bench/support/AppSqlite.h"
#include "bench/support/AppTaskData.h"
#include "bench/support/SkipOnFailure.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "platform/Exception.h"

using namespace qxl;
using namespace qxl::tasklist;
using namespace qxl::appbench;

namespace {

std::vector<std::int32_t> Sizes() {
  std::vector<std::int32_t> sizes{2000, 20000};
  const char* large = std::getenv("QXL_APP_BENCH_LARGE");
  if (large && std::string(large) == "1") sizes.push_back(100000);
  return sizes;
}

// The fixed count of iterations from the environment, 0 when not given.
std::int64_t FixedIterations() {
  const char* text = std::getenv("QXL_APP_BENCH_ITERATIONS");
  return text ? std::atoll(text) : 0;
}

// The databases of one size at a time: a benchmark of another size frees
// the files of the last one first.
class TWorkloads {
public:
  TWorkloads() { RegisterSQLExpressions(); }
  template <class TDb>
  TDb& Get(std::int32_t Size);
  void Release() {
    FEngine.reset();
    FSqlite.reset();
    FData.reset();
  }
  ~TWorkloads() { Release(); }

  const TAppData& DataOf(std::int32_t Size) {
    if (!FData || FDataSize != Size) {
      FEngine.reset();
      FSqlite.reset();
      FData = std::make_unique<TAppData>(Size);
      FDataSize = Size;
    }
    return *FData;
  }
  // The files' sizes in bytes, printed with the table.
  std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> FileSizes;

private:
  // The engine runs while any of its databases is open.
  TQXLEngineScope FEngineScope;
  std::unique_ptr<TAppData> FData;
  std::int32_t FDataSize = 0;
  std::unique_ptr<TEngineApp> FEngine;
  std::unique_ptr<TSqliteApp> FSqlite;
};

template <>
TEngineApp& TWorkloads::Get<TEngineApp>(std::int32_t Size) {
  const TAppData& data = DataOf(Size);
  if (!FEngine) {
    FEngine = std::make_unique<TEngineApp>(data);
    FileSizes[Size].first = FEngine->FileSize();
  }
  return *FEngine;
}
template <>
TSqliteApp& TWorkloads::Get<TSqliteApp>(std::int32_t Size) {
  const TAppData& data = DataOf(Size);
  if (!FSqlite) {
    FSqlite = std::make_unique<TSqliteApp>(data);
    FileSizes[Size].second = FSqlite->FileSize();
  }
  return *FSqlite;
}

// The user whose views are listed, and the subject typed in the filter.
constexpr std::int32_t Me = 7;
const std::string Subject = "Fix";

void Fail(benchmark::State& State, const std::string& What, std::int64_t Got, std::int64_t Expected) {
  State.SkipWithError((What + ": " + std::to_string(Got) + " instead of " + std::to_string(Expected)).c_str());
}

// The tasks the point actions touch, spread over the file.
std::int32_t Pick(const TAppData& Data, std::int64_t Iteration) {
  const std::int64_t n = static_cast<std::int64_t>(Data.Tasks.size());
  return static_cast<std::int32_t>((Iteration * 7919) % n) + 1;
}

template <class TDb>
void ListOwn(benchmark::State& State, TDb& Db, const TAppData& Data) {
  const std::int64_t expected = Data.OwnTasks(Me);
  for (auto _ : State)
    if (const std::int64_t rows = Db.ListOwn(Me); rows != expected) return Fail(State, "own tasks", rows, expected);
  State.counters["rows"] = static_cast<double>(expected);
}

template <class TDb>
void ListUnassigned(benchmark::State& State, TDb& Db, const TAppData& Data) {
  const std::int64_t expected = Data.UnassignedTasks(Me);
  for (auto _ : State)
    if (const std::int64_t rows = Db.ListUnassigned(Me); rows != expected)
      return Fail(State, "unassigned tasks", rows, expected);
  State.counters["rows"] = static_cast<double>(expected);
}

template <class TDb>
void ListAllSubject(benchmark::State& State, TDb& Db, const TAppData& Data) {
  const std::int64_t expected = Data.AllOpenWithSubject(Me, Subject);
  for (auto _ : State)
    if (const std::int64_t rows = Db.ListAllSubject(Me, Subject); rows != expected)
      return Fail(State, "open tasks with the subject", rows, expected);
  State.counters["rows"] = static_cast<double>(expected);
}

template <class TDb>
void LoadTask(benchmark::State& State, TDb& Db, const TAppData& Data) {
  std::int64_t i = 0;
  for (auto _ : State) {
    const std::int32_t id = Pick(Data, i++);
    const TTask& t = Data.Tasks[static_cast<std::size_t>(id - 1)];
    if (const TLoaded got = Db.LoadTask(id); got.Author != Data.Users[static_cast<std::size_t>(t.Author)].Name)
      return Fail(State, "task loaded with its author", got.Id, id);
  }
}

// The counter check and the update the editor's save sends.
template <class TDb>
void SaveTask(benchmark::State& State, TDb& Db, const TAppData& Data) {
  std::int64_t i = 0;
  for (auto _ : State) {
    const std::int32_t id = Pick(Data, i++);
    if (!Db.SaveTask(Data.Tasks[static_cast<std::size_t>(id - 1)])) return Fail(State, "task saved", 0, 1);
  }
}

// The update of the save alone, expecting the counter the last change wrote.
template <class TDb>
void UpdateTask(benchmark::State& State, TDb& Db, const TAppData& Data) {
  std::int64_t i = 0;
  for (auto _ : State) {
    const std::int32_t id = Pick(Data, i++);
    if (!Db.UpdateTask(Data.Tasks[static_cast<std::size_t>(id - 1)])) return Fail(State, "task updated", 0, 1);
  }
}

template <class TDb>
void ReadMemo(benchmark::State& State, TDb& Db, const TAppData& Data) {
  std::int64_t i = 0;
  for (auto _ : State) {
    const std::int32_t id = Pick(Data, i++);
    if (const std::string text = Db.ReadMemo(id); text != MemoText(id))
      return Fail(State, "memo bytes read", static_cast<std::int64_t>(text.size()), MemoBytes);
  }
}

// Writes each memo's own text back.
template <class TDb>
void WriteMemo(benchmark::State& State, TDb& Db, const TAppData& Data) {
  std::int64_t i = 0;
  for (auto _ : State) {
    const std::int32_t id = Pick(Data, i++);
    Db.WriteMemo(id, MemoText(id));
  }
}

// A new memo row and a new task, each followed by the read of its key; the
// new rows are removed again after the timed loop.
template <class TDb>
void InsertTask(benchmark::State& State, TDb& Db, const TAppData& Data) {
  std::int64_t i = 0;
  std::int64_t last = static_cast<std::int64_t>(Data.Tasks.size());
  for (auto _ : State) {
    const std::int32_t id = Pick(Data, i++);
    const TInserted got = Db.InsertTask(Data.Tasks[static_cast<std::size_t>(id - 1)]);
    if (got.TaskId <= last || got.MemoId <= 0) return Fail(State, "new task key", got.TaskId, last + 1);
    last = got.TaskId;
  }
  Db.RemoveAbove(static_cast<std::int32_t>(Data.Tasks.size()));
}

// Deletes the last tasks and their memos, one task a time (as the editor
// deletes one); the benchmarks of a size run this last.
template <class TDb>
void DeleteTask(benchmark::State& State, TDb& Db, const TAppData& Data) {
  std::int32_t id = static_cast<std::int32_t>(Data.Tasks.size());
  for (auto _ : State) {
    if (!Db.DeleteTask(id, id)) return Fail(State, "task deleted", 0, 1);
    --id;
  }
}

template <class TDb>
using TAction = void (*)(benchmark::State&, TDb&, const TAppData&);

struct TActionEntry {
  const char* Name;
  TAction<TEngineApp> Engine;
  TAction<TSqliteApp> Sqlite;
  std::int64_t Iterations;  // 0: as many as the minimum time takes
};

const std::vector<TActionEntry>& Actions() {
  static const std::vector<TActionEntry> actions{
      {"ListOwn", ListOwn<TEngineApp>, ListOwn<TSqliteApp>, 0},
      {"ListUnassigned", ListUnassigned<TEngineApp>, ListUnassigned<TSqliteApp>, 0},
      {"ListAllSubject", ListAllSubject<TEngineApp>, ListAllSubject<TSqliteApp>, 0},
      {"LoadTask", LoadTask<TEngineApp>, LoadTask<TSqliteApp>, 0},
      {"SaveTask", SaveTask<TEngineApp>, SaveTask<TSqliteApp>, 0},
      {"UpdateTask", UpdateTask<TEngineApp>, UpdateTask<TSqliteApp>, 0},
      {"ReadMemo", ReadMemo<TEngineApp>, ReadMemo<TSqliteApp>, 0},
      {"WriteMemo", WriteMemo<TEngineApp>, WriteMemo<TSqliteApp>, 0},
      {"InsertTask", InsertTask<TEngineApp>, InsertTask<TSqliteApp>, 0},
      // A fixed count, so that both files lose the same tasks.
      {"DeleteTask", DeleteTask<TEngineApp>, DeleteTask<TSqliteApp>, 200},
  };
  return actions;
}

// Runs Action on the database of its size; an engine or SQLite failure ends
// the benchmark with its message.
template <class TDb>
void Run(benchmark::State& State, TWorkloads& Workloads, std::int32_t Size, TAction<TDb> Action) {
  qxl::enginebench::SkipOnFailure(State, [&] { Action(State, Workloads.Get<TDb>(Size), Workloads.DataOf(Size)); });
}

// The console's report, and each run's time per iteration kept for the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& r : Runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        FTimes[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
  }
  // Engine time, SQLite time (microseconds, real and CPU) and their ratios
  // per action and size; on a loaded machine the CPU ratio shows the work.
  void PrintTable(const std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>>& FileSizes) const {
    std::printf("\n%-16s %8s %12s %12s %8s %12s %12s %8s\n", "action", "tasks", "engine us", "sqlite us", "ratio",
                "engine cpu", "sqlite cpu", "ratio");
    for (std::int32_t size : Sizes())
      for (const TActionEntry& a : Actions()) {
        const std::string stem = std::string(a.Name) + "/" + std::to_string(size) + "/";
        const auto e = FTimes.find(stem + "engine"), s = FTimes.find(stem + "sqlite");
        if (e == FTimes.end() || s == FTimes.end()) continue;
        const TTimes& et = e->second;
        const TTimes& st = s->second;
        std::printf("%-16s %8d %12.1f %12.1f %7.1fx %12.1f %12.1f %7.1fx\n", a.Name, size, et.Real, st.Real,
                    et.Real / st.Real, et.Cpu, st.Cpu, et.Cpu / st.Cpu);
      }
    for (const auto& [size, bytes] : FileSizes)
      if (bytes.first > 0 && bytes.second > 0)
        std::printf("file at %d tasks: engine %.1f MB, sqlite %.1f MB\n", size, static_cast<double>(bytes.first) / 1e6,
                    static_cast<double>(bytes.second) / 1e6);
  }

private:
  struct TTimes {
    double Real = 0;
    double Cpu = 0;
  };
  std::map<std::string, TTimes> FTimes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TWorkloads workloads;
  for (std::int32_t size : Sizes())
    for (const TActionEntry& a : Actions()) {
      const std::string stem = std::string(a.Name) + "/" + std::to_string(size) + "/";
      auto* e = benchmark::RegisterBenchmark((stem + "engine").c_str(), [&workloads, size, a](benchmark::State& s) {
        Run<TEngineApp>(s, workloads, size, a.Engine);
      });
      auto* q = benchmark::RegisterBenchmark((stem + "sqlite").c_str(), [&workloads, size, a](benchmark::State& s) {
        Run<TSqliteApp>(s, workloads, size, a.Sqlite);
      });
      for (auto* b : {e, q}) {
        b->Unit(benchmark::kMicrosecond);
        if (FixedIterations() > 0)
          b->Iterations(FixedIterations());
        else if (a.Iterations > 0)
          b->Iterations(a.Iterations);
      }
    }
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable(workloads.FileSizes);
  workloads.Release();
  benchmark::Shutdown();
  return 0;
}
