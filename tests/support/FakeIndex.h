/*
 * Acts as the record index that TQXLBaseIndexManager builds through a factory, so tests can see
 * which index operations the manager calls and in what order. Each default FakeIndex of one
 * FakeIndexFactory appends "Operation IndexName" entries to the factory's shared FakeIndexLog. The
 * log's flags make creation throw or make unique checks refuse. Navigation, search and comparison
 * methods return neutral values and do nothing else. FakeIndexPosition carries a bare number that
 * IndexPositionToBitNo and BitNoToIndexPosition copy in and out, so bitmap bits and positions
 * match one to one.
 */
#pragma once
// Stands in for the B-tree record index: it counts what the index manager
// asks of it, answers unique checks from a flag, moves its root page on each
// insert, and numbers index positions by a plain number.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLIndex.h"
#include "engine/core/abstract/QXLIndexManager.h"

namespace qxl {

// An index position that is just a number.
class FakeIndexPosition : public TQXLKeyPathBase {
public:
  explicit FakeIndexPosition(std::int64_t No = 0) : No(No) {}
  std::int64_t No;
};

// What every fake index of one factory did, by index name.
struct FakeIndexLog {
  std::vector<std::string> Calls;  // "Create NAME", "Insert NAME", ...
  bool Duplicate = false;          // CanInsertRecord and CanUpdateRecord answer !Duplicate
  // When set, CreateIndex throws before the base call and before logging.
  bool FailCreate = false;
  // Counts RebuildTemporaryIndex calls apart from the Rebuild entries in Calls.
  std::int32_t Rebuilds = 0;
};

class FakeIndex : public TQXLIndex {
public:
  // The log is held by reference, so the factory that owns it must outlive the index.
  FakeIndex(TQXLBaseIndexManager* Manager, FakeIndexLog& Log) : TQXLIndex(Manager), FLog(Log) {}

  void CreateIndex(TQXLCursor* Cursor, TQXLIndexDef& Def) override {
    if (FLog.FailCreate) throw std::runtime_error("build failed");
    TQXLIndex::CreateIndex(Cursor, Def);
    // Sets a known root page on the caller's definition after the base call, so a test can check
    // the value reached it.
    Def.RootPageNo = 100;
    Log("Create");
  }
  void DropIndex(std::int32_t) override { Log("Drop"); }
  void EmptyIndex(std::int32_t) override { Log("Empty"); }
  void OpenIndex(const TQXLIndexDef& Def) override {
    TQXLIndex::OpenIndex(Def);
    Log("Open");
  }
  void RebuildTemporaryIndex(TQXLCursor*) override {
    ++FLog.Rebuilds;
    Log("Rebuild");
  }
  void GetRecordBuffer(std::int32_t, TQXLNavigationInfo&, TQXLIndexPositionCache*, std::int32_t) override {
    Log("Step");
  }
  void GetClosestRecordBuffer(std::int32_t, TQXLNavigationInfo&, TQXLIndexPositionCache*, std::int32_t) override {
    Log("Closest");
  }
  std::unique_ptr<TQXLIndexPosition> CreateIndexPosition() override { return std::make_unique<FakeIndexPosition>(); }
  bool GetIndexPosition(std::int32_t, const TQXLPageItemID&, const std::uint8_t*, TQXLIndexPosition&) override {
    return false;
  }
  std::int32_t CompareRecordPositionsInIndex(const TQXLIndexPosition&, const TQXLIndexPosition&) override { return 0; }
  std::int64_t GetRecNoByRecordID(std::int32_t, const TQXLPageItemID&, const std::uint8_t*) override { return -1; }
  TQXLPageItemID GetRecordIDByRecNo(std::int32_t, std::int64_t) override { return {}; }
  void ApplyDistinctToRecordBitmap(std::int32_t, TQXLRecordBitmap&, std::int32_t) override {}
  void* CreateSearchInfo() override { return nullptr; }
  void FreeSearchInfo(void*) override {}
  bool FindRecord(std::int32_t, bool, bool, TQXLScanSearchCondition*, TQXLScanSearchCondition*, std::uint8_t*,
                  TQXLPageItemID&, void*) override {
    return false;
  }
  std::int32_t CompareRecordBuffersByIndex(const std::uint8_t*, const std::uint8_t*, std::int32_t) override {
    return 0;
  }
  std::int32_t CompareConditions(TQXLScanSearchCondition*, TQXLScanSearchCondition*) override { return 0; }
  std::int64_t GetApproxRangeRecordCount(std::int32_t, std::int64_t, TQXLScanSearchCondition*,
                                         TQXLScanSearchCondition*) override {
    return 0;
  }
  // Both unique checks read the shared Duplicate flag, so setting it makes every index of the
  // factory refuse, while the check is still logged.
  bool CanInsertRecord(std::int32_t, const std::uint8_t*) override {
    Log("CanInsert");
    return !FLog.Duplicate;
  }
  bool CanUpdateRecord(std::int32_t, const std::uint8_t*, const std::uint8_t*) override {
    Log("CanUpdate");
    return !FLog.Duplicate;
  }
  void InsertRecord(TQXLCursor*, const std::uint8_t*) override {
    // Each insert moves the root page by one, e.g. 100 to 101, so the definition shows how many
    // inserts reached this index.
    FIndexDef->RootPageNo += 1;
    Log("Insert");
  }
  void DeleteRecord(TQXLCursor*, const std::uint8_t*) override { Log("Delete"); }
  void UpdateRecord(TQXLCursor*, const std::uint8_t*, bool Before) override {
    Log(Before ? "UpdateBefore" : "UpdateAfter");
  }
  std::int32_t GetMaxEntriesPerPage() override { return 10; }
  void GetRecordIDByIndexPosition(std::int32_t, const TQXLIndexPosition&, TQXLPageItemID&) override {}
  std::int64_t IndexPositionToBitNo(const TQXLIndexPosition& Pos) override {
    // Precondition: Pos came from CreateIndexPosition, since the static_cast assumes a
    // FakeIndexPosition.
    return static_cast<const FakeIndexPosition&>(Pos).No;
  }
  void BitNoToIndexPosition(std::int64_t BitNo, TQXLIndexPosition& Pos) override {
    static_cast<FakeIndexPosition&>(Pos).No = BitNo;
  }

private:
  // Entries read like "Insert ByCode"; "?" stands in for the name while no index definition is
  // attached.
  void Log(const char* What) { FLog.Calls.push_back(std::string(What) + " " + (FIndexDef ? FIndexDef->Name : "?")); }
  FakeIndexLog& FLog;
};

class FakeIndexFactory : public TQXLIndexFactory {
public:
  std::unique_ptr<TQXLIndex> CreateRecordIndex(TQXLBaseIndexManager* Manager) override {
    // A set Make takes precedence; otherwise every index shares this factory's Log, so one log
    // shows the calls of all of a table's indexes in order.
    if (Make) return Make(Manager);
    return std::make_unique<FakeIndex>(Manager, Log);
  }
  FakeIndexLog Log;
  // Makes another double in place of FakeIndex when set.
  std::function<std::unique_ptr<TQXLIndex>(TQXLBaseIndexManager*)> Make;
};

}  // namespace qxl
