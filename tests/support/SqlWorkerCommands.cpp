#include "tests/support/SqlWorkerCommands.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "engine/sql/statements/QXLSQLProcessor.h"
#include "tests/support/WriteHookFileSystem.h"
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

void AwaitFile(const std::string& File) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!std::filesystem::exists(File)) {
    if (std::chrono::steady_clock::now() > Deadline) throw std::runtime_error("never told: " + File);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void OpenShared(TQXLDatabase& Db, const std::string& File, const std::string& Password) {
  Db.SetDatabaseName("Db");
  Db.SetDatabaseFileName(File);
  if (Password != "-") Db.Password = Password;
  Db.MultiUser = true;
  Db.Open();
}

// Another program's connection to the file: open, shared, until StopFile
// exists; then closed and "closed" printed.
int HoldOpen(const std::string& File, const std::string& Password, const std::string& ReadyFile,
             const std::string& StopFile) {
  TQXLEngineScope Engine;
  {
    TQXLDatabase Db;
    OpenShared(Db, File, Password);
    std::ofstream(ReadyFile) << "ready\n";
    AwaitFile(StopFile);
  }
  std::printf("closed\n");
  std::fflush(stdout);
  return 0;
}

// A second manager: open, shared, until ExclusiveFile exists; then, as its
// structure update does, closed and opened exclusively (HeldFile written)
// until StopFile exists; then closed and "closed" printed.
int HoldThenExclusive(const std::vector<std::string>& Args) {
  const std::string &File = Args[1], &Password = Args[2];
  TQXLEngineScope Engine;
  {
    TQXLDatabase Db;
    OpenShared(Db, File, Password);
    std::ofstream(Args[3]) << "ready\n";
    AwaitFile(Args[4]);
    Db.Close();
    Db.Exclusive = true;
    Db.Open();
    std::ofstream(Args[5]) << "held\n";
    AwaitFile(Args[6]);
  }
  std::printf("closed\n");
  std::fflush(stdout);
  return 0;
}

// Creates ReadyFile and stops the process until the test continues it.
void StopHere(const std::string& ReadyFile) {
  std::ofstream(ReadyFile) << "stopped\n";
  ::raise(SIGSTOP);
}

// Stops the process before the k-th write (WriteSome or SetSize) after Arm,
// and makes the write once the process is continued.
class TStopAtWriteFileSystem : public TWriteHookFileSystem {
public:
  void Arm(int k, std::string ReadyFile) {
    FStopAt = k;
    FReadyFile = std::move(ReadyFile);
  }

protected:
  std::size_t BeforeWrite(TWrite, std::int64_t, std::size_t Count) override {
    if (FStopAt > 0 && ++FCounted == FStopAt) StopHere(FReadyFile);
    return Count;
  }

private:
  int FStopAt = 0, FCounted = 0;
  std::string FReadyFile;
};

// The outcome of Sql: "done" or "refused CODE MESSAGE".
std::string Outcome(const std::string& Sql) {
  TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SQL().Add(Sql);
  try {
    Query.ExecSQL();
    return "done";
  } catch (const EQXLException& E) {
    return "refused " + std::to_string(E.NativeError) + " " + E.Message;
  } catch (const platform::Exception& E) {
    return "refused -1 " + E.Message;
  }
}

// Runs the statements Args[4] to the one before last, one line each; the
// word STOP among them, or the write numbered by the last argument (0: none),
// stops the process there (StopHere).
int RunStopped(const std::vector<std::string>& Args) {
  TQXLEngineScope Engine;
  RegisterSQLExpressions();
  TStopAtWriteFileSystem Files;
  {
    TQXLDatabase Db;
    Db.SetFileSystem(Files);
    OpenShared(Db, Args[1], Args[2]);
    Files.Arm(std::stoi(Args.back()), Args[3]);
    for (std::size_t i = 4; i + 1 < Args.size(); ++i) {
      if (Args[i] == "STOP") {
        StopHere(Args[3]);
        continue;
      }
      std::string Line = Outcome(Args[i]);
      for (char& C : Line)
        if (C == '\r' || C == '\n') C = ' ';
      std::printf("%s\n", Line.c_str());
      std::fflush(stdout);
    }
  }
  UnregisterSQLExpressions();
  return 0;
}

}  // namespace

std::optional<int> RunSqlWorkerCommand(const std::vector<std::string>& Args) {
  if (Args.size() == 6 && Args[0] == "sql-repeat") return Repeat(Args[1], Args[2], Args[3], std::stoi(Args[5]), Args[4]);
  if (Args.size() == 5 && Args[0] == "sql-hold-open") return HoldOpen(Args[1], Args[2], Args[3], Args[4]);
  // FILE PASSWORD READY EXCLUSIVE HELD STOP
  if (Args.size() == 7 && Args[0] == "sql-hold-then-exclusive") return HoldThenExclusive(Args);
  // FILE PASSWORD READY SQL1 ... SQLn WRITE
  if (Args.size() >= 6 && Args[0] == "sql-stopped") return RunStopped(Args);
  return std::nullopt;
}

}  // namespace qxl::testsupport
