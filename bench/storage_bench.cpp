// The disk engine beside SQLite on a file, phase by phase on the same table
// and the same values, so that each phase reads as a ratio from one run.
// SQLite writes pages of 4096 bytes, keeps 1,000 of them in its cache and
// does not flush, since a commit here does not; it keeps a rollback journal
// of the pages a transaction changes, as the engine's commit does, and the
// same phases run once more without a journal ("sqlite_nojournal"). The
// engine's file has pages of 4096 bytes and its cache holds 1,000. The engine's session is multi-user, as a shared file is opened, so
// every query runs under the table's shared lock and every change under its
// write lock, or in a transaction under the exclusive-intent lock that the
// commit releases. Phases: 100,000 rows inserted in one transaction, 100,000
// lookups by the unique integer, 1,000 key ranges of 100 rows read, 10,000
// indexed names changed in one transaction, 10,000 amounts changed each
// committed on its own, every tenth row deleted in one transaction, and the
// file opened again and read through, then ten cycles that delete a random
// tenth of the rows and insert them again, each half in one transaction. The
// file sizes are reported as counters: after the insert, after the phases
// that change the table and after the cycles. Last, the task database's size:
// the user program's task list and memos of about 2 KB in the engine's file
// and in SQLite's, with the engine's pages counted by kind.
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/support/EngineTableBench.h"
#include "bench/support/ScratchFolder.h"
#include "engine/core/abstract/QXLTableScope.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/storage/blobs/QXLBlobPageFormat.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "platform/DateTime.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "platform/TempFile.h"

using namespace qxl;

namespace {

using namespace enginebench;


std::string BenchFile(const char* Name) {
  static const qxl::enginebench::TScratchFolder folder("qxl-storage-bench");
  return folder.File(Name);
}

double MegaBytes(const std::string& File) { return static_cast<double>(std::filesystem::file_size(File)) / 1e6; }

class TDiskEngine : public TEngine {
public:
  static constexpr std::int32_t LockedCode = 20224;

  static std::unique_ptr<TDiskEngine> Create() { return std::unique_ptr<TDiskEngine>(new TDiskEngine(true)); }
  static std::unique_ptr<TDiskEngine> Open() { return std::unique_ptr<TDiskEngine>(new TDiskEngine(false)); }
  static double FileMegaBytes() { return MegaBytes(File()); }
  double StoredMegaBytes() const { return FileMegaBytes(); }

protected:
  // As the query and change statements of a shared file run: a read scope
  // (the shared table lock, the counters and the temporary indexes brought
  // up to date once) or a write scope (the write lock and the counters once;
  // inside a transaction the exclusive-intent lock, kept until the commit
  // clears the transaction's locks), given back on every way out. The reads
  // and changes inside take no lock and reload nothing.
  void Statement(TQXLLockType Lock, const std::function<void()>& Run) override {
    if (Lock == ltS) {
      TQXLTableReadScope scope(*FTable, FCursor, LockedCode);
      Run();
    } else {
      TQXLTableWriteScope scope(*FTable, FCursor, LockedCode);
      Run();
    }
  }

private:
  static std::string File() { return BenchFile("engine.qxl"); }

  explicit TDiskEngine(bool CreateFile) : TEngine(DiskDatabaseCreator()) {
    FSession.FDatabaseName = File();
    FSession.FMultiUser = true;
    if (CreateFile) {
      std::filesystem::remove(File());
      FSession.CreateDatabase();
    }
    FSession.SetConnected(true);
    OpenTable(CreateFile);
  }
};

// SQLite on a file with its rollback journal kept in place (PERSIST), as the
// engine's commit journals the pages it changes, or without a journal (OFF),
// the figure kept beside it; neither flushes, as the engine's commit here
// does not.
enum class TSqliteJournal { Persist, Off };

template <TSqliteJournal Journal>
class TFileSqlite : public TSqlite {
public:
  static std::unique_ptr<TFileSqlite> Create() {
    std::filesystem::remove(File());
    std::filesystem::remove(File() + "-journal");
    return std::make_unique<TFileSqlite>(true);
  }
  static std::unique_ptr<TFileSqlite> Open() { return std::make_unique<TFileSqlite>(false); }
  static double FileMegaBytes() { return MegaBytes(File()); }

  explicit TFileSqlite(bool CreateFile)
      : TSqlite(File(),
                {"PRAGMA page_size = 4096", "PRAGMA cache_size = 1000", "PRAGMA synchronous = OFF",
                 Journal == TSqliteJournal::Persist ? "PRAGMA journal_mode = PERSIST" : "PRAGMA journal_mode = OFF"},
                CreateFile) {}

private:
  static std::string File() { return BenchFile(Journal == TSqliteJournal::Persist ? "sqlite.db" : "sqlite-nj.db"); }
};
using TJournalSqlite = TFileSqlite<TSqliteJournal::Persist>;
using TNoJournalSqlite = TFileSqlite<TSqliteJournal::Off>;

// The inserted table's file.
template <class TDb>
void InsertWithSize(benchmark::State& State) {
  Insert<TDb>(State);
  State.counters["MB"] = TDb::FileMegaBytes();
}

// 10,000 amounts changed, each committed on its own; odd passes put the
// former amounts back.
template <class TDb>
void SingleRowUpdates(benchmark::State& State) {
  const TWorkload& w = Workload();
  TDb& db = *Filled<TDb>();
  bool restore = false;
  for (auto _ : State) {
    std::int64_t changed = 0;
    for (std::int32_t row : w.UpdateRows) changed += db.UpdateAmount(row, w.Row(row).Amount + (restore ? 0 : 0.5));
    restore = !restore;
    if (changed != UpdateCount) return Fail(State, "amounts changed", changed, UpdateCount);
  }
  if (restore) {
    for (std::int32_t row : w.UpdateRows) db.UpdateAmount(row, w.Row(row).Amount);
  }
  State.SetItemsProcessed(State.iterations() * UpdateCount);
}

// The shared database closed, opened again and every row read; the file
// then holds what every phase left in it.
template <class TDb>
void ColdScan(benchmark::State& State) {
  std::unique_ptr<TDb>& db = Filled<TDb>();
  const std::int64_t keySum = std::int64_t{RowCount} * (RowCount - 1) / 2;
  for (auto _ : State) {
    db.reset();
    db = TDb::Open();
    const TScanResult read = db->Scan();
    if (read.Rows != RowCount) return Fail(State, "rows read", read.Rows, RowCount);
    if (read.KeySum != keySum) return Fail(State, "sum of the keys read", read.KeySum, keySum);
  }
  State.counters["MB"] = TDb::FileMegaBytes();
  State.SetItemsProcessed(State.iterations() * RowCount);
}


// ---------------------------------------------------------------- pages by kind

// Every page of a closed file counted by the kind its header names, free
// pages apart: BLOB pages as shared (entries of several values, with the
// bytes the entries take) or as pages of a large value, record pages, index
// pages (the tables' indexes and the page indexes of their record and BLOB
// pages) and the rest (space maps, the system directory and the tables'
// internal files).
std::map<std::string, double> CountPagesByKind(const std::string& File) {
  TQXLDiskPageManager m;
  bool readOnly = true, repair = false, multiUser = false;
  m.OpenDatabase(File, {}, readOnly, repair, false, multiUser);
  TQXLDatabaseFreeSpaceManager& fsm = *m.FreeSpaceManager();
  const std::int32_t total = m.DBHeader().TotalPageCount;
  const std::int32_t dataSize = m.PageSize() - QXLDiskPageHeaderSize;
  std::map<std::string, double> out{{"pg_free", 0},   {"pg_blob_shared", 0}, {"pg_blob_large", 0},
                                    {"pg_record", 0}, {"pg_index", 0},       {"pg_other", 0}};
  std::vector<std::uint8_t> page(m.PageSize());
  double sharedBytes = 0;
  for (std::int32_t p = 0; p < total; ++p) {
    if (!fsm.IsSystemPage(p) && !fsm.GetPageUsageFromPFS(p)) {
      out["pg_free"] += 1;
      continue;
    }
    m.ReadPageRegion(page.data(), p, 0, static_cast<std::uint16_t>(m.PageSize()));
    std::uint16_t type = 0;
    std::memcpy(&type, page.data() + QXLPageHeaderTypeOffset, 2);
    if (type == ptTableBlob) {
      // A shared page: an entry count, then entries that end on the page.
      const std::uint8_t* data = page.data() + QXLDiskPageHeaderSize;
      std::uint16_t count = 0;
      std::memcpy(&count, data, 2);
      std::int64_t end = 2;
      for (std::uint16_t i = 0; i < count && end > 0; ++i) {
        TQXLBlobEntryHeader h{};
        if (end + QXLBlobEntryHeaderSize > dataSize) end = -1;
        if (end > 0) std::memcpy(&h, data + end, sizeof h);
        if (end > 0 && (h.CompressedSize < 0 || end + QXLBlobEntryHeaderSize + h.CompressedSize > dataSize)) end = -1;
        if (end > 0) end += QXLBlobEntryHeaderSize + h.CompressedSize;
      }
      const bool shared = count > 0 && end > 0;
      out[shared ? "pg_blob_shared" : "pg_blob_large"] += 1;
      if (shared) sharedBytes += static_cast<double>(end);
    } else {
      out[type == ptTableRecord ? "pg_record" : type == ptTableIndex ? "pg_index" : "pg_other"] += 1;
    }
  }
  m.CloseDatabase();
  out["blob_shared_fill%"] = out["pg_blob_shared"] > 0 ? 100 * sharedBytes / (out["pg_blob_shared"] * dataSize) : 0;
  return out;
}

// ---------------------------------------------------------------- the task database's size

// The user program's two large tables, TaskList and Memos, with a memo of
// rich text per task (task i owns memo i), a thousand tasks to a
// transaction, in the engine through the table component and in SQLite (WAL,
// as the programs' comparison runs it), both with pages of 4096 bytes unless
// the variant says otherwise, the engine's file after its last user left it. Arguments: tasks, the smallest
// and largest memo in bytes (sizes drawn evenly between them) and the
// variant of the engine's file.
// Counters: both files' sizes in MB, their ratio, and the engine's pages by
// kind (see CountPagesByKind).

// Rich text of Bytes bytes, its words from a small vocabulary with the task
// as the seed.
std::string TaskMemo(std::int32_t TaskId, std::int32_t Bytes) {
  static const char* const Words[] = {"printer", "order", "the", "customer", "called", "about", "invoice",
                                      "server", "backup", "failed", "again", "please", "check", "network"};
  std::mt19937 rng(static_cast<std::uint32_t>(TaskId));
  std::uniform_int_distribution<std::size_t> pick(0, std::size(Words) - 1), style(0, 15);
  std::string text = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
                     "\\viewkind4\\uc1\\pard\\f0\\fs20 Task " + std::to_string(TaskId) + ":\\par\r\n";
  const std::string tail = "\\par\r\n}\r\n";
  while (text.size() + tail.size() < static_cast<std::size_t>(Bytes)) {
    const std::size_t s = style(rng);
    std::string w = Words[pick(rng)];
    if (s == 0) w = "\\b " + w + "\\b0";
    else if (s == 1) w += ".\\par\r\n";
    text += w + ' ';
  }
  text.resize(static_cast<std::size_t>(Bytes) - tail.size(), ' ');
  return text + tail;
}

// How the engine's task database is made: as the programs make it, or with
// one of the two settings that let memos a little under half a page of 4096
// bytes share pages (in SQLite two such rows share a page; in the engine an
// entry takes 22 bytes more than its value, so that two share a page only up
// to 2005 bytes).
enum TTaskDbVariant : std::int32_t {
  tdvAsMade = 0,
  tdvPagesOf16K = 1,        // the file made with pages of 16384 bytes
  tdvCompressedMemos = 2,   // the memo column compressed with ZLIB
};

struct TTaskDbShape {
  std::int32_t Tasks = 0;
  std::int32_t MemoMin = 0;  // memo sizes drawn evenly from MemoMin .. MemoMax
  std::int32_t MemoMax = 0;
  TTaskDbVariant Variant = tdvAsMade;
  std::int32_t MemoBytes(std::int32_t TaskId) const {
    if (MemoMin == MemoMax) return MemoMin;
    std::mt19937 rng(static_cast<std::uint32_t>(TaskId) * 7919u);
    return std::uniform_int_distribution<std::int32_t>(MemoMin, MemoMax)(rng);
  }
  static TTaskDbShape Of(const benchmark::State& State) {
    return {static_cast<std::int32_t>(State.range(0)), static_cast<std::int32_t>(State.range(1)),
            static_cast<std::int32_t>(State.range(2)), static_cast<TTaskDbVariant>(State.range(3))};
  }
};
constexpr std::int32_t TasksPerTransaction = 1000;

void FillEngineTaskDb(const std::string& File, const TTaskDbShape& Shape) {
  TQXLDatabase maker;
  maker.SetDatabaseName("TaskMaker");
  maker.SetDatabaseFileName(File);
  if (Shape.Variant == tdvPagesOf16K) maker.PageSize = 16384;
  maker.CreateDatabase();
  TQXLDatabase db;
  db.SetDatabaseName("TaskDb");
  db.SetDatabaseFileName(File);
  db.SilentMode = true;
  db.Open();
  {
    TQXLTable tasks, memos;
    tasks.SetDatabaseName("TaskDb");
    tasks.SetTableName("TaskList");
    TQXLAdvFieldDefs& f = tasks.AdvFieldDefs();
    f.Add("Id", aftAutoIncInteger, 0, false);
    f.Add("UpdateCounter", aftInteger, 0, true);
    f.Add("Registered", aftDate, 0, false);
    f.Add("RegisteredSet", aftInteger, 0, false);
    f.Add("TargetDate", aftDate, 0, false);
    f.Add("TargetDateSet", aftInteger, 0, false);
    f.Add("Finished", aftDate, 0, false);
    f.Add("Subject", aftString, 70, false);
    for (const char* name : {"Author_Id", "Memo_Id", "Client_Id", "Category_Id", "Priority_Id", "Responsible_Id",
                             "State_Id"})
      f.Add(name, aftInteger, 0, false);
    tasks.AdvIndexDefs().Add("PK", "Id", TIndexOptions{ixPrimary});
    tasks.CreateTable();
    memos.SetDatabaseName("TaskDb");
    memos.SetTableName("Memos");
    memos.AdvFieldDefs().Add("Id", aftAutoIncInteger, 0, false);
    if (Shape.Variant == tdvCompressedMemos)
      memos.AdvFieldDefs().Add("Text", aftBlob, 0, false, acaZLIB, 6);
    else
      memos.AdvFieldDefs().Add("Text", aftBlob, 0, false);
    memos.AdvIndexDefs().Add("PK", "Id", TIndexOptions{ixPrimary});
    memos.CreateTable();
    tasks.Open();
    memos.Open();
    TField* fields[15];
    for (std::int32_t k = 0; k < 15; ++k) fields[k] = &tasks.Fields(k);
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<std::int32_t> day(0, 5000), small(1, 500), state(1, 6);
    for (std::int32_t id = 1; id <= Shape.Tasks; ++id) {
      if (id % TasksPerTransaction == 1) db.StartTransaction();
      memos.Append();
      {
        const std::string text = TaskMemo(id, Shape.MemoBytes(id));
        TQXLBLOBStream stream(memos.FieldByName("Text"), bmWrite);
        stream.Write(text.data(), static_cast<std::int32_t>(text.size()));
      }
      memos.Post();
      tasks.Append();
      fields[1]->SetAsInteger(0);
      fields[2]->SetAsDateTime(platform::EncodeDate(2010, 1, 1) + day(rng));
      fields[3]->SetAsInteger(1);
      fields[5]->SetAsInteger(0);
      fields[7]->SetAsString("Fix item " + std::to_string(small(rng) * 97));
      for (std::int32_t k = 8; k < 15; ++k) fields[k]->SetAsInteger(k == 9 ? id : k == 14 ? state(rng) : small(rng));
      tasks.Post();
      if (id % TasksPerTransaction == 0 || id == Shape.Tasks) db.Commit(false);
    }
  }
  db.Close();
}

void FillSqliteTaskDb(const std::string& File, const TTaskDbShape& Shape) {
  std::filesystem::remove(File);
  std::filesystem::remove(File + "-wal");
  sqlite3* db = nullptr;
  auto check = [&](int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
  };
  check(sqlite3_open(File.c_str(), &db));
  for (const char* sql :
       {"PRAGMA page_size = 4096", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
        "CREATE TABLE TaskList (Id INTEGER PRIMARY KEY AUTOINCREMENT, UpdateCounter INTEGER NOT NULL, Registered "
        "DATE, RegisteredSet INTEGER, TargetDate DATE, TargetDateSet INTEGER, Finished DATE, Subject VARCHAR(70), "
        "Author_Id INTEGER, Memo_Id INTEGER, Client_Id INTEGER, Category_Id INTEGER, Priority_Id INTEGER, "
        "Responsible_Id INTEGER, State_Id INTEGER)",
        "CREATE TABLE Memos (Id INTEGER PRIMARY KEY AUTOINCREMENT, Text BLOB)"})
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
  sqlite3_stmt *memo = nullptr, *task = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO Memos (Text) VALUES (?)", -1, &memo, nullptr));
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO TaskList (UpdateCounter, Registered, RegisteredSet, TargetDateSet, Subject, "
                           "Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id) "
                           "VALUES (0, ?, 1, 0, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &task, nullptr));
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<std::int32_t> day(0, 5000), small(1, 500), state(1, 6);
  for (std::int32_t id = 1; id <= Shape.Tasks; ++id) {
    if (id % TasksPerTransaction == 1) check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    const std::string text = TaskMemo(id, Shape.MemoBytes(id));
    sqlite3_bind_blob(memo, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(memo));
    sqlite3_reset(memo);
    const std::string date = std::to_string(day(rng));
    const std::string subject = "Fix item " + std::to_string(small(rng) * 97);
    sqlite3_bind_text(task, 1, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(task, 2, subject.c_str(), -1, SQLITE_TRANSIENT);
    for (int k = 8; k < 15; ++k) sqlite3_bind_int(task, k - 5, k == 9 ? id : k == 14 ? state(rng) : small(rng));
    check(sqlite3_step(task));
    sqlite3_reset(task);
    if (id % TasksPerTransaction == 0 || id == Shape.Tasks)
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  }
  sqlite3_finalize(memo);
  sqlite3_finalize(task);
  check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

// The engine's file, the file SQLite needs for the same tasks and the ratio.
void TaskDatabaseSize(benchmark::State& State) {
  TQXLEngineScope engine;
  const TTaskDbShape shape = TTaskDbShape::Of(State);
  const std::string file = BenchFile("tasks.qxl"), sqlite = BenchFile("tasks.db");
  for (auto _ : State) {
    FillEngineTaskDb(file, shape);
    State.PauseTiming();
    FillSqliteTaskDb(sqlite, shape);
    State.ResumeTiming();
  }
  const double engineMB = MegaBytes(file), sqliteMB = MegaBytes(sqlite);
  State.counters["MB"] = engineMB;
  State.counters["sqlite_MB"] = sqliteMB;
  State.counters["ratio"] = engineMB / sqliteMB;
  for (const auto& [kind, pages] : CountPagesByKind(file)) State.counters[kind] = static_cast<double>(pages);
}

}  // namespace

// Pairs in phase order; the phases after the insert share one filled file of each kind.
BENCHMARK(Guarded<InsertWithSize<TDiskEngine>>)->Name("Insert/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<InsertWithSize<TJournalSqlite>>)->Name("Insert/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<InsertWithSize<TNoJournalSqlite>>)->Name("Insert/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Lookup<TDiskEngine>>)->Name("UniqueLookup/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Lookup<TJournalSqlite>>)->Name("UniqueLookup/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Lookup<TNoJournalSqlite>>)->Name("UniqueLookup/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Range<TDiskEngine>>)->Name("KeyRange/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Range<TJournalSqlite>>)->Name("KeyRange/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Range<TNoJournalSqlite>>)->Name("KeyRange/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Update<TDiskEngine, true>>)->Name("IndexedUpdate/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Update<TJournalSqlite, true>>)->Name("IndexedUpdate/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Update<TNoJournalSqlite, true>>)->Name("IndexedUpdate/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<SingleRowUpdates<TDiskEngine>>)->Name("SingleRowUpdate/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<SingleRowUpdates<TJournalSqlite>>)->Name("SingleRowUpdate/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<SingleRowUpdates<TNoJournalSqlite>>)->Name("SingleRowUpdate/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Delete<TDiskEngine, true>>)->Name("Delete/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Delete<TJournalSqlite, true>>)->Name("Delete/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<Delete<TNoJournalSqlite, true>>)->Name("Delete/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<ColdScan<TDiskEngine>>)->Name("ColdReopenScan/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<ColdScan<TJournalSqlite>>)->Name("ColdReopenScan/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<ColdScan<TNoJournalSqlite>>)->Name("ColdReopenScan/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<DeleteInsertCycles<TDiskEngine, true>>)->Name("DeleteInsertCycles/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<DeleteInsertCycles<TJournalSqlite, true>>)->Name("DeleteInsertCycles/sqlite")->Unit(benchmark::kMillisecond);
BENCHMARK(Guarded<DeleteInsertCycles<TNoJournalSqlite, true>>)->Name("DeleteInsertCycles/sqlite_nojournal")->Unit(benchmark::kMillisecond);
BENCHMARK(TaskDatabaseSize)
    ->Name("TaskDatabaseSize")
    ->Args({20000, 2048, 2048, tdvAsMade})
    ->Args({20000, 1536, 2560, tdvAsMade})
    ->Args({20000, 2020, 2020, tdvAsMade})
    ->Args({20000, 2020, 2020, tdvPagesOf16K})
    ->Args({20000, 2020, 2020, tdvCompressedMemos})
    ->Args({100000, 2048, 2048, tdvAsMade})
    ->Args({100000, 1536, 2560, tdvAsMade})
    ->Args({100000, 2020, 2020, tdvAsMade})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
