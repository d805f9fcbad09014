// The index manager: opening and closing index objects, building and
// dropping, temporary indexes on demand and their resynchronisation, record
// changes through every index, and navigation from a vanished record.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/core/abstract/AbstractTableFixture.h"

using namespace qxl;

namespace {

// The fixture gives three indexes, I1, I2 and I3, each on one of the three fields, and each test
// reads back the calls that the fake index layer logged.
class IndexManagerTest : public AbstractTableFixture {
protected:
  void SetUp() override {
    AddField("Name", aftString, 10);
    AddField("Names", aftString, 10);
    AddField("N", aftInteger);
    AddIndex("I1", {"Name"});
    AddIndex("I2", {"Names"});
    AddIndex("I3", {"N"}, true);
    Create();
  }
  TQXLBaseIndexManager& Manager() { return *Table->IndexManager(); }
  TQXLIndexDefs& Defs() { return Manager().IndexDefs(); }
  std::int32_t ID(std::int32_t i) { return Defs().GetIndexDef(i)->ObjectID; }
  // Returns the TableState of every index definition in order, so a test can see which states
  // moved.
  std::vector<std::int32_t> States() {
    std::vector<std::int32_t> s;
    for (std::int32_t i = 0; i < Defs().Count(); ++i) s.push_back(Defs().GetIndexDef(i)->TableState);
    return s;
  }
  // Counts the log entries that are exactly equal to the given text, such as "Open I1".
  std::int32_t Count(const std::string& Call) {
    auto& calls = Table->Indexes.Log.Calls;
    return static_cast<std::int32_t>(std::count(calls.begin(), calls.end(), Call));
  }
};

}  // namespace

TEST_F(IndexManagerTest, OpenTwiceGivesOneObjectAndCloseForgetsIt) {
  TQXLIndex* first = Manager().OpenIndex(ID(0));
  // A second open of the same index returns the same object without a second "Open" call being
  // logged.
  EXPECT_EQ(Manager().OpenIndex(ID(0)), first);
  EXPECT_EQ(Manager().OpenIndexCount(), 1);
  Manager().CloseIndex(ID(0));
  EXPECT_EQ(Manager().FindOpenIndex(ID(0)), nullptr);
  EXPECT_EQ(Count("Open I1"), 1);
  Manager().OpenIndex(ID(0));
  // After closing, opening the index again reaches the index layer a second time.
  EXPECT_EQ(Count("Open I1"), 2);
  // An object ID that matches no definition raises 20018, both when opening and when dropping.
  EXPECT_EQ(NativeCodeOf([&] { Manager().OpenIndex(4242); }), 20018);
  EXPECT_EQ(NativeCodeOf([&] { Manager().DropIndex(0, 4242); }), 20018);
}

TEST_F(IndexManagerTest, EmptyAndDropLeaveTheIndexClosed) {
  // Emptying opens nothing that stays open afterwards.
  Manager().EmptyIndex(0, ID(1));
  EXPECT_EQ(Count("Empty I2"), 1);
  EXPECT_EQ(Manager().OpenIndexCount(), 0);
  const std::int32_t id = ID(1);
  Manager().DropIndex(0, id);
  EXPECT_EQ(Count("Drop I2"), 1);
  EXPECT_EQ(Manager().OpenIndexCount(), 0);
  EXPECT_EQ(Defs().GetIndexDefByObjectId(id), nullptr);
  // Removes every remaining definition, leaving none.
  Manager().DropAllIndexes(-2);
  EXPECT_EQ(Defs().Count(), 0);
}

TEST_F(IndexManagerTest, EveryRecordChangeMovesEachIndexStateByOne) {
  std::int32_t one = 1;
  // Inserts a record with only N set; the two string fields stay NULL.
  Insert({nullptr, nullptr, &one});
  EXPECT_EQ(States(), (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_EQ(Count("Insert I3"), 1);
  // The index's new root page reaches the stored definition.
  EXPECT_EQ(Defs().GetIndexDef(2)->RootPageNo, 0);

  // Updating with true leaves every state as it was, while updating with false moves each state by
  // one.
  Manager().UpdateRecord(&Cursor, Cursor.CurrentRecord(), true);
  EXPECT_EQ(States(), (std::vector<std::int32_t>{1, 1, 1}));
  Manager().UpdateRecord(&Cursor, Cursor.CurrentRecord(), false);
  EXPECT_EQ(States(), (std::vector<std::int32_t>{2, 2, 2}));

  // The second insert moves every state to 3.
  Insert({nullptr, nullptr, &one});
  EXPECT_EQ(States(), (std::vector<std::int32_t>{3, 3, 3}));
  TQXLPageItemID gone = Cursor.CurrentRecordID();
  Table->Records()->DeleteRecord(0, gone);  // another cursor deleted it
  Manager().DeleteRecord(&Cursor, Cursor.CurrentRecord());
  // The record was already gone, so the manager's delete moves no state and sends no delete to the
  // index layer.
  EXPECT_EQ(States(), (std::vector<std::int32_t>{3, 3, 3}));
  EXPECT_EQ(Count("Delete I1"), 0);
}

TEST_F(IndexManagerTest, FindOrCreateMakesAUniquelyNamedTemporaryIndexOnlyWhenNeeded) {
  bool created = true;
  // An existing index whose columns match the request is returned rather than a new one built.
  EXPECT_EQ(Manager().FindOrCreateIndex(&Cursor, {"Name"}, {"ASC"}, {"CASE"}, created), ID(0));
  EXPECT_FALSE(created);
  EXPECT_EQ(Defs().Count(), 3);

  // No existing index covers N descending then Name, so a temporary index is built.
  const std::int32_t id = Manager().FindOrCreateIndex(&Cursor, {"N", "Name"}, {"DESC", "ASC"}, {"CASE", "CASE"}, created);
  EXPECT_TRUE(created);
  const TQXLIndexDef* temp = Defs().GetIndexDefByObjectId(id);
  ASSERT_NE(temp, nullptr);
  EXPECT_TRUE(temp->Temporary);
  EXPECT_EQ(temp->Name.rfind("TEMPORARY_INDEX_", 0), 0u);
  // The test pins the name's length to the 16-character prefix plus 38 more characters.
  EXPECT_EQ(temp->Name.size(), 16u + 38u);
  EXPECT_EQ(temp->SessionID, 0);
  EXPECT_EQ(temp->RootPageNo, 100);  // what the build wrote back
  // The build leaves the temporary index closed.
  EXPECT_EQ(Manager().OpenIndexCount(), 0);

  std::int32_t again = Manager().FindOrCreateIndex(&Cursor, {"N", "Name"}, {"DESC", "ASC"}, {"CASE", "CASE"}, created);
  EXPECT_EQ(again, id);
  EXPECT_FALSE(created);
  // Dropping the temporary indexes returns the definition count to the three from the fixture.
  Manager().DropTemporaryIndexes(0);
  EXPECT_EQ(Defs().Count(), 3);
}

TEST_F(IndexManagerTest, AFailedBuildLeavesNoDefinition) {
  // The fake index layer now throws on create, and the definition added for the build must then be
  // removed.
  Table->Indexes.Log.FailCreate = true;
  bool created = false;
  EXPECT_THROW(Manager().FindOrCreateIndex(&Cursor, {"N"}, {"DESC"}, {"CASE"}, created), std::runtime_error);
  EXPECT_EQ(Defs().Count(), 3);
  // A manager built with null collaborators cannot build an index; it raises 10433 and keeps no
  // definition.
  TQXLBaseIndexManager bare(Table, nullptr, nullptr);
  TQXLIndexDef def;
  def.Name = "X";
  EXPECT_EQ(NativeCodeOf([&] { bare.CreateIndex(&Cursor, def); }), 10433);
  EXPECT_EQ(bare.IndexDefs().Count(), 0);
}

TEST_F(IndexManagerTest, LaggingTemporaryIndexesAreRebuiltOnce) {
  bool created = false;
  Manager().FindOrCreateIndex(&Cursor, {"N"}, {"DESC"}, {"CASE"}, created);
  // The insert passes through the manager, so the temporary index stays in step and the next
  // synchronisation finds nothing to do.
  Insert({nullptr, nullptr, nullptr});  // moves every definition and the table together
  bool changed = true;
  Manager().SynchronizeTemporaryIndexes(&Cursor, changed);
  EXPECT_FALSE(changed);
  // A change that did not pass through here (another process, a rollback).
  TQXLPageItemID id = Cursor.CurrentRecordID();
  // Deleting through the record store alone moves the table but not the index, so the next
  // synchronisation rebuilds the index.
  Table->Records()->DeleteRecord(0, id);
  Manager().SynchronizeTemporaryIndexes(&Cursor, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Table->Indexes.Log.Rebuilds, 1);
  // After the rebuild the index is in step, so a further synchronisation rebuilds nothing.
  Manager().SynchronizeTemporaryIndexes(&Cursor, changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Table->Indexes.Log.Rebuilds, 1);
}

TEST_F(IndexManagerTest, NavigationFromAVanishedRecordAsksForTheClosest) {
  std::int32_t n = 5;
  // Both records hold the same N, so they are neighbours in I3.
  const TQXLPageItemID kept = Insert({nullptr, nullptr, &n});
  TQXLPageItemID gone = Insert({nullptr, nullptr, &n});
  Table->Records()->DeleteRecord(0, gone);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(Cursor.Layout().RecordSize));
  TQXLNavigationInfo nav;
  nav.GetRecordMode = grmNext;
  nav.IndexID = ID(2);
  nav.RecordBuffer = buffer.data();
  nav.RecordID = gone;
  // Three reads follow: from the vanished record, from the kept one, and from the vanished one
  // again with FirstPosition set. The counts below show that only the first asks I3 for the
  // closest entry, while the other two take a step.
  Manager().GetRecordBuffer(0, nav, nullptr, 0);
  nav.RecordID = kept;
  Manager().GetRecordBuffer(0, nav, nullptr, 0);
  nav.RecordID = gone;
  nav.FirstPosition = true;
  Manager().GetRecordBuffer(0, nav, nullptr, 0);
  EXPECT_EQ(Count("Closest I3"), 1);
  EXPECT_EQ(Count("Step I3"), 2);
}

TEST_F(IndexManagerTest, RenameFieldTouchesOnlyEqualNames) {
  Defs().GetIndexDef(0)->GetIndexColumn(0).FieldName = "NAME";
  // "NAME" matches "Name" without regard to case and is renamed, while "Names" is a different name
  // and is left as it is.
  Manager().RenameField("Name", "Title");
  EXPECT_EQ(Defs().GetIndexDef(0)->GetIndexColumn(0).FieldName, "Title");
  EXPECT_EQ(Defs().GetIndexDef(1)->GetIndexColumn(0).FieldName, "Names");
}
