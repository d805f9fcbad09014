// A save beside another process that was stopped (SIGSTOP, as a suspended
// laptop or a hung program is) while it held a lock: in its transaction
// after changing a row, holding a table's locks file, in its commit, and
// committing another table under the header lock (qxl_store_worker's
// sql-stopped). With the programs' lock wait limit the save is refused with
// a lock error in about that time and stores nothing; once the other
// process goes on and finishes, the same save stores its row and the other
// process's change is there too.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/QXLLockWait.h"
#include "engine/datasets/base/Field.h"
#include "platform/Clock.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"
#include "tests/engine/storage/WorkerProcess.h"

using namespace qxl;

namespace {

// The tries pass at once; a wait that never ends fails the test instead of
// hanging it.
class TBoundedFakeClock : public platform::FakeClock {
public:
  void Sleep(std::uint32_t ms) override {
    platform::FakeClock::Sleep(ms);
    if (SleptMs() > 10u * 60u * 1000u) throw std::runtime_error("a lock wait went on for ten minutes");
  }
};

class StoppedProcesses : public qxl::testsupport::SqlRunFixture {
protected:
  void SetUp() override {
    SqlRunFixture::SetUp();
    Run("CREATE TABLE Tasks (Id INTEGER, V INTEGER, PRIMARY KEY (Id))");
    Run("CREATE TABLE Memos (Id INTEGER, Txt MEMO, PRIMARY KEY (Id))");
    Run("CREATE TABLE Other (Id INTEGER, V INTEGER, PRIMARY KEY (Id))");
    Run("INSERT INTO Tasks VALUES (1, 0), (2, 0)");
    Run("INSERT INTO Memos VALUES (1, '0'), (2, '0')");
    Run("INSERT INTO Other VALUES (1, 0)");
  }

  // Task 2 and its memo set to Value in one transaction, as the user
  // program saves a task; the first refusal's code and message (0 and ""
  // when saved), the transaction then rolled back.
  std::pair<std::int32_t, std::string> Save(std::int32_t Value) {
    const std::string V = std::to_string(Value);
    for (const std::string& Sql : {std::string("START TRANSACTION"), "UPDATE Tasks SET V = " + V + " WHERE Id = 2",
                                   "UPDATE Memos SET Txt = '" + V + "' WHERE Id = 2", std::string("COMMIT")}) {
      auto Refused = Failure(Sql);
      if (Refused.first == 0) continue;
      Failure("ROLLBACK");
      return Refused;
    }
    return {0, std::string()};
  }
  // Field of the row Id of Table, as text.
  std::string Stored(const std::string& Table, const char* Field, std::int32_t Id) {
    std::unique_ptr<TQXLTable> T = Opened(Table);
    for (T->First(); !T->Eof(); T->Next())
      if (T->Fields(0).AsInteger() == Id) return T->FieldByName(Field).AsString();
    return "missing";
  }
};

TEST_F(StoppedProcesses, ASaveIsRefusedWithinTheLimitAndStoredOnceTheOtherGoesOn) {
  const std::string Change1 = "UPDATE Tasks SET V = V + 1 WHERE Id = 1";
  const std::string Memo1 = "UPDATE Memos SET Txt = 'other' WHERE Id = 1";
  // Where the other process stops: the word STOP, or its write numbered
  // from its first statement on.
  const struct {
    const char* Where;
    std::vector<std::string> Script;
    int Write;
  } Cases[] = {
      {"in its transaction, after changing a row", {"START TRANSACTION", Change1, "STOP", Memo1, "COMMIT"}, 0},
      {"holding the locks file while it locks its row", {"START TRANSACTION", Change1, Memo1, "COMMIT"}, 1},
      {"in its commit", {"START TRANSACTION", Change1, Memo1, "COMMIT"}, 3},
      {"committing another table", {"UPDATE Other SET V = V + 1 WHERE Id = 1", Change1}, 2},
  };
  const TQXLLockWaitLimit Limit(QXLProgramLockWaitLimitMS);
  std::int32_t Round = 0, Changes = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Where);
    ++Round;
    const std::string Ready = Dir.File("stopped" + std::to_string(Round));
    std::vector<std::string> Args{"sql-stopped", File, "-", Ready};
    Args.insert(Args.end(), Case.Script.begin(), Case.Script.end());
    Args.push_back(std::to_string(Case.Write));
    TWorker Other(Args, Dir.File("other" + std::to_string(Round) + ".out"));
    ASSERT_TRUE(Other.AwaitStopped()) << Other.Errors();
    {
      TBoundedFakeClock Clock;
      platform::ScopedClock UseClock(Clock);
      const auto [Code, Message] = Save(Round);
      EXPECT_NE(Code, 0);
      EXPECT_NE(Message.find("is locked"), std::string::npos) << Message;
      // Each wait ends at the limit; the refused one was the save's only
      // wait that came to it.
      EXPECT_LE(Clock.SleptMs(), 2u * QXLProgramLockWaitLimitMS);
    }
    Other.Continue();
    ASSERT_TRUE(Other.Succeeds());
    ++Changes;
    EXPECT_EQ(Stored("Tasks", "V", 2), std::to_string(Round - 1));
    EXPECT_EQ(Save(Round), (std::pair<std::int32_t, std::string>{0, ""}));
    EXPECT_EQ(Stored("Tasks", "V", 2), std::to_string(Round));
    EXPECT_EQ(Stored("Memos", "Txt", 2), std::to_string(Round));
    EXPECT_EQ(Stored("Tasks", "V", 1), std::to_string(Changes));
  }
}

// The statements' own waits, beside a lock another process keeps
// (qxl_store_worker's cursor-hold-lock): the write lock of an UPDATE and a
// DELETE, the post of an INSERT, and a query's read of a table being
// written, each refused within the limit and one pause, changing nothing.
TEST_F(StoppedProcesses, EachStatementsWaitEndsAtTheLimit) {
  Run("CREATE TABLE Items (ID INTEGER, Amount INTEGER)");
  Run("INSERT INTO Items VALUES (1, 10)");
  const struct {
    TQXLLockType Held;
    std::vector<const char*> Statements;
  } Cases[] = {
      {ltS,
       {"UPDATE Items SET Amount = Amount + 1", "DELETE FROM Items WHERE ID = 1", "INSERT INTO Items VALUES (2, 20)"}},
      {ltRW, {"SELECT * FROM Items"}}};
  const TQXLLockWaitLimit Limit(QXLProgramLockWaitLimitMS);
  for (const auto& Case : Cases) {
    const std::string Ready = Dir.File("held" + std::to_string(Case.Held));
    TWorker Holder({"cursor-hold-lock", File, "-", std::to_string(Case.Held), Ready}, Ready + ".out");
    ASSERT_TRUE(Holder.AwaitFile(Ready)) << Holder.Errors();
    for (const char* Sql : Case.Statements) {
      SCOPED_TRACE(Sql);
      TBoundedFakeClock Clock;
      platform::ScopedClock UseClock(Clock);
      const auto [Code, Message] = Failure(Sql);
      EXPECT_NE(Code, 0);
      EXPECT_NE(Message.find("is locked"), std::string::npos) << Code << " " << Message;
      EXPECT_LE(Clock.SleptMs(), QXLProgramLockWaitLimitMS + 100u);
    }
    Holder.Kill();
    EXPECT_EQ(Stored("Items", "Amount", 1), "10");
    EXPECT_EQ(Stored("Items", "Amount", 2), "missing");
  }
}

}  // namespace
