// The searches a statement runs on a table's cursor read the records they
// find into the record their caller gives: a subquery's comparison with
// its rows (a condition on one field) and a join's key seek of its inner
// table. Each case runs on a second buffer of an in-memory table, with the
// SQL layer's expressions, and must find that buffer's record while the
// cursor's current record keeps every byte it had.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLDatabaseDataList.h"
#include "engine/core/abstract/QXLOwnedRecord.h"
#include "engine/core/search/QXLKeySeek.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/nodes/QXLDataOperator.h"
#include "engine/storage/memory/QXLMemoryDatabaseData.h"

namespace qxl {
namespace {

class SearchGivenRecordTest;

struct SearchGivenRecordCase {
  const char* Name;
  // Runs the search on Other and answers what it found there.
  std::function<std::string(SearchGivenRecordTest&, std::uint8_t* Other)> Run;
  const char* Expected;
};

void PrintTo(const SearchGivenRecordCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SearchGivenRecordTest : public ::testing::TestWithParam<SearchGivenRecordCase> {
public:
  static constexpr std::int32_t Id = 0, Group = 1;

  TQXLLocalCursor Cursor;

  std::string IdIn(const std::uint8_t* Record) {
    TQXLVariant v;
    Cursor.GetFieldValue(v, Id, false, Record);
    return v.IsNull() ? "NULL" : std::to_string(v.GetAsInteger());
  }

  std::string AnyMatch(TQXLDataOperator Operator, std::int32_t Value, std::uint8_t* Record) {
    TQXLVariant v;
    v.SetAsInteger(Value);
    const bool found = Cursor.IsAnyRecordMatchCondition("ID", Operator, v, Record);
    return std::to_string(found) + " " + IdIn(Record);
  }

  // The IDs a key seek of Group finds, each read into Record.
  std::string SeekGroup(std::int32_t Key, std::uint8_t* Record) {
    Cursor.SetIndexName("ByGroup");
    TQXLKeySeek seek(Cursor, 1);
    TQXLVariant v;
    v.SetAsInteger(Key);
    Cursor.SetFieldValue(v, Group, true, seek.Key());
    std::string ids;
    for (bool found = seek.First(Record); found; found = seek.Next(Record)) ids += IdIn(Record) + " ";
    return ids;
  }

protected:
  SearchGivenRecordTest() { RegisterSQLExpressions(); }
  ~SearchGivenRecordTest() override {
    Cursor.CloseTable();
    UnregisterSQLExpressions();
  }

  void SetUp() override {
    Databases.Add(std::make_unique<TQXLMemoryDatabaseData>());
    Session.FDatabaseName = "MEMORY";
    Session.SetConnected(true);
    Cursor.SetSession(&Session);
    Cursor.SetTableName("Items");
    CreateTable();
    Cursor.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    Cursor.AllocateCurrentRecord();
    // Three groups of IDs; the current record is ID 2 when the cases run.
    for (const auto& [id, group] : {std::pair{1, 10}, {2, 20}, {3, 10}, {4, 30}, {5, 10}}) Insert(id, group);
    Cursor.SetIndexName("");
    Cursor.InternalFirst();
    ASSERT_EQ(Cursor.GetRecordBuffer(grmNext), grrOK);
    ASSERT_EQ(Cursor.GetRecordBuffer(grmNext), grrOK);
    ASSERT_EQ(IdIn(Cursor.CurrentRecord()), "2");
  }

  TQXLDatabaseDataList Databases;
  TQXLLocalSession Session{Databases};

private:
  void CreateTable() {
    TQXLFieldDefs fields;
    for (const char* name : {"ID", "Grp"}) {
      TQXLFieldDef* f = fields.AddCreated();
      f->Name = name;
      f->SetFieldDefDataType(aftInteger, 0);
    }
    TQXLIndexDefs indexes;
    TQXLIndexDef* ix = indexes.AddCreated();
    ix->Name = "ByGroup";
    ix->AssignByNames({"Grp"}, {"ASC"}, {"CASE"});
    TQXLConstraintDefs constraints;
    Cursor.CreateTable(fields, indexes, constraints);
  }

  void Insert(std::int32_t IdValue, std::int32_t GroupValue) {
    std::uint8_t* r = Cursor.CurrentRecord();
    Cursor.InternalInitRecord(r, true);
    Cursor.SetFieldData(Id, &IdValue, r);
    Cursor.SetFieldData(Group, &GroupValue, r);
    Cursor.InternalPost(true);
    ASSERT_EQ(Cursor.ErrorCode(), 0);
  }
};

using GivenS = SearchGivenRecordTest;

const SearchGivenRecordCase SearchGivenRecordCases[] = {
    {"AConditionMet", [](GivenS& T, std::uint8_t* Other) { return T.AnyMatch(doGT, 3, Other); }, "1 4"},
    {"AConditionNotMet", [](GivenS& T, std::uint8_t* Other) { return T.AnyMatch(doGT, 9, Other); }, "0 NULL"},
    {"AKeySeekOfSeveralRecords", [](GivenS& T, std::uint8_t* Other) { return T.SeekGroup(10, Other); }, "1 3 5 "},
    {"AKeySeekOfNone", [](GivenS& T, std::uint8_t* Other) { return T.SeekGroup(40, Other) + T.IdIn(Other); },
     "NULL"},
};

TEST_P(SearchGivenRecordTest, FindsIntoTheGivenRecordAndLeavesTheCurrentOneAlone) {
  const auto size = static_cast<std::size_t>(Cursor.Layout().RecordBufferSize);
  const std::vector<std::uint8_t> before(Cursor.CurrentRecord(), Cursor.CurrentRecord() + size);
  {
    const TQXLOwnedRecord other(Cursor);
    Cursor.InternalInitRecord(other.Get(), false);
    EXPECT_EQ(GetParam().Run(*this, other.Get()), GetParam().Expected);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(Cursor.CurrentRecord(), Cursor.CurrentRecord() + size), before)
      << "the current record changed";
}

INSTANTIATE_TEST_SUITE_P(LocalCursor, SearchGivenRecordTest, ::testing::ValuesIn(SearchGivenRecordCases),
                         [](const ::testing::TestParamInfo<SearchGivenRecordCase>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace qxl
