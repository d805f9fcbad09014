// The task editor's save and delete while another program (the headless
// driver) keeps the task table to itself past the retries: the save is
// refused with words that say the table is in use, the editor keeps the
// typed task, its flags and the counter the file holds, and the file keeps
// the old task; once the other lets go, the same save stores it. A save
// taken back leaves the description editor holding the counter the file
// holds, so that the next save of another program is what a load shows.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cerrno>
#include <functional>

#include "platform/Clock.h"
#include "tests/support/FaultyFileSystem.h"

#include "tests/user/DetailDoubles.h"
#include "tests/user/DriverProcess.h"
#include "tests/user/TaskDatabase.h"
#include "user/logic/DetailLogic.h"
#include "user/logic/UserFailure.h"

using namespace kemu;
using namespace kemu::testing;
using platform::test::FaultyFileSystem;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

class DetailSaveProcesses : public ::testing::Test {
protected:
  DetailSaveProcesses() { Logic.SetAuthor(TTaskDatabase::Anna, "anna"); }

  std::string Failure(const std::function<void()>& Action) {
    try {
      Action();
    } catch (const EUserFailure& E) {
      return E.Message;
    }
    return "";
  }
  // Failure of Action, whose retries of a held table run at once: they wait
  // on this process's clock, not on the other program. Fails the test when
  // Action did not retry.
  std::string RetriedFailure(const std::function<void()>& Action) {
    platform::FakeClock Clock;
    const platform::ScopedClock UseClock(Clock);
    const std::string Message = Failure(Action);
    EXPECT_GT(Clock.SleepCount(), 0u) << "the held table was not retried";
    return Message;
  }
  std::string Task(std::int32_t Id, const std::string& Column) {
    return Db.Value("SELECT " + Column + " FROM TaskList WHERE Id = " + std::to_string(Id));
  }

  TTaskDatabase Db;
  TScratchDir Dir;
  TDetailFixture Parts;
  TDetailLogic Logic{"Db", Parts.Parts(), Parts.Form};
};

TEST_F(DetailSaveProcesses, ATaskTableHeldByAnotherProgramRefusesTheSaveAndKeepsTheEdit) {
  Logic.DataNew(false);
  Logic.SetSubject("stored");
  Type(Parts.Description, "old text");
  const std::int32_t Id = Logic.DataSave();
  ASSERT_TRUE(Logic.DataLoad(Id));
  Logic.SetSubject("typed while held");
  Type(Parts.Description, "new text");

  TDriverProcess Other({Db.File(), "ben", ""}, Dir.File("ben.out"));
  ASSERT_THAT(Other.Do("hold TaskList"), Contains("ok hold"));
  EXPECT_THAT(RetriedFailure([&] { Logic.DataSave(); }), HasSubstr(TableInUseText));
  EXPECT_TRUE(Logic.DataModified());
  EXPECT_TRUE(Parts.Description.TextModified());
  EXPECT_EQ(Logic.View().Subject, "typed while held");
  EXPECT_EQ(Shown(Parts.Description), "new text");
  // A delete meets the same refusal.
  EXPECT_THAT(RetriedFailure([&] { Logic.DataDelete(); }), HasSubstr(TableInUseText));
  ASSERT_THAT(Other.Do("release"), Contains("ok release"));

  EXPECT_EQ(Task(Id, "Subject"), "stored");
  EXPECT_EQ(Db.MemoText(Task(Id, "Memo_Id")), "old text");
  EXPECT_EQ(Task(Id, "UpdateCounter"), std::to_string(Logic.UpdateCounter()));
  EXPECT_EQ(Failure([&] { Logic.DataSave(); }), "");
  EXPECT_EQ(Task(Id, "Subject"), "typed while held");
  EXPECT_EQ(Db.MemoText(Task(Id, "Memo_Id")), "new text");
  EXPECT_TRUE(Other.Finishes());
}

// The save is taken back after its description was written into the
// transaction; another program then saves the task, so that the file holds
// the very counter the failed save had meant to store. Loaded again without
// a new task in between, the editor shows the other's description, and its
// next save cannot put the taken-back text over it unseen.
class DescriptionCacheProcesses : public ::testing::Test {
protected:
  DescriptionCacheProcesses() {
    Files.CountOnly(Db.File());
    Logic.SetAuthor(TTaskDatabase::Anna, "anna");
  }
  std::string SaveFailure() {
    try {
      Logic.DataSave();
    } catch (const EUserFailure& E) {
      return E.Message;
    }
    return "";
  }
  std::string Task(std::int32_t Id, const std::string& Column) {
    return Db.Value("SELECT " + Column + " FROM TaskList WHERE Id = " + std::to_string(Id));
  }

  FaultyFileSystem Files;
  TTaskDatabase Db{Files};
  TScratchDir Dir;
  TDetailFixture Parts;
  TDetailLogic Logic{"Db", Parts.Parts(), Parts.Form};
};

TEST_F(DescriptionCacheProcesses, ASaveTakenBackAtAnyWriteLeavesNoCounterForTheNextLoadToTrust) {
  Logic.DataNew(false);
  Logic.SetSubject("shared");
  Type(Parts.Description, "first words");
  const std::int32_t Id = Logic.DataSave();
  TDriverProcess Other({Db.File(), "ben", ""}, Dir.File("ben.out"));
  ASSERT_THAT(Other.Do("login"), Contains("ok login"));
  bool Stored = false;
  for (int k = 1; !Stored && k < 100; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    // Loaded again, without a new task in between.
    ASSERT_TRUE(Logic.DataLoad(Id));
    const std::string Counter = Task(Id, "UpdateCounter");
    Type(Parts.Description, "mine " + std::to_string(k));
    Files.FailWrite(k, ENOSPC, 2);
    const std::string Failure = SaveFailure();
    Files.FailWrite(1, 0);
    if (Failure.empty()) {
      Stored = true;
      break;
    }
    EXPECT_THAT(Failure, HasSubstr(DiskFullText));
    // A read here finishes taking the save back, before the other program writes.
    ASSERT_EQ(Task(Id, "UpdateCounter"), Counter);
    EXPECT_TRUE(Parts.Description.TextModified());

    const std::string Theirs = "theirs " + std::to_string(k);
    Other.Do("load " + std::to_string(Id));
    Other.Do("text " + Theirs);
    ASSERT_THAT(Other.Do("save"), Contains("ok save"));
    ASSERT_EQ(Task(Id, "UpdateCounter"), std::to_string(std::stoi(Counter) + 1));
    ASSERT_TRUE(Logic.DataLoad(Id));
    EXPECT_EQ(Shown(Parts.Description), Theirs);
    EXPECT_FALSE(Logic.DataModified());
    EXPECT_EQ(std::to_string(Logic.UpdateCounter()), Task(Id, "UpdateCounter"));
  }
  EXPECT_TRUE(Stored) << "the save went through once its writes were all allowed";
  EXPECT_EQ(Db.MemoText(Task(Id, "Memo_Id")), Shown(Parts.Description));
  EXPECT_TRUE(Other.Finishes());
}

}  // namespace
