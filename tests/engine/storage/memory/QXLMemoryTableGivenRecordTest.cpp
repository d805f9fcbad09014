// The record functions of the table data work on the record their caller
// gives, not on the cursor's current one: each case runs on a second buffer
// and must read or store that buffer's values while the current record keeps
// every byte it had.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLOwnedRecord.h"
#include "tests/engine/storage/memory/MemoryTableFixture.h"

namespace qxl {
namespace {

// Declared ahead because each case's function takes the fixture, which is defined after the case
// type.
class GivenRecordFixture;

struct GivenRecordCase {
  const char* Name;
  // Runs the function on Other and answers what it read or stored.
  std::function<std::string(GivenRecordFixture&, std::uint8_t* Other)> Run;
  const char* Expected;
};

// Lets gtest show a failing parameter by its name instead of its bytes.
void PrintTo(const GivenRecordCase& Case, std::ostream* Out) { *Out << Case.Name; }

class GivenRecordFixture : public MemoryTableFixture, public ::testing::WithParamInterface<GivenRecordCase> {
public:
  // For the cases, which run outside the fixture's members.
  using MemoryTableFixture::Cursor;
  using MemoryTableFixture::IdField;
  using MemoryTableFixture::MemoField;
  using MemoryTableFixture::Table;

  // Records 1 and 2, each with a memo; the cursor stands on 2, read as stored.
  void Store() {
    InsertWithMemo(1, "memo of one");
    InsertWithMemo(2, "memo of two");
    // The read goes into the current buffer, whose bytes the test snapshots later.
    ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmCurrent, Cursor.CurrentRecord()), grrOK);
    ASSERT_EQ(IdOf(Cursor), 2);
  }

  // Moves the cursor onto record 1 and reads it into Record.
  void ReadFirst(std::uint8_t* Record) {
    // Record number 1 is the record with ID 1, at position 0.
    Table->InternalSetRecNo(&Cursor, 1);
    // grmCurrent reads the cursor's record into Record, not into the cursor's own buffer.
    ASSERT_EQ(Table->GetRecordBuffer(&Cursor, grmCurrent, Record), grrOK);
  }

  std::int32_t IdIn(const std::uint8_t* Record) {
    std::int32_t v = -1;
    EXPECT_TRUE(Cursor.GetFieldData(IdField, &v, Record));
    return v;
  }

  // Unlike ReadMemo, this does not check the NULL bit, so it suits only buffers whose memo is set.
  std::string MemoIn(std::uint8_t* Record) {
    std::unique_ptr<TQXLStream> s = Table->InternalCreateBlobStream(&Cursor, false, MemoField, bomRead, Record);
    std::string text(static_cast<std::size_t>(s->Size()), '\0');
    EXPECT_EQ(s->Read(text.data(), static_cast<std::int32_t>(text.size())), static_cast<std::int32_t>(text.size()));
    return text;
  }

  // The IDs of the stored records in position order.
  std::string StoredIds() {
    std::string ids;
    for (std::int32_t p = 0; p < Table->GetRecordBitmapSize(0); ++p)
      if (const std::uint8_t* r = Records().StoredRecord(p)) ids += std::to_string(IdIn(r)) + " ";
    return ids;
  }

private:
  void InsertWithMemo(std::int32_t Id, const std::string& Memo) {
    Cursor.InternalInitRecord(Cursor.CurrentRecord(), true);
    Cursor.SetFieldData(IdField, &Id, Cursor.CurrentRecord());
    WriteMemo(Memo);
    TQXLCursor* c = &Cursor;
    EXPECT_TRUE(Table->InsertRecord(c, c->CurrentRecord()));
  }
};

const GivenRecordCase Cases[] = {
    {"ReadReadsIntoTheGivenRecord",
     [](GivenRecordFixture& F, std::uint8_t* Other) {
       F.ReadFirst(Other);
       return std::to_string(F.IdIn(Other));
     },
     "1"},
    {"ABlobIsReadFromTheGivenRecord",
     [](GivenRecordFixture& F, std::uint8_t* Other) {
       F.ReadFirst(Other);
       return F.MemoIn(Other);
     },
     "memo of one"},
    {"InsertStoresTheGivenRecord",
     [](GivenRecordFixture& F, std::uint8_t* Other) {
       F.Cursor.InternalInitRecord(Other, true);
       const std::int32_t id = 3;
       F.Cursor.SetFieldData(GivenRecordFixture::IdField, &id, Other);
       TQXLCursor* c = &F.Cursor;
       // The new record takes the next position, after records 1 and 2.
       EXPECT_TRUE(F.Table->InsertRecord(c, Other));
       return F.StoredIds();
     },
     "1 2 3 "},
    {"UpdateStoresTheGivenRecord",
     [](GivenRecordFixture& F, std::uint8_t* Other) {
       F.ReadFirst(Other);
       const std::int32_t id = 10;
       F.Cursor.SetFieldData(GivenRecordFixture::IdField, &id, Other);
       // ReadFirst put the cursor on record 1, so the update stores Other over it and record 2
       // stays as it was.
       EXPECT_TRUE(F.Table->UpdateRecord(&F.Cursor, Other));
       return F.StoredIds();
     },
     "10 2 "},
    {"ABlobIsWrittenIntoTheGivenRecord",
     [](GivenRecordFixture& F, std::uint8_t* Other) {
       F.ReadFirst(Other);
       std::unique_ptr<TQXLStream> s =
           F.Table->InternalCreateBlobStream(&F.Cursor, false, GivenRecordFixture::MemoField, bomWrite, Other);
       const std::string text = "new memo";
       EXPECT_EQ(s->Write(text.data(), static_cast<std::int32_t>(text.size())), static_cast<std::int32_t>(text.size()));
       s->SetModified(true);
       F.Table->WriteBLOBFieldToRecordBuffer(&F.Cursor, GivenRecordFixture::MemoField, *s, Other);
       return F.MemoIn(Other);
     },
     "new memo"},
    {"DeleteDeletesTheCursorsRecordThroughTheGivenOne",
     [](GivenRecordFixture& F, std::uint8_t* Other) {
       F.ReadFirst(Other);
       // The record removed is the one the cursor stands on, record 1, reached here through Other.
       EXPECT_TRUE(F.Table->DeleteRecord(&F.Cursor, Other));
       return F.StoredIds();
     },
     "2 "},
};

TEST_P(GivenRecordFixture, WorksOnTheGivenRecordAndLeavesTheCurrentOneAlone) {
  Store();
  const auto size = static_cast<std::size_t>(Table->GetRecordBufferSize());
  const std::vector<std::uint8_t> before(Cursor.CurrentRecord(), Cursor.CurrentRecord() + size);
  // The second buffer is sized from the cursor's layout and starts as a blank record.
  const TQXLOwnedRecord other(Cursor);
  Cursor.InternalInitRecord(other.Get(), true);
  EXPECT_EQ(GetParam().Run(*this, other.Get()), GetParam().Expected);
  // The byte comparison catches any write into the current buffer, including its BLOB references.
  EXPECT_EQ(std::vector<std::uint8_t>(Cursor.CurrentRecord(), Cursor.CurrentRecord() + size), before)
      << "the current record changed";
  EXPECT_EQ(IdOf(Cursor), 2);
  // The memo must still be readable through the current buffer, so the case must not have freed
  // the block it names.
  EXPECT_EQ(MemoIn(Cursor.CurrentRecord()), "memo of two");
  // Drops the BLOB values the case left in Other before that buffer goes out of scope.
  Table->ClearBLOBFieldsInRecordBuffer(other.Get());
}

// Each case's Name becomes its test name, so names must be valid gtest identifiers and differ from
// one another.
INSTANTIATE_TEST_SUITE_P(MemoryTable, GivenRecordFixture, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<GivenRecordCase>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace qxl
