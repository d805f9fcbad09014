// ALTER TABLE ADD, MODIFY and DROP beside other processes (qxl_store_worker's
// sql-loop, sql-cycle, sql-transfer, sql-quiet-cycle, sql-script, sql-waits
// and sql-gated): each is one step for the others, who see the whole old
// table or the whole new one or are refused with a lock code, never a table
// filling or gone, and whose updates are never lost; a change waits for an
// open transaction, and no longer; and a process killed at any write of its
// restructure leaves the table whole under its name, with no table aside
// once the file is opened or repaired.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/RepairLogNames.h"

using namespace qxl;

namespace {

class AlterTableProcesses : public qxl::testsupport::SqlRunFixture {
protected:
  struct TStarted {
    std::unique_ptr<TWorker> Worker;
    std::string Out;
  };

  TWorker& Start(std::vector<std::string> Args) {
    const std::string Out = Dir.File("w" + std::to_string(Started.size()) + ".out");
    Started.push_back({std::make_unique<TWorker>(Args, Out), Out});
    return *Started.back().Worker;
  }

  // Opens the gate for every worker started, waits for the structure changer
  // (the last started) to end, then stops the others and waits for them.
  ::testing::AssertionResult RunAll() {
    std::vector<std::unique_ptr<TWorker>> Workers;
    for (auto& S : Started) Workers.push_back(std::move(S.Worker));
    TQXLScopeExit Back([&] {
      for (std::size_t i = 0; i < Workers.size(); ++i) Started[i].Worker = std::move(Workers[i]);
    });
    if (auto Ready = OpenGateWhenReady(Workers, Gate); !Ready) return Ready;
    if (auto Done = Workers.back()->Succeeds(); !Done) return Done;
    std::ofstream(Stop) << "stop\n";
    for (auto& W : Workers)
      if (auto Done = W->Succeeds(); !Done) return Done;
    return ::testing::AssertionSuccess();
  }

  // The lines worker i printed, those of the gate and the period left out.
  std::vector<std::string> Lines(std::size_t i) const {
    std::vector<std::string> Result;
    std::ifstream In(Started.at(i).Out);
    for (std::string Line; std::getline(In, Line);)
      if (Line != "ready" && Line != "first" && Line.rfind("period ", 0) != 0) Result.push_back(Line);
    return Result;
  }

  // A refusal is a lock refusal: the statement changed nothing.
  static bool IsLockRefusal(const std::string& Line) {
    return Line.rfind("refused ", 0) == 0 && Line.find("locked") != std::string::npos;
  }

  // A transfer refused and rolled back: a lock, or a row that another
  // transfer changed after this one chose it.
  static bool IsTransferRefusal(const std::string& Line) {
    return IsLockRefusal(Line) ||
           (Line.rfind("refused ", 0) == 0 && Line.find("record was modified by other process") != std::string::npos);
  }

  // A structure change refused while another user has the table open or locked.
  static bool IsChangeRefusal(const std::string& Line) {
    return IsLockRefusal(Line) || Line.find("Native error: 20208") != std::string::npos;
  }

  // A structure change done or refused; one after a refused change may
  // find its column there already or gone.
  static bool IsChangeOutcome(const std::string& Line) {
    return Line == "done" || IsLockRefusal(Line) || Line.find("Native error: 30351") != std::string::npos ||
           Line.find("Native error: 30349") != std::string::npos;
  }

  std::vector<std::string> TablesOf(TQXLDatabase& Database) {
    std::vector<std::string> List;
    Database.GetTablesList(List);
    return List;
  }

  // Table Name of Count rows, Id 1 .. Count and V = Id * 3.
  void Fill(const std::string& Name, std::int32_t Count) {
    Run("CREATE TABLE " + Name + " (Id INTEGER, V INTEGER, PRIMARY KEY (Id))");
    for (std::int32_t From = 1; From <= Count; From += 100) {
      std::string Sql = "INSERT INTO " + Name + " VALUES ";
      for (std::int32_t Id = From; Id < From + 100 && Id <= Count; ++Id)
        Sql += (Id > From ? ", (" : "(") + std::to_string(Id) + ", " + std::to_string(3 * Id) + ")";
      Run(Sql);
    }
  }

  std::string Gate = Dir.File("gate");
  std::string Stop = Dir.File("stop");
  std::vector<TStarted> Started;
};

const std::vector<std::string> Alterations{"ALTER TABLE R ADD (Extra INTEGER)",
                                           "ALTER TABLE R MODIFY (Extra VARCHAR(12))", "ALTER TABLE R DROP (Extra)"};

TEST_F(AlterTableProcesses, OthersSeeTheWholeOldOrNewTableAndLoseNoUpdate) {
  constexpr std::int32_t Rows = 1000;
  Fill("R", Rows);
  Run("UPDATE R SET V = 0 WHERE Id = 7");
  Start({"sql-loop", File, "-", Gate, "SELECT COUNT(*), SUM(Id) FROM R", Stop});
  Start({"sql-loop", File, "-", Gate, "UPDATE R SET V = V + 1 WHERE Id = 7", Stop});
  std::vector<std::string> Cycle{"sql-cycle", File, "-", Gate};
  Cycle.insert(Cycle.end(), Alterations.begin(), Alterations.end());
  Cycle.push_back("3");
  Start(Cycle);
  ASSERT_TRUE(RunAll());

  const std::string Whole = "row " + std::to_string(Rows) + "," + std::to_string(Rows * (Rows + 1) / 2);
  std::int32_t Seen = 0, Updated = 0, Altered = 0;
  for (const std::string& Line : Lines(0)) {
    EXPECT_TRUE(Line == Whole || IsLockRefusal(Line)) << Line;
    Seen += Line == Whole;
  }
  for (const std::string& Line : Lines(1)) {
    EXPECT_TRUE(Line == "affected 1" || IsLockRefusal(Line)) << Line;
    Updated += Line == "affected 1";
  }
  for (const std::string& Line : Lines(2)) {
    EXPECT_TRUE(IsChangeOutcome(Line)) << Line;
    Altered += Line == "done";
  }
  EXPECT_GT(Seen, 0);
  EXPECT_GT(Updated, 0);
  EXPECT_GT(Altered, 0);
  std::unique_ptr<TQXLTable> T = NewTable("R");
  T->Open();
  EXPECT_EQ(T->RecordCount(), Rows);
  std::int64_t Counted = -1;
  for (T->First(); !T->Eof(); T->Next())
    if (T->FieldByName("Id").AsInteger() == 7) Counted = T->FieldByName("V").AsInteger();
  T->Close();
  EXPECT_EQ(Counted, Updated);
  EXPECT_EQ(TablesOf(*Db), (std::vector<std::string>{"R"}));
}

// Six processes move money in transactions, three through the SQL and three
// through the database component's calls, while a seventh adds and drops a
// column. A change refused while the others work is made again while each of
// them rests between two transactions, having committed: it must go through
// then, since a process that committed holds nothing on the table.
TEST_F(AlterTableProcesses, MoneyMovedInTransactionsBesideStructureChangesKeepsItsTotal) {
  constexpr std::int32_t Accounts = 50, Opening = 1000, Movers = 6, Changes = 4;
  Run("CREATE TABLE Accounts (Id INTEGER, Bal INTEGER, PRIMARY KEY (Id))");
  for (std::int32_t Id = 1; Id <= Accounts; ++Id)
    Run("INSERT INTO Accounts VALUES (" + std::to_string(Id) + ", " + std::to_string(Opening) + ")");
  const std::string Quiet = Dir.File("quiet");
  for (std::int32_t Seed = 1; Seed <= Movers; ++Seed)
    Start({"sql-transfer", File, "-", Gate, std::to_string(Accounts), std::to_string(Seed), Seed % 2 ? "sql" : "calls",
           Quiet, Stop});
  Start({"sql-quiet-cycle", File, "-", Gate, Quiet, std::to_string(Movers), "ALTER TABLE Accounts ADD (Extra INTEGER)",
         "ALTER TABLE Accounts DROP (Extra)", std::to_string(Changes)});
  ASSERT_TRUE(RunAll());

  std::map<std::int32_t, std::int64_t> Expected;
  for (std::int32_t Id = 1; Id <= Accounts; ++Id) Expected[Id] = Opening;
  std::int32_t Moved = 0;
  for (std::size_t w = 0; w < Movers; ++w)
    for (const std::string& Line : Lines(w)) {
      std::istringstream Words(Line);
      std::string Kind;
      std::int32_t From = 0, To = 0, Amount = 0;
      Words >> Kind;
      if (Kind == "moved" && Words >> From >> To >> Amount) {
        Expected[From] -= Amount;
        Expected[To] += Amount;
        ++Moved;
      } else {
        EXPECT_TRUE(IsTransferRefusal(Line)) << Line;
      }
    }
  std::int32_t Altered = 0;
  for (const std::string& Line : Lines(Movers)) {
    EXPECT_TRUE(Line == "done" || Line == "done quiet" || IsChangeRefusal(Line)) << Line;
    Altered += Line == "done" || Line == "done quiet";
  }
  EXPECT_GT(Moved, 0);
  EXPECT_EQ(Altered, Changes);
  std::map<std::int32_t, std::int64_t> Stored;
  std::int64_t Total = 0;
  std::unique_ptr<TQXLTable> T = NewTable("Accounts");
  T->Open();
  EXPECT_EQ(T->FieldCount(), 2);
  for (T->First(); !T->Eof(); T->Next()) {
    Stored[T->FieldByName("Id").AsInteger()] = T->FieldByName("Bal").AsInteger();
    Total += T->FieldByName("Bal").AsInteger();
  }
  T->Close();
  EXPECT_EQ(Total, std::int64_t{Accounts} * Opening);
  EXPECT_EQ(Stored, Expected);
}

// One process moves money in a transaction, pausing in it, while others
// change the table's structure (sql-script and sql-waits). A change waits for
// the table exclusively holding the tables byte: it is refused (20208) while
// the transaction stays open, and granted once a transaction that goes on
// meanwhile, opening the table again for its next statement, has committed.
// After the commit a change is granted at its first try: a process that
// committed holds nothing on the table.
TEST_F(AlterTableProcesses, AStructureChangeWaitsForAnOpenTransactionAndNoLonger) {
  Run("CREATE TABLE Accounts (Id INTEGER, Bal INTEGER, PRIMARY KEY (Id))");
  Run("INSERT INTO Accounts VALUES (1, 1000), (2, 1000)");
  const std::string Paused = Dir.File("paused"), Go = Dir.File("go");
  const auto Change = [this](const std::string& Sql, const std::string& Waiting) -> TWorker& {
    return Start({"sql-waits", File, "-", Dir.File(Waiting), Sql});
  };
  TWorker& Mover =
      Start({"sql-script", File, "-", Paused, Go, "START TRANSACTION", "UPDATE Accounts SET Bal = Bal - 5 WHERE Id = 1",
             "PAUSE", "UPDATE Accounts SET Bal = Bal + 5 WHERE Id = 2", "COMMIT", "PAUSE"});
  ASSERT_TRUE(Mover.AwaitFile(Paused + ".1")) << Mover.Errors();
  ASSERT_TRUE(Change("ALTER TABLE Accounts ADD (Extra INTEGER)", "refused").Succeeds());

  TWorker& Waiting = Change("ALTER TABLE Accounts ADD (Extra INTEGER)", "waiting");
  ASSERT_TRUE(Waiting.AwaitFile(Dir.File("waiting"))) << Waiting.Errors();
  std::ofstream(Go + ".1") << "go\n";
  ASSERT_TRUE(Mover.AwaitFile(Paused + ".2")) << Mover.Errors();
  ASSERT_TRUE(Waiting.Succeeds());

  ASSERT_TRUE(Change("ALTER TABLE Accounts DROP (Extra)", "at-once").Succeeds());
  std::ofstream(Go + ".2") << "go\n";
  ASSERT_TRUE(Mover.Succeeds());

  EXPECT_EQ(Lines(0), (std::vector<std::string>{"affected 0", "affected 1", "affected 1", "affected 0"}));
  const std::vector<std::string> Refused = Lines(1);
  ASSERT_EQ(Refused.size(), 2u);
  EXPECT_NE(Refused[0].find("Native error: 20208"), std::string::npos) << Refused[0];
  EXPECT_EQ(Lines(2).at(0), "done");
  EXPECT_EQ(Lines(3), (std::vector<std::string>{"done", "waits 0"}));
  std::unique_ptr<TQXLTable> T = NewTable("Accounts");
  T->Open();
  EXPECT_EQ(T->FieldCount(), 2);
  std::map<std::int32_t, std::int64_t> Stored;
  for (T->First(); !T->Eof(); T->Next()) Stored[T->FieldByName("Id").AsInteger()] = T->FieldByName("Bal").AsInteger();
  T->Close();
  EXPECT_EQ(Stored, (std::map<std::int32_t, std::int64_t>{{1, 995}, {2, 1005}}));
}

// The file a worker killed at write K of "ALTER TABLE R ADD (Extra
// INTEGER)" left, opened (Repair false) or repaired into another file.
class KilledRestructure : public AlterTableProcesses {
protected:
  static constexpr std::int32_t Rows = 100;
  const std::string Alter = "ALTER TABLE R ADD (Extra INTEGER)";

  // The copy of the file that the worker ran on, killed before write K (0:
  // run to the end); the writes it made, when it ran to the end.
  std::int32_t KillAt(std::int32_t K, const std::string& Copy) {
    std::filesystem::copy_file(File, Copy, std::filesystem::copy_options::overwrite_existing);
    const std::string Ready = Copy + ".ready";
    TWorker Worker({"sql-gated", Copy, "-", Ready, Alter, std::to_string(K)}, Copy + ".out");
    if (K > 0) {
      EXPECT_TRUE(Worker.AwaitFile(Ready)) << Worker.Errors();
      Worker.Kill();
      return 0;
    }
    EXPECT_TRUE(Worker.Succeeds());
    std::ifstream In(Copy + ".out");
    std::string Word;
    std::int32_t Writes = 0;
    In >> Word >> Writes;
    EXPECT_EQ(Word, "writes") << Worker.Errors();
    return Writes;
  }

  // R is whole in File: every row, with the old fields or the new ones,
  // beside the tables Others (of two rows each) and no other table but
  // those a repair's RepairLog says it gave back from their definitions (the
  // other table of a restructure the kill cut short).
  void ExpectWhole(const std::string& Name, const std::string& Path, const std::vector<std::string>& Others = {},
                   const std::string& RepairLog = {}) {
    TQXLDatabase Checker;
    Checker.SetDatabaseName(Name);
    Checker.SetDatabaseFileName(Path);
    Checker.MultiUser = true;
    Checker.Open();
    std::vector<std::string> Expected = Others;
    Expected.push_back("R");
    std::vector<std::string> Listed = TablesOf(Checker);
    const std::set<std::string> Recovered = qxl::testsupport::TablesGivenBackFromDefinitions(RepairLog);
    std::erase_if(Listed, [&](const std::string& Table) { return Recovered.count(Table) > 0; });
    std::sort(Expected.begin(), Expected.end());
    std::sort(Listed.begin(), Listed.end());
    EXPECT_EQ(Listed, Expected);
    for (const std::string& Other : Others) {
      TQXLTable T;
      T.SetDatabaseName(Name);
      T.SetTableName(Other);
      T.Open();
      EXPECT_EQ(T.RecordCount(), 2) << Other;
      T.Close();
    }
    TQXLTable T;
    T.SetDatabaseName(Name);
    T.SetTableName("R");
    T.Open();
    EXPECT_TRUE(T.FieldCount() == 2 || T.FieldCount() == 3) << T.FieldCount();
    std::int64_t Count = 0, Sum = 0;
    for (T.First(); !T.Eof(); T.Next()) {
      ++Count;
      Sum += T.FieldByName("V").AsInteger() - 3 * T.FieldByName("Id").AsInteger();
    }
    EXPECT_EQ(Count, Rows);
    EXPECT_EQ(Sum, 0);
    T.Close();
  }
};

TEST_F(KilledRestructure, TheTableIsWholeAfterAKillAtAnyWriteOnOpenAndOnRepair) {
  Fill("R", Rows);
  Db->Close();
  const std::int32_t Writes = KillAt(0, Dir.File("dry.qxl"));
  ASSERT_GT(Writes, 8);
  ExpectWhole("Dry", Dir.File("dry.qxl"));
  // Spread over the copy, and every one of the last writes: the new table
  // taking the name and the old one dropped.
  std::vector<std::int32_t> Points{1, Writes / 3, 2 * Writes / 3};
  for (std::int32_t K = std::max(2, Writes - 13); K <= Writes; ++K) Points.push_back(K);
  for (const std::int32_t K : Points) {
    SCOPED_TRACE("killed before write " + std::to_string(K) + " of " + std::to_string(Writes));
    const std::string Killed = Dir.File("k" + std::to_string(K) + ".qxl");
    KillAt(K, Killed);
    const std::string Kept = Killed + ".copy";
    std::filesystem::copy_file(Killed, Kept);
    ExpectWhole("Opened", Killed);

    TQXLDatabase Repairer;
    Repairer.SetDatabaseName("Repairer");
    Repairer.SetDatabaseFileName(Kept);
    std::string Log;
    const std::string Repaired = Killed + ".repaired";
    Repairer.RepairDatabase(Repaired, Log);
    ExpectWhole("Repaired", Repaired, {}, Log);
  }
}

// The same beside 20 other tables, whose list spans two pages, at a few
// points: in the copy, the new table taking the name, the old one dropped.
TEST_F(KilledRestructure, BesideOtherTablesEveryTableIsWholeAfterAKillOnOpenAndOnRepair) {
  std::vector<std::string> Others;
  for (int i = 1; i <= 20; ++i) {
    Others.push_back("F" + std::to_string(i));
    Run("CREATE TABLE " + Others.back() + " (Id INTEGER, V INTEGER, PRIMARY KEY (Id))");
    Run("INSERT INTO " + Others.back() + " VALUES (1, 3), (2, 6)");
  }
  Fill("R", Rows);
  Db->Close();
  const std::int32_t Writes = KillAt(0, Dir.File("dry.qxl"));
  ASSERT_GT(Writes, 20);
  for (const std::int32_t K : {Writes / 3, Writes - 12, Writes - 8, Writes - 3}) {
    SCOPED_TRACE("killed before write " + std::to_string(K) + " of " + std::to_string(Writes));
    const std::string Killed = Dir.File("k" + std::to_string(K) + ".qxl");
    KillAt(K, Killed);
    const std::string Kept = Killed + ".copy";
    std::filesystem::copy_file(Killed, Kept);
    ExpectWhole("Opened", Killed, Others);
    TQXLDatabase Repairer;
    Repairer.SetDatabaseName("Repairer");
    Repairer.SetDatabaseFileName(Kept);
    std::string Log;
    Repairer.RepairDatabase(Killed + ".repaired", Log);
    ExpectWhole("Repaired", Killed + ".repaired", Others, Log);
  }
}

}  // namespace
