/*
 * Parses ALTER TABLE and RENAME TABLE statements and carries them out on one table. Parse fills
 * AlterType and the name lists. ExecSQL checks the name lengths, opens the table through a
 * statement table and lets Alter do one of two things: rename at once, or edit the restructure
 * definitions. Only in the second case is the table then rebuilt. Failures while opening, altering
 * and rebuilding are raised as 30265, with the cause's text kept.
 */
#include "engine/sql/statements/ddl/QXLDDLAlterTable.h"

#include <exception>

#include "engine/core/QXLErrorChain.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLDeclaredDefaults.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/statements/ddl/QXLStatementTable.h"

namespace qxl {

namespace {
constexpr const char* ActionExpected = "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
}  // namespace

void TQXLDDLAlterTable::Parse() {
  CurrentToken();
  // If nothing follows the current token, the command is blank.
  if (!NextToken()) throw EQXLException(30261, "Blank SQL command");
  ParseTableReference();
  if (!CurrentToken()) RaiseAtPosition(30161, "Unexpected end of SQL command found at line %d, column %d",
                                       PreviousToken());
  // A token that is not a word raises 30253 here; a word that is not an action raises 30252 below.
  if (Token.TokenType != tktReservedWord) RaiseAtToken(30253, ActionExpected, Token);
  switch (Token.ReservedWord) {
    case rwADD:
    case rwMODIFY:
      // This is read before advancing, while the token is still the action word.
      AlterType = TokenIsKeyword(rwADD) ? atAdd : atModify;
      NextTokenOrEnd(30161);
      ParseColumnList();
      break;
    case rwDROP:
      AlterType = atDrop;
      NextTokenOrEnd(30161);
      // The names stand in parentheses as a rule; without them the first
      // name is not passed over.
      if (Token.TokenType == tktLeftParenthesis) NextTokenOrEnd(30161);
      ParseFieldNameList(DropColumnNamesList);
      break;
    case rwRENAME:
      NextTokenOrEnd(30161);
      // RENAME TO renames the table; any other RENAME names a column, and the word COLUMN is
      // optional.
      if (TokenIsKeyword(rwTO)) {
        AlterType = atRenameTable;
        NextTokenOrEnd(30161);
        NewTableName = Token.Text;
        break;
      }
      AlterType = atRenameColumn;
      if (TokenIsKeyword(rwCOLUMN)) NextTokenOrEnd(30161);
      RenameColumnOldNamesList.push_back(Token.Text);
      NextTokenOrEnd(30161);
      if (!TokenIsKeyword(rwTO)) RaiseExpected(30352, "TO", Token);
      NextTokenOrEnd(30161);
      RenameColumnNewNamesList.push_back(Token.Text);
      break;
    default:
      RaiseAtToken(30252, ActionExpected, Token);
  }
}

void TQXLDDLRenameTable::Parse() {
  // Parsing starts at the current token, with no NextToken first; the constructor has already set
  // AlterType to atRenameTable.
  if (!CurrentToken()) throw EQXLException(30354, "Blank SQL command");
  ParseTableReference();
  if (!CurrentToken()) RaiseAtPosition(30161, "Unexpected end of SQL command found at line %d, column %d",
                                       PreviousToken());
  if (!TokenIsKeyword(rwTO)) RaiseExpected(30355, "TO", Token);
  NextTokenOrEnd(30161);
  NewTableName = Token.Text;
}

void TQXLDDLAlterTable::ExecSQL(TQXLDataSet* Query, bool, bool, bool&, TQXLAO*, TQXLCursor*) {
  CheckNameLengths();
  // New names are checked against the stored form before the table is opened.
  if (!NewTableName.empty()) CheckNameFitsStoredForm(NewTableName, "Table");
  for (const std::string& Name : RenameColumnNewNamesList) CheckNameFitsStoredForm(Name, "Column");
  std::unique_ptr<TQXLStatementTable> Statement;
  bool Restructures = false;
  try {
    Statement = MakeStatementTable(Query);
    // Alter's result decides whether a restructure follows; renames are completed inside Alter.
    Restructures = Alter(Statement->Table());
  } catch (const std::exception& Error) {
    RaiseKeepingCause(EQXLException(30265, "Error altering table: '%s'", {std::string(Error.what())}));
  }
  if (!Restructures) return;
  TQXLTable& Table = Statement->Table();
  // A default its column cannot hold is the statement's own error, as in
  // CREATE TABLE, and refused before the table is touched.
  RefuseDeclaredDefaultsOutsideFields(Table);
  try {
    std::string Log;
    // A false result carries its reason in Log; the exception raised here is caught just below and
    // rewrapped as 30265, like any other error.
    if (!Table.RestructureTable(Log)) throw EQXLException(30347, "Restructure table error: '%s'", {Log});
  } catch (const std::exception& Error) {
    RaiseKeepingCause(EQXLException(30265, "Error altering table: '%s'", {std::string(Error.what())}));
  }
}

bool TQXLDDLAlterTable::Alter(TQXLTable& Table) {
  // Opening reads the current columns and indexes into the definitions a restructure starts from.
  Table.Open();
  Table.Close();
  TQXLAdvFieldDefs& Fields = Table.RestructureFieldDefs();
  switch (AlterType) {
    case atAdd:
      for (const auto& Def : SQLFieldDefs.List) {
        if (Fields.Find(Def->FieldName)) {
          // IF NOT EXISTS turns a name clash into skipping that one column; the other columns are
          // still added.
          if (Def->CreateIfNotExists) continue;
          throw EQXLException(30351, "Field by name '%s' already exists", {Def->FieldName});
        }
        Def->ApplyTo(Fields.AddFieldDef());
      }
      AddIndexEntries(Indexes, Table.RestructureIndexDefs());
      break;
    case atDrop:
      for (const std::string& Name : DropColumnNamesList) Fields.DeleteFieldDef(Name);
      break;
    case atModify:
      for (const auto& Def : SQLFieldDefs.List) {
        TQXLAdvFieldDef* Current = Fields.Find(Def->FieldName);
        if (!Current) throw EQXLException(30259, "Field '%s' not found", {Def->FieldName});
        // The column keeps its name as stored, whatever letter case the statement wrote.
        const std::string Name = Current->Name;
        Def->ApplyTo(*Current);
        Current->Name = Name;
      }
      AddIndexEntries(Indexes, Table.RestructureIndexDefs());
      break;
    case atRenameColumn:
      // Old and new names pair up by position; Parse adds one of each.
      for (std::size_t I = 0; I < RenameColumnOldNamesList.size(); ++I)
        Table.RenameField(RenameColumnOldNamesList[I], RenameColumnNewNamesList[I]);
      // Renames act on the table directly and need no restructure.
      return false;
    case atRenameTable:
      Table.RenameTable(NewTableName);
      return false;
  }
  return true;
}

}  // namespace qxl
