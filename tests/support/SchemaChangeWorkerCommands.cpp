#include "tests/support/SchemaChangeWorkerCommands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <utility>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Clock.h"
#include "tests/support/WriteGateFileSystem.h"
#include "tools/WorkerGate.h"

namespace qxl::testsupport {

namespace {

// The engine, the SQL expressions and a multi-user connection "Db" to File.
class TConnection {
public:
  TConnection(const std::string& File, const std::string& Password, platform::FileSystem* Files = nullptr) {
    RegisterSQLExpressions();
    FDb.SetDatabaseName("Db");
    FDb.SetDatabaseFileName(File);
    if (Files) FDb.SetFileSystem(*Files);
    if (Password != "-") FDb.Password = Password;
    FDb.MultiUser = true;
    FDb.Open();
  }
  ~TConnection() { UnregisterSQLExpressions(); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  TQXLDatabase& Database() { return FDb; }

private:
  TQXLEngineScope FEngine;
  TQXLDatabase FDb;
};

// A lock given back and taken again at once is never free for anyone else:
// each run rests a little afterwards, as a client would.
void Rest() { std::this_thread::sleep_for(std::chrono::microseconds(500)); }

// One line, whatever line breaks a message holds.
void Say(std::string Line) {
  for (char& C : Line)
    if (C == '\r' || C == '\n') C = ' ';
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

// Runs Sql once; the line that tells its outcome.
std::string RunOnce(const std::string& Sql, int Run) {
  TQXLQuery Query;
  Query.SetDatabaseName("Db");
  Query.SQL().Add(Sql);
  try {
    if (TParam* I = Query.Params().FindParam("i")) I->SetAsInteger(Run);
    if (Sql.rfind("SELECT", 0) != 0) {
      Query.ExecSQL();
      return "affected " + std::to_string(Query.RowsAffected());
    }
    Query.Open();
    std::string Row = "row ";
    for (std::int32_t c = 0; c < Query.FieldCount(); ++c) Row += (c ? "," : "") + Query.Fields(c).AsString();
    Query.Close();
    return Row;
  } catch (const EQXLException& E) {
    return "refused " + std::to_string(E.NativeError) + " " + E.Message;
  } catch (const platform::Exception& E) {
    return "refused -1 " + E.Message;
  }
}

int Loop(const std::vector<std::string>& Args) {
  TConnection Connection(Args[1], Args[2]);
  worker::PassGate(Args[3]);
  worker::TPeriod Period(Args[3]);
  for (int Run = 0; Run == 0 || !std::filesystem::exists(Args[5]); ++Run) {
    Period.Begin();
    Say(RunOnce(Args[4], Run));
    Period.Finish();
    Rest();
  }
  Period.Print();
  return 0;
}

int Cycle(const std::vector<std::string>& Args) {
  TConnection Connection(Args[1], Args[2]);
  const std::vector<std::string> Statements(Args.begin() + 4, Args.end() - 1);
  const int Times = std::stoi(Args.back());
  worker::PassGate(Args[3]);
  worker::TPeriod Period(Args[3]);
  for (int Run = 0; Run < Times; ++Run) {
    Period.Begin();
    const std::string Line = RunOnce(Statements[static_cast<std::size_t>(Run) % Statements.size()], Run);
    Say(Line.rfind("refused", 0) == 0 ? Line : "done");
    Period.Finish();
    Rest();
  }
  Period.Print();
  return 0;
}

// A refusal's line, or empty for a statement that ran.
std::string Refusal(const std::string& Line) { return Line.rfind("refused", 0) == 0 ? Line : std::string(); }

// Runs Step, the line of a refusal coming back as the outcome.
std::string Calling(const std::function<void()>& Step) {
  try {
    Step();
    return {};
  } catch (const EQXLException& E) {
    return "refused " + std::to_string(E.NativeError) + " " + E.Message;
  } catch (const platform::Exception& E) {
    return "refused -1 " + E.Message;
  }
}

// How a transfer starts and ends its transaction: through SQL statements or
// the database component's calls. Each step answers a refusal's line, or empty.
struct TTransactionSteps {
  std::function<std::string()> Start, Commit, Rollback;
};

TTransactionSteps StepsOf(const std::string& Mode, TQXLDatabase& Database) {
  if (Mode == "sql")
    return {[] { return Refusal(RunOnce("START TRANSACTION", 0)); }, [] { return Refusal(RunOnce("COMMIT", 0)); },
            [] { return Refusal(RunOnce("ROLLBACK", 0)); }};
  return {[&Database] { return Calling([&] { Database.StartTransaction(); }); },
          [&Database] { return Calling([&] { Database.Commit(false); }); },
          [&Database] { return Calling([&] { Database.Rollback(); }); }};
}

// One transfer in a transaction of two UPDATEs, rolled back unless both
// found their row and the commit went through. Its line.
std::string Transfer(const TTransactionSteps& Steps, int From, int To, int Amount) {
  if (std::string Refused = Steps.Start(); !Refused.empty()) return Refused;
  TQXLScopeExit Back(QXLQuietly([&Steps] { Steps.Rollback(); }));
  for (const auto& [Id, By] : {std::pair{From, -Amount}, std::pair{To, Amount}}) {
    const std::string Line =
        RunOnce("UPDATE Accounts SET Bal = Bal + " + std::to_string(By) + " WHERE Id = " + std::to_string(Id), 0);
    if (!Refusal(Line).empty()) return Line;
    if (Line != "affected 1") return "missed " + std::to_string(Id) + " (" + Line + ")";
  }
  Back.Dismiss();
  if (std::string Refused = Steps.Commit(); !Refused.empty()) {
    // A commit that failed before it stored anything leaves the transaction open.
    Steps.Rollback();
    return Refused;
  }
  return "moved " + std::to_string(From) + " " + std::to_string(To) + " " + std::to_string(Amount);
}

// Between two transfers: while the file Quiet exists, answers it with the
// file Quiet.Name and waits for it to go.
void KeepQuiet(const std::string& Quiet, const std::string& Name) {
  if (!std::filesystem::exists(Quiet)) return;
  std::ofstream(Quiet + "." + Name) << "quiet\n";
  worker::AwaitGone(Quiet);
}

int Transfers(const std::vector<std::string>& Args) {
  TConnection Connection(Args[1], Args[2]);
  const int Accounts = std::stoi(Args[4]);
  const TTransactionSteps Steps = StepsOf(Args[6], Connection.Database());
  std::mt19937 Random(static_cast<std::uint32_t>(std::stoul(Args[5])));
  std::uniform_int_distribution<int> Account(1, Accounts), Amount(1, 10);
  worker::PassGate(Args[3]);
  worker::TPeriod Period(Args[3]);
  for (int Run = 0; Run == 0 || !std::filesystem::exists(Args[8]); ++Run) {
    Period.Begin();
    const int From = Account(Random);
    int To = Account(Random);
    if (To == From) To = From % Accounts + 1;
    Say(Transfer(Steps, From, To, Amount(Random)));
    Period.Finish();
    Rest();
    KeepQuiet(Args[7], Args[5]);
  }
  Period.Print();
  return 0;
}

// The number of files that answered the file Quiet.
std::size_t QuietAnswers(const std::string& Quiet) {
  const std::filesystem::path Path(Quiet);
  const std::string Prefix = Path.filename().string() + ".";
  std::size_t Count = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Path.parent_path()))
    Count += Entry.path().filename().string().rfind(Prefix, 0) == 0;
  return Count;
}

// Runs Sql once while every one of Workers answered Quiet; its line.
std::string RunInQuiet(const std::string& Sql, int Run, const std::string& Quiet, std::size_t Workers) {
  std::ofstream(Quiet) << "quiet\n";
  worker::AwaitTrue(Quiet + " answered", [&] { return QuietAnswers(Quiet) == Workers; });
  const std::string Line = RunOnce(Sql, Run);
  // The answers go first: a worker answers only a Quiet that exists.
  const std::filesystem::path Path(Quiet);
  for (const auto& Entry : std::filesystem::directory_iterator(Path.parent_path()))
    if (Entry.path().filename().string().rfind(Path.filename().string() + ".", 0) == 0)
      std::filesystem::remove(Entry.path());
  std::filesystem::remove(Quiet);
  return Line;
}

int QuietCycle(const std::vector<std::string>& Args) {
  TConnection Connection(Args[1], Args[2]);
  const std::string& Quiet = Args[4];
  const auto Workers = static_cast<std::size_t>(std::stoul(Args[5]));
  const std::vector<std::string> Statements(Args.begin() + 6, Args.end() - 1);
  const int Times = std::stoi(Args.back());
  worker::PassGate(Args[3]);
  worker::TPeriod Period(Args[3]);
  for (int Run = 0; Run < Times; ++Run) {
    Period.Begin();
    const std::string& Sql = Statements[static_cast<std::size_t>(Run) % Statements.size()];
    const std::string Line = RunOnce(Sql, Run);
    Say(Refusal(Line).empty() ? "done" : Line);
    // The first quiet comes after the workers' meeting: they answer it only
    // once past it.
    Period.Finish();
    if (!Refusal(Line).empty()) {
      const std::string Again = RunInQuiet(Sql, Run, Quiet, Workers);
      Say(Refusal(Again).empty() ? "done quiet" : Again);
      Period.Finish();
    }
    Rest();
  }
  Period.Print();
  return 0;
}

// Runs the statements from Args[5] on in turn, one line each; the k-th
// PAUSE among them creates the file Args[3].k and waits for the file Args[4].k.
int Script(const std::vector<std::string>& Args) {
  TConnection Connection(Args[1], Args[2]);
  int Pauses = 0;
  for (std::size_t i = 5; i < Args.size(); ++i) {
    if (Args[i] != "PAUSE") {
      Say(RunOnce(Args[i], 0));
      continue;
    }
    const std::string K = "." + std::to_string(++Pauses);
    std::ofstream(Args[3] + K) << "paused\n";
    worker::AwaitTrue(Args[4] + K, [&] { return std::filesystem::exists(Args[4] + K); });
  }
  return 0;
}

// The system clock, counting the pauses made while waiting for a lock and
// creating a file at the first.
class TToldClock : public platform::Clock {
public:
  explicit TToldClock(std::string Waiting) : FWaiting(std::move(Waiting)) {}
  void Sleep(std::uint32_t ms) override {
    if (FPauses++ == 0) std::ofstream(FWaiting) << "waiting\n";
    platform::SystemClock().Sleep(ms);
  }
  std::uint32_t GetTickCount() override { return platform::SystemClock().GetTickCount(); }
  int Pauses() const { return FPauses; }

private:
  std::string FWaiting;
  int FPauses = 0;
};

int Waits(const std::vector<std::string>& Args) {
  TConnection Connection(Args[1], Args[2]);
  TToldClock Clock(Args[3]);
  platform::ScopedClock Told(Clock);
  const std::string Line = RunOnce(Args[4], 0);
  Say(Refusal(Line).empty() ? "done" : Line);
  Say("waits " + std::to_string(Clock.Pauses()));
  return 0;
}

int Gated(const std::vector<std::string>& Args) {
  TWriteGateFileSystem Files;
  TConnection Connection(Args[1], Args[2], &Files);
  const int Write = std::stoi(Args[5]);
  Files.Arm(Write, Args[3]);
  const std::string Line = RunOnce(Args[4], 0);
  if (Line.rfind("refused", 0) == 0) {
    Say(Line);
    return 1;
  }
  Say("writes " + std::to_string(Files.Counted()));
  return 0;
}

}  // namespace

std::optional<int> RunSchemaChangeWorkerCommand(const std::vector<std::string>& Args) {
  const std::string Command = Args.empty() ? "" : Args[0];
  if (Command == "sql-loop" && Args.size() == 6) return Loop(Args);
  if (Command == "sql-cycle" && Args.size() >= 6) return Cycle(Args);
  if (Command == "sql-transfer" && Args.size() == 9) return Transfers(Args);
  if (Command == "sql-quiet-cycle" && Args.size() >= 8) return QuietCycle(Args);
  if (Command == "sql-gated" && Args.size() == 6) return Gated(Args);
  if (Command == "sql-script" && Args.size() >= 6) return Script(Args);
  if (Command == "sql-waits" && Args.size() == 5) return Waits(Args);
  return std::nullopt;
}

}  // namespace qxl::testsupport
