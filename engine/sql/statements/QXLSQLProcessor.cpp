/*
 * Turns a query component's SQL text into statements and runs them, reusing as much as it can
 * between runs. PrepareStatement keeps the lexer and any kept parse while the text is unchanged.
 * OpenQuery first tries a kept single statement with new parameter values written into its
 * constants (TakeNewValues), planning a fresh copy from the kept parse when there is one, and
 * otherwise falls back to ParseAndRun. ParseAndRun walks each command of the text, NextCommand
 * picks the statement kind from its first words, and a one-statement text keeps its parse and
 * parameter slots for later runs; Forget drops that kept state while carrying the plan count
 * forward.
 */
#include "engine/sql/statements/QXLSQLProcessor.h"

#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/planner/QXLPlanChoices.h"
#include "engine/sql/statements/QXLSQLCommand.h"
#include "engine/sql/statements/QXLStatementFactory.h"

namespace qxl {

namespace {

// The message needs placeholders for the token text, line and column in that order; RaiseAt's
// message has only line and column.
[[noreturn]] void RaiseFound(std::int32_t Code, const char* Message, const TToken& At) {
  throw EQXLException(Code, Message, {At.Text, At.LineNum, At.ColumnNum});
}

[[noreturn]] void RaiseAt(std::int32_t Code, const char* Message, const TToken& At) {
  throw EQXLException(Code, Message, {At.LineNum, At.ColumnNum});
}

constexpr const char* ObjectTypeExpected = "Object type keyword expected, but '%s' found at line %d, column %d";
constexpr const char* UnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
constexpr const char* TokenExpected = "SQL token expected, but '%s' found at line %d, column %d";

}  // namespace

TQXLSQLProcessor::TQXLSQLProcessor(TQXLDataSet* Query) : FQuery(Query) {}

TQXLSQLProcessor::~TQXLSQLProcessor() {
  // The statement's tokens point into the lexer's values: the statement goes first.
  FStatement.reset();
  FParsed.reset();
  FLex.reset();
}

void TQXLSQLProcessor::PrepareStatement(const std::string& SQLText) {
  // Unchanged text keeps the lexer, the kept parse and its slots, so the next OpenQuery can skip
  // parsing.
  if (SQLText == FSqlText) return;
  // Whatever was made of the former text goes with it.
  Forget();
  FStatement.reset();
  FLex.reset();
  FSqlText = SQLText;
}

TQXLCursor* TQXLSQLProcessor::OpenQuery() {
  FRowsAffected = 0;
  try {
    bool Ran = false;
    // Only a kept statement whose parameters all pass TakeNewValues runs without a parse; a
    // refusal leaves the old values untouched and falls through to ParseAndRun.
    if (FKept && TakeNewValues()) {
      try {
        if (FParsed) {
          // A query's run takes its parse apart: each run plans a copy.
          FStatement.reset();
          FStatement = FParsed->CloneParsed();
          // A statement that gives no copy is handled like changed definitions: caught below and
          // parsed afresh. Without FParsed the kept statement itself runs again with its constants
          // updated.
          if (!FStatement) throw TQXLStaleDefinitions();
        }
        FStatement->KeepResultIn(FKeptResult);
        FStatement->ExecSQL(FQuery, true, FRequestLive, FReadOnly, nullptr, nullptr);
        FRowsAffected = FStatement->RowsAffected;
        Ran = true;
      } catch (const TQXLStaleDefinitions&) {
        // A table changed its definitions before the statement changed anything.
      }
    }
    if (!Ran) ParseAndRun();
  } catch (...) {
    // A failed run may have left the statement half-bound: nothing of it is run again.
    Forget();
    FStatement.reset();
    FLex.reset();
    throw;
  }
  // FStatement is null when the text gave no command to run, and statements that are not queries
  // give a null cursor; a cursor is put on its first row before it is returned.
  if (!FStatement) return nullptr;
  TQXLCursor* Cursor = FStatement->GetResultCursor();
  if (Cursor) Cursor->InternalFirst();
  return Cursor;
}

void TQXLSQLProcessor::Forget() {
  FKept = false;
  FSlots.clear();
  FParsed.reset();
  // The dropped record's plans move into FFormerPlans, so PlanCount keeps counting across
  // reparses.
  if (FChoices) FFormerPlans += FChoices->Plans();
  FChoices.reset();
}

std::int64_t TQXLSQLProcessor::PlanCount() const { return FFormerPlans + (FChoices ? FChoices->Plans() : 0); }

void TQXLSQLProcessor::NewPlanChoices() {
  if (FChoices) FFormerPlans += FChoices->Plans();
  FChoices.reset();
  auto Choices = std::make_shared<TQXLPlanChoices>();
  // Only a statement that plans operators takes the record; for the others FChoices stays empty.
  if (FStatement && FStatement->KeepPlanChoices(Choices)) FChoices = std::move(Choices);
}

// Without a kept parse, FStatement is what the next run reuses, so it is kept.
void TQXLSQLProcessor::ReleaseResult() {
  // The kept parse makes the next run's statement; this one only holds a result.
  if (FParsed) FStatement.reset();
}

void TQXLSQLProcessor::ParseAndRun() {
  Forget();
  FRowsAffected = 0;
  // The statement's tokens point into the lexer's values: the statement goes first.
  FStatement.reset();
  // The lexer is reused when it can rewind to its first command; otherwise a new one is made over
  // FSqlText and counted in FLexCount.
  if (!FLex || !FLex->Rewind()) {
    FLex.reset();
    FLex = std::make_unique<TQXLLexer>(FSqlText, &FSQLParams, false);
    ++FLexCount;
  }
  ++FParseCount;
  const std::int32_t Count = FLex->NumCommands();
  while (true) {
    try {
      if (!NextCommand()) break;
      NewPlanChoices();
      // A copy of the parse before the run takes it apart, kept for later runs.
      if (Count == 1) FParsed = FStatement->CloneParsed();
      FStatement->KeepResultIn(FKeptResult);
      FStatement->ExecSQL(FQuery, true, FRequestLive, FReadOnly, nullptr, nullptr);
    } catch (EQXLException& Error) {
      // In a text of several statements the error says which one failed.
      if (Count > 1)
        Error.Message = "SQL statement " + std::to_string(FLex->CurrentCommandNo() + 1) + " of " +
                        std::to_string(Count) + ": " + Error.Message;
      // With three statements and CurrentCommandNo at 1, the message starts "SQL statement 2 of 3:
      // ".
      throw;
    }
    FRowsAffected += FStatement->RowsAffected;
  }
  // Slots come from the parse copy when there is one, because later runs clone it. A text of
  // several statements is never kept, and a statement whose CollectParameterSlots gives false is
  // forgotten.
  if (Count == 1 && FStatement) FKept = (FParsed ? *FParsed : *FStatement).CollectParameterSlots(FSlots);
  if (!FKept) Forget();
}

namespace {

// Same type, null flag and bytes.
bool SameValue(const TQXLVariant& A, const TQXLVariant& B) {
  // Two NULLs of one type are equal whatever bytes they hold; otherwise the sizes must match, and
  // two empty values match without memcmp.
  if (A.DataType() != B.DataType() || A.IsNull() != B.IsNull()) return false;
  if (A.IsNull()) return true;
  return A.DataSize() == B.DataSize() &&
         (A.DataSize() == 0 || std::memcmp(A.pData(), B.pData(), static_cast<std::size_t>(A.DataSize())) == 0);
}

}  // namespace

// Works in two passes so that a refusal changes nothing: the first pass checks every parameter,
// the second writes. A value may change only when its source exists, it keeps its type and null
// flag, at least one slot copied it, and no slot's value was inspected during the parse. The
// second pass also assigns Old, so the next call compares against the values now in the constants.
bool TQXLSQLProcessor::TakeNewValues() {
  const std::int32_t Count = FLex->ParamValueCount();
  std::vector<const TQXLSQLParam*> Sources(static_cast<std::size_t>(Count));
  for (std::int32_t I = 0; I < Count; ++I) {
    const TQXLSQLParam* Source = FLex->ParamSource(I);
    if (!Source) return false;
    Sources[static_cast<std::size_t>(I)] = Source;
    const TQXLVariant& Old = FLex->ParamValue(I);
    if (SameValue(Old, *Source)) continue;
    // Only a value the parse merely copied may change, and only within its type and null flag.
    if (Old.DataType() != Source->DataType() || Old.IsNull() != Source->IsNull()) return false;
    bool Copied = false;
    for (const TQXLExprNodeConst* Slot : FSlots) {
      if (Slot->ParameterSource() != &Old) continue;
      if (Slot->ValueWasInspected()) return false;
      Copied = true;
    }
    if (!Copied) return false;
  }
  for (std::int32_t I = 0; I < Count; ++I) {
    TQXLVariant& Old = FLex->ParamValue(I);
    const TQXLSQLParam& Source = *Sources[static_cast<std::size_t>(I)];
    if (SameValue(Old, Source)) continue;
    // A NULL stays the NULL the parse made (its type may be the grammar's default).
    if (!Source.IsNull())
      for (TQXLExprNodeConst* Slot : FSlots)
        if (Slot->ParameterSource() == &Old) Slot->Value().Assign(Source, true);
    Old.Assign(Source, true);
  }
  return true;
}

bool TQXLSQLProcessor::NextCommand() {
  // A text with no commands is an error; running out of commands after the first is the normal end
  // of ParseAndRun's loop.
  if (FLex->NumCommands() == 0) throw EQXLException(30145, "Blank SQL command");
  if (!FLex->GetNextCommand()) return false;
  FStatement.reset();

  TToken First;
  // The kind comes from the first token and a peek at the second; the cursor stays on token 0
  // unless it is moved below.
  FLex->SetCurrentTokenNo(0, First);
  TQXLStatementKind Kind = TQXLStatementKind::Query;
  bool AtSecondWord = false;
  TToken Second;
  const bool HasSecond = FLex->LookNextToken(Second);
  // A text opening with a parenthesis is made as a query.
  if (First.TokenType == tktLeftParenthesis) {
    Kind = TQXLStatementKind::Query;
  } else if (First.TokenType != tktReservedWord) {
    RaiseFound(30154, TokenExpected, First);
  } else {
    switch (First.ReservedWord) {
      case rwSELECT:
        Kind = TQXLStatementKind::Query;
        break;
      case rwINSERT:
        Kind = TQXLStatementKind::Insert;
        break;
      case rwUPDATE:
        Kind = TQXLStatementKind::Update;
        break;
      case rwDELETE:
        Kind = TQXLStatementKind::Delete;
        break;
      case rwCREATE:
        if (!HasSecond) RaiseAt(30148, UnexpectedEnd, First);
        if (IsReservedWord(Second, rwTABLE))
          Kind = TQXLStatementKind::CreateTable;
        else if (IsReservedWord(Second, rwUNIQUE) || IsReservedWord(Second, rwINDEX))
          Kind = TQXLStatementKind::CreateIndex;
        else
          RaiseFound(30147, ObjectTypeExpected, Second);
        // The statement's parse starts at TABLE, UNIQUE or INDEX.
        AtSecondWord = true;
        break;
      case rwDROP:
        if (!HasSecond) RaiseAt(30150, UnexpectedEnd, First);
        if (IsReservedWord(Second, rwTABLE))
          Kind = TQXLStatementKind::DropTable;
        else if (IsReservedWord(Second, rwINDEX))
          Kind = TQXLStatementKind::DropIndex;
        else
          RaiseFound(30149, ObjectTypeExpected, Second);
        AtSecondWord = true;
        break;
      case rwALTER:
        if (!HasSecond) RaiseAt(30152, UnexpectedEnd, First);
        if (!IsReservedWord(Second, rwTABLE)) RaiseFound(30151, ObjectTypeExpected, Second);
        Kind = TQXLStatementKind::AlterTable;
        AtSecondWord = true;
        break;
      case rwRENAME:
        if (!HasSecond) RaiseAt(30353, UnexpectedEnd, First);
        Kind = TQXLStatementKind::RenameTable;
        AtSecondWord = true;
        // RENAME TABLE x starts the parse at x, token 2; a plain RENAME x starts it at token 1.
        if (IsReservedWord(Second, rwTABLE)) {
          // The parse starts at the word after TABLE.
          TToken Third;
          if (!FLex->SetCurrentTokenNo(2, Third)) RaiseAt(30353, UnexpectedEnd, First);
          AtSecondWord = false;
        }
        break;
      case rwTRUNCATE:
        Kind = TQXLStatementKind::TruncateTable;
        break;
      case rwSTART:
        Kind = TQXLStatementKind::StartTransaction;
        break;
      case rwCOMMIT:
        Kind = TQXLStatementKind::Commit;
        break;
      case rwROLLBACK:
        Kind = TQXLStatementKind::Rollback;
        break;
      default:
        RaiseFound(30153, TokenExpected, First);
    }
  }
  // Puts the cursor on the second word for the two-word statements; RENAME TABLE was already put
  // on its third.
  if (AtSecondWord) FLex->SetCurrentTokenNo(1);
  FStatement = CreateStatement(Kind, *FLex, FQuery, First);
  if (Kind == TQXLStatementKind::Query) {
    TToken Left;
    // A token left after a query's parse is an error; the statement is freed first, so none of it
    // remains.
    if (FLex->GetCurrentToken(Left)) {
      FStatement.reset();
      RaiseFound(20260, "End of SQL command expected, but '%s' found at line %d, column %d", Left);
    }
  }
  return true;
}

}  // namespace qxl
