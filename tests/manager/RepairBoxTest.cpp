// The repair's box on a demonstration file that lost pages: what the repair
// lost is said, table by table, in the text the box shows, also where its
// log is taller than the screen and the box keeps every line under its
// details; the box never points to lines it does not show.
#include <gtest/gtest.h>

#include <QMessageBox>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "gui/QtMessageBoxSeam.h"
#include "manager/MainLogic.h"
#include "manager/RepairOffer.h"
#include "tests/manager/DamagedDemoFile.h"
#include "tests/manager/ManagerTestDb.h"
#include "tests/manager/ManagerWindowHelpers.h"
#include "tests/support/PageDamage.h"

namespace manager::testing {
namespace {

class RepairBox : public ManagerWindowFixture {};

TEST_F(RepairBox, ItsVisibleTextSaysWhatEachTableLostAndWhereTheDamagedFileIs) {
  const struct {
    const char* Damage;
    std::function<void(const std::string&)> Break;
    bool TallerThanTheScreen;
    std::vector<std::string> Said;
  } Cases[] = {
      {"the only page of the descriptions zeroed",
       [](const std::string& F) { ZeroPage(F, OnlyBlobPage(F)); },
       false,
       {"Every table KEMU needs came back. What the repair lost:\nMemos: 13 texts stored empty (descriptions, "
        "templates or settings).\nThe damaged file was kept as '"}},
      {"the tasks' record page and the descriptions zeroed, the list's check value broken",
       [](const std::string& F) {
         for (const std::int32_t Page : RecordPagesOf(F, "TaskList")) ZeroPage(F, Page);
         ZeroPage(F, OnlyBlobPage(F));
         pagedamage::BreakListCheckValue(F);
       },
       true,
       {"Every table KEMU needs came back. What the repair lost:\nTaskList: 12 rows left out.\nMemos: 13 texts stored "
        "empty (descriptions, templates or settings).\nThe damaged file was kept as '"}},
  };
  int Round = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Damage);
    File = FDir.File("damaged" + std::to_string(++Round) + ".qxl");
    kemu::MakeTaskDatabase(File, {kemu::TTaskDatabaseKind::Demo});
    Case.Break(File);
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Prompts.Log.clear();
    RunRepair(Db, Prompts, {});
    ASSERT_EQ(Prompts.Log.size(), 1u);
    ASSERT_EQ(Prompts.Log[0].rfind("error ", 0), 0u) << Prompts.Log[0];
    QString Whole = QString::fromStdString(Prompts.Log[0].substr(6));
    const std::unique_ptr<QMessageBox> Box =
        gui::TQtMessageBoxSeam::MakeBox(kemu::TMsgBoxType::Error, Whole.toStdString());
    Whole.replace("\r\n", "\n");
    const QString Shown = Box->text().replace("\r\n", "\n");
    // The box shortens what does not fit its screen, whose size is the
    // test platform's; the longer log never fits.
    const bool Shortened = !Box->detailedText().isEmpty();
    if (Case.TallerThanTheScreen) {
      EXPECT_TRUE(Shortened);
    }
    if (Shortened) {
      EXPECT_EQ(Box->detailedText().toStdString(), Whole.toStdString()) << "every line under the details";
      EXPECT_TRUE(Shown.startsWith("Database reparation failed!\n\n")) << Shown.toStdString();
    } else {
      EXPECT_EQ(Shown.toStdString(), Whole.toStdString());
    }
    for (const std::string& Said : Case.Said)
      EXPECT_TRUE(Shown.contains(QString::fromStdString(Said + File + ".damaged'."))) << Shown.toStdString();
    EXPECT_FALSE(Shown.contains("above")) << Shown.toStdString();
    EXPECT_EQ(Whole.count(QString::fromStdString(File + ".damaged'")), 1) << "where the file was kept, said once";
  }
}

// 8 bytes of the table list's first page changed at the start of its first
// 512-byte sector of the file, as a bad sector or a stray write leaves them.
void DamageListsFirstSector(const std::string& File) {
  std::vector<char> Bytes = pagedamage::BytesOf(File);
  const std::map<std::int32_t, std::size_t> Pages = pagedamage::PagesOfType(Bytes, pagedamage::TableListPage);
  ASSERT_FALSE(Pages.empty()) << "a table list";
  constexpr std::size_t SectorSize = 512;
  const std::size_t Sector = (Pages.begin()->second + SectorSize - 1) / SectorSize * SectorSize;
  for (std::size_t k = 0; k < 8; ++k) Bytes.at(Sector + k) ^= static_cast<char>(0x5A + 0x11 * k);
  pagedamage::Store(File, Bytes);
}

// The list cannot be read, and the record page indexes of States and
// Priorities, two tables of one layout, cannot say which record pages are
// whose: their rows are left out though their pages are whole, which the
// box says in words where the log says it in its own.
TEST_F(RepairBox, ATableWhoseRowsWereAllLeftOutIsSaidSoAtTheStartsRepair) {
  const std::int32_t States = RecordPageIndexRoot(File, "States");
  const std::int32_t Priorities = RecordPageIndexRoot(File, "Priorities");
  DamageListsFirstSector(File);
  ZeroPage(File, States);
  ZeroPage(File, Priorities);
  Prompts.Answers = {true};
  Start();
  ASSERT_GE(Prompts.Log.size(), 2u);
  ASSERT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
  ASSERT_EQ(Prompts.Log[1].rfind("error Database reparation failed!", 0), 0u) << Prompts.Log[1];
  const std::unique_ptr<QMessageBox> Box =
      gui::TQtMessageBoxSeam::MakeBox(kemu::TMsgBoxType::Error, Prompts.Log[1].substr(6));
  const std::string Shown = Box->text().replace("\r\n", "\n").toStdString();
  EXPECT_NE(Shown.find("What the repair lost:\n"), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("\nStates: every row left out.\n"), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("\nPriorities: every row left out.\n"), std::string::npos) << Shown;
  EXPECT_EQ(Shown.find("names no row left out"), std::string::npos) << Shown;
}

// A table of the file's own beside KEMU's loses its definition: the repair
// leaves it out with its rows, and every table KEMU needs comes back. The
// box says that tables were left out with their rows, never that the log
// names no row left out.
TEST_F(RepairBox, ATableLeftOutBesideKEMUsIsNeverSaidToHaveLostNoRow) {
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    Exec("CREATE TABLE Extra (Id INTEGER, Name VARCHAR(20), PRIMARY KEY (Id))");
    for (int i = 1; i <= 3; ++i) Exec("INSERT INTO Extra (Id, Name) VALUES (" + std::to_string(i) + ", 'row')");
    Db.Close();
  }
  ZeroPage(File, DefinitionPageOf(File, "Extra"));
  qxl::TQXLDatabase Db;
  SetUpDatabase(Db, File);
  RunRepair(Db, Prompts, {});
  ASSERT_EQ(Prompts.Log.size(), 1u);
  const std::string& Box = Prompts.Log[0];
  EXPECT_NE(Box.find("'Extra'"), std::string::npos) << Box;
  EXPECT_EQ(Box.find("names no row left out"), std::string::npos) << Box;
  EXPECT_NE(Box.find("\r\n\r\nEvery table KEMU needs came back, and the repair's log names no text stored empty; it "
                     "left out tables or entries of the table list, with any rows they held, which its own lines "
                     "name. The damaged file was kept as '" +
                     File + ".damaged'."),
            std::string::npos)
      << Box;
}

// The repair keeps the damaged file under the first free name of
// "<file>.damaged", "<file>.damaged2", ...: with earlier kept files beside
// it (the first deleted, a gap in the run) the box names the one this
// repair kept, as the repair's log does, and no other.
TEST_F(RepairBox, ItNamesTheFileThisRepairKeptWhateverEarlierOnesLieBeside) {
  const struct {
    std::vector<std::string> Earlier;
    std::string Kept;
  } Cases[] = {{{".damaged2"}, ".damaged"}, {{".damaged", ".damaged3"}, ".damaged2"}};
  int Round = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Kept);
    File = FDir.File("kept" + std::to_string(++Round) + ".qxl");
    kemu::MakeTaskDatabase(File, {kemu::TTaskDatabaseKind::Demo});
    ZeroPage(File, OnlyBlobPage(File));
    for (const std::string& Earlier : Case.Earlier) std::ofstream(File + Earlier) << "an earlier repair's";
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Prompts.Log.clear();
    EXPECT_EQ(RunRepair(Db, Prompts, {}), File + Case.Kept);
    ASSERT_EQ(Prompts.Log.size(), 1u);
    const std::string& Box = Prompts.Log[0];
    EXPECT_NE(Box.find("The damaged file was kept as '" + File + Case.Kept + "'."), std::string::npos) << Box;
    for (const std::string& Earlier : Case.Earlier) EXPECT_EQ(Box.find(File + Earlier + "'"), std::string::npos) << Box;
    EXPECT_GT(std::filesystem::file_size(File + Case.Kept), 100u) << "the damaged file itself";
  }
}

// A repair that lost rows in more tables than the box's plain view holds:
// the plain view counts the tables it does not list, says that the details
// list them, and keeps where the damaged file was kept in view.
TEST_F(RepairBox, TablesThatLostRowsBeyondItsPlainViewAreCountedAndTheKeptFileStaysInView) {
  std::vector<std::string> Tables = kemu::TaskTableNames();
  {
    qxl::TQXLDatabase Db;
    SetUpDatabase(Db, File);
    Db.Open();
    for (int i = 1; Tables.size() < 49; ++i) {
      const std::string Name = "Extra" + std::to_string(i);
      Exec("CREATE TABLE " + Name + " (Id INTEGER, Name VARCHAR(20), PRIMARY KEY (Id))");
      Exec("INSERT INTO " + Name + " (Id, Name) VALUES (1, 'one')");
      Tables.push_back(Name);
    }
    Db.Close();
  }
  for (const std::string& Table : Tables)
    for (const std::int32_t Page : RecordPagesOf(File, Table)) ZeroPage(File, Page);
  qxl::TQXLDatabase Db;
  SetUpDatabase(Db, File);
  RunRepair(Db, Prompts, {});
  ASSERT_EQ(Prompts.Log.size(), 1u);
  const std::unique_ptr<QMessageBox> Box =
      gui::TQtMessageBoxSeam::MakeBox(kemu::TMsgBoxType::Error, Prompts.Log[0].substr(6));
  const QString Shown = Box->text().replace("\r\n", "\n");
  const QString Details = Box->detailedText().replace("\r\n", "\n");
  int Listed = 0, Lost = 0;
  for (const std::string& Table : Tables) {
    const QString Line = "\n" + QString::fromStdString(Table) + ": ";
    Listed += Shown.contains(Line) ? 1 : 0;
    Lost += Details.contains(Line) ? 1 : 0;
  }
  EXPECT_EQ(Lost, 49) << Details.toStdString();
  EXPECT_LT(Listed, 49) << "the plain view holds fewer lines";
  EXPECT_TRUE(Shown.contains(
      QString("\n%1 more tables lost rows or values; \"Show Details...\" lists them.\n").arg(Lost - Listed)))
      << Shown.toStdString();
  EXPECT_TRUE(Shown.contains(QString::fromStdString("The damaged file was kept as '" + File + ".damaged'.")))
      << Shown.toStdString();
}

}  // namespace
}  // namespace manager::testing
