#include "tests/support/StoreWorkerTestCommands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/storage/pager/QXLDiskPageManager.h"
#include "tests/support/CursorWorkerCommands.h"
#include "tests/support/DatabaseWorkerCommands.h"
#include "tests/support/SchemaChangeWorkerCommands.h"
#include "tests/support/SqlWorkerCommands.h"
#include "tests/support/StoreWorkerTableCommands.h"
#include "tests/support/TableWorkerCommands.h"
#include "tools/WorkerGate.h"

using namespace qxl;

namespace qxl::testsupport {

namespace {

// A page manager that stops for good at one chosen point, after announcing it
// through a file; the test that started the process kills it there.
class THangingPageManager : public TQXLDiskPageManager {
public:
  enum class TStop { None, AfterFirstCommittedPage, BeforeCounterWrite };

  explicit THangingPageManager(std::string ReadyFile) : FReadyFile(std::move(ReadyFile)) {}
  void Arm(TStop Where) { FStop = Where; }

  void InternalWritePage(TQXLPage* Page) override {
    TQXLDiskPageManager::InternalWritePage(Page);
    if (FStop == TStop::AfterFirstCommittedPage && !FreeSpaceManager()->IsSystemPage(Page->PageNo())) Hang();
  }
  void WriteDBHeader(bool Check) override {
    // Inside an allocation the header is written once, after the space map.
    if (FStop == TStop::BeforeCounterWrite) Hang();
    TQXLDiskPageManager::WriteDBHeader(Check);
  }

private:
  [[noreturn]] void Hang() {
    std::ofstream(FReadyFile) << "ready\n";
    // Never outlives a test that failed before it could kill the worker.
    std::this_thread::sleep_for(std::chrono::minutes(10));
    std::_Exit(3);
  }

  std::string FReadyFile;
  TStop FStop = TStop::None;
};

void OpenShared(TQXLDiskPageManager& M, const std::string& File) {
  bool ReadOnly = false, RepairNeeded = false, MultiUser = true;
  M.OpenDatabase(File, TQXLPassword{}, ReadOnly, RepairNeeded, false, MultiUser);
}

int HangInCommit(const std::string& File, const std::string& ReadyFile) {
  THangingPageManager M(ReadyFile);
  OpenShared(M, File);
  for (int i = 0; i < 2; ++i) {
    TQXLPage* Page = M.AddPage(0, ptTableRecord);
    Page->PageData()[0] = 'h';
    M.PutPage(Page);
  }
  M.Arm(THangingPageManager::TStop::AfterFirstCommittedPage);
  M.ApplyChanges(0);
  return 1;  // not reached
}

int HangInAllocation(const std::string& File, const std::string& ReadyFile) {
  THangingPageManager M(ReadyFile);
  OpenShared(M, File);
  M.Arm(THangingPageManager::TStop::BeforeCounterWrite);
  M.AddPage(0, ptTableRecord);
  return 1;  // not reached
}

// Puts Text at the start of page PageNo's data and commits it.
int RewritePage(const std::string& File, const std::string& PageNo, const std::string& Text) {
  TQXLDiskPageManager M;
  OpenShared(M, File);
  TQXLPage* Page = M.GetPage(0, std::stoi(PageNo), ptTableRecord, true);
  Page->MakeWritable();
  std::memcpy(Page->PageData(), Text.c_str(), Text.size() + 1);
  M.PutPage(Page);
  M.ApplyChanges(0);
  return 0;
}

// Holds the header byte, as a process writing the header does, from the
// moment ReadyFile is made until ReleaseFile exists; then lets it go and
// ends, printing "released".
int HoldHeader(const std::string& File, const std::string& Password, const std::string& ReadyFile,
               const std::string& ReleaseFile) {
  TQXLDiskPageManager M;
  bool ReadOnly = false, RepairNeeded = false, MultiUser = true;
  TQXLPassword Key;
  Key.Password = Password;
  M.OpenDatabase(File, Key, ReadOnly, RepairNeeded, false, MultiUser);
  if (!M.LockDBHeader()) throw std::runtime_error("header byte not granted");
  std::ofstream(ReadyFile) << "ready\n";
  qxl::worker::AwaitTrue(ReleaseFile + " made", [&] { return std::filesystem::exists(ReleaseFile); });
  M.UnlockDBHeader();
  M.CloseDatabase();
  std::printf("released\n");
  return 0;
}

}  // namespace

std::optional<int> RunStoreWorkerTestCommand(const std::vector<std::string>& Args) {
  if (Args.size() == 3 && Args[0] == "hang-commit") return HangInCommit(Args[1], Args[2]);
  if (Args.size() == 3 && Args[0] == "hang-alloc") return HangInAllocation(Args[1], Args[2]);
  if (Args.size() == 4 && Args[0] == "rewrite-page") return RewritePage(Args[1], Args[2], Args[3]);
  if (Args.size() == 5 && Args[0] == "hold-header") return HoldHeader(Args[1], Args[2], Args[3], Args[4]);
  if (auto Result = RunTableWorkerCommand(Args)) return Result;
  if (auto Result = RunCursorWorkerCommand(Args)) return Result;
  if (auto Result = RunSqlWorkerCommand(Args)) return Result;
  if (auto Result = RunSchemaChangeWorkerCommand(Args)) return Result;
  if (auto Result = RunDatabaseWorkerCommand(Args)) return Result;
  return RunStoreWorkerTableCommand(Args);
}

}  // namespace qxl::testsupport
