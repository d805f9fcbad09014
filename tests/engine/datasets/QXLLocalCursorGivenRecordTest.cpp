// The local cursor's record-taking calls work on the record their caller
// gives, as the dataset calls them with its own buffers: each case runs on a
// second buffer of the cursor's layout, on a multi-user database file, and
// must read, store, lock or check that buffer's record while the cursor's
// current record (record 2, with its own BLOB) keeps every byte it had.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLOwnedRecord.h"
#include "platform/Clock.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/ConditionExpression.h"
#include "tests/support/DiskTableUser.h"
#include "tests/support/LocalCursorUser.h"

namespace qxl {
namespace {

using testsupport::TLocalCursorUser;

// Declared ahead because GivenRecordCase's Run takes the fixture by reference before the fixture's
// class is defined.
class CursorGivenRecordTest;

// One parameter of the suite: Run gets the fixture and the second buffer and returns a string,
// which the test compares with Expected; Name becomes the test's suffix.
struct GivenRecordCase {
  const char* Name;
  // Runs the calls on Other and answers what they read, stored or decided.
  std::function<std::string(CursorGivenRecordTest&, std::uint8_t* Other)> Run;
  const char* Expected;
};

// Google Test finds this overload by argument-dependent lookup to print a parameter; only the name
// is printed, since a std::function has no printable form.
void PrintTo(const GivenRecordCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CursorGivenRecordTest : public ::testing::TestWithParam<GivenRecordCase> {
public:
  static constexpr std::int32_t Id = TLocalCursorUser::IdField, Value = TLocalCursorUser::ValueField,
                                Note = TLocalCursorUser::NoteField, Doc = TLocalCursorUser::DocField;

  TQXLLocalCursor& Cursor() { return Owner->Cursor(); }
  TLocalCursorUser& User() { return *Owner; }
  const std::string& FileName() const { return File; }

  // Reads record 1 into Record as the dataset reads it, bookmark included,
  // without moving the current record.
  void ReadFirst(std::uint8_t* Record) {
    TQXLLocalCursor& C = Cursor();
    C.InternalFirst();
    ASSERT_EQ(C.GetRecordBuffer(grmNext, Record), grrOK);
    // GetRecordBuffer has filled only the fields, so the identity is copied in from the cursor's
    // current record ID, which after grmNext names record 1.
    std::memcpy(Record + C.Layout().BookmarkOffset, &C.CurrentRecordID(), sizeof C.CurrentRecordID());
    Record[C.Layout().BookmarkOffset + 6] = bfCurrent;
  }

  // The dataset's edit of Record: its copy of the record, then the cursor's edit.
  void EditFirst(std::uint8_t* Record) {
    ReadFirst(Record);
    TQXLLocalCursor& C = Cursor();
    // The cursor's edit buffer gets a copy of record 1's bytes before InternalEdit is told which
    // buffer is being edited.
    std::memcpy(C.PrepareEditRecord(), Record, static_cast<std::size_t>(C.Layout().RecordBufferSize));
    C.InternalEdit(Record);
    // Zero means the edit went through; AnEditCancelledReleasesTheGivenRecordsLock relies on this
    // edit having taken record 1's lock.
    EXPECT_EQ(C.ErrorCode(), 0);
  }

  // A null field reads "NULL", so a null is told apart from an empty string in the expected
  // answers.
  std::string FieldIn(const std::uint8_t* Record, std::int32_t FieldNo) {
    TQXLVariant v;
    Cursor().GetFieldValue(v, FieldNo, false, Record);
    return v.IsNull() ? "NULL" : v.GetAsAnsiString();
  }

  void SetIn(std::uint8_t* Record, std::int32_t FieldNo, std::int32_t V) {
    Cursor().SetFieldData(FieldNo, &V, Record);
  }

  // The Doc of Record through a read stream opened on and closed into Record.
  std::string DocIn(std::uint8_t* Record, bool Reread) {
    TQXLLocalCursor& C = Cursor();
    TQXLStream* s = C.InternalCreateBlobStream(false, false, Doc, bomRead, Reread, Record);
    if (!s) return "no stream";
    std::string bytes(static_cast<std::size_t>(s->GetSize()), '\0');
    s->Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    C.InternalCloseBLOB(Doc, Record);
    return bytes;
  }

  // "ID:Value:Doc" of each stored record, read through a cursor of its own.
  std::string Stored() {
    // A separate cursor on the same file shows what was actually stored, not what the test cursor
    // holds in its own buffers.
    TLocalCursorUser reader(File, "-", "Reader");
    reader.Open();
    TQXLLocalCursor& C = reader.Cursor();
    const TQXLOwnedRecord r(C);
    // Each record adds "ID:Value:Doc " with a trailing space; a record without a Doc gives nothing
    // after the second colon, as in "3:30: ".
    std::string all;
    C.InternalFirst();
    while (C.GetRecordBuffer(grmNext, r.Get()) == grrOK) {
      TQXLVariant id, value;
      C.GetFieldValue(id, Id, false, r.Get());
      C.GetFieldValue(value, Value, false, r.Get());
      TQXLStream* s = C.InternalCreateBlobStream(false, false, Doc, bomRead, false, r.Get());
      // With no stream the Doc is read as empty, and InternalCloseBLOB is still called.
      std::string doc(s ? static_cast<std::size_t>(s->GetSize()) : 0, '\0');
      if (s) s->Read(doc.data(), static_cast<std::int32_t>(doc.size()));
      C.InternalCloseBLOB(Doc, r.Get());
      all += id.GetAsAnsiString() + ":" + value.GetAsAnsiString() + ":" + doc + " ";
    }
    return all;
  }

protected:
  void SetUp() override {
    testsupport::CreateDatabaseFile(File, {}, 8);
    // Insert's third argument is stored in Note, so ARead expects "1 one". Each Doc is then
    // written in a separate edit and post.
    Owner = std::make_unique<TLocalCursorUser>(File, "-");
    Owner->CreateTable();
    Owner->Open();
    Owner->Insert(1, 10, "one");
    Owner->Insert(2, 20, "two");
    for (std::int32_t id : {1, 2}) {
      Owner->MoveTo(id);
      Owner->BeginEdit();
      Owner->WriteDoc("doc " + std::to_string(id));
      Owner->Post();
      // Failing here stops the test before any case runs on a half-built table.
      ASSERT_EQ(Owner->Code(), 0);
    }
    // Ends on record 2. Every case must leave this current record, and its "doc 2" BLOB, exactly
    // as it is now.
    Owner->MoveTo(2);
  }

  testsupport::TConditionExpressionServices Expressions;
  TScratchDir Dir;
  // Dir is declared first because File's initializer calls Dir.File; members are built in
  // declaration order.
  std::string File = Dir.File("given.qxl");
  platform::FakeClock Clock;
  // Declared after Clock, so it is destroyed before Clock. Owner comes last, so its cursor closes
  // before the clock and the directory go.
  platform::ScopedClock UseClock{Clock};
  std::unique_ptr<TLocalCursorUser> Owner;
};

using GivenF = CursorGivenRecordTest;

const GivenRecordCase GivenRecordCases[] = {
    {"ARead",
     [](GivenF& T, std::uint8_t* Other) {
       T.ReadFirst(Other);
       return T.FieldIn(Other, GivenF::Id) + " " + T.FieldIn(Other, GivenF::Note);
     },
     "1 one"},
    {"ALocate",
     [](GivenF& T, std::uint8_t* Other) {
       // Searches for Value 10 and fills Other with the match, so record 1 comes back: found
       // prints as 1 and Id as 1.
       const bool found = T.Cursor().Locate("Value", Variant(10), false, false, Other);
       return std::to_string(found) + " " + T.FieldIn(Other, GivenF::Id);
     },
     "1 1"},
    {"ABlobRead",
     [](GivenF& T, std::uint8_t* Other) {
       T.ReadFirst(Other);
       return T.DocIn(Other, true);
     },
     "doc 1"},
    {"AnEditPosted",
     [](GivenF& T, std::uint8_t* Other) {
       T.EditFirst(Other);
       T.SetIn(Other, GivenF::Value, 11);
       T.Cursor().InternalPost(false, Other);
       return std::to_string(T.Cursor().ErrorCode()) + " " + T.Stored();
     },
     "0 1:11:doc 1 2:20:doc 2 "},
    {"ABlobWrittenAndPosted",
     [](GivenF& T, std::uint8_t* Other) {
       T.EditFirst(Other);
       TQXLStream* s = T.Cursor().InternalCreateBlobStream(false, true, GivenF::Doc, bomWrite, false, Other);
       if (!s) return std::string("no stream");
       const std::string text = "new doc";
       s->Write(text.data(), static_cast<std::int32_t>(text.size()));
       T.Cursor().InternalCloseBLOB(GivenF::Doc, Other);
       T.Cursor().InternalPost(false, Other);
       return std::to_string(T.Cursor().ErrorCode()) + " " + T.Stored();
     },
     "0 1:10:new doc 2:20:doc 2 "},
    {"AnInsertPosted",
     [](GivenF& T, std::uint8_t* Other) {
       // Other starts as a new record. The Doc is never written, so record 3 is stored with an
       // empty Doc.
       T.Cursor().InternalInitRecord(Other, true);
       T.SetIn(Other, GivenF::Id, 3);
       T.SetIn(Other, GivenF::Value, 30);
       T.Cursor().InternalPost(true, Other);
       return std::to_string(T.Cursor().ErrorCode()) + " " + T.Stored();
     },
     "0 1:10:doc 1 2:20:doc 2 3:30: "},
    {"ADelete",
     [](GivenF& T, std::uint8_t* Other) {
       T.ReadFirst(Other);
       T.Cursor().InternalDelete(Other);
       return std::to_string(T.Cursor().ErrorCode()) + " " + T.Stored();
     },
     "0 2:20:doc 2 "},
    {"AnEditCancelledReleasesTheGivenRecordsLock",
     [](GivenF& T, std::uint8_t* Other) {
       T.EditFirst(Other);
       T.Cursor().InternalCancel(false, Other);
       // A second cursor can put record 1 in edit with code 0 only if the cancel released the lock
       // that EditFirst took through Other.
       TLocalCursorUser second(T.FileName(), "-", "Second");
       second.Open();
       second.MoveTo(1);
       second.BeginEdit();
       const std::int32_t code = second.Code();
       second.Cancel();
       return std::to_string(code);
     },
     "0"},
    {"ALockQuestion",
     [](GivenF& T, std::uint8_t* Other) {
       // Record 1 is held in edit by another cursor before the test cursor asks about it through
       // Other. Cancelling afterwards lets the second cursor close without the lock.
       TLocalCursorUser second(T.FileName(), "-", "Second");
       second.Open();
       second.MoveTo(1);
       second.BeginEdit();
       T.ReadFirst(Other);
       const bool locked = T.Cursor().IsRecordLocked(Other);
       second.Cancel();
       return std::to_string(locked);
     },
     "1"},
    {"AConstraintCheck",
     [](GivenF& T, std::uint8_t* Other) {
       // Only Id is set, so Value stays as InitRecord left it. The check answers false and sets
       // -8, the code that a post with a null Value gets in the processes test.
       T.Cursor().InternalInitRecord(Other, true);
       T.SetIn(Other, GivenF::Id, 3);
       const bool met = T.Cursor().CheckRecordConstraints(Other, true);
       return std::to_string(met) + " " + std::to_string(T.Cursor().ErrorCode());
     },
     "0 -8"},
    {"AFieldCopy",
     [](GivenF& T, std::uint8_t* Other) {
       T.ReadFirst(Other);
       // Copies between two given buffers of the same cursor; neither is the current record, and
       // Doc is not copied.
       const TQXLOwnedRecord to(T.Cursor());
       T.Cursor().InternalInitRecord(to.Get(), false);
       for (std::int32_t field : {GivenF::Id, GivenF::Value, GivenF::Note})
         T.Cursor().CopyFieldValue(field, false, field, &T.Cursor(), Other, to.Get());
       return T.FieldIn(to.Get(), GivenF::Id) + " " + T.FieldIn(to.Get(), GivenF::Value) + " " +
              T.FieldIn(to.Get(), GivenF::Note);
     },
     "1 10 one"},
};

TEST_P(CursorGivenRecordTest, WorksOnTheGivenRecordAndLeavesTheCurrentOneAlone) {
  TQXLLocalCursor& C = Cursor();
  const auto size = static_cast<std::size_t>(C.Layout().RecordBufferSize);
  // A byte snapshot of the current record, taken before any case runs, to prove no case writes
  // through it.
  const std::vector<std::uint8_t> before(C.CurrentRecord(), C.CurrentRecord() + size);
  {
    // The inner scope frees the second buffer before the comparisons below.
    const TQXLOwnedRecord other(C);
    C.InternalInitRecord(other.Get(), false);
    EXPECT_EQ(GetParam().Run(*this, other.Get()), GetParam().Expected);
    // Drops the BLOB cache the case left in the given buffer before that buffer is freed.
    C.TableData()->ClearBlobsCacheInRecordBuffer(other.Get());
  }
  EXPECT_EQ(std::vector<std::uint8_t>(C.CurrentRecord(), C.CurrentRecord() + size), before)
      << "the current record changed";
  EXPECT_EQ(FieldIn(C.CurrentRecord(), Id), "2");
  // Reading with Reread false shows the current record's BLOB still answers "doc 2" after the
  // case.
  EXPECT_EQ(DocIn(C.CurrentRecord(), false), "doc 2");
}

// Case names become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(LocalCursor, CursorGivenRecordTest, ::testing::ValuesIn(GivenRecordCases),
                         [](const ::testing::TestParamInfo<GivenRecordCase>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace qxl
