#pragma once
// A nested SELECT as a value (scalar or row) or as the right side of IN,
// EXISTS and quantified comparisons. The node is made with its text parsed
// once and plans that command once without an outer query, which tells
// whether it refers to the outer query and the type and size of its first
// column. A plan consumes the command it plans, and parsing a text parses
// every subquery nested in it, so the work of a statement stays linear in
// its nesting only while each text is parsed a bounded number of times: an
// uncorrelated subquery runs that first plan, once, and keeps its result
// (and its IN answers) for the node's life; one that refers to the outer
// query parses its text again for each plan under an outer operator and for
// every question, reading the outer row the node was last bound to, unless
// it has the common form of an equality with an outer column
// (TQXLKeyedSubquery): that form is planned and run once, and each question
// searches the outer row's key among its rows.
// A cursor tests its condition inside its reads, which hold the database's
// section, and a run plans and opens tables, which takes the session lock
// that opening a database takes before that section. So an uncorrelated
// subquery runs when it is bound to a cursor, before any read, and a failure
// of that run is the binding's; one that runs per row is never given to a
// cursor's condition: the planner and the data statements test it between
// reads. Whatever a question needs beyond the run is found when the question
// is asked, and fails there: the first column's type and size from the plan,
// the result's shape (one column, one row) from the rows.
// Thread rule: as every node (one thread per statement); a run moves the
// statement's lexer and, for its duration, the outer cursor's record buffer.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/sql/nodes/QXLExprNode.h"
#include "engine/sql/nodes/QXLKeyedSubquery.h"
#include "engine/sql/nodes/QXLSubqueryCommand.h"
#include "engine/sql/nodes/QXLSubqueryTests.h"

namespace qxl {

class TDataSet;
class TQXLDataSet;
class TQXLLexer;
class TQXLSubqueryCommand;
class TQXLSubqueryHost;

class TQXLExprNodeSubquery : public TQXLExprNode, public TQXLSubqueryTests {
public:
  static constexpr TQXLNodeKind NodeKind = TQXLNodeKind::Subquery;
  TQXLNodeKind Kind() const final { return NodeKind; }
  // The subquery whose text starts at the lexer's current token: Parsed is
  // that text parsed already (the lexer is left where it is), or nullptr to
  // parse it here (leaving the lexer after it). Plans it to decide whether it
  // is correlated. Dataset must be a subquery host.
  TQXLExprNodeSubquery(bool MustHaveOneField, bool MustHaveOneRow, TDataSet* Dataset, TQXLLexer* Lexer,
                       std::unique_ptr<TQXLSubqueryCommand> Parsed = nullptr);
  ~TQXLExprNodeSubquery() override;

  // Scalar: field 0 of the first row, NULL without rows.
  TQXLVariant* GetDataValue() override;
  // Row: the first row's values, NULL without rows.
  void ResetSubqueryFieldValues() override;
  TQXLVariant* GetSubqueryFieldValue(std::int32_t FieldNo) override;
  bool Exists() override;
  // A NULL value is found nowhere.
  bool IsValueIn(const TQXLVariant& Value) override;
  bool QuantifiedCompare(TQXLDataOperator Operator, TQXLQuantifier Quantifier, const TQXLVariant& Value) override;

  // Whether the subquery plans with AO as its outer query without leaving
  // any condition untested: always, when it plans so without one.
  bool CanBeAssigned(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor, bool ForHavingClause) override;
  TQXLAdvancedFieldType GetDataType() override;
  std::int32_t GetDataSize() override;
  void AssignAO(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) override;
  void AssignCursor(TQXLCursor* Cursor, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) override;
  void AssignCursorBuffer(std::uint8_t* Buffer, bool ApplyToParentQueryFields) override;

  bool Correlated() const { return FCorrelated; }
  // How many times the texts of all subquery nodes were parsed again after
  // the node was made, in every thread: a form run per outer row parses once
  // a row, one planned once does not, which a test can see without a clock.
  static std::uint64_t ParsesAgain();
  bool HasCorrelatedSubquery() const override { return FCorrelated; }
  // Its left operand, if any, decides as well.
  bool IsRowIndependent() const override;

private:
  // The subquery's text parsed again into a new command.
  std::unique_ptr<TQXLSubqueryCommand> ParseCommand();
  // Plans Parsed without an outer query to learn the correlation, and keeps
  // the plan: an uncorrelated subquery runs it. A correlated run plans under
  // the outer operator, which this plan cannot serve (nor can it be planned
  // again), so there it only answers the first column's type and size.
  void PlanAlone(std::unique_ptr<TQXLSubqueryCommand> Parsed);
  // The command planned for the question's needs (type, size, correlation)
  // without running it.
  std::unique_ptr<TQXLSubqueryCommand> PlanCommand(TQXLAO* ParentQueryAO);
  // Question over the plan without an outer query: the one kept, the tree
  // of the held run that took it, or else one planned for it.
  template <typename TQuestion>
  auto AskPlan(TQuestion Question) {
    if (FPlanned) return Question(*FPlanned);
    if (!FCorrelated && FSubquery) return Question(*FSubquery);
    return Question(*PlanCommand(nullptr));
  }
  // Runs the subquery into FSubquery; a failed run leaves none.
  void Run();
  // The result of the run that the question reads, run first when none is
  // held, with its shape checked.
  TQXLDataSet& Result();
  void CheckShape(TQXLDataSet* Rows);
  // Question over the run's result; afterwards, also on failure, a
  // correlated subquery's command goes.
  template <typename TQuestion>
  auto Ask(TQuestion Question) {
    TQXLScopeExit After([this]() noexcept {
      if (FCorrelated) FSubquery.reset();
    });
    return Question(Result());
  }

  bool FMustHaveOneField;
  bool FMustHaveOneRow;
  TQXLVariant FValue;
  std::vector<std::unique_ptr<TQXLVariant>> FFieldValues;
  TDataSet* LDataset;  // not owned
  TQXLLexer* LLexer;   // not owned
  TQXLSubqueryHost* LHost;
  TQXLAO* LAO = nullptr;
  TQXLCursor* LCursor = nullptr;
  std::uint8_t* LCursorRecordBuffer = nullptr;
  std::unique_ptr<TQXLSubqueryCommand> FSubquery;
  // The plan without an outer query; an uncorrelated run takes it.
  std::unique_ptr<TQXLSubqueryCommand> FPlanned;
  // The answers of the plan, once asked.
  std::optional<TQXLAdvancedFieldType> FType;
  std::optional<std::int32_t> FSize;
  // Whether the held result's shape passed the checks.
  bool FShapeChecked = false;
  std::int32_t FCommandNo = 0;
  std::int32_t FTokenNo = 0;
  // The answers of IN for the values tested so far against an uncorrelated
  // subquery's held result: an outer column that repeats its values searches
  // the result once per distinct value, not once per row.
  struct TValueLess {
    using is_transparent = void;
    static bool Less(const TQXLVariant& A, const TQXLVariant& B) {
      return A.Compare(B, false, false, false) == cmprLower;
    }
    bool operator()(const std::unique_ptr<TQXLVariant>& A, const std::unique_ptr<TQXLVariant>& B) const {
      return Less(*A, *B);
    }
    bool operator()(const std::unique_ptr<TQXLVariant>& A, const TQXLVariant& B) const { return Less(*A, B); }
    bool operator()(const TQXLVariant& A, const std::unique_ptr<TQXLVariant>& B) const { return Less(A, *B); }
  };
  std::map<std::unique_ptr<TQXLVariant>, bool, TValueLess> FKnownAnswers;
  TQXLDataOperator FCompareOperator = doUNDEFINED;
  TQXLQuantifier FCompareQuantifier = qUNDEFINED;
  // The other answers of an uncorrelated subquery's held result, each found
  // once per run: the result may be a view over its table that reads the
  // table again, and asks the subqueries in its condition again, whenever it
  // is read, so that nested subqueries read their tables once per row of
  // every level above them.
  bool FValueKnown = false;
  bool FRowKnown = false;
  std::optional<bool> FExists;
  // Under FCompareOperator and FCompareQuantifier.
  std::map<std::unique_ptr<TQXLVariant>, bool, TValueLess> FKnownComparisons;
  // An uncorrelated subquery's first column as read once from the held
  // result: the values that can meet anything (neither NULL nor a NaN), as
  // the column holds them, in CompareData's order. IN, = ANY and <> ALL
  // search it by halving for a value whose type the rule compares with the
  // column's through that order (OrdersCoverRule), so that the rows of the
  // outer query cost a search each, not a read of the result each.
  std::vector<std::unique_ptr<TQXLVariant>> FSortedValues;
  bool FSortedValuesRead = false;
  // QuantifiedCompare through the rows of the result (Keep: the answer of a
  // value that is not NULL is kept).
  bool QuantifiedCompareByRows(TQXLDataOperator Operator, TQXLQuantifier Quantifier, const TQXLVariant& Value,
                               bool Keep);
  // Whether Value (neither NULL nor a NaN) is searched in FSortedValues.
  bool SearchesSorted(const TQXLVariant& Value, TQXLDataSet& Rows) const;
  // Whether a row's value equals Value (neither NULL nor a NaN) by the rule.
  bool InSortedValues(const TQXLVariant& Value, TQXLDataSet& Rows);
  // The common correlated form (TakeOuterKey) answered by key, made at the
  // first question for its Form: the outer row's group of the block's rows,
  // or none where the form is not taken (another shape, a key type the
  // order does not cover), and the subquery runs for the outer row.
  std::optional<TQXLKeyedSubquery::TGroup> KeyedGroup(TQXLKeyedForm Form);
  void MakeKeyed(TQXLKeyedForm Form);
  // The scalar value of the outer row's group into FValue, where one is
  // found without running the subquery for the row.
  bool LookupByKey();
  // Binds the key by Bind where the node is bound anew; a key that cannot
  // be bound there (Bind false or raising) leaves the form to the run per
  // outer row.
  template <typename TBind>
  void BindKey(TBind Bind) {
    bool Bound = false;
    try {
      Bound = Bind(FKeyed->OuterKey());
    } catch (const EQXLException&) {
      Bound = false;
    }
    if (!Bound) FKeyed.reset();
  }
  bool FKeyedTried = false;
  std::unique_ptr<TQXLKeyedSubquery> FKeyed;
  // Which of AssignAO and AssignCursor bound the node last, for the key.
  bool FBoundToCursor = false;
  // Whether the answers above belong to the held result.
  bool HeldAnswers() const { return !FCorrelated && FSubquery; }
  void ForgetAnswers();
  bool FCorrelated = false;
};

}  // namespace qxl
