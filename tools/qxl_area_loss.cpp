// Measures what the repair gives back from a demonstration task database
// that lost one area of the disk, repaired as KEMU Manager repairs it (given
// the task tables' own definitions): for each run length (4, 8, 16 and 32 KB),
// one zeroed run starting at each page of the file in turn, the file
// repaired in place, and the run counted whole where every row whose record
// page the run left whole came back (its fields beside memo and BLOB values,
// which live on pages of their own) and no table's first field came twice.
// Prints one line per run length, and with --list each run that fell short;
// --no-definitions repairs as RepairDatabase() does, given none.
//
// Usage: qxl_area_loss <scratch folder> [--list] [--no-definitions]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"
#include "Common/TaskTableDefinitions.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/FileSystem.h"

using namespace qxl;

namespace {

using TBytes = std::vector<char>;
// Each table's rows: the row's text, with the page its record lies on.
using TRows = std::multimap<std::string, std::int32_t>;
using TTables = std::map<std::string, TRows>;

TBytes BytesOf(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void Store(const std::string& Path, const TBytes& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::unique_ptr<TQXLDatabase> Component(const std::string& File) {
  static int Made = 0;
  auto Db = std::make_unique<TQXLDatabase>();
  Db->SetDatabaseName("Area" + std::to_string(++Made));
  Db->SetDatabaseFileName(File);
  Db->Password = kemu::TaskDatabasePassword;
  Db->SilentMode = true;
  return Db;
}

bool IsBlobType(TFieldType Type) {
  return Type == ftMemo || Type == ftBlob || Type == ftGraphic || Type == ftFmtMemo || Type == ftWideMemo;
}

// Every task table's rows; a table that does not open is missing. KeyTwice
// is set where a table's first field came twice.
TTables TablesOf(const std::string& File, bool& KeyTwice) {
  KeyTwice = false;
  const std::unique_ptr<TQXLDatabase> Db = Component(File);
  Db->Open();
  TTables Tables;
  for (const std::string& Name : kemu::TaskTableNames()) {
    try {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      TRows Rows;
      std::set<std::string> Keys;
      for (T.First(); !T.Eof(); T.Next()) {
        std::string Row;
        for (std::int32_t i = 0; i < T.FieldCount(); ++i)
          if (!IsBlobType(T.Fields(i).DataType())) Row += T.Fields(i).AsString() + "|";
        std::int32_t PageNo = -1;
        const TBookmark Mark = T.GetBookmark();
        std::memcpy(&PageNo, Mark.data(), sizeof PageNo);
        Rows.emplace(Row, PageNo);
        if (T.FieldCount() > 0 && !Keys.insert(T.Fields(0).AsString()).second) KeyTwice = true;
      }
      T.Close();
      Tables[Name] = std::move(Rows);
    } catch (const std::exception&) {
    }
  }
  Db->Close();
  return Tables;
}

// Whether every row of Whole whose page is outside [First, Last] came back.
bool RowsOfWholePagesBack(const TTables& Whole, const TTables& Back, std::int32_t First, std::int32_t Last,
                          std::string& Short) {
  for (const auto& [Name, Rows] : Whole) {
    std::multiset<std::string> Wanted;
    for (const auto& [Row, PageNo] : Rows)
      if (PageNo < First || PageNo > Last) Wanted.insert(Row);
    const auto Found = Back.find(Name);
    if (Found == Back.end()) {
      if (!Wanted.empty()) Short += " " + Name + " missing (" + std::to_string(Wanted.size()) + " rows)";
      continue;
    }
    std::multiset<std::string> Got;
    for (const auto& [Row, PageNo] : Found->second) Got.insert(Row);
    std::size_t Lost = 0;
    for (const std::string& Row : Wanted)
      if (Got.count(Row) < Wanted.count(Row)) ++Lost;
    if (Lost > 0) Short += " " + Name + " short by " + std::to_string(Lost);
  }
  return Short.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch folder> [--list] [--no-definitions]\n", argv[0]);
    return 2;
  }
  const std::string Folder = argv[1];
  bool List = false, Given = true;
  for (int i = 2; i < argc; ++i) {
    List = List || std::string(argv[i]) == "--list";
    Given = Given && std::string(argv[i]) != "--no-definitions";
  }
  TQXLEngineScope Engine;
  const std::string Made = Folder + "/demo.qxl", File = Folder + "/area.qxl";
  if (platform::RealFileSystem().Exists(Made)) platform::RealFileSystem().Delete(Made);
  kemu::TTaskDatabaseOptions Options;
  Options.Kind = kemu::TTaskDatabaseKind::Demo;
  kemu::MakeTaskDatabase(Made, Options);
  bool KeyTwice = false;
  const TTables Whole = TablesOf(Made, KeyTwice);
  const TBytes Bytes = BytesOf(Made);
  std::int32_t PageSize = 0;
  {
    const std::unique_ptr<TQXLDatabase> Db = Component(Made);
    Db->Open();
    PageSize = Db->PageSize;
    Db->Close();
  }
  std::uint32_t PageCount = 0;
  std::memcpy(&PageCount, Bytes.data() + 30, sizeof PageCount);
  const std::size_t FirstPageAt =
      Bytes.size() - static_cast<std::size_t>(PageCount) * static_cast<std::size_t>(PageSize);
  std::printf("demonstration file: %u pages of %d bytes\n", PageCount, PageSize);
  const TQXLGivenDefinitions Definitions = Given ? kemu::TaskTableDefinitions() : TQXLGivenDefinitions{};
  for (const std::int32_t Kilobytes : {4, 8, 16, 32}) {
    const std::int32_t Pages = std::max(1, Kilobytes * 1024 / PageSize);
    std::int32_t Runs = 0, Whole_ = 0;
    for (std::int32_t First = 0; First < static_cast<std::int32_t>(PageCount); ++First) {
      const std::int32_t Last = std::min(First + Pages, static_cast<std::int32_t>(PageCount)) - 1;
      TBytes Damaged = Bytes;
      std::memset(Damaged.data() + FirstPageAt + static_cast<std::size_t>(First) * PageSize, 0,
                  static_cast<std::size_t>(Last - First + 1) * PageSize);
      Store(File, Damaged);
      if (platform::RealFileSystem().Exists(File + ".damaged")) platform::RealFileSystem().Delete(File + ".damaged");
      std::string Short;
      try {
        Component(File)->RepairDatabase(Definitions);
        const TTables Back = TablesOf(File, KeyTwice);
        RowsOfWholePagesBack(Whole, Back, First, Last, Short);
        if (KeyTwice) Short += " a key twice";
      } catch (const std::exception& E) {
        Short = std::string(" the repair or the read raised: ") + E.what();
      }
      ++Runs;
      if (Short.empty())
        ++Whole_;
      else if (List)
        std::printf("  %d KB at page %d:%s\n", Kilobytes, First, Short.c_str());
    }
    std::printf("%d KB: %d of %d runs gave back every row on a whole page\n", Kilobytes, Whole_, Runs);
    std::fflush(stdout);
  }
  return 0;
}
