#include "tests/support/SchemaChangeWorkerCommands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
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

// One transfer, in one statement: both accounts change or neither. Its line.
std::string Transfer(int From, int To, int Amount) {
  const std::string A = std::to_string(Amount), F = std::to_string(From), T = std::to_string(To);
  const std::string Line = RunOnce("UPDATE Accounts SET Bal = Bal + CASE WHEN Id = " + F + " THEN -" + A +
                                       " ELSE " + A + " END WHERE Id = " + F + " OR Id = " + T,
                                   0);
  if (Line.rfind("refused", 0) == 0) return Line;
  if (Line != "affected 2") return "missed " + F + " " + T + " (" + Line + ")";
  return "moved " + F + " " + T + " " + A;
}

int Transfers(const std::vector<std::string>& Args) {
  TConnection Connection(Args[1], Args[2]);
  const int Accounts = std::stoi(Args[4]);
  std::mt19937 Random(static_cast<std::uint32_t>(std::stoul(Args[5])));
  std::uniform_int_distribution<int> Account(1, Accounts), Amount(1, 10);
  worker::PassGate(Args[3]);
  worker::TPeriod Period(Args[3]);
  for (int Run = 0; Run == 0 || !std::filesystem::exists(Args[6]); ++Run) {
    Period.Begin();
    const int From = Account(Random);
    int To = Account(Random);
    if (To == From) To = From % Accounts + 1;
    Say(Transfer(From, To, Amount(Random)));
    Period.Finish();
    Rest();
  }
  Period.Print();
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
  if (Command == "sql-transfer" && Args.size() == 7) return Transfers(Args);
  if (Command == "sql-gated" && Args.size() == 6) return Gated(Args);
  return std::nullopt;
}

}  // namespace qxl::testsupport
