/*
 * Parsing helpers shared by SQL statements. They step the lexer's token position, raise syntax
 * errors that carry a position, and read names, aliases, field lists and table names. They also
 * open and give back the table and database components a statement reads. Token holds the lexer's
 * current token. Most helpers start on their first token and leave Token on the one after what
 * they read. OpenExternalTable and FreeExternalTable go together: a table taken from its
 * database's kept list goes back there when freed.
 */
#include "engine/sql/statements/QXLSQLCommand.h"

#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/components/QXLKeptTables.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"

namespace qxl {

TQXLSQLCommand::TQXLSQLCommand(TQXLLexer& Lexer, TQXLDataSet* Query) : LLex(&Lexer), LQuery(Query) {}

TQXLSQLCommand::~TQXLSQLCommand() = default;

bool TQXLSQLCommand::CurrentToken() { return LLex->GetCurrentToken(Token); }

bool TQXLSQLCommand::NextToken() {
  // Advancing changes the lexer's own index, so every parser sharing the lexer sees the new
  // position.
  LLex->SetCurrentTokenNo(LLex->GetCurrentTokenNo() + 1);
  return CurrentToken();
}

bool TQXLSQLCommand::ExpectNextToken(TTokenTypes TokenTypes, std::int32_t ErrorCode, const char* ErrorMessage) {
  // The previous token is kept so that an end-of-text error points at the place where the text
  // stopped.
  const TToken Last = Token;
  if (!NextToken()) {
    // An ErrorCode of -1 silences both the end of text and a wrong token type; a TokenTypes of 0
    // accepts any token.
    if (ErrorCode == -1) return false;
    RaiseAtPosition(30161, "Unexpected end of SQL command found at line %d, column %d", Last);
  }
  if (TokenTypes != 0 && ErrorCode != -1 && !TokenIs(TokenTypes)) RaiseAtToken(ErrorCode, ErrorMessage, Token);
  return true;
}

bool TQXLSQLCommand::IsNameWord(const TToken& Token) {
  // Only a tktString whose first character is not an operator sign is a name; for example, total
  // is a name and <= is not.
  if (Token.TokenType != tktString || Token.Text.empty()) return false;
  switch (Token.Text[0]) {
    case '-':
    case '+':
    case '*':
    case '/':
    case '=':
    case '|':
    case '<':
    case '>':
      return false;
    default:
      return true;
  }
}

void TQXLSQLCommand::RaiseAtToken(std::int32_t Code, const char* Message, const TToken& At) {
  throw EQXLException(Code, Message, {At.Text, At.LineNum, At.ColumnNum});
}

void TQXLSQLCommand::RaiseAtPosition(std::int32_t Code, const char* Message, const TToken& At) {
  throw EQXLException(Code, Message, {At.LineNum, At.ColumnNum});
}

void TQXLSQLCommand::RaiseExpected(std::int32_t Code, const std::string& Expected, const TToken& At) {
  throw EQXLException(Code, "Token '%s' expected, but '%s' found at line %d, column %d",
                      {Expected, At.Text, At.LineNum, At.ColumnNum});
}

std::string TQXLSQLCommand::ParameterText(const TToken& Token) {
  // A missing or null parameter value gives an empty text.
  if (!Token.ParamValue || Token.ParamValue->IsNull()) return std::string();
  return Token.ParamValue->GetAsAnsiString();
}

namespace {

// The inside of a name wholly enclosed in Open ... Close (a doubled Close
// standing for one), or false when Text is not exactly one such name.
bool UnwrapDelimited(const std::string& Text, char Open, char Close, std::string& Name) {
  // With brackets as delimiters, [a]]b] gives a]b, while [a]b] fails because a lone close is not
  // allowed inside.
  if (Text.size() < 2 || Text.front() != Open || Text.back() != Close) return false;
  Name.clear();
  for (std::size_t I = 1; I + 1 < Text.size(); ++I) {
    if (Text[I] == Close) {
      if (I + 2 < Text.size() && Text[I + 1] == Close) {
        Name += Close;
        ++I;
        continue;
      }
      return false;
    }
    Name += Text[I];
  }
  return true;
}

}  // namespace

std::string TQXLSQLCommand::NameOf(const TToken& Token, std::int32_t Code, const char* Message) {
  // A parameter's value is unwrapped from double quotes or brackets, or taken whole when it has no
  // double quote; other tokens give their text unchanged.
  if (Token.TokenType != tktParameter) return Token.Text;
  const std::string Value = ParameterText(Token);
  std::string Name;
  if (UnwrapDelimited(Value, '"', '"', Name) || UnwrapDelimited(Value, '[', ']', Name)) {
    // An empty delimited name, such as [], falls through to the error.
    if (!Name.empty()) return Name;
  } else if (!Value.empty() && Value.find('"') == std::string::npos) {
    return Value;
  }
  // A value that is not one name would otherwise lose part of itself.
  TToken Shown = Token;
  Shown.Text = Value;
  RaiseAtToken(Code, Message, Shown);
}

bool TQXLSQLCommand::CheckPseudonym(std::string& Pseudonym) {
  // After AS an alias is required, and operator-like strings are refused. Without AS, a bare name,
  // a bracketed string or a parameter is taken as the alias.
  if (TokenIsKeyword(rwAS)) {
    ExpectNextToken(NameKinds | TokenTypeBit(tktParameter), 30177,
                    "Field pseudonym expected, but '%s' found at line %d, column %d");
    if (Token.TokenType == tktString && !IsNameWord(Token))
      RaiseAtToken(30177, "Field pseudonym expected, but '%s' found at line %d, column %d", Token);
    // Unlike NameOf, a parameter alias is its raw value, with any delimiters kept.
    Pseudonym = Token.TokenType == tktParameter ? ParameterText(Token) : Token.Text;
    NextToken();
    return true;
  }
  if (IsNameWord(Token) || Token.TokenType == tktBracketedString || Token.TokenType == tktParameter) {
    Pseudonym = Token.TokenType == tktParameter ? ParameterText(Token) : Token.Text;
    NextToken();
    return true;
  }
  // No alias: the current token is left for the caller.
  return false;
}

void TQXLSQLCommand::ParseFieldNameList(std::vector<std::string>& List) {
  // Quoted and bracketed names are stored as their token text. The list ends at the first token
  // after a name that is not a comma, and that token stays current.
  CurrentToken();
  if (!(IsNameWord(Token) || Token.TokenType == tktQuotedString || Token.TokenType == tktBracketedString))
    RaiseAtToken(10408, "Field name expected, but expression '%s...' found at line %d, column %d", Token);
  for (;;) {
    List.push_back(Token.Text);
    if (!NextToken() || Token.TokenType != tktComma) return;
    NextToken();
    if (!(IsNameWord(Token) || Token.TokenType == tktQuotedString || Token.TokenType == tktBracketedString))
      RaiseAtToken(10406, "Unexpected token '%s' found at line %d, column %d", Token);
  }
}

void TQXLSQLCommand::ParseFieldList(std::vector<TQXLSelectListItem>& Fields) {
  CurrentToken();
  for (;;) {
    const TToken Start = Token;
    TQXLExpression Expr;
    // Each item is parsed as a full value expression, so a qualified name keeps its table part.
    // Anything other than a plain field is refused at the item's first token.
    Expr.FInMemory = LQuery && LQuery->InMemory();
    Expr.ParseForValueExpression(LQuery, LLex);
    if (Expr.IsEmpty() || !Expr.IsField())
      RaiseAtToken(10409, "Field name expected, but expression '%s...' found at line %d, column %d", Start);
    TQXLSelectListItem Item;
    Expr.GetFieldInfo(Item.TableName, Item.FieldName);
    Fields.push_back(std::move(Item));
    // CurrentToken, not NextToken, because the expression parser has already moved the lexer past
    // the item.
    if (!CurrentToken() || Token.TokenType != tktComma) return;
    NextToken();
    if (!(TokenIs(NameOrKeywordKinds)))
      RaiseAtToken(10410, "Unexpected token '%s' found at line %d, column %d", Token);
  }
}

TQXLTableNameParts TQXLSQLCommand::ParseTableName() {
  static constexpr const char* TableNameExpected = "Table name expected, but '%s' found at line %d, column %d";
  TQXLTableNameParts Parts;
  CurrentToken();
  // A string that starts with an operator sign is refused even when its token type is one of the
  // table-name kinds.
  if (!TokenIs(TableNameKinds) || (Token.TokenType == tktString && !IsNameWord(Token)))
    RaiseAtToken(30230, TableNameExpected, Token);
  std::int32_t NameCode = 30230;
  // After MEMORY, a bad name reports code 30231 instead of 30230, here and for the rest of the
  // name.
  if (TokenIsKeyword(rwMEMORY)) {
    Parts.InMemory = true;
    NameCode = 30231;
    ExpectNextToken(TableNameKinds, 30231, TableNameExpected);
  }
  Parts.TableName = NameOf(Token, NameCode, TableNameExpected);
  // A dot makes the first name the database file and the next token the table name; only one dot
  // is read.
  if (NextToken() && Token.TokenType == tktDot) {
    Parts.DatabaseName = Parts.TableName;
    ExpectNextToken(TableNameKinds, NameCode, TableNameExpected);
    Parts.TableName = NameOf(Token, NameCode, TableNameExpected);
    NextToken();
  }
  CheckPseudonym(Parts.Alias);
  if (TokenIsKeyword(rwPASSWORD)) {
    ExpectNextToken(TokenTypeBit(tktQuotedString) | TokenTypeBit(tktParameter), 30238,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    // A parameter password is its value; a quoted password keeps its token text.
    Parts.Password = Token.TokenType == tktParameter ? ParameterText(Token) : Token.Text;
    NextToken();
  }
  return Parts;
}

namespace {
// The number of tries at a generated database name before giving up.
constexpr std::int32_t MaxNameTries = 100;
}  // namespace

void TQXLSQLCommand::OpenExternalTable(TQXLDataSet* Query, const std::string& DatabaseFileName,
                                       const std::string& TableName, const std::string& Password, bool InMemory,
                                       std::unique_ptr<TQXLTable>& Table, std::unique_ptr<TQXLDatabase>& Database) {
  // A table of the query's own database needs no component of its own: one
  // would only be given a generated name, at a system call and a walk of
  // the session's names per table and statement.
  std::unique_ptr<TQXLDatabase> Db;
  // Only a statement that names another database file gets a database component of its own.
  if (!DatabaseFileName.empty()) Db = NewExternalDatabase(Query, DatabaseFileName, Password);
  // The query's database may keep the component an earlier statement opened
  // on the table: it opens again without reading its definitions anew.
  TQXLDatabase* Own = Query->Database();
  // Reuse is limited to disk tables of the query's own database. Database is reset because a kept
  // table comes without a component.
  if (!Db && Own && !InMemory && !Query->InMemory()) {
    if (std::unique_ptr<TQXLTable> Kept = Own->KeptTables().Take(TableName)) {
      Database.reset();
      Table = std::move(Kept);
      return;
    }
  }

  auto T = std::make_unique<TQXLTable>();
  T->SetSessionName(Query->SessionName());
  // The new table names either the other file's generated database or the query's own database.
  T->SetDatabaseName(Db ? Db->DatabaseName() : Query->DatabaseName());
  T->SetTableName(TableName);
  // Either the statement's MEMORY or an in-memory query makes the table in-memory.
  if (InMemory || Query->InMemory()) T->SetInMemory(true);
  Database = std::move(Db);
  Table = std::move(T);
}

std::unique_ptr<TQXLDatabase> TQXLSQLCommand::NewExternalDatabase(TQXLDataSet* Query,
                                                                  const std::string& DatabaseFileName,
                                                                  const std::string& Password) {
  auto Db = std::make_unique<TQXLDatabase>();
  if (TQXLDatabase* Own = Query->Database()) {
    // The multi-user and temporary-file settings follow the query's database when there is one.
    Db->MultiUser = Own->MultiUser;
    Db->DisableTempFiles = Own->DisableTempFiles;
    // The query's database may stand on a test's file system; the other files are found there too.
    Db->SetFileSystem(Own->FileSystem());
  }
  Db->SetDatabaseFileName(DatabaseFileName);
  Db->SetSessionName(Query->SessionName());
  for (std::int32_t Try = 1;; ++Try) {
    try {
      Db->SetDatabaseName(UniqueNameWithGuid("TEMP_DB"));
      break;
    } catch (const std::exception&) {
      // A name already in use: another GUID; a refusal that is not about the name repeats.
      if (Try == MaxNameTries) throw;
    }
  }
  Db->Password = Password;
  Db->SilentMode = true;
  return Db;
}

void TQXLSQLCommand::FreeExternalTable(std::unique_ptr<TQXLTable>& Table, std::unique_ptr<TQXLDatabase>& Database) {
  // Only a table with no component of its own, that is, one of the query's database, is offered
  // back to its database's kept list.
  if (!Database) TQXLKeptTables::KeepInItsDatabase(Table);
  Table.reset();
  // The table is freed before its database component.
  Database.reset();
}

}  // namespace qxl
