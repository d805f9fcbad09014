// A process that dies at any write of a statement that changes the table
// list, on files whose list spans one, two and three pages: the file opened
// as it is, and its repair, hold every table the statement did not change,
// once, with all its rows, and the changed table whole, as it was or as the
// statement left it. Also the clean-up of a restructure's leftovers at the
// open, and a repair of a list whose pages were mixed by hand.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/QXLSession.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/movers/QXLRestructureLeftovers.h"
#include "engine/datasets/table/QXLTable.h"
#include "tests/engine/sql/SqlFileFixture.h"
#include "tests/support/RepairLogNames.h"
#include "tests/support/SweepSpread.h"
#include "tests/support/WriteHookFileSystem.h"
#include "tests/support/WriteKinds.h"

using namespace qxl;

namespace {

using platform::test::FaultyFileSystem;

// A table as a check finds it: its rows and fields.
struct TShape {
  std::int64_t Rows = 0;
  std::int32_t Fields = 0;
  bool operator==(const TShape&) const = default;
};
using TTables = std::map<std::string, TShape>;

std::string Describe(const TTables& Tables) {
  std::string Text;
  for (const auto& [Name, Shape] : Tables)
    Text += Name + "(" + std::to_string(Shape.Rows) + "," + std::to_string(Shape.Fields) + ") ";
  return Text;
}

// A statement and the tables as they may be after a kill: the tables before
// it, changed into one of the allowed forms of the table it changes.
struct TStatement {
  const char* Name;
  std::string Sql;
  std::function<std::vector<TTables>(const TTables&)> Outcomes;
};

constexpr TShape Whole{2, 2};

// Before the statement, or Change applied to a copy.
std::vector<TTables> BeforeOr(const TTables& Before, const std::function<void(TTables&)>& Change) {
  TTables After = Before;
  Change(After);
  return {Before, After};
}

const std::vector<TStatement>& Statements() {
  static const std::vector<TStatement> List{
      {"CreateTable", "CREATE TABLE N5 (Id INTEGER, V INTEGER)",
       [](const TTables& B) { return BeforeOr(B, [](TTables& T) {
                                T["N5"] = {0, 2};
                              }); }},
      {"DropTable", "DROP TABLE F5", [](const TTables& B) { return BeforeOr(B, [](TTables& T) { T.erase("F5"); }); }},
      {"AlterTable", "ALTER TABLE F5 ADD (Extra INTEGER)",
       [](const TTables& B) { return BeforeOr(B, [](TTables& T) {
                                T["F5"] = {2, 3};
                              }); }},
      {"CreateIndex", "CREATE INDEX IxW ON F5 (V)", [](const TTables& B) { return std::vector<TTables>{B}; }},
      {"DropIndex", "DROP INDEX F5.IxV", [](const TTables& B) { return std::vector<TTables>{B}; }},
      {"RenameTable", "RENAME TABLE F5 TO G5", [](const TTables& B) {
         return BeforeOr(B, [](TTables& T) {
           T["G5"] = T["F5"];
           T.erase("F5");
         });
       }}};
  return List;
}

// Ends the process at once before its write Kill.
class TDieAtWrite : public qxl::testsupport::TWriteHookFileSystem {
public:
  explicit TDieAtWrite(int Kill) : FKill(Kill) {}

protected:
  std::size_t BeforeWrite(TWrite, std::int64_t, std::size_t Count) override {
    if (++FWrites == FKill) std::_Exit(0);
    return Count;
  }

private:
  int FKill, FWrites = 0;
};

class KilledTableList : public qxl::testsupport::SqlFileFixture,
                        public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
  // Tables F1 .. FCount of two rows each, F5 with the index IxV; the file
  // closed.
  TTables MakeFile(int Count) {
    MakeAndOpen();
    TTables Tables;
    for (int i = 1; i <= Count; ++i) {
      const std::string Name = "F" + std::to_string(i);
      Run("CREATE TABLE " + Name + " (Id INTEGER, V INTEGER, PRIMARY KEY (Id))");
      Run("INSERT INTO " + Name + " VALUES (1, 3), (2, 6)");
      Tables[Name] = Whole;
    }
    Run("CREATE INDEX IxV ON F5 (V)");
    Db->Close();
    Db.reset();
    return Tables;
  }

  // Opens the file as the database Name through Files (the real files when
  // null).
  void OpenDb(FaultyFileSystem* Through, const std::string& Name = "Db", const std::string& Path = {}) {
    Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName(Name);
    Db->SetDatabaseFileName(Path.empty() ? File : Path);
    Db->SilentMode = true;
    if (Through) Db->SetFileSystem(*Through);
    Db->Open();
  }

  void DropDb() {
    Db->Close();
    Db.reset();
  }

  // Runs Step on a copy of the file as it is now, opened as a database of
  // its own name, and counts its writes from the open (which may be the
  // step itself: a restructure's leftovers tidied); with Kill, Step runs in
  // a child process that ends at once, as a killed one does, before its
  // write Kill. The copy is left in Copy; without Kill, the kind of each
  // write in Kinds.
  int Writes(const std::function<void(const std::string&)>& Step, int Kill, std::string& Copy,
             std::vector<std::string>* Kinds = nullptr) {
    const std::string Name = "Run" + std::to_string(++Runs);
    Copy = Dir.File(Name + ".qxl");
    std::filesystem::copy_file(File, Copy);
    if (Kill > 0) {
      const pid_t Child = ::fork();
      if (Child == 0) {
        TDieAtWrite Files(Kill);
        try {
          OpenDb(&Files, Name, Copy);
          Step(Name);
          DropDb();
        } catch (...) {
        }
        std::_Exit(2);
      }
      int Status = 0;
      EXPECT_EQ(::waitpid(Child, &Status, 0), Child);
      EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the step ended before write " << Kill;
      return 0;
    }
    FaultyFileSystem Through;
    Through.LogWrites();
    OpenDb(&Through, Name, Copy);
    Step(Name);
    Db->Close();
    Db.reset();
    if (Kinds) *Kinds = qxl::testsupport::WriteKinds(Through.WriteLog());
    return Through.Writes();
  }

  // The tables of the database in Path as a component opening it as it is
  // (no repair) finds them; a name listed twice fails the test.
  static TTables TablesIn(const std::string& Path) {
    TQXLDatabase Checker;
    Checker.SetDatabaseName("Checker");
    Checker.SetDatabaseFileName(Path);
    Checker.SilentMode = true;
    Checker.Open();
    std::vector<std::string> Names;
    // The component's own listing says nothing of a list it cannot read.
    Checker.Handle()->GetTablesList(Names);
    TTables Found;
    for (const std::string& Name : Names) {
      EXPECT_FALSE(Found.count(Name)) << Name << " listed twice";
      TQXLTable T;
      T.SetDatabaseName("Checker");
      T.SetTableName(Name);
      T.Open();
      Found[Name] = {T.RecordCount(), T.FieldCount()};
      T.Close();
    }
    return Found;
  }

  static ::testing::AssertionResult OneOf(const TTables& Found, const std::vector<TTables>& Allowed) {
    if (std::find(Allowed.begin(), Allowed.end(), Found) != Allowed.end()) return ::testing::AssertionSuccess();
    std::string Text = "found " + Describe(Found) + "\nallowed:";
    for (const TTables& A : Allowed) Text += "\n  " + Describe(A);
    return ::testing::AssertionFailure() << Text;
  }

  // Repairs the file into Repaired; the log.
  std::string Repair(const std::string& Repaired, const std::string& Path = {}) {
    const std::string Kept = Dir.File("kept.qxl");
    WriteWholeFile(Kept, ReadWholeFile(Path.empty() ? File : Path));
    std::filesystem::remove(Repaired);
    TQXLDatabase Repairer;
    Repairer.SetDatabaseName("Repairer");
    Repairer.SetDatabaseFileName(Kept);
    Repairer.SilentMode = true;
    std::string Log;
    Repairer.RepairDatabase(Repaired, Log);
    return Log;
  }

  // The file Path left, opened as it is and (with Repaired) repaired, shows
  // one of Allowed.
  void ExpectOpenedAndRepaired(const std::string& Path, const std::vector<TTables>& Allowed, bool Repaired = true) {
    const std::string Opened = Dir.File("opened.qxl");
    WriteWholeFile(Opened, ReadWholeFile(Path));
    std::filesystem::remove(Path);
    try {
      EXPECT_TRUE(OneOf(TablesIn(Opened), Allowed)) << "opened as it is";
    } catch (const std::exception& E) {
      ADD_FAILURE() << "opened as it is: " << E.what();
    }
    if (!Repaired) return;
    try {
      const std::string Into = Dir.File("repaired.qxl");
      const std::string Log = Repair(Into, Opened);
      // A cut create or drop leaves its table's files, which come back from
      // their definition beside the tables judged, each named in the log.
      TTables Found = TablesIn(Into);
      for (const std::string& Name : qxl::testsupport::TablesGivenBackFromDefinitions(Log)) Found.erase(Name);
      EXPECT_TRUE(OneOf(Found, Allowed)) << "repaired; log: " << Log;
    } catch (const std::exception& E) {
      ADD_FAILURE() << "repaired: " << E.what();
    }
  }

  // Step killed at each of its writes in turn (a spread of them under the
  // sanitizers), on a copy of the file as it is now; the file opened as it
  // is after each, and repaired after every Stride-th write (a repair copies
  // every table: it costs ten opens), or under the spread, which takes each
  // kind of write the step makes, after every fourth it takes and its last.
  void KillAtEveryWrite(const std::function<void(const std::string&)>& Step, const std::vector<TTables>& Allowed,
                        int Stride = 1) {
    std::string Copy;
    std::vector<std::string> Kinds;
    const int Total = Writes(Step, 0, Copy, &Kinds);
    ASSERT_GT(Total, 0);
    ASSERT_TRUE(OneOf(TablesIn(Copy), {Allowed.back()})) << "run to its end";
    const bool Spread = qxl::testsupport::SweepSpread();
    int Taken = 0;
    for (int K : qxl::testsupport::SweepSteps(Kinds)) {
      SCOPED_TRACE("killed after write " + std::to_string(K) + " of " + std::to_string(Total) + " (" +
                   Kinds[static_cast<std::size_t>(K - 1)] + ")");
      Writes(Step, K, Copy);
      const bool Repaired = Spread ? ++Taken % 4 == 0 || K == Total : K % Stride == 0;
      ExpectOpenedAndRepaired(Copy, Allowed, Repaired);
      if (HasFailure()) return;
    }
  }

  // Runs Sql on the database Name.
  static void RunOn(const std::string& Name, const std::string& Sql) {
    TQXLQuery Query;
    Query.SetDatabaseName(Name);
    Query.SQL().Add(Sql);
    Query.ExecSQL();
  }

  int Runs = 0;
};

TEST_P(KilledTableList, EveryTableStaysWholeAfterAKillAtAnyWriteOfTheStatement) {
  const auto [Count, Which] = GetParam();
  const TStatement& Statement = Statements().at(static_cast<std::size_t>(Which));
  const TTables Before = MakeFile(Count);
  KillAtEveryWrite([&](const std::string& Name) { RunOn(Name, Statement.Sql); }, Statement.Outcomes(Before), 8);
}

std::string NameOf(const ::testing::TestParamInfo<std::tuple<int, int>>& Info) {
  return std::string(Statements().at(static_cast<std::size_t>(std::get<1>(Info.param))).Name) +
         std::to_string(std::get<0>(Info.param));
}

// Every statement on a list of two pages; a drop, which moves every item
// after the one it removes, on lists of one and three.
INSTANTIATE_TEST_SUITE_P(TwoPages, KilledTableList,
                         ::testing::Combine(::testing::Values(20),
                                            ::testing::Range(0, static_cast<int>(Statements().size()))),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(OneAndThreePages, KilledTableList,
                         ::testing::Combine(::testing::Values(9, 40), ::testing::Values(1)), NameOf);

// A restructure's leftovers, tidied by the open, which is killed at each of
// its writes: a leftover beside the whole table under its own name goes, an
// old table whose own name no table has takes it back.
TEST_F(KilledTableList, TheOpenTidyingARestructuresLeftoversKeepsEveryTable) {
  const TTables Tables = MakeFile(20);
  const TRestructureNames Names = NewRestructureNames("F5");
  OpenDb(nullptr);
  Run("CREATE TABLE X5 (Id INTEGER, V INTEGER, PRIMARY KEY (Id))");
  Run("INSERT INTO X5 VALUES (1, 3), (2, 6)");
  const auto Rename = [](const std::string& From, const std::string& To) {
    TQXLTable T;
    T.SetDatabaseName("Db");
    T.SetTableName(From);
    T.RenameTable(To);
  };
  Rename("X5", Names.Filling);
  Rename("F5", Names.Replaced);
  DropDb();
  KillAtEveryWrite([](const std::string&) {}, {Tables}, 8);
}

// The start page of the list as it was before a DROP TABLE, put back over
// the one the DROP wrote, as a process killed between the list's page
// writes once left it; and a list whose chain of pages ends before the
// bytes it claims. The open reports the damage, and the repair finds every
// table whose item the list's pages hold whole, the pages cut off the chain
// included.
class TornTableList : public KilledTableList {
protected:
  // The file as the fixture makes it: pages of 4096 bytes from byte 380 on
  // (after the headers), each with its 40-byte header (NextPageNo at 10);
  // the system directory at page 2 lists 5-byte items (type 1 for the table
  // list, then its start page) after its 10-byte data header.
  static constexpr std::int64_t FirstPageAt = 380, PageSize = 4096, NextAt = 10, DirectoryData = 50;

  static std::int64_t PageAt(std::int32_t PageNo) { return FirstPageAt + PageNo * PageSize; }
  static std::int32_t Int32At(const std::vector<std::uint8_t>& Stored, std::int64_t At) {
    std::int32_t Value = 0;
    std::memcpy(&Value, Stored.data() + At, sizeof Value);
    return Value;
  }
  std::int64_t ListStartPageAt() {
    const std::vector<std::uint8_t> Stored = ReadWholeFile(File);
    const std::int64_t Directory = PageAt(2);
    EXPECT_EQ(std::string(Stored.begin() + Directory, Stored.begin() + Directory + 4), "QXLP");
    for (std::int64_t Item = Directory + DirectoryData;; Item += 5)
      if (Stored.at(static_cast<std::size_t>(Item)) == 1) return PageAt(Int32At(Stored, Item + 1));
  }
  static std::int64_t NextPageAt(const std::vector<std::uint8_t>& Stored, std::int64_t At) {
    const std::int32_t Next = Int32At(Stored, At + NextAt);
    return Next < 0 ? -1 : PageAt(Next);
  }
  void Put(std::int64_t At, const std::vector<std::uint8_t>& Part) {
    std::vector<std::uint8_t> Stored = ReadWholeFile(File);
    std::copy(Part.begin(), Part.end(), Stored.begin() + At);
    WriteWholeFile(File, Stored);
  }
};

TEST_F(TornTableList, TheRepairFindsTheTablesOfAListWhosePagesMixTwoVersions) {
  const TTables Tables = MakeFile(40);
  const std::int64_t At = ListStartPageAt();
  const std::vector<std::uint8_t> Before = ReadWholeFile(File);
  const std::vector<std::uint8_t> Older(Before.begin() + At, Before.begin() + At + PageSize);
  OpenDb(nullptr);
  Run("DROP TABLE F5");
  DropDb();
  Put(At, Older);
  // The dropped table's pages are released: it may be there or not.
  TTables Dropped = Tables;
  Dropped.erase("F5");
  const std::string Log = Repair(Dir.File("repaired.qxl"));
  EXPECT_TRUE(OneOf(TablesIn(Dir.File("repaired.qxl")), {Tables, Dropped})) << Log;
}

TEST_F(TornTableList, AListCutShortIsReportedAndTheRepairFindsItsPageCutOff) {
  MakeFile(40);
  const std::vector<std::uint8_t> Stored = ReadWholeFile(File);
  const std::int64_t Second = NextPageAt(Stored, ListStartPageAt());
  ASSERT_GE(Second, 0);
  ASSERT_GE(NextPageAt(Stored, Second), 0) << "a list of three pages";
  // The list's third page is cut off the chain.
  Put(Second + NextAt, {0xFF, 0xFF, 0xFF, 0xFF});

  try {
    TablesIn(File);
    ADD_FAILURE() << "the list was read";
  } catch (const EQXLException& E) {
    EXPECT_EQ(E.NativeError, 30398) << E.Message;
    EXPECT_NE(E.Message.find("needs repair"), std::string::npos) << E.Message;
  }
  // The third page is still in the file, of the list's kind and in use: the
  // repair puts it back where its items fall, and loses nothing.
  TTables All;
  for (int i = 1; i <= 40; ++i) All["F" + std::to_string(i)] = Whole;
  const std::string Log = Repair(Dir.File("repaired.qxl"));
  EXPECT_EQ(Log, "");
  EXPECT_TRUE(OneOf(TablesIn(Dir.File("repaired.qxl")), {All})) << Log;
}

}  // namespace
