#pragma once
// The engine's cursor: binds the abstract cursor to a shared table data of
// its session's database. It keeps private copies of the table's definitions
// and the record layout, reads in physical or index order with filters,
// ranges and DISTINCT, finds records by Locate and FindKey, opens BLOB
// streams on its record, and changes records under the cross-process table
// and record locks of a multi-user database file, reporting a failed record
// operation as an error code from -1 to -13 instead of raising.
// Thread rule: table operations take the database data's lock, record work
// the table data's (the same re-entrant lock), which the lock loops leave
// while they pause; a cursor is used by one thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/datasets/QXLKeyFits.h"
#include "engine/datasets/base/DataSetTypes.h"

namespace qxl {

class TQXLDatabaseData;
class TQXLLocalSession;
class TQXLTableData;

class TQXLLocalBLOBStream;

// The dataset layer's 6 bytes at a key buffer's Layout().KeyOffset; the
// fits of the key's values follow them (QXLKeyFits.h).
#pragma pack(push, 1)
struct TQXLKeyInfo {
  std::uint8_t Modified = 0;
  std::uint8_t Exclusive = 0;
  std::int32_t FieldCount = 0;
};
#pragma pack(pop)
static_assert(sizeof(TQXLKeyInfo) == KeyInfoSize);

// The byte at Layout().BookmarkOffset + 6 of a record buffer.
// The dataset's own bookmark flags, whose values the byte stores.
using TQXLBookmarkFlag = TBookmarkFlag;

class TQXLLocalCursor : public TQXLCursor {
public:
  // Closed: no index, lists, buffers, database or table data; its own position cache.
  TQXLLocalCursor();
  // Closes the table. Raises nothing.
  ~TQXLLocalCursor() override;

  // The tries and pauses of the record operations' locks.
  static constexpr std::int32_t EditTableLockTries = 900;
  static constexpr std::int32_t EditTableLockDelayMS = 100;
  static constexpr std::int32_t RecordLockTries = 15;
  static constexpr std::int32_t RecordLockDelayMS = 100;
  static constexpr std::int32_t PostLockTries = 2250;
  static constexpr std::int32_t PostLockPauseMS = 40;
  static constexpr std::int32_t DeleteLockTries = 900;
  static constexpr std::int32_t DeleteLockPauseMS = 100;
  static constexpr std::int32_t BlobLockTries = 2250;
  static constexpr std::int32_t BlobLockDelayMS = 40;

  // Opens on an already open table data of the session's database.
  void OpenTable(TQXLTableData* TableData) { OpenTable(TableData, false); }
  // Kept between a statement's close and the next one's open: closes the
  // table (no lock or place in its list stays) and keeps the definitions
  // copied at the open. Refused (false, the table stays open) for a cursor
  // whose view shows other columns than the table's or distinct rows, of a
  // table not in a database file, or whose table's definitions changed since
  // it copied them.
  bool Park();
  // Opens the parked cursor's table again, in physical order; true when the
  // definitions kept are still the table's, false when they were copied afresh.
  bool Reattach();
  TQXLTableData* TableData() const override { return FTableData; }
  TQXLDatabaseData* DatabaseData() const { return FDatabaseData; }

  void CreateTable(TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs, TQXLConstraintDefs& ConstraintDefs) override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(const std::string& NewTableName) override;
  // The table Replacement takes this cursor's table name, and the table of
  // that name the name Aside, in one step (TQXLTableData::ReplaceTable).
  void ReplaceTable(const std::string& Replacement, const std::string& Aside);
  void InternalInitFieldDefs() override;
  void OpenTableByFieldDefs(TQXLFieldDefs* FieldDefs, TQXLIndexDefs* IndexDefs,
                            TQXLConstraintDefs* ConstraintDefs) override;
  void CloseTable() override;
  // Refuse a closed cursor with 10260 and 10261.
  void LockTableData() override;
  void UnlockTableData() override;
  // A disk table's locks for the session; any other table grants at once.
  // A closed cursor raises 20221 and 20222.
  bool LockTable(TQXLLockType LockType, std::int32_t TryCount, std::int32_t Delay, bool AllowXIRWAfterSIRW) override;
  bool UnlockTable(TQXLLockType LockType, bool IgnoreIfNoLock) override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
  TQXLIndexDefs* GetIndexDefs() override;
  // An existing name raises 20022.
  void AddIndex(TQXLIndexDef& IndexDef) override;
  // An unknown name raises 20021.
  void DeleteIndex(const std::string& Name) override;
  void DeleteAllIndexes() override;
  std::string FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                const std::vector<std::string>& AscDescList,
                                const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) override;
  bool IndexExists(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                   const std::vector<std::string>& CaseSensitivityList) override;
  // BLOB values travel compressed; NULL only sets the destination's null bit.
  using TQXLCursor::CopyFieldValue;
  void CopyFieldValue(std::int32_t SrcFieldNo, bool DirectAccess, std::int32_t DestFieldNo, TQXLCursor* DestCursor,
                      std::uint8_t* Record, std::uint8_t* DestRecord) override;
  // A field of one memory form in both records (no BLOB) is copied as its
  // bytes; any other is converted.
  bool FieldBytesCopy(std::int32_t SrcFieldNo, bool DirectAccess, std::int32_t DestFieldNo,
                      const TQXLCursor& DestCursor, TQXLFieldBytesCopy& Copy) const override;
  // Every field NULL and the rest of the memory record zero; nothing from
  // the bookmark on. An insert into a table that is not temporary gets the
  // column defaults.
  void InternalInitRecord(std::uint8_t* RecordBuffer, bool InsertMode) override;
  void FreeRecordBuffer(std::uint8_t*& Buffer) override;
  // The next, prior or current record of the cursor's view into Record,
  // under the table data's lock.
  using TQXLCursor::GetRecordBuffer;
  TQXLGetRecordResult GetRecordBuffer(TQXLGetRecordMode GetRecordMode, std::uint8_t* Record) override;
  std::int64_t GetRecordCount() override;
  void SetRecNo(std::int64_t Value) override;
  std::int64_t GetRecNo() override;
  // -1, 0 or 1 by the active index, then by page and item number; a record
  // that cannot be read sorts first as RecordID1 and last as RecordID2.
  std::int32_t CompareRecordsOrder(const TQXLPageItemID& RecordID1, const TQXLPageItemID& RecordID2) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInsert() override {}

  // The record protocol on the record the dataset edits: each leaves
  // ErrorCode (and for -8 ErrorMessage) instead of raising for a refused
  // lock or a record changed meanwhile.
  using TQXLCursor::InternalCancel;
  using TQXLCursor::InternalDelete;
  using TQXLCursor::InternalEdit;
  using TQXLCursor::InternalPost;
  using TQXLCursor::IsRecordLocked;
  void InternalEdit(std::uint8_t* Record) override;
  void InternalCancel(bool ToInsert, std::uint8_t* Record) override;
  void InternalPost(bool ToInsert, std::uint8_t* Record) override;
  void InternalDelete(std::uint8_t* Record) override;
  // Whether another session holds the lock of Record's stored record.
  bool IsRecordLocked(std::uint8_t* Record) override;

  void ApplyDistinct(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                     const std::vector<std::string>& CaseSensitivityList) override;
  // Without a registered expression engine these raise 10438.
  void ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) override;
  void DeactivateFilters() override;
  using TQXLCursor::IsAnyRecordMatchCondition;
  using TQXLCursor::Locate;
  bool Locate(const std::string& KeyFields, const Variant& KeyValues, bool CaseInsensitive, bool PartialKey,
              std::uint8_t* Record) override;
  bool IsAnyRecordMatchCondition(const std::string& FieldName, TQXLDataOperator Operator, const TQXLVariant& Value,
                                 std::uint8_t* Record) override;
  // On the active index (20258 without one) with KeyBuffer(); a key field
  // count of 0 means every column of the index, one beyond them 10439.
  bool FindKey(TQXLSearchCondition SearchCondition) override;

  // Any number of readers and one writer per field (10115); a record only
  // being read is fetched again first when no stream is open. Null when the
  // shared table lock (ErrorCode -13) or that fetch fails. The stream
  // belongs to the cursor and tells its user stream when it is freed.
  using TQXLCursor::ClearBLOBStreams;
  using TQXLCursor::InternalCloseBLOB;
  using TQXLCursor::InternalCreateBlobStream;
  TQXLStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, std::int32_t FieldNo, TQXLBLOBOpenMode OpenMode,
                                       bool CanDoGetRecordBuffer, std::uint8_t* Record) override;
  // Closes the field's streams, storing a writer's content in Record.
  void InternalCloseBLOB(std::int32_t FieldNo, std::uint8_t* Record) override;
  void ClearBLOBStreams(bool WriteOnly, std::uint8_t* Record) override;
  // Straight on the table field, whether the view shows it or not.
  TQXLStream* OpenFieldBLOBForRead(std::int32_t FieldNo, std::uint8_t* Record) override;
  void CloseFieldBLOB(std::int32_t FieldNo, std::uint8_t* Record) override;
  std::int64_t LastAutoincValue(std::int32_t FieldNo) override;

  // A batch defers the disk table's commit of each change to its end.
  void BeginBatchUpdate() override;
  void EndBatchUpdate() override;
  void CancelBatchUpdate() override;
  // Checks Record without raising; a failure leaves -8.
  bool CheckRecordConstraints(std::uint8_t* Record, bool ToInsert) override;

private:
  // With KeepDefinitions, the copies stay when they are of the definitions
  // the table has; tells whether they stayed.
  bool OpenTable(TQXLTableData* TableData, bool KeepDefinitions);
  // The table data of the cursor's table, made for a design-mode open from
  // the definitions given (10028 when there is none).
  TQXLTableData* TableForOpen(TQXLFieldDefs* FieldDefs, TQXLIndexDefs* IndexDefs, TQXLConstraintDefs* ConstraintDefs);
  // Whether the visible fields are the table's, in its order, under its names.
  bool ShowsEveryField() const;

  // The table and definitions stamp the copies were made under.
  const TQXLTableData* FCopiedFrom = nullptr;  // not owned; only compared
  std::uint64_t FCopiedStamp = 0;

protected:
  // The open table data, or a clear error.
  TQXLTableData& Table() const;
  // The database the cursor works in: its table's, else its session's (10435).
  TQXLDatabaseData& Database() const;
  // The session when it is this engine's own, else null.
  TQXLLocalSession* LocalSession() const;
  // Copies of the table's index and constraint definitions.
  void RefreshDefinitions();
  // Copies of the table's field definitions (all and visible) and the
  // record layout they give; InternalInitFieldDefs adds the constraints.
  void CopyFieldDefs();
  // The open table when a multi-user session shares it with other processes
  // (its engine keeps tables in a file), else null.
  TQXLTableData* SharedTable() const;
  bool IsTemporaryTable() const;
  bool InTransaction() const;
  bool IsMultiUser() const;
  // Takes Lock by single tries, leaving the table's lock for each pause.
  bool LockTableByPauses(TQXLLockType Lock, std::int32_t Tries, std::int32_t PauseMS);
  // The record identity in Record's bookmark bytes.
  TQXLPageItemID BookmarkRecordID(const std::uint8_t* Record) const;
  enum class TRefetch { Missing, Changed, Same };
  // Reads the stored record of CurrentRecordID and tells whether its stored
  // form still equals Expected's; the current buffer stays as it is.
  TRefetch RefetchCurrent(const std::uint8_t* Expected);
  // Runs Operation on the table object of TableName, made when missing
  // (NilCode when none can be had), with the cursor closed.
  void RunTableOperation(std::int32_t NilCode, const std::function<void(TQXLTableData&)>& Operation);
  void CheckTableExists(std::int32_t Code);
  void ReleaseUnusedTableObject(TQXLTableData* Table);
  void PostBody(bool ToInsert, std::uint8_t* Record);
  void DeleteBody(std::uint8_t* Record);
  void CloseBlobEntry(std::size_t At, std::uint8_t* Record);
  // FieldNo is a visible field's number when Shown, else a table field's.
  TQXLStream* OpenBlob(bool ToInsert, bool ToEdit, std::int32_t FieldNo, bool Shown, TQXLBLOBOpenMode OpenMode,
                       bool CanDoGetRecordBuffer, std::uint8_t* Record);
  void CloseBlobsOfField(std::int32_t Field, std::uint8_t* Record);
  qxl::TQXLLocalBLOBStream& BlobEntry(std::size_t At) const;

  TQXLDatabaseData* FDatabaseData = nullptr;
  TQXLTableData* FTableData = nullptr;
  // Where a change reads the stored record back; kept to spare an allocation per change.
  std::uint8_t* FRefetchBuffer = nullptr;
  std::int32_t FRefetchBufferSize = 0;
  // The table has autoinc columns (as its definitions read when the cursor
  // took them): an insert without them has no counters to apply.
  bool FHasAutoincs = true;
};

}  // namespace qxl
