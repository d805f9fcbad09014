#include "engine/sql/planner/QXLJoinPlanner.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAOJoin.h"
#include "engine/sql/operators/QXLAONames.h"
#include "engine/sql/planner/QXLPlanChoices.h"

namespace qxl {

namespace {

// Whether a key value of the outer column finds the inner column's equal
// values through an index range: both integers (the inner one wide enough
// for any outer value), both dates, or two floats of one type (the join
// seeks no NaN, and judges each row found by the rule). Other keys are
// merged, which compares values without converting them to the index's
// column type.
bool SeekableKey(TQXLAdvancedFieldType OuterType, TQXLAdvancedFieldType InnerType) {
  const TQXLBaseFieldType Outer = AdvancedToBaseFieldType(OuterType);
  const TQXLBaseFieldType Inner = AdvancedToBaseFieldType(InnerType);
  if (Outer == Inner) return IsIntegerType(Outer) || IsFloatType(Outer) || Outer == bftDate;
  if (!IsIntegerType(Outer) || !IsIntegerType(Inner)) return false;
  if (Inner == bftSignedInt64) return true;
  return Inner == bftSignedInt32 && (Outer == bftSignedInt8 || Outer == bftSignedInt16 || Outer == bftUnsignedInt8 ||
                                     Outer == bftUnsignedInt16);
}

// The table column a key link of the join reads, when it reads one of Side's.
std::optional<std::string> KeyColumn(const TQXLAOJoin& Join, std::int32_t LinkNo, const TQXLAO& Side) {
  const TQXLFieldLink& Link = Join.FieldLink(LinkNo);
  if (Link.AO != &Side || Link.IsExpression) return std::nullopt;
  const TQXLFieldLink& Column = Side.FieldLink(Link.FieldNo);
  if (!Column.Dataset) return std::nullopt;
  return Column.FieldName;
}

// The best index of the table operator Inner for the key: the most leading
// columns that are key columns, a unique one that the key covers first.
std::optional<TQXLIndexJoinChoice> IndexOnKey(const TQXLAOJoin& Join, const TQXLAO& Inner, bool InnerIsRight) {
  if (!Inner.IsAOTable() || !Inner.ResultDataset()) return std::nullopt;
  TQXLCursor* Cursor = Inner.ResultDataset()->Handle();
  TQXLIndexDefs* Defs = Cursor ? Cursor->GetIndexDefs() : nullptr;
  if (!Defs) return std::nullopt;
  const TQXLIntegerArray& InnerKeys = InnerIsRight ? Join.RightKeyFields() : Join.LeftKeyFields();
  const TQXLIntegerArray& OuterKeys = InnerIsRight ? Join.LeftKeyFields() : Join.RightKeyFields();
  std::vector<std::string> Columns;
  for (std::int32_t k = 0; k < InnerKeys.ItemCount(); ++k) {
    std::optional<std::string> Column = KeyColumn(Join, InnerKeys[k], Inner);
    if (!Column || !SeekableKey(Join.FieldLink(OuterKeys[k]).FieldType, Join.FieldLink(InnerKeys[k]).FieldType))
      return std::nullopt;
    Columns.push_back(NameKey(*Column));
  }
  std::optional<TQXLIndexJoinChoice> Best;
  for (std::int32_t i = 0; i < Defs->Count(); ++i) {
    const TQXLIndexDef& Def = *Defs->GetIndexDef(i);
    // A temporary index belongs to the statement or session that made it.
    if (Def.Temporary || Def.Name.empty()) continue;
    TQXLIndexJoinChoice Choice;
    Choice.InnerIsRight = InnerIsRight;
    Choice.IndexName = Def.Name;
    for (std::int32_t c = 0; c < Def.ColumnCount(); ++c) {
      const TQXLIndexColumn& Column = Def.GetIndexColumn(c);
      if (Column.Descending) break;
      const std::string ColumnKey = NameKey(Column.FieldName);
      std::int32_t Pair = -1;
      for (std::size_t k = 0; k < Columns.size() && Pair < 0; ++k)
        if (Columns[k] == ColumnKey) Pair = static_cast<std::int32_t>(k);
      bool Repeated = false;
      for (std::int32_t Taken : Choice.PairOfIndexColumn) Repeated = Repeated || Taken == Pair;
      if (Pair < 0 || Repeated) break;
      Choice.PairOfIndexColumn.push_back(Pair);
    }
    if (Choice.PairOfIndexColumn.empty()) continue;
    Choice.UniqueKey = (Def.Unique || Def.Primary) &&
                       static_cast<std::int32_t>(Choice.PairOfIndexColumn.size()) == Def.ColumnCount();
    const auto Better = [&](const TQXLIndexJoinChoice& Other) {
      if (Choice.UniqueKey != Other.UniqueKey) return Choice.UniqueKey;
      return Choice.PairOfIndexColumn.size() > Other.PairOfIndexColumn.size();
    };
    if (!Best || Better(*Best)) Best = std::move(Choice);
  }
  return Best;
}

}  // namespace

std::optional<TQXLIndexJoinChoice> ChooseIndexJoin(const TQXLAOJoin& Join) {
  if (Join.LeftKeyFields().ItemCount() == 0 || !Join.LeftChildAO() || !Join.RightChildAO()) return std::nullopt;
  const TQXLJoinType Type = Join.JoinType();
  if (Type != ajtInner && Type != ajtLeftOuter) return std::nullopt;
  std::optional<TQXLIndexJoinChoice> Right = IndexOnKey(Join, *Join.RightChildAO(), true);
  std::optional<TQXLIndexJoinChoice> Left =
      Type == ajtInner ? IndexOnKey(Join, *Join.LeftChildAO(), false) : std::nullopt;
  if (Right && Left) {
    // A side joined on its unique key never drives; else the side estimated
    // smaller drives and the larger one is sought.
    if (Right->UniqueKey != Left->UniqueKey) {
      if (Left->UniqueKey) Right.reset();
    } else if (Join.LeftChildAO()->EstimatedRows() > Join.RightChildAO()->EstimatedRows()) {
      Right.reset();
    }
  }
  return Right ? std::move(Right) : std::move(Left);
}

void ChooseJoinMethod(TQXLAOJoin& Join) {
  if (std::optional<TQXLIndexJoinChoice> Choice = ChooseIndexJoin(Join)) Join.UseIndexJoin(std::move(*Choice));
}

std::unique_ptr<TQXLAO> PlanJoinOperator(std::unique_ptr<TQXLAO> Left, std::unique_ptr<TQXLAO> Right,
                                         TQXLJoinType JoinType, bool IsNatural, const TQXLFields& FieldList1,
                                         const TQXLFields& FieldList2, std::unique_ptr<TQXLExpression> JoinCondition,
                                         TQXLPlanChoices* Choices) {
  auto Join = std::make_unique<TQXLAOJoin>(std::move(Left), std::move(Right), JoinType, IsNatural, FieldList1,
                                           FieldList2, std::move(JoinCondition));
  if (!Choices) {
    ChooseJoinMethod(*Join);
    return Join;
  }
  std::optional<TQXLIndexJoinChoice> Method =
      Choices->NextJoin(Join->JoinType(), Join->LeftKeyFields().ItemCount(), [&] { return ChooseIndexJoin(*Join); });
  if (Method) Join->UseIndexJoin(std::move(*Method));
  return Join;
}

}  // namespace qxl
