/*
 * Parses and runs CREATE INDEX and DROP INDEX. Both parsers read the table through ParseTableName
 * and keep the index name beside it. Both ExecSQL methods hand a change to ChangeIndexes, which
 * builds a statement table from those fields, opens the table, applies the change and closes it.
 * CREATE also gathers ASC/DESC and CASE/NOCASE options for each column. It passes them on as
 * ';'-joined strings, together with the unique flag.
 */
#include "engine/sql/statements/ddl/QXLDDLIndexStatements.h"

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/statements/ddl/QXLStatementTable.h"

namespace qxl {

namespace {

constexpr const char* UnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";
constexpr const char* PasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";

// Opens the table, runs Change on it and closes it again; the components go in every case.
template <typename TChange>
void ChangeIndexes(TQXLDataSet* Query, const std::string& DatabaseFileName, const std::string& TableName,
                   const std::string& Password, bool InMemory, TChange Change) {
  TQXLStatementTable Statement(Query, DatabaseFileName, TableName, Password, InMemory);
  TQXLTable& Table = Statement.Table();
  Table.Open();
  // If Change throws, Close is never reached.
  Change(Table);
  Table.Close();
}

}  // namespace

void TQXLDDLCreateIndex::Parse() {
  if (!CurrentToken()) throw EQXLException(30266, "Blank SQL command");
  if (TokenIsKeyword(rwUNIQUE)) {
    Unique = true;
    // UNIQUE must be followed by a reserved word (otherwise 30267), and that word must then be
    // INDEX (otherwise 30268).
    ExpectNextToken(TokenTypeBit(tktReservedWord), 30267,
                    "'INDEX' keyword expected, but '%s' found at line %d, column %d");
  }
  if (!TokenIsKeyword(rwINDEX))
    RaiseAtToken(30268, "'INDEX' keyword expected, but '%s' found at line %d, column %d", Token);
  ExpectNextToken(NameOrKeywordKinds, 30269, "index name expected, but '%s' found at line %d, column %d");
  IndexName = Token.Text;
  ExpectNextToken(TokenTypeBit(tktReservedWord), 30270, "'ON' keyword expected, but '%s' found at line %d, column %d");
  if (!TokenIsKeyword(rwON)) RaiseAtToken(30271, "'ON' keyword expected, but '%s' found at line %d, column %d", Token);
  NextToken();
  TQXLTableNameParts Parts = ParseTableName();
  DatabaseFileName = std::move(Parts.DatabaseName);
  TableName = std::move(Parts.TableName);
  TableAlias = std::move(Parts.Alias);
  Password = std::move(Parts.Password);
  InMemory = Parts.InMemory;
  if (!CurrentToken() || Token.TokenType != tktLeftParenthesis)
    RaiseAtToken(30273, "'(' symbol expected, but '%s' found at line %d, column %d", Token);
  // Each pass reads one item, either a column or a PASSWORD clause; the loop returns on the ')'
  // that ends an item.
  for (;;) {
    ExpectNextToken(NameOrKeywordKinds, 30274, "Field name expected, but '%s' found at line %d, column %d");
    if (TokenIsKeyword(rwPASSWORD)) {
      ExpectNextToken(TokenTypeBit(tktQuotedString) | TokenTypeBit(tktParameter), 30275, PasswordExpected);
      // A PASSWORD inside the list replaces any password given with the table name, because it is
      // read later.
      Password = Token.TokenType == tktParameter ? ParameterText(Token) : Token.Text;
      ExpectNextToken(TokenTypeBit(tktComma) | TokenTypeBit(tktRightParenthesis), 30276,
                      "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    } else {
      TQXLIndexField Field;
      Field.FieldName = Token.Text;
      // Options run until ',' or ')', and words other than ASC, DESC, NOCASE and CASE are passed
      // over. For example, (a DESC NOCASE, b) gives a descending, case-insensitive a and a plain
      // b.
      for (;;) {
        const TToken Last = Token;
        // If the tokens run out, 30277 is raised at the position of the last token read.
        if (!NextToken()) RaiseAtPosition(30277, UnexpectedEnd, Last);
        if (Token.TokenType == tktComma || Token.TokenType == tktRightParenthesis) break;
        if (TokenIsKeyword(rwASC))
          Field.desc = false;
        else if (TokenIsKeyword(rwDESC))
          Field.desc = true;
        else if (TokenIsKeyword(rwNOCASE))
          Field.nocase = true;
        else if (TokenIsKeyword(rwCASE))
          Field.nocase = false;
      }
      QXLIndexFields.push_back(std::move(Field));
    }
    if (Token.TokenType == tktRightParenthesis) return;
  }
}

void TQXLDDLCreateIndex::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  CheckNameFitsStoredForm(IndexName, "Index");
  const std::string Fields = JoinIndexFields(QXLIndexFields, ';');
  const std::string DescFields = JoinDescFields(QXLIndexFields, ';');
  const std::string CaseInsFields = JoinCaseInsFields(QXLIndexFields, ';');
  const TIndexOptions Options = Unique ? TIndexOptions{ixUnique} : TIndexOptions{};
  ChangeIndexes(Query, DatabaseFileName, TableName, Password, InMemory, [&](TQXLTable& Table) {
    Table.AddIndex(IndexName, Fields, Options, DescFields, CaseInsFields);
  });
}

void TQXLDDLDropIndex::Parse() {
  CurrentToken();
  const TToken Index = Token;
  if (!NextToken()) RaiseAtPosition(30278, UnexpectedEnd, Index);
  const TToken NameStart = Token;
  TQXLTableNameParts Parts = ParseTableName();
  InMemory = Parts.InMemory;
  TableAlias = std::move(Parts.Alias);
  Password = std::move(Parts.Password);
  // With a dot next, the parsed parts keep their meaning and the token after the dot becomes the
  // index name.
  if (CurrentToken() && Token.TokenType == tktDot) {
    const TToken Dot = Token;
    if (!NextToken()) RaiseAtPosition(30281, UnexpectedEnd, Dot);
    IndexName = Token.Text;
    DatabaseFileName = std::move(Parts.DatabaseName);
    TableName = std::move(Parts.TableName);
    NextToken();
  } else {
    // Without a dot, the parts shift down by one: the part read as database is the table, and the
    // part read as table is the index. For example, t.ix read as database t and table ix gives
    // table t and index ix.
    IndexName = std::move(Parts.TableName);
    TableName = std::move(Parts.DatabaseName);
  }
  // A name with no table part, such as a lone index name, raises 30498; the message shows the
  // index name at the position where the name starts.
  if (TableName.empty()) {
    TToken Shown = NameStart;
    Shown.Text = IndexName;
    RaiseAtToken(30498, "Table name expected, but '%s' found at line %d, column %d", Shown);
  }
  // A trailing PASSWORD overrides any password parsed with the name.
  if (CurrentToken() && TokenIsKeyword(rwPASSWORD)) {
    ExpectNextToken(TokenTypeBit(tktQuotedString) | TokenTypeBit(tktParameter), 30282, PasswordExpected);
    Password = Token.TokenType == tktParameter ? ParameterText(Token) : Token.Text;
  }
}

void TQXLDDLDropIndex::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  ChangeIndexes(Query, DatabaseFileName, TableName, Password, InMemory,
                [&](TQXLTable& Table) { Table.DeleteIndex(IndexName); });
}

}  // namespace qxl
