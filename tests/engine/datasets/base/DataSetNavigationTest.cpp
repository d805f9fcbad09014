// The dataset base over a row list whose ring of buffers is smaller than the
// list: navigation both ways, the ring's contents, bookmarks, refresh.
#include <gtest/gtest.h>

#include "engine/datasets/base/DatabaseError.h"
#include "tests/engine/datasets/base/RowListDataSet.h"

using namespace qxl;

namespace {

// Builds one row per letter: Id counts from 1, Name is the letter and the third value is i * 1.5,
// so "abc" gives (1, "a", 0), (2, "b", 1.5) and (3, "c", 3).
std::vector<Row> Letters(const char* Names) {
  std::vector<Row> rows;
  for (std::int32_t i = 0; Names[i]; ++i) rows.push_back(Row{i + 1, std::string(1, Names[i]), i * 1.5});
  return rows;
}

// Reads the current record's Name, so every check below looks at the record the cursor stands on.
std::string Name(TDataSet& ds) { return ds.FieldByName("Name").AsString(); }

}  // namespace

TEST(DataSetNavigation, WalksBothWaysThroughARingSmallerThanTheRows) {
  RowListDataSet ds(Letters("abcdefg"));
  // Three buffers for seven rows force the ring to scroll. Ring prints the buffered records with
  // the current one in brackets, so the walk must end on "e f [g]": the last three rows, with g
  // current.
  ds.SetBufferCount(3);
  ds.Open();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.Ring(), "[a] b c");
  std::string seen;
  while (!ds.Eof()) {
    seen += Name(ds);
    ds.Next();
  }
  EXPECT_EQ(seen, "abcdefg");
  EXPECT_EQ(Name(ds), "g");
  EXPECT_EQ(ds.Ring(), "e f [g]");
  seen.clear();
  while (!ds.Bof()) {
    seen += Name(ds);
    ds.Prior();
  }
  EXPECT_EQ(seen, "gfedcba");
  EXPECT_EQ(ds.Ring(), "[a] b c");
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_FALSE(ds.Bof());
  EXPECT_EQ(ds.Ring(), "e f [g]");
  // MoveBy returns the distance actually moved. From g, -4 lands on c; from c, +10 can only go 4
  // rows to g, and it then sets Eof.
  EXPECT_EQ(ds.MoveBy(-4), -4);
  EXPECT_EQ(Name(ds), "c");
  EXPECT_EQ(ds.MoveBy(10), 4);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.BufferedRecordCount(), 3);
}

TEST(DataSetNavigation, AnEmptyDatasetHasNoRecordToRead) {
  RowListDataSet ds;
  ds.Open();
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.FieldByName("Id").IsNull());
  EXPECT_TRUE(ds.FieldByName("Name").IsNull());
  // Without a record there is nothing to mark, so the bookmark is empty; Next and Prior are
  // no-ops, while Delete raises.
  EXPECT_TRUE(ds.GetBookmark().empty());
  ds.Next();
  ds.Prior();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST(DataSetNavigation, BookmarksReturnToTheirRecordAndCompareByOrder) {
  RowListDataSet ds(Letters("abcdef"));
  ds.SetBufferCount(2);
  ds.Open();
  ds.MoveBy(3);
  const TBookmark d = ds.GetBookmark();
  ds.First();
  const TBookmark a = ds.GetBookmark();
  ds.GotoBookmark(d);
  EXPECT_EQ(Name(ds), "d");
  EXPECT_TRUE(ds.BookmarkValid(d));
  struct Case {
    TBookmark First, Second;
    int Sign;
  };
  // Bookmarks compare by row order, and an empty bookmark sorts after every real one: (d, empty)
  // is negative and (empty, d) positive. Only the sign is checked, through (r > 0) - (r < 0).
  const Case cases[] = {{a, d, -1}, {d, a, 1}, {d, d, 0}, {d, {}, -1}, {{}, d, 1}, {{}, {}, 0}};
  for (const Case& c : cases) {
    const std::int32_t r = ds.CompareBookmarks(c.First, c.Second);
    EXPECT_EQ((r > 0) - (r < 0), c.Sign);
  }
  // Deleting d moves the cursor to e, the row that took its place; d's bookmark then fails
  // BookmarkValid and GotoBookmark raises.
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(d));
  EXPECT_EQ(Name(ds), "e");
  EXPECT_THROW(ds.GotoBookmark(d), EDatabaseError);
}

TEST(DataSetNavigation, ARecordReachedByBookmarkOrSearchStandsInTheMiddleOfTheRing) {
  RowListDataSet ds(Letters("abcdefg"));
  ds.SetBufferCount(3);
  ds.Open();
  ds.MoveBy(3);
  const TBookmark d = ds.GetBookmark();
  ds.Last();
  ds.GotoBookmark(d);
  // A jump by bookmark or Locate fills the ring around its target, one row either side: "c [d] e".
  // At the first row there is nothing before it, so "[a] b c".
  EXPECT_EQ(ds.Ring(), "c [d] e");
  EXPECT_TRUE(ds.Locate("Name", {Variant("f")}, {}));
  EXPECT_EQ(ds.Ring(), "e [f] g");
  EXPECT_TRUE(ds.Locate("Name", {Variant("a")}, {}));
  EXPECT_EQ(ds.Ring(), "[a] b c");
  // Next moves the bracket inside the ring until it reaches the end; the third Next scrolls the
  // ring to "b c [d]". Reaching a by Prior does not set Bof; only the Prior after it does.
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.Ring(), "a b [c]");
  ds.Next();
  EXPECT_EQ(ds.Ring(), "b c [d]");
  ds.Prior();
  ds.Prior();
  ds.Prior();
  EXPECT_EQ(ds.Ring(), "[a] b c");
  EXPECT_FALSE(ds.Bof());
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
}

TEST(DataSetNavigation, RefreshShowsChangesMadeBehindTheDataset) {
  RowListDataSet ds(Letters("abc"));
  ds.Open();
  ds.Next();
  // The current record stays buffered, so a change to Rows shows only after Refresh. When b's row
  // is erased, Refresh lands on c, which took its place.
  ds.Rows[1].Name = "B";
  EXPECT_EQ(Name(ds), "b");
  ds.Refresh();
  EXPECT_EQ(Name(ds), "B");
  ds.Rows.erase(ds.Rows.begin() + 1);
  ds.Refresh();
  EXPECT_EQ(Name(ds), "c");
}

TEST(DataSetNavigation, ClosedDatasetsRefuseNavigation) {
  RowListDataSet ds(Letters("ab"));
  EXPECT_THROW(ds.First(), EDatabaseError);
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  ds.Open();
  ds.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);  // the fields it made are gone
  EXPECT_THROW(ds.FieldByName("Id"), EDatabaseError);
}

// An open that reads nothing leaves the first read to the caller's First,
// which sees the view as it stands then: a read made at the open would be
// lost (or, with a filter set later, show rows the view no longer has).
TEST(DataSetNavigation, AnUnreadOpenReadsNothingUntilFirst) {
  RowListDataSet ds(Letters("abcde"));
  ds.SetBufferCount(3);
  int Opens = 0;
  ds.AfterOpen = [&](TDataSet&) { ++Opens; };
  // OpenUnread runs AfterOpen once but fetches nothing, so the dataset reads as both Bof and Eof
  // with null fields. The erase before First is seen, and the ring starts at b.
  ds.OpenUnread();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(Opens, 1);
  EXPECT_EQ(ds.Fetches, 0);
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.BufferedRecordCount(), 0);
  EXPECT_TRUE(ds.FieldByName("Name").IsNull());
  ds.Rows.erase(ds.Rows.begin());
  ds.First();
  EXPECT_GT(ds.Fetches, 0);
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.Ring(), "[b] c d");
  ds.Next();
  // On an open dataset it changes nothing.
  const std::int32_t Fetched = ds.Fetches;
  // Calling it on an open dataset leaves the open count, the fetches and the position as they
  // were.
  ds.OpenUnread();
  EXPECT_EQ(Opens, 1);
  EXPECT_EQ(ds.Fetches, Fetched);
  EXPECT_EQ(Name(ds), "c");
}
