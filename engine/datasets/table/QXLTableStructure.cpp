// The table component's structure changes: creating the table from its
// definitions (normalised and checked first, so that a bad definition stores
// nothing), deleting, emptying and renaming it, renaming a field, and adding
// and deleting indexes; each on a cursor opened for this component alone.
#include <cstdlib>
#include <memory>

#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/schema/QXLConstraintDef.h"
#include "engine/core/QXLException.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/values/QXLDefaultTaken.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLDefaultFit.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLFieldDefConversion.h"
#include "engine/datasets/QXLIndexDefConversion.h"
#include "engine/datasets/QXLLocalCursor.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {

namespace {

// The indexed size each index column gets when no usable size is given. That covers an entry that
// is missing, zero, negative or not a number, and an entry for a field whose type is not a sized
// one.
constexpr std::int32_t DefaultMaxIndexedSize = 20;

// The types for which PrepareFieldDefsForCreate refuses a created size of zero or less. Every
// other type passes that check whatever its size.
bool NeedsSize(TQXLAdvancedFieldType Type) {
  switch (Type) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftGuid:
    case aftBytes:
    case aftVarBytes: return true;
    default: return false;
  }
}

// The types whose compression mode must lie in 1..9 when a compression algorithm is set. No other
// type has its mode checked.
bool IsBlobFamily(TQXLAdvancedFieldType Type) {
  return Type == aftBlob || Type == aftGraphic || Type == aftMemo || Type == aftFormattedMemo || Type == aftWideMemo;
}

// A bound or default given as empty text means none; an expression default
// stays the text that is evaluated for each new record.
void NormaliseValue(TQXLVariant& Value, TQXLBaseFieldType Base, bool MayBeExpression) {
  if (Value.IsNull()) return;
  // An empty text is cleared to a null of the field's base type and returned before the cast
  // below, so it is never cast.
  if (Value.IsStringDataType() && Value.GetAsAnsiString().empty()) {
    Value.Clear(Base);
    return;
  }
  // An expression default is only recognised when the caller allows it; a bound is always cast,
  // even if its text looks like an expression.
  if (MayBeExpression && IsDefaultValueExpression(Value)) return;
  // Only a value of another type is cast; a value already of the field's base type is left
  // untouched.
  if (Value.DataType() != Base) Value.Cast(Base);
}

// A stored default that its field cannot hold stays as it is stored: made
// the field's type it would be cut (300 as 44 for a BYTE), or fail to be
// made one ('abc' for a FLOAT) and keep the table from being made again.
void NormaliseStoredDefault(TQXLAdvFieldDef& Def, TQXLBaseFieldType Base) {
  // Only a plain default is judged against the field; an expression default goes straight on to
  // NormaliseValue, which keeps it as text.
  try {
    if (!IsDefaultValueExpression(Def.DefaultValue))
      RefuseDefaultTakenOutsideField(Def.DefaultValue, Base, CreatedFieldSize(Def), Def.Name);
  } catch (const EQXLException&) {
    // Kept as a handler: such a default is carried, and refused to a row that takes it.
    return;
  }
  // Reached only when the default fits its field or is an expression, so the cast inside
  // NormaliseValue cannot cut it.
  NormaliseValue(Def.DefaultValue, Base, true);
}

// Writes the sizes as ';'-separated decimal text. For example, {40, 20} gives "40;20", and an
// empty vector gives an empty string.
std::string JoinedSizes(const std::vector<std::int32_t>& Sizes) {
  std::string text;
  for (std::size_t i = 0; i < Sizes.size(); ++i) {
    if (i > 0) text += ';';
    text += std::to_string(Sizes[i]);
  }
  return text;
}

}  // namespace

// Normalises every advanced field definition and sets its created size, then checks names, types,
// sizes and compression settings. JudgeDefaults true refuses any default outside its field; false
// keeps such a stored default as it is stored.
void TQXLTable::PrepareFieldDefsForCreate(bool JudgeDefaults) {
  TQXLAdvFieldDefs& defs = AdvFieldDefs();
  // Judged before the values are made the fields' types, which would cut
  // them.
  if (JudgeDefaults) RefuseDefaultsOutsideFields(defs);
  for (std::int32_t i = 0; i < defs.Count(); ++i) {
    TQXLAdvFieldDef& def = defs.Defs(i);
    const TQXLBaseFieldType base = AdvancedToBaseFieldType(def.DataType);
    if (JudgeDefaults)
      NormaliseValue(def.DefaultValue, base, true);
    else
      NormaliseStoredDefault(def, base);
    NormaliseValue(def.MinValue, base, false);
    NormaliseValue(def.MaxValue, base, false);
    // The size the table is created with; the size check in the second loop judges this value, not
    // the one given.
    def.Size = CreatedFieldSize(def);
  }
  // A second pass, so every check sees each definition already normalised and sized.
  for (std::int32_t i = 0; i < defs.Count(); ++i) {
    const TQXLAdvFieldDef& def = defs.Defs(i);
    if (def.Name.empty())
      throw EQXLException(30499, "Missing field name. FieldNo=%d, table '%s'", {i, FTableName});
    // Each name is compared only with those before it, ignoring case, so 'Id' followed by 'ID' is
    // reported at 'ID'.
    for (std::int32_t j = 0; j < i; ++j)
      if (SameNameIgnoringCase(defs.Defs(j).Name, def.Name))
        DatabaseErrorFmt(this, "Duplicate field name '%s' in table '%s'", def.Name, FTableName);
    if (def.DataType == aftUnknown || AdvancedToBaseFieldType(def.DataType) == bftUnknown)
      throw EQXLException(30289, "Unknown DataType: '%s'", {AdvancedFieldTypeName(def.DataType)});
    // A sized type whose created size came out as 0 or less is refused here, with that size in the
    // message.
    if (NeedsSize(def.DataType) && def.Size <= 0)
      throw EQXLException(30453, "Cannot create table '%s' with field: %s %s(%d)",
                          {FTableName, def.Name, BaseFieldTypeName(AdvancedToBaseFieldType(def.DataType)), def.Size});
    // Mode 0 or above 9 is refused only when an algorithm other than acaNone is set; a blob with
    // no compression may carry any mode.
    if (IsBlobFamily(def.DataType) && def.BLOBCompressionAlgorithm != acaNone &&
        (def.BLOBCompressionMode == 0 || def.BLOBCompressionMode > 9))
      throw EQXLException(20257,
                          "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create "
                          "table '%s'",
                          {def.Name, FTableName});
  }
}

// Makes the advanced and plain index lists agree, taking the advanced list as the source when it
// has entries, else building it from the plain one. It then rewrites each index's MaxIndexedSizes
// to hold exactly one size per index column.
void TQXLTable::PrepareIndexDefsForCreate() {
  if (AdvIndexDefs().Count() == 0)
    IndexDefsToAdvIndexDefs(IndexDefs(), AdvIndexDefs());
  else
    AdvIndexDefsToIndexDefs(AdvIndexDefs(), IndexDefs());
  for (std::int32_t i = 0; i < AdvIndexDefs().Count(); ++i) {
    TQXLAdvIndexDef& index = AdvIndexDefs().Defs(i);
    std::vector<std::string> columns, given;
    SplitFieldList(columns, index.Fields);
    SplitFieldList(given, index.MaxIndexedSizes);
    std::vector<std::int32_t> sizes;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // atoi gives 0 for text that is not a number, and a column past the end of the given list
      // also gets 0; either way the default is used.
      const std::int32_t size = c < given.size() ? std::atoi(given[c].c_str()) : 0;
      const TQXLAdvFieldDef* field = AdvFieldDefs().Find(columns[c]);
      // A positive size is kept for a field of a sized type, or for a column no field definition
      // names. For example, Fields "Name;Age" with "40;8" gives "40;20" when Name is a sized
      // string and Age's type is not sized. Sizes given beyond the last column are dropped.
      const bool keep = size > 0 && (!field || IsSizedAdvancedFieldType(field->DataType));
      sizes.push_back(keep ? size : DefaultMaxIndexedSize);
    }
    index.MaxIndexedSizes = JoinedSizes(sizes);
  }
}

// Refuses any default its field cannot hold.
void TQXLTable::CreateTable() { MakeTable(true); }

// Keeps a default as stored, even one its field cannot hold, so a stored table can be made again.
void TQXLTable::CreateTableAsStored() { MakeTable(false); }

// The table must be closed and named. Definitions are gathered and prepared on both lists,
// converted for the cursor, and created only outside a transaction.
void TQXLTable::MakeTable(bool JudgeDefaults) {
  CheckInactive();
  CheckTableName();
  TDatabaseUseScope use(*this, duTableDDL);
  std::unique_ptr<TQXLLocalCursor> cursor = NewMaintenanceCursor();
  // Only fields of kind fkData that FieldDefs does not already name are added, with their type,
  // size and required flag.
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields(i);
    if (field.FieldKind == fkData && !FieldDefsContainName(FieldDefs(), field.FieldName))
      FieldDefs().Add(field.FieldName, field.DataType(), field.Size, field.Required);
  }
  // With no advanced definitions the plain list is the source and is converted first. Otherwise
  // the advanced list is prepared and copied back, so both lists end the same.
  if (AdvFieldDefs().Count() == 0) {
    for (std::int32_t i = 0; i < FieldDefs().Count(); ++i)
      if (FieldDefs()[i].DataType == ftGuid) FieldDefs()[i].Size = 38;
    FieldDefsToAdvFieldDefs(FieldDefs(), AdvFieldDefs());
    PrepareFieldDefsForCreate(JudgeDefaults);
  } else {
    PrepareFieldDefsForCreate(JudgeDefaults);
    AdvFieldDefsToFieldDefs(AdvFieldDefs(), FieldDefs());
  }
  PrepareIndexDefsForCreate();
  TQXLFieldDefs fields;
  TQXLIndexDefs indexes;
  TQXLConstraintDefs constraints;
  // The index columns are found among the fields the SQL-level definitions give.
  AdvFieldDefsToQXLDefs(AdvFieldDefs(), fields, indexes, constraints, FTemporary);
  AdvIndexDefsToQXLIndexDefs(AdvIndexDefs(), indexes, fields);
  AdvFieldDefsToQXLDefs(AdvFieldDefs(), fields, indexes, constraints, FTemporary);
  // Checked only after all definitions are prepared and converted, so a definition error is
  // reported ahead of an open transaction.
  CheckNotInTransaction(20182, "CreateTable");
  cursor->CreateTable(fields, indexes, constraints);
  // Set after each change here that touches fields or indexes. EmptyTable, RenameTable and
  // ReplaceTable leave it as it is.
  FIndexDefsOutdated = true;
}

void TQXLTable::DeleteTable() {
  // An open table is closed first, where CreateTable, EmptyTable and RenameTable instead require
  // it to be inactive.
  if (Active()) Close();
  CheckTableName();
  TDatabaseUseScope use(*this, duTableDDL);
  CheckNotInTransaction(20183, "DeleteTable");
  NewMaintenanceCursor()->DeleteTable();
  FIndexDefsOutdated = true;
}

void TQXLTable::EmptyTable() {
  CheckInactive();
  TDatabaseUseScope use(*this, duTableDDL);
  NewMaintenanceCursor()->EmptyTable();
}

void TQXLTable::RenameTable(const std::string& NewTableName) {
  CheckInactive();
  CheckTableName();
  TDatabaseUseScope use(*this, duTableDDL);
  CheckNotInTransaction(20181, "RenameTable");
  NewMaintenanceCursor()->RenameTable(NewTableName);
  // The name changes only after the cursor's rename returns, so a rename that throws leaves
  // FTableName as it was.
  FTableName = NewTableName;
}

// Passes both names to the maintenance cursor under the same checks and error code as RenameTable.
// The table's own name is not changed.
void TQXLTable::ReplaceTable(const std::string& Replacement, const std::string& Aside) {
  CheckInactive();
  CheckTableName();
  TDatabaseUseScope use(*this, duTableDDL);
  CheckNotInTransaction(20181, "RenameTable");
  NewMaintenanceCursor()->ReplaceTable(Replacement, Aside);
}

// Opens the table exclusively to reach its cursor and renames through it. On every exit it closes
// the table and restores the caller's exclusive setting.
void TQXLTable::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  CheckInactive();
  const bool exclusive = FExclusive;
  FExclusive = true;
  TQXLScopeExit restore([this, exclusive] {
    // Run quietly so a failing Close cannot throw from the scope's cleanup while another exception
    // is already leaving the method.
    QXLRunQuietly([this] { Close(); });
    FExclusive = exclusive;
  });
  Open();
  CheckNotInTransaction(20179, "RenameField");
  Cursor(10298).RenameField(FieldName, NewFieldName);
  FIndexDefsOutdated = true;
}

void TQXLTable::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                         const std::string& DescFields, const std::string& CaseInsFields) {
  // Uses the open cursor if there is one, after requiring browse mode and syncing its position.
  // Otherwise it uses a local cursor that lives until the call ends.
  UpdateFieldDefs();
  TDatabaseUseScope use(*this, duIndexDefs);
  std::unique_ptr<TQXLLocalCursor> temporary;
  TQXLCursor* cursor = Handle();
  if (cursor) {
    CheckBrowseMode();
    UpdateCursorPos();
  } else {
    temporary = OpenLocalCursor();
    cursor = temporary.get();
  }
  // Checked after a cursor is obtained, so an empty name or field list still opens a local cursor
  // before throwing.
  if (Name.empty()) throw EQXLException(20046, "Invalid index name '%s'", {Name});
  if (Fields.empty()) throw EQXLException(20047, "Cannot find index field '%s'", {Fields});
  CheckNotInTransaction(20175, "AddIndex");
  TQXLIndexDef index;
  FillQXLIndexDef(index, Name, Fields, Options, false, DescFields, CaseInsFields, "", *cursor->FieldDefs());
  // If the exclusive lock cannot be had, no index is added and 20228 is thrown.
  if (!cursor->LockTable(ltX, AddIndexLockTries, AddIndexLockDelayMS, true))
    throw EQXLException(20228, "Cannot access table '%s' in exclusive mode. Table is open by another user",
                        {FTableName});
  {
    // Releases the exclusive lock whether AddIndex returns or throws.
    TQXLScopeExit unlock([cursor] { cursor->UnlockTable(ltX, false); });
    cursor->AddIndex(index);
  }
  FIndexDefsOutdated = true;
}

// Returns the open cursor once browse mode is confirmed, or else opens a local one owned by
// Temporary. The caller must keep Temporary alive for as long as it uses the returned pointer.
TQXLCursor* TQXLTable::StructureCursor(std::unique_ptr<TQXLLocalCursor>& Temporary) {
  if (TQXLCursor* cursor = Handle()) {
    CheckBrowseMode();
    return cursor;
  }
  Temporary = OpenLocalCursor();
  return Temporary.get();
}

void TQXLTable::DeleteIndex(const std::string& Name) {
  TDatabaseUseScope use(*this, duIndexDefs);
  std::unique_ptr<TQXLLocalCursor> temporary;
  TQXLCursor* cursor = StructureCursor(temporary);
  CheckNotInTransaction(20177, "DeleteIndex");
  cursor->DeleteIndex(Name);
  FIndexDefsOutdated = true;
}

void TQXLTable::DeleteAllIndexes() {
  TDatabaseUseScope use(*this, duIndexDefs);
  std::unique_ptr<TQXLLocalCursor> temporary;
  TQXLCursor* cursor = StructureCursor(temporary);
  CheckNotInTransaction(20178, "DeleteAllIndexes");
  cursor->DeleteAllIndexes();
  FIndexDefsOutdated = true;
}

}  // namespace qxl
