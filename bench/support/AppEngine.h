/*
 * Creates a scratch disk database named after the task count, builds its schema through the editor
 * query, fills every table in one transaction, and then serves each of the program's actions
 * through the same three query components. Each action closes its component before it sets new
 * SQL, so no result stays open from one call to the next. Saves are optimistic: FCounters starts
 * every task at zero and moves only when this object's own update changes exactly one row.
 * Destruction closes and unprepares the queries before the database is released and the file is
 * removed.
 */
#pragma once
// The engine's side of the application benchmark: a task database on a disk
// file, opened multi-user as the program opens its shared file, filled from
// the workload's rows through table components, and the program's actions
// as the program runs them: the SQL texts of bench/support/AppSql.h through
// three query components kept for the database's life (the task list's, the
// editor's and the memo store's), the memo's bytes through the user-level
// BLOB stream of a live query.
// Thread rule: one thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/AppSql.h"
#include "bench/support/AppTaskData.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/ScratchFolder.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"

namespace qxl::appbench {

using tasklist::TAppData;
using tasklist::TInserted;
using tasklist::TLoaded;
using tasklist::TLookup;
using tasklist::TTask;

// The folder is a function-local static, so it is made on the first call and every later name
// lands in that same folder.
inline std::string ScratchFile(const std::string& Name) {
  static const enginebench::TScratchFolder folder("qxl-app-bench");
  return folder.File(Name.c_str());
}

// A task's values as the editor writes them.
inline appsql::TTaskValues ValuesOf(const TTask& T, std::int32_t Counter) {
  // A missing target date is written as 0 with TargetDateSet false, and a missing finish date is
  // also written as 0; Counter becomes the row's UpdateCounter.
  appsql::TTaskValues v;
  v.UpdateCounter = Counter;
  v.Registered = T.Registered;
  v.TargetDateSet = T.TargetDate.has_value();
  v.TargetDate = T.TargetDate.value_or(0);
  v.Finished = T.Finished.value_or(0);
  v.Subject = T.Subject;
  v.AuthorId = T.Author;
  v.MemoId = T.Memo;
  v.ClientId = T.Client;
  v.CategoryId = T.Category;
  v.PriorityId = T.Priority;
  v.ResponsibleId = T.Responsible;
  v.StateId = T.State;
  return v;
}

class TEngineApp {
public:
  // FCounters gets one more slot than there are tasks, so any id from 0 up to the task count
  // indexes it directly; for example, 500 tasks give 501 slots, and at() throws for id 501. The
  // name carries the task count, so data sets of different sizes get different files.
  explicit TEngineApp(const TAppData& Data)
      : FName("App" + std::to_string(Data.Tasks.size())),
        FFile(ScratchFile(FName + ".qxl")),
        FCounters(Data.Tasks.size() + 1, 0) {
    FDb = enginebench::OpenNewDatabase(FFile, FName, true);
    for (TQXLQuery* q : {&FList, &FEditor, &FMemo}) {
      q->SetDatabaseName(FName);
      q->SetParamCheck(false);
    }
    // The schema statements run one by one through the editor query before Fill, because the table
    // components there open tables that must already exist.
    for (const std::string& s : tasklist::EngineSchema()) Exec(FEditor, {s});
    Fill(Data);
  }
  // The queries are closed and unprepared first, so none is still open on the database when it is
  // released and its file deleted.
  ~TEngineApp() {
    for (TQXLQuery* q : {&FList, &FEditor, &FMemo}) {
      q->Close();
      q->UnPrepare();
    }
    FDb.reset();
    std::filesystem::remove(FFile);
  }
  TEngineApp(const TEngineApp&) = delete;
  TEngineApp& operator=(const TEngineApp&) = delete;

  std::int64_t FileSize() const { return static_cast<std::int64_t>(std::filesystem::file_size(FFile)); }

  std::int64_t ListOwn(std::int32_t Me) { return List(appsql::OwnTasksWhere(Me)); }
  std::int64_t ListUnassigned(std::int32_t Me) { return List(appsql::UnassignedTasksWhere(Me)); }
  std::int64_t ListAllSubject(std::int32_t Me, const std::string& Subject) {
    return List(appsql::AllTasksSubjectWhere(Me, Subject));
  }

  // When no row matches, the default TLoaded comes back unchanged; the subject is read into FText
  // and is not returned.
  TLoaded LoadTask(std::int32_t Id) {
    TLoaded got;
    OpenLive(FEditor, appsql::LoadTaskSql(Id));
    if (FEditor.RecordCount() > 0) {
      got.Id = FEditor.FieldByName("Id").AsInteger();
      FText = FEditor.FieldByName("Subject").AsString();
      got.Author = FEditor.FieldByName("Name").AsString();
    }
    FEditor.Close();
    return got;
  }

  // The counter check, then the update that expects the counter read.
  bool SaveTask(const TTask& T) {
    // SaveTask gives up without writing when the row is missing or its stored counter differs from
    // the one held here; for example, stored 3 against held 2 returns false.
    OpenLive(FEditor, appsql::UpdateCounterSql(T.Id));
    const bool found = FEditor.RecordCount() == 1;
    const std::int32_t counter = found ? FEditor.FieldByName("UpdateCounter").AsInteger() : 0;
    FEditor.Close();
    if (!found || counter != FCounters.at(static_cast<std::size_t>(T.Id))) return false;
    return UpdateTask(T);
  }
  // The update alone, expecting the counter this object wrote last.
  bool UpdateTask(const TTask& T) {
    // The counter is a reference, so the increment below is stored. The SQL matches on the old
    // counter and writes counter + 1; if another writer has moved it, no row is affected and the
    // held counter stays as it was.
    std::int32_t& counter = FCounters.at(static_cast<std::size_t>(T.Id));
    Exec(FEditor, appsql::UpdateTaskSql(T.Id, counter, ValuesOf(T, counter + 1)));
    if (FEditor.RowsAffected() != 1) return false;
    ++counter;
    return true;
  }

  // The buffer is sized from the stream, then cut to the bytes Read actually returned; an empty
  // memo skips Read. The stream's scope ends before the query closes.
  std::string ReadMemo(std::int32_t Id) {
    OpenLive(FMemo, {appsql::MemoRowSql(Id)});
    std::string bytes;
    {
      TQXLBLOBStream stream(FMemo.FieldByName("Text"), bmRead);
      bytes.resize(static_cast<std::size_t>(stream.GetSize()));
      if (!bytes.empty())
        bytes.resize(static_cast<std::size_t>(stream.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()))));
    }
    FMemo.Close();
    return bytes;
  }

  // If the stream write or Post throws, the edit is cancelled and the query closed before
  // rethrowing, so the memo component is not left in edit state for the next action.
  void WriteMemo(std::int32_t Id, const std::string& Bytes) {
    OpenLive(FMemo, {appsql::MemoRowSql(Id)});
    if (FMemo.Eof()) throw std::runtime_error("memo row missing");
    FMemo.Edit();
    try {
      {
        TQXLBLOBStream stream(FMemo.FieldByName("Text"), bmWrite);
        stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
      }
      FMemo.Post();
    } catch (...) {
      FMemo.Cancel();
      FMemo.Close();
      throw;
    }
    FMemo.Close();
  }

  // The memo row is inserted first so its new id can go into the task's Memo_Id. Each new id is
  // read back with LastId on the component that did the insert.
  TInserted InsertTask(const TTask& T) {
    TInserted got;
    Exec(FMemo, {appsql::InsertMemoSql()});
    got.MemoId = LastId(FMemo, appsql::LastMemoIdSql());
    appsql::TTaskValues v = ValuesOf(T, 0);
    v.MemoId = static_cast<std::int32_t>(got.MemoId);
    Exec(FEditor, appsql::InsertTaskSql(v));
    got.TaskId = LastId(FEditor, appsql::LastTaskIdSql());
    return got;
  }

  // The statement removes the task and its memo, so success needs exactly two affected rows.
  bool DeleteTask(std::int32_t TaskId, std::int32_t MemoId) {
    Exec(FEditor, appsql::DeleteTaskSql(TaskId, MemoId));
    return FEditor.RowsAffected() == 2;
  }

  // Removes the rows inserted after the filled ones.
  void RemoveAbove(std::int32_t Id) {
    // Both tables are trimmed against the same bound.
    Exec(FEditor, {"DELETE FROM TaskList WHERE Id > " + std::to_string(Id)});
    Exec(FEditor, {"DELETE FROM Memos WHERE Id > " + std::to_string(Id)});
  }

private:
  void Exec(TQXLQuery& Query, const std::vector<std::string>& Lines) {
    Query.Close();
    Query.SetSQL(Lines);
    Query.ExecSQL();
  }
  void OpenLive(TQXLQuery& Query, const std::vector<std::string>& Lines) {
    Query.Close();
    Query.SetSQL(Lines);
    Query.SetRequestLive(true);
    Query.Open();
  }
  std::int64_t LastId(TQXLQuery& Query, const std::string& Sql) {
    OpenLive(Query, {Sql});
    const std::int64_t id = Query.FieldByName("LastId").AsInteger();
    Query.Close();
    return id;
  }
  // Every column of every row read as text, as the grid shows it.
  std::int64_t List(const std::string& Where) {
    OpenLive(FList, appsql::TaskListSql(Where));
    std::int64_t rows = 0;
    const std::int32_t columns = FList.FieldCount();
    for (FList.First(); !FList.Eof(); FList.Next()) {
      ++rows;
      for (std::int32_t c = 0; c < columns; ++c) FText = FList.Fields(c).AsString();
    }
    FList.Close();
    return rows;
  }

  // The table is opened as a component, and every lookup row is appended and posted on its own.
  // Private is set only when WithPrivate is true, which Fill passes for Categories alone.
  void FillLookups(const char* Table, const char* NameField, const std::vector<TLookup>& Rows, bool WithPrivate) {
    TQXLTable t;
    t.SetDatabaseName(FName);
    t.SetTableName(Table);
    t.Open();
    for (const TLookup& l : Rows) {
      t.Append();
      t.FieldByName("Id").SetAsInteger(l.Id);
      t.FieldByName(NameField).SetAsString(l.Name);
      t.FieldByName("Extension").SetAsInteger(l.Extension);
      if (WithPrivate) t.FieldByName("Private").SetAsInteger(l.Private);
      t.Post();
    }
  }
  // Fields are looked up by name once into an array indexed as names. Id is never set: the table
  // assigns it on Post, and the check after Post requires it to equal task.Id, so tasks must
  // arrive in key order. Absent target and finish dates leave those fields unset.
  void FillTasks(const TAppData& Data) {
    TQXLTable t;
    t.SetDatabaseName(FName);
    t.SetTableName("TaskList");
    t.Open();
    const char* names[15] = {"Id",        "UpdateCounter", "Registered",  "RegisteredSet",  "TargetDate",
                             "TargetDateSet", "Finished",  "Subject",     "Author_Id",      "Memo_Id",
                             "Client_Id", "Category_Id",   "Priority_Id", "Responsible_Id", "State_Id"};
    TField* fields[15];
    for (int k = 0; k < 15; ++k) fields[k] = &t.FieldByName(names[k]);
    for (const TTask& task : Data.Tasks) {
      t.Append();
      fields[1]->SetAsInteger(task.UpdateCounter);
      fields[2]->SetAsDateTime(task.Registered);
      fields[3]->SetAsInteger(1);
      if (task.TargetDate) fields[4]->SetAsDateTime(*task.TargetDate);
      fields[5]->SetAsInteger(task.TargetDate ? 1 : 0);
      if (task.Finished) fields[6]->SetAsDateTime(*task.Finished);
      fields[7]->SetAsString(task.Subject);
      const std::int32_t values[7] = {task.Author,   task.Memo,        task.Client, task.Category,
                                      task.Priority, task.Responsible, task.State};
      for (int k = 0; k < 7; ++k) fields[8 + k]->SetAsInteger(values[k]);
      t.Post();
      if (fields[0]->AsInteger() != task.Id) throw std::runtime_error("a task got another key than its place");
    }
  }
  // Each memo's key is assigned on Post and must equal the task's Memo value, or the fill throws.
  void FillMemos(const TAppData& Data) {
    TQXLTable t;
    t.SetDatabaseName(FName);
    t.SetTableName("Memos");
    t.Open();
    for (const TTask& task : Data.Tasks) {
      t.Append();
      {
        const std::string text = tasklist::MemoText(task.Memo);
        TQXLBLOBStream stream(t.FieldByName("Text"), bmWrite);
        stream.Write(text.data(), static_cast<std::int32_t>(text.size()));
      }
      t.Post();
      if (t.FieldByName("Id").AsInteger() != task.Memo) throw std::runtime_error("a memo got another key");
    }
  }
  // In one transaction.
  void Fill(const TAppData& Data) {
    // Any throw from the lookups, tasks or memos rolls back the whole fill before it propagates,
    // so a half-filled file is never committed.
    FDb->StartTransaction();
    try {
      FillLookups("Clients", "Client", Data.Clients, false);
      FillLookups("Categories", "Category", Data.Categories, true);
      FillLookups("Priorities", "Priority", Data.Priorities, false);
      FillLookups("States", "State", Data.States, false);
      FillLookups("Users", "Name", Data.Users, false);
      FillTasks(Data);
      FillMemos(Data);
      FDb->Commit(false);
    } catch (...) {
      FDb->Rollback();
      throw;
    }
  }

  const std::string FName;
  const std::string FFile;
  std::unique_ptr<TQXLDatabase> FDb;
  TQXLQuery FList, FEditor, FMemo;
  // Each filled task's update counter as this object last wrote it.
  std::vector<std::int32_t> FCounters;
  // Receives the texts read by LoadTask and List; nothing in this class reads it back.
  std::string FText;
};

}  // namespace qxl::appbench
