/*
 * Binds a column reference and reads its value. CanBeAssigned decides where the column lives (the
 * own operator, the enclosing query's operator or the parent cursor) and sets FGetFromParent.
 * AssignAO and AssignCursor then bind to an operator or a cursor and copy the column's number,
 * type and size, and AssignCursorBuffer supplies the record that a cursor-bound value is read
 * from. GetDataValue reads from that buffer when a cursor, a buffer and a field number are all
 * set, and otherwise from the bound operator's current row; CLOB columns are streamed from the
 * cursor.
 */
#include "engine/sql/nodes/QXLExprNodeField.h"

#include <algorithm>
#include <memory>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLIntegerArray.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/sql/nodes/QXLColumnSource.h"
#include "engine/sql/nodes/QXLNodeText.h"
#include "engine/sql/nodes/QXLSemicolonList.h"

namespace qxl {

namespace {

// Returns -1 for a missing list, an empty name or no match; with Reference, it maps a visible
// definition to the field number it refers to, which AssignCursor then uses as an index into
// FieldDefs.
std::int32_t FindDef(const TQXLFieldDefs* Defs, const std::string& Name, bool Reference) {
  if (!Defs || Name.empty()) return -1;
  const std::int32_t i = Defs->GetDefNumberByName(Name);
  if (i < 0) return -1;
  return Reference ? Defs->GetDef(i)->FieldNoReference : i;
}

// Closes the BLOB stream of a table field into the record it was opened on,
// also when reading it failed.
class TBlobClose {
public:
  // Holds only references, so it must not outlive the cursor or the record buffer.
  TBlobClose(TQXLCursor& Cursor, std::int32_t FieldNo, std::uint8_t* Record)
      : FCursor(Cursor), FFieldNo(FieldNo), FRecord(Record) {}
  ~TBlobClose() {
    try {
      FCursor.CloseFieldBLOB(FFieldNo, FRecord);
    } catch (...) {
      // A read-only stream has nothing to store; the reading error, if any, is the one to report.
    }
  }
  // Not copyable, so the stream is closed exactly once.
  TBlobClose(const TBlobClose&) = delete;
  TBlobClose& operator=(const TBlobClose&) = delete;

private:
  TQXLCursor& FCursor;
  std::int32_t FFieldNo;
  std::uint8_t* FRecord;
};

}  // namespace

TQXLExprNodeField::TQXLExprNodeField(TQXLCursor* Cursor, std::string FieldName, std::string TableName)
    : TQXLExprNode(true, false), FTableName(std::move(TableName)), FFieldName(std::move(FieldName)) {
  // Binding here passes no parent, so only Cursor is searched, and a missing column raises 30115.
  if (Cursor) AssignCursor(Cursor, nullptr, nullptr);
}

bool TQXLExprNodeField::FindFieldInCursor(TQXLCursor* Cursor, std::int32_t& FieldNo) const {
  if (!Cursor) return false;
  // Tries the SQL name first, then the operator's name for the column; FFieldNameInAO stays empty
  // until TryAssignAO sets it, and FindDef rejects an empty name.
  for (const std::string* name : {&FFieldName, &FFieldNameInAO}) {
    std::int32_t i = FindDef(Cursor->FieldDefs(), *name, false);
    if (i < 0) i = FindDef(Cursor->VisibleFieldDefs(), *name, true);
    if (i >= 0) {
      FieldNo = i;
      return true;
    }
  }
  return false;
}

bool TQXLExprNodeField::CanBeAssigned(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor,
                                      bool ForHavingClause) {
  // Reset so that a node asked again is not left marked as an outer reference by an earlier call.
  FGetFromParent = false;
  bool result = false;
  if (AO) {
    TQXLIntegerArray numbers;
    // Only a result of exactly 1 counts as found here.
    result = ColumnSourceOf(AO)->FieldExists(FFieldName, FTableName, false, numbers, ForHavingClause, false) == 1;
  }
  // Not the operator's own column: perhaps one of the enclosing query.
  if (!result && ParentQueryAO) {
    TQXLIntegerArray numbers;
    result = ColumnSourceOf(ParentQueryAO)->FieldExists(FFieldName, FTableName, false, numbers, ForHavingClause, false) == 1;
    FGetFromParent = result;
  }
  if (!result && ParentCursor) {
    std::int32_t no = -1;
    result = FindFieldInCursor(ParentCursor, no);
    FGetFromParent = result;
  }
  // Remembered for TryAssignAO, whose search of the operator it changes.
  if (result) FScanOnlyVisibleFieldsInAO = ForHavingClause;
  return result;
}

bool TQXLExprNodeField::TryAssignAO(TQXLAO* AOToAssign) {
  if (!AOToAssign) return false;
  TQXLColumnSource& Source = *ColumnSourceOf(AOToAssign);
  TQXLIntegerArray numbers;
  if (Source.FieldExists(FFieldName, FTableName, !FScanOnlyVisibleFieldsInAO, numbers, true,
                              FScanOnlyVisibleFieldsInAO) < 1 ||
      numbers.ItemCount() < 1)
    return false;
  FFieldNo = numbers[0];
  FFieldNameInAO = Source.GetFieldNameByColumnNo(FFieldNo);
  // An operator-bound column has no place in a record buffer; GetDataValue asks the operator
  // instead.
  FFieldOffsetInBuffer = 0;
  FFieldType = Source.GetFieldType(FFieldNo);
  FBaseFieldType = AdvancedToBaseFieldType(FFieldType);
  FFieldSize = Source.GetFieldSize(FFieldNo);
  FFieldPrecision = Source.GetFieldPrecision(FFieldNo);
  return true;
}

void TQXLExprNodeField::AssignAO(TQXLAO* AO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  // The cursor binding is cleared first. When nothing matches, an operator bound by an earlier
  // call stays and no error is raised.
  LCursor = nullptr;
  LRecordBuffer = nullptr;
  if (TryAssignAO(AO))
    LAO = AO;
  else if (TryAssignAO(ParentQueryAO))
    LAO = ParentQueryAO;
  else if (FGetFromParent)
    AssignCursor(ParentCursor, ParentQueryAO, ParentCursor);
  else if (!LAO && !LCursor)
    throw EQXLException(30197, "Field '%s' not found", {FTableName + "." + FFieldName});
}

void TQXLExprNodeField::AssignCursor(TQXLCursor* Cursor, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) {
  if (!Cursor) throw EQXLException(30202, "Value is Null");
  // Each parent that is given drops a previous binding of that kind; the search below may set a
  // new one.
  if (ParentQueryAO) LAO = nullptr;
  if (ParentCursor) LCursor = nullptr;
  std::int32_t no = -1;
  // An outer reference tries the parent cursor, then the parent operator; when neither has the
  // column, the method returns without raising.
  if (FGetFromParent) {
    if (FindFieldInCursor(ParentCursor, no))
      LCursor = ParentCursor;
    else if (TryAssignAO(ParentQueryAO)) {
      LAO = ParentQueryAO;
      return;
    } else
      return;
  } else {
    LAO = nullptr;
    LCursor = nullptr;
    // A local reference looks in Cursor first, then falls back to ParentCursor.
    if (FindFieldInCursor(Cursor, no))
      LCursor = Cursor;
    else if (FindFieldInCursor(ParentCursor, no))
      LCursor = ParentCursor;
  }
  if (!LAO && !LCursor) throw EQXLException(30115, "Field '%s' not found", {FFieldName});
  // An operator binding keeps the column details that TryAssignAO copied.
  if (!LCursor) return;
  const TQXLFieldDef& def = *LCursor->FieldDefs()->GetDef(no);
  FFieldNo = no;
  FFieldOffsetInBuffer = def.MemoryOffset;
  FFieldType = def.AdvancedFieldType;
  FFieldSize = def.MemoryDataSize;
  FBaseFieldType = def.BaseFieldType;
  // Passing FGetFromParent makes the guard in AssignCursorBuffer accept this cursor's current
  // record.
  AssignCursorBuffer(LCursor->CurrentRecord(), FGetFromParent);
}

void TQXLExprNodeField::AssignCursorBuffer(std::uint8_t* Buffer, bool ApplyToParentQueryFields) {
  // Buffers for local and outer references come in separate calls; a call of the other kind is
  // ignored, e.g. a local buffer (false) never reaches an outer reference.
  if (ApplyToParentQueryFields == FGetFromParent) LRecordBuffer = Buffer;
}

TQXLVariant* TQXLExprNodeField::GetDataValue() {
  TQXLVariant& value = Value();
  value.Clear(bftUnknown);
  // A buffer handed to a reference that no cursor bound has no layout to be
  // read by: such a reference reads its operator, or fails.
  if (!LRecordBuffer || !LCursor || FFieldNo < 0) {
    if (!LAO || FFieldNo == -1) throw EQXLException(30196, "Dataset and AO not assigned");
    ColumnSourceOf(LAO)->GetFieldValue(value, FFieldNo, true, true);
    return &value;
  }
  // When the field's bit in the record is set, the value is returned as cleared above.
  if (GetBitInBuffer(FFieldNo, LRecordBuffer)) return &value;
  if (FBaseFieldType == bftClob || FBaseFieldType == bftWideClob)
    ReadBlob();
  else
    value.SetData(LRecordBuffer + FFieldOffsetInBuffer, FFieldSize, FBaseFieldType, false);
  return &value;
}

void TQXLExprNodeField::ReadBlob() {
  if (!LCursor) throw EQXLException(30196, "Dataset and AO not assigned");
  TQXLCursor& cursor = *LCursor;
  std::string bytes;
  {
    // A column the result leaves out is read as well: the condition may test it.
    TQXLStream* stream = cursor.OpenFieldBLOBForRead(FFieldNo, LRecordBuffer);
    // Without a stream, the value stays as GetDataValue cleared it.
    if (!stream) return;
    // Declared once the stream is open, so every path below, the throw on a failed read included,
    // closes it.
    TBlobClose close(cursor, FFieldNo, LRecordBuffer);
    const std::int64_t size = stream->Size();
    bytes.resize(static_cast<std::size_t>(size));
    stream->Seek(0, soBeginning);
    std::size_t done = 0;
    while (done < bytes.size()) {
      // Reads at most 1 << 20 bytes per call; e.g. a CLOB of 2.5 times that size takes three
      // reads.
      const auto want = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      const std::int32_t got = stream->Read(bytes.data() + done, want);
      // A read of zero or fewer bytes before the size is reached raises, which also keeps the loop
      // from spinning.
      if (got <= 0) throw EQXLException(30199, "Cannot read BLOB field '%s'", {FFieldName});
      done += static_cast<std::size_t>(got);
    }
  }
  // A wide CLOB's bytes become UTF-16 units of two bytes each; an odd trailing byte is dropped by
  // the division.
  if (FBaseFieldType == bftWideClob)
    SetWideText(Value(), std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2),
                bftWideClob);
  else
    SetAnsiText(Value(), bytes, bftClob);
}

TQXLAdvancedFieldType TQXLExprNodeField::GetDataType() {
  TQXLAdvancedFieldType type = aftUnknown;
  // Prefers the cursor's definition when the number lies in range; otherwise it asks the operator.
  if (LCursor && LCursor->FieldDefs() && FFieldNo >= 0 && FFieldNo < LCursor->FieldDefs()->Count())
    type = LCursor->FieldDefs()->GetDef(FFieldNo)->AdvancedFieldType;
  else if (LAO && FFieldNo >= 0)
    type = ColumnSourceOf(LAO)->GetFieldType(FFieldNo);
  if (type == aftUnknown) throw EQXLException(30284, "Cannot determine expression type");
  return type;
}

// The size copied at binding; 0 before any binding.
std::int32_t TQXLExprNodeField::GetDataSize() { return FFieldSize; }

void TQXLExprNodeField::ReplacePseudonyms(std::span<TQXLSelectListItem> SelectList) {
  // Every matching alias is applied in turn, and each later item is matched against the name
  // already replaced, so with several matches the last one wins.
  for (const TQXLSelectListItem& item : SelectList) {
    // Aliases of expressions are skipped: only a plain column can stand in for a column reference.
    if (item.IsExpression) continue;
    if (UpperCaseName(FFieldName) != UpperCaseName(item.Pseudonym)) continue;
    // An unqualified reference matches an alias from any table.
    if (!FTableName.empty() && UpperCaseName(FTableName) != UpperCaseName(item.TableName)) continue;
    FFieldName = item.FieldName;
    FTableName = item.TableName;
  }
}

bool TQXLExprNodeField::CanBeUsedInGroupBy(const std::string& GroupByFields) {
  std::vector<std::string> items;
  // Splits the semicolon list and compares its items as they are against the upper-cased field
  // name, ignoring the table, so an item matches only when written in that form.
  SplitSemicolonList(items, GroupByFields);
  const std::string name = UpperCaseName(FFieldName);
  for (const std::string& item : items)
    if (item == name) return true;
  return false;
}

void TQXLExprNodeField::FillItem(TQXLSelectListItem& Item) const {
  // Copies the names as they stand after any alias replacement.
  Item.TableName = FTableName;
  Item.FieldName = FFieldName;
}

}  // namespace qxl
