// Temporary tables: records and BLOB values added and read back in order,
// with a memory share small enough that records spill to their file;
// append-only record operations, record numbers, and their errors.
#include "engine/storage/temporary/QXLTemporaryTableData.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/streams/QXLMemoryStream.h"
#include "engine/storage/temporary/QXLTemporaryDatabaseData.h"
#include "engine/storage/temporary/QXLTemporaryPageManager.h"
#include "engine/storage/temporary/QXLTemporaryRecordManager.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/FakeCursor.h"
#include "tests/support/FakeSession.h"
#include "tests/support/TestFieldDefs.h"
#include "tests/support/CursorFields.h"

using namespace qxl;

namespace qxl {
namespace {

// A FakeCursor whose destructor calls ReleaseCurrentRecord, so the record that Create allocates
// with AllocateCurrentRecord is given back when the cursor goes, in each test and for the bare
// cursors made inside tests.
class TempCursor : public FakeCursor {
public:
  using FakeCursor::FakeCursor;
  ~TempCursor() override {
    ReleaseCurrentRecord();
  }
};

// Each test calls Create before anything else; TearDown closes the table only when Create got far
// enough to set Table, and always disconnects the session.
class TemporaryTable : public ::testing::Test {
protected:
  // Field numbers follow the order Create adds them: ID first, then Memo only when WithMemo is
  // true.
  static constexpr std::int32_t IdField = 0;
  // Also the bit that Memo() tests in the record buffer to tell a null value.
  static constexpr std::int32_t MemoField = 1;
  // A share of 4 records of the table's size; no index page fits in memory.
  TQXLTemporaryDatabaseData Database{nullptr, [] { return std::int64_t{10 * 4 * 24}; }};
  FakeSession Session;
  TempCursor Cursor{"Result"};
  TQXLTemporaryTableData* Table = nullptr;

  // The session is connected and bound to the cursor before the table is found or created; the
  // layout is changed and the record allocated only after OpenTable and ShowEveryTableField have
  // given the cursor its fields.
  void Create(bool WithMemo, bool DisableTempFiles = false) {
    Database.ConnectSession(&Session);
    Cursor.SetSession(&Session);
    Cursor.MarkTempFilesDisabled(DisableTempFiles);
    TQXLFieldDefs fields;
    AddField(fields, "ID", aftInteger);
    if (WithMemo) AddCompressedBlob(fields, "Memo", 8);
    TQXLIndexDefs indexes;
    TQXLConstraintDefs constraints;
    // The cast holds because the temporary database hands out TQXLTemporaryTableData for its
    // tables.
    Table = static_cast<TQXLTemporaryTableData*>(Database.FindOrCreateTableData(&Cursor));
    Table->CreateTable(&Cursor, fields, indexes, constraints);
    Table->OpenTable(&Cursor);
    ShowEveryTableField(Cursor, Table->FieldManager()->FieldDefs());
    TQXLRecordLayout Layout = Cursor.Layout();
    // The buffer is cut to the record size before allocating, so the record allocated next is
    // exactly one table record long.
    Layout.RecordBufferSize = Layout.RecordSize;
    Cursor.SetLayout(Layout);
    Cursor.AllocateCurrentRecord();
  }
  void TearDown() override {
    if (Table) Table->CloseTable(&Cursor);
    Database.DisconnectSession(&Session);
  }
  // Assumes the table's record manager is the temporary one; the tests read its cache and spill
  // file state through it.
  TQXLTemporaryRecordManager& Records() { return static_cast<TQXLTemporaryRecordManager&>(*Table->RecordManager()); }

  // InternalInitRecord clears the current record, so an empty Memo writes no stream and leaves the
  // field null. The stream is marked modified before WriteBLOBFieldToRecordBuffer stores it.
  void Insert(std::int32_t Id, const std::string& Memo) {
    Cursor.InternalInitRecord(Cursor.CurrentRecord(), true);
    Cursor.SetFieldData(IdField, &Id, Cursor.CurrentRecord());
    if (!Memo.empty()) {
      std::unique_ptr<TQXLStream> s = Table->InternalCreateBlobStream(&Cursor, true, MemoField, bomWrite,
          Cursor.CurrentRecord());
      ASSERT_EQ(s->Write(Memo.data(), static_cast<std::int32_t>(Memo.size())), static_cast<std::int32_t>(Memo.size()));
      s->SetModified(true);
      Table->WriteBLOBFieldToRecordBuffer(&Cursor, MemoField, *s, Cursor.CurrentRecord());
    }
    TQXLCursor* c = &Cursor;
    ASSERT_TRUE(Table->InsertRecord(c, c->CurrentRecord()));
  }
  // Moves the cursor one step in the order of addition; false at either end.
  bool Step(TQXLNavigationInfo& Nav, TQXLGetRecordMode Mode) {
    Nav.GetRecordMode = Mode;
    Nav.RecordBuffer = Cursor.CurrentRecord();
    Records().GetRecordBuffer(0, Nav);
    // The cursor takes the ID just read, so InternalGetRecNo and the direct BLOB calls work on
    // that record.
    Cursor.SetCurrentRecordID(Nav.RecordID);
    return Nav.GetRecordResult == grrOK;
  }
  std::int32_t Id() {
    // Stays -1 when GetFieldData fails, after the expectation has noted it.
    std::int32_t v = -1;
    EXPECT_TRUE(Cursor.GetFieldData(IdField, &v, Cursor.CurrentRecord()));
    return v;
  }
  std::string Memo() {
    // A set null bit means no value; otherwise the whole stream, as long as its Size, is read.
    if (GetBitInBuffer(MemoField, Cursor.CurrentRecord())) return "<NULL>";
    std::unique_ptr<TQXLStream> s = Table->InternalCreateBlobStream(&Cursor, false, MemoField, bomRead,
        Cursor.CurrentRecord());
    std::string text(static_cast<std::size_t>(s->Size()), '\0');
    EXPECT_EQ(s->Read(text.data(), static_cast<std::int32_t>(text.size())), static_cast<std::int32_t>(text.size()));
    return text;
  }
  // Ids 0, 3, 6 and so on get an empty memo and so a null field; id 4 gets "memo of record 4".
  static std::string MemoOf(std::int32_t Id) { return Id % 3 == 0 ? "" : "memo of record " + std::to_string(Id); }
};

// Forty records against a share of four spill. Record numbers are one based: id 0 reads as RecNo
// 1.
TEST_F(TemporaryTable, RecordsAndBlobValuesBeyondTheMemoryShareReadBackInOrder) {
  Create(true);
  for (std::int32_t id = 0; id < 40; ++id) Insert(id, MemoOf(id));
  EXPECT_EQ(Table->InternalGetRecordCount(&Cursor), 40);
  EXPECT_LT(Records().CachedRecordCount(), 40);
  EXPECT_NE(Records().TempPageFile(), nullptr);
  TQXLNavigationInfo nav;
  nav.FirstPosition = true;
  std::int32_t expected = 0;
  while (Step(nav, grmNext)) {
    EXPECT_EQ(Id(), expected);
    EXPECT_EQ(Memo(), MemoOf(expected).empty() ? "<NULL>" : MemoOf(expected));
    EXPECT_EQ(Table->InternalGetRecNo(&Cursor), expected + 1);
    ++expected;
  }
  EXPECT_EQ(expected, 40);
  // A fresh navigation, so FirstPosition from the forward walk is not left set.
  nav = TQXLNavigationInfo{};
  nav.LastPosition = true;
  while (Step(nav, grmPrior)) EXPECT_EQ(Id(), --expected);
  EXPECT_EQ(expected, 0);
  // Index pages beyond the share go to the page file.
  EXPECT_EQ(Table->TemporaryPageManager()->MaxMemoryPageCount(), 0);
}

TEST_F(TemporaryTable, WithTemporaryFilesDisabledNothingLeavesMemory) {
  Create(true, true);
  // Twenty records stay cached although the share holds four.
  for (std::int32_t id = 0; id < 20; ++id) Insert(id, MemoOf(id));
  EXPECT_EQ(Records().CachedRecordCount(), 20);
  EXPECT_EQ(Records().TempPageFile(), nullptr);
  TQXLNavigationInfo nav;
  nav.LastPosition = true;
  // The last record is id 19, whose memo is not null since 19 % 3 is 1.
  ASSERT_TRUE(Step(nav, grmPrior));
  EXPECT_EQ(Memo(), MemoOf(19));
}

TEST_F(TemporaryTable, AppendOnlyRecordNumbersAndDirectData) {
  Create(true);
  for (std::int32_t id = 0; id < 6; ++id) Insert(id, MemoOf(id));
  TQXLCursor* c = &Cursor;
  EXPECT_FALSE(Table->UpdateRecord(c, c->CurrentRecord()));
  EXPECT_FALSE(Table->DeleteRecord(c, c->CurrentRecord()));
  EXPECT_EQ(Table->InternalGetRecordCount(&Cursor), 6);
  struct Case {
    std::int64_t RecNo, Record;
  };
  // RecNo 0 and 1 both land on record 0, and RecNo 5 on record 4.
  for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{5, 4}}) {
    Table->InternalSetRecNo(&Cursor, k.RecNo);
    EXPECT_EQ(TemporaryRecordNo(Cursor.CurrentRecordID()), k.Record) << k.RecNo;
  }
  // One bit per record, and record number 5 maps to bit 5.
  EXPECT_EQ(Table->GetRecordBitmapSize(0), 6);
  EXPECT_EQ(Table->RecordIDToBitNo(TemporaryRecordID(5)), 5);

  // A value handed over in its compressed form is appended again and reads the same.
  TQXLNavigationInfo nav;
  // Record 4 carries a memo, since 4 % 3 is 1.
  nav.RecordID = TemporaryRecordID(4);
  ASSERT_TRUE(Step(nav, grmCurrent));
  TQXLPartialTemporaryBLOBDescriptor d;
  void* data = nullptr;
  Table->GetDirectBlobData(&Cursor, MemoField, Cursor.CurrentRecord(), d, data);
  EXPECT_EQ(+d.UncompressedSize, static_cast<std::int64_t>(MemoOf(4).size()));
  // The new key tells the appended copy from record 4; it becomes record number 6, the seventh.
  const std::int32_t newId = 99;
  Cursor.SetFieldData(IdField, &newId, Cursor.CurrentRecord());
  Table->SetDirectBlobData(&Cursor, MemoField, Cursor.CurrentRecord(), d, data);
  Table->FreeDirectBlobData(&Cursor, MemoField, Cursor.CurrentRecord(), d, data);
  // FreeDirectBlobData clears the pointer it was given.
  EXPECT_EQ(data, nullptr);
  ASSERT_TRUE(Table->InsertRecord(c, c->CurrentRecord()));
  nav.RecordID = TemporaryRecordID(6);
  ASSERT_TRUE(Step(nav, grmCurrent));
  EXPECT_EQ(Id(), 99);
  EXPECT_EQ(Memo(), MemoOf(4));
}

TEST_F(TemporaryTable, Errors) {
  // Only the integer ID exists, so field 0 is no BLOB.
  Create(false);
  // Without BLOB fields the table has no BLOB file.
  EXPECT_EQ(NativeCodeOf([&] { Table->InternalCreateBlobStream(&Cursor, false, 0, bomRead,
      Cursor.CurrentRecord()); }), 10140);
  // A memory stream that the table's BLOB file did not create.
  TQXLMemoryStream plain;
  plain.SetModified(true);
  EXPECT_EQ(NativeCodeOf([&] { Table->WriteBLOBFieldToRecordBuffer(&Cursor, 0, plain, Cursor.CurrentRecord()); }),
      10144);
  TQXLPartialTemporaryBLOBDescriptor d;
  void* data = nullptr;
  EXPECT_EQ(NativeCodeOf([&] { Table->SetDirectBlobData(&Cursor, 0, Cursor.CurrentRecord(), d, data); }), 10506);

  {
    TQXLCursor* c = &Cursor;
    // A null record buffer is refused with its own code.
    EXPECT_EQ(NativeCodeOf([&] { Table->InsertRecord(c, nullptr); }), 10135);
  }

  // Table data that never had CreateTable run: every call below fails with its own code, as does
  // CreateTable given no fields.
  TempCursor bare("Bare");
  TQXLTableData* empty = Database.CreateTableData(&bare);
  TQXLCursor* b = &bare;
  EXPECT_EQ(NativeCodeOf([&] { empty->InternalGetRecordCount(b); }), 10133);
  EXPECT_EQ(NativeCodeOf([&] { empty->InsertRecord(b, b->CurrentRecord()); }), 10134);
  EXPECT_EQ(NativeCodeOf([&] { empty->InternalSetRecNo(b, 1); }), 10136);
  EXPECT_EQ(NativeCodeOf([&] { empty->InternalGetRecNo(b); }), 10137);
  TQXLFieldDefs noFields;
  TQXLIndexDefs indexes;
  TQXLConstraintDefs constraints;
  EXPECT_EQ(NativeCodeOf([&] { empty->CreateTable(b, noFields, indexes, constraints); }), 10132);
}

// A database built with no arguments has no page manager and hands out consecutive object ids.
TEST(TemporaryDatabase, NameObjectIdsAndTables) {
  TQXLTemporaryDatabaseData db;
  EXPECT_EQ(db.DatabaseName(), "TEMP");
  EXPECT_EQ(db.PageManager(), nullptr);
  const std::int32_t first = db.GetNewObjectId();
  EXPECT_EQ(db.GetNewObjectId(), first + 1);
  TempCursor a("A");
  db.CreateTableData(&a);
  EXPECT_EQ(db.TableDataCount(), 1);
}

}  // namespace
}  // namespace qxl
