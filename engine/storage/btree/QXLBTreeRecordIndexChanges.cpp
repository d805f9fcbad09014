// Keeping a record index in step with its table: unique checks before a
// record is stored, and the entries of inserted, changed and deleted records.
#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/storage/btree/QXLBTreeRecordIndex.h"
#include "engine/storage/btree/QXLKeyCompareScope.h"

namespace qxl {

// For an index that is neither primary nor unique, any record may go in. Otherwise the new
// record's key is looked up with scEqual, and an equal entry already stored means the record would
// be a duplicate.
bool TQXLBTreeRecordIndex::CanInsertRecord(std::int32_t SessionID, const std::uint8_t* RecordBuffer) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20126);
  if (!FIndexDef->Primary && !FIndexDef->Unique) return true;
  TQXLOwnedBlock Key = FKeyRef->AllocShortKeyBuffer();
  auto* KeyBytes = static_cast<std::uint8_t*>(Key.get());
  // The key remembers RecordBuffer, so that cut parts that tie are settled
  // by the whole values of the new record and of each stored one.
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, KeyBytes);
  TQXLKeyPath Position;
  // Found means a stored entry ties with the new key, so the answer is false.
  return !Root.FindByCondition(SessionID, true, KeyBytes, scEqual, Position);
}

bool TQXLBTreeRecordIndex::CanUpdateRecord(std::int32_t SessionID, const std::uint8_t* OldRecordBuffer,
                                           const std::uint8_t* NewRecordBuffer) {
  // When old and new records agree on every index part, the key does not move. The lookup in
  // CanInsertRecord would then find the record's own entry and wrongly report a duplicate, so the
  // check is skipped.
  if (CompareRecordBuffersByIndex(OldRecordBuffer, NewRecordBuffer, FKeyRef->PartCount()) == 0) return true;
  return CanInsertRecord(SessionID, NewRecordBuffer);
}

// An entry is the record's short key followed by the bytes of its RecordID. NoRootCode is handed
// to FetchRoot so each caller chooses its own code.
void TQXLBTreeRecordIndex::InsertEntry(std::int32_t SessionID, std::int32_t NoRootCode,
                                       const std::uint8_t* RecordBuffer, const TQXLPageItemID& RecordID) {
  TQXLBTreePage Root = FetchRoot(SessionID, NoRootCode);
  TQXLOwnedBlock Key = FKeyRef->AllocShortKeyBuffer();
  auto* KeyBytes = static_cast<std::uint8_t*>(Key.get());
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, KeyBytes);
  const TQXLPageItemID Reference = RecordID;
  TQXLKeyPath Path;
  Root.InsertLeafEntry(SessionID, KeyBytes, reinterpret_cast<const std::uint8_t*>(&Reference), Path);
}

// The key and the record's reference both go to DeleteLeafEntry. Its false result, meaning no
// matching entry, is passed back for the caller to raise.
bool TQXLBTreeRecordIndex::DeleteEntry(std::int32_t SessionID, const std::uint8_t* RecordBuffer,
                                       const TQXLPageItemID& RecordID) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20127);
  TQXLOwnedBlock Key = FKeyRef->AllocShortKeyBuffer();
  auto* KeyBytes = static_cast<std::uint8_t*>(Key.get());
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, KeyBytes);
  const TQXLPageItemID Reference = RecordID;
  TQXLKeyPath Path;
  return Root.DeleteLeafEntry(SessionID, KeyBytes, reinterpret_cast<const std::uint8_t*>(&Reference), Path);
}

// The entry takes the cursor's current RecordID, so the record must already have its ID when this
// is called.
void TQXLBTreeRecordIndex::InsertRecord(TQXLCursor* Cursor, const std::uint8_t* Record) {
  InsertEntry(Cursor->SessionID(), 20127, Record, Cursor->CurrentRecordID());
}

void TQXLBTreeRecordIndex::DeleteRecord(TQXLCursor* Cursor, const std::uint8_t* Record) {
  if (!DeleteEntry(Cursor->SessionID(), Record, Cursor->CurrentRecordID()))
    throw EQXLException(20027, "Index error: cannot delete entry. Entry not found");
}

// Called twice around storing a changed record: before, to remove the entry built from the old
// values in EditRecord, and after, to add the entry for Record. Both steps do nothing when the
// index parts are unchanged.
void TQXLBTreeRecordIndex::UpdateRecord(TQXLCursor* Cursor, const std::uint8_t* Record,
                                        bool BeforeNewRecordIsStored) {
  if (CompareRecordBuffersByIndex(Cursor->EditRecord(), Record, FKeyRef->PartCount()) == 0) return;
  // After the store only the new entry is added, because the old one went in the first call.
  if (!BeforeNewRecordIsStored) return InsertEntry(Cursor->SessionID(), 20127, Record, Cursor->CurrentRecordID());
  // The old entry is found from EditRecord's values, since the stored record is about to be
  // overwritten.
  if (!DeleteEntry(Cursor->SessionID(), Cursor->EditRecord(), Cursor->CurrentRecordID()))
    throw EQXLException(20250, "Index error: cannot delete entry. Entry not found");
}

}  // namespace qxl
