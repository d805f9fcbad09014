/*
 * Converts field definitions between three forms: the dataset's TFieldDefs, the dataset layer's
 * TQXLAdvFieldDefs and the engine's TQXLFieldDefs with their constraints. An advanced definition's
 * Required flag and its minimum and maximum travel to the engine as NOT NULL and CHECK
 * constraints. On the way back, those same constraints are matched to the visible columns by
 * object ID. Every conversion clears its output first, so the output holds only the converted
 * definitions. The engine form also gains the constraints that its indexes imply.
 */
#include "engine/datasets/QXLFieldDefConversion.h"

#include "engine/core/schema/QXLConstraintDef.h"
#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/abstract/QXLConstraintForIndex.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/base/FieldDefs.h"

namespace qxl {

namespace {

// Block size written to the engine when an advanced definition gives 0 or less.
constexpr std::int32_t DefaultBLOBBlockSize = 102400;

TQXLCompressionAlgorithm AlgorithmOf(TQXLCompressionAlgorithm Stored) {
  // A stored algorithm outside the range acaZLIB..acaPPM is read as acaNone.
  return Stored >= acaZLIB && Stored <= acaPPM ? Stored : acaNone;
}

void AddColumnConstraints(const TQXLAdvFieldDef& Def, TQXLConstraintDefs& ConstraintDefs) {
  // Required becomes a NOT NULL constraint on the column's name.
  if (Def.Required) ConstraintDefs.AddNotNull()->ColumnName = Def.Name;
  // A single CHECK holds both bounds; a bound that is NULL is copied as NULL, so a minimum alone
  // still makes a check.
  if (!Def.MinValue.IsNull() || !Def.MaxValue.IsNull()) {
    TQXLConstraintDefCheck* check = ConstraintDefs.AddCheck();
    check->ColumnName = Def.Name;
    check->MinValue->Assign(Def.MinValue, true);
    check->MaxValue->Assign(Def.MaxValue, true);
  }
}

void CopyToAdv(const TQXLFieldDef& Source, TQXLAdvFieldDef& Def) {
  Def.Name = Source.Name;
  Def.ObjectID = Source.ObjectID;
  Def.DataType = Source.AdvancedFieldType;
  // A GUID's size is dropped to 0. Required, MinValue and MaxValue are left alone here, because
  // they come from the constraints in QXLFieldDefsToAdvFieldDefs.
  Def.Size = Source.AdvancedFieldType == aftGuid ? 0 : Source.FieldSize;
  Def.AutoincIncrement = Source.AutoincIncrement;
  Def.AutoincInitialValue = Source.AutoincInitialValue;
  Def.AutoincMinValue = Source.AutoincMinValue;
  Def.AutoincMaxValue = Source.AutoincMaxValue;
  Def.AutoincCycled = Source.AutoincCycled;
  Def.BLOBCompressionAlgorithm = AlgorithmOf(Source.BLOBCompressionAlgorithm);
  Def.BLOBCompressionMode = Source.BLOBCompressionMode;
  Def.BLOBBlockSize = Source.BLOBBlockSize;
  Def.DefaultValue.Assign(*Source.DefaultValue, true);
}

// The dataset-layer column that shows the table field of that object ID;
// nullptr when a projection hides it. A field missing from the table raises MissingCode.
TQXLAdvFieldDef* VisibleColumnOf(std::int32_t ColumnObjectID, const TQXLFieldDefs& VisibleFieldDefs,
                                 const TQXLFieldDefs& FieldDefs, TQXLAdvFieldDefs& AdvFieldDefs,
                                 std::int32_t MissingCode) {
  // FieldNoReference ties each visible def to a table def number. For example, table field 4 shown
  // as visible def 1 maps to AdvFieldDefs.Defs(1). This relies on AdvFieldDefs having one entry
  // per visible def, in the same order.
  std::int32_t fieldNo = FieldDefs.GetDefNumberByObjectId(ColumnObjectID);
  if (fieldNo < 0) throw EQXLException(MissingCode, "Field #%d not found", {ColumnObjectID});
  for (std::int32_t i = 0; i < VisibleFieldDefs.Count(); ++i)
    if (VisibleFieldDefs.GetDef(i)->FieldNoReference == fieldNo) return &AdvFieldDefs.Defs(i);
  return nullptr;
}

}  // namespace

void FieldDefsToQXLFieldDefs(const TFieldDefs& FieldDefs, TQXLFieldDefs& QXLFieldDefs) {
  QXLFieldDefs.Clear();
  for (std::int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TFieldDef& source = FieldDefs[i];
    TQXLFieldDef* def = QXLFieldDefs.AddCreated();
    // Only the name, cut to ANSI length, and the type and size are carried over; Required does not
    // reach the engine form here.
    def->Name = CutToAnsiLength(source.Name);
    def->SetFieldDefDataType(FieldTypeToAdvancedFieldType(source.DataType), source.Size);
  }
}

void FieldDefsToAdvFieldDefs(const TFieldDefs& FieldDefs, TQXLAdvFieldDefs& AdvFieldDefs) {
  AdvFieldDefs.Clear();
  for (std::int32_t i = 0; i < FieldDefs.Count(); ++i) {
    const TFieldDef& source = FieldDefs[i];
    // Required is carried over; the default, bounds and BLOB settings are not.
    AdvFieldDefs.Add(source.Name, FieldTypeToAdvancedFieldType(source.DataType), source.Size, source.Required);
  }
}

void AdvFieldDefsToFieldDefs(const TQXLAdvFieldDefs& AdvFieldDefs, TFieldDefs& FieldDefs) {
  FieldDefs.Clear();
  for (std::int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
    const TQXLAdvFieldDef& source = AdvFieldDefs.Defs(i);
    FieldDefs.Add(source.Name, AdvancedFieldTypeToFieldType(source.DataType), source.Size, source.Required);
  }
}

void AdvFieldDefsToQXLDefs(const TQXLAdvFieldDefs& AdvFieldDefs, TQXLFieldDefs& QXLFieldDefs,
                                const TQXLIndexDefs& QXLIndexDefs, TQXLConstraintDefs& ConstraintDefs,
                                bool Temporary) {
  // Both outputs are rebuilt from empty, so constraints from an earlier call do not survive.
  QXLFieldDefs.Clear();
  ConstraintDefs.Clear();
  for (std::int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
    const TQXLAdvFieldDef& source = AdvFieldDefs.Defs(i);
    TQXLFieldDef* def = QXLFieldDefs.AddCreated();
    def->Name = CutToAnsiLength(source.Name);
    def->SetFieldDefDataType(source.DataType, source.Size);
    def->BLOBCompressionAlgorithm = source.BLOBCompressionAlgorithm;
    def->BLOBCompressionMode = source.BLOBCompressionMode;
    def->BLOBBlockSize = source.BLOBBlockSize > 0 ? source.BLOBBlockSize : DefaultBLOBBlockSize;
    def->AutoincIncrement = source.AutoincIncrement;
    def->AutoincInitialValue = source.AutoincInitialValue;
    def->AutoincMinValue = source.AutoincMinValue;
    def->AutoincMaxValue = source.AutoincMaxValue;
    def->AutoincCycled = source.AutoincCycled;
    def->DefaultValue->Assign(source.DefaultValue, true);
    // A temporary table gets no NOT NULL or CHECK from its columns, but it still gets the
    // constraints its indexes imply below.
    if (!Temporary) AddColumnConstraints(source, ConstraintDefs);
  }
  for (std::int32_t i = 0; i < QXLIndexDefs.Count(); ++i)
    AddConstraintDefForIndex(*QXLIndexDefs.GetIndexDef(i), ConstraintDefs);
}

void QXLFieldDefsToAdvFieldDefs(const TQXLFieldDefs& VisibleFieldDefs, const TQXLFieldDefs& FieldDefs,
                                     const TQXLConstraintDefs& ConstraintDefs, TQXLAdvFieldDefs& AdvFieldDefs) {
  AdvFieldDefs.Clear();
  // All visible columns are made first, so that VisibleColumnOf can find them when the constraints
  // are applied.
  for (std::int32_t i = 0; i < VisibleFieldDefs.Count(); ++i)
    CopyToAdv(*VisibleFieldDefs.GetDef(i), AdvFieldDefs.AddFieldDef());
  for (std::int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    const TQXLConstraintDef& c = *ConstraintDefs.GetDef(i);
    switch (c.ConstraintType) {
      case ctPK:
      // Primary key and unique constraints belong to the indexes and change no column here.
      case ctUnique: break;
      case ctNotNull: {
        auto& notNull = static_cast<const TQXLColumnConstraintDef&>(c);
        if (TQXLAdvFieldDef* def =
                VisibleColumnOf(notNull.ColumnObjectID, VisibleFieldDefs, FieldDefs, AdvFieldDefs, 30032))
          def->Required = true;
        break;
      }
      case ctCheck: {
        auto& check = static_cast<const TQXLConstraintDefCheck&>(c);
        if (TQXLAdvFieldDef* def =
                VisibleColumnOf(check.ColumnObjectID, VisibleFieldDefs, FieldDefs, AdvFieldDefs, 30031)) {
          def->MinValue.Assign(*check.MinValue, true);
          def->MaxValue.Assign(*check.MaxValue, true);
        }
        break;
      }
      // Any other constraint type raises 30039 and leaves AdvFieldDefs partly filled.
      default: throw EQXLException(30039, "Not implemented yet");
    }
  }
}

void QXLFieldDefsToFieldDefs(const TQXLFieldDefs& QXLFieldDefs, const TQXLConstraintDefs& ConstraintDefs,
                                  TFieldDefs& FieldDefs) {
  FieldDefs.Clear();
  for (std::int32_t i = 0; i < QXLFieldDefs.Count(); ++i) {
    const TQXLFieldDef& source = *QXLFieldDefs.GetDef(i);
    TFieldType type = AdvancedFieldTypeToFieldType(source.AdvancedFieldType);
    // A size is passed only for sized types, never for a GUID, matching CopyToAdv's 0.
    bool sized = IsSizedAdvancedFieldType(source.AdvancedFieldType) && type != ftGuid;
    FieldDefs.Add(source.Name, type, sized ? source.FieldSize : 0, false);
  }
  for (std::int32_t i = 0; i < ConstraintDefs.Count(); ++i) {
    const TQXLConstraintDef& c = *ConstraintDefs.GetDef(i);
    if (c.ConstraintType != ctNotNull) continue;
    const TQXLMetaObjectDef* column =
        QXLFieldDefs.GetDefByObjectId(static_cast<const TQXLColumnConstraintDef&>(c).ColumnObjectID);
    // A constraint whose column object ID has no def is skipped.
    if (!column) continue;
    // An auto-increment field draws its value when none is given, whatever
    // field type the dataset shows it as (64-bit and unsigned 32-bit ones
    // as large integers).
    if (IsAutoincFieldType(static_cast<const TQXLFieldDef*>(column)->AdvancedFieldType)) continue;
    std::int32_t n = FieldDefs.IndexOf(column->Name);
    // The name looked up is the engine def's name, which FieldDefs.Add received unchanged, so a
    // found entry is that column's.
    if (n >= 0 && FieldDefs[n].DataType != ftAutoInc) FieldDefs[n].Required = true;
  }
}

bool FieldDefsContainName(const TFieldDefs& FieldDefs, std::string_view Name) {
  return FieldDefs.IndexOf(Name) >= 0;
}

}  // namespace qxl
