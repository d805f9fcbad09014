/*
 * Builds a fresh SQLite file from a TAppData, fills it in one transaction, and prepares each of
 * the program's actions once as a statement. Each public method then binds its values, steps its
 * own statement and resets it, so the next call starts from a clean statement. FCounters keeps,
 * per task Id, the UpdateCounter this object expects, so saves can check and advance it. The
 * destructor finalizes every prepared statement before closing the connection, then deletes the
 * file with its WAL and shared-memory companions.
 */
#pragma once
// SQLite's side of the application benchmark: the same tables, indexes and
// rows in a file in WAL mode with synchronous NORMAL, and the program's
// actions as statements prepared once with their values bound: SQLite's
// spelling of the same SQL (IS NULL for the engine's "= NULL", single-quoted
// patterns, ISO dates, last_insert_rowid for LASTAUTOINC).
// Thread rule: one thread.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/AppEngine.h"
#include "bench/support/AppTaskData.h"

namespace qxl::appbench {

class TSqliteApp {
public:
  // FCounters has one slot more than there are tasks so it can be indexed by task Id directly (Id
  // = position + 1): 1000 tasks give 1001 slots, and slot 0 goes unused. Every slot starts at
  // zero.
  explicit TSqliteApp(const TAppData& Data)
      : FFile(ScratchFile("sqlite" + std::to_string(Data.Tasks.size()) + ".db")), FCounters(Data.Tasks.size() + 1, 0) {
    // A file left by an earlier run of the same size is removed, so the schema and rows always
    // start empty.
    std::filesystem::remove(FFile);
    Check(sqlite3_open(FFile.c_str(), &FDb));
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = NORMAL");
    // The schema must exist before Fill inserts rows and before any statement below is prepared
    // against its tables.
    for (const std::string& s : tasklist::SqliteSchema()) Exec(s.c_str());
    Fill(Data);
    const std::string list = ListSql();
    // ?1 is the user's Id; the lists are built from ListSql, a WHERE and OrderBy, in that order.
    FOwn = Prepare(list + "WHERE (TaskList.Finished IS NULL) AND (TaskList.Responsible_Id = ?1)" + OrderBy());
    FUnassigned = Prepare(list +
                          "WHERE (TaskList.Finished IS NULL) AND (TaskList.Responsible_Id = 0) AND "
                          "((Categories.Private = 0) OR (TaskList.Author_Id = ?1))" +
                          OrderBy());
    // ?1 is used twice but bound once; ?2 is the LIKE pattern, which ListAllSubject makes by
    // appending "%".
    FAllSubject = Prepare(list +
                          "WHERE ((Categories.Private = 0) OR (TaskList.Author_Id = ?1) OR "
                          "(TaskList.Responsible_Id = ?1)) AND (TaskList.Subject LIKE ?2) AND (StateExt < 100000)" +
                          OrderBy());
    FLoad = Prepare(
        "SELECT TaskList.*, Users.Name FROM TaskList INNER JOIN Users ON (TaskList.Author_Id = Users.Id) "
        "WHERE TaskList.Id = ?1");
    FCounter = Prepare("SELECT UpdateCounter FROM TaskList WHERE TaskList.Id = ?1");
    FUpdate = Prepare(
        "UPDATE TaskList SET UpdateCounter = ?1, Registered = ?2, TargetDate = ?3, TargetDateSet = ?4, "
        "Finished = ?5, Subject = ?6 WHERE Id = ?7 AND UpdateCounter = ?8");
    FInsertTask = Prepare(
        "INSERT INTO TaskList(UpdateCounter,Registered,RegisteredSet,TargetDate,TargetDateSet,Finished,Subject, "
        "Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    FInsertMemo = Prepare("INSERT INTO Memos(Text) VALUES(NULL)");
    // last_insert_rowid answers for the latest insert on this connection, so LastId must run
    // straight after the insert it reports.
    FLastId = Prepare("SELECT last_insert_rowid() AS LastId");
    FDeleteTask = Prepare("DELETE FROM TaskList WHERE Id = ?1");
    FDeleteMemo = Prepare("DELETE FROM Memos WHERE Id = ?1");
    FReadMemo = Prepare("SELECT * FROM Memos WHERE Id = ?1");
    FWriteMemo = Prepare("UPDATE Memos SET Text = ?2 WHERE Id = ?1");
  }
  ~TSqliteApp() {
    for (sqlite3_stmt* s : FStatements) sqlite3_finalize(s);
    sqlite3_close(FDb);
    std::filesystem::remove(FFile);
    std::filesystem::remove(FFile + "-wal");
    std::filesystem::remove(FFile + "-shm");
  }
  TSqliteApp(const TSqliteApp&) = delete;
  TSqliteApp& operator=(const TSqliteApp&) = delete;

  // The main file after a checkpoint, so that it holds every page.
  std::int64_t FileSize() {
    // The TRUNCATE checkpoint copies the WAL's pages into the main file and empties the WAL, so
    // the size counts every page.
    Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return static_cast<std::int64_t>(std::filesystem::file_size(FFile));
  }

  std::int64_t ListOwn(std::int32_t Me) {
    sqlite3_bind_int(FOwn, 1, Me);
    return ReadAll(FOwn);
  }
  std::int64_t ListUnassigned(std::int32_t Me) {
    sqlite3_bind_int(FUnassigned, 1, Me);
    return ReadAll(FUnassigned);
  }
  std::int64_t ListAllSubject(std::int32_t Me, const std::string& Subject) {
    sqlite3_bind_int(FAllSubject, 1, Me);
    BindText(FAllSubject, 2, Subject + "%");
    return ReadAll(FAllSubject);
  }

  // When no row matches, the answer keeps its defaults: Id 0 and an empty Author. Users.Name is
  // read as the last column because the select lists it after TaskList.*.
  TLoaded LoadTask(std::int32_t Id) {
    TLoaded got;
    sqlite3_bind_int(FLoad, 1, Id);
    if (sqlite3_step(FLoad) == SQLITE_ROW) {
      const int columns = sqlite3_column_count(FLoad);
      got.Id = sqlite3_column_int64(FLoad, 0);
      FText = Text(FLoad, 7);
      got.Author = Text(FLoad, columns - 1);
    }
    sqlite3_reset(FLoad);
    return got;
  }

  // Reads the stored counter first and writes nothing when the row is gone or its counter differs
  // from the one this object expects. The at() call throws for an Id beyond the filled data.
  bool SaveTask(const TTask& T) {
    sqlite3_bind_int(FCounter, 1, T.Id);
    const bool found = sqlite3_step(FCounter) == SQLITE_ROW;
    const std::int32_t counter = found ? sqlite3_column_int(FCounter, 0) : 0;
    sqlite3_reset(FCounter);
    if (!found || counter != FCounters.at(static_cast<std::size_t>(T.Id))) return false;
    return UpdateTask(T);
  }
  // The new counter is the expected one plus one, and the WHERE demands the expected one. With
  // counter 3 the row gets 4 where UpdateCounter = 3, and only when exactly one row changed does
  // the slot become 4.
  bool UpdateTask(const TTask& T) {
    std::int32_t& counter = FCounters.at(static_cast<std::size_t>(T.Id));
    int k = 1;
    sqlite3_bind_int(FUpdate, k++, counter + 1);
    BindText(FUpdate, k++, tasklist::IsoDate(T.Registered));
    BindDate(FUpdate, k++, T.TargetDate);
    sqlite3_bind_int(FUpdate, k++, T.TargetDate ? 1 : 0);
    BindDate(FUpdate, k++, T.Finished);
    BindText(FUpdate, k++, T.Subject);
    sqlite3_bind_int(FUpdate, k++, T.Id);
    sqlite3_bind_int(FUpdate, k++, counter);
    if (!StepChange(FUpdate)) return false;
    ++counter;
    return true;
  }

  // Returns an empty string when no memo row has this Id.
  std::string ReadMemo(std::int32_t Id) {
    sqlite3_bind_int(FReadMemo, 1, Id);
    std::string bytes;
    if (sqlite3_step(FReadMemo) == SQLITE_ROW) {
      const void* blob = sqlite3_column_blob(FReadMemo, 1);
      bytes.assign(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(FReadMemo, 1)));
    }
    sqlite3_reset(FReadMemo);
    return bytes;
  }

  // A write that changes no row means the memo Id does not exist, which throws.
  void WriteMemo(std::int32_t Id, const std::string& Bytes) {
    sqlite3_bind_int(FWriteMemo, 1, Id);
    sqlite3_bind_blob(FWriteMemo, 2, Bytes.data(), static_cast<int>(Bytes.size()), SQLITE_TRANSIENT);
    if (!StepChange(FWriteMemo)) throw std::runtime_error("memo row missing");
  }

  // The memo row is inserted first so its new rowid can be bound as the task's Memo_Id. If the
  // memo insert fails, both keys stay 0; if the task insert fails, only MemoId is set.
  TInserted InsertTask(const TTask& T) {
    TInserted got;
    if (!StepChange(FInsertMemo)) return got;
    got.MemoId = LastId();
    int k = 1;
    sqlite3_bind_int(FInsertTask, k++, 0);
    BindText(FInsertTask, k++, tasklist::IsoDate(T.Registered));
    sqlite3_bind_int(FInsertTask, k++, 1);
    BindDate(FInsertTask, k++, T.TargetDate);
    sqlite3_bind_int(FInsertTask, k++, T.TargetDate ? 1 : 0);
    BindDate(FInsertTask, k++, T.Finished);
    BindText(FInsertTask, k++, T.Subject);
    for (std::int64_t v : {std::int64_t{T.Author}, got.MemoId, std::int64_t{T.Client}, std::int64_t{T.Category},
                           std::int64_t{T.Priority}, std::int64_t{T.Responsible}, std::int64_t{T.State}})
      sqlite3_bind_int64(FInsertTask, k++, v);
    if (!StepChange(FInsertTask)) return got;
    got.TaskId = LastId();
    return got;
  }

  // As the engine's text of two statements: the task, then its memo.
  bool DeleteTask(std::int32_t TaskId, std::int32_t MemoId) {
    // Both deletes run even when the first removes nothing; true only when each removed exactly
    // one row.
    sqlite3_bind_int(FDeleteTask, 1, TaskId);
    sqlite3_bind_int(FDeleteMemo, 1, MemoId);
    const bool task = StepChange(FDeleteTask);
    return StepChange(FDeleteMemo) && task;
  }

  // Removes every task and memo above Id, returning the tables to the filled rows after inserts;
  // memo and task Ids are equal in the filled data.
  void RemoveAbove(std::int32_t Id) {
    Exec(("DELETE FROM TaskList WHERE Id > " + std::to_string(Id)).c_str());
    Exec(("DELETE FROM Memos WHERE Id > " + std::to_string(Id)).c_str());
  }

private:
  // The trailing space lets a WHERE clause follow directly, and OrderBy starts with a space for
  // the same reason.
  static std::string ListSql() {
    return "SELECT TaskList.Id, TaskList.Registered, TaskList.TargetDate, TaskList.Finished, TaskList.Subject, "
           "Clients.Client, Categories.Category, Categories.Private, Categories.Extension, Priorities.Priority, "
           "Priorities.Extension AS PriorityExt, Users_Responsible.Name AS Responsible, Users_Author.Name AS Author, "
           "States.State, States.Extension AS StateExt FROM TaskList "
           "INNER JOIN Clients ON (TaskList.Client_Id = Clients.Id) "
           "INNER JOIN Categories ON (TaskList.Category_Id = Categories.Id) "
           "INNER JOIN Priorities ON (TaskList.Priority_Id = Priorities.Id) "
           "INNER JOIN Users AS Users_Responsible ON (TaskList.Responsible_Id = Users_Responsible.Id) "
           "INNER JOIN Users AS Users_Author ON (TaskList.Author_Id = Users_Author.Id) "
           "INNER JOIN States ON (TaskList.State_Id = States.Id) ";
  }
  static std::string OrderBy() {
    return " ORDER BY Client ASC, Categories.Extension ASC, Priorities.Extension ASC, Responsible ASC";
  }

  // Any result other than SQLITE_OK throws with SQLite's message, or "open" when there is no
  // connection handle to ask.
  void Check(int Rc) {
    if (Rc != SQLITE_OK) throw std::runtime_error(std::string("SQLite: ") + (FDb ? sqlite3_errmsg(FDb) : "open"));
  }
  void Exec(const char* Sql) { Check(sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr)); }
  // Each statement is recorded in FStatements so the destructor can finalize it; PERSISTENT hints
  // that it lives for the object's lifetime.
  sqlite3_stmt* Prepare(const std::string& Sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v3(FDb, Sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr));
    FStatements.push_back(s);
    return s;
  }
  // A NULL column reads as an empty string.
  static std::string Text(sqlite3_stmt* S, int Column) {
    const unsigned char* text = sqlite3_column_text(S, Column);
    return text ? reinterpret_cast<const char*>(text) : "";
  }
  // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers pass temporaries
  // such as Subject + "%" or an IsoDate result.
  static void BindText(sqlite3_stmt* S, int K, const std::string& Text) {
    sqlite3_bind_text(S, K, Text.data(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
  }
  // An absent date is bound as NULL, which is what the lists' IS NULL tests on Finished look for.
  static void BindDate(sqlite3_stmt* S, int K, const std::optional<platform::TDateTime>& Date) {
    if (Date)
      BindText(S, K, tasklist::IsoDate(*Date));
    else
      sqlite3_bind_null(S, K);
  }
  // True only when the statement finished and changed exactly one row; the reset runs in every
  // case so the statement can be reused.
  bool StepChange(sqlite3_stmt* S) {
    const bool done = sqlite3_step(S) == SQLITE_DONE && sqlite3_changes(FDb) == 1;
    sqlite3_reset(S);
    return done;
  }
  // -1 when the query returns no row.
  std::int64_t LastId() {
    std::int64_t id = -1;
    if (sqlite3_step(FLastId) == SQLITE_ROW) id = sqlite3_column_int64(FLastId, 0);
    sqlite3_reset(FLastId);
    return id;
  }
  // Every column of every row read as text, as the grid shows it.
  std::int64_t ReadAll(sqlite3_stmt* S) {
    // Every value is copied into FText so SQLite must produce its text, as a grid showing it
    // would.
    std::int64_t rows = 0;
    const int columns = sqlite3_column_count(S);
    while (sqlite3_step(S) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < columns; ++c) FText = Text(S, c);
    }
    sqlite3_reset(S);
    return rows;
  }

  // WithPrivate binds the fourth parameter, which only the Categories insert has. On a failed step
  // the statement is finalized before the throw.
  void FillLookups(const char* Sql, const std::vector<TLookup>& Rows, bool WithPrivate) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(FDb, Sql, -1, &s, nullptr));
    for (const TLookup& l : Rows) {
      sqlite3_bind_int(s, 1, l.Id);
      BindText(s, 2, l.Name);
      sqlite3_bind_int(s, 3, l.Extension);
      if (WithPrivate) sqlite3_bind_int(s, 4, l.Private);
      if (sqlite3_step(s) != SQLITE_DONE) {
        sqlite3_finalize(s);
        throw std::runtime_error(sqlite3_errmsg(FDb));
      }
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  }
  // Rows keep their given Ids, so task and memo keys match the data used to count the expected
  // answers.
  void FillTasks(const TAppData& Data) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(FDb,
                             "INSERT INTO TaskList(Id,UpdateCounter,Registered,RegisteredSet,TargetDate,TargetDateSet,"
                             "Finished,Subject,Author_Id,Memo_Id,Client_Id,Category_Id,Priority_Id,Responsible_Id,"
                             "State_Id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                             -1, &s, nullptr));
    sqlite3_stmt* m = nullptr;
    Check(sqlite3_prepare_v2(FDb, "INSERT INTO Memos(Id, Text) VALUES (?, ?)", -1, &m, nullptr));
    for (const TTask& t : Data.Tasks) {
      int k = 1;
      sqlite3_bind_int(s, k++, t.Id);
      sqlite3_bind_int(s, k++, t.UpdateCounter);
      BindText(s, k++, tasklist::IsoDate(t.Registered));
      sqlite3_bind_int(s, k++, 1);
      BindDate(s, k++, t.TargetDate);
      sqlite3_bind_int(s, k++, t.TargetDate ? 1 : 0);
      BindDate(s, k++, t.Finished);
      BindText(s, k++, t.Subject);
      for (std::int32_t v : {t.Author, t.Memo, t.Client, t.Category, t.Priority, t.Responsible, t.State})
        sqlite3_bind_int(s, k++, v);
      const std::string memo = tasklist::MemoText(t.Memo);
      sqlite3_bind_int(m, 1, t.Memo);
      sqlite3_bind_blob(m, 2, memo.data(), static_cast<int>(memo.size()), SQLITE_TRANSIENT);
      // The memo insert is stepped only when the task insert succeeded; both statements are reset
      // before the check.
      const bool ok = sqlite3_step(s) == SQLITE_DONE && sqlite3_step(m) == SQLITE_DONE;
      sqlite3_reset(s);
      sqlite3_reset(m);
      if (!ok) {
        sqlite3_finalize(s);
        sqlite3_finalize(m);
        throw std::runtime_error(sqlite3_errmsg(FDb));
      }
    }
    sqlite3_finalize(s);
    sqlite3_finalize(m);
  }
  // All lookups and tasks go in under one BEGIN and COMMIT, so the fill is a single transaction.
  void Fill(const TAppData& Data) {
    Exec("BEGIN");
    FillLookups("INSERT INTO Users (Id, Name, Extension) VALUES (?, ?, ?)", Data.Users, false);
    FillLookups("INSERT INTO Clients (Id, Client, Extension) VALUES (?, ?, ?)", Data.Clients, false);
    FillLookups("INSERT INTO Categories (Id, Category, Extension, Private) VALUES (?, ?, ?, ?)", Data.Categories,
                true);
    FillLookups("INSERT INTO Priorities (Id, Priority, Extension) VALUES (?, ?, ?)", Data.Priorities, false);
    FillLookups("INSERT INTO States (Id, State, Extension) VALUES (?, ?, ?)", Data.States, false);
    FillTasks(Data);
    Exec("COMMIT");
  }

  const std::string FFile;
  // The UpdateCounter each task Id is expected to hold, advanced by UpdateTask on success.
  std::vector<std::int32_t> FCounters;
  sqlite3* FDb = nullptr;
  std::vector<sqlite3_stmt*> FStatements;
  sqlite3_stmt *FOwn = nullptr, *FUnassigned = nullptr, *FAllSubject = nullptr, *FLoad = nullptr,
               *FCounter = nullptr, *FUpdate = nullptr, *FInsertTask = nullptr, *FInsertMemo = nullptr,
               *FLastId = nullptr, *FDeleteTask = nullptr, *FDeleteMemo = nullptr, *FReadMemo = nullptr,
               *FWriteMemo = nullptr;
  // Receives each text read, so column reads are not skipped.
  std::string FText;
};

}  // namespace qxl::appbench
