/*
 * Makes one opened table component a leaf operator. The constructor opens it without reading and
 * links each column hidden, and SetResultFields pushes a projection into it. Execute, under the
 * statement's hold, does the deferred first read, then applies the order, DISTINCT and the SQL
 * filter to the component before the generic execute. TransferIndexToParentIfNeeded may instead
 * hand the order to the parent.
 */
#include "engine/sql/operators/QXLAOTable.h"

#include "engine/core/QXLErrorChain.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/components/QXLKeptTables.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/nodes/QXLSemicolonList.h"
#include "engine/sql/operators/QXLAONames.h"

namespace qxl {

TQXLAOTable::TQXLAOTable(const std::string& TableName, const std::string& TableAlias, TQXLDatabase* DB,
                         std::unique_ptr<TQXLTable> Table)
    : TQXLAOFilterable(nullptr, nullptr, TableAlias, TableName), LDatabase(DB) {
  FIsAOTable = true;
  FDisableTempFiles = DB ? DB->DisableTempFiles : false;
  FResultDataset = std::move(Table);
  try {
    // An already active table is taken as it is, with FRowsUnread left false, so ReadFirstRows
    // later does nothing.
    if (!FResultDataset->Active()) {
      // The rows are read once the statement holds the table (Execute): a
      // read here would take and give back the table's lock for a record
      // that the filter, order and projection set meanwhile make stale.
      FResultDataset->SetReadOnOpen(false);
      FRowsUnread = true;
      FResultDataset->Open();
    }
  } catch (const std::exception& E) {
    RaiseOpenError(E);
  }
  const TQXLAdvFieldDefs& Defs = FResultDataset->AdvFieldDefs();
  for (std::int32_t i = 0; i < Defs.Count(); ++i) {
    const TQXLAdvFieldDef& Def = Defs.Defs(i);
    // Link i reads column i of the component, so FieldNo always equals the definition's position.
    TQXLFieldLink& L = FFieldLinks.emplace_back();
    L.Dataset = FResultDataset.get();
    L.FieldNo = i;
    L.IsHidden = true;
    L.FieldName = Def.Name;
    L.FieldType = Def.DataType;
    L.FieldSize = Def.Size;
    L.BLOBCompressionAlgorithm = Def.BLOBCompressionAlgorithm;
    L.BLOBCompressionMode = Def.BLOBCompressionMode;
    L.BLOBBlockSize = Def.BLOBBlockSize;
  }
}

TQXLAOTable::~TQXLAOTable() {
  ReleaseHold();
  TQXLKeptTables::KeepInItsDatabase(FResultDataset);
}

void TQXLAOTable::SetResultFields(std::vector<TQXLSelectListItem>& FieldRefs, bool bDistinct) {
  // An empty select list gets only the generic handling, with no projection on the component.
  if (FieldRefs.empty()) {
    TQXLAO::SetResultFields(FieldRefs, bDistinct);
    return;
  }
  std::vector<std::string> Names, Aliases;
  for (const TQXLSelectListItem& Item : FieldRefs) {
    // A qualified reference must be answered by this table's name or alias; an unqualified one
    // passes.
    if (!Item.TableName.empty() && !AnswersTo(Item.TableName))
      throw EQXLException(30327, "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                          {UpperCaseName(FTableName), UpperCaseName(FTableAlias), UpperCaseName(Item.TableName)});
    // "*" makes the whole table the result.
    if (Item.AllFields) return;
    Names.push_back(Item.FieldName);
    Aliases.push_back(Item.Pseudonym);
  }
  // Reached only when no item is "*": a "*" returns before either SetResultFields call, leaving
  // every column of the table as it is.
  TQXLAO::SetResultFields(FieldRefs, bDistinct);
  FResultDataset->ApplyProjection(Names, Aliases);
}

void TQXLAOTable::ApplyDistinctToTable() {
  // Works on copies of the result index lists. The DISTINCT key is the order's fields followed by
  // each distinct field not already among them (matched by SameName), added ascending with CASE;
  // for example, order (A) with distinct "B;A" gives A, B.
  std::vector<std::string> Names = FResultIndexFieldsList;
  std::vector<std::string> AscDesc = FResultIndexAscDescFieldsList;
  std::vector<std::string> CaseIns = FResultIndexCaseInsFieldsList;
  std::vector<std::string> Parts;
  SplitSemicolonList(Parts, FDistinctFields);
  for (const std::string& Part : Parts) {
    bool Listed = false;
    for (const std::string& Name : Names) Listed = Listed || SameName(Name, Part);
    if (Listed) continue;
    Names.push_back(Part);
    AscDesc.emplace_back("ASC");
    CaseIns.emplace_back("CASE");
  }
  FResultDataset->ApplyDistinct(Names, AscDesc, CaseIns);
  ClearResultIndex();
}

void TQXLAOTable::Execute(bool IsRootAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  // Before the order and the filter, as the open would have read: a
  // filter's failure on a row stays the filter's own.
  ReadFirstRows();
  if (!FResultIndexFieldsList.empty()) ApplyResultIndex(!FDistinctApplied);
  if (FDistinctApplied) ApplyDistinctToTable();
  // Left out when a parent index join tests the condition itself or the expression is absent or
  // empty; nullptr is passed then.
  TQXLExpression* Condition =
      !FParentTestsFilter && FFilterExpr && !FFilterExpr->IsEmpty() ? FFilterExpr.get() : nullptr;
  FResultDataset->SetSQLFilter(Condition, ParentQueryAO, ParentCursor);
  TQXLAO::Execute(IsRootAO, ParentQueryAO, ParentCursor);
}

void TQXLAOTable::ReadFirstRows() {
  // Runs once: the flag is cleared before the read, so a failing read is not repeated by a later
  // call.
  if (!FRowsUnread) return;
  FRowsUnread = false;
  FResultDataset->SetReadOnOpen(true);
  // The first read belongs to the open: its failure is the open's.
  try {
    FResultDataset->First();
  } catch (const std::exception& E) {
    RaiseOpenError(E);
  }
}

void TQXLAOTable::RaiseOpenError(const std::exception& E) const {
  // The open's own error stays the cause: a damaged table list underneath
  // is told by its code.
  RaiseKeepingCause(EQXLException(10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s",
                                  {FTableName, FResultDataset->InMemory() ? 1 : 0, std::string(E.what())}));
}

bool TQXLAOTable::TransferIndexToParentIfNeeded(std::vector<std::string>& FieldNamesList,
                                                std::vector<std::string>& AscDescList,
                                                std::vector<std::string>& CaseSensitivityList) {
  if (!FResultDataset) throw EQXLException(10513, "Nil pointer occured");
  // The order stays here when there is none, when the component already has an index name set, or
  // when an existing index matches the fields, directions and case settings.
  if (FResultIndexFieldsList.empty() || !FResultDataset->IndexName().empty() ||
      FResultDataset->IndexExists(FResultIndexFieldsList, FResultIndexAscDescFieldsList,
                                  FResultIndexCaseInsFieldsList))
    return false;
  // The lists move to the caller and are cleared here, so the order is applied only once, in the
  // caller's result table.
  FieldNamesList = std::move(FResultIndexFieldsList);
  AscDescList = std::move(FResultIndexAscDescFieldsList);
  CaseSensitivityList = std::move(FResultIndexCaseInsFieldsList);
  ClearResultIndex();
  return true;
}

}  // namespace qxl
