// The demonstration task database, encrypted as every task database is,
// with 8 bytes of its table list overwritten at the start of a 512-byte
// sector of the file, as a bad sector leaves it. A page's data is chained,
// so the rest of that list page decrypts to other bytes, while every
// table's own pages are whole: the repair gives back every table as it was,
// row for row and the task descriptions with them, and KEMU's start finds
// every table it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/MissingTables.h"
#include "Common/TaskSchema.h"
#include "engine/datasets/base/FieldKinds.h"
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"
#include "user/sql/BlobText.h"

using namespace qxl;

namespace {

using TContents = std::map<std::string, std::vector<std::string>>;

class DemoFileListDamage : public tablelistrepair::TableListRepairTest {
protected:
  // Every row of every task table, each field as text, in the order the
  // table gives them; a table that does not open holds the message it
  // raised.
  TContents Contents() {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    TContents Tables;
    for (const std::string& Name : kemu::TaskTableNames()) {
      std::vector<std::string>& Rows = Tables[Name];
      try {
        TQXLTable T;
        T.SetDatabaseName(Db->DatabaseName());
        T.SetTableName(Name);
        T.Open();
        for (T.First(); !T.Eof(); T.Next()) {
          std::string Row;
          for (std::int32_t i = 0; i < T.FieldCount(); ++i) {
            TField& Field = T.Fields(i);
            const bool Blob = dynamic_cast<TBlobField*>(&Field) != nullptr;
            Row += Field.FieldName + "=" +
                   (Field.IsNull() ? "NULL"
                    : Blob         ? kemu::ReadBlobText(T, Field)
                                   : Field.AsString()) +
                   "; ";
          }
          Rows.push_back(Row);
        }
        T.Close();
      } catch (const platform::Exception& E) {
        Rows = {"the table does not open: " + E.Message};
      }
    }
    Db->Close();
    return Tables;
  }

  // The task tables KEMU's start would find missing.
  std::vector<std::string> MissingAtStart() {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::vector<std::string> Missing = kemu::MissingTaskTables(*Db);
    Db->Close();
    return Missing;
  }

  static void ExpectSameRows(const TContents& Before, const TContents& After) {
    for (const auto& [Name, Rows] : Before) {
      const std::vector<std::string>& Back = After.at(Name);
      if (Back == Rows) continue;
      std::size_t Row = 0;
      while (Row < Rows.size() && Row < Back.size() && Rows[Row] == Back[Row]) ++Row;
      ADD_FAILURE() << Name << " comes back with " << Back.size() << " rows, it had " << Rows.size()
                    << "; they differ from row " << Row + 1 << ": " << (Row < Back.size() ? Back[Row] : "none")
                    << " in place of " << (Row < Rows.size() ? Rows[Row] : "none");
    }
  }
};

TEST_F(DemoFileListDamage, EightBytesOverwrittenAtASectorStartOfItsListGiveEveryTableBackAsItWas) {
  Password = kemu::TaskDatabasePassword;
  kemu::TTaskDatabaseOptions Options;
  Options.Kind = kemu::TTaskDatabaseKind::Demo;
  kemu::MakeTaskDatabase(File, Options);
  const std::vector<std::uint8_t> Made = tablelistrepair::BytesOf(File);
  const TContents Before = Contents();
  for (const auto& [Name, Rows] : Before) ASSERT_FALSE(Rows.empty()) << Name << ": the demonstration file has rows";
  const std::vector<std::string>& Memos = Before.at("Memos");
  ASSERT_TRUE(std::any_of(Memos.begin(), Memos.end(), [](const auto& Row) { return Row.find("{\\rtf") != Row.npos; }))
      << "the descriptions are among the rows compared";
  ASSERT_TRUE(MissingAtStart().empty());

  const std::vector<std::int32_t> List = ListPages();
  ASSERT_FALSE(List.empty());
  // Each byte changed, as a bad sector or a stray write changes them.
  constexpr std::array<std::uint8_t, 8> Garble{0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0};
  constexpr std::int64_t SectorSize = 512;
  int Cases = 0;
  for (std::size_t i = 0; i < List.size(); ++i) {
    const std::int64_t At = PageAt(List[i]);
    for (std::int64_t Sector = (At + SectorSize - 1) / SectorSize * SectorSize; Sector < At + tablelistrepair::PageSize;
         Sector += SectorSize) {
      SCOPED_TRACE("list page " + std::to_string(i + 1) + " of " + std::to_string(List.size()) + " (page " +
                   std::to_string(List[i]) + ") with 8 bytes overwritten from its byte " + std::to_string(Sector - At));
      ++Cases;
      std::vector<std::uint8_t> Damaged = Made;
      for (std::size_t k = 0; k < Garble.size(); ++k) Damaged.at(static_cast<std::size_t>(Sector) + k) ^= Garble[k];
      tablelistrepair::Store(File, Damaged);

      const std::string Log = Repair();
      const tablelistrepair::TLines Lines = LinesOf(Log);
      if (Lines.empty()) {
        ADD_FAILURE() << "an empty log: the damaged list went unseen";
      } else {
        EXPECT_EQ(Lines.back(), KeptLine());
        EXPECT_TRUE(tablelistrepair::Holds(File + ".damaged", Damaged)) << "the damaged file is kept as it was";
        platform::RealFileSystem().Delete(File + ".damaged");
      }
      ExpectSameRows(Before, Contents());
      EXPECT_EQ(MissingAtStart(), std::vector<std::string>{}) << Log;
    }
  }
  EXPECT_GE(Cases, 8) << "every sector of a page";
}

}  // namespace
