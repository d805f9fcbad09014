// The record copier on its own: a source that cannot be moved to its next
// record (records reached again by number, each one that cannot be reached
// logged, and an end with an error when none can), failing fields and
// posts with and without IgnoreErrors, and a source field without a field
// object.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "engine/core/QXLRepairText.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/base/FieldKinds.h"
#include "engine/datasets/movers/QXLCopyTableData.h"
#include "tests/engine/datasets/base/RowListDataSet.h"
#include "tests/engine/datasets/movers/MoversFixture.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace {

// Rows whose Id is in BadIds cannot be read by moving on to them; record
// numbers in Unreachable cannot be positioned on either.
class DamagedRows : public RowListDataSet {
public:
  using RowListDataSet::RowListDataSet;
  std::set<std::int32_t> BadIds;
  std::set<std::int64_t> Unreachable;
  std::vector<std::int64_t> Positioned;

  // Each request is recorded before it is checked, so refused numbers show in Positioned too. A
  // number in Unreachable or outside 1 to RecordCount throws. Any other number is reached from the
  // first row, e.g. record 4 by First and MoveBy(3).
  void SetRecNo(std::int64_t Value) override {
    Positioned.push_back(Value);
    if (Unreachable.count(Value) || Value < 1 || Value > RecordCount())
      throw std::runtime_error("record " + std::to_string(Value) + " unreadable");
    // The flag stops GetRecord's BadIds check during these moves, so a row that fails when moved
    // on to can still be reached by its number.
    FPositioning = true;
    First();
    MoveBy(static_cast<std::int32_t>(Value - 1));
    FPositioning = false;
  }

protected:
  // The base read comes first. Only a successful forward read made outside SetRecNo is checked
  // against BadIds.
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) override {
    const TGetResult result = RowListDataSet::GetRecord(Buffer, Mode, DoCheck);
    if (!FPositioning && Mode == gmNext && result == grOK) {
      // The record's first four bytes are read as its Id.
      const std::int32_t value = *reinterpret_cast<const std::int32_t*>(Buffer);
      if (BadIds.count(value)) throw std::runtime_error("page damaged");
    }
    return result;
  }

private:
  bool FPositioning = false;
};

// Rows 1 to Count, row i named R<i> with amount i, e.g. Numbered(2) gives R1 with 1.0 and R2 with
// 2.0.
std::vector<Row> Numbered(std::int32_t Count) {
  std::vector<Row> rows;
  for (std::int32_t i = 1; i <= Count; ++i) rows.push_back({i, "R" + std::to_string(i), i * 1.0, 0});
  return rows;
}

// The ids of the rows, in any order (an inserted row goes before the current one).
std::set<std::int32_t> IdsOf(const RowListDataSet& Rows) {
  std::set<std::int32_t> ids;
  // A row without an Id counts as 0.
  for (const Row& R : Rows.Rows) ids.insert(R.Id.value_or(0));
  return ids;
}

class CopyTableDataTest : public qxl::testsupport::MoversFixture {
protected:
  // A table Copy of Id integer, Name of type NameType, Amount double.
  std::unique_ptr<TQXLTable> Target(TQXLAdvancedFieldType NameType = aftString) {
    std::unique_ptr<TQXLTable> T = NewTable("Copy");
    T->AdvFieldDefs().Add("Id", aftInteger, 0, false);
    // Only a string Name is given a size (20); other types get 0.
    T->AdvFieldDefs().Add("Name", NameType, NameType == aftString ? 20 : 0, false);
    T->AdvFieldDefs().Add("Amount", aftDouble, 0, false);
    T->CreateTable();
    T->Open();
    return T;
  }
  static std::vector<std::int32_t> Ids(TQXLTable& T) { return Forward(T, "Id"); }
};

// Traced cases: with 4 rows and id 3 failing on a move, record 3 is still reached by number, so
// all four are copied and nothing is logged. With record 3 also unreachable, it is logged as
// skipped and 4 and 5 follow, with a false answer. With records 2 and 3 both unreachable out of 3,
// each is logged, then the end error. It is raised as CopyPositionCode unless IgnoreErrors, which
// only logs it.
TEST_F(CopyTableDataTest, ASourceThatCannotMoveOnIsReachedByNumberOrEndsWithAnError) {
  struct Case {
    const char* Title;
    std::int32_t Rows;
    std::set<std::int32_t> BadIds;
    std::set<std::int64_t> Unreachable;
    bool IgnoreErrors;
    std::int32_t Code;
    bool Answer;
    std::vector<std::int32_t> Copied;
    std::string Log;
  };
  const std::vector<Case> Cases{
      {"the failed record is reached again", 4, {3}, {}, false, 0, true, {1, 2, 3, 4}, ""},
      {"one record skipped", 5, {3}, {3}, false, 0, false, {1, 2, 4, 5}, "Record #3 corrupted and skipped.\r\n"},
      {"no later record, raised", 3, {2}, {2, 3}, false, CopyPositionCode, false, {1},
       "Record #2 corrupted and skipped.\r\nRecord #3 corrupted and skipped.\r\n"
       "Error copying table \"unknown\". No record after record #3 can be reached: page damaged\r\n"},
      {"no later record, logged", 3, {2}, {2, 3}, true, 0, false, {1},
       "Record #2 corrupted and skipped.\r\nRecord #3 corrupted and skipped.\r\n"
       "Error copying table \"unknown\". No record after record #3 can be reached: page damaged\r\n"},
      {"the last record cannot be moved to", 2, {2}, {2}, true, 0, false, {1},
       "Record #2 corrupted and skipped.\r\n"
       "Error copying table \"unknown\". No record after record #2 can be reached: page damaged\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Title);
    DamagedRows Source(Numbered(C.Rows));
    Source.BadIds = C.BadIds;
    Source.Unreachable = C.Unreachable;
    Source.Open();
    std::unique_ptr<TQXLTable> Dest = Target();
    TQXLRepairLog Log;
    bool Continue = true;
    bool Answer = true;
    // Answer keeps its starting true when the call raises, so it is compared only in cases whose
    // Code is 0.
    EXPECT_EQ(NativeCodeOf([&] {
                // With no table given as the first argument, the log lines name the table
                // "unknown".
                Answer = CopyTableData(nullptr, Source, *Dest, Log, Continue, C.IgnoreErrors, false, nullptr, 0, 100);
              }),
              C.Code);
    if (!C.Code) {
      EXPECT_EQ(Answer, C.Answer);
    }
    EXPECT_EQ(Log.Text(), C.Log);
    EXPECT_EQ(Ids(*Dest), C.Copied);
    EXPECT_EQ(Dest->State(), dsBrowse);
    Dest->Close();
    Dest->DeleteTable();
  }
}

TEST_F(CopyTableDataTest, FieldAndPostFailuresAreLoggedAndRaisedUnlessIgnored) {
  const std::string FieldLine =
      "Error copying table \"Copy\". Record #%d, field 'Name' was copied with Null value due to error: ";
  for (const bool Ignore : {true, false}) {
    SCOPED_TRACE(Ignore ? "ignored" : "raised");
    RowListDataSet Source(Numbered(2));
    Source.Open();
    // Names are text; the target keeps integers there.
    std::unique_ptr<TQXLTable> Dest = Target(aftInteger);
    TQXLRepairLog Log;
    bool Continue = true;
    bool Answer = true;
    bool Raised = false;
    try {
      // Passing Dest as the first argument makes the log name the table "Copy".
      Answer = CopyTableData(Dest.get(), Source, *Dest, Log, Continue, Ignore, false, nullptr, 0, 100);
    } catch (const std::exception&) {
      Raised = true;
    }
    EXPECT_EQ(Raised, !Ignore);
    if (Ignore) {
      EXPECT_FALSE(Answer);
      // Both records arrive, their names as NULL.
      EXPECT_EQ(Rows(*Dest), (std::vector<std::string>{"Id=1|Name=-|Amount=1", "Id=2|Name=-|Amount=2"}));
      EXPECT_EQ(Log.Text().find(platform::Format(FieldLine, 1)), 0u) << Log.Text();
      EXPECT_NE(Log.Text().find(platform::Format(FieldLine, 2)), std::string::npos) << Log.Text();
    } else {
      // Raised, the copy stops at record 1's field failure: nothing is stored and record 2 is
      // never logged.
      EXPECT_TRUE(Dest->IsEmpty());
      EXPECT_EQ(Log.Text().find(platform::Format(FieldLine, 1)), 0u) << Log.Text();
      EXPECT_EQ(Log.Text().find("Record #2"), std::string::npos) << Log.Text();
    }
    EXPECT_EQ(Dest->State(), dsBrowse);
    Dest->Close();
    Dest->DeleteTable();
  }

  // A destination that refuses a post.
  RowListDataSet Source(Numbered(3));
  Source.Open();
  RowListDataSet Dest;
  Dest.Open();
  // One refused post: record 1 is logged as not imported and records 2 and 3 still arrive. Its log
  // line ends with an empty line.
  Dest.FailPosts = 1;
  TQXLRepairLog Log;
  bool Continue = true;
  EXPECT_FALSE(CopyTableData(nullptr, Source, Dest, Log, Continue, true, false, nullptr, 0, 100));
  EXPECT_EQ(Log.Text(), "Error copying table \"unknown\". Record #1 was not imported due to error: post refused\r\n\r\n");
  EXPECT_EQ(IdsOf(Dest), (std::set<std::int32_t>{2, 3}));
  Dest.FailPosts = 1;
  Log.Clear();
  // Without IgnoreErrors the refused post's error leaves the copy. Dest is back in browse with its
  // two earlier rows, so this run added none.
  EXPECT_THROW(CopyTableData(nullptr, Source, Dest, Log, Continue, false, false, nullptr, 0, 100), std::runtime_error);
  EXPECT_EQ(Dest.State(), dsBrowse);
  EXPECT_EQ(Dest.Rows.size(), 2u);
}

TEST_F(CopyTableDataTest, ASourceFieldWithoutAFieldObjectIsReportedAsUnsupported) {
  RowListDataSet Source(Numbered(2));
  // Field objects for Id and Amount only: Name has none.
  std::unique_ptr<TField> Id = CreateField(ftInteger);
  Id->FieldName = "Id";
  Id->SetDataSet(&Source);
  std::unique_ptr<TField> Amount = CreateField(ftFloat);
  Amount->FieldName = "Amount";
  Amount->SetDataSet(&Source);
  Source.Open();
  RowListDataSet Dest;
  Dest.Open();
  const std::string Line = "Cannot copy field 'Name' of table \"unknown\". The field's data type is not supported.";
  TQXLRepairLog Log;
  bool Continue = true;
  // Without IgnoreErrors the unsupported field is logged and raised before any row is copied.
  EXPECT_EQ(NativeCodeOf([&] { CopyTableData(nullptr, Source, Dest, Log, Continue, false, false, nullptr, 0, 100); }),
            CopyFieldTypeCode);
  EXPECT_EQ(Log.Text(), Line + "\r\n");
  EXPECT_TRUE(Dest.Rows.empty());
  Log.Clear();
  // With IgnoreErrors the same line is logged again and both rows are copied, their Name left
  // unset.
  EXPECT_FALSE(CopyTableData(nullptr, Source, Dest, Log, Continue, true, false, nullptr, 0, 100));
  EXPECT_EQ(Log.Text(), Line + "\r\n" + Line + "\r\n");
  EXPECT_EQ(IdsOf(Dest), (std::set<std::int32_t>{1, 2}));
  for (const Row& R : Dest.Rows) {
    EXPECT_EQ(R.Amount, R.Id.value() * 1.0);
    EXPECT_FALSE(R.Name.has_value());
  }
  Source.Close();
}

}  // namespace
