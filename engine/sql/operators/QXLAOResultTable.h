#pragma once
// The result table of a relational operator: a temporary table
// "TEMPORARY_TABLE_"+GUID of the TEMP database (or the SELECT INTO target)
// that its row stream is copied into when it materialises, with DISTINCT,
// TOP, a first-row number, a row filter and a result order (an index
// "TEMPORARY_INDEX_"+GUID). Once filled, the links read that table and the
// children are freed. A temporary table it made is dropped with it, or,
// for the root of a query component's statement, emptied and kept by the
// component for its next run when it has no index.
//
// Threads: as every operator (the statement's thread).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLFieldBytesCopy.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/sql/operators/QXLAOColumns.h"

namespace qxl {

class TQXLDataSet;
class TQXLDirectAppend;
class TQXLExpression;
class TQXLKeptTemporaryTable;

class TQXLAOResultTable : public TQXLAOColumns {
public:
  // Closes the result table and drops it when it is a temporary table this
  // operator made; frees the filter. Raises nothing.
  ~TQXLAOResultTable() override;

  // The TOP pair: FirstRowNo 1-based (negative: none), TopRowCount (negative: none).
  virtual void SetTopRowCount(std::int64_t FirstRowNo, std::int64_t TopRowCount);
  // The result order: ';'-separated column names, those descending, those
  // compared without case.
  virtual void SetIndex(const std::string& IndexFieldNames, const std::string& DescFields,
                        const std::string& CaseInsensitiveFields);
  // The SELECT INTO target.
  void SetResultTable(bool InMemory, bool Immediate, const std::string& TableName, const std::string& DatabaseName);
  void ApplyDistinct(const std::string& DistinctFields);
  // Where the root keeps its emptied temporary result table for the next
  // run of its query component, and takes one of the same layout from.
  void KeepResultTableIn(TQXLKeptTemporaryTable* Kept) { FKept = Kept; }

  bool DistinctApplied() const { return FDistinctApplied; }
  bool HasResultIndex() const { return !FResultIndexFieldsList.empty(); }
  bool DisableTempFiles() const { return FDisableTempFiles; }
  std::int64_t TopRowCount() const { return FTopRowCount; }
  std::int64_t FirstRowNo() const { return FFirstRowNo; }

protected:
  TQXLAOResultTable();

  // Whether DISTINCT is also handed to the children (a join without filter).
  virtual bool PushesDistinctToChildren() const { return false; }
  // Whether the rows come sorted on the DISTINCT columns, so that a row
  // repeating another follows it (a set operator merging sorted inputs):
  // then each row is compared with the last one only.
  virtual bool RepeatsAreAdjacent() const { return false; }
  // Whether the operator tests its filter on the rows it streams, so that
  // its result table takes them as they come.
  virtual bool TestsFilterWhileStreaming() const { return false; }
  // The rows of an input none of whose columns the result table reads (a
  // projection of values that do not depend on the row over a whole table),
  // counted without walking them; -1 when the input is read row by row.
  virtual std::int64_t UnreadInputRows() { return -1; }
  // Once the rows are in the result table the children go; what an
  // operator keeps of them goes first.
  virtual void ReleaseChildren();

  void Materialize();
  void CreateResultTable(std::vector<std::string>& FieldNames, std::vector<std::string>& DisplayNames);
  void FillResultTable();
  // The rows of an input read row by row, after the first-row number, the
  // filter, DISTINCT and TOP.
  void FillRowsOfInput();
  // The rows of an input counted without reading it (UnreadInputRows),
  // after the first-row number and TOP.
  void FillRowsOfUnreadInput(std::int64_t InputRows);
  // The current row's visible columns into the record being inserted: the
  // dataset's, else OwnRecord, a record of its cursor (no BLOB columns).
  void CopyRowValues(std::uint8_t* OwnRecord = nullptr);
  // Where each stored column's value is read, found once before its rows
  // are copied (the links do not change while they are).
  void ResolveStoredSources();
  // The origin (FSourceOrigins) of a column whose dataset and null sides,
  // from NullSidesBegin of FStoredNullSides on, were just found.
  std::uint32_t TakeOrigin(TQXLDataSet* Dataset, std::uint32_t NullSidesBegin);
  void FinishResultTable(std::vector<std::string>& FieldNames, std::vector<std::string>& DisplayNames);
  std::string AddResultIndex(bool BeforeCreate);
  void ApplyResultIndex(bool FreeLists);
  void ClearResultIndex();
  // Drops the result table this operator made (closed first); failures are ignored.
  void DropResultTable() noexcept;
  // Empties a temporary result table without indexes and hands it to the
  // holder given by KeepResultTableIn; drops any other. Raises nothing.
  void ReleaseResultTable() noexcept;
  // Empties the result table and hands it, open, to the holder; false
  // (nothing done) for a table that is not kept open.
  bool KeepResultTableOpen();
  // The columns the created table takes from the links, as a text two
  // tables of the same layout share.
  std::string LayoutKey(bool StorageTypeOfAutoInc) const;
  // Opens the kept table of FLayoutKey's layout as the result table.
  bool OpenKeptTable();
  // The columns the table stores (FStoredLinks, FStoredNames): the root's
  // shown columns under their shown names where that needs no projection,
  // else every visible link under its own name.
  void ChooseStoredColumns(bool Ordered);
  bool ShownColumnsCanBeStored() const;
  // The columns DISTINCT compares for the names of its list.
  std::vector<std::int32_t> DistinctFieldNos(const std::vector<std::string>& Names);
  class TStoredRowValues;
  // Whether the input's current row, its RowNo-th, is not stored: before
  // the first row, refused by the filter, or a repeat of a row Stored holds.
  bool PassedOver(std::int64_t RowNo, TStoredRowValues& Stored);
  // Stores the current row through Appender, else through the dataset;
  // false when a DISTINCT table's constraints refuse it.
  bool StoreRow(TQXLDirectAppend* Appender);

  bool FIsRootAO = false;
  // A pushed condition, tested on the rows copied (unless the operator
  // tests it while streaming).
  std::unique_ptr<TQXLExpression> FFilterExpr;
  std::int64_t FTopRowCount = -1;
  std::int64_t FFirstRowNo = -1;
  std::string FResultTableName;
  bool FResultInMemory = false;
  bool FResultImmediate = false;
  std::string FResultDatabaseName;
  // The result table was created by this operator (and is dropped by it
  // when temporary).
  bool FResultTableCreated = false;
  bool FDistinctApplied = false;
  std::string FDistinctFields;
  std::int32_t FDistinctFieldCount = 0;
  std::vector<std::int32_t> FDistinctFieldsMap;
  std::vector<std::string> FResultIndexFieldsList;
  std::vector<std::string> FResultIndexAscDescFieldsList;
  std::vector<std::string> FResultIndexCaseInsFieldsList;
  bool FDisableTempFiles = false;
  TQXLVariant FValue;
  TQXLKeptTemporaryTable* FKept = nullptr;
  // The layout of a result table that may be kept; empty for one that may not.
  std::string FLayoutKey;
  // The link each stored column is copied from, and the column's name.
  std::vector<std::int32_t> FStoredLinks;
  std::vector<std::string> FStoredNames;
  // The stored columns are the shown ones, in their order and under their names.
  bool FStoresShownColumns = false;
  // Per stored column: the dataset field its value is copied from (none:
  // read through GetFieldValue), and where that dataset is (FSourceOrigins).
  struct TStoredSource {
    TQXLDataSet* Dataset = nullptr;
    std::int32_t FieldNo = -1;
    std::uint32_t Origin = 0;
    // The copy as bytes between the two records, when it is one.
    bool AsBytes = false;
    TQXLFieldBytesCopy Bytes;
  };
  // A dataset columns are copied from, reached through the range of
  // FStoredNullSides that must all be clear for that copy. Many columns
  // share one: whether the row shows its record, and that record, is found
  // once for them all, again after anything that could move the datasets
  // (a value read through GetFieldValue).
  struct TSourceOrigin {
    TQXLDataSet* Dataset = nullptr;
    std::uint32_t NullSidesBegin = 0;
    std::uint32_t NullSidesEnd = 0;
    // The copy step Direct and Record were found for.
    std::uint64_t Step = 0;
    bool Direct = false;
    const std::uint8_t* Record = nullptr;
  };
  // Finds Direct and Record of Origin for the current copy step.
  void FindOrigin(TSourceOrigin& Origin);
  std::vector<TStoredSource> FStoredSources;
  std::vector<TSourceOrigin> FSourceOrigins;
  std::vector<const bool*> FStoredNullSides;
  std::uint64_t FCopyStep = 0;
};

}  // namespace qxl
