// Two running programs on one task database, each a headless driver: the
// second save of one task is refused and stays modified, saves meeting
// between their check and update (one wins), simultaneous inserts, and a
// delete while the other program lists or edits; one user in both programs,
// where the last to save the settings decides what the next start finds;
// another program's lock waited for as long as the programs wait.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "Common/TaskSchema.h"
#include "engine/core/QXLLockWait.h"
#include "engine/datasets/QXLMain.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/user/DriverProcess.h"

using namespace kemu;
using namespace kemu::testing;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

class KemuProcesses : public ::testing::Test {
protected:
  KemuProcesses() {
    qxl::TQXLEngineScope Engine;
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    MakeTaskDatabase(File, Options);
  }
  std::unique_ptr<TDriverProcess> Start(const std::string& User, const std::string& Password = "") {
    auto Driver = std::make_unique<TDriverProcess>(std::vector<std::string>{File, User, Password},
                                                   Dir.File(User + std::to_string(++FStarted) + ".out"));
    EXPECT_THAT(Driver->Do("login"), Contains("ok login"));
    return Driver;
  }
  void OpenGate(const std::string& Gate) { std::ofstream(Gate) << "open"; }

  TScratchDir Dir;
  std::string File = Dir.File("kemu.qxl");
  int FStarted = 0;
};

bool Has(const std::vector<std::string>& Lines, const std::string& Text) {
  for (const std::string& L : Lines)
    if (L.find(Text) != std::string::npos) return true;
  return false;
}

// A fresh database offers user 0 ("-/-") as responsible, so that a task can
// be left unassigned and shows in the view of new tasks.
TEST_F(KemuProcesses, ATaskCanBeLeftUnassigned) {
  auto Demo = Start("demo");
  Demo->Do("new");
  const std::vector<std::string> Set = Demo->Do("set responsible 0");
  EXPECT_THAT(Set, Contains("ok set"));
  EXPECT_FALSE(Has(Set, "error")) << Set.front();
  Demo->Do("set subject nobody's yet");
  EXPECT_TRUE(Has(Demo->Do("save"), "saved"));
  Demo->Do("view new");
  EXPECT_TRUE(Has(Demo->Do("list"), "nobody's yet"));
  EXPECT_TRUE(Demo->Finishes());
}

// A driver beside a program that holds a table gives up as soon as the
// programs do, not after the engine's own tries (a minute and more).
TEST_F(KemuProcesses, AnotherProgramsLockIsWaitedForAsLongAsTheProgramsWait) {
  auto Demo = Start("demo");
  EXPECT_THAT(Demo->Do("lockwait"), Contains("lockwait " + std::to_string(qxl::QXLProgramLockWaitLimitMS)));
  EXPECT_TRUE(Demo->Finishes());
}

TEST_F(KemuProcesses, TheSecondSaveOfOneTaskIsRefusedAndAReloadShowsTheFirst) {
  auto Demo = Start("demo");
  auto Chief = Start("chief", "kemu");
  Demo->Do("load 1");
  Chief->Do("load 1");
  Demo->Do("set subject demo's words");
  EXPECT_THAT(Demo->Do("save"), Contains("ok save"));
  Chief->Do("set subject chief's words");
  const std::vector<std::string> Refused = Chief->Do("save");
  EXPECT_THAT(Refused, Contains("error Meanwhile an other user changed the record!"));
  EXPECT_THAT(Refused, Contains("box error Meanwhile an other user changed the record!"));
  EXPECT_TRUE(Has(Chief->Do("show"), "modified 1 subject chief's words"));
  EXPECT_TRUE(Has(Chief->Do("reload"), "task 1 counter 1 modified 0 subject demo's words"));
  EXPECT_TRUE(Has(Demo->Do("show"), "task 1 counter 1 modified 0 subject demo's words"));
  EXPECT_TRUE(Demo->Finishes());
  EXPECT_TRUE(Chief->Finishes());
}

TEST_F(KemuProcesses, SavesMeetingBetweenCheckAndUpdateOneWins) {
  auto Demo = Start("demo");
  auto Chief = Start("chief", "kemu");
  const std::string Gate = Dir.File("between");
  for (auto* D : {Demo.get(), Chief.get()}) {
    D->Do("load 2");
    D->Do("set subject from " + std::string(D == Demo.get() ? "demo" : "chief"));
    D->Do("text description of " + std::string(D == Demo.get() ? "demo" : "chief"));
    D->Do("gatesave " + Gate);
    D->Send("save");
  }
  // Both checked the counter and wait before their updates.
  ASSERT_TRUE(Demo->Printed("ready")) << Demo->Errors();
  ASSERT_TRUE(Chief->Printed("ready")) << Chief->Errors();
  OpenGate(Gate);
  int Won = 0, Refused = 0;
  for (auto* D : {Demo.get(), Chief.get()}) {
    ASSERT_TRUE(D->AwaitLine([](const std::string& L) { return L == "ok save" || L.rfind("error", 0) == 0; }));
    const std::vector<std::string> Lines = D->Lines();
    Won += Has(Lines, "ok save");
    Refused += Has(Lines, "error Meanwhile an other user changed the record!");
  }
  EXPECT_EQ(Won, 1);
  EXPECT_EQ(Refused, 1);
  // The loser's edits stay (it is asked before they are left); loaded
  // again, both show the winner's task and text.
  for (auto* D : {Demo.get(), Chief.get()}) {
    if (Has(D->Lines(), "error")) {
      EXPECT_TRUE(Has(D->Do("show"), "task 2 counter 0 modified 1"));
      D->Do("answer no");
    }
  }
  const std::vector<std::string> Shown = Demo->Do("load 2"), Other = Chief->Do("load 2");
  EXPECT_TRUE(Has(Shown, "task 2 counter 1 modified 0 subject from "));
  ASSERT_GE(Other.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(Shown.begin(), Shown.begin() + 2),
            std::vector<std::string>(Other.begin(), Other.begin() + 2));
  EXPECT_TRUE(Demo->Finishes());
  EXPECT_TRUE(Chief->Finishes());
}

TEST_F(KemuProcesses, FiftyInsertsEachAtOnceGetTheirOwnIdsAndDescriptions) {
  auto Demo = Start("demo");
  auto Chief = Start("chief", "kemu");
  const std::string Gate = Dir.File("start");
  for (auto* D : {Demo.get(), Chief.get()}) {
    const std::string Who = D == Demo.get() ? "demo" : "chief";
    D->Send("gate " + Gate);
    for (int i = 0; i < 50; ++i)
      for (const std::string& Line : {std::string("new"), "set subject " + Who + " " + std::to_string(i),
                                      "text text of " + Who + " " + std::to_string(i), std::string("save")})
        D->Send(Line);
    D->Send("view all");
    D->Send("list");
  }
  ASSERT_TRUE(Demo->Printed("ready"));
  ASSERT_TRUE(Chief->Printed("ready"));
  OpenGate(Gate);
  std::set<int> Ids;
  std::map<int, std::string> SubjectOf;
  for (auto* D : {Demo.get(), Chief.get()}) {
    ASSERT_TRUE(D->AwaitLine([](const std::string& L) { return L.rfind("hint ", 0) == 0; })) << D->Errors();
    const std::vector<std::string> Lines = D->Lines();
    int Saved = 0;
    for (const std::string& L : Lines) {
      // "saved <id> <who> <n>"
      if (L.rfind("saved ", 0) != 0) continue;
      const std::size_t Space = L.find(' ', 6);
      const int Id = std::stoi(L.substr(6, Space - 6));
      EXPECT_TRUE(Ids.insert(Id).second) << "id " << Id << " twice";
      SubjectOf[Id] = L.substr(Space + 1);
      ++Saved;
    }
    EXPECT_EQ(Saved, 50);
    EXPECT_FALSE(Has(Lines, "error"));
  }
  // Each id names the row its driver wrote: the list of the all-tasks view.
  for (const std::string& L : Demo->Lines()) {
    if (L.rfind("row ", 0) != 0) continue;
    const int Id = std::stoi(L.substr(4));
    if (SubjectOf.contains(Id)) {
      EXPECT_EQ(L.substr(L.find(' ', 4) + 1), SubjectOf[Id]);
    }
  }
  // Each description is in a row of its own: every task loaded back by the
  // other program shows its own text.
  ASSERT_EQ(Ids.size(), 100u);
  for (int Id : Ids) {
    const std::vector<std::string> Loaded = Chief->Do("load " + std::to_string(Id));
    EXPECT_THAT(Loaded, Contains("text text of " + SubjectOf[Id])) << Id;
  }
  EXPECT_TRUE(Demo->Finishes());
  EXPECT_TRUE(Chief->Finishes());
}

TEST_F(KemuProcesses, ADeleteWhileTheOtherListsOrEdits) {
  auto Demo = Start("demo");
  auto Chief = Start("chief", "kemu");
  Demo->Do("view all");
  Chief->Do("view all");
  // Chief edits task 1 while demo deletes it: the save is refused, kept.
  Chief->Do("load 1");
  Chief->Do("set subject chief's edit");
  Demo->Do("load 1");
  Demo->Do("answer yes");
  EXPECT_THAT(Demo->Do("delete"), Contains("box confirm Delete record?"));
  const std::vector<std::string> Refused = Chief->Do("save");
  EXPECT_THAT(Refused, Contains("error Meanwhile an other user deleted the record!"));
  EXPECT_TRUE(Has(Chief->Do("show"), "task 1 counter 0 modified 1 subject chief's edit"));
  // Chief listed task 2 before demo deleted it: moving to it tells and rebuilds.
  Chief->Do("new");
  EXPECT_TRUE(Has(Chief->Do("list"), "row 2 "));
  Demo->Do("load 2");
  Demo->Do("answer yes");
  Demo->Do("delete");
  const std::vector<std::string> Gone = Chief->Do("load 2");
  EXPECT_THAT(Gone, Contains("box information The record was deleted by another user."));
  EXPECT_FALSE(Has(Chief->Do("list"), "row 2 "));
  EXPECT_TRUE(Demo->Finishes());
  EXPECT_TRUE(Chief->Finishes());
}

// The settings record is saved whole: the options box's OK and each close
// write every setting, so the program that saves last decides all of them,
// the work list and the word wrap included.
TEST_F(KemuProcesses, OneUserInBothProgramsTheLastSettingsWriterWins) {
  auto First = Start("demo");
  auto Second = Start("demo");
  // Two of the user's open tasks, one for each program's work list.
  std::vector<std::string> Ids;
  for (const std::string& L : First->Do("list"))
    if (L.rfind("row ", 0) == 0) Ids.push_back(L.substr(4, L.find(' ', 4) - 4));
  ASSERT_GE(Ids.size(), 2u);
  First->Do("load " + Ids[0]);
  First->Do("work add");
  EXPECT_THAT(First->Do("options autosave=1 category=2"), Contains("ok options"));
  Second->Do("load " + Ids[1]);
  Second->Do("work add");
  Second->Do("wrap 1");
  const std::string FirstSettings =
      "settings autosave 1 reload 1 lastclient 0 category 2 priority -1 "
      "responsible -1 state -1 wrap 0 worklist " +
      Ids[0];
  const std::string SecondSettings =
      "settings autosave 0 reload 1 lastclient 0 category -1 priority -1 "
      "responsible -1 state -1 wrap 1 worklist " +
      Ids[1];
  EXPECT_THAT(First->Do("settings"), Contains(FirstSettings));
  EXPECT_THAT(Second->Do("settings"), Contains(SecondSettings));
  // The second closes after the first saved its options: its record replaces them.
  EXPECT_THAT(Second->Do("close"), Contains("closed yes"));
  auto Between = Start("demo");
  EXPECT_THAT(Between->Do("settings"), Contains(SecondSettings));
  EXPECT_TRUE(Between->Finishes());
  // The first closes last: its whole record is what the next start finds.
  EXPECT_THAT(First->Do("close"), Contains("closed yes"));
  auto Next = Start("demo");
  EXPECT_THAT(Next->Do("settings"), Contains(FirstSettings));
  EXPECT_TRUE(First->Finishes());
  EXPECT_TRUE(Second->Finishes());
  EXPECT_TRUE(Next->Finishes());
}

}  // namespace
