// The engine dataset through a table component on a database file: rows
// made, browsed both ways through a ring of buffers smaller than the table,
// edited, posted, cancelled and deleted with the events in their order;
// bookmarks across changes; filters, Locate and Lookup; read-only and
// in-memory settings; and the values the SQL layer reads and writes.
#include <gtest/gtest.h>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/datasets/QXLEngineError.h"
#include "engine/datasets/base/DataLink.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/components/QXLSessionComponent.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "tests/engine/datasets/dataset/TableFixture.h"

using namespace qxl;

namespace {

class DataSetTest : public qxl::testsupport::TableFixture {};

using Ids = std::vector<std::int32_t>;

}  // namespace

TEST_F(DataSetTest, RowsAreAddedBrowsedBothWaysChangedAndDeletedWithTheirEvents) {
  std::unique_ptr<TQXLTable> T = CreatePeople();
  T->Open();
  // Three buffers for eight rows means Forward, Backward and MoveBy all run past the ring's end,
  // so rows have to be fetched again rather than all held.
  T->SetBufferCount(3);
  std::vector<std::string> Events;
  // Log builds a handler that appends its own name, so Events lists the events in the order the
  // dataset fired them.
  auto Log = [&](const char* Name) { return [&Events, Name](TDataSet&) { Events.push_back(Name); }; };
  T->BeforeInsert = Log("BeforeInsert");
  T->AfterInsert = Log("AfterInsert");
  T->BeforeEdit = Log("BeforeEdit");
  T->AfterEdit = Log("AfterEdit");
  T->BeforePost = Log("BeforePost");
  T->AfterPost = Log("AfterPost");
  T->BeforeCancel = Log("BeforeCancel");
  T->AfterCancel = Log("AfterCancel");
  T->BeforeDelete = Log("BeforeDelete");
  T->AfterDelete = Log("AfterDelete");

  for (std::int32_t id = 1; id <= 8; ++id) AddPerson(*T, id, "N" + std::to_string(id), id * 1.5);
  // Eight adds at four events each make 32, and the first four show that one add runs one insert
  // and then one post.
  EXPECT_EQ(Events.size(), 32u);
  EXPECT_EQ((std::vector<std::string>(Events.begin(), Events.begin() + 4)),
            (std::vector<std::string>{"BeforeInsert", "AfterInsert", "BeforePost", "AfterPost"}));
  EXPECT_EQ(T->RecordCount(), 8);
  // Reading backward must give the same rows reversed, which tests the ring of buffers at both
  // ends of the table.
  EXPECT_EQ(Forward(*T), (Ids{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Backward(*T), (Ids{8, 7, 6, 5, 4, 3, 2, 1}));

  // Clearing here means only the edit, cancel, post and delete events below are compared.
  Events.clear();
  T->First();
  // MoveBy(4) from the first row lands on the fifth, so ID 5 and RecNo 5 agree.
  T->MoveBy(4);
  ASSERT_EQ(T->FieldByName("ID").AsInteger(), 5);
  EXPECT_EQ(T->RecNo(), 5);
  T->Edit();
  T->FieldByName("Name").SetAsString("Changed");
  EXPECT_EQ(T->State(), dsEdit);
  // Cancel drops the changed Name, and the field reads the stored N5 again.
  T->Cancel();
  EXPECT_EQ(T->FieldByName("Name").AsString(), "N5");
  T->Edit();
  T->FieldByName("Name").SetAsString("Changed");
  T->Post();
  EXPECT_EQ(T->State(), dsBrowse);
  T->First();
  // Two steps from the first row is the third row, ID 3, which Delete removes and leaves seven
  // rows.
  T->MoveBy(2);
  ASSERT_EQ(T->FieldByName("ID").AsInteger(), 3);
  T->Delete();
  // Delete needs no edit first, and Cancel and Post each end their own edit with their own pair of
  // events.
  EXPECT_EQ(Events, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeEdit",
                                              "AfterEdit", "BeforePost", "AfterPost", "BeforeDelete", "AfterDelete"}));

  // What was stored is what another component reads.
  T->Close();
  // A second component opened after T closed reads only what reached the file.
  std::unique_ptr<TQXLTable> Again = NewTable("People");
  Again->Open();
  EXPECT_EQ(Forward(*Again), (Ids{1, 2, 4, 5, 6, 7, 8}));
  Again->First();
  // With ID 3 gone the fourth row is ID 5, holding Name "Changed" and Score 5 × 1.5 = 7.5.
  Again->MoveBy(3);
  EXPECT_EQ(Again->FieldByName("Name").AsString(), "Changed");
  EXPECT_DOUBLE_EQ(Again->FieldByName("Score").AsFloat(), 7.5);
}

TEST_F(DataSetTest, BookmarksSurviveChangesAndCompareInTheViewsOrder) {
  std::unique_ptr<TQXLTable> T = CreatePeople();
  T->Open();
  const char* Names[] = {"Eve", "Bob", "Dan", "Amy", "Cal"};
  for (std::int32_t id = 1; id <= 5; ++id) AddPerson(*T, id, Names[id - 1]);
  T->First();
  // Both bookmarks are taken in the default order, on ID 1 (Eve) and ID 4 (Amy).
  const TBookmark First = T->GetBookmark();
  T->MoveBy(3);
  const TBookmark Fourth = T->GetBookmark();
  ASSERT_EQ(T->FieldByName("ID").AsInteger(), 4);

  // Editing another row, ID 2 from Bob to Bea, must neither move nor invalidate the bookmark on ID
  // 4.
  T->First();
  T->Next();
  T->Edit();
  T->FieldByName("Name").SetAsString("Bea");
  T->Post();
  T->GotoBookmark(Fourth);
  EXPECT_EQ(T->FieldByName("ID").AsInteger(), 4);
  EXPECT_TRUE(T->BookmarkValid(Fourth));

  // Comparison follows position in the current order, so ID 1 before ID 4 gives -1.
  EXPECT_EQ(T->CompareBookmarks(First, Fourth), -1);
  EXPECT_EQ(T->CompareBookmarks(Fourth, First), 1);
  EXPECT_EQ(T->CompareBookmarks(Fourth, Fourth), 0);
  // An empty bookmark sorts after any real one and equals another empty one.
  EXPECT_EQ(T->CompareBookmarks(Fourth, {}), -1);
  EXPECT_EQ(T->CompareBookmarks({}, Fourth), 1);
  EXPECT_EQ(T->CompareBookmarks({}, {}), 0);
  // By name "Amy" (4) comes before "Eve" (1).
  T->SetIndexName("ByName");
  EXPECT_EQ(T->CompareBookmarks(First, Fourth), 1);

  T->GotoBookmark(Fourth);
  T->Delete();
  // Deleting the bookmarked row makes only that bookmark invalid, and the bookmark on ID 1 still
  // holds.
  EXPECT_FALSE(T->BookmarkValid(Fourth));
  EXPECT_TRUE(T->BookmarkValid(First));
}

TEST_F(DataSetTest, FiltersLocateAndLookup) {
  std::unique_ptr<TQXLTable> T = CreatePeople();
  T->Open();
  AddPerson(*T, 1, "amy", 10);
  AddPerson(*T, 2, "Bob", 20);
  AddPerson(*T, 3, "", 30);
  AddPerson(*T, 4, "Amelia", 40);

  T->SetFilterText("Score > 15");
  // Setting filter text alone hides nothing until Filtered is turned on.
  EXPECT_EQ(Forward(*T), (Ids{1, 2, 3, 4}));
  T->SetFiltered(true);
  EXPECT_EQ(Forward(*T), (Ids{2, 3, 4}));
  // Changing the text of an active filter applies at once, so scores 10, 20 and 30 pass.
  T->SetFilterText("Score < 35");
  EXPECT_EQ(Forward(*T), (Ids{1, 2, 3}));
  std::int32_t Asked = 0;
  // The record handler narrows the text filter further: a row shows only when both accept it, so
  // ID 2 drops out of 1, 2, 3.
  T->SetOnFilterRecord([&](TDataSet& D, bool& Accept) {
    ++Asked;
    Accept = D.FieldByName("ID").AsInteger() != 2;
  });
  EXPECT_EQ(Forward(*T), (Ids{1, 3}));
  // The check only shows that the handler was asked, not how often.
  EXPECT_GT(Asked, 0);
  // Both filters are removed before Filtered goes off, so the Locate cases below see all four
  // rows.
  T->SetOnFilterRecord(nullptr);
  T->SetFiltered(false);
  EXPECT_EQ(Forward(*T), (Ids{1, 2, 3, 4}));

  struct Case {
    const char* Name;
    TLocateOptions Options;
    bool Found;
    std::int32_t Id;
  };
  // "Am" without loPartialKey matches no whole name. With it, only Amelia (4) has that prefix case
  // by case, while case-insensitive "AM" finds amy (1) ahead of Amelia even though the search
  // began on the last row.
  const Case Cases[] = {
      {"Bob", {}, true, 2},
      {"bob", {}, false, 0},
      {"bob", {loCaseInsensitive}, true, 2},
      {"Am", {loPartialKey}, true, 4},
      {"AM", {loPartialKey, loCaseInsensitive}, true, 1},
      {"Am", {}, false, 0},
      {"Zed", {}, false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Starting on the last row makes a failed Locate show as ID 4 staying current.
    T->Last();
    EXPECT_EQ(T->Locate("Name", {Variant(C.Name)}, C.Options), C.Found);
    EXPECT_EQ(T->FieldByName("ID").AsInteger(), C.Found ? C.Id : 4);
  }
  // A NULL key finds ID 3, the row that was added with an empty Name.
  EXPECT_TRUE(T->Locate("Name", {Variant::Null()}, {}));
  EXPECT_EQ(T->FieldByName("ID").AsInteger(), 3);

  T->First();
  // Lookup gives the Score of the matching row, or a Null variant when none matches, and the
  // current row stays on ID 1 either way.
  EXPECT_EQ(T->Lookup("Name", {Variant("Bob")}, "Score"), Variant(20.0));
  EXPECT_TRUE(T->Lookup("Name", {Variant("Nobody")}, "Score").IsNull());
  EXPECT_EQ(T->FieldByName("ID").AsInteger(), 1);
  // A search on two fields goes through the dataset's own scan.
  EXPECT_TRUE(T->Locate("Name;Score", {Variant("Amelia"), Variant(40.0)}, {}));
  EXPECT_EQ(T->FieldByName("ID").AsInteger(), 4);
  T->Close();
  // Locate on a closed dataset raises instead of returning false.
  EXPECT_EQ(NativeCodeOf([&] { T->Locate("Name", {Variant("Bob")}, {}); }), 10271);
}

TEST_F(DataSetTest, AReadOnlyDataSetChangesNothing) {
  // The creating component is opened and dropped at once; only the table it leaves in the file is
  // used.
  CreatePeople()->Open();
  {
    // W writes one row and is destroyed at the end of the block, before the read-only component
    // opens.
    std::unique_ptr<TQXLTable> W = NewTable("People");
    W->Open();
    AddPerson(*W, 1, "Amy");
  }
  std::unique_ptr<TQXLTable> T = NewTable("People");
  // ReadOnly is set before Open, because changing it on an open dataset is refused, as the last
  // check shows.
  T->SetReadOnly(true);
  T->Open();
  EXPECT_FALSE(T->CanModify());
  // Each refused change throws and leaves the dataset browsing.
  EXPECT_THROW(T->Edit(), EDatabaseError);
  EXPECT_THROW(T->Insert(), EDatabaseError);
  EXPECT_THROW(T->Delete(), EDatabaseError);
  EXPECT_EQ(T->State(), dsBrowse);
  TField& Notes = T->FieldByName("Notes");
  // A BLOB stream for writing is refused both through the dataset and by constructing the stream
  // directly, each with its own native code.
  EXPECT_EQ(NativeCodeOf([&] { T->CreateBlobStream(Notes, bmWrite); }), 10107);
  EXPECT_EQ(NativeCodeOf([&] { TQXLBLOBStream S(Notes, bmReadWrite); }), 10106);
  // After all the refused calls the one stored row is still there.
  EXPECT_EQ(T->RecordCount(), 1);
  EXPECT_THROW(T->SetReadOnly(false), EDatabaseError);
}

TEST_F(DataSetTest, DatabaseNameAndInMemoryFollowEachOther) {
  TQXLTable T;
  // The version is compared as exact text, trailing space included.
  EXPECT_EQ(T.CurrentVersion(), "7.80 ");
  // The name "memory" turns InMemory on, and the other name tested turns it off.
  T.SetDatabaseName("memory");
  EXPECT_TRUE(T.InMemory());
  T.SetDatabaseName("Db");
  EXPECT_FALSE(T.InMemory());
  // Setting InMemory writes the name MEMORY; clearing it keeps that name, yet InMemory then reads
  // false.
  T.SetInMemory(true);
  EXPECT_EQ(T.DatabaseName(), "MEMORY");
  T.SetInMemory(false);
  EXPECT_EQ(T.DatabaseName(), "MEMORY");
  EXPECT_FALSE(T.InMemory());
  TQXLTable Blank;
  Blank.SetTableName("People");
  // Open with no database name fails with this message and leaves the dataset inactive.
  EXPECT_EQ(MessageOf([&] { Blank.Open(); }), "DatabaseName property is blank");
  EXPECT_FALSE(Blank.Active());
}

TEST_F(DataSetTest, TheDatabaseIsHeldWhileAReasonIsPending) {
  CreatePeople();
  std::unique_ptr<TQXLTable> T = NewTable("People");
  // Before Open the table holds no database component.
  EXPECT_EQ(T->Database(), nullptr);
  const std::int32_t Before = Db->RefCount();
  T->Open();
  EXPECT_EQ(T->Database(), Db.get());
  // Opening takes one reference on Db and registers the dataset with it.
  EXPECT_EQ(Db->RefCount(), Before + 1);
  EXPECT_EQ(Db->DataSetCount(), 1u);
  // The database name can't change while the dataset holds Db.
  EXPECT_THROW(T->SetDatabaseName("Other"), EDatabaseError);
  // A pending duExecSQL use keeps Db held across Close. Only clearing that use releases it,
  // returning RefCount and DataSetCount to their values before Open.
  T->SetDatabaseUse(TQXLDataSet::duExecSQL, true);
  T->Close();
  EXPECT_EQ(T->Database(), Db.get());
  T->SetDatabaseUse(TQXLDataSet::duExecSQL, false);
  EXPECT_EQ(T->Database(), nullptr);
  EXPECT_EQ(Db->RefCount(), Before);
  EXPECT_EQ(Db->DataSetCount(), 0u);
  // The database closing closes its datasets.
  T->Open();
  // Closing Db closes T and detaches it from the database.
  Db->Close();
  EXPECT_FALSE(T->Active());
  EXPECT_EQ(T->Database(), nullptr);
}

TEST_F(DataSetTest, TheSQLLayersValuesAndProjection) {
  std::unique_ptr<TQXLTable> T = CreatePeople();
  T->Open();
  AddPerson(*T, 1, "Amy", 2.5);
  std::unique_ptr<TQXLTable> Copy = CreatePeople("People2");
  Copy->Open();
  T->First();
  T->Edit();
  TQXLVariant Notes;
  // Six bytes of text as a CLOB, written into field 3, Notes, without going through the field
  // object.
  Notes.SetData("a memo", 6, bftClob, true);
  T->SetFieldValue(Notes, 3, false);
  T->Post();

  TQXLVariant Value;
  T->GetFieldValue(Value, 1, true);
  EXPECT_EQ(Value.GetAsAnsiString(), "Amy");
  T->GetFieldValue(Value, 3, false);
  EXPECT_EQ(Value.DataType(), bftClob);
  // The CLOB comes back as raw bytes with its size, read without relying on a terminator.
  EXPECT_EQ(std::string(static_cast<const char*>(Value.pData()), static_cast<std::size_t>(Value.DataSize())),
            "a memo");

  Copy->Append();
  // Fields 0 to 3 are copied by index from T's current row into Copy's appended record, since both
  // tables have the People layout.
  for (std::int32_t f = 0; f < 4; ++f) T->CopyFieldValue(f, false, f, *Copy);
  Copy->Post();
  EXPECT_EQ(Copy->FieldByName("Name").AsString(), "Amy");
  EXPECT_EQ(Copy->FieldByName("Notes").AsString(), "a memo");
  EXPECT_DOUBLE_EQ(Copy->FieldByName("Score").AsFloat(), 2.5);

  EXPECT_FALSE(T->IsDistinctApplied());
  // The projection keeps Score renamed to Points, then ID, in that order, and leaves the dataset
  // open on those two columns.
  T->ApplyProjection({"Score", "ID"}, {"Points", "ID"});
  ASSERT_TRUE(T->Active());
  ASSERT_EQ(T->FieldCount(), 2);
  EXPECT_EQ(T->Fields(0).FieldName, "Points");
  EXPECT_DOUBLE_EQ(T->Fields(0).AsFloat(), 2.5);
  EXPECT_EQ(T->Fields(1).AsInteger(), 1);
}

TEST_F(DataSetTest, ARefusedPostKeepsTheEditUntilACorrectedOne) {
  std::unique_ptr<TQXLTable> T = CreatePeople();
  T->Open();
  AddPerson(*T, 1, "Amy");
  AddPerson(*T, 2, "Bob");
  T->Last();
  T->Edit();
  // Changing ID 2 to 1 repeats the ID of the first row, so the post is refused with engine code
  // -8.
  T->FieldByName("ID").SetAsInteger(1);
  try {
    T->Post();
    ADD_FAILURE() << "a second ID 1 was stored";
  } catch (const EQXLEngineError& E) {
    EXPECT_EQ(E.ErrorCode(), -8);
    EXPECT_FALSE(E.ErrorMessage().empty());
  }
  // A refused post keeps the dataset in edit with its edit record, so the value can be corrected
  // and posted again.
  EXPECT_EQ(T->State(), dsEdit);
  ASSERT_NE(T->Handle()->EditRecord(), nullptr);
  T->FieldByName("ID").SetAsInteger(3);
  T->Post();
  // A post that succeeds releases the edit record.
  EXPECT_EQ(T->Handle()->EditRecord(), nullptr);
  EXPECT_EQ(Forward(*T), (Ids{1, 3}));
  // The same refusal for a new record leaves the insert open.
  T->Append();
  T->FieldByName("ID").SetAsInteger(3);
  EXPECT_THROW(T->Post(), EQXLEngineError);
  EXPECT_EQ(T->State(), dsInsert);
  // Cancel drops the refused insert, and the count stays at two.
  T->Cancel();
  EXPECT_EQ(T->RecordCount(), 2);
}

TEST_F(DataSetTest, InMemoryAndTemporaryTables) {
  struct Case {
    const char* What;
    bool Temporary;
  };
  // Each case builds a new component; InMemory sets the name MEMORY, and Temporary sets TEMP.
  for (const Case C : {Case{"in memory", false}, Case{"temporary", true}}) {
    SCOPED_TRACE(C.What);
    TQXLTable T;
    if (C.Temporary)
      T.SetTemporary(true);
    else
      T.SetInMemory(true);
    EXPECT_EQ(T.DatabaseName(), C.Temporary ? "TEMP" : "MEMORY");
    T.SetTableName("Scratch");
    // Fields are defined on the component itself, so CreateTable makes the table from them.
    T.AdvFieldDefs().Add("ID", aftInteger, 0, true);
    T.AdvFieldDefs().Add("Name", aftString, 10, false);
    T.CreateTable();
    EXPECT_TRUE(T.Exists());
    T.Open();
    for (std::int32_t id = 1; id <= 3; ++id) {
      T.Append();
      T.FieldByName("ID").SetAsInteger(id);
      T.FieldByName("Name").SetAsString("n" + std::to_string(id));
      T.Post();
    }
    T.First();
    std::vector<std::int32_t> Seen;
    for (; !T.Eof(); T.Next()) Seen.push_back(T.FieldByName("ID").AsInteger());
    EXPECT_EQ(Seen, (Ids{1, 2, 3}));
    T.First();
    // Editing a temporary row fails with engine code -9 and Delete also throws; an in-memory row
    // can be edited and posted.
    if (C.Temporary) {
      // The rows of a temporary table are written once.
      try {
        T.Edit();
        ADD_FAILURE() << "a temporary row was edited";
      } catch (const EQXLEngineError& E) {
        EXPECT_EQ(E.ErrorCode(), -9);
      }
      EXPECT_THROW(T.Delete(), EQXLEngineError);
    } else {
      T.Edit();
      T.FieldByName("Name").SetAsString("changed");
      T.Post();
      EXPECT_EQ(T.FieldByName("Name").AsString(), "changed");
    }
    T.Close();
    // Each case deletes its table, and Exists then confirms it is gone before the next case.
    T.DeleteTable();
    EXPECT_FALSE(T.Exists());
  }
}

TEST_F(DataSetTest, ADatabaseOfTheDefaultSessionJoinsTheSessionTheDataSetNames) {
  CreatePeople();
  TQXLSession Named;
  Named.SetSessionName("Second");
  TQXLDatabase Other;
  Other.SetDatabaseName("Other");
  Other.SetDatabaseFileName(File);
  Other.MultiUser = true;
  // A new database component starts in the default session.
  ASSERT_EQ(Other.Session(), DefaultSession());
  TQXLTable T;
  T.SetSessionName("Second");
  T.SetDatabaseName("Other");
  T.SetTableName("People");
  T.Open();
  // Opening T, which names session Second, moves Other from the default session into Named, and T
  // then uses both.
  EXPECT_EQ(Other.Session(), &Named);
  EXPECT_EQ(T.Database(), &Other);
  EXPECT_EQ(T.DBSession(), &Named);
  T.Close();
  TQXLTable Lost;
  Lost.SetSessionName("Nowhere");
  Lost.SetDatabaseName("Other");
  Lost.SetTableName("People");
  // A session name with no session behind it fails Open with a message naming it, and the table
  // stays closed.
  EXPECT_EQ(MessageOf([&] { Lost.Open(); }), "Invalid session name 'Nowhere'");
  EXPECT_FALSE(Lost.Active());
}
