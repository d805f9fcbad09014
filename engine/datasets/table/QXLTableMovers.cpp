// The table component's whole-table moves; the work is done in the movers
// folder.
#include "engine/core/QXLRepairText.h"
#include "engine/datasets/movers/QXLBatchMove.h"
#include "engine/datasets/movers/QXLCopyTable.h"
#include "engine/datasets/movers/QXLImportExport.h"
#include "engine/datasets/movers/QXLRestructureTable.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {

// Hands the whole copy to the movers' CopyTable with this table as the source; Continue is passed
// by reference, so the mover's value for it is what the caller sees afterwards.
bool TQXLTable::CopyTable(const std::string& NewTableName, TQXLRepairLog& Log, bool& Continue,
                          const std::string& DestDatabaseFileName, const std::string& DestDatabasePassword,
                          bool IgnoreErrors, bool OverwriteExistingTable, bool CopyIndexes, std::int32_t MinProgress,
                          std::int32_t MaxProgress) {
  return qxl::CopyTable(*this, NewTableName, Log, Continue, DestDatabaseFileName, DestDatabasePassword, IgnoreErrors,
                        OverwriteExistingTable, CopyIndexes, MinProgress, MaxProgress);
}

bool TQXLTable::CopyTable(const std::string& NewTableName, const std::string& DestDatabaseFileName,
                          const std::string& DestDatabasePassword) {
  TQXLRepairLog log;
  bool go = true;
  // Runs the full overload with Continue starting true, errors not ignored, no overwrite of an
  // existing table, indexes copied, and progress spanning 0 to 100.
  return CopyTable(NewTableName, log, go, DestDatabaseFileName, DestDatabasePassword, false, false, true, 0, 100);
}

bool TQXLTable::ImportTable(TDataSet& SourceTable, std::string& Log, const TIndexDefs* aIndexDefs) {
  return qxl::ImportTable(*this, SourceTable, Log, aIndexDefs);
}

// Calls the full overload with a log that is dropped on return and a null index-definition
// pointer, so only the returned flag reaches the caller.
bool TQXLTable::ImportTable(TDataSet& SourceTable) {
  std::string log;
  return ImportTable(SourceTable, log, nullptr);
}

bool TQXLTable::ExportTable(TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer,
                            std::string& Log) {
  return qxl::ExportTable(*this, DestinationTable, CreateTablePointer, Log);
}

// Calls the full overload with a local log that is discarded; the destination-creating callback is
// passed through unchanged.
bool TQXLTable::ExportTable(TDataSet& DestinationTable, const std::function<void()>& CreateTablePointer) {
  std::string log;
  return ExportTable(DestinationTable, CreateTablePointer, log);
}

// Hands the move to the movers' BatchMove with this table first and the named index passed
// through.
void TQXLTable::BatchMove(TQXLDataSet& SourceTableOrQuery, TQXLBatchMoveType MoveType,
                          const std::string& DstTableIndexNameToIdentifyEqualRecords) {
  qxl::BatchMove(*this, SourceTableOrQuery, MoveType, DstTableIndexNameToIdentifyEqualRecords);
}

bool TQXLTable::RestructureTable(std::string& Log) { return qxl::RestructureTable(*this, Log); }

// Calls the logging overload and discards the log text.
bool TQXLTable::RestructureTable() {
  std::string log;
  return RestructureTable(log);
}

}  // namespace qxl
