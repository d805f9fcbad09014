#include "tests/support/SqlWorkerCommands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/statements/QXLSQLProcessor.h"
#include "tools/WorkerGate.h"

namespace qxl::testsupport {

namespace {

int Repeat(const std::string& File, const std::string& Password, const std::string& Gate, int Times,
           const std::string& Sql) {
  TQXLEngineScope Engine;
  RegisterSQLExpressions();
  TQXLDatabase Db;
  Db.SetDatabaseName("Db");
  Db.SetDatabaseFileName(File);
  if (Password != "-") Db.Password = Password;
  Db.MultiUser = true;
  Db.Open();
  TQXLDataSet Query;
  Query.SetDatabaseName("Db");
  Query.SetDatabaseUse(TQXLDataSet::duExecSQL, true);
  TQXLLocalSQLProcessor Processor(&Query);
  Processor.PrepareStatement(Sql);
  worker::PassGate(Gate);
  worker::TPeriod Period(Gate);
  for (int Run = 0; Run < Times; ++Run) {
    Period.Begin();
    Processor.SQLParams().Clear();
    Processor.SQLParams().AddCreated()->SetAsInteger(Run);
    Processor.SQLParams().GetValue(0)->Name = "i";
    Processor.ExecuteQuery();
    Period.Finish();
    // A lock given back and taken again at once is never free for anyone
    // else: each run rests a little afterwards, as a client would.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  Period.Print();
  Query.SetDatabaseUse(TQXLDataSet::duExecSQL, false);
  return 0;
}

// Another program's connection to the file: open, shared, until StopFile
// exists; then closed and "closed" printed.
int HoldOpen(const std::string& File, const std::string& Password, const std::string& ReadyFile,
             const std::string& StopFile) {
  TQXLEngineScope Engine;
  {
    TQXLDatabase Db;
    Db.SetDatabaseName("Db");
    Db.SetDatabaseFileName(File);
    if (Password != "-") Db.Password = Password;
    Db.MultiUser = true;
    Db.Open();
    std::ofstream(ReadyFile) << "ready\n";
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(StopFile)) {
      if (std::chrono::steady_clock::now() > Deadline) throw std::runtime_error("never told to close");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::printf("closed\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

std::optional<int> RunSqlWorkerCommand(const std::vector<std::string>& Args) {
  if (Args.size() == 6 && Args[0] == "sql-repeat") return Repeat(Args[1], Args[2], Args[3], std::stoi(Args[5]), Args[4]);
  if (Args.size() == 5 && Args[0] == "sql-hold-open") return HoldOpen(Args[1], Args[2], Args[3], Args[4]);
  return std::nullopt;
}

}  // namespace qxl::testsupport
