// A demonstration task database cut short by its last page, as a copy that
// stopped early leaves it: the repair gives back every table the programs
// open, each with the rows of its whole pages, names what it left out, and
// keeps the cut file as it found it. The same file with the page of its
// descriptions' texts lost, and the definition of the table that holds them
// with it, repaired with the task tables' definitions: the texts lost are
// the damage's, not the definition's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/MissingTables.h"
#include "Common/TaskSchema.h"
#include "Common/TaskTableDefinitions.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/files/QXLStoredTableDefinition.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/PageDamage.h"

using namespace qxl;

namespace {

std::vector<std::uint8_t> BytesOf(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(In), {});
}

void Store(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

std::vector<std::string> LinesOf(const std::string& Log) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  for (std::size_t End = Log.find("\r\n"); End != std::string::npos; End = Log.find("\r\n", Start)) {
    Lines.push_back(Log.substr(Start, End - Start));
    Start = End + 2;
  }
  if (Start < Log.size()) Lines.push_back(Log.substr(Start));
  return Lines;
}

class TaskDatabaseRepair : public ::testing::Test {
protected:
  std::unique_ptr<TQXLDatabase> Component() {
    auto Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db" + std::to_string(++Components));
    Db->SetDatabaseFileName(File);
    Db->Password = kemu::TaskDatabasePassword;
    Db->SilentMode = true;
    return Db;
  }

  // The rows of every table the programs open; a table that does not open
  // counts -1.
  std::map<std::string, std::int32_t> RowCounts() {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::map<std::string, std::int32_t> Counts;
    for (const std::string& Name : kemu::TaskTableNames()) {
      std::int32_t Count = 0;
      try {
        TQXLTable T;
        T.SetDatabaseName(Db->DatabaseName());
        T.SetTableName(Name);
        T.Open();
        for (T.First(); !T.Eof(); T.Next()) ++Count;
        T.Close();
      } catch (const platform::Exception&) {
        Count = -1;
      }
      Counts[Name] = Count;
    }
    Db->Close();
    return Counts;
  }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("kemu.qxl");
  int Components = 0;
};

TEST_F(TaskDatabaseRepair, ADemoFileCutByItsLastPageComesBackWithEveryTableTheProgramsOpen) {
  kemu::TTaskDatabaseOptions Options;
  Options.Kind = kemu::TTaskDatabaseKind::Demo;
  kemu::MakeTaskDatabase(File, Options);
  const std::map<std::string, std::int32_t> Before = RowCounts();
  std::int32_t PageSize = 0;
  {
    // The open reads the file's page size into the component.
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    PageSize = Db->PageSize;
    Db->Close();
  }
  std::vector<std::uint8_t> Cut = BytesOf(File);
  ASSERT_GT(PageSize, 0);
  ASSERT_GT(Cut.size(), static_cast<std::size_t>(PageSize));
  Cut.resize(Cut.size() - static_cast<std::size_t>(PageSize));
  Store(File, Cut);

  const std::string Log = Component()->RepairDatabase();
  const std::vector<std::string> Lines = LinesOf(Log);
  ASSERT_FALSE(Lines.empty()) << "an empty log";
  EXPECT_EQ(Lines.back(), "The damaged database file was kept as '" + File + ".damaged'.");
  EXPECT_TRUE(BytesOf(File + ".damaged") == Cut) << "the cut file is kept as the repair found it";

  const std::map<std::string, std::int32_t> After = RowCounts();
  for (const auto& [Name, Rows] : Before) {
    SCOPED_TRACE(Name);
    ASSERT_GT(Rows, 0) << "the demonstration file has rows in every table";
    const std::int32_t Back = After.at(Name);
    // Back without rows is back: its definition and indexes are what the programs open.
    EXPECT_GE(Back, 0) << "the table did not come back\n" << Log;
    EXPECT_LE(Back, Rows);
    if (Back == Rows) continue;
    // A table that lost rows is named in the log.
    bool Named = false;
    for (const std::string& Line : Lines) Named = Named || Line.find("'" + Name + "'") != std::string::npos;
    EXPECT_TRUE(Named) << Log;
  }
}

// The lines that say a text of Memos was stored empty.
std::size_t TextsStoredEmpty(const std::vector<std::string>& Lines) {
  return static_cast<std::size_t>(std::count_if(Lines.begin(), Lines.end(), [](const std::string& Line) {
    return Line.rfind("Error copying table \"Memos\". Record #", 0) == 0 &&
           Line.find(", field 'Text' was copied with Null value due to error: ") != std::string::npos;
  }));
}

TEST_F(TaskDatabaseRepair, MemosWhoseDefinitionAndTextsAreLostComesBackWithEveryRowFromTheProgramsDefinition) {
  kemu::TTaskDatabaseOptions Options;
  Options.Kind = kemu::TTaskDatabaseKind::Demo;
  kemu::MakeTaskDatabase(File, Options);
  const std::map<std::string, std::int32_t> Before = RowCounts();
  std::int32_t Definition = -1;
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::int32_t Id = -1, MostUpdated = -1, Locks = -1;
    if (auto* Data = dynamic_cast<TQXLDiskDatabaseData*>(Db->LocalHandle()->DatabaseData()))
      Data->FindTableListItem("Memos", Id, Definition, MostUpdated, Locks);
    Db->Close();
  }
  ASSERT_GT(Definition, 0);
  const std::vector<char> Whole = pagedamage::BytesOf(File);
  constexpr std::uint16_t BlobPage = 11;
  const std::map<std::int32_t, std::size_t> Texts = pagedamage::PagesOfType(Whole, BlobPage);
  ASSERT_EQ(Texts.size(), 1u) << "the demonstration file keeps its descriptions on one page";
  const auto Zeroed = [&](const std::vector<std::size_t>& Pages) {
    std::vector<char> Bytes = Whole;
    for (const std::size_t At : Pages)
      std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), pagedamage::PageSizeOf(Bytes), 0);
    pagedamage::Store(File, Bytes);
  };
  const std::size_t DefinitionAt =
      pagedamage::FirstPageAt(Whole) + static_cast<std::size_t>(Definition) * pagedamage::PageSizeOf(Whole);
  const kemu::TTaskTableDefinitions Given = kemu::MakeTaskTableDefinitions();
  ASSERT_FALSE(Given.Given.empty()) << Given.Failure;

  // The texts alone lost: the table's own definition reads its rows.
  Zeroed({Texts.begin()->second});
  const std::vector<std::string> OwnLines = LinesOf(Component()->RepairDatabase(Given.Given));
  const std::size_t Lost = TextsStoredEmpty(OwnLines);
  ASSERT_GT(Lost, 0u);
  EXPECT_EQ(RowCounts(), Before);

  // Its definition lost as well: the program's holds, every row comes back
  // and the same texts are said lost, and counted.
  Zeroed({Texts.begin()->second, DefinitionAt});
  const std::string Log = Component()->RepairDatabase(Given.Given);
  const std::vector<std::string> Lines = LinesOf(Log);
  EXPECT_EQ(TextsStoredEmpty(Lines), Lost) << Log;
  EXPECT_NE(Log.find("Table 'Memos': the definition the program gave for it held: each of the " +
                     std::to_string(Before.at("Memos")) + " rows of its record pages copied under it"),
            std::string::npos)
      << Log;
  EXPECT_NE(Log.find("but for the " + std::to_string(Lost) +
                     " values the lines before say were lost with pages outside their records that could not be read"),
            std::string::npos)
      << Log;
  EXPECT_EQ(Log.find("did not hold"), std::string::npos) << Log;
  EXPECT_EQ(RowCounts(), Before) << Log;
  const std::unique_ptr<TQXLDatabase> Db = Component();
  Db->Open();
  EXPECT_TRUE(kemu::MissingTaskTables(*Db).empty()) << Log;
  Db->Close();
}

// The list's page lost with the page that roots a table's record page
// index (the one page of it in the demonstration file): the table comes
// back from its definition, which no longer tells the ID its records carry.
// That ID is the one no table given back has, and its pages read as records
// of the table's own layout and of the one the program gives for it alone:
// the table comes back with every row, and no line says its rows stay behind.
TEST_F(TaskDatabaseRepair, ATableWhoseListEntryAndRecordPageIndexAreLostComesBackWithEveryRow) {
  kemu::TTaskDatabaseOptions Options;
  Options.Kind = kemu::TTaskDatabaseKind::Demo;
  kemu::MakeTaskDatabase(File, Options);
  const std::map<std::string, std::int32_t> Before = RowCounts();
  const std::vector<char> Whole = pagedamage::BytesOf(File);
  const kemu::TTaskTableDefinitions Given = kemu::MakeTaskTableDefinitions();
  ASSERT_FALSE(Given.Given.empty()) << Given.Failure;
  for (const std::string Table : {"Memos", "States", "Priorities"}) {
    SCOPED_TRACE(Table);
    pagedamage::Store(File, Whole);
    std::int32_t IndexRoot = -1;
    {
      const std::unique_ptr<TQXLDatabase> Db = Component();
      Db->Open();
      std::int32_t Id = -1, Definition = -1, MostUpdated = -1, Locks = -1;
      if (auto* Data = dynamic_cast<TQXLDiskDatabaseData*>(Db->LocalHandle()->DatabaseData())) {
        Data->FindTableListItem(Table, Id, Definition, MostUpdated, Locks);
        if (const auto Stored = ReadStoredTableDefinition(*Data->DiskPageManager(), Definition))
          IndexRoot = Stored->RecordIndexRoot;
      }
      Db->Close();
    }
    ASSERT_GT(IndexRoot, 0);
    std::vector<char> Bytes = Whole;
    std::vector<std::size_t> Lost;
    for (const auto& [PageNo, At] : pagedamage::PagesOfType(Whole, ptTableList)) Lost.push_back(At);
    ASSERT_FALSE(Lost.empty());
    Lost.push_back(pagedamage::FirstPageAt(Whole) +
                   static_cast<std::size_t>(IndexRoot) * pagedamage::PageSizeOf(Whole));
    for (const std::size_t At : Lost)
      std::fill_n(Bytes.begin() + static_cast<std::ptrdiff_t>(At), pagedamage::PageSizeOf(Bytes), 0);
    pagedamage::Store(File, Bytes);

    const std::string Log = Component()->RepairDatabase(Given.Given);
    EXPECT_EQ(RowCounts(), Before) << Log;
    EXPECT_NE(Log.find("Table '" + Table +
                       "': its record page index cannot be read or lists no record page of it, "
                       "but of the definitions of tables that did not come back with their rows, its own alone reads "
                       "the record pages of table ID "),
              std::string::npos)
        << Log;
    for (const std::string& Line : LinesOf(Log)) {
      EXPECT_EQ(Line.find("came back under no table"), std::string::npos) << Log;
      EXPECT_EQ(Line.find("no ID its record pages carry is certainly its own"), std::string::npos) << Log;
    }
    std::filesystem::remove(File + ".damaged");
  }
}

}  // namespace
