// The repair of a file whose table list lost a page gives back the tables
// that page listed from their definitions, under the names their
// definitions keep, each with its own rows. Their counters come from a
// left-over most-updated file only where exactly one fits the table (one
// counter a field, the record count its rows) and fits no other table: one
// table whose row count changed since (a row more, a row fewer) takes its
// own, while tables whose counters cannot be told apart (the same row
// counts) have theirs made anew from their rows. What each case expects is
// read from the list before its page was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

struct TCountersCase {
  const char* Name;
  std::function<void(TQXLTable&)> Change;
  // F35's rows afterwards, as TablesOf gives them; whether its counters can
  // be told from the other tables'.
  const char* Rows;
  bool OwnCounters;
};

class UnlistedTablesPairing : public TableListRepairTest, public ::testing::WithParamInterface<TCountersCase> {};

TEST_P(UnlistedTablesPairing, TablesWhoseCountersDifferComeBackWithTheirOwnRowsAndCountersOnlyWhereCertain) {
  MakeFile(40);
  {
    const std::unique_ptr<TQXLDatabase> Changer = Component();
    Changer->Open();
    TQXLTable T;
    T.SetDatabaseName(Changer->DatabaseName());
    T.SetTableName("F35");
    T.Open();
    GetParam().Change(T);
    T.Close();
    Changer->Close();
  }
  ZeroPage(ListPages()[2]);
  ExpectDamagedListReported();
  const std::string Log = Repair();
  const TLines Lines = LinesOf(Log);
  EXPECT_EQ(Log.find("Unlisted_Table_"), std::string::npos) << Log;
  // F29 to F39, whose entries were on the lost page, each come back under
  // its own name with its own rows.
  TTables Expected = Whole(40);
  Expected["F35"] = GetParam().Rows;
  EXPECT_EQ(TablesOf(File), Expected) << Log;
  std::int32_t Anew = 0;
  for (std::int32_t i = 29; i < 40; ++i) {
    const std::string Name = "F" + std::to_string(i);
    const bool Own = Name == "F35" && GetParam().OwnCounters;
    const std::string Taken = "Table '" + Name + "': its counters were taken from its most-updated file on page ";
    EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(Taken, 0) == 0; }),
              Own ? 1 : 0)
        << Name << "\n"
        << Log;
    const std::string Made = "Table '" + Name +
                             "': no most-updated file left over is certainly its own; its counters were made anew from "
                             "its rows; keys of rows deleted before the damage may be given again.";
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(), Made), Own ? 0 : 1) << Name << "\n" << Log;
    Anew += Own ? 0 : 1;
  }
  // The most-updated files no table took are named, one page each.
  EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                          [&](const std::string& L) {
                            return L.rfind(
                                       "Table list: no entry that could be read names the most-updated files that "
                                       "start on pages ",
                                       0) == 0 &&
                                   std::count(L.begin(), L.end(), ',') == Anew;
                          }),
            1)
      << Log;
}

INSTANTIATE_TEST_SUITE_P(TableListRepair, UnlistedTablesPairing,
                         ::testing::Values(TCountersCase{"ARowMore",
                                                         [](TQXLTable& T) {
                                                           T.Append();
                                                           T.FieldByName("ID").SetAsInteger(Rows + 1);
                                                           T.FieldByName("Text").SetAsString(RowText("F35", Rows + 1));
                                                           T.Post();
                                                         },
                                                         "F35 x31", true},
                                           TCountersCase{"ARowFewer",
                                                         [](TQXLTable& T) {
                                                           T.Last();
                                                           T.Delete();
                                                         },
                                                         "F35 x29", true},
                                           TCountersCase{"ARowChanged",
                                                         [](TQXLTable& T) {
                                                           T.First();
                                                           T.Edit();
                                                           T.FieldByName("Text").SetAsString(RowText("F35", 1));
                                                           T.Post();
                                                         },
                                                         "F35 x30", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
