/*
 * Worker commands that work on one table of a database file through the disk storage layer, with
 * no SQL: create a table of one integer column, insert a run of IDs timed after a gate, hold the
 * table open exclusively, or die in the middle of a commit. Each command builds a TTableUser,
 * which joins a fake session and cursor to the disk database. Open must run before Insert or
 * StartTransaction, because it sets the table pointer they use. The holding and crashing commands
 * leave the file in their state, announce it through a ready file and wait to be killed.
 */
#include "tests/support/StoreWorkerTableCommands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "tests/support/FakeCursor.h"
#include "tests/support/FakeSession.h"
#include "tests/support/FaultyFileSystem.h"
#include "tools/WorkerGate.h"
#include "tests/support/CursorFields.h"

using namespace qxl;

namespace qxl::testsupport {

namespace {

using worker::PassGate;

// _Exit skips destructors and exit handlers, so nothing held on the file is unlocked or flushed
// when the wait ends.
[[noreturn]] void AnnounceAndWait(const std::string& ReadyFile) {
  std::ofstream(ReadyFile) << "ready\n";
  // Never outlives a test that failed before it could kill the worker.
  std::this_thread::sleep_for(std::chrono::minutes(10));
  std::_Exit(3);
}

// One process's connection to the file and its cursor on one table.
class TTableUser {
public:
  TTableUser(const std::string& File, const std::string& Table,
             platform::FileSystem& Files = platform::RealFileSystem())
      : FDatabase(Files), FCursor(Table) {
    FDatabase.SetDatabaseName(File);
    FSession.FMultiUser = true;
    FDatabase.ConnectSession(&FSession);
    FCursor.SetSession(&FSession);
  }
  // Releases the record and closes the table before disconnecting the session they depend on; the
  // table is closed only if Open ran.
  ~TTableUser() {
    FCursor.ReleaseCurrentRecord();
    if (FTable) FTable->CloseTable(&FCursor);
    FDatabase.DisconnectSession(&FSession);
  }
  // Copies are refused because two destructors would close the same table and disconnect the same
  // session.
  TTableUser(const TTableUser&) = delete;
  TTableUser& operator=(const TTableUser&) = delete;

  void Create() {
    TQXLFieldDefs Fields;
    TQXLFieldDef* Id = Fields.AddCreated();
    Id->Name = "ID";
    Id->SetFieldDefDataType(aftInteger, 0);
    TQXLIndexDefs Indexes;
    TQXLConstraintDefs Constraints;
    // Creates the table through its own table data object and closes it again, so Create leaves
    // nothing open for the destructor.
    TQXLDiskTableData Creator(&FDatabase);
    Creator.CreateTable(&FCursor, Fields, Indexes, Constraints);
    Creator.CloseTable(&FCursor);
  }
  void Open(bool Exclusive) {
    FTable = static_cast<TQXLDiskTableData*>(FDatabase.FindOrCreateTableData(&FCursor));
    // The exclusive mark must be set before OpenTable for that open to be exclusive.
    FCursor.MarkExclusive(Exclusive);
    FTable->OpenTable(&FCursor);
    ShowEveryTableField(FCursor, FTable->FieldManager()->FieldDefs());
    FCursor.SetIndexDefs(std::make_unique<TQXLIndexDefs>());
    FTable->InitCursorRecordSize(&FCursor);
    TQXLRecordLayout Layout = FCursor.Layout();
    // The buffer is sized to exactly one record before AllocateCurrentRecord, which needs the
    // final layout.
    Layout.RecordBufferSize = Layout.RecordSize;
    FCursor.SetLayout(Layout);
    FCursor.AllocateCurrentRecord();
  }
  // Inserts the ID under RW, as a program posts a new record.
  void Insert(std::int32_t Id) {
    const std::int32_t Session = FSession.FSessionID;
    if (!FTable->LockTable(Session, ltRW, 2250, 40, false)) throw std::runtime_error("RW not granted");
    // Reloads what other processes committed, so the insert works on their latest data while the
    // lock is held.
    FTable->LoadMostUpdated(Session);
    FCursor.InternalInitRecord(FCursor.CurrentRecord(), true);
    FCursor.SetFieldData(0, &Id, FCursor.CurrentRecord());
    TQXLCursor* Cursor = &FCursor;
    const bool Inserted = FTable->InsertRecord(Cursor, Cursor->CurrentRecord());
    // The lock is given back before a refused insert throws, so the failure does not leave it
    // held.
    FTable->UnlockTable(Session, ltRW, false);
    if (!Inserted) throw std::runtime_error("insert refused");
  }
  void StartTransaction() {
    // The session is marked as in a transaction before it takes XIRW.
    FSession.FInTransaction = true;
    if (!FTable->LockTable(FSession.FSessionID, ltXIRW, 2250, 40, false)) throw std::runtime_error("XIRW not granted");
  }
  void Commit() { FDatabase.Commit(FSession.FSessionID, false); }

private:
  TQXLDiskDatabaseData FDatabase;
  FakeSession FSession;
  FakeCursor FCursor;
  TQXLDiskTableData* FTable = nullptr;  // owned by FDatabase
};

int CreateTable(const std::string& File, const std::string& Table) {
  TTableUser User(File, Table);
  User.Create();
  return 0;
}

int InsertRows(const std::vector<std::string>& Args) {
  TTableUser User(Args[1], Args[2]);
  User.Open(false);
  // The table is opened before the gate, so the timed period holds only the inserts; for example,
  // first 100 and count 3 insert 100, 101 and 102.
  PassGate(Args[5]);
  const std::int32_t First = std::stoi(Args[3]), Count = std::stoi(Args[4]);
  worker::TPeriod Period(Args[5]);
  for (std::int32_t i = 0; i < Count; ++i) {
    Period.Begin();
    User.Insert(First + i);
    Period.Finish();
  }
  Period.Print();
  return 0;
}

int HoldExclusive(const std::string& File, const std::string& Table, const std::string& ReadyFile) {
  TTableUser User(File, Table);
  User.Open(true);
  AnnounceAndWait(ReadyFile);
}

int CrashInCommit(const std::string& File, const std::string& Table, const std::string& ReadyFile) {
  platform::test::FaultyFileSystem Files;
  auto User = std::make_unique<TTableUser>(File, Table, Files);
  User->Open(false);
  User->StartTransaction();
  User->Insert(1);
  User->Insert(2);
  // The crash is armed only after both inserts, so it can fall only inside the commit's writes.
  Files.CrashAfterWrite(2);
  try {
    User->Commit();
  } catch (const std::exception&) {
    // The writes after the crash fail; the process counts as dead from here.
  }
  if (!Files.Crashed()) throw std::runtime_error("the commit ended before its second write");
  // Whatever the objects would still do to the file fails against a dead file system.
  static_cast<void>(User.release());
  AnnounceAndWait(ReadyFile);
}

}  // namespace

// Commands are matched by name and exact argument count; a command with the wrong number of
// arguments is not one of these.
std::optional<int> RunStoreWorkerTableCommand(const std::vector<std::string>& Args) {
  if (Args.size() == 3 && Args[0] == "table-create") return CreateTable(Args[1], Args[2]);
  if (Args.size() == 6 && Args[0] == "table-insert") return InsertRows(Args);
  if (Args.size() == 4 && Args[0] == "table-hold") return HoldExclusive(Args[1], Args[2], Args[3]);
  if (Args.size() == 4 && Args[0] == "table-crash-commit") return CrashInCommit(Args[1], Args[2], Args[3]);
  return std::nullopt;
}

}  // namespace qxl::testsupport
