/*
 * Before a restructure, picks the wanted column definitions that have no stored match, or whose
 * type, created size or default differ from the stored ones. Only those are passed to
 * RefuseDefaultsOutsideFields, so an unchanged column's default is not judged again. The stored
 * definitions are read by opening a second table component on the same table.
 */
#include "engine/datasets/QXLDeclaredDefaults.h"

#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLDefaultFit.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {

namespace {

const TQXLAdvFieldDef* StoredFieldOf(const TQXLAdvFieldDef& Def, const TQXLAdvFieldDefs& Stored) {
  // A definition with an ObjectID is matched by it first. With no ObjectID, or no stored one that
  // has it, the name is matched in any letter case.
  if (Def.ObjectID >= 0)
    for (std::int32_t i = 0; i < Stored.Count(); ++i)
      if (Stored.Defs(i).ObjectID == Def.ObjectID) return &Stored.Defs(i);
  return Stored.Find(Def.Name);
}

bool SameValue(const TQXLVariant& A, const TQXLVariant& B) {
  // Two NULLs are the same. Otherwise both the type and the wide text must agree, so 1 as INTEGER
  // and 1 as SMALLINT differ.
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull();
  return A.DataType() == B.DataType() && A.GetAsWideString() == B.GetAsWideString();
}

// The table's definitions as stored, read by another component on it.
void ReadStoredFields(TQXLTable& Table, TQXLAdvFieldDefs& Stored) {
  TQXLTable Other;
  Other.SetSessionName(Table.SessionName());
  Other.SetTemporary(Table.Temporary());
  Other.SetDatabaseName(Table.DatabaseName());
  Other.SetTableName(Table.TableName());
  Other.Open();
  Stored.Assign(Other.AdvFieldDefs());
  Other.Close();
}

}  // namespace

void RefuseDeclaredDefaultsOutsideFields(TQXLTable& Table) {
  const TQXLAdvFieldDefs& Wanted = Table.RestructureFieldDefs();
  TQXLAdvFieldDefs Stored;
  ReadStoredFields(Table, Stored);
  TQXLAdvFieldDefs Declared;
  for (std::int32_t i = 0; i < Wanted.Count(); ++i) {
    const TQXLAdvFieldDef& Def = Wanted.Defs(i);
    const TQXLAdvFieldDef* Was = StoredFieldOf(Def, Stored);
    if (Was && Was->DataType == Def.DataType && CreatedFieldSize(*Was) == CreatedFieldSize(Def) &&
        SameValue(Was->DefaultValue, Def.DefaultValue))
      continue;
    Declared.AddFieldDef().Assign(Def);
  }
  RefuseDefaultsOutsideFields(Declared);
}

}  // namespace qxl
