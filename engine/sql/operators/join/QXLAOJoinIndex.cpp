// The index join: the outer input read once in its own order, the inner
// table's rows of each outer row's key found through its index.
#include <algorithm>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAOJoin.h"
#include "engine/sql/operators/QXLAOTable.h"

namespace qxl {

void TQXLAOJoin::UseIndexJoin(TQXLIndexJoinChoice Choice) {
  FIndexChoice = std::move(Choice);
  FIndexJoin = true;
  // Neither input is sorted: the outer one is read as it comes, the inner
  // one walks its own index.
  FLeftAO->SetIndex("", "", "");
  FRightAO->SetIndex("", "", "");
  if (auto* Inner = IndexInner().AsTable()) Inner->LeaveFilterToParent();
}

TQXLAO& TQXLAOJoin::IndexOuter() const { return FIndexChoice.InnerIsRight ? *FLeftAO : *FRightAO; }
TQXLAO& TQXLAOJoin::IndexInner() const { return FIndexChoice.InnerIsRight ? *FRightAO : *FLeftAO; }

void TQXLAOJoin::PrepareIndexJoin() {
  TQXLAO& Inner = IndexInner();
  TQXLTable& Table = *Inner.ResultDataset();
  Table.SetIndexName(FIndexChoice.IndexName);
  if (TQXLExpression* Condition = Inner.Filter(); Condition && !Condition->IsEmpty())
    Condition->AssignAO(&Inner, LParentQueryAO, LParentCursor);
  // The table's field of each index column the key fills, found once.
  const TQXLIntegerArray& InnerKeys = FIndexChoice.InnerIsRight ? FFields2 : FFields1;
  std::vector<std::int32_t> FieldNos;
  for (const std::int32_t Pair : FIndexChoice.PairOfIndexColumn) {
    TQXLDataSet* Source = nullptr;
    std::int32_t FieldNo = -1;
    if (!GetFieldDatsetAndFieldNo(InnerKeys[Pair], Source, FieldNo) || Source != &Table)
      throw EQXLException(10309, "Invalid field link: table name = %s, FieldNo = %d", {FTableName, InnerKeys[Pair]});
    FieldNos.push_back(FieldNo);
  }
  FIndexState.ComparedPairs.clear();
  for (std::int32_t k = 0; k < InnerKeys.ItemCount(); ++k)
    if (std::find(FIndexChoice.PairOfIndexColumn.begin(), FIndexChoice.PairOfIndexColumn.end(), k) ==
        FIndexChoice.PairOfIndexColumn.end())
      FIndexState.ComparedPairs.push_back(k);
  FIndexState.Inner.Open(Table, std::move(FieldNos), FIndexChoice.UniqueKey);
  ResolveOuterKey();
}

void TQXLAOJoin::ResolveOuterKey() {
  TQXLIndexJoinState& S = FIndexState;
  S.OuterSource = nullptr;
  S.OuterNullSides.clear();
  if (FIndexChoice.PairOfIndexColumn.size() != 1 || !S.ComparedPairs.empty()) return;
  const TQXLIntegerArray& OuterKeys = FIndexChoice.InnerIsRight ? FFields1 : FFields2;
  if (!ResolveFieldSource(OuterKeys[FIndexChoice.PairOfIndexColumn[0]], S.OuterSource, S.OuterFieldNo,
                          S.OuterNullSides))
    S.OuterSource = nullptr;
  // The bytes an integer value of the field would hold are the record's own.
  S.OuterBytes = false;
  const TQXLCursor* Cursor = S.OuterSource ? S.OuterSource->Handle() : nullptr;
  const TQXLFieldDefs* Defs = Cursor ? Cursor->FieldDefs() : nullptr;
  if (!Defs || S.OuterFieldNo < 0 || S.OuterFieldNo >= Defs->Count()) return;
  const TQXLFieldDef& Def = *Defs->GetDef(S.OuterFieldNo);
  if (!IsIntegerType(Def.BaseFieldType) || Def.MemoryDataSize < GetDataTypeSize(Def.BaseFieldType)) return;
  S.OuterBytes = true;
  S.OuterBit = S.OuterFieldNo;
  S.OuterOffset = Def.MemoryOffset;
  S.OuterSize = Def.MemoryDataSize;
  S.OuterType = Def.BaseFieldType;
}

bool TQXLAOJoin::SeekOuterKey() {
  // As GetFieldValue reads the column, without walking the joins between:
  // NULL from a side without a partner, or from a table without rows.
  TQXLIndexJoinState& S = FIndexState;
  for (const bool* Null : S.OuterNullSides)
    if (*Null) return false;
  if (S.OuterSource->Eof() && S.OuterSource->Bof()) return false;
  const std::uint8_t* Record = S.OuterBytes ? S.OuterSource->ActiveBuffer() : nullptr;
  if (Record) {
    if (GetBitInBuffer(S.OuterBit, Record)) return false;
    if (S.Inner.FirstOfKnownInteger(LoadInteger(S.OuterType, Record + S.OuterOffset), S.InnerFound)) return true;
    S.OuterValue.SetData(Record + S.OuterOffset, S.OuterSize, S.OuterType, true);
  } else {
    S.OuterSource->GetFieldValue(S.OuterValue, S.OuterFieldNo, true);
    // A NaN meets no row, though the index holds NaNs as equal.
    if (S.OuterValue.IsNull() || IsNaNValue(S.OuterValue)) return false;
  }
  S.InnerFound = S.Inner.FirstOfValue(S.OuterValue);
  return true;
}

std::int64_t TQXLAOJoin::InnerRecordsRead() const { return FIndexState.Inner.RecordsRead(); }

void TQXLAOJoin::ReleaseChildren() {
  FIndexState.Inner.Close();
  TQXLAOFilterable::ReleaseChildren();
}

void TQXLAOJoin::IndexJoinFirst() {
  FEof = false;
  FIndexState.Restart();
  IndexOuter().First();
  IndexJoinNext();
}

bool TQXLAOJoin::StreamedRowPasses() { return !FFilterExpr || FFilterExpr->GetResult(); }

bool TQXLAOJoin::ProduceUnmatchedOuter() {
  if (!FOuterJoin || FIndexState.Matched) return false;
  ProduceAlone(FIndexChoice.InnerIsRight ? TNullSide::Right : TNullSide::Left);
  return StreamedRowPasses();
}

bool TQXLAOJoin::SeekInner() {
  TQXLIndexJoinState& S = FIndexState;
  if (S.OuterSource) return SeekOuterKey();
  const std::vector<std::int32_t>& Pairs = FIndexChoice.PairOfIndexColumn;
  const TQXLIntegerArray& OuterKeys = FIndexChoice.InnerIsRight ? FFields1 : FFields2;
  for (std::size_t c = 0; c < Pairs.size(); ++c) {
    GetFieldValue(S.OuterValue, OuterKeys[Pairs[c]], false, true);
    if (S.OuterValue.IsNull() || IsNaNValue(S.OuterValue)) return false;
    S.Inner.SetKey(static_cast<std::int32_t>(c), S.OuterValue);
  }
  S.InnerFound = S.Inner.First();
  return true;
}

bool TQXLAOJoin::InnerRowQualifies() {
  // The index found the key columns it holds equal, as the values are
  // compared (integers the inner column holds exactly, dates, floats of one
  // type, whose NaNs are never sought); the other
  // key columns are compared as a merge compares them.
  const TQXLIntegerArray& OuterKeys = FIndexChoice.InnerIsRight ? FFields1 : FFields2;
  const TQXLIntegerArray& InnerKeys = FIndexChoice.InnerIsRight ? FFields2 : FFields1;
  TQXLIndexJoinState& S = FIndexState;
  for (const std::int32_t k : S.ComparedPairs) {
    GetFieldValue(S.OuterValue, OuterKeys[k], false, true);
    GetFieldValue(S.InnerValue, InnerKeys[k], false, true);
    TQXLCompareResult Result = cmprEqual;
    try {
      Result = S.OuterValue.Compare(S.InnerValue, true, false, false);
    } catch (const EQXLException& E) {
      throw EQXLException(10328, "Cannot compare values for fields: %s, %s. Error: %s",
                          {FieldLink(OuterKeys[k]).FieldName, FieldLink(InnerKeys[k]).FieldName, E.Message});
    }
    if (Result != cmprEqual) return false;
  }
  TQXLExpression* InnerCondition = IndexInner().Filter();
  if (InnerCondition && !InnerCondition->IsEmpty() && !InnerCondition->GetResult()) return false;
  return JoinConditionHolds();
}

void TQXLAOJoin::IndexJoinNext() {
  using TPhase = TQXLIndexJoinState::TPhase;
  TQXLIndexJoinState& S = FIndexState;
  TQXLAO& Outer = IndexOuter();
  for (;;) {
    switch (S.Phase) {
      case TPhase::NextOuter:
        Outer.Next();
        S.Phase = TPhase::Seek;
        break;
      case TPhase::NextInner:
        S.InnerFound = S.Inner.Next();
        S.Phase = TPhase::Test;
        break;
      case TPhase::Seek:
        if (Outer.GetEof()) {
          FEof = true;
          return;
        }
        FLeftAONull = FRightAONull = false;
        S.Matched = false;
        if (SeekInner()) {
          S.Phase = TPhase::Test;
          break;
        }
        S.Phase = TPhase::NextOuter;
        if (ProduceUnmatchedOuter()) return;
        break;
      case TPhase::Test:
        if (!S.InnerFound) {
          S.Phase = TPhase::NextOuter;
          if (ProduceUnmatchedOuter()) return;
          break;
        }
        if (!InnerRowQualifies()) {
          S.Phase = TPhase::NextInner;
          break;
        }
        S.Matched = true;
        S.Phase = FIndexChoice.UniqueKey ? TPhase::NextOuter : TPhase::NextInner;
        if (StreamedRowPasses()) return;
        break;
    }
  }
}

}  // namespace qxl
