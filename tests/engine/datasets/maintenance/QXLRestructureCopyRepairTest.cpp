// A restructure of a table killed part way through its copy, then the
// table's entry garbled (an encrypted list with 8 bytes overwritten at it,
// which garbles the copy's entry after it too): the repair gives back both
// the unfinished copy and the table from their definitions. Neither may
// take the table's name unsaid: a line names the possible unfinished copy
// and says which of the two holds more rows, and both keep every row.
// A kill is what the file holds at a write: the file's bytes are taken just
// before that write of the restructure, which then goes on in this process.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/coding/QXLPassword.h"
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"
#include "tests/support/RepairLogNames.h"
#include "tests/support/WriteHookFileSystem.h"

using namespace qxl;
using namespace tablelistrepair;

namespace restructurecopyrepair {
namespace {

constexpr std::array<std::uint8_t, 8> Garble{0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0};
constexpr std::int32_t TableRows = 600;

// Counts the writes from Arm on, and keeps the file's bytes as they are
// just before write KeepAt.
class TKillPoint : public qxl::testsupport::TWriteHookFileSystem {
public:
  explicit TKillPoint(std::string Path) : FPath(std::move(Path)) {}
  void Arm(int KeepAt) {
    FKeepAt = KeepAt;
    FCounted = 0;
  }
  int Counted() const { return FCounted; }
  const std::vector<std::uint8_t>& Kept() const { return FKept; }

protected:
  std::size_t BeforeWrite(TWrite, std::int64_t, std::size_t Count) override {
    if (++FCounted == FKeepAt) FKept = BytesOf(FPath);
    return Count;
  }

private:
  std::string FPath;
  int FKeepAt = 0, FCounted = 0;
  std::vector<std::uint8_t> FKept;
};

class RestructureCopyRepair : public TableListRepairTest {
protected:
  // An encrypted file with P, and a table of TableRows rows made as Made
  // and then named Name.
  void MakeTable(const std::string& Made, const std::string& Name) {
    CreateTaskCipherFile();
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    AddTable(*Db, "P", 5);
    AddTable(*Db, Made, TableRows);
    if (Made != Name) {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Made);
      T.RenameTable(Name);
    }
    Db->Close();
  }

  // Name given a new column W through the file system Kill, armed with
  // KeepAt; the restructure's writes.
  int Restructure(const std::string& Name, TKillPoint& Kill, int KeepAt) {
    Files = &Kill;
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName(Name);
    T.UpdateFieldDefs();
    T.UpdateIndexDefs();
    T.RestructureFieldDefs().Add("W", aftInteger, 0, false);
    std::string Log;
    Kill.Arm(KeepAt);
    EXPECT_TRUE(T.RestructureTable(Log)) << Log;
    const int Writes = Kill.Counted();
    Db->Close();
    Files = nullptr;
    return Writes;
  }

  // The entry named Name in the list's one page, decrypted: its first byte
  // in the file.
  std::int64_t EntryNamed(const std::string& Name) {
    const std::vector<std::int32_t> Pages = ListPages();
    EXPECT_EQ(Pages.size(), 1u);
    const std::int64_t Page = PageAt(Pages.front());
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::vector<std::uint8_t> Data(Bytes.begin() + Page + PageHeader, Bytes.begin() + Page + PageSize);
    QXLDecryptBuffer(TaskCipher, Data.data(), static_cast<std::int32_t>(Data.size()), Password);
    for (std::int64_t At = ListHeader; At + ItemSize <= static_cast<std::int64_t>(Data.size()); At += ItemSize)
      if (std::string(reinterpret_cast<const char*>(Data.data() + At + 1), Data[static_cast<std::size_t>(At)]) == Name)
        return Page + PageHeader + At;
    ADD_FAILURE() << "no entry " << Name;
    return -1;
  }

  // The number of fields of each table of File.
  std::map<std::string, std::int32_t> FieldCounts() {
    const std::unique_ptr<TQXLDatabase> Reader = Component();
    Reader->Open();
    std::vector<std::string> Names;
    Reader->Handle()->GetTablesList(Names);
    std::map<std::string, std::int32_t> Counts;
    for (const std::string& Name : Names) {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      Counts[Name] = T.FieldCount();
      T.Close();
    }
    Reader->Close();
    return Counts;
  }
};

TEST_F(RestructureCopyRepair, NeitherTheUnfinishedCopyNorTheTableTakesItsNameUnsaid) {
  const struct {
    const char* What;
    std::string Made;
  } Cases[] = {
      {"made as X, renamed T", "X"},
      {"made as T", "T"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    MakeTable(Case.Made, "T");
    const std::vector<std::uint8_t> Before = BytesOf(File);
    TKillPoint Kill(File);
    const int Writes = Restructure("T", Kill, 0);
    ASSERT_GT(Writes, 100);
    // Killed half way through: the copy has part of the rows, under the
    // restructure's name, after T's entry.
    Store(File, Before);
    Restructure("T", Kill, Writes / 2);
    ASSERT_FALSE(Kill.Kept().empty());
    Store(File, Kill.Kept());
    const std::int64_t At = EntryNamed("T");
    ASSERT_GE(At, 0);
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    for (std::size_t k = 0; k < Garble.size(); ++k) Bytes.at(static_cast<std::size_t>(At) + k) ^= Garble[k];
    Store(File, Bytes);

    const std::string Log = Repair();
    const TLines Lines = LinesOf(Log);
    // P's entry, whose cipher block the overwrite shares, may come back from
    // its definition too.
    std::set<std::string> Defined = qxl::testsupport::TablesGivenBackFromDefinitions(Log);
    Defined.erase("P");
    ASSERT_EQ(Defined.size(), 2u) << Log;
    // Every row of both is there: the table whole, with its two fields, and
    // the copy's rows, with the new one.
    const TTables After = TablesOf(File);
    const std::map<std::string, std::int32_t> Fields = FieldCounts();
    std::string Whole, Copy;
    for (const std::string& Name : Defined) {
      ASSERT_EQ(After.count(Name), 1u) << Name << "\n" << Log;
      (Fields.at(Name) == 2 ? Whole : Copy) = Name;
    }
    ASSERT_FALSE(Whole.empty()) << Log;
    ASSERT_FALSE(Copy.empty()) << Log;
    EXPECT_EQ(After.at(Whole), Case.Made + " x" + std::to_string(TableRows)) << Log;
    const std::string CopyRows = After.at(Copy);
    ASSERT_EQ(CopyRows.rfind(Case.Made + " x", 0), 0u) << CopyRows;
    const std::int32_t Copied = std::stoi(CopyRows.substr(Case.Made.size() + 2));
    ASSERT_GT(Copied, 0) << "killed before the copy held a row";
    ASSERT_LT(Copied, TableRows) << "killed after the copy was whole";
    EXPECT_EQ(After.at("P"), "P x5");
    // One line names the copy as one that may not be finished, the table
    // beside it, and which holds more rows.
    const std::string Said =
        "'" + Whole + "' holds more rows (" + std::to_string(TableRows) + " against " + std::to_string(Copied) + ")";
    std::int32_t Naming = 0;
    for (const std::string& Line : Lines)
      if (Line.rfind("Table '" + Copy + "': ", 0) == 0 &&
          Line.find("restructure may not have ended") != std::string::npos)
        Naming += Line.find("'" + Whole + "'") != std::string::npos && Line.find(Said) != std::string::npos;
    EXPECT_EQ(Naming, 1) << Log;
    // No table takes T with the copy's rows, nor with the table's, unsaid.
    if (After.count("T")) {
      bool SaidOfT = false;
      for (const std::string& Line : Lines)
        SaidOfT = SaidOfT || (Line.find("restructure may not have ended") != std::string::npos &&
                              (Line.rfind("Table 'T': ", 0) == 0 || Line.find("table 'T'") != std::string::npos));
      EXPECT_TRUE(SaidOfT) << Log;
    }
    if (platform::RealFileSystem().Exists(File + ".damaged")) platform::RealFileSystem().Delete(File + ".damaged");
  }
}

}  // namespace
}  // namespace restructurecopyrepair
