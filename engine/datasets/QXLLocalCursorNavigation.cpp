// Moving the local cursor through its view: record numbers and counts, the
// order of two records, DISTINCT, the dataset filter, Locate and FindKey.
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/core/QXLException.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/abstract/QXLIndex.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLOwnedRecord.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLLocalCursor.h"

namespace qxl {

namespace {

// Raises 10438 when no engine is registered, so callers never receive null.
std::unique_ptr<TQXLBaseExpression> NewExpression() {
  std::unique_ptr<TQXLBaseExpression> expression = CreateExpression();
  if (!expression) throw EQXLException(10438, "No expression engine is registered");
  return expression;
}

// Orders by page number, then by item within the page. For example, {3,7} against {3,9} gives -1,
// and only equal identities give 0.
std::int32_t CompareIdentities(const TQXLPageItemID& A, const TQXLPageItemID& B) {
  if (A.PageNo != B.PageNo) return A.PageNo < B.PageNo ? -1 : 1;
  if (A.PageItemNo != B.PageItemNo) return A.PageItemNo < B.PageItemNo ? -1 : 1;
  return 0;
}

}  // namespace

std::int64_t TQXLLocalCursor::GetRecordCount() { return Table().GetRecordCount(this); }

void TQXLLocalCursor::SetRecNo(std::int64_t Value) { Table().SetRecNo(this, Value); }

std::int64_t TQXLLocalCursor::GetRecNo() { return Table().GetRecNo(this); }

void TQXLLocalCursor::InternalFirst() {
  // Only the end marks are set here; no record is read.
  MarkFirstPosition(true);
  MarkLastPosition(false);
}

void TQXLLocalCursor::InternalLast() {
  MarkFirstPosition(false);
  MarkLastPosition(true);
}

// With an active index, both records are read into scratch records and compared on every index
// column. Ties, and cursors with no index, fall back to physical identity, so only the same record
// compares equal. A first record that cannot be read gives -1, a second one gives 1. The saved
// position is restored on every exit, including when an exception is raised.
std::int32_t TQXLLocalCursor::CompareRecordsOrder(const TQXLPageItemID& RecordID1, const TQXLPageItemID& RecordID2) {
  if (FIndexID != -1) {
    std::lock_guard guard(Database().CriticalSection());
    TQXLIndex* index = Table().IndexManager() ? Table().IndexManager()->OpenIndex(FIndexID) : nullptr;
    if (!index) throw EQXLException(10440, "Index %d of table '%s' cannot be opened", {FIndexID, FTableName});
    const std::unique_ptr<TQXLCursorPosition> position = SavePosition();
    TQXLScopeExit back([this, &position]() noexcept { RestorePosition(*position); });
    // Each record is read into a scratch record of its own.
    auto read = [&](const TQXLPageItemID& ID, std::uint8_t* Record) {
      SetCurrentRecordID(ID);
      MarkFirstPosition(false);
      MarkLastPosition(false);
      return Table().GetRecordBuffer(this, grmCurrent, Record) == grrOK;
    };
    const TQXLOwnedRecord first(*this);
    if (!read(RecordID1, first.Get())) return -1;
    const TQXLOwnedRecord second(*this);
    if (!read(RecordID2, second.Get())) return 1;
    const std::int32_t byIndex =
        index->CompareRecordBuffersByIndex(first.Get(), second.Get(), index->IndexDef()->ColumnCount());
    if (byIndex != 0) return byIndex;
  }
  return CompareIdentities(RecordID1, RecordID2);
}

void TQXLLocalCursor::ApplyDistinct(const std::vector<std::string>& FieldNamesList,
                                    const std::vector<std::string>& AscDescList,
                                    const std::vector<std::string>& CaseSensitivityList) {
  std::lock_guard guard(Database().CriticalSection());
  bool created = false;
  // Switches to an index over the given fields, creating one when none matches.
  // FDistinctFieldCount becomes the number of fields.
  SetIndexName(FindOrCreateIndex(FieldNamesList, AscDescList, CaseSensitivityList, created));
  FDistinctFieldCount = static_cast<std::int32_t>(FieldNamesList.size());
  // The set of visible records changes, so the record bitmap is switched off; filters do the same.
  DisableRecordBitmap();
}

void TQXLLocalCursor::ActivateFilters(const std::string& FilterText, bool CaseInsensitive, bool PartialKey) {
  std::unique_ptr<TQXLBaseExpression> filter = NewExpression();
  filter->ParseForFilter(this, FilterText, CaseInsensitive, PartialKey);
  // The filter is installed only after parsing succeeds, so a parse error leaves the previous
  // filter in force.
  FFilterExpression = std::move(filter);
  DisableRecordBitmap();
}

void TQXLLocalCursor::DeactivateFilters() {
  FFilterExpression.reset();
  DisableRecordBitmap();
}

bool TQXLLocalCursor::Locate(const std::string& KeyFields, const Variant& KeyValues, bool CaseInsensitive,
                             bool PartialKey, std::uint8_t* Record) {
  std::unique_ptr<TQXLBaseExpression> condition = NewExpression();
  condition->ParseForLocate(this, KeyFields, KeyValues, CaseInsensitive, PartialKey);
  // A new condition is built for each call and freed on return.
  return Table().Locate(this, condition.get(), Record);
}

bool TQXLLocalCursor::IsAnyRecordMatchCondition(const std::string& FieldName, TQXLDataOperator Operator,
                                                const TQXLVariant& Value, std::uint8_t* Record) {
  std::unique_ptr<TQXLBaseExpression> condition = NewExpression();
  condition->ParseForIsAnyRecordMatchCondition(this, FieldName, Operator, Value);
  return Table().Locate(this, condition.get(), Record);
}

bool TQXLLocalCursor::FindKey(TQXLSearchCondition SearchCondition) {
  // Raises 20258 without an active index. Raises 10439 when there is no key buffer or the count
  // lies outside 0 to the index's column count; an unknown index def counts as 0 columns.
  if (FIndexID == -1) throw EQXLException(20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
  const TQXLIndexDef* def = FIndexDefs ? FIndexDefs->GetIndexDefByObjectId(FIndexID) : nullptr;
  const std::int32_t columns = def ? def->ColumnCount() : 0;
  const std::int32_t given = KeyFieldCount();
  if (!KeyBuffer() || given < 0 || given > columns)
    throw EQXLException(10439, "Invalid key field count - KeyFieldCount = %d, index columns = %d",
                        {given, columns});
  // A count of 0 searches on every column; for example, a 3-column index searches on 3. The given
  // count is restored afterwards, even if the search raises.
  if (given == 0) SetKeyFieldCount(columns);
  const TQXLScopeExit keep([this, given] { SetKeyFieldCount(given); });
  return Table().FindKey(this, SearchCondition);
}

}  // namespace qxl
