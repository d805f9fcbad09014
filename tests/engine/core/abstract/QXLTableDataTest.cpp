// The shared table: refusals while cursors have it open, tables without
// fields, renaming fields into the indexes, indexes with their constraints,
// temporary indexes on demand with the session's page changes, emptying and
// rollback.
#include <gtest/gtest.h>

#include "engine/core/abstract/QXLFormEditorMode.h"
#include "tests/engine/core/abstract/AbstractTableFixture.h"
#include "tests/support/FakePageManager.h"

using namespace qxl;

namespace {

// Fixture with a two-field table and one index. Tests that need the table built call Create(). The
// fieldless test instead clears Fields and Indexes and builds the table by hand.
class TableDataTest : public AbstractTableFixture {
protected:
  void SetUp() override {
    // The autoinc counter starts at 10. Later tests expect to read 10 both after Create() and
    // after EmptyTable.
    AddField("Id", aftAutoInc).AutoincInitialValue = 10;
    AddField("Name", aftString, 10);
    // The index column is spelled "NAME" for field "Name", and RenameField is later called with
    // "name". Field names are matched regardless of case.
    AddIndex("ByName", {"NAME"});
  }
  TQXLIndexDefs& IndexDefsOfTable() { return Table->IndexManager()->IndexDefs(); }
  TQXLConstraintDefs& ConstraintsOfTable() { return Table->ConstraintManager()->ConstraintDefs(); }
};

}  // namespace

TEST_F(TableDataTest, OpenTablesCannotBeDeletedOrRenamed) {
  Create();
  // With true, deleting while only the caller's own cursor is open is accepted. With false, that
  // same cursor blocks the delete with 20017.
  EXPECT_NO_THROW(Table->DeleteTable(&Cursor, true));
  EXPECT_EQ(MessageOf([&] { Table->DeleteTable(&Cursor, false); }),
            "Cannot delete table 'Tasks'. Table is open by another dataset - Native error: 20017");
  FakeCursor other("Tasks");
  // A cursor the table never opened cannot rename it either while Cursor still holds it; the code
  // is 10150.
  EXPECT_EQ(NativeCodeOf([&] { Table->RenameTable("New", &other); }), 10150);
  Table->CloseTable(&Cursor);
  EXPECT_TRUE(Table->CursorList().empty());
  // Only once CloseTable has emptied CursorList do rename and delete succeed with no cursor
  // passed.
  Table->RenameTable("New", nullptr);
  EXPECT_EQ(Table->TableName(), "New");
  EXPECT_NO_THROW(Table->DeleteTable(nullptr, false));
}

TEST_F(TableDataTest, ATableWithoutFieldsOnlyInTheFormEditor) {
  Fields.Clear();
  Indexes.Clear();
  Cursor.SetSession(&Session);
  Table = static_cast<FakeTableData*>(Database.FindOrCreateTableData(&Cursor));
  Table->CreateFieldManager(Fields);
  // Outside the form editor, a table with no fields raises 10131 when asked its record buffer
  // size; inside the editor the size is 0.
  EXPECT_EQ(NativeCodeOf([&] { Table->GetRecordBufferSize(); }), 10131);
  FormEditorMode = true;
  EXPECT_EQ(Table->GetRecordBufferSize(), 0);
  TQXLRecordLayout Layout = Cursor.Layout();
  // The offset is set to 9 first, so the check below proves InitCursorRecordSize rewrote it to 0
  // rather than leaving it.
  Layout.FieldValuesOffset = 9;
  Cursor.SetLayout(Layout);
  Table->InitCursorRecordSize(&Cursor);
  FormEditorMode = false;
  EXPECT_EQ(Cursor.Layout().FieldValuesOffset, 0);
  EXPECT_EQ(Cursor.Layout().RecordSize, 0);
}

TEST_F(TableDataTest, DefinitionsGetFreshObjectIds) {
  Create();
  const TQXLFieldDefs& fields = Table->FieldManager()->FieldDefs();
  // Object ids are given out in order from 1000: the two fields get 1000 and 1001, then the index
  // gets 1002.
  EXPECT_EQ(fields.GetDef(0)->ObjectID, 1000);
  EXPECT_EQ(fields.GetDef(1)->ObjectID, 1001);
  EXPECT_EQ(IndexDefsOfTable().GetIndexDef(0)->ObjectID, 1002);
  EXPECT_EQ(Table->FieldManager()->LastAutoIncValues()[0], 10);
  EXPECT_EQ(Cursor.Layout().FieldValuesOffset, 1);
  EXPECT_EQ(Cursor.Layout().RecordSize, fields.GetMemoryRecordBufferSize());
}

TEST_F(TableDataTest, RenameFieldReachesTheIndexColumnsAndRefusesTakenNames) {
  Create();
  Table->RenameField("name", "Title");
  EXPECT_EQ(Table->FieldManager()->FieldDefs().GetDef(1)->Name, "Title");
  EXPECT_EQ(IndexDefsOfTable().GetIndexDef(0)->GetIndexColumn(0).FieldName, "Title");
  // After the rename, the old name no longer resolves (30343). Renaming onto "ID" clashes with
  // "Id" regardless of case (30344) and leaves the name as it was.
  EXPECT_EQ(NativeCodeOf([&] { Table->RenameField("Name", "X"); }), 30343);
  EXPECT_EQ(MessageOf([&] { Table->RenameField("Title", "ID"); }),
            "Cannot rename field 'Title'. Field 'ID' already exists - Native error: 30344");
  EXPECT_EQ(Table->FieldManager()->FieldDefs().GetDef(1)->Name, "Title");
}

TEST_F(TableDataTest, PrimaryIndexesBringTheirConstraintExceptForTemporaryCursors) {
  Create();
  // A position is set here so the check after AddIndex shows the cursor was put back where it was.
  Cursor.SetCurrentRecordID({3, 3});
  TQXLIndexDef pk;
  pk.Name = "PK";
  pk.Primary = pk.Unique = true;
  pk.AssignByNames({"Id"}, {"ASC"}, {"CASE"});
  Table->AddIndex(pk, &Cursor);
  EXPECT_EQ(Cursor.CurrentRecordID(), (TQXLPageItemID{3, 3}));  // position restored
  ASSERT_EQ(ConstraintsOfTable().Count(), 1);
  // The constraint name joins "C_", the index name, "$" and the column: "C_" + "PK" + "$" + "Id"
  // gives "C_PK$Id". Its column refers to field Id's object id, 1000.
  EXPECT_EQ(ConstraintsOfTable().GetDef(0)->Name, "C_PK$Id");
  EXPECT_EQ(static_cast<TQXLConstraintDefUnique*>(ConstraintsOfTable().GetDef(0))->Columns[0].ColumnObjectID, 1000);

  TQXLIndexDef plain;
  plain.Name = "Plain";
  plain.AssignByNames({"Id"}, {"DESC"}, {"CASE"});
  // A non-primary index adds no constraint, and deleting it keeps the primary's constraint.
  // Deleting the primary index removes that constraint.
  Table->AddIndex(plain, &Cursor);
  EXPECT_EQ(ConstraintsOfTable().Count(), 1);
  Table->DeleteIndex(plain.ObjectID, &Cursor);
  EXPECT_EQ(ConstraintsOfTable().Count(), 1);
  Table->DeleteIndex(pk.ObjectID, &Cursor);
  EXPECT_EQ(ConstraintsOfTable().Count(), 0);

  // Once the cursor is marked temporary, a primary index is added without a constraint.
  Cursor.MarkTemporary(true);
  TQXLIndexDef pk2;
  pk2.Name = "PK2";
  pk2.Primary = true;
  pk2.AssignByNames({"Id"}, {"ASC"}, {"CASE"});
  Table->AddIndex(pk2, &Cursor);
  EXPECT_EQ(ConstraintsOfTable().Count(), 0);
  Table->DeleteAllIndexes(&Cursor);
  EXPECT_EQ(IndexDefsOfTable().Count(), 0);
}

TEST_F(TableDataTest, FindOrCreateIndexAppliesOrCancelsTheSessionsPages) {
  Create();
  FakePageManager pages;
  Table->SetPageManager(&pages);
  bool created = true;
  // An index already matching these columns, directions and case options is returned by name, and
  // created is set to false.
  EXPECT_EQ(Table->FindOrCreateIndex(&Cursor, {"Name"}, {"ASC"}, {"CASE"}, created), "ByName");
  EXPECT_FALSE(created);
  const std::string temp = Table->FindOrCreateIndex(&Cursor, {"Id"}, {"DESC"}, {"CASE"}, created);
  EXPECT_TRUE(created);
  EXPECT_EQ(temp.rfind("TEMPORARY_INDEX_", 0), 0u);
  EXPECT_EQ(pages.Applied, (std::vector<std::int32_t>{0, 0}));
  EXPECT_TRUE(Table->IndexExists(&Cursor, {"Id"}, {"DESC"}, {"CASE"}));

  // A failed creation outside a transaction cancels the session's pages once. Inside a
  // transaction, a second failure cancels nothing more, so the list keeps one entry.
  Table->Indexes.Log.FailCreate = true;
  EXPECT_THROW(Table->FindOrCreateIndex(&Cursor, {"Name"}, {"DESC"}, {"CASE"}, created), std::runtime_error);
  EXPECT_EQ(pages.Cancelled, std::vector<std::int32_t>{0});
  Session.FInTransaction = true;
  EXPECT_THROW(Table->FindOrCreateIndex(&Cursor, {"Name"}, {"DESC"}, {"CASE"}, created), std::runtime_error);
  EXPECT_EQ(pages.Cancelled, std::vector<std::int32_t>{0});
}

TEST_F(TableDataTest, EmptyTableResetsCountersAndEmptiesIndexes) {
  Create();
  // The counter is bumped first so the check shows EmptyTable sets it back to the initial 10.
  Table->FieldManager()->IncrementAutoinc(0);
  Table->EmptyTable(nullptr);
  EXPECT_EQ(Table->FieldManager()->LastAutoIncValues()[0], 10);
  EXPECT_EQ(Table->Indexes.Log.Calls.back(), "Empty ByName");
}

TEST_F(TableDataTest, OnlyTheFourStoredConstraintKindsAreAccepted) {
  Create();
  TQXLConstraintDefs defs;
  defs.AddNotNull()->ColumnName = "Id";
  defs.AddDef(std::make_unique<TQXLConstraintDef>(ctFK));
  // A foreign-key definition among the given ones makes CreateConstraintManager raise 30058.
  EXPECT_EQ(NativeCodeOf([&] { Table->CreateConstraintManager(defs); }), 30058);
  EXPECT_NE(defs.GetDef(1)->ObjectID, -1);  // the IDs were given first
}

TEST_F(TableDataTest, RollbackRebuildsTheSessionsLaggingTemporaryIndexes) {
  Create();
  bool created = false;
  Table->FindOrCreateIndex(&Cursor, {"Id"}, {"DESC"}, {"CASE"}, created);
  TQXLPageItemID id{};
  std::vector<std::uint8_t> r(static_cast<std::size_t>(Cursor.Layout().RecordSize), 0);
  // The record goes straight into Records, so the temporary index built above no longer matches
  // the data.
  Table->Records()->AddRecord(0, r.data(), id);  // a change that bypassed the indexes
  // The table's own Rollback(5) rebuilds nothing. Only the database's Rollback(0) rebuilds the
  // lagging temporary index, and only once.
  Table->Rollback(5);
  EXPECT_EQ(Table->Indexes.Log.Rebuilds, 0);
  Database.Rollback(0);
  EXPECT_EQ(Table->Indexes.Log.Rebuilds, 1);
}
