// The manager's start on a file that needs repair: a file that lost its last
// pages cannot be opened, so the repair is offered then; Yes repairs it and
// opens it with the tables that lay in the file, No ends with the open's
// error and the file as it was. A sound file opens without a question.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "gui/ScriptedPrompts.h"
#include "manager/RepairOffer.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/FaultyFileSystem.h"

namespace manager::testing {
namespace {

std::vector<char> FileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void StoreBytes(const std::string& Path, const std::vector<char>& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

class RepairOffer : public ::testing::Test {
protected:
  RepairOffer() {
    // A table made last, whose rows take the file's last pages: the cut
    // below takes some of them and none of the manager's tables.
    Exec("CREATE TABLE Scratch (Id INTEGER, Body VARCHAR(200))");
    for (int Id = 1; Id <= 60; ++Id)
      Exec("INSERT INTO Scratch (Id, Body) VALUES (" + std::to_string(Id) + ", '" + std::string(200, 's') + "')");
    ClientsBefore = Clients();
    Scope.Db().Close();
  }

  std::vector<std::string> Clients() { return Column("SELECT Client FROM Clients ORDER BY Id", "Client"); }

  // The file without its last page, its header as it was; the pages left.
  // Cut on a 4 KB block instead, the file keeps the start of that page,
  // which counts as missing all the same.
  std::int32_t CutLastPage(bool OnABlock = false) {
    std::vector<char> Bytes = FileBytes(Scope.File());
    // The header's page size and page count, where the file format puts them.
    std::uint16_t PageSize = 0;
    std::int32_t Total = 0;
    std::memcpy(&PageSize, Bytes.data() + 26, sizeof PageSize);
    std::memcpy(&Total, Bytes.data() + 30, sizeof Total);
    const std::int64_t FirstPageAt =
        static_cast<std::int64_t>(Bytes.size()) - static_cast<std::int64_t>(Total) * PageSize;
    EXPECT_EQ(FirstPageAt, 380) << "the file is as long as its header says";
    Bytes.resize(OnABlock ? Bytes.size() / 4096 * 4096 : Bytes.size() - PageSize);
    StoreBytes(Scope.File(), Bytes);
    return Total - 1;
  }

  // The open on the file cut by CutLastPage offers the repair, which says
  // what was lost and gives the manager's tables back.
  void ExpectRepairOfferedAndTaken(std::int32_t Left) {
    const std::vector<char> Damaged = FileBytes(Scope.File());
    Prompts.Answers = {true};
    OpenOfferingRepair(Scope.Db(), Prompts);
    ASSERT_EQ(Prompts.Log.size(), 2u);
    EXPECT_EQ(Prompts.Log[0].rfind("confirm Database file is shorter than its header says", 0), 0u) << Prompts.Log[0];
    EXPECT_NE(Prompts.Log[0].find("needs repair"), std::string::npos) << Prompts.Log[0];
    EXPECT_NE(Prompts.Log[0].find("\"Repair Database...\""), std::string::npos) << Prompts.Log[0];
    // The log says what was lost and where the damaged file is.
    EXPECT_EQ(Prompts.Log[1].rfind("error Database reparation failed!\r\n", 0), 0u) << Prompts.Log[1];
    EXPECT_NE(Prompts.Log[1].find("its pages " + std::to_string(Left) + " to " + std::to_string(Left) + " are missing"),
              std::string::npos)
        << Prompts.Log[1];
    EXPECT_NE(Prompts.Log[1].find(".damaged'"), std::string::npos) << Prompts.Log[1];
    EXPECT_TRUE(FileBytes(Scope.File() + ".damaged") == Damaged);
    ASSERT_TRUE(Scope.Db().Connected());
    EXPECT_EQ(Clients(), ClientsBefore);
    EXPECT_EQ(Column("SELECT Data FROM AppInternals WHERE Id = 101", "Data"), std::vector<std::string>{"V1.03.11"});
  }

  TManagerDbScope Scope;
  gui::TScriptedPrompts Prompts;
  std::vector<std::string> ClientsBefore;
};

TEST_F(RepairOffer, ASoundFileOpensWithoutAQuestion) {
  OpenOfferingRepair(Scope.Db(), Prompts);
  EXPECT_TRUE(Scope.Db().Connected());
  EXPECT_TRUE(Prompts.Log.empty());
  EXPECT_EQ(Clients(), ClientsBefore);
}

TEST_F(RepairOffer, AFileCutShortIsOfferedTheRepairWhichGivesItsTablesBack) {
  ExpectRepairOfferedAndTaken(CutLastPage());
}

TEST_F(RepairOffer, AFileCutInsideAPageIsOfferedTheRepairToo) { ExpectRepairOfferedAndTaken(CutLastPage(true)); }

TEST_F(RepairOffer, DeclinedItEndsWithTheOpensErrorAndTheFileAsItWas) {
  CutLastPage();
  const std::vector<char> Damaged = FileBytes(Scope.File());
  Prompts.Answers = {false};
  EXPECT_EQ(qxl::NativeCodeOf([&] { OpenOfferingRepair(Scope.Db(), Prompts); }), 30398);
  EXPECT_EQ(Prompts.Log.size(), 1u);
  EXPECT_FALSE(Scope.Db().Connected());
  EXPECT_TRUE(FileBytes(Scope.File()) == Damaged);
  EXPECT_FALSE(platform::RealFileSystem().Exists(Scope.File() + ".damaged"));
}

// A repaired file that cannot be read is no file that lacks no table: the
// box says that which tables came back is not known, and where the damaged
// file was kept.
TEST_F(RepairOffer, ARepairedFileThatCannotBeReadIsSaidSo) {
  CutLastPage();
  platform::test::FaultyFileSystem Files;
  // The file in its place once the repair kept the damaged one.
  Files.OnOpen([&](const std::string& Name) {
    if (Name == Scope.File() && platform::RealFileSystem().Exists(Scope.File() + ".damaged"))
      throw platform::Exception("Input/output error");
  });
  Scope.Db().SetFileSystem(Files);
  RunRepair(Scope.Db(), Prompts, {});
  Scope.Db().SetFileSystem(platform::RealFileSystem());
  ASSERT_EQ(Prompts.Log.size(), 1u);
  const std::string& Box = Prompts.Log[0];
  EXPECT_EQ(Box.rfind("error Database reparation failed!\r\n", 0), 0u) << Box;
  EXPECT_NE(Box.find("\r\n\r\nThe repaired database file cannot be read ("), std::string::npos) << Box;
  EXPECT_NE(Box.find("Input/output error"), std::string::npos) << Box;
  EXPECT_NE(Box.find("), so which tables came back is not known. Their rows may still be in the damaged file, which "
                     "the repair kept as '" +
                     Scope.File() + ".damaged'."),
            std::string::npos)
      << Box;
  EXPECT_FALSE(Scope.Db().Connected());
}

// Another failure of the open is no file that needs repair: no question.
TEST_F(RepairOffer, OtherFailuresAreNotOfferedTheRepair) {
  std::vector<char> Bytes = FileBytes(Scope.File());
  Bytes.resize(200);  // inside its header
  StoreBytes(Scope.File(), Bytes);
  EXPECT_EQ(qxl::NativeCodeOf([&] { OpenOfferingRepair(Scope.Db(), Prompts); }), 20237);
  EXPECT_TRUE(Prompts.Log.empty());
}

}  // namespace
}  // namespace manager::testing
