// The repair's box on a demonstration file that lost pages: what the repair
// lost is said, table by table, in the text the box shows, also where its
// log is taller than the screen and the box keeps every line under its
// details; the box never points to lines it does not show.
#include <gtest/gtest.h>

#include <QMessageBox>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/datasets/components/QXLDatabase.h"
#include "gui/QtMessageBoxSeam.h"
#include "manager/MainLogic.h"
#include "manager/RepairOffer.h"
#include "tests/manager/DamagedDemoFile.h"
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
    RunRepair(Db, Prompts);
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

// The list cannot be read, and Clients' record page index cannot say which
// record pages are its own: its rows are left out though their page is
// whole, which the box says in words where the log says it in its own.
TEST_F(RepairBox, ATableWhoseRowsWereAllLeftOutIsSaidSoAtTheStartsRepair) {
  const std::int32_t Root = RecordPageIndexRoot(File, "Clients");
  DamageListsFirstSector(File);
  ZeroPage(File, Root);
  Prompts.Answers = {true};
  Start();
  ASSERT_GE(Prompts.Log.size(), 2u);
  ASSERT_EQ(Prompts.Log[0].rfind("confirm ", 0), 0u) << Prompts.Log[0];
  ASSERT_EQ(Prompts.Log[1].rfind("error Database reparation failed!", 0), 0u) << Prompts.Log[1];
  const std::unique_ptr<QMessageBox> Box =
      gui::TQtMessageBoxSeam::MakeBox(kemu::TMsgBoxType::Error, Prompts.Log[1].substr(6));
  const std::string Shown = Box->text().replace("\r\n", "\n").toStdString();
  EXPECT_NE(Shown.find("What the repair lost:\nClients: every row left out.\n"), std::string::npos) << Shown;
  EXPECT_EQ(Shown.find("names no row left out"), std::string::npos) << Shown;
}

}  // namespace
}  // namespace manager::testing
