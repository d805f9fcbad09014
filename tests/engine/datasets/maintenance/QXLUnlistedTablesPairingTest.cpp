// The repair of a file whose table list lost a page gives back the tables
// that page listed from their files' pages only where which metadata,
// most-updated and locks files belong together is certain. Tables whose
// counters differ (a row more, a row fewer, a row changed since) cannot be
// told apart by their pages: none of them comes back under a made-up name,
// and the log names the pages each kind of their files starts on. What each
// case expects is read from the list before its page was lost.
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
};

class UnlistedTablesPairing : public TableListRepairTest, public ::testing::WithParamInterface<TCountersCase> {};

TEST_P(UnlistedTablesPairing, TablesWhoseCountersDifferAreNamedAndNotPairedByGuess) {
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
  const std::map<std::string, std::int32_t> Starts = MetadataStarts();
  ZeroPage(ListPages()[2]);
  ExpectDamagedListReported();
  const std::string Log = Repair();
  const TLines Lines = LinesOf(Log);
  EXPECT_EQ(Log.find("given back as"), std::string::npos) << Log;
  // The metadata files of F29 to F39, whose entries were on the lost page,
  // are each named.
  const std::string Metadata = "Table list: no entry that could be read names the metadata files that start on pages ";
  const auto Line =
      std::find_if(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(Metadata, 0) == 0; });
  ASSERT_NE(Line, Lines.end()) << Log;
  std::string Pages;
  for (std::int32_t i = 29; i < 40; ++i)
    Pages += (Pages.empty() ? "" : ", ") + std::to_string(Starts.at("F" + std::to_string(i)));
  EXPECT_EQ(*Line, Metadata + Pages + "; their tables were left out.");
  for (const char* Kind : {"most-updated", "locks"})
    EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                            [&](const std::string& L) {
                              return L.rfind(std::string("Table list: no entry that could be read names the ") + Kind +
                                                 " files that start on pages ",
                                             0) == 0 &&
                                     std::count(L.begin(), L.end(), ',') == 10;
                            }),
              1)
        << Kind << "\n"
        << Log;
  EXPECT_EQ(TablesOf(File), Whole(29));
}

INSTANTIATE_TEST_SUITE_P(TableListRepair, UnlistedTablesPairing,
                         ::testing::Values(TCountersCase{"ARowMore",
                                                         [](TQXLTable& T) {
                                                           T.Append();
                                                           T.FieldByName("ID").SetAsInteger(Rows + 1);
                                                           T.FieldByName("Text").SetAsString(RowText("F35", Rows + 1));
                                                           T.Post();
                                                         }},
                                           TCountersCase{"ARowFewer",
                                                         [](TQXLTable& T) {
                                                           T.Last();
                                                           T.Delete();
                                                         }},
                                           TCountersCase{"ARowChanged",
                                                         [](TQXLTable& T) {
                                                           T.First();
                                                           T.Edit();
                                                           T.FieldByName("Text").SetAsString(RowText("F35", 1));
                                                           T.Post();
                                                         }}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
