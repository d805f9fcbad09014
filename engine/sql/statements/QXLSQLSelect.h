#pragma once
// One SELECT block as a statement: its clauses parsed into a select list,
// FROM table references and conditions, which the block's plan (its base
// TQXLSelectPlan) turns into a tree of relational operators. A block is
// never dispatched on its own: a query expression holds it, and the data
// statements use one to find their rows.
//
// Threads: a statement belongs to the processor that runs it and is used by
// the thread that runs the text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/planner/QXLSQLSelectPlan.h"
#include "engine/sql/statements/QXLSQLCursorCommand.h"

namespace qxl {

class TQXLExpression;

class TQXLSQLSelect : public TQXLSQLCursorCommand, public TQXLSelectPlan {
public:
  TQXLSQLSelect(TQXLLexer& Lexer, TQXLDataSet* Query);
  ~TQXLSQLSelect() override;

  bool AllConditionsApplied() override { return ConditionsApplied(); }
  std::unique_ptr<TQXLAO> BuildAOTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                      TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) override;

  // A copy of the parsed block, not run; nullptr when a clause cannot be
  // copied (see TQXLSelectPlan::ClonePlanInto).
  std::unique_ptr<TQXLSQLSelect> CloneBlock() const;
  // The block's constants copied from parameters; false when an expression
  // holds a subquery, FROM a derived table, or the block has INTO.
  bool CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const override;

  // How many names the select list's naming looked up, for tests that
  // count the work of a wide list.
  std::uint64_t NameLookups = 0;

protected:
  void Parse() override;
  void OpenFromTable(TQXLDataSet* Query, const TQXLTableReference& Reference, std::unique_ptr<TQXLTable>& Table,
                     std::unique_ptr<TQXLDatabase>& Database) override;
  void PlanOrderBy(TQXLAO& Tree) override { ApplyOrderBy(Tree); }

private:
  void ParseTop();
  void ParseSelectList();
  void NameDuplicatedColumns();
  void ParseInto();
  void ParseFrom();
  // A reference with the joins that follow it.
  std::unique_ptr<TQXLTableReference> ParseTableReference();
  std::unique_ptr<TQXLTableReference> ParsePrimaryTableReference();
  void ParseJoin(TQXLTableReference& Reference);
  // A search condition from the current token; the select list's aliases
  // in it stand for their items unless the list is "*".
  std::unique_ptr<TQXLExpression> ParseCondition();
  // An integer literal or a parameter's value; else Code.
  std::int32_t ParseInteger(std::int32_t Code);
};

}  // namespace qxl
