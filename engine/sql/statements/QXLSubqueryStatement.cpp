/*
 * Adapts the subquery command interface to a query-expression statement. Construction parses a
 * TQXLSQLUnion at once, and every later call passes through to it. FTree holds the tree of the
 * last BuildAOTree until one of three things happens: a planned run takes it, a new build drops
 * it, or an unplanned run drops it. Result column types and sizes are read from that tree, or from
 * the statement's own root once a run has taken it. A plain block can hand over an outer key
 * instead, but only before any plan is built.
 */
#include "engine/sql/statements/QXLSubqueryStatement.h"

#include "engine/core/QXLException.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/sql/nodes/QXLExprNode.h"
#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/planner/QXLOuterKey.h"
#include "engine/sql/statements/QXLSQLSelect.h"
#include "engine/sql/statements/QXLSQLUnion.h"

namespace qxl {

namespace {

// Both a null dataset and a dataset of another type fail the cast, so either case raises 30153.
TQXLDataSet* QueryOf(TDataSet* Query) {
  // A down cast: the command interface takes the layer below's dataset type.
  auto* Dataset = dynamic_cast<TQXLDataSet*>(Query);
  if (!Dataset) throw EQXLException(30153, "'%s' cannot be used in this expression", {std::string("Subquery")});
  return Dataset;
}

}  // namespace

TQXLSubqueryStatement::TQXLSubqueryStatement(TQXLLexer& Lexer, TQXLDataSet* Query)
    : FStatement(TQXLSQLCommand::Make<TQXLSQLUnion>(Lexer, Query)) {
  ++Lexer.ParseWork().SubqueryParses;
}

TQXLSubqueryStatement::~TQXLSubqueryStatement() {
  FTree.reset();
  FStatement.reset();
}

void TQXLSubqueryStatement::BuildAOTree(TDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                        TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) {
  // The old tree is dropped first, so a build that throws leaves FTree empty; Tree() then falls
  // back to the statement's root, and ExecPlanned plans anew.
  FTree.reset();
  FTree = FStatement->BuildAOTree(QueryOf(Query), RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
}

bool TQXLSubqueryStatement::AllConditionsApplied() { return FStatement->AllConditionsApplied(); }

TQXLAO& TQXLSubqueryStatement::Tree() const {
  // A run takes the planned tree; the tree that ran answers afterwards.
  TQXLAO* Root = FTree ? FTree.get() : FStatement->RootAO();
  if (!Root) throw EQXLException(10513, "Nil pointer occured");
  return *Root;
}

TQXLAdvancedFieldType TQXLSubqueryStatement::ResultFieldType(std::int32_t VisibleNo) {
  TQXLAO& Root = Tree();
  return Root.GetFieldType(Root.GetFieldNoByVisibleNumber(VisibleNo));
}

std::int32_t TQXLSubqueryStatement::ResultFieldSize(std::int32_t VisibleNo) {
  TQXLAO& Root = Tree();
  return Root.GetFieldSize(Root.GetFieldNoByVisibleNumber(VisibleNo));
}

void TQXLSubqueryStatement::ExecSQL(TDataSet* Query, bool IsRoot, bool RequestLive, bool& ReadOnly,
                                    TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  // Any waiting plan is dropped here, so afterwards Tree() reads the tree this run built.
  FTree.reset();
  FStatement->ExecSQL(QueryOf(Query), IsRoot, RequestLive, ReadOnly, ParentQueryAO, ParentCursor);
}

void TQXLSubqueryStatement::ExecPlanned(TDataSet* Query, bool IsRoot, bool RequestLive, bool& ReadOnly,
                                        TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  // Without a plan waiting (planned and run already), a run plans anew.
  if (!FTree) return ExecSQL(Query, IsRoot, RequestLive, ReadOnly, ParentQueryAO, ParentCursor);
  FStatement->ExecPlanned(std::move(FTree), QueryOf(Query), IsRoot, RequestLive, ReadOnly, ParentQueryAO,
                          ParentCursor);
}

std::unique_ptr<TQXLExprNode> TQXLSubqueryStatement::TakeOuterKey(TQXLKeyedForm Form) {
  const TQXLQueryExprNode* Root = FStatement->RootNode();
  // An outer key is taken only when all of these hold: nothing has been planned yet, the
  // expression is a single block, and neither the expression nor the block has ORDER BY or INTO.
  if (FTree || !Root || Root->NodeType != qetSelect || !Root->SelectCommand || !FStatement->OrderBySpecs.empty() ||
      !FStatement->IntoTable.empty())
    return nullptr;
  TQXLSQLSelect& Block = *Root->SelectCommand;
  if (!Block.OrderBySpecs.empty() || !Block.IntoTable.empty()) return nullptr;
  // The call is qualified so that it reaches the free function and not this member.
  return qxl::TakeOuterKey(Block, Form);
}

TQXLDataSet* TQXLSubqueryStatement::GetResultDataset() { return FStatement->GetResultDataset(); }

}  // namespace qxl
