// The about page's operations on a real database file: the version shown,
// the client import, the structure update with its failure path, and the
// repair with the engine's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Common/StoredText.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "gui/ScriptedPrompts.h"
#include "manager/AboutLogic.h"
#include "manager/ManagerTexts.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "tests/manager/ManagerRecorders.h"
#include "tests/manager/ManagerTestDb.h"

namespace manager::testing {
namespace {

class AboutLogic : public ::testing::Test {
protected:
  explicit AboutLogic(TDbOptions Options = {}) : Scope(Options) {}

  std::string WriteFile(const std::string& Name, const std::string& Bytes) {
    const std::string Path = Scope.Path(Name);
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  std::vector<std::string> Clients() { return Column("SELECT Client FROM Clients ORDER BY Id", "Client"); }

  TManagerDbScope Scope;
  gui::TScriptedPrompts Prompts;
  TRecordingLog Log;
  TRecordingAboutView View;
  TRecordingBatch Batch;
  platform::FakeClock Clock;
  platform::ScopedClock UseClock{Clock};
  TAboutLogic Logic{Scope.Db(), Prompts, Log, View, Batch};

  // The boxes shown, without the file dialogs.
  std::vector<std::string> Boxes() {
    std::vector<std::string> Result;
    for (const std::string& Line : Prompts.Log)
      if (Line.rfind("open ", 0) != 0) Result.push_back(Line);
    return Result;
  }
};

class OldStructure : public AboutLogic {
protected:
  OldStructure() : AboutLogic(TDbOptions{true, "V1.02.07"}) {}
};

// Names up to 120 characters, as some old files allow.
class WideOldStructure : public AboutLogic {
protected:
  WideOldStructure() : AboutLogic(TDbOptions{true, "V1.02.07", true, 120}) {}
};

// The old structure in a file that has lost its version row.
class OldStructureWithoutVersion : public AboutLogic {
protected:
  OldStructureWithoutVersion() : AboutLogic(TDbOptions{true, "V1.02.07", false}) {}
};

TEST_F(AboutLogic, VersionShownAndUpdateHiddenForTheCurrentOneInAnyCase) {
  Logic.RefreshInfo();
  EXPECT_EQ(View.Version, "V1.03.11");
  EXPECT_FALSE(View.UpdateVisible);
  Exec("UPDATE AppInternals SET Data = 'v1.03.11' WHERE Id = 101");
  Logic.RefreshInfo();
  EXPECT_EQ(View.Version, "v1.03.11");
  EXPECT_FALSE(View.UpdateVisible);
  Exec("DELETE FROM AppInternals WHERE Id = 101");
  TRecordingAboutView Fresh;
  TAboutLogic Other(Scope.Db(), Prompts, Log, Fresh, Batch);
  Other.RefreshInfo();
  EXPECT_EQ(Fresh.Version, "-");
  EXPECT_FALSE(Fresh.UpdateVisible);
}

TEST_F(AboutLogic, ImportInsertsOneClientPerNonBlankLineWithItsNumber) {
  Prompts.Texts.push_back(WriteFile("new.txt", "\xEF\xBB\xBF  Epsilon \r\n\r\n   \nO'Hara\rZ\xC3\xBCrich AG"));
  Logic.ImportClients();
  EXPECT_EQ(Batch.Lines,
            (std::vector<std::string>{"caption Import client records from \"new.txt\"", "display Load file... 0",
                                      "0: Epsilon", "3: O'Hara", "4: Z\xC3\xBCrich AG", "clear"}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"information Import successfully done"}));
  EXPECT_EQ(Clients(),
            (std::vector<std::string>{"Alpha Ltd", "Beta & Sons", "Gamma", "Epsilon", "O'Hara", "Z\xC3\xBCrich AG"}));
  // The pause before the rows went through the clock, not the wall.
  EXPECT_EQ(Clock.GetTickCount(), 1000u);
  // New clients are listed: they take the column's default.
  EXPECT_EQ(Column("SELECT Extension FROM Clients WHERE Client = 'Epsilon'", "Extension"),
            std::vector<std::string>{"1"});
}

TEST_F(AboutLogic, ImportStopsAtARejectedNameAndKeepsTheRowsBefore) {
  Prompts.Texts.push_back(WriteFile("long.txt", "One\n" + std::string(90, 'x') + "\nThree\n"));
  EXPECT_ANY_THROW(Logic.ImportClients());
  EXPECT_EQ(Batch.Lines.back(), "clear");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Clients(), (std::vector<std::string>{"Alpha Ltd", "Beta & Sons", "Gamma", "One"}));
}

// Characters the code page lacks would be stored as '?': the file is
// refused before any row goes in (a second import of the mended file adds no
// client twice), and the refusal names each such line as an editor numbers
// it, with its characters.
TEST_F(AboutLogic, ImportRefusesAFileWithCharactersTheCodePageLacksAndNamesTheirLines) {
  Prompts.Texts.push_back(WriteFile("greek.txt",
                                    "\xEF\xBB\xBFOne\r\n\r\n\xCE\x9A\xCE\xAC\xCF\x80\xCF\x80\xCE\xB1 Ltd\r\n"
                                    "Euro \xE2\x82\xAC AG\r\n  Smile \xF0\x9F\x98\x80 \xCE\xBA\r\n"));
  try {
    Logic.ImportClients();
    ADD_FAILURE() << "imported";
  } catch (const platform::Exception& E) {
    EXPECT_EQ(E.Message,
              "No client was imported.\r\n"
              "Line 3 holds characters that cannot be stored: \xCE\x9A \xCE\xAC \xCF\x80 \xCE\xB1\r\n"
              "Line 5 holds characters that cannot be stored: \xF0\x9F\x98\x80 \xCE\xBA\r\n" +
                  std::string(kemu::UnstorableAdvice));
  }
  EXPECT_EQ(Batch.Lines.back(), "clear");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Clients(), (std::vector<std::string>{"Alpha Ltd", "Beta & Sons", "Gamma"}));
  // The same file without them goes in whole, the euro sign with it.
  Prompts.Texts.push_back(WriteFile("mended.txt", "One\r\n\r\nKappa Ltd\r\nEuro \x80 AG\r\n"));
  Logic.ImportClients();
  EXPECT_EQ(Clients(), (std::vector<std::string>{"Alpha Ltd", "Beta & Sons", "Gamma", "One", "Kappa Ltd",
                                                 "Euro \xE2\x82\xAC AG"}));
}

TEST_F(AboutLogic, ImportOfAnEmptyOrMissingFileOrCancelled) {
  Prompts.Texts.push_back(std::nullopt);
  Logic.ImportClients();
  EXPECT_TRUE(Batch.Lines.empty());
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"open Import client records"}));
  Prompts.Texts.push_back(WriteFile("empty.txt", ""));
  Logic.ImportClients();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"information Import successfully done"}));
  Prompts.Texts.push_back(Scope.Path("none.txt"));
  EXPECT_ANY_THROW(Logic.ImportClients());
  EXPECT_EQ(Batch.Lines.back(), "clear");
  EXPECT_EQ(Clients().size(), 3u);
}

TEST_F(AboutLogic, RepairOfASoundFileReportsSuccessAndReopens) {
  Prompts.Answers = {false, true};
  Logic.Repair();
  EXPECT_TRUE(Scope.Db().Connected());
  Logic.Repair();
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"confirm All database client applications closed?",
                                                   "confirm All database client applications closed?",
                                                   "information Database successfully repaired"}));
  EXPECT_TRUE(Scope.Db().Connected());
  EXPECT_EQ(Clients().size(), 3u);
}

TEST_F(AboutLogic, RepairWithoutTheProgramsDefinitionsSaysSoAndWhyInOneLine) {
  {
    // No temporary folder to make the definitions in.
    const char* Was = std::getenv("TMPDIR");
    const std::string Kept = Was ? Was : "";
    ::setenv("TMPDIR", Scope.Path("no such folder").c_str(), 1);
    Prompts.Answers = {true};
    Logic.Repair();
    if (Was)
      ::setenv("TMPDIR", Kept.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  ASSERT_EQ(Prompts.Log.size(), 2u);
  const std::string Head =
      "information Database successfully repaired\r\nThe repair ran without the program's own table definitions, "
      "which could not be made: ";
  const std::string& Box = Prompts.Log[1];
  ASSERT_EQ(Box.rfind(Head, 0), 0u) << Box;
  const std::string Why = Box.substr(Head.size());
  EXPECT_NE(Why.find("no such folder"), std::string::npos) << Why;
  EXPECT_EQ(Why.find('\n'), std::string::npos) << "one line";
  EXPECT_TRUE(Scope.Db().Connected());
  // With the definitions made, the box says nothing of them.
  Prompts.Answers = {true};
  Logic.Repair();
  EXPECT_EQ(Prompts.Log.back(), "information Database successfully repaired");
}

TEST_F(AboutLogic, RepairRefusedWhileAnotherConnectionHoldsTheFile) {
  qxl::TQXLDatabase Other;
  Other.SetDatabaseName("Other");
  Other.SetSessionName("Default");
  Other.SetDatabaseFileName(Scope.File());
  Other.Password = kemu::TaskDatabasePassword;
  Other.MultiUser = true;
  Other.Open();
  Prompts.Answers = {true};
  Logic.Repair();
  ASSERT_EQ(Prompts.Log.size(), 2u);
  EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
  EXPECT_NE(Prompts.Log[1].find("is in use"), std::string::npos) << Prompts.Log[1];
  EXPECT_TRUE(Scope.Db().Connected());
}

TEST_F(OldStructure, UpdateFillsNullsMakesColumnsNotNullAndWritesTheVersion) {
  Logic.RefreshInfo();
  EXPECT_TRUE(View.UpdateVisible);
  Prompts.Answers = {true};
  Logic.UpdateStructure();
  EXPECT_EQ(Prompts.Log.back(), "information Database structure update successfully completed");
  EXPECT_EQ(Log.Lines,
            (std::vector<std::string>{"info Update empty client rows", "info Update client structure",
                                      "info Update empty extension rows", "info Update extension structure"}));
  EXPECT_EQ(View.Copyright,
            (std::vector<std::string>{"Update step: 1", "Update step: 2", "Update step: 3", "Tessik Works"}));
  EXPECT_FALSE(Log.Shown);
  EXPECT_EQ(View.Version, "V1.03.11");
  EXPECT_FALSE(View.UpdateVisible);
  EXPECT_TRUE(Scope.Db().Connected());
  EXPECT_FALSE(Scope.Db().Exclusive);
  EXPECT_EQ(Clients(), (std::vector<std::string>{"Alpha Ltd", "Beta & Sons", "Gamma", "-/-", "Delta"}));
  EXPECT_EQ(Column("SELECT Extension FROM Clients ORDER BY Id", "Extension"),
            (std::vector<std::string>{"1", "1", "1", "2", "0"}));
  // The columns refuse NULL now, and a client added without an extension is listed.
  EXPECT_ANY_THROW(Exec("INSERT INTO Clients(Client, Extension) VALUES (NULL, 1)"));
  EXPECT_ANY_THROW(Exec("INSERT INTO Clients(Client) VALUES ('" + std::string(81, 'y') + "')"));
  Prompts.Texts.push_back(WriteFile("after.txt", "Imported\n"));
  Logic.ImportClients();
  Exec("INSERT INTO Clients(Client) VALUES ('Added')");
  EXPECT_EQ(Column("SELECT Client FROM Clients WHERE Extension = 1 AND Id > 5 ORDER BY Id", "Client"),
            (std::vector<std::string>{"Imported", "Added"}));
}

TEST_F(WideOldStructure, AFailingStepShowsTheLogAndKeepsTheVersion) {
  Exec("INSERT INTO Clients(Client, Extension) VALUES ('" + std::string(90, 'n') + "', 1)");
  Logic.RefreshInfo();
  Prompts.Answers = {true};
  Logic.UpdateStructure();
  EXPECT_EQ(Prompts.Log.back(), "information Database structure update failed");
  EXPECT_TRUE(Log.Shown);
  ASSERT_EQ(Log.Lines.size(), 3u);
  EXPECT_EQ(Log.Lines[1], "info Update client structure");
  EXPECT_EQ(Log.Lines[2].rfind("error Restructure client table failed: ", 0), 0u) << Log.Lines[2];
  EXPECT_EQ(View.Version, "V1.02.07");
  EXPECT_TRUE(View.UpdateVisible);
  EXPECT_TRUE(Scope.Db().Connected());
  EXPECT_FALSE(Scope.Db().Exclusive);
  // Step 1 stays done.
  EXPECT_EQ(Column("SELECT Client FROM Clients WHERE Id = 4", "Client"), std::vector<std::string>{"-/-"});
  // A rerun repeats from step 1, logged anew.
  Prompts.Answers = {true};
  Logic.UpdateStructure();
  EXPECT_EQ(Log.Lines.front(), "info Update empty client rows");
  EXPECT_EQ(View.Version, "V1.02.07");
}

// Every step runs, but the version cannot be written: that is no success,
// and the debug window shows why.
TEST_F(OldStructureWithoutVersion, AVersionRowNotWrittenIsAFailedUpdate) {
  Prompts.Answers = {true};
  Logic.UpdateStructure();
  EXPECT_EQ(Prompts.Log.back(), "information Database structure update failed");
  EXPECT_TRUE(Log.Shown);
  ASSERT_EQ(Log.Lines.size(), 5u);
  EXPECT_EQ(Log.Lines[3], "info Update extension structure");
  EXPECT_EQ(Log.Lines[4].rfind("error Writing the database version failed: ", 0), 0u) << Log.Lines[4];
  EXPECT_TRUE(Scope.Db().Connected());
  EXPECT_FALSE(Scope.Db().Exclusive);
}

// The database cannot be opened again after a refused repair (another
// connection took the file exclusively meanwhile): said, with the choice to
// try again; once it is free, Yes opens it and the page shows its version.
// No closes the program.
TEST_F(AboutLogic, AFailedReopenIsSaidAndOffersRetryOrClose) {
  for (const bool Retry : {true, false}) {
    SCOPED_TRACE(Retry);
    Prompts.Log.clear();
    auto Other = std::make_unique<qxl::TQXLDatabase>();
    Other->SetDatabaseName("Other");
    Other->SetSessionName("Default");
    Other->SetDatabaseFileName(Scope.File());
    Other->Password = kemu::TaskDatabasePassword;
    Other->Exclusive = true;
    Scope.Db().Close();
    Other->Open();
    View.Version = "old";
    // The answers: the repair's confirmation; then "try again" while the
    // other still holds the file; then the last answer.
    Prompts.Answers = {true, true, Retry};
    int Asked = 0;
    Prompts.WhileShown = [&](const std::string& Line) {
      if (Line.rfind("confirm ", 0) == 0 && ++Asked == 3) Other.reset();
    };
    Logic.Repair();
    Prompts.WhileShown = nullptr;
    ASSERT_GE(Prompts.Log.size(), 4u);
    EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!", 0), 0u) << Prompts.Log[1];
    EXPECT_EQ(Prompts.Log[2].rfind("confirm The database could not be opened again:", 0), 0u) << Prompts.Log[2];
    EXPECT_NE(Prompts.Log[2].find("Try again?"), std::string::npos);
    EXPECT_EQ(Scope.Db().Connected(), Retry);
    EXPECT_EQ(View.Closes, Retry ? 0 : 1);
    EXPECT_EQ(View.Version, Retry ? "V1.03.11" : "-");
    if (!Retry) Scope.Db().Open();
  }
}

}  // namespace
}  // namespace manager::testing
