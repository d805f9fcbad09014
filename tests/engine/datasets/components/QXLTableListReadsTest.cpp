// The table list read by a process that does not hold the database's tables
// byte, through each way the engine reads it: the list object itself, the
// disk database data behind a session handle, the database component's list
// and TableExists, the table component's Exists and a table's open. Beside
// other processes (the storage worker's db-table-cycle) that create and drop
// a table, and rename another, again and again, every read shows every table
// that stays and raises nothing; a list that is really damaged, with nobody
// changing it, says so (30398) through every one of them.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/QXLSession.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/storage/files/QXLSystemDirectory.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace {

constexpr std::int32_t KeptTables = 20;
constexpr std::int32_t TableListDamaged = 30398;

std::string KeptName(std::int32_t i) { return "Kept" + std::to_string(100 + i).substr(1); }

// One way of reading the list: its fault as text, or empty when what it read
// is what the file holds whatever the workers did.
struct TReadPath {
  const char* Name;
  std::function<std::string()> Read;
};

class TableListReads : public ::testing::Test {
protected:
  void SetUp() override {
    {
      TQXLDatabase Maker;
      Maker.SetDatabaseName("Maker");
      Maker.SetDatabaseFileName(File);
      // Small pages spread the list over several, so that a read takes long
      // enough for others' commits to fall inside it.
      Maker.PageSize = 1024;
      Maker.CreateDatabase();
    }
    Db = Component();
    Db->Open();
    for (std::int32_t i = 0; i < KeptTables; ++i) AddTable(KeptName(i));
    AddTable("Spare");
  }

  std::unique_ptr<TQXLDatabase> Component() const {
    auto D = std::make_unique<TQXLDatabase>();
    D->Name = "Db";
    D->SetDatabaseName("Db");
    D->SetDatabaseFileName(File);
    D->MultiUser = true;
    D->SilentMode = true;
    return D;
  }

  static void AddTable(const std::string& Name) {
    TQXLTable T;
    T.SetDatabaseName("Db");
    T.SetTableName(Name);
    T.AdvFieldDefs().Add("ID", aftInteger, 0, true);
    T.CreateTable();
  }

  // Opens File as another program would, in multi-user mode; the list's start page.
  std::int32_t OpenRaw(TQXLDiskPageManager& M) const {
    bool ReadOnly = false, RepairNeeded = false, MultiUser = true;
    M.OpenDatabase(File, TQXLPassword{}, ReadOnly, RepairNeeded, false, MultiUser);
    TQXLSystemDirectory Directory(M);
    Directory.LoadDirectory();
    return Directory.GetFileFirstPageNo(dbftTablesList);
  }

  // A list is right when it holds the kept tables in the order they were
  // made, then the spare table under one of its two names, and then at most
  // the table that comes and goes.
  static std::string ListFault(const std::vector<std::string>& Names) {
    std::vector<std::string> Wanted;
    for (std::int32_t i = 0; i < KeptTables; ++i) Wanted.push_back(KeptName(i));
    const bool Sound = Names.size() >= Wanted.size() + 1 && Names.size() <= Wanted.size() + 2 &&
                       std::equal(Wanted.begin(), Wanted.end(), Names.begin()) &&
                       (Names[Wanted.size()] == "Spare" || Names[Wanted.size()] == "Spared") &&
                       (Names.size() == Wanted.size() + 1 || Names.back() == "Churn");
    if (Sound) return "";
    std::string Text = std::to_string(Names.size()) + " names:";
    for (const std::string& N : Names) Text += " " + N;
    return Text;
  }

  // What Read raised as text, or its own answer.
  static std::string Checked(const std::function<std::string()>& Read) {
    try {
      return Read();
    } catch (const platform::Exception& E) {
      return "raised " + E.Message;
    }
  }

  // Every read path; Kept names the table that the paths asking for one
  // table ask for. List is the list object on a page manager of its own.
  std::vector<TReadPath> Paths(TQXLTableListFile& List, const std::string& Kept) {
    return {
        {"the list object",
         [&List] {
           std::vector<std::string> Names;
           List.GetTablesList(Names);
           return ListFault(Names);
         }},
        {"the disk database data",
         [this] {
           std::vector<std::string> Names;
           Db->Handle()->GetTablesList(Names);
           return ListFault(Names);
         }},
        {"the database component's list",
         [this] {
           std::vector<std::string> Names;
           Db->GetTablesList(Names);
           return ListFault(Names);
         }},
        {"the database component's TableExists",
         [this, Kept] { return Db->TableExists(Kept) ? std::string() : Kept + " not found"; }},
        {"the table component's Exists",
         [Kept] {
           TQXLTable T;
           T.SetDatabaseName("Db");
           T.SetTableName(Kept);
           return T.Exists() ? std::string() : Kept + " does not exist";
         }},
        {"a table's open",
         [Kept] {
           TQXLTable T;
           T.SetDatabaseName("Db");
           T.SetTableName(Kept);
           T.Open();
           T.Close();
           return std::string();
         }},
    };
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("tables.qxl");
  std::unique_ptr<TQXLDatabase> Db;
};

TEST_F(TableListReads, EveryReadBesideProcessesThatChangeTheListShowsEveryTableThatStays) {
  constexpr std::int32_t Cycles = 100, ReadsPerRound = 20;
  const std::string Gate = Dir.File("gate");
  const std::vector<std::string> Outputs{Dir.File("churn.out"), Dir.File("rename.out")};
  std::vector<std::unique_ptr<TWorker>> Workers;
  Workers.push_back(std::make_unique<TWorker>(
      std::vector<std::string>{"db-table-cycle", File, "-", Gate, std::to_string(Cycles), "Churn"}, Outputs[0]));
  Workers.push_back(std::make_unique<TWorker>(
      std::vector<std::string>{"db-table-cycle", File, "-", Gate, std::to_string(Cycles), "Spare", "Spared"},
      Outputs[1]));
  TQXLDiskPageManager M;
  TQXLTableListFile List(M);
  List.OpenFile(OpenRaw(M));
  ASSERT_TRUE(OpenGateWhenReady(Workers, Gate));

  // Reads until both workers are through all their cycles. A table's open
  // waits while a worker holds the tables byte, so it comes once a round.
  std::map<std::string, std::vector<std::string>> Faults;
  std::map<std::string, std::int32_t> Reads;
  auto WorkersEnded = [&Workers] { return Workers[0]->Ended() && Workers[1]->Ended(); };
  for (std::int32_t Round = 0; Round == 0 || !WorkersEnded(); ++Round) {
    const std::vector<TReadPath> Each = Paths(List, KeptName(Round % KeptTables));
    for (std::size_t p = 0; p < Each.size(); ++p)
      for (std::int32_t k = 0; k < (p + 1 == Each.size() ? 1 : ReadsPerRound); ++k) {
        ++Reads[Each[p].Name];
        if (std::string Fault = Checked(Each[p].Read); !Fault.empty()) Faults[Each[p].Name].push_back(Fault);
      }
  }
  for (std::size_t w = 0; w < Workers.size(); ++w) {
    EXPECT_TRUE(Workers[w]->Succeeds());
    // A refused step ends a worker early, with its code as its last line.
    std::ifstream Out(Outputs[w]);
    EXPECT_TRUE(Workers[w]->Printed(std::to_string(Cycles - 1)))
        << std::string(std::istreambuf_iterator<char>(Out), {});
  }
  for (const auto& [Path, Seen] : Faults)
    ADD_FAILURE() << Path << ": " << Seen.size() << " of " << Reads[Path]
                  << " reads failed, the first: " << Seen.front();
}

// The damages whose faults a change of another process could show for a
// moment too; here nobody changes the file, so every read says it needs repair.
TEST_F(TableListReads, AReallyDamagedListSaysSoThroughEveryPath) {
  auto StartPage = [this] {
    TQXLDiskPageManager M;
    const std::int32_t Start = OpenRaw(M);
    std::vector<std::uint8_t> Page(static_cast<std::size_t>(M.PageSize()));
    M.ReadPageRegion(Page.data(), Start, 0, static_cast<std::uint16_t>(Page.size()));
    return Page;
  };
  auto PutBackStartPage = [this](const std::vector<std::uint8_t>& Page) {
    TQXLDiskPageManager M;
    M.WritePageRegion(Page.data(), OpenRaw(M), 0, static_cast<std::uint16_t>(Page.size()));
  };
  struct TDamage {
    const char* What;
    std::function<void()> Make;
  };
  const std::vector<TDamage> Damages{
      {"the start page as it was before a drop, linking to the pages the drop released",
       [&] {
         const std::vector<std::uint8_t> Before = StartPage();
         TQXLTable T;
         T.SetDatabaseName("Db");
         T.SetTableName("Spare");
         T.DeleteTable();
         Db->Close();
         PutBackStartPage(Before);
       }},
      {"the start page linking on to a space-map page",
       [&] {
         Db->Close();
         TQXLDiskPageManager M;
         const std::int32_t SpaceMapPage = 1;
         M.WritePageRegion(&SpaceMapPage, OpenRaw(M), offsetof(TQXLDiskPageHeader, NextPageNo), sizeof SpaceMapPage);
       }},
  };
  Db->Close();
  std::string Made;
  {
    std::ifstream In(File, std::ios::binary);
    Made.assign(std::istreambuf_iterator<char>(In), {});
  }
  for (const TDamage& Damage : Damages) {
    SCOPED_TRACE(Damage.What);
    std::ofstream(File, std::ios::binary | std::ios::trunc) << Made;
    Db.reset();
    Db = Component();
    Db->Open();
    Damage.Make();
    TQXLDiskPageManager M;
    TQXLTableListFile List(M);
    List.OpenFile(OpenRaw(M));
    Db.reset();
    Db = Component();
    Db->Open();
    for (const TReadPath& Path : Paths(List, KeptName(0))) {
      SCOPED_TRACE(Path.Name);
      // The table component answers whether a table exists with false on
      // any error; every other path raises.
      if (std::string(Path.Name) == "the table component's Exists")
        EXPECT_EQ(Path.Read(), KeptName(0) + " does not exist");
      else
        EXPECT_EQ(NativeCodeOf(Path.Read), TableListDamaged);
    }
    Db->Close();
  }
}

}  // namespace
