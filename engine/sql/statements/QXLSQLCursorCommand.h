#pragma once
// The common base of the query statements (one SELECT block, a whole query
// expression): it owns the ORDER BY and the INTO target and runs a query.
// It asks its subclass for the tree of relational operators, holds the
// shared locks of every table of the tree while the tree runs, decides
// whether the result can be edited, and copies the result of SELECT INTO
// into the named table. Its result dataset is what the processor hands to
// the query component.
//
// Threads: a statement belongs to the processor that runs it and is used by
// the thread that runs the text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/planner/QXLPlannedQuery.h"
#include "engine/sql/statements/QXLSQLCommand.h"

namespace qxl {

class TQXLAO;
class TQXLPlanChoices;

// One ORDER BY item: a column name (or a 1-based column number), with the
// qualifier before a dot.
struct TQXLSortSpecification {
  std::string TableName;
  std::string ColumnName;
  bool Descending = false;
};

class TQXLSQLCursorCommand : public TQXLSQLCommand, public TQXLPlannedQuery {
public:
  // The tries of the shared table locks of a query and the pause between them.
  static constexpr std::int32_t LockTries = 900;
  static constexpr std::int32_t LockDelayMS = 100;

  ~TQXLSQLCursorCommand() override;

  void ExecSQL(TQXLDataSet* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TQXLAO* ParentQueryAO,
               TQXLCursor* ParentCursor) override;
  // Runs Tree, planned by this statement's BuildAOTree and not run yet, as
  // ExecSQL runs the tree it plans: a subquery planned to learn whether it
  // reads its outer query runs that plan instead of parsing its text again.
  void ExecPlanned(std::unique_ptr<TQXLAO> Tree, TQXLDataSet* Query, bool IsRoot, bool RequestLive, bool& ReadOnly,
                   TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor);
  // Valid after ExecSQL until the statement runs again or is freed.
  TQXLCursor* GetResultCursor() override;
  TQXLDataSet* GetResultDataset() override;
  void KeepResultIn(TQXLKeptTemporaryTable* Kept) override { FKeptResult = Kept; }

  // AllConditionsApplied and BuildAOTree (TQXLPlannedQuery) are the
  // subclass's: each query statement plans itself.

  // The tree of the last ExecSQL; nullptr before one.
  TQXLAO* RootAO() const { return FRootAO.get(); }
  // The first plan records its choices, later ones replay them. Without a
  // record each run chooses afresh.
  bool KeepPlanChoices(const std::shared_ptr<TQXLPlanChoices>& Choices) override {
    FPlanChoices = Choices;
    return true;
  }

  // The query dataset the statement runs for (set at planning).
  TQXLDataSet* ResultDataset = nullptr;
  std::string IntoDatabase;
  std::string IntoTable;
  bool IntoImmediate = false;
  std::vector<TQXLSortSpecification> OrderBySpecs;

protected:
  using TQXLSQLCommand::TQXLSQLCommand;

  // Shared by a kept parse and the copies that run it; null for a
  // statement that runs once.
  std::shared_ptr<TQXLDefinitionStamps> FRunStamps;
  std::shared_ptr<TQXLPlanChoices> FPlanChoices;

  // ORDER BY spec, spec ...; nothing unless the token is ORDER.
  void ParseOrderBy();
  // Sets the result order of AO from OrderBySpecs.
  void ApplyOrderBy(TQXLAO& AO);
  // Opens the tree's tables and takes their shared locks, with the tries
  // above; false when the tables cannot be opened or locked.
  bool LockTables(TQXLAO& Root);
  void UnlockTables(TQXLAO& Root);

private:
  // With a record of the tables' definitions (a copy of a kept parse),
  // raises TQXLStaleDefinitions when a table of Root changed them since the
  // first run; the first run records them.
  void CheckDefinitions(TQXLAO& Root);
  // Runs FRootAO: the tables locked for the run, the result's editability,
  // the INTO copy.
  void RunTree(TQXLDataSet* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TQXLAO* ParentQueryAO,
               TQXLCursor* ParentCursor);
  // Copies the result into the INTO table through a table import.
  void CopyIntoTable(TQXLDataSet& Query, TQXLDataSet& Result);

  std::unique_ptr<TQXLAO> FRootAO;
  TQXLKeptTemporaryTable* FKeptResult = nullptr;
};

}  // namespace qxl
