#include "engine/sql/nodes/QXLKeyedSubquery.h"

#include <algorithm>
#include <utility>

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"

namespace qxl {

void RaiseNoSubqueryRow() { throw EQXLException(20249, "Subquery must have one row, but it contains 0 rows"); }

namespace {

// CompareData's order, in which the values the rule finds equal lie
// together where OrdersCoverRule says so.
bool Below(const TQXLVariant& A, const TQXLVariant& B) { return A.Compare(B, true, false, false) == cmprLower; }

bool Meets(const TQXLVariant& Value) { return !Value.IsNull() && !IsNaNValue(Value); }

// The value of the row's field, in the column's stored type where Cast:
// the order compares it so; a lookup gives it as the run would.
std::unique_ptr<TQXLVariant> ReadAs(const TQXLDataSet& Rows, std::int32_t FieldNo, TQXLBaseFieldType Stored,
                                    bool Cast) {
  auto Value = std::make_unique<TQXLVariant>();
  Rows.Fields(FieldNo).GetValue(*Value);
  if (Cast && Meets(*Value) && Value->DataType() != Stored) Value->Cast(Stored);
  return Value;
}
}  // namespace

TQXLKeyedSubquery::TQXLKeyedSubquery(std::unique_ptr<TQXLSubqueryCommand> Command,
                                     std::unique_ptr<TQXLExprNode> OuterKey, TQXLKeyedForm Form)
    : FCommand(std::move(Command)), FOuterKey(std::move(OuterKey)), FForm(Form) {}

TQXLKeyedSubquery::~TQXLKeyedSubquery() = default;

void TQXLKeyedSubquery::Read(TDataSet* Dataset) {
  // Planned alone: no outer row to lend.
  bool ReadOnly = false;
  FCommand->ExecPlanned(Dataset, true, true, ReadOnly, nullptr, nullptr);
  TQXLDataSet* Rows = FCommand->GetResultDataset();
  if (!Rows) RaiseNoSubqueryRow();
  const bool WithValue = FForm != TQXLKeyedForm::Exists;
  FKeyType = Rows->StoredValueType(Rows->Fields(0));
  // A block whose value is its key column holds that column once.
  const std::int32_t ValueNo = Rows->FieldCount() > 1 ? 1 : 0;
  if (WithValue) FValueType = Rows->StoredValueType(Rows->Fields(ValueNo));
  for (Rows->First(); !Rows->Eof(); Rows->Next()) {
    TRow Row;
    Row.Key = ReadAs(*Rows, 0, FKeyType, true);
    // NULL and a NaN meet no outer key.
    if (!Meets(*Row.Key)) continue;
    Row.Value = WithValue ? ReadAs(*Rows, ValueNo, FValueType, FForm != TQXLKeyedForm::Lookup)
                          : std::make_unique<TQXLVariant>();
    Row.Meets = WithValue && Meets(*Row.Value);
    FRows.push_back(std::move(Row));
  }
  std::sort(FRows.begin(), FRows.end(), [](const TRow& A, const TRow& B) {
    if (Below(*A.Key, *B.Key)) return true;
    if (Below(*B.Key, *A.Key)) return false;
    if (A.Meets != B.Meets) return A.Meets;
    return A.Meets && Below(*A.Value, *B.Value);
  });
  FRead = true;
}

std::optional<TQXLKeyedSubquery::TGroup> TQXLKeyedSubquery::GroupOfOuterRow(TDataSet* Dataset) {
  const TQXLVariant& Key = *FOuterKey->GetDataValue();
  if (!FRead) Read(Dataset);
  const TRow* Begin = FRows.data();
  const TRow* End = Begin + FRows.size();
  // NULL and a NaN are equal to nothing: no row meets the equality.
  if (!Meets(Key)) return TGroup{End, End};
  if (!OrdersCoverRule(Key.DataType(), FKeyType)) return std::nullopt;
  // The keys the rule finds equal to Key are those the order finds equal
  // to it, a NaN aside, which no row holds.
  const TRow* First =
      std::lower_bound(Begin, End, Key, [](const TRow& Row, const TQXLVariant& K) { return Below(*Row.Key, K); });
  if (First == End || CompareValues(Key, *First->Key, false, false) != cmprEqual) return TGroup{End, End};
  const TRow* Last =
      std::upper_bound(First, End, Key, [](const TQXLVariant& K, const TRow& Row) { return Below(K, *Row.Key); });
  return TGroup{First, Last};
}

bool TQXLKeyedSubquery::Halves(const TGroup& Group, const TQXLVariant& Value) const {
  return Meets(Value) && !Group.Empty() && OrdersCoverRule(Value.DataType(), FValueType);
}

bool TQXLKeyedSubquery::Holds(const TGroup& Group, const TQXLVariant& Value) const {
  if (Halves(Group, Value)) {
    // The group's keys are one in the order, so its values that meet are in
    // order, and those the rule finds equal to Value lie together there.
    const TRow* MeetEnd = std::partition_point(Group.First, Group.Last, [](const TRow& Row) { return Row.Meets; });
    const TRow* First = std::lower_bound(Group.First, MeetEnd, Value,
                                         [](const TRow& Row, const TQXLVariant& V) { return Below(*Row.Value, V); });
    return First != MeetEnd && CompareValues(Value, *First->Value, false, false) == cmprEqual;
  }
  for (const TRow* Row = Group.First; Row != Group.Last; ++Row)
    if (WithoutNullLogic(CompareValues(*Row->Value, Value, false, false)) == cmprEqual) return true;
  return false;
}

}  // namespace qxl
