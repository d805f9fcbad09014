/*
 * Gives the abstract table layer a working record store and index manager, so record operations
 * can be tested end to end. CreateTable builds the field, index, constraint and record managers in
 * turn. Records live in a FakeRecordManager, and indexes come from the public Indexes factory,
 * whose log tests read. Insert, delete and update each pair the record change with the matching
 * index manager calls, and a record's bitmap bit is its record ID's page number.
 */
#pragma once
// Stands in for an engine's table data: records in a FakeRecordManager,
// indexes from a FakeIndexFactory, bitmap bits numbered by record number.
// Record operations keep the indexes in step as the engines do.
#include <memory>
#include <stdexcept>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "tests/support/FakeIndex.h"
#include "tests/support/FakeRecordManager.h"

namespace qxl {

class FakeTableData : public TQXLTableData {
public:
  using TQXLTableData::TQXLTableData;

  // Valid only after CreateRecordManager has filled FRecordManager with a FakeRecordManager.
  FakeRecordManager* Records() const { return static_cast<FakeRecordManager*>(FRecordManager.get()); }

  void CreateRecordManager() override { FRecordManager = std::make_unique<FakeRecordManager>(GetRecordBufferSize()); }
  void CreateIndexManager(TQXLIndexDefs& IndexDefs) override {
    // The manager gets the Indexes factory and is in place before the base call receives the index
    // definitions.
    FIndexManager = std::make_unique<TQXLBaseIndexManager>(this, nullptr, &Indexes);
    TQXLTableData::CreateIndexManager(IndexDefs);
  }
  void CreateTable(TQXLCursor*, TQXLFieldDefs& FieldDefs, TQXLIndexDefs& IndexDefs,
                   TQXLConstraintDefs& ConstraintDefs) override {
    CreateFieldManager(FieldDefs);
    CreateIndexManager(IndexDefs);
    CreateConstraintManager(ConstraintDefs);
    // The record manager is made last, after the field, index and constraint managers.
    CreateRecordManager();
  }
  // Before any record manager exists the bitmap size is 0.
  std::int64_t GetRecordBitmapSize(std::int32_t) override { return Records() ? Records()->NextNo : 0; }
  std::int64_t RecordIDToBitNo(const TQXLPageItemID& RecordID) override { return RecordID.PageNo; }
  // Inverse of RecordIDToBitNo: bit 7 becomes page 7, item 0, which maps back to bit 7.
  TQXLPageItemID BitNoToRecordID(std::int64_t BitNo) override { return {static_cast<std::int32_t>(BitNo), 0}; }
  void WriteBLOBFieldToRecordBuffer(TQXLCursor*, std::int32_t, TQXLStream&, std::uint8_t*) override { Unused(); }
  std::unique_ptr<TQXLStream> InternalCreateBlobStream(TQXLCursor*, bool, std::int32_t, TQXLBLOBOpenMode,
                                                       std::uint8_t*) override {
    return Unused(), nullptr;
  }
  void GetDirectBlobData(TQXLCursor*, std::int32_t, std::uint8_t*, TQXLPartialTemporaryBLOBDescriptor&,
                         void*&) override {
    Unused();
  }
  void SetDirectBlobData(TQXLCursor*, std::int32_t, std::uint8_t*, TQXLPartialTemporaryBLOBDescriptor&,
                         void*&) override {
    Unused();
  }
  void FreeDirectBlobData(TQXLCursor*, std::int32_t, std::uint8_t*, TQXLPartialTemporaryBLOBDescriptor&,
                          void*&) override {
    Unused();
  }
  bool InsertRecord(TQXLCursor*& Cursor, std::uint8_t* Record) override {
    TQXLPageItemID ID = Cursor->CurrentRecordID();
    // The cursor gets the record ID back even when AddRecord refuses; indexes are told only once
    // the record is stored.
    const bool Added = Records()->AddRecord(Cursor->SessionID(), Record, ID);
    Cursor->SetCurrentRecordID(ID);
    if (!Added) return false;
    FIndexManager->InsertRecord(Cursor, Record);
    return true;
  }
  bool DeleteRecord(TQXLCursor* Cursor, std::uint8_t* Record) override {
    // Indexes are updated first, while the record is still stored.
    FIndexManager->DeleteRecord(Cursor, Record);
    TQXLPageItemID ID = Cursor->CurrentRecordID();
    const bool Deleted = Records()->DeleteRecord(Cursor->SessionID(), ID);
    Cursor->SetCurrentRecordID(ID);
    return Deleted;
  }
  bool UpdateRecord(TQXLCursor* Cursor, std::uint8_t* Record) override {
    FIndexManager->UpdateRecord(Cursor, Record, true);
    const bool done = Records()->UpdateRecord(Cursor->SessionID(), Record, Cursor->CurrentRecordID());
    // The after call runs even when the record update returned false.
    FIndexManager->UpdateRecord(Cursor, Record, false);
    return done;
  }
  void InternalSetRecNo(TQXLCursor*, std::int64_t) override { Unused(); }
  std::int64_t InternalGetRecNo(TQXLCursor*) override { return Unused(), 0; }
  std::int64_t InternalGetRecordCount(TQXLCursor*) override { return Records()->RecordCount(); }

  // Public so tests can read Indexes.Log or set Indexes.Make before CreateTable.
  FakeIndexFactory Indexes;

private:
  // Being noreturn, it lets callers write return Unused(), value; to satisfy any return type.
  [[noreturn]] static void Unused() { throw std::logic_error("not reached by the tests that use FakeTableData"); }
};

}  // namespace qxl
