#pragma once
// The SQL processor of one query component: it keeps the text and the
// parameter values, and on each run runs the text's statements in order,
// each made by its first words, parsed and executed. Only the last statement
// (and its result) is kept; the affected rows of all statements are summed.
// It opens and ends no transaction of its own, so a failing statement stops
// the run and leaves the earlier ones done.
//
// The text is cut into tokens once and the tokens take each run's parameter
// values. A text of one statement that can run again from its parse (see
// TQXLSQLCommand::CollectParameterSlots) is kept parsed too: a later run puts
// the new parameter values into the constants they became and runs it
// again. It is parsed again when a value would have been parsed otherwise
// (another type or null flag, a value whose text the parse looked at, one
// used as a name or a count), when a table's definitions changed since the
// statement first opened it, and after any failed run (which also has the
// text cut again). A query's run takes its parse apart (planning moves its
// clauses into operators), so for a query the processor keeps a copy of the
// parse made before the first run and each later run plans and runs a copy
// of that; a query with a subquery, a derived table, INTO or a system
// value (LASTAUTOINC, ROWNUM) is parsed for every run. What the query's
// first plan chose from the tables (how each join runs) is kept with the
// parse and replayed by the later runs' plans, so that a kept query is
// planned once; a new parse plans again.
//
// Threads: one processor per query component, used by the thread that runs
// the query.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/lexer/QXLLexer.h"
#include "engine/sql/lexer/QXLSQLParams.h"

namespace qxl {

class TQXLKeptTemporaryTable;

class TQXLCursor;
class TQXLDataSet;
class TQXLExprNodeConst;
class TQXLPlanChoices;
class TQXLSQLCommand;

class TQXLSQLProcessor {
public:
  explicit TQXLSQLProcessor(TQXLDataSet* Query);
  virtual ~TQXLSQLProcessor();
  TQXLSQLProcessor(const TQXLSQLProcessor&) = delete;
  TQXLSQLProcessor& operator=(const TQXLSQLProcessor&) = delete;

  // Keeps the text; it is checked when it runs.
  void PrepareStatement(const std::string& SQLText);
  // Runs the text; the last statement's result cursor on its first row, or
  // nullptr when that statement has none.
  TQXLCursor* OpenQuery();
  void ExecuteQuery() { OpenQuery(); }

  // The last run's statement is kept for the next run (it holds no result).
  bool KeepsStatement() const { return FKept; }
  // Frees the last run's result when the next run makes its statement from
  // the kept parse; the dataset no longer shows it.
  void ReleaseResult();
  // How often the text was parsed; a kept statement run again with new
  // values adds nothing.
  std::int64_t ParseCount() const { return FParseCount; }
  // How often the text was cut into tokens: once while it stays and every
  // run succeeds, whatever is parsed again.
  std::int64_t LexCount() const { return FLexCount; }
  // How often a query statement of the text chose its plan: once while its
  // parse is kept, and again with every new parse.
  std::int64_t PlanCount() const;
  // The kept query's recorded plan choices; null when none is kept.
  const TQXLPlanChoices* PlanChoices() const { return FKept ? FChoices.get() : nullptr; }

  TQXLSQLParams& SQLParams() { return FSQLParams; }
  const std::string& SqlText() const { return FSqlText; }
  // The statement being run or last run; nullptr before a run and after a
  // statement that failed to parse.
  TQXLSQLCommand* Statement() const { return FStatement.get(); }
  TQXLDataSet* QXLQuery() const { return FQuery; }

  // The last query statement's result cannot be edited.
  bool FReadOnly = false;
  bool FRequestLive = false;
  bool FInMemory = false;
  std::int64_t FRowsAffected = 0;
  // The query component's holder of an emptied result table, which a
  // query statement's root takes and gives back; null: results are dropped.
  TQXLKeptTemporaryTable* FKeptResult = nullptr;

private:
  // Lexes and parses the text and runs its statements.
  void ParseAndRun();
  // Puts the current parameter values into the kept statement; false (and
  // nothing changed) when one of them needs the text parsed again.
  bool TakeNewValues();
  // Forgets the kept statement: the next run parses the text.
  void Forget();
  // Makes the next command's statement; false when there is none.
  bool NextCommand();
  // A new record of choices for the statement just made (a query's plan records into it).
  void NewPlanChoices();

  TQXLDataSet* FQuery;
  std::unique_ptr<TQXLLexer> FLex;
  std::string FSqlText;
  TQXLSQLParams FSQLParams;
  std::unique_ptr<TQXLSQLCommand> FStatement;
  // A query's parse as it was before its first run; set while FKept for
  // a query (FSlots then point into it).
  std::unique_ptr<TQXLSQLCommand> FParsed;
  // The kept statement's parameter constants; meaningful while FKept.
  std::vector<TQXLExprNodeConst*> FSlots;
  bool FKept = false;
  // The record of the last query statement's plan choices; kept with its parse.
  std::shared_ptr<TQXLPlanChoices> FChoices;
  // The plans of the records let go.
  std::int64_t FFormerPlans = 0;
  std::int64_t FParseCount = 0;
  std::int64_t FLexCount = 0;
};

// The processor the query component makes.
class TQXLLocalSQLProcessor final : public TQXLSQLProcessor {
public:
  using TQXLSQLProcessor::TQXLSQLProcessor;
};

}  // namespace qxl
