// KEMU on a demonstration file with one page zeroed, as a disk that lost a
// block leaves it: the index of the task table's record pages, or the page
// that holds every description. The open does not meet the damage; the
// first list or the first task does, under the error of the step that met
// it. The box names the program that repairs the file, KEMU ends, and the
// damaged file is left as it was, for the repair to read.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/storage/disk/QXLDiskTableData.h"
#include "engine/storage/records/QXLDiskRecordManager.h"
#include "tests/support/PageDamage.h"
#include "tests/user/MainWindowFixture.h"
#include "user/logic/ExceptionPolicy.h"

using namespace kemu;

namespace {

inline constexpr std::uint16_t BlobPage = 11;

// The file's bytes but the header's counter of object numbers, the four
// bytes before the first page: the engine takes a number from it for the
// temporary index of every sorted read, which writes no page.
std::vector<char> ButObjectNumbers(std::vector<char> Bytes) {
  const std::size_t At = pagedamage::FirstPageAt(Bytes) - sizeof(std::int32_t);
  std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), sizeof(std::int32_t), 0);
  return Bytes;
}

class DamagedFile : public kemu::testing::MainWindow {
protected:
  DamagedFile() : MainWindow(false, false) {}

  // The page that the root of Table's record page index lies on.
  std::int32_t RecordPageIndexRoot(const std::string& Table) {
    qxl::TQXLTable T;
    T.SetDatabaseName("Db");
    T.SetTableName(Table);
    T.Open();
    std::int32_t Root = -1;
    qxl::TQXLDatabaseData* Data = Db.LocalHandle()->DatabaseData();
    for (std::int32_t i = 0; i < Data->TableDataCount(); ++i)
      if (auto* Disk = dynamic_cast<qxl::TQXLDiskTableData*>(Data->TableData(i)); Disk && Disk->TableName() == Table)
        Root = Disk->DiskRecordManager()->RecordPageIndex().RootPageNo();
    T.Close();
    return Root;
  }
  // The file's only page of descriptions' text.
  std::int32_t OnlyBlobPage() {
    const std::map<std::int32_t, std::size_t> Pages = pagedamage::PagesOfType(pagedamage::BytesOf(File), BlobPage);
    EXPECT_EQ(Pages.size(), 1U) << "the demonstration file keeps its descriptions on one page";
    return Pages.empty() ? -1 : Pages.begin()->first;
  }
  // Page PageNo of the closed file zeroed whole; the file's bytes after.
  std::vector<char> ZeroPage(std::int32_t PageNo) {
    std::vector<char> Bytes = pagedamage::BytesOf(File);
    const std::size_t Size = pagedamage::PageSizeOf(Bytes);
    const std::size_t At = pagedamage::FirstPageAt(Bytes) + static_cast<std::size_t>(PageNo) * Size;
    EXPECT_LE(At + Size, Bytes.size());
    std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), Size, 0);
    pagedamage::Store(File, Bytes);
    return Bytes;
  }
};

TEST_F(DamagedFile, TheBoxNamesTheRepairAndTheFileIsLeftAsItWas) {
  struct TCase {
    const char* Damage;
    std::function<std::int32_t()> Page;
    // How the box begins: the error of the step that met the damage.
    std::string Begins;
  } Cases[] = {
      {"the task table's record page index", [this] { return RecordPageIndexRoot("TaskList"); },
       "Error on opening table \"TaskList\" (InMemory = 0) in SQL query: Decrypt page error. Check CRC failed. "
       "PageNo: "},
      {"the only page of the descriptions", [this] { return OnlyBlobPage(); }, "Load record failed!\r\nID: 030200:0"},
  };
  int Round = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Damage);
    Db.Close();
    File = Dir.File("damaged" + std::to_string(++Round) + ".qxl");
    TTaskDatabaseOptions Options;
    Options.Kind = TTaskDatabaseKind::Demo;
    MakeTaskDatabase(File, Options);
    Db.SetDatabaseFileName(File);
    Db.Open();
    const std::int32_t PageNo = C.Page();
    ASSERT_GT(PageNo, 0);
    Db.Close();
    const std::vector<char> Damaged = ZeroPage(PageNo);
    Db.Open();
    Prompts.Log.clear();
    Build(false);
    EXPECT_FALSE(Main->StartUp());
    EXPECT_TRUE(Main->Logic().Terminated());
    ASSERT_EQ(Prompts.Log.size(), 1U);
    const std::string& Box = Prompts.Log[0];
    EXPECT_EQ(Box.rfind("error " + C.Begins, 0), 0U) << Box;
    EXPECT_NE(Box.find(std::string("\r\n") + NeedsRepairAdvice + "\r\nApplication will be closed after fatal error!"),
              std::string::npos)
        << Box;
    Main.reset();
    Db.Close();
    EXPECT_TRUE(ButObjectNumbers(pagedamage::BytesOf(File)) == ButObjectNumbers(Damaged))
        << "KEMU wrote into the damaged file";
  }
}

}  // namespace
