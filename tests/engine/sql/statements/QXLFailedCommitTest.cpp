// A statement whose writes fail part way (a full disk, a write error) costs
// the statement and never the table: for every write of the statement in
// turn, and for every reservation of room, the session that saw the failure
// reads the table as before the statement and goes on working, and the next
// open reads it so too (an UPDATE outside a transaction, which runs its
// batch again after a failed run, may instead succeed: its rows then change
// exactly once). When even the writes that would take the commit back fail,
// the session puts them back at its next step once the disk has room; a
// session closed while the disk is still full leaves the file for the next
// open to report as needing repair, and the repair gives back every row
// committed before.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/engine/sql/SqlFileFixture.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/SweepSpread.h"
#include "tests/support/WriteKinds.h"

using namespace qxl;
using qxl::testsupport::FirstColumnRows;
using qxl::testsupport::RunSql;

namespace {

using platform::test::FaultyFileSystem;

constexpr std::int32_t BigRows = 300;
constexpr std::int32_t MemoRows = 40;

// What a table holds, summed up so that any row changed, lost or doubled shows.
struct TSummary {
  std::string Big, Memos;
  bool operator==(const TSummary&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TSummary& S) { return Out << S.Big << " / " << S.Memos; }

struct TStatement {
  const char* Name;
  std::string Text;
};

class FailedCommit : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterSQLExpressions();
    testsupport::MakeDatabaseFile(File);
    Open(Files);
    RunSql("CREATE TABLE Big (Id INTEGER, V INTEGER, Filler VARCHAR(120), PRIMARY KEY (Id))");
    RunSql("CREATE INDEX ByV ON Big (V)");
    RunSql("CREATE TABLE Memos (Id INTEGER, Text MEMO, PRIMARY KEY (Id))");
    RunSql("START TRANSACTION");
    for (std::int32_t N = 1; N <= BigRows; ++N)
      RunSql("INSERT INTO Big VALUES (" + std::to_string(N) + ", " + std::to_string(N * 7 % 101) + ", '" +
             std::string(60 + N % 50, static_cast<char>('a' + N % 26)) + "')");
    for (std::int32_t N = 1; N <= MemoRows; ++N)
      RunSql("INSERT INTO Memos VALUES (" + std::to_string(N) + ", '" + std::string(200 + N, 'm') + "')");
    RunSql("COMMIT");
    Close();
    Original = ReadWholeFile(File);
  }
  void TearDown() override {
    Db.reset();
    UnregisterSQLExpressions();
  }

  void Open(platform::FileSystem& Through) {
    Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db");
    Db->SetDatabaseFileName(File);
    Db->SetFileSystem(Through);
    Db->OnNeedRepair = [this](TQXLDatabase&, bool& DoRepair) {
      RepairAsked = true;
      DoRepair = true;
    };
    Db->Open();
  }
  void Close() { Db.reset(); }

  // Both tables, read whole and through the index on V.
  TSummary Summary() {
    return {
        FirstColumnRows("SELECT COUNT(*) || ',' || SUM(Id) || ',' || SUM(V) || ',' || SUM(LENGTH(Filler)) FROM Big") +
            FirstColumnRows("SELECT COUNT(*) FROM Big WHERE V >= 0 AND V <= 1000"),
        FirstColumnRows("SELECT COUNT(*) || ',' || SUM(LENGTH(Text)) FROM Memos")};
  }

  // The writes and reservations Statement makes on the original file, and
  // what the tables read afterwards.
  void Measure(const std::string& Statement, int& Writes, int& Reserves, TSummary* Done = nullptr,
               std::vector<std::string>* Kinds = nullptr) {
    WriteWholeFile(File, Original);
    FaultyFileSystem Counting;
    Counting.CountOnly(File);
    Open(Counting);
    const int W = Counting.Writes(), R = Counting.Reserves();
    Counting.LogWrites();
    RunSql(Statement);
    Writes = Counting.Writes() - W;
    Reserves = Counting.Reserves() - R;
    if (Kinds) *Kinds = qxl::testsupport::WriteKinds(Counting.WriteLog());
    if (Done) *Done = Summary();
    Close();
  }

  // Runs Statement on the original file with Fail armed: it fails; the same
  // session reads both tables as Before and inserts a row once the fault is
  // gone; the next open (after a repair where one was asked for) reads them
  // so too. With Done, the statement may instead succeed once the fault has
  // been met (an UPDATE outside a transaction runs its batch again after a
  // failed run), and then the tables read Done: changed once, never twice
  // or in part. Met tells whether the fault was met at all.
  void ExpectStatementCostsOnlyItself(const std::string& Statement, const TSummary& Before,
                                      const std::function<void(FaultyFileSystem&)>& Fail, bool InTransaction,
                                      const std::function<bool(FaultyFileSystem&)>& Met = nullptr,
                                      const TSummary* Done = nullptr) {
    WriteWholeFile(File, Original);
    FaultyFileSystem Faulty;
    Faulty.CountOnly(File);
    Open(Faulty);
    if (InTransaction) RunSql("START TRANSACTION");
    Fail(Faulty);
    bool Failed = false;
    try {
      RunSql(Statement);
      if (InTransaction) RunSql("COMMIT");
    } catch (const platform::Exception&) {
      Failed = true;
    }
    if (Met) {
      EXPECT_TRUE(Met(Faulty)) << "the fault was met";
    }
    Faulty.FailWrite(1, 0);
    Faulty.FailReserve(1, 0);
    if (!Done) {
      EXPECT_TRUE(Failed) << "the statement failed";
    }
    if (!Failed) {
      ASSERT_NE(Done, nullptr);
      ExpectSucceededOnce(*Done);
      return;
    }
    if (InTransaction) {
      // The rollback answers truly: if it says it took the transaction back,
      // nothing of it is left.
      try {
        RunSql("ROLLBACK");
      } catch (const EQXLException& E) {
        EXPECT_EQ(E.NativeError, 20229) << E.Message;
      }
    }
    EXPECT_EQ(Summary(), Before) << "in the session that saw the failure";
    RunSql("INSERT INTO Big VALUES (999999, 5, 'after')");
    TSummary After = Summary();
    EXPECT_NE(After, Before) << "the session goes on working";
    Close();
    RepairAsked = false;
    Open(platform::RealFileSystem());
    EXPECT_FALSE(RepairAsked);
    EXPECT_EQ(Summary(), After) << "after a reopen";
    Close();
  }

  // The statement succeeded after its failed run: its change is there once,
  // in this session and after a reopen, and the session goes on working.
  void ExpectSucceededOnce(const TSummary& Done) {
    EXPECT_EQ(Summary(), Done) << "in the session that ran the statement again";
    RunSql("INSERT INTO Big VALUES (999999, 5, 'after')");
    const TSummary After = Summary();
    EXPECT_NE(After, Done) << "the session goes on working";
    Close();
    RepairAsked = false;
    Open(platform::RealFileSystem());
    EXPECT_FALSE(RepairAsked);
    EXPECT_EQ(Summary(), After) << "after a reopen";
    Close();
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("commit.qxl");
  FaultyFileSystem Files;
  std::unique_ptr<TQXLDatabase> Db;
  std::vector<std::uint8_t> Original;
  bool RepairAsked = false;
};

// Letters that compress poorly, so that the MEMO values take room.
std::string Scrambled(std::size_t Size) {
  std::string Text;
  std::uint32_t X = 12345;
  while (Text.size() < Size) {
    X = X * 1103515245u + 12345u;
    Text += static_cast<char>('a' + (X >> 16) % 26);
  }
  return Text;
}

const TStatement Statements[] = {
    {"insert select", "INSERT INTO Big SELECT Id + 100000, V, Filler FROM Big"},
    {"memo update", "UPDATE Memos SET Text = '" + Scrambled(3000) + "' || Text"},
    {"indexed update", "UPDATE Big SET Filler = 'x' || Filler, V = V + 1"},
};

// The same statements with a shorter MEMO prefix, so that failing each of
// their writes in turn takes seconds, not minutes.
const TStatement WriteByWriteStatements[] = {
    Statements[0],
    {"memo update", "UPDATE Memos SET Text = '" + Scrambled(1000) + "' || Text"},
    Statements[2],
};

// Each write of the statement's commit fails in turn (twice: the file
// tries a failed write once more), and each reservation of room. An UPDATE
// outside a transaction runs its batch again after a failed run, so there
// the fault is met by the first run and the statement may succeed: the rows
// are then changed exactly once.
TEST_F(FailedCommit, AStatementWhoseWriteFailsLeavesTheTablesAsBefore) {
  Open(Files);
  const TSummary Before = Summary();
  Close();
  for (const TStatement& S : WriteByWriteStatements)
    for (const bool InTransaction : {false, true}) {
      SCOPED_TRACE(std::string(S.Name) + (InTransaction ? " in a transaction" : ""));
      const bool RunsAgain = !InTransaction && std::string(S.Text).rfind("UPDATE", 0) == 0;
      int Writes = 0, Reserves = 0;
      TSummary Done;
      std::vector<std::string> Kinds;
      Measure(S.Text, Writes, Reserves, &Done, &Kinds);
      ASSERT_NE(Done, Before);
      ASSERT_GT(Writes, 2);
      for (int k : qxl::testsupport::SweepSteps(Kinds)) {
        SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(Writes) + " (" +
                     Kinds[static_cast<std::size_t>(k - 1)] + ")");
        int Armed = 0;
        ExpectStatementCostsOnlyItself(
            S.Text, Before,
            [&](FaultyFileSystem& F) {
              Armed = F.Writes();
              F.FailWrite(k, ENOSPC, 2);
            },
            InTransaction, [&](FaultyFileSystem& F) { return F.Writes() - Armed >= k; }, RunsAgain ? &Done : nullptr);
      }
      // The INSERT adds pages; an UPDATE may find room in the pages it has.
      if (&S == &WriteByWriteStatements[0]) {
        ASSERT_GT(Reserves, 0) << "the statement's new pages are reserved";
      }
      for (int k = 1; k <= Reserves; ++k) {
        if (!qxl::testsupport::SweepTakes(k, Reserves)) continue;
        SCOPED_TRACE("reservation " + std::to_string(k) + " of " + std::to_string(Reserves));
        int Armed = 0;
        ExpectStatementCostsOnlyItself(
            S.Text, Before,
            [&](FaultyFileSystem& F) {
              Armed = F.Reserves();
              F.FailReserve(k, ENOSPC, 2);
            },
            InTransaction, [&](FaultyFileSystem& F) { return F.Reserves() - Armed >= k; }, RunsAgain ? &Done : nullptr);
        if (!RunsAgain) continue;
        // A disk that stays full fails every run of the batch: the UPDATE
        // fails at last and leaves the tables as before. Room is reserved
        // before anything is written, so no run leaves a trace.
        SCOPED_TRACE("and every reservation after it");
        ExpectStatementCostsOnlyItself(
            S.Text, Before,
            [&](FaultyFileSystem& F) {
              Armed = F.Reserves();
              F.FailReserve(k, ENOSPC, -1);
            },
            false, [&](FaultyFileSystem& F) { return F.Reserves() - Armed >= k; });
      }
    }
}

// Every write from the k-th on fails, the ones that would take the commit
// back among them: the next open reads the tables as before, or asks for a
// repair, after which they read as before.
TEST_F(FailedCommit, WhenTheUndoFailsTooTheNextOpenAsksForRepair) {
  Open(Files);
  const TSummary Before = Summary();
  Close();
  int AskedFor = 0;
  for (const TStatement& S : WriteByWriteStatements) {
    SCOPED_TRACE(S.Name);
    // An UPDATE runs inside a transaction here: outside one it would run its
    // failing batch 15 times for each k.
    const bool InTransaction = std::string(S.Text).rfind("UPDATE", 0) == 0;
    int Writes = 0, Reserves = 0;
    std::vector<std::string> Kinds;
    Measure(S.Text, Writes, Reserves, nullptr, &Kinds);
    for (int k : qxl::testsupport::SweepSteps(Kinds)) {
      SCOPED_TRACE("writes from " + std::to_string(k) + " of " + std::to_string(Writes) + " (" +
                   Kinds[static_cast<std::size_t>(k - 1)] + ")");
      WriteWholeFile(File, Original);
      FaultyFileSystem Faulty;
      Faulty.CountOnly(File);
      Open(Faulty);
      if (InTransaction) RunSql("START TRANSACTION");
      Faulty.FailWrite(k, ENOSPC, -1);
      EXPECT_ANY_THROW({
        RunSql(S.Text);
        if (InTransaction) RunSql("COMMIT");
      });
      try {
        Close();
      } catch (const platform::Exception&) {
      }
      RepairAsked = false;
      Open(platform::RealFileSystem());
      if (RepairAsked) {
        // The repair keeps every row committed before, and may keep rows of
        // the failed commit that reached the file.
        ++AskedFor;
        EXPECT_EQ(FirstColumnRows("SELECT COUNT(*) || ',' || SUM(Id) FROM Big WHERE Id <= " + std::to_string(BigRows)),
                  FirstColumnRows("SELECT '" + std::to_string(BigRows) + "," +
                                  std::to_string(BigRows * (BigRows + 1) / 2) + "' FROM Memos WHERE Id = 1"));
        EXPECT_EQ(FirstColumnRows("SELECT COUNT(*) FROM Memos"), std::to_string(MemoRows) + ";");
      } else {
        EXPECT_EQ(Summary(), Before);
      }
      Close();
    }
  }
  EXPECT_GT(AskedFor, 0) << "some of the failures were met inside a commit";
}

// A save as the task editor makes it, one transaction: a row and a MEMO
// changed, rows added to both tables.
const char* const SaveStatements[] = {
    "START TRANSACTION",
    "UPDATE Big SET Filler = 'saved', V = V + 1000 WHERE Id = 7",
    "UPDATE Memos SET Text = 'saved text' || Text WHERE Id = 3",
    "INSERT INTO Big VALUES (500001, 1, 'new row one')",
    "INSERT INTO Big VALUES (500002, 2, 'new row two')",
};

// Every write from the k-th on fails, those that would take the commit back
// among them, while the session saves. The session reports the full disk,
// its rollback ends the transaction, and it reads nothing of the save while
// the disk stays full (it reports the full disk instead, or reads the old
// rows); once writes work again, its next step (a read, or the close) puts
// the file back, so that the session and a fresh open read exactly the old
// rows, and the save can be made again.
TEST_F(FailedCommit, ASaveWhoseUndoFailsIsPutBackByTheSessionsNextStep) {
  const std::string Memo = Scrambled(3000);
  auto Save = [&] {
    for (const char* Text : SaveStatements) RunSql(Text);
    RunSql("UPDATE Memos SET Text = '" + Memo + "' WHERE Id = 5");
    RunSql("INSERT INTO Memos VALUES (500001, '" + Memo + "')");
    RunSql("COMMIT");
  };
  auto FullDisk = [](const std::string& Message) {
    return Message.find("ErrorCode:" + std::to_string(ENOSPC) + ".") != std::string::npos;
  };
  WriteWholeFile(File, Original);
  FaultyFileSystem Counting;
  Counting.CountOnly(File);
  Open(Counting);
  const TSummary Before = Summary();
  const int Start = Counting.Writes();
  Counting.LogWrites();
  Save();
  const int Writes = Counting.Writes() - Start;
  const std::vector<std::string> Kinds = qxl::testsupport::WriteKinds(Counting.WriteLog());
  const TSummary Saved = Summary();
  Close();
  ASSERT_NE(Saved, Before);
  ASSERT_GT(Writes, 5);
  int Pending = 0;
  for (const bool CloseFirst : {false, true})
    for (int k : qxl::testsupport::SweepSteps(Kinds)) {
      SCOPED_TRACE(std::string(CloseFirst ? "closed" : "read") + " after writes from " + std::to_string(k) + " of " +
                   std::to_string(Writes) + " failed (" + Kinds[static_cast<std::size_t>(k - 1)] + ")");
      WriteWholeFile(File, Original);
      FaultyFileSystem Faulty;
      Faulty.CountOnly(File);
      // The database goes before the file system it was opened through.
      const TQXLScopeExit CloseFirstOfAll([this] { Close(); });
      Open(Faulty);
      Faulty.FailWrite(k, ENOSPC, -1);
      try {
        Save();
        ADD_FAILURE() << "the save succeeded";
      } catch (const platform::Exception& E) {
        EXPECT_TRUE(FullDisk(E.Message)) << E.Message;
      }
      // The transaction ends, even where releasing the pages it added fails.
      EXPECT_NO_THROW(RunSql("ROLLBACK"));
      try {
        EXPECT_EQ(Summary(), Before) << "while the disk is full";
      } catch (const platform::Exception& E) {
        ++Pending;
        EXPECT_TRUE(FullDisk(E.Message)) << E.Message;
      }
      Faulty.FailWrite(1, 0);
      if (!CloseFirst) {
        EXPECT_EQ(Summary(), Before) << "in the session that saw the failure";
        Save();
        EXPECT_EQ(Summary(), Saved) << "the save made again";
      }
      Close();
      RepairAsked = false;
      Open(platform::RealFileSystem());
      EXPECT_FALSE(RepairAsked);
      EXPECT_EQ(Summary(), CloseFirst ? Before : Saved) << "after a fresh open";
      Close();
    }
  EXPECT_GT(Pending, 0) << "some failures were met after the commit had begun to write";
}

// The same on a real small file system (a tmpfs of 3 MB, mounted where the
// machine lets this process mount one) filled to within 64 KB: each
// statement meets the full disk, costs only itself, and the session goes on
// once room is freed.
TEST_F(FailedCommit, OnAFullFileSystemTheStatementsCostOnlyThemselves) {
  const std::string Mount = Dir.File("small");
  std::filesystem::create_directory(Mount);
  if (::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=3m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  struct TUnmount {
    std::string Path;
    ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
  } Unmount{Mount};
  const std::string Small = Mount + "/small.qxl";
  std::filesystem::copy_file(File, Small);
  const std::string SavedFile = File;
  File = Small;
  Open(platform::RealFileSystem());
  const TSummary Before = Summary();
  // Filler leaves 64 KB of the file system free.
  const std::string Filler = Mount + "/filler";
  {
    std::ofstream Out(Filler, std::ios::binary);
    const std::string Block(4096, 'f');
    while (std::filesystem::space(Mount).available >= 64 * 1024 + 4096 && Out.write(Block.data(), Block.size())) {
      Out.flush();
    }
  }
  // A statement that finds room in the pages it has succeeds.
  TSummary Now = Before;
  int Failed = 0;
  for (const TStatement& S : Statements) {
    SCOPED_TRACE(S.Name);
    bool Threw = false;
    try {
      RunSql(S.Text);
    } catch (const platform::Exception&) {
      Threw = true;
      ++Failed;
    }
    if (Threw)
      EXPECT_EQ(Summary(), Now);
    else
      EXPECT_NE(Summary(), Now);
    Now = Summary();
  }
  EXPECT_GT(Failed, 0) << "the full file system refused a statement";
  std::filesystem::remove(Filler);
  RunSql("INSERT INTO Big VALUES (999999, 5, 'after')");
  const TSummary After = Summary();
  EXPECT_NE(After, Now);
  Close();
  RepairAsked = false;
  Open(platform::RealFileSystem());
  EXPECT_FALSE(RepairAsked);
  EXPECT_EQ(Summary(), After);
  Close();
  File = SavedFile;
}

}  // namespace
