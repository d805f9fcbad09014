/*
 * Builds the condition that tests records against a key search or range when the index alone
 * cannot decide. AddBound turns each key buffer into parts that hold a field, a value, a fit and
 * the index column's order. Holds, reached through GetResult after AssignCursorBuffer, checks
 * every bound against the bound record.
 */
#include "engine/datasets/QXLKeyRows.h"

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/datasets/QXLKeyFits.h"

namespace qxl {

void TQXLKeyRows::AddBound(const std::uint8_t* Key, const TQXLGivenKeys& Given,
                           const std::vector<std::int32_t>& FieldNos, std::int32_t Count, const TQXLIndexDef* Index,
                           TQXLSearchCondition Condition) {
  TBound& bound = FBounds.emplace_back();
  bound.Condition = Condition;
  // At most Count parts are made, and never more than FieldNos has entries.
  for (std::int32_t i = 0; i < Count && i < static_cast<std::int32_t>(FieldNos.size()); ++i) {
    TPart& part = bound.Parts.emplace_back();
    part.FieldNo = FieldNos[static_cast<std::size_t>(i)];
    part.Fit = KeyFitOf(Key, FCursor.Layout(), part.FieldNo);
    // Only a Rows fit takes the value kept in Given; without such a value, or for any other fit,
    // the value is read back from the key buffer.
    if (const TQXLVariant* given = part.Fit == TQXLKeyFit::Rows ? Given.Find(part.FieldNo) : nullptr)
      part.Value.Assign(*given, true);
    else
      FCursor.GetFieldValue(part.Value, part.FieldNo, false, Key);
    // Order and case come from the index column at the same position; without an index, or past
    // its columns, a part stays ascending and case-sensitive.
    if (Index && i < Index->ColumnCount()) {
      part.Descending = Index->GetIndexColumn(i).Descending;
      part.CaseInsensitive = Index->GetIndexColumn(i).CaseInsensitive;
    }
  }
}

bool TQXLKeyRows::SideOf(const TPart& Part, const std::uint8_t* Record, int& Side) const {
  // A part of fit None lies on no side, so a bound containing it fails for every record.
  if (Part.Fit == TQXLKeyFit::None) return false;
  TQXLVariant value;
  FCursor.ReadFieldValue(value, Part.FieldNo, false, Record);
  switch (CompareValues(value, Part.Value, Part.CaseInsensitive, false)) {
    case cmprBothNull:
    case cmprEqual:
      // A key the value was fitted to lies on the value's other side.
      Side = Part.Fit == TQXLKeyFit::Above ? -1 : Part.Fit == TQXLKeyFit::Below ? 1 : 0;
      break;
    case cmprLeftNull:
    case cmprLower: Side = -1; break;
    case cmprRightNull:
    case cmprGreater: Side = 1; break;
    // Any other comparison result, such as a NaN on either side, places the record on no side.
    default: return false;
  }
  // A descending column flips the side, so each bound's test below reads in index order.
  if (Part.Descending) Side = -Side;
  return true;
}

bool TQXLKeyRows::Meets(const TBound& Bound, const std::uint8_t* Record) const {
  // The first part whose side is not 0 decides the bound. For example, with scGreater on a=5, a
  // record with a=6 meets it and a record with a=4 does not.
  for (const TPart& part : Bound.Parts) {
    int side = 0;
    if (!SideOf(part, Record, side)) return false;
    if (side == 0) continue;
    switch (Bound.Condition) {
      case scGreater:
      case scGreaterEqual: return side > 0;
      case scLower:
      case scLowerEqual: return side < 0;
      default: return false;
    }
  }
  // When every part is equal, only the conditions that include equality are met; scGreater and
  // scLower fail.
  return Bound.Condition == scEqual || Bound.Condition == scGreaterEqual || Bound.Condition == scLowerEqual;
}

bool TQXLKeyRows::Holds(const std::uint8_t* Record) const {
  // A record must meet every bound, and with no bounds at all every record holds.
  for (const TBound& bound : FBounds)
    if (!Meets(bound, Record)) return false;
  return true;
}

void TQXLKeyRows::AssignCursorBuffer(std::uint8_t* Buffer, bool ApplyToParentQueryFields) {
  // A buffer given for the parent query's fields is ignored; only the cursor's own record is
  // tested.
  if (!ApplyToParentQueryFields) LRecord = Buffer;
}

// With no record bound yet, the result is false.
bool TQXLKeyRows::GetResult() { return LRecord && Holds(LRecord); }

TQXLVariant* TQXLKeyRows::GetValue(bool) {
  // TrueFalseNullLogic is ignored: the result is always a logical true or false, never NULL.
  FResult.Clear(bftLogical);
  FResult.SetAsBoolean(GetResult());
  return &FResult;
}

}  // namespace qxl
