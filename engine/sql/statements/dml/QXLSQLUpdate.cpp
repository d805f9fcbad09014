/*
 * Parses an UPDATE into column names with one value expression each, or into a column list with
 * one row subquery, and runs it over the rows its WHERE chooses. ExecSQL checks the columns and
 * binds the values, then holds the table data lock for the rest of the run. Inside a transaction
 * ChangeRows runs once. Otherwise each run takes the table's write lock and a batch; a failure
 * cancels the batch, zeroes RowsAffected and, unless it ends the runs, starts another after a
 * pause. ChangeRows edits each chosen row through SetRowValues and, for in-memory tables, records
 * former SET values so that RestoreRows can put them back.
 */
#include "engine/sql/statements/dml/QXLSQLUpdate.h"

#include <exception>

#include "engine/core/QXLException.h"
#include "engine/core/QXLLockWait.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/values/QXLIntegerFit.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/statements/ddl/QXLStatementTable.h"
#include "engine/sql/statements/dml/QXLStoreValueInField.h"
#include "engine/sql/statements/dml/QXLTableWriteLock.h"
#include "platform/CaseMap.h"
#include "platform/Clock.h"

namespace qxl {

namespace {

// An "=" counts only as a string-typed token whose text is exactly "="; a token of another type
// with that text does not match.
bool IsEquals(const TToken& Token) { return Token.TokenType == tktString && Token.Text == "="; }

// A value its field cannot hold: every run would be refused alike.
bool RefusedValue(const std::exception_ptr& Error) {
  // The error is rethrown only to read its type and code: the integer-fit code ends the runs at
  // once, and an exception of any other type or code returns false, leaving the retry to the other
  // limits.
  try {
    std::rethrow_exception(Error);
  } catch (const EQXLException& E) {
    return E.NativeError == IntegerFitCode;
  } catch (...) {
    return false;
  }
}

}  // namespace

TQXLSQLUpdate::TQXLSQLUpdate(TQXLLexer& Lexer, TQXLDataSet* Query) : TQXLDMLRowStatement(Lexer, Query) {}

TQXLSQLUpdate::~TQXLSQLUpdate() = default;

void TQXLSQLUpdate::Parse() {
  if (!CurrentToken()) throw EQXLException(30216, "Blank SQL command");
  ExpectNextToken(TableNameKinds, 30217, "Table name expected, but '%s' found at line %d, column %d");
  ParseTarget();
  CurrentToken();
  // SET is checked while it is still the current token; the lookahead below peeks past it without
  // consuming it and picks the row form when "(" follows SET.
  if (!TokenIsKeyword(rwSET)) RaiseExpected(30220, "SET", Token);
  TToken Next;
  if (LLex->LookNextToken(Next) && Next.TokenType == tktLeftParenthesis)
    ParseRowForm();
  else
    ParseValueForm();
  ParseWhere();
}

// Entered with SET current, so the two NextToken calls step over SET and the "(" and the column
// list starts at its first name.
void TQXLSQLUpdate::ParseRowForm() {
  IsFieldValuesSubquery = true;
  NextToken();
  NextToken();
  ParseFieldNameList(FieldNames);
  if (!CurrentToken() || Token.TokenType != tktRightParenthesis) RaiseExpected(30494, ")", Token);
  ExpectNextToken(0, 0, nullptr);
  if (!IsEquals(Token)) RaiseExpected(30495, "=", Token);
  NextToken();
  FieldValuesSubqueryExpr = std::make_unique<TQXLExpression>();
  FieldValuesSubqueryExpr->FInMemory = LQuery && LQuery->InMemory();
  FieldValuesSubqueryExpr->ParseForRowSubqueryExpression(LQuery, LLex);
}

void TQXLSQLUpdate::ParseValueForm() {
  ExpectNextToken(NameOrKeywordKinds, 2156, "Field name expected, but '%s' found at line %d, column %d");
  for (;;) {
    std::string Name = Token.Text;
    ExpectNextToken(0, 0, nullptr);
    // table.column; an alias is not taken as the prefix.
    if (Token.TokenType == tktDot && platform::UpperCaseAscii(Name) == platform::UpperCaseAscii(TableName)) {
      ExpectNextToken(NameOrKeywordKinds, 2156, "Field name expected, but '%s' found at line %d, column %d");
      Name = Token.Text;
      ExpectNextToken(0, 0, nullptr);
    }
    if (!IsEquals(Token)) RaiseExpected(30221, "=", Token);
    // The "=" and the comma are kept so that an input ending right after them is reported at their
    // position.
    const TToken Equals = Token;
    if (!NextToken()) RaiseAtPosition(30161, "Unexpected end of SQL command found at line %d, column %d", Equals);
    const TToken Start = Token;
    auto Value = std::make_unique<TQXLExpression>();
    Value->FInMemory = LQuery && LQuery->InMemory();
    Value->ParseForValueExpression(LQuery, LLex);
    // A value that parses to nothing, for example when the text after "=" holds no expression, is
    // refused at the token where it began.
    if (Value->IsEmpty()) RaiseAtToken(30357, "Error parsing parameter '%s' at line %d, column %d", Start);
    FieldNames.push_back(std::move(Name));
    FieldValues.push_back(std::move(Value));
    // The list ends at the end of the command or at WHERE, which ParseWhere reads next; any other
    // token must be a comma before the next name.
    if (!CurrentToken() || TokenIsKeyword(rwWHERE)) return;
    if (Token.TokenType != tktComma) RaiseExpected(30222, ",", Token);
    const TToken Comma = Token;
    if (!NextToken()) RaiseAtPosition(30223, "Unexpected end of SQL command found at line %d, column %d", Comma);
  }
}

bool TQXLSQLUpdate::CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const {
  // False for the row form, and when the base part or any value cannot give its constants; true
  // only when every SET value's constants were collected.
  if (FieldValuesSubqueryExpr || !TQXLDMLRowStatement::CollectParameterSlots(Slots)) return false;
  for (const auto& Value : FieldValues)
    if (!CollectParameterConstants(Value.get(), Slots)) return false;
  return true;
}

void TQXLSQLUpdate::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  // Zeroed first, so a failure while opening or binding reports no rows.
  RowsAffected = 0;
  const std::unique_ptr<TQXLStatementTable> Statement = OpenRowTable(Query);
  TQXLTable& Rows = Statement->Table();
  // An unknown column is refused before any run. Binding runs the values'
  // uncorrelated subqueries, before the table data lock.
  for (const std::string& Name : FieldNames)
    if (!Rows.FindField(Name)) throw EQXLException(30523, "Field '%s' not found", {Name});
  for (auto& Value : FieldValues) Value->AssignCursor(Rows.Handle(), nullptr, nullptr);
  if (FieldValuesSubqueryExpr) FieldValuesSubqueryExpr->AssignCursor(Rows.Handle(), nullptr, nullptr);
  // Held until ExecSQL returns, across every run and the pauses between them; only
  // TQXLTableDataGap gives it up, while a row's values are made.
  TQXLTableDataLock DataLock(*Rows.Handle());

  // Inside a transaction there is no batch and no retry: a failing row ends the statement, and the
  // rows posted before it are not put back here.
  if (InTransaction(Rows)) {
    ChangeRows(Rows);
    return;
  }
  // A run that failed is mostly one that waited for a lock: the runs end
  // with the lock waits' limit too.
  const TQXLLockWait Wait;
  // With BatchRuns 15 and RunPauseMS 100, a statement that keeps failing makes at most 15 runs
  // with 14 pauses between them, 1.4 s of pauses besides the lock waits, unless Wait expires
  // first.
  for (std::int32_t Run = 1;; ++Run) {
    {
      TQXLTableWriteLock WriteLock(*Rows.Handle(), 20223);
      TQXLCursor& Batch = *Rows.Handle();
      Batch.BeginBatchUpdate();
      std::vector<TChangedRow> Changed;
      try {
        // Changed is declared inside the run, so each retry starts with an empty record.
        ChangeRows(Rows, Rows.InMemory() ? &Changed : nullptr);
        Batch.EndBatchUpdate();
        return;
      } catch (...) {
        // Put back before the cancel, the last changed row first; for tables that are not in
        // memory Changed is empty and this does nothing.
        RestoreRows(Rows, Changed, SetFieldNos(Rows));
        try {
          Batch.CancelBatchUpdate();
        } catch (...) {
          // The change's own failure is the one reported.
        }
        RowsAffected = 0;
        // Stops on the last run, once the lock waits' limit has passed, or for a value its field
        // refuses; otherwise leaving the block releases the write lock before the pause.
        if (Run == BatchRuns || Wait.Expired() || RefusedValue(std::current_exception())) throw;
      }
    }
    // A run that failed leaves nothing; the next one starts after a pause.
    platform::Sleep(RunPauseMS);
  }
}

void TQXLSQLUpdate::ChangeRows(TQXLTable& Rows, std::vector<TChangedRow>* Changed) {
  RowsAffected = 0;
  // Column indexes are needed only to record former values, so without Changed none are looked up.
  const std::vector<std::int32_t> FieldNos = Changed ? SetFieldNos(Rows) : std::vector<std::int32_t>();
  for (const TBookmark& Bookmark : ChosenRows(Rows)) {
    Rows.GotoBookmark(Bookmark);
    Rows.Edit();
    TChangedRow Row;
    try {
      if (Changed) {
        Row.Bookmark = Bookmark;
        Row.Former.resize(FieldNos.size());
        for (std::size_t I = 0; I < FieldNos.size(); ++I) {
          TQXLVariant Read;
          Rows.GetFieldValue(Read, FieldNos[I], false);
          Row.Former[I].Assign(Read, true);
        }
      }
      if (ValuesRunSubqueries()) {
        // The gap gives up the table data lock only while the values are made; Post runs after the
        // lock is taken again.
        TQXLTableDataGap Gap(*Rows.Handle());
        SetRowValues(Rows);
      } else {
        SetRowValues(Rows);
      }
      Rows.Post();
    } catch (...) {
      // The row's edit ends before the failure passes on.
      Rows.Cancel();
      throw;
    }
    // A row is recorded and counted only after its Post succeeds, so a cancelled row is never
    // restored and never counted.
    if (Changed) Changed->push_back(std::move(Row));
    ++RowsAffected;
  }
}

std::vector<std::int32_t> TQXLSQLUpdate::SetFieldNos(TQXLTable& Rows) const {
  std::vector<std::int32_t> Numbers;
  // FieldNo is 1-based and the field value calls take a 0-based index: a field with FieldNo 3 is
  // read at 2. FieldByName finds each name, since ExecSQL checked them all first.
  for (const std::string& Name : FieldNames) Numbers.push_back(Rows.FieldByName(Name).FieldNo() - 1);
  return Numbers;
}

void TQXLSQLUpdate::RestoreRows(TQXLTable& Rows, const std::vector<TChangedRow>& Changed,
                                const std::vector<std::int32_t>& FieldNos) noexcept {
  for (auto Row = Changed.rbegin(); Row != Changed.rend(); ++Row) {
    try {
      // Each row has its own try, so a row that cannot be put back does not stop the rows after
      // it.
      Rows.GotoBookmark(Row->Bookmark);
      Rows.Edit();
      try {
        for (std::size_t I = 0; I < FieldNos.size(); ++I) {
          TQXLVariant Value;
          Value.Assign(Row->Former[I], true);
          Rows.SetFieldValue(Value, FieldNos[I], false);
        }
        Rows.Post();
      } catch (...) {
        Rows.Cancel();
        throw;
      }
    } catch (...) {
      // Each earlier state passed the table's checks, so this is not
      // expected; the statement's own failure stays the one reported.
    }
  }
}

bool TQXLSQLUpdate::ValuesRunSubqueries() const {
  // True as soon as the row subquery or any SET value holds a correlated subquery; an expression
  // without a root counts as none.
  if (FieldValuesSubqueryExpr && FieldValuesSubqueryExpr->Root() &&
      FieldValuesSubqueryExpr->Root()->HasCorrelatedSubquery())
    return true;
  for (const auto& Value : FieldValues)
    if (Value->Root() && Value->Root()->HasCorrelatedSubquery()) return true;
  return false;
}

void TQXLSQLUpdate::SetRowValues(TQXLTable& Target) {
  if (IsFieldValuesSubquery) {
    // The row form binds its subquery to the row being edited and resets its fetched values each
    // time, so each row reads its own result.
    FieldValuesSubqueryExpr->AssignCursor(Target.Handle(), nullptr, nullptr);
    FieldValuesSubqueryExpr->AssignCursorBuffer(Target.ActiveBuffer(), false);
    FieldValuesSubqueryExpr->ResetSubqueryFieldValues();
    // The I-th listed column takes the subquery's I-th value.
    for (std::size_t I = 0; I < FieldNames.size(); ++I)
      StoreValueInField(FieldValuesSubqueryExpr->GetSubqueryFieldValue(static_cast<std::int32_t>(I)),
                        Target.FieldByName(FieldNames[I]));
    return;
  }
  // Every value reads the row as it was before this statement changed it:
  // the edited record, read again from the table when the edit began.
  std::uint8_t* Record = Target.ActiveBuffer();
  for (auto& Value : FieldValues) Value->AssignCursorBuffer(Record, false);
  std::vector<TQXLVariant> Values(FieldNames.size());
  std::vector<bool> Given(FieldNames.size());
  // All values are copied before any field is stored: the buffer is the row being edited, so
  // storing A first would let a later value that reads A see the new A. With SET A = B, B = A the
  // two columns swap.
  for (std::size_t I = 0; I < FieldNames.size(); ++I) {
    const TQXLVariant* Value = FieldValues[I]->GetValue(true);
    // A value that gives no result passes nullptr to StoreValueInField.
    Given[I] = Value != nullptr;
    if (Value) Values[I].Assign(*Value, true);
  }
  for (std::size_t I = 0; I < FieldNames.size(); ++I)
    StoreValueInField(Given[I] ? &Values[I] : nullptr, Target.FieldByName(FieldNames[I]));
}

}  // namespace qxl
