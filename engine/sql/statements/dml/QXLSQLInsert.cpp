/*
 * Parses and runs INSERT INTO, either with a VALUES list of one or more rows or with a SELECT,
 * written with or without parentheses. VALUES rows are kept as parsed expressions; InsertValues
 * evaluates them into the target row by row. For a SELECT, the query runs first, TInsertSource
 * copies its result into a temporary table, and InsertSelected copies that table's rows column by
 * column into the target. Outside a transaction, both paths hold the table's write lock around
 * their inserts; the SELECT path also batches its inserts and cancels the batch when one fails.
 */
#include "engine/sql/statements/dml/QXLSQLInsert.h"

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableScope.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/statements/QXLSQLSelect.h"
#include "engine/sql/statements/ddl/QXLStatementTable.h"
#include "engine/sql/statements/dml/QXLTableWriteLock.h"
#include "engine/sql/statements/dml/QXLStoreValueInField.h"

namespace qxl {

namespace {

constexpr const char* UnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
constexpr const char* TableNameExpected = "Table name expected, but '%s' found at line %d, column %d";
constexpr const char* SymbolExpected = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* CountsDiffer =
    "Number of field names does not equal the number of field values: %d <> %d. Found at line %d, column %d";

// The counts are narrowed to 32-bit integers for the message, next to the line and column of At.
[[noreturn]] void RaiseCountsDiffer(std::size_t Names, std::size_t Values, const TToken& At) {
  throw EQXLException(20259, CountsDiffer,
                      {static_cast<std::int32_t>(Names), static_cast<std::int32_t>(Values), At.LineNum, At.ColumnNum});
}

}  // namespace

TQXLSQLInsert::TQXLSQLInsert(TQXLLexer& Lexer, TQXLDataSet* Query) : TQXLSQLCommand(Lexer, Query) {}

TQXLSQLInsert::~TQXLSQLInsert() = default;

void TQXLSQLInsert::Parse() {
  if (!CurrentToken()) throw EQXLException(30204, "Blank SQL command");
  const TToken Insert = Token;
  // The end is reported at INSERT, the last token read.
  if (!NextToken()) RaiseAtPosition(30205, UnexpectedEnd, Insert);
  if (!TokenIsKeyword(rwINTO)) RaiseExpected(30206, "INTO", Token);
  ParseTarget();
  // A '(' after the target opens either a parenthesised SELECT or a column list. Peeking at the
  // next token tells the two apart without moving the cursor.
  if (Token.TokenType == tktLeftParenthesis) {
    TToken Next;
    if (LLex->LookNextToken(Next) && IsReservedWord(Next, rwSELECT)) {
      ParseSelect();
      return;
    }
    ParseColumnNames();
  }
  // VALUES may follow either the target itself or a column list.
  if (TokenIsKeyword(rwVALUES)) {
    ParseValues();
    return;
  }
  // Otherwise only a SELECT can follow; any other token is reported as 30213 at that token. For
  // example, INSERT INTO t (a) SELECT x FROM s reaches ParseSelect here with the cursor on SELECT.
  if (Token.TokenType != tktLeftParenthesis && !TokenIsKeyword(rwSELECT)) RaiseAtPosition(30213, UnexpectedEnd, Token);
  ParseSelect();
}

void TQXLSQLInsert::ParseSelect() {
  // The start is kept so that a later column-count error can point at the SELECT.
  FSelectStart = Token;
  const bool Parenthesised = Token.TokenType == tktLeftParenthesis;
  if (Parenthesised) NextToken();
  // The SELECT is parsed from the shared lexer; the checks after it expect the cursor to stand
  // past the SELECT's text.
  InternalSelecter = Make<TQXLSQLSelect>(*LLex, LQuery);
  if (Parenthesised) {
    if (!CurrentToken() || Token.TokenType != tktRightParenthesis)
      RaiseAtPosition(20256, "Missing symbol ')' at line %d, column %d", Token);
    NextToken();
  }
  if (CurrentToken())
    RaiseAtToken(20260, "End of SQL command expected, but '%s' found at line %d, column %d", Token);
}

void TQXLSQLInsert::ParseTarget() {
  // Entered on INTO, the cursor steps onto the table name or MEMORY.
  ExpectNextToken(TableNameKinds, 30207, TableNameExpected);
  std::int32_t NameCode = 30207;
  if (TokenIsKeyword(rwMEMORY)) {
    IntoMemory = true;
    // After MEMORY, a missing or wrong name is reported as 30208 instead of 30207.
    NameCode = 30208;
    ExpectNextToken(TableNameKinds, 30208, TableNameExpected);
  }
  TableName = NameOf(Token, NameCode, TableNameExpected);
  TToken Last = Token;
  if (!NextToken()) RaiseAtPosition(30209, UnexpectedEnd, Last);
  if (Token.TokenType == tktDot) {
    // With a dot, the first name was the database file: db.t sets DatabaseFileName to db and
    // TableName to t.
    DatabaseFileName = TableName;
    // The name after the dot may also be a parameter.
    ExpectNextToken(NameKinds | TokenTypeBit(tktParameter), 30493, TableNameExpected);
    TableName = NameOf(Token, 30493, TableNameExpected);
    Last = Token;
    if (!NextToken()) RaiseAtPosition(30209, UnexpectedEnd, Last);
  }
  if (TokenIsKeyword(rwPASSWORD)) {
    ExpectNextToken(TokenTypeBit(tktQuotedString) | TokenTypeBit(tktParameter), 30210,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    // A parameter password is taken as the parameter's text, and a quoted one as its token text.
    Password = Token.TokenType == tktParameter ? ParameterText(Token) : Token.Text;
    Last = Token;
    // The target must still be followed by a column list, VALUES or a SELECT, so running out here
    // is an error.
    if (!NextToken()) RaiseAtPosition(30211, UnexpectedEnd, Last);
  }
}

void TQXLSQLInsert::ParseColumnNames() {
  for (;;) {
    // Field names may be keywords; each one is stored as its token text.
    ExpectNextToken(NameOrKeywordKinds, 2156, "Field name expected, but '%s' found at line %d, column %d");
    FieldNames.push_back(Token.Text);
    ExpectNextToken(TokenTypeBit(tktComma) | TokenTypeBit(tktRightParenthesis), 30212, SymbolExpected);
    if (Token.TokenType == tktRightParenthesis) break;
  }
  const TToken Close = Token;
  // A VALUES or SELECT must still follow the list's ')'.
  if (!NextToken()) RaiseAtPosition(30213, UnexpectedEnd, Close);
}

void TQXLSQLInsert::ParseValues() {
  ExpectNextToken(TokenTypeBit(tktLeftParenthesis), 30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  for (;;) {
    const TToken Open = Token;
    std::vector<std::unique_ptr<TQXLExpression>> Row;
    for (;;) {
      const TToken Before = Token;
      // Each value starts one token after its '(' or ','.
      if (!NextToken()) RaiseAtPosition(30203, UnexpectedEnd, Before);
      const TToken Start = Token;
      auto Value = std::make_unique<TQXLExpression>();
      Value->FInMemory = LQuery && LQuery->InMemory();
      Value->ParseForValueExpression(LQuery, LLex);
      // An empty expression raises 30357 at its first token.
      if (Value->IsEmpty()) RaiseAtToken(30357, "Error parsing parameter '%s' at line %d, column %d", Start);
      Row.push_back(std::move(Value));
      // The expression parser leaves the cursor on the token after the value; running out there
      // means the ')' is missing.
      if (!CurrentToken()) RaiseAtPosition(30203, UnexpectedEnd, Start);
      if (Token.TokenType == tktRightParenthesis) break;
      if (Token.TokenType != tktComma) RaiseAtToken(30212, SymbolExpected, Token);
    }
    // Every row must fit the column list: a row of another length would be
    // stored by position into the wrong columns.
    if (!FieldNames.empty() && FieldNames.size() != Row.size()) RaiseCountsDiffer(FieldNames.size(), Row.size(), Open);
    FieldValues.push_back(std::move(Row));
    FRowStarts.push_back(Open);
    // Ending after a row's ')' ends the statement; otherwise only a ',' that starts another row
    // may follow. VALUES (1,2),(3,4) gives two rows, with FRowStarts holding each row's '('.
    if (!NextToken()) return;
    if (Token.TokenType != tktComma)
      RaiseAtToken(20260, "End of SQL command expected, but '%s' found at line %d, column %d", Token);
    ExpectNextToken(TokenTypeBit(tktLeftParenthesis), 30214,
                    "'(' symbol expected, but '%s' found at line %d, column %d");
  }
}

void TQXLSQLInsert::ExecSQL(TQXLDataSet* Query, bool, bool, bool& ReadOnly, TQXLAO*, TQXLCursor*) {
  RowsAffected = 0;
  if (InternalSelecter) {
    InsertSelected(Query, ReadOnly);
    return;
  }
  TQXLStatementTable Statement(Query, DatabaseFileName, TableName, Password, IntoMemory);
  TQXLTable& Target = Statement.Table();
  // The rows are only added: a first read at the open would take and give
  // back the table's lock for a record nobody looks at. The open keeps the
  // lock it loads under for the write scope to follow.
  Target.OpenUnread();
  Statement.CheckWritable();
  Definitions.Check(Target, DatabaseFileName);
  // Inside a transaction the rows go into it without a write scope.
  if (Target.Database() && Target.Database()->InTransaction()) {
    InsertValues(Target);
    return;
  }
  // The rows' posts and the reads that show each posted row take the write
  // lock and the table's counters under this one hold, not each its own;
  // each row is still committed by its post.
  const std::unique_ptr<TQXLTableWriteScope> Scope = TryTableWriteScope(*Target.Handle());
  InsertValues(Target);
}

bool TQXLSQLInsert::CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const {
  // A SELECT's parameters are not collected, so the answer is false.
  if (InternalSelecter) return false;
  for (const auto& Row : FieldValues)
    for (const auto& Value : Row)
      if (!CollectParameterConstants(Value.get(), Slots)) return false;
  return true;
}

namespace {

// The copy of a SELECT result that an INSERT reads its rows from: a
// temporary table that is deleted on every way out.
class TInsertSource {
public:
  TInsertSource(TQXLDataSet* Query, TQXLDataSet& Result) {
    // The copy is a temporary table with a unique name. It is kept in memory when the query is in
    // memory; otherwise it follows the database's DisableTempFiles setting.
    FTable.SetTemporary(true);
    const bool InMemory = Query && Query->InMemory();
    if (InMemory) FTable.SetInMemory(true);
    if (!InMemory && Query && Query->Database()) FTable.DisableTempFiles = Query->Database()->DisableTempFiles;
    FTable.SetTableName(UniqueNameWithGuid("TmpTableForInsert"));
    try {
      // The copy needs the rows, not the result's order.
      Result.IndexDefs().Clear();
      std::string Log;
      if (!FTable.ImportTable(Result, Log, nullptr))
        throw EQXLException(10403, "Error importing table. Cannot copy data due to error: %s\r\n", {Log});
      FTable.Open();
    } catch (...) {
      // A destructor does not run for a constructor that throws, so a failed copy is removed here
      // before the error goes on.
      Discard();
      throw;
    }
  }
  ~TInsertSource() { Discard(); }
  TInsertSource(const TInsertSource&) = delete;
  TInsertSource& operator=(const TInsertSource&) = delete;

  TQXLTable& Table() { return FTable; }

private:
  // Closes the copy and deletes it when it was made; raises nothing.
  void Discard() noexcept {
    try {
      FTable.Close();
      // The table is deleted only if it exists, since the failure may come before it was made.
      if (FTable.Exists()) FTable.DeleteTable();
    } catch (...) {
      // The insertion's own outcome is the one reported.
    }
  }

  TQXLTable FTable;
};

}  // namespace

void TQXLSQLInsert::InsertSelected(TQXLDataSet* Query, bool& ReadOnly) {
  // The SELECT runs as a root query that is not live.
  InternalSelecter->ExecSQL(Query, true, false, ReadOnly, nullptr, nullptr);
  TQXLDataSet* Result = InternalSelecter->GetResultDataset();
  if (!Result)
    throw EQXLException(10403, "Error importing table. Cannot copy data due to error: %s\r\n",
                        {std::string("the SELECT gave no result")});
  TQXLStatementTable Statement(Query, DatabaseFileName, TableName, Password, IntoMemory);
  TQXLTable& Target = Statement.Table();
  Target.Open();
  Statement.CheckWritable();
  // The SELECT may give no more columns than the list names, or than the table has.
  const std::size_t Columns = static_cast<std::size_t>(Result->FieldCount());
  const std::size_t Room = FieldNames.empty() ? static_cast<std::size_t>(Target.FieldCount()) : FieldNames.size();
  if (Columns > Room) RaiseCountsDiffer(Room, Columns, FSelectStart);
  std::vector<TField*> Destinations;
  // Destination fields are found once, before the loop: by position without a list and by name
  // with one. The i-th result column goes into the i-th destination.
  for (std::size_t I = 0; I < Columns; ++I)
    Destinations.push_back(FieldNames.empty() ? &Target.Fields(static_cast<std::int32_t>(I))
                                              : &Target.FieldByName(FieldNames[I]));

  // The copy is made only after the target is open and the count check has passed, so a refused
  // statement does not build it.
  TInsertSource Source(Query, *Result);
  TQXLTable& Rows = Source.Table();
  auto InsertRows = [&] {
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
      Target.Insert();
      try {
        for (std::size_t I = 0; I < Columns; ++I)
          CopyFieldValueInto(Rows.Fields(static_cast<std::int32_t>(I)), *Destinations[I]);
        Target.Post();
      } catch (...) {
        // A row that fails partway through its copy is cancelled, so the target does not stay in
        // insert state.
        Target.Cancel();
        throw;
      }
      ++RowsAffected;
    }
  };
  if (Target.Database() && Target.Database()->InTransaction()) {
    InsertRows();
    return;
  }
  TQXLCursor& Cursor = *Target.Handle();
  bool XIRW = false;
  // XIRW is passed for LockTableForWrite to set, using the write lock's retries and delay. When it
  // comes back false, one try without delay is made for ltXIRW.
  if (!LockTableForWrite(Cursor, TQXLTableWriteLock::Tries, TQXLTableWriteLock::DelayMS, XIRW))
    throw EQXLException(20224, "Table is locked");
  if (!XIRW) XIRW = Cursor.LockTable(ltXIRW, 1, 0, false);
  // TRelease gives back ltXIRW, when it is held, and ltRW on every way out of the function. Each
  // unlock's error is swallowed so it cannot escape a destructor. Because Release is declared
  // before Scope, it is destroyed after Scope, so the scope ends while the locks are still held.
  struct TRelease {
    TQXLCursor& Cursor;
    bool XIRW;
    ~TRelease() {
      try {
        if (XIRW) Cursor.UnlockTable(ltXIRW, true);
      } catch (...) {
      }
      try {
        Cursor.UnlockTable(ltRW, true);
      } catch (...) {
      }
    }
  } Release{Cursor, XIRW};
  // Held: the scope's own take of the write lock cannot be refused.
  TQXLTableWriteScope Scope(Cursor, 20224, 1, 0);
  Cursor.BeginBatchUpdate();
  try {
    InsertRows();
    Cursor.EndBatchUpdate();
  } catch (...) {
    try {
      Cursor.CancelBatchUpdate();
    } catch (...) {
      // The insertion's own failure is the one reported.
    }
    // A cancelled batch leaves none of the rows, so the count is reset to zero before the error
    // goes on.
    RowsAffected = 0;
    throw;
  }
}

void TQXLSQLInsert::InsertValues(TQXLTable& Table) {
  for (std::size_t R = 0; R < FieldValues.size(); ++R) {
    const auto& Row = FieldValues[R];
    // Without a column list a row may not have more values than the table has columns.
    if (FieldNames.empty() && Row.size() > static_cast<std::size_t>(Table.FieldCount()))
      RaiseCountsDiffer(static_cast<std::size_t>(Table.FieldCount()), Row.size(), FRowStarts[R]);
    Table.Insert();
    try {
      for (std::size_t I = 0; I < Row.size(); ++I) {
        // A value is placed by name only when the row length equals the list length and that name
        // is non-empty; otherwise values fill columns by position. Without a list, VALUES (1,'a')
        // writes columns 0 and 1.
        const bool ByName = Row.size() == FieldNames.size() && !FieldNames[I].empty();
        TField& Field = ByName ? Table.FieldByName(FieldNames[I]) : Table.Fields(static_cast<std::int32_t>(I));
        const TQXLVariant* Value = Row[I]->GetValue(true);
        // A value that evaluates to nothing raises 30356, naming the column and its advanced type
        // when its definition is found.
        if (!Value) {
          const TQXLAdvFieldDef* Def = Table.AdvFieldDefs().Find(Field.FieldName);
          throw EQXLException(30356, "Parameter Value undefined (FieldName='%s', Type='%s')",
                              {ByName ? FieldNames[I] : Field.FieldName,
                               Def ? AdvancedFieldTypeName(Def->DataType) : std::string()});
        }
        StoreValueInField(Value, Field);
      }
      Table.Post();
    } catch (...) {
      // The row is cancelled so the table does not stay in insert state when a value fails.
      Table.Cancel();
      throw;
    }
    ++RowsAffected;
  }
}

}  // namespace qxl
