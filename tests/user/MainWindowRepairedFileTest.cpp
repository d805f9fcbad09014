// KEMU started on a file that lacks a table of the task database, as a
// repair that could not give the table back leaves it (the damaged file kept
// beside it): the start says so in words, naming the table, and ends
// without a fatal engine error.
#include <filesystem>

#include "tests/user/MainWindowFixture.h"

using namespace kemu;

namespace {

class RepairedFile : public kemu::testing::MainWindow {
protected:
  RepairedFile() : MainWindow(false, false) {}
  void Drop(const std::string& Table) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({"DROP TABLE " + Table});
    Q.ExecSQL();
  }
  // What the repair keeps: the damaged file beside the repaired one.
  void Keep(const std::string& Name) { std::filesystem::copy_file(File, Name); }
};

TEST_F(RepairedFile, TheStartSaysWhichTableTheRepairLeftOut) {
  struct TCase {
    std::vector<std::string> Dropped;
    std::vector<std::string> KeptSuffixes;
    std::string Said;  // %s stands for the file's name
  } Cases[] = {
      // KEMU runs no repair: which of the files beside the database the
      // repair kept only the repair's log says (a later repair may have
      // taken a name an earlier one's file left free), so none is named.
      {{"TaskList"},
       {".damaged"},
       "The database file has no table 'TaskList'. KEMU cannot work without it and will be closed."},
      {{"TaskList", "Clients"},
       {".damaged", ".damaged3"},
       "The database file has no tables 'TaskList', 'Clients'. KEMU cannot work without them and will be closed."},
      {{"Memos"}, {}, "The database file has no table 'Memos'. KEMU cannot work without it and will be closed."},
  };
  int Round = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Said);
    Db.Close();
    File = Dir.File("repaired" + std::to_string(++Round) + ".qxl");
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    MakeTaskDatabase(File, Options);
    Db.SetDatabaseFileName(File);
    Db.Open();
    for (const std::string& Table : C.Dropped) Drop(Table);
    for (const std::string& Suffix : C.KeptSuffixes) Keep(File + Suffix);
    Prompts.Log.clear();
    Build(false);
    EXPECT_FALSE(Main->StartUp());
    EXPECT_TRUE(Main->Logic().Terminated());
    std::string Said = C.Said;
    if (const std::size_t At = Said.find("%s"); At != std::string::npos) Said.replace(At, 2, File);
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{"error " + Said});
    Main.reset();
  }
}

}  // namespace
