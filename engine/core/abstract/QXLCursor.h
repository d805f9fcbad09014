#pragma once
// The engine's view of one open table for one dataset: which table and
// index, which fields are visible under which names, the record and key
// buffers, the range, filters and DISTINCT that restrict the view, and the
// outcome of the last record operation. The local cursor of the dataset layer
// is the implementation. No field is public: the table data, indexes, search
// and the layers above read the cursor through accessors and set it through
// named writers: the open table's definitions (set whole, as an open sets
// them), the record bitmap the engines fill, the exclusive flag, the edit
// record, the record layout, the position the engines' navigation moves, the
// session, the index, the key search and DISTINCT. The current record is set
// only by the cursor and its record lends; the table component's settings and
// the dataset's filter hook go in through named methods. The range, the
// filter expression and the outcome are set only through the cursor's
// operations and read through accessors; the walk kept between steps is the
// table data's alone. Thread rule: a cursor has no lock of its own and is
// used by one thread at a time; operations on the shared table data take its
// lock through LockTableData and UnlockTableData.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/coding/QXLCompression.h"
#include "engine/coding/QXLPassword.h"
#include "engine/core/schema/QXLConstraintDef.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/containers/QXLIndexPositionCache.h"
#include "engine/core/containers/QXLPageItemID.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/search/QXLScanSearchCondition.h"
#include "engine/core/search/QXLSearchKey.h"
#include "engine/core/streams/QXLStream.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/abstract/QXLBLOBTypes.h"
#include "engine/core/abstract/QXLNavigationInfo.h"
#include "engine/core/abstract/QXLRecordBitmap.h"
#include "engine/core/abstract/QXLUnheldDefaults.h"
#include "platform/RuntimeVariant.h"

namespace qxl {

class TQXLAO;
class TQXLBaseSession;
class TQXLCursorWalk;
class TQXLTableData;
class TQXLVariant;
struct TQXLFieldBytesCopy;

// A comparison operator of the SQL layer, which gives its values.
enum TQXLDataOperator : std::uint8_t;

// Where a cursor stands: enough to come back after a temporary move.
struct TQXLCursorPosition {
  bool FirstPosition = false;
  bool LastPosition = false;
  TQXLPageItemID CurrentRecordID{};
};

// The stretch of the cursor's index that bounds its view: records from the
// start key to the end key, each bound left out when exclusive; a nil
// buffer leaves that side open. The buffers are the caller's. Where a bound
// holds a value no key orders as the comparison does (a text against a
// number), the keys bound what they can and RowCheck, a condition over a
// record, says which of the records between them lie in the range.
struct TQXLCursorRange {
  std::uint8_t* StartBuffer = nullptr;  // not owned
  std::uint8_t* EndBuffer = nullptr;    // not owned
  bool StartExclusive = false;
  bool EndExclusive = false;
  std::int32_t StartKeyFieldCount = 0;
  std::int32_t EndKeyFieldCount = 0;
  std::shared_ptr<TQXLBaseExpression> RowCheck;
};

// How a record buffer of the open table is laid out, in bytes: the field
// values after the null bitmap, the bookmark (record ID and flag) after the
// last field, the calculated fields behind it. A key buffer is the record up
// to the bookmark, then the dataset layer's key info at KeyOffset. The local
// cursor and the table data lay the cursor out as a table opens, the dataset
// adds its calculated fields; the rest only read it.
struct TQXLRecordLayout {
  std::int32_t FieldValuesOffset = 0;
  std::int32_t BookmarkOffset = 0;
  std::int32_t KeyOffset = 0;
  std::int32_t KeyBufferSize = 0;
  std::int32_t RecordSize = 0;  // up to the calculated fields
  std::int32_t CalculatedFieldsOffset = 0;
  std::int32_t RecordBufferSize = 0;  // with the calculated fields
};

// The dataset's filter-record callback: true when the record in Buffer is shown.
using TQXLFilterRecordEvent = std::function<bool(std::uint8_t* Buffer, void* Dataset)>;

class TQXLCursor {
public:
  TQXLCursor() = default;
  // Frees the record buffers the cursor still holds. Raises nothing.
  virtual ~TQXLCursor();
  TQXLCursor(const TQXLCursor&) = delete;
  TQXLCursor& operator=(const TQXLCursor&) = delete;

  // Slots 0 to 10: table operations and locks.
  virtual void CreateTable(TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs, TQXLConstraintDefs& ConstraintDefs) = 0;
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const std::string& NewTableName) = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void OpenTableByFieldDefs(TQXLFieldDefs* FieldDefs, TQXLIndexDefs* IndexDefs,
                                    TQXLConstraintDefs* ConstraintDefs) = 0;
  virtual void CloseTable() = 0;
  virtual void LockTableData() = 0;
  virtual void UnlockTableData() = 0;
  virtual bool LockTable(TQXLLockType LockType, std::int32_t TryCount, std::int32_t Delay,
                         bool AllowXIRWAfterSIRW) = 0;
  virtual bool UnlockTable(TQXLLockType LockType, bool IgnoreIfNoLock) = 0;
  // The open table's shared data, which statement scopes (TQXLTableReadScope,
  // TQXLTableWriteScope) hold; nullptr while no table is open.
  virtual TQXLTableData* TableData() const { return nullptr; }
  // Slots 11 and 12; the base works on the cursor's own lists (30345, 30346).
  virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
  virtual TQXLIndexDefs* GetIndexDefs() { return FIndexDefs.get(); }
  // Slots 13 to 19: indexes, field copy, record initialisation.
  virtual void AddIndex(TQXLIndexDef& IndexDef) = 0;
  virtual void DeleteIndex(const std::string& Name) = 0;
  virtual void DeleteAllIndexes() = 0;
  virtual std::string FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                        const std::vector<std::string>& AscDescList,
                                        const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) = 0;
  virtual bool IndexExists(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                           const std::vector<std::string>& CaseSensitivityList) = 0;
  // Copies from the current record into DestCursor's current record.
  virtual void CopyFieldValue(std::int32_t SrcFieldNo, bool DirectAccess, std::int32_t DestFieldNo,
                              TQXLCursor* DestCursor) {
    CopyFieldValue(SrcFieldNo, DirectAccess, DestFieldNo, DestCursor, CurrentRecord(),
                   DestCursor ? DestCursor->CurrentRecord() : nullptr);
  }
  // The same from Record into DestRecord, a record of DestCursor's layout.
  virtual void CopyFieldValue(std::int32_t SrcFieldNo, bool DirectAccess, std::int32_t DestFieldNo,
                              TQXLCursor* DestCursor, std::uint8_t* Record, std::uint8_t* DestRecord) = 0;
  virtual void InternalInitRecord(std::uint8_t* RecordBuffer, bool InsertMode) = 0;
  // Beside the slots: how CopyFieldValue copies field SrcFieldNo into
  // DestCursor's visible field DestFieldNo, found once for a caller that
  // copies many rows. True, with Copy set, when it copies the field's bytes;
  // false when it converts the value, or the engine does not say (the base),
  // and the caller copies each row through CopyFieldValue.
  virtual bool FieldBytesCopy(std::int32_t SrcFieldNo, bool DirectAccess, std::int32_t DestFieldNo,
                              const TQXLCursor& DestCursor, TQXLFieldBytesCopy& Copy) const;
  // Slot 20; the base frees the buffer through the engine memory manager.
  virtual void FreeRecordBuffer(std::uint8_t*& Buffer);
  // Slots 21 to 27: counting and moving.
  virtual std::int64_t GetRecordCount() = 0;
  virtual TQXLGetRecordResult GetRecordBuffer(TQXLGetRecordMode GetRecordMode) {
    return GetRecordBuffer(GetRecordMode, CurrentRecord());
  }
  // Reads into Record instead of the current record, which keeps every byte.
  virtual TQXLGetRecordResult GetRecordBuffer(TQXLGetRecordMode GetRecordMode, std::uint8_t* Record) = 0;
  virtual void SetRecNo(std::int64_t Value) = 0;
  virtual std::int64_t GetRecNo() = 0;
  virtual std::int32_t CompareRecordsOrder(const TQXLPageItemID& RecordID1, const TQXLPageItemID& RecordID2) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Slots 28 to 33: editing, each on the current record. The record-taking
  // forms do the same on Record, the record being edited or stored, and
  // leave the current record as it is.
  virtual void InternalInsert() = 0;
  virtual void InternalEdit() { InternalEdit(CurrentRecord()); }
  virtual void InternalCancel(bool ToInsert) { InternalCancel(ToInsert, CurrentRecord()); }
  virtual void InternalPost(bool ToInsert) { InternalPost(ToInsert, CurrentRecord()); }
  virtual void InternalDelete() { InternalDelete(CurrentRecord()); }
  virtual bool IsRecordLocked() { return IsRecordLocked(CurrentRecord()); }
  virtual void InternalEdit(std::uint8_t* Record) = 0;
  virtual void InternalCancel(bool ToInsert, std::uint8_t* Record) = 0;
  virtual void InternalPost(bool ToInsert, std::uint8_t* Record) = 0;
  virtual void InternalDelete(std::uint8_t* Record) = 0;
  virtual bool IsRecordLocked(std::uint8_t* Record) = 0;
  // Slots 34 to 39: views and searches.
  virtual void ApplyDistinct(const std::vector<std::string>& FieldNamesList,
                             const std::vector<std::string>& AscDescList,
                             const std::vector<std::string>& CaseSensitivityList) = 0;
  virtual void ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) = 0;
  virtual void DeactivateFilters() = 0;
  // The searches read the records they try into the current record; the
  // record-taking forms into Record instead.
  virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, bool CaseInsensitive,
                      bool PartialKey) {
    return Locate(KeyFields, KeyValues, CaseInsensitive, PartialKey, CurrentRecord());
  }
  virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, bool CaseInsensitive, bool PartialKey,
                      std::uint8_t* Record) = 0;
  virtual bool FindKey(TQXLSearchCondition SearchCondition) = 0;
  virtual bool IsAnyRecordMatchCondition(const std::string& FieldName, TQXLDataOperator Operator,
                                         const TQXLVariant& Value) {
    return IsAnyRecordMatchCondition(FieldName, Operator, Value, CurrentRecord());
  }
  virtual bool IsAnyRecordMatchCondition(const std::string& FieldName, TQXLDataOperator Operator,
                                         const TQXLVariant& Value, std::uint8_t* Record) = 0;
  // Slots 40 to 47: BLOBs, auto-increment, batches, constraints.
  // A stream on a BLOB field of the current record; a writer's content
  // goes into the record its close is given. The record-taking forms open
  // on and close into Record: a stream opened on one record and closed into
  // another would store its content in the wrong one.
  virtual TQXLStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, std::int32_t FieldNo,
                                               TQXLBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer) {
    return InternalCreateBlobStream(ToInsert, ToEdit, FieldNo, OpenMode, CanDoGetRecordBuffer, CurrentRecord());
  }
  virtual void InternalCloseBLOB(std::int32_t FieldNo) { InternalCloseBLOB(FieldNo, CurrentRecord()); }
  virtual void ClearBLOBStreams(bool WriteOnly) { ClearBLOBStreams(WriteOnly, CurrentRecord()); }
  virtual TQXLStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, std::int32_t FieldNo,
                                               TQXLBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer,
                                               std::uint8_t* Record) = 0;
  virtual void InternalCloseBLOB(std::int32_t FieldNo, std::uint8_t* Record) = 0;
  virtual void ClearBLOBStreams(bool WriteOnly, std::uint8_t* Record) = 0;
  // A read stream on table field FieldNo of Record, shown or not: a
  // condition may test a column the result leaves out. Closed into Record by
  // CloseFieldBLOB. The base goes through the visible field that shows it.
  virtual TQXLStream* OpenFieldBLOBForRead(std::int32_t FieldNo, std::uint8_t* Record);
  virtual void CloseFieldBLOB(std::int32_t FieldNo, std::uint8_t* Record);
  virtual std::int64_t LastAutoincValue(std::int32_t FieldNo) = 0;
  virtual void BeginBatchUpdate() = 0;
  virtual void EndBatchUpdate() = 0;
  virtual void CancelBatchUpdate() = 0;
  virtual bool CheckConstraints(bool ToInsert) { return CheckRecordConstraints(CurrentRecord(), ToInsert); }
  // The constraints checked on Record instead of the current record, with
  // the same answer and error code.
  virtual bool CheckRecordConstraints(std::uint8_t* Record, bool ToInsert) = 0;

  // Lends Record to the slots as the current record for the lend's life; the
  // cursor's own comes back when it ends, also when a slot raises. A caller
  // that holds the record it works on passes it to the record-taking calls
  // above instead; a lend is for work that reaches the cursor's current
  // record only through others (a correlated subquery's outer row, which
  // its statement binds through the outer cursor). The caller's buffer never
  // becomes the cursor's, which would free it on close. Without a Record
  // the cursor lends a blank one of its own making, freed at the end.
  // Thread rule: the cursor's thread; lends nest and end in reverse order.
  class TRecordLend {
  public:
    TRecordLend(TQXLCursor& Cursor, std::uint8_t* Record) noexcept;
    explicit TRecordLend(TQXLCursor& Cursor);
    ~TRecordLend();
    TRecordLend(const TRecordLend&) = delete;
    TRecordLend& operator=(const TRecordLend&) = delete;
    // The record this lend gave, also while a later lend stands over it.
    std::uint8_t* Record() const noexcept { return FRecord; }

  private:
    TQXLCursor& FCursor;
    std::uint8_t* FSaved;
    std::uint8_t* FScratch = nullptr;
    std::uint8_t* FRecord;
  };
  // The current record the slots work on: a lent one while a lend stands,
  // else the cursor's own (nullptr while it has none). Only the cursor and
  // its lends set it, so a buffer is never freed by a holder that did not
  // make it.
  std::uint8_t* CurrentRecord() const { return FCurrentRecordBuffer; }
  // Gives the cursor a blank current record of its own (the previous one
  // freed), kept until the table closes: for a caller that drives the slots
  // without a dataset, which would otherwise lend its own records.
  std::uint8_t* AllocateCurrentRecord();
  // Frees the cursor's own current record; closing the table does it too.
  void ReleaseCurrentRecord();

  // Stores the name and looks its index up (case-insensitive); -1 when none.
  void SetIndexName(const std::string& Value);
  const std::string& IndexName() const { return FIndexName; }
  const std::string& TableName() const { return FTableName; }
  // The table the next open opens; the table component names it.
  void SetTableName(const std::string& Value) { FTableName = Value; }
  // The active index's object ID; -1 in physical order.
  std::int32_t IndexID() const { return FIndexID; }
  // For a caller that holds the index's ID rather than its name.
  void SetIndexID(std::int32_t Value) { FIndexID = Value; }
  std::int32_t ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  bool InBatchUpdate() const { return FBatchUpdate; }
  // The session the cursor works for; nullptr before one is given.
  TQXLBaseSession* Session() const { return FSession; }
  void SetSession(TQXLBaseSession* Value) { FSession = Value; }
  // The session's number; -1 without a session.
  std::int32_t SessionID() const;

  // Visible field FieldNo of a record buffer (10005, 10006).
  bool GetFieldData(std::int32_t FieldNo, void* Buffer, const std::uint8_t* RecordBuffer) const;
  void SetFieldData(std::int32_t FieldNo, const void* Buffer, std::uint8_t* RecordBuffer) const;
  // Zeroes string fields past their text, and NULL ones whole.
  void ClearStringFieldsGarbage(std::uint8_t* RecordBuffer) const;
  // A field of Record (10317, 20191); of the current record without one.
  void GetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess, const std::uint8_t* Record) const;
  // As GetFieldValue, for a value that is only read: a wide text field gives
  // its text up to its terminator, not the field's width.
  void ReadFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess, const std::uint8_t* Record) const;
  // The text that ReadFieldValue's value of type Type gives as 8-bit text
  // (UTF-8; "" for NULL), written straight from Record for 8-bit text and
  // the fixed-size types. False, Text unspecified, when the visible field
  // holds another type or the value needs the general conversion.
  bool ReadFieldText(std::int32_t FieldNo, TQXLBaseFieldType Type, const std::uint8_t* Record,
                     std::string& Text) const;
  void GetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess) const {
    GetFieldValue(Value, FieldNo, DirectAccess, FCurrentRecordBuffer);
  }
  // Casts Value to the field's type and stores it (20193, 20192; 20056 when
  // too long; 30526 for a number or text an integer field cannot hold, the
  // record unchanged).
  void SetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess,
                     std::uint8_t* RecordBuffer = nullptr);
  // As SetFieldValue into a search key, which holds no record to store: a
  // number its field cannot hold is written as the field's nearest
  // value, and the answer says on which side of it the number lies (the
  // caller's condition is fitted to it: FittedCondition); a value no key
  // orders as the comparison does (a text against a number) is written as
  // NULL, Rows, for the caller to compare each row.
  TQXLKeyFit SetKeyFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess, std::uint8_t* KeyBuffer);
  // The table field that SetFieldValue writes field FieldNo's value to, and
  // its null bit: where that value lies in a record of this cursor's layout
  // (20193, 20192).
  const TQXLFieldDef& WrittenField(std::int32_t FieldNo, bool DirectAccess, std::int32_t& NullBit) const {
    return ChooseField(FieldNo, DirectAccess, 20193, 20192, NullBit);
  }
  std::uint8_t* AllocateRecordBuffer() const;
  std::uint8_t* AllocateKeyRecordBuffer() const;
  void InternalInitKeyBuffer(std::uint8_t* RecordBuffer);
  // Where the cursor stands: on CurrentRecordID, or before the first or
  // after the last record of its view. Every engine's navigation moves it.
  const TQXLPageItemID& CurrentRecordID() const { return FCurrentRecordID; }
  bool AtFirstPosition() const { return FFirstPosition; }
  bool AtLastPosition() const { return FLastPosition; }
  void SetCurrentRecordID(const TQXLPageItemID& Value) { FCurrentRecordID = Value; }
  void MarkFirstPosition(bool Value) { FFirstPosition = Value; }
  void MarkLastPosition(bool Value) { FLastPosition = Value; }
  std::unique_ptr<TQXLCursorPosition> SavePosition() const;
  void RestorePosition(const TQXLCursorPosition& Pos);
  void FreePosition(std::unique_ptr<TQXLCursorPosition>& Pos) { Pos.reset(); }
  void DisableRecordBitmap();
  // Rebuilds the visible fields from table field names and aliases (10321, 10322, 10323).
  void ApplyProjection(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AliasList);
  // Names looked up while the last projection chose its column names.
  std::uint64_t ProjectionNameLookups() const { return FProjectionNameLookups; }
  bool IsIndexApplied() const { return FIndexID != -1; }
  bool IsDistinctApplied() const { return FDistinctFieldCount > 0; }
  std::int32_t DistinctFieldCount() const { return FDistinctFieldCount; }
  void SetDistinctFieldCount(std::int32_t Value) { FDistinctFieldCount = Value; }
  // Set by the table data for one DISTINCT step; the cursor frees what it still holds.
  std::uint8_t* DistinctRecordBuffer() const { return FDistinctRecordBuffer; }
  void SetDistinctRecordBuffer(std::uint8_t* Value) { FDistinctRecordBuffer = Value; }
  bool IsFilterApplied() const { return FFilterExpression || FilterRecord || FSQLFilterExpression; }
  bool IsRangeApplied() const { return FRange.StartBuffer || FRange.EndBuffer || FRange.RowCheck; }
  const TQXLCursorRange& Range() const { return FRange; }
  // The filter the dataset's filter text made; nullptr without one.
  TQXLBaseExpression* FilterExpression() const { return FFilterExpression.get(); }
  bool IsViewRestricted() const { return IsFilterApplied() || IsRangeApplied() || IsDistinctApplied(); }
  // The buffers stay the caller's.
  void ApplyRange(std::uint8_t* StartBuffer, std::uint8_t* EndBuffer, std::int32_t StartKeyFieldCount,
                  std::int32_t EndKeyFieldCount, bool StartExclusive, bool EndExclusive,
                  std::shared_ptr<TQXLBaseExpression> RowCheck = nullptr);
  void ResetRange();
  void SetSQLFilter(TQXLBaseExpression* FilterExpr, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor);
  // The statement's filter; nullptr without one.
  TQXLBaseExpression* SQLFilterExpression() const { return FSQLFilterExpression; }
  // Sets the filter as it is, without binding it as SetSQLFilter does.
  void SetSQLFilterExpression(TQXLBaseExpression* Value) { FSQLFilterExpression = Value; }

  // What the open table is and how its records are laid out, for the layers
  // above and the engines, which only read it.
  bool IsOpen() const { return FIsOpen; }
  bool IsTemporary() const { return FTemporary; }
  bool IsReadOnly() const { return FReadOnly; }
  bool TempFilesDisabled() const { return FDisableTempFiles; }
  const TQXLConstraintDefs* ConstraintDefs() const { return FConstraintDefs.get(); }
  std::size_t BLOBStreamCount() const { return FBLOBStreams.size(); }
  const TQXLRecordLayout& Layout() const { return FLayout; }
  // Lays the cursor's record buffers out; buffers allocated before keep their size.
  void SetLayout(const TQXLRecordLayout& Value) { FLayout = Value; }
  // How many index columns a key search matches; 0 in FindKey: all of them.
  std::int32_t KeyFieldCount() const { return FKeyFieldCount; }
  void SetKeyFieldCount(std::int32_t Value) { FKeyFieldCount = Value; }
  // The key a key search looks for, laid out as a key buffer; the caller's.
  std::uint8_t* KeyBuffer() const { return FKeyBuffer; }
  void SetKeyBuffer(std::uint8_t* Value) { FKeyBuffer = Value; }
  // Where the engine keeps index positions between steps; nullptr when not kept.
  TQXLIndexPositionCache* IndexPositionCache() const { return FIndexPositionCache.get(); }

  // How the table component opens the table; set before the open.
  // A temporary table checks no constraints and fills no autoincrements.
  void MarkTemporary(bool Temporary) { FTemporary = Temporary; }
  void MarkInMemory(bool InMemory) { FInMemory = InMemory; }
  // The form editor's table, deleted on close when its database keeps no tables.
  void MarkDesignMode(bool DesignMode) { FIsDesignMode = DesignMode; }
  void MarkRepairing(bool Repairing) { FIsRepairing = Repairing; }
  // Also a statement's result, whose records a query may not change.
  void MarkReadOnly(bool ReadOnly) { FReadOnly = ReadOnly; }
  // The table's engine makes no temporary files for it.
  void MarkTempFilesDisabled(bool Disabled) { FDisableTempFiles = Disabled; }
  // Keeps the visible fields a projection chose over the table's reopening.
  void KeepProjection(bool Keep) { FSettingProjection = Keep; }

  // Whether this cursor's open took the table's lock, which its close gives
  // back; the engine marks it.
  bool TableLockedByCursor() const { return FTableLockedByCursor; }
  void MarkTableLockedByCursor(bool Locked) { FTableLockedByCursor = Locked; }
  // Opened by a statement that reads or writes the table under its own scope
  // next: the lock the open loads under may stay for that scope to take over.
  bool KeepsOpenLock() const { return FKeepOpenLock; }
  void MarkKeepOpenLock(bool Keep) { FKeepOpenLock = Keep; }

  // The dataset's filter-record event (empty: every record shows) and the
  // dataset component handed to it; the dataset sets both as it filters.
  const TQXLFilterRecordEvent& FilterRecordEvent() const { return FilterRecord; }
  void* FilterDataset() const { return Dataset; }
  void SetFilterRecord(TQXLFilterRecordEvent Event) { FilterRecord = std::move(Event); }
  void SetFilterDataset(void* DatasetComponent) { Dataset = DatasetComponent; }

  // The open table's definitions, which the layers above and the engines
  // read: every field of the table, the fields the cursor shows (each naming
  // its table field by FieldNoReference) and the indexes. nullptr until the
  // open gives them.
  const TQXLFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
  const TQXLFieldDefs* VisibleFieldDefs() const { return FVisibleFieldDefs.get(); }
  const TQXLIndexDefs* IndexDefs() const { return FIndexDefs.get(); }
  // Each list is set whole, as an open sets it; for a caller that plays the
  // open without a local cursor.
  void SetFieldDefs(std::unique_ptr<TQXLFieldDefs> Value) { FFieldDefs = std::move(Value); }
  void SetVisibleFieldDefs(std::unique_ptr<TQXLFieldDefs> Value) { FVisibleFieldDefs = std::move(Value); }
  void SetIndexDefs(std::unique_ptr<TQXLIndexDefs> Value) { FIndexDefs = std::move(Value); }

  // The records of the restricted view, which the table data fills and
  // walks; the cursor owns it. nullptr while the cursor has none.
  TQXLRecordBitmap* RecordBitmap() const { return FRecordBitmap.get(); }
  // Gives back the bitmap it held.
  std::unique_ptr<TQXLRecordBitmap> SetRecordBitmap(std::unique_ptr<TQXLRecordBitmap> Value) {
    return std::exchange(FRecordBitmap, std::move(Value));
  }

  // Whether the table is opened for this cursor alone; set before the open.
  bool IsExclusive() const { return FExclusive; }
  void MarkExclusive(bool Exclusive) { FExclusive = Exclusive; }
  // Exclusive until the returned guard ends, then as before: for a table
  // operation that proves by an exclusive open that nobody uses the table.
  [[nodiscard]] TQXLRestore<bool> ExclusiveForScope() { return TQXLRestore<bool>(FExclusive, true); }

  // The record as it stood before the edit, which the engines compare the
  // changed one with; nullptr outside an edit.
  std::uint8_t* EditRecord() const { return FEditRecordBuffer; }
  // The cursor's edit record, a blank one allocated when it holds none; the
  // caller fills it. Kept until released or the table closes.
  std::uint8_t* PrepareEditRecord();
  void ReleaseEditRecord();

protected:
  // The cursor's own state; the accessors above show what others read.
  // The local cursor sets the definitions and the bitmap as its table opens.
  std::unique_ptr<TQXLFieldDefs> FFieldDefs;
  std::unique_ptr<TQXLFieldDefs> FVisibleFieldDefs;
  std::unique_ptr<TQXLIndexDefs> FIndexDefs;
  std::unique_ptr<TQXLRecordBitmap> FRecordBitmap;
  // From the engine memory manager, Layout().RecordBufferSize bytes; see EditRecord.
  std::uint8_t* FEditRecordBuffer = nullptr;
  std::string FTableName;
  std::int32_t FIndexID = -1;
  TQXLBaseSession* FSession = nullptr;  // not owned
  std::int32_t FDistinctFieldCount = 0;  // leading fields of the index that make a record distinct
  // The record whose key a DISTINCT step skips, while the step lasts; from
  // the engine memory manager, Layout().RecordBufferSize bytes.
  std::uint8_t* FDistinctRecordBuffer = nullptr;
  bool FSettingProjection = false;
  bool FInMemory = false;
  bool FTemporary = false;
  bool FIsOpen = false;
  bool FIsRepairing = false;
  bool FIsDesignMode = false;
  std::unique_ptr<TQXLConstraintDefs> FConstraintDefs;
  std::vector<std::unique_ptr<TQXLStream>> FBLOBStreams;
  std::unique_ptr<TQXLIndexPositionCache> FIndexPositionCache;
  bool FBatchUpdate = false;
  bool FReadOnly = false;
  bool FDisableTempFiles = false;
  bool FTableLockedByCursor = false;
  bool FKeepOpenLock = false;
  TQXLFilterRecordEvent FilterRecord;
  void* Dataset = nullptr;  // the dataset component, handed to FilterRecord
  // Set by the engine's cursor as its operations end.
  std::int32_t FErrorCode = 0;
  std::string FErrorMessage;
  std::unique_ptr<TQXLBaseExpression> FFilterExpression;
  // The defaults the record being inserted did not take (see QXLUnheldDefaults.h).
  TQXLUnheldDefaults FUnheldDefaults;

  // Each field's number by the key of its name.
  std::unordered_map<std::string, std::int32_t> DefNumbersByName() const;
  // The field definition and null bit number of FieldNo; Codes are the
  // visible and the direct-access error codes.
  const TQXLFieldDef& ChooseField(std::int32_t FieldNo, bool DirectAccess, std::int32_t VisibleCode,
                                  std::int32_t DirectCode, std::int32_t& NullBit) const;

private:
  // SetFieldValue and SetKeyFieldValue; Whole: refuse a number the field
  // cannot hold, else fit it (the answer).
  TQXLKeyFit WriteFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool DirectAccess, std::uint8_t* RecordBuffer,
                             bool Whole);

  // The table data keeps the walk and drops it whenever it may no longer hold.
  friend class TQXLTableData;

  std::string FIndexName;
  bool FExclusive = false;
  TQXLRecordLayout FLayout;
  // The record ID is packed; aligned, its page number may be read by reference.
  alignas(std::int32_t) TQXLPageItemID FCurrentRecordID{};
  bool FFirstPosition = false;
  bool FLastPosition = false;
  std::int32_t FKeyFieldCount = 0;
  std::uint8_t* FKeyBuffer = nullptr;  // not owned
  TQXLBaseExpression* FSQLFilterExpression = nullptr;  // not owned
  // From the engine memory manager, Layout().RecordBufferSize bytes; see CurrentRecord.
  std::uint8_t* FCurrentRecordBuffer = nullptr;
  TQXLCompression FBLOBCompression;
  std::uint64_t FProjectionNameLookups = 0;
  TQXLCursorRange FRange;
  // The walk of the restricted view kept between steps.
  std::shared_ptr<TQXLCursorWalk> FWalk;
};

}  // namespace qxl
