#include "engine/sql/nodes/QXLExprNodeSubquery.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLOwnedRecord.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueOrder.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/sql/lexer/QXLLexer.h"
#include "engine/sql/nodes/QXLNodeInterfaces.h"
#include "engine/sql/nodes/QXLNodeText.h"
#include "engine/sql/nodes/QXLSubqueryCommand.h"

namespace qxl {

namespace {
constexpr std::int32_t NoHostCode = 30512;
constexpr std::int32_t OneFieldCode = 20246;
constexpr std::int32_t OneRowCode = 20247;

std::atomic<std::uint64_t> GParsesAgain{0};

// The lexer at the subquery's text for the life of the object; where it was
// before afterwards, also on failure.
class TLexerAt {
public:
  TLexerAt(TQXLLexer& Lexer, std::int32_t CommandNo, std::int32_t TokenNo)
      : L(Lexer), FCommandNo(Lexer.CurrentCommandNo()), FTokenNo(Lexer.GetCurrentTokenNo()) {
    L.SetCurrentCommandNo(CommandNo);
    FTargetTokenNo = L.GetCurrentTokenNo();
    L.SetCurrentTokenNo(TokenNo);
  }
  ~TLexerAt() {
    L.SetCurrentTokenNo(FTargetTokenNo);
    L.SetCurrentCommandNo(FCommandNo);
    L.SetCurrentTokenNo(FTokenNo);
  }
  TLexerAt(const TLexerAt&) = delete;
  TLexerAt& operator=(const TLexerAt&) = delete;

private:
  TQXLLexer& L;
  std::int32_t FCommandNo;
  std::int32_t FTokenNo;
  std::int32_t FTargetTokenNo = 0;
};

TQXLSubqueryHost* HostOf(TDataSet* Dataset) {
  auto* Host = SubqueryHostOf(Dataset);
  if (!Host) throw EQXLException(NoHostCode, "'%s' cannot be used in this expression", {std::string("Subquery")});
  return Host;
}

void ReadField(const TQXLDataSet& Result, std::int32_t FieldNo, TQXLVariant& Value) {
  Result.Fields(FieldNo).GetValue(Value);
}
}  // namespace

TQXLExprNodeSubquery::TQXLExprNodeSubquery(bool MustHaveOneField, bool MustHaveOneRow, TDataSet* Dataset,
                                           TQXLLexer* Lexer, std::unique_ptr<TQXLSubqueryCommand> Parsed)
    : TQXLExprNode(true, false),
      FMustHaveOneField(MustHaveOneField),
      FMustHaveOneRow(MustHaveOneRow),
      LDataset(Dataset),
      LLexer(Lexer),
      LHost(HostOf(Dataset)) {
  FTokenNo = LLexer->GetCurrentTokenNo();
  FCommandNo = LLexer->CurrentCommandNo();
  // Parsed here unless the parser did, to leave the lexer after the text and
  // to raise its syntax errors where the statement is parsed.
  if (!Parsed) Parsed = LHost->CreateSubqueryCommand(*LLexer);
  PlanAlone(std::move(Parsed));
}

TQXLExprNodeSubquery::~TQXLExprNodeSubquery() = default;

std::uint64_t TQXLExprNodeSubquery::ParsesAgain() { return GParsesAgain.load(std::memory_order_relaxed); }

std::unique_ptr<TQXLSubqueryCommand> TQXLExprNodeSubquery::ParseCommand() {
  GParsesAgain.fetch_add(1, std::memory_order_relaxed);
  TLexerAt At(*LLexer, FCommandNo, FTokenNo);
  return LHost->CreateSubqueryCommand(*LLexer);
}

void TQXLExprNodeSubquery::PlanAlone(std::unique_ptr<TQXLSubqueryCommand> Parsed) {
  Parsed->BuildAOTree(LDataset, true, nullptr, nullptr, true);
  FCorrelated = !Parsed->AllConditionsApplied();
  FPlanned = std::move(Parsed);
}

std::unique_ptr<TQXLSubqueryCommand> TQXLExprNodeSubquery::PlanCommand(TQXLAO* ParentQueryAO) {
  std::unique_ptr<TQXLSubqueryCommand> Command = ParseCommand();
  Command->BuildAOTree(LDataset, true, ParentQueryAO, nullptr, true);
  return Command;
}

bool TQXLExprNodeSubquery::CanBeAssigned(TQXLAO* AO, TQXLAO*, TQXLCursor*, bool) {
  // A column is looked for in the outer query only when the subquery's own
  // sources lack it, so what places every condition alone does so under AO.
  if (!FCorrelated) return true;
  return PlanCommand(AO)->AllConditionsApplied();
}

TQXLAdvancedFieldType TQXLExprNodeSubquery::GetDataType() {
  if (!FType) FType = AskPlan([](TQXLSubqueryCommand& Plan) { return Plan.ResultFieldType(0); });
  return *FType;
}

std::int32_t TQXLExprNodeSubquery::GetDataSize() {
  if (!FSize) FSize = AskPlan([](TQXLSubqueryCommand& Plan) { return Plan.ResultFieldSize(0); });
  return *FSize;
}

void TQXLExprNodeSubquery::AssignAO(TQXLAO* AO, TQXLAO*, TQXLCursor*) {
  LAO = AO;
  FBoundToCursor = false;
  if (FKeyed && AO)
    BindKey([&](TQXLExprNode& Key) {
      if (!Key.CanBeAssigned(AO, nullptr, nullptr, false)) return false;
      Key.AssignAO(AO, nullptr, nullptr);
      return true;
    });
}

void TQXLExprNodeSubquery::AssignCursor(TQXLCursor* Cursor, TQXLAO*, TQXLCursor*) {
  LCursor = Cursor;
  FBoundToCursor = Cursor != nullptr;
  if (FKeyed && Cursor)
    BindKey([&](TQXLExprNode& Key) {
      Key.AssignCursor(Cursor, nullptr, nullptr);
      return true;
    });
  AssignCursorBuffer(Cursor ? Cursor->CurrentRecord() : nullptr, false);
  if (Cursor && !FCorrelated && !FSubquery) Run();
}

void TQXLExprNodeSubquery::AssignCursorBuffer(std::uint8_t* Buffer, bool) {
  LCursorRecordBuffer = Buffer;
  if (FKeyed) FKeyed->OuterKey().AssignCursorBuffer(Buffer, false);
}

void TQXLExprNodeSubquery::MakeKeyed(TQXLKeyedForm Form) {
  FKeyedTried = true;
  std::unique_ptr<TQXLSubqueryCommand> Command = ParseCommand();
  std::unique_ptr<TQXLExprNode> Key = Command->TakeOuterKey(Form);
  if (!Key) return;
  // A block that does not plan alone once the equality is out (another
  // outer reference, a column its tables lack), or a key the outer query
  // cannot bind where the node is bound, leaves the form to the run per
  // outer row, which raises whatever error is the statement's.
  try {
    Command->BuildAOTree(LDataset, true, nullptr, nullptr, true);
    if (!Command->AllConditionsApplied()) return;
    if (FBoundToCursor && LCursor) {
      Key->AssignCursor(LCursor, nullptr, nullptr);
      Key->AssignCursorBuffer(LCursorRecordBuffer, false);
    } else {
      if (!LAO || !Key->CanBeAssigned(LAO, nullptr, nullptr, false)) return;
      Key->AssignAO(LAO, nullptr, nullptr);
    }
  } catch (const EQXLException&) {
    return;
  }
  FKeyed = std::make_unique<TQXLKeyedSubquery>(std::move(Command), std::move(Key), Form);
}

std::optional<TQXLKeyedSubquery::TGroup> TQXLExprNodeSubquery::KeyedGroup(TQXLKeyedForm Form) {
  if (!FKeyedTried) MakeKeyed(Form);
  if (!FKeyed) return std::nullopt;
  // A node asks one kind of question; the form made for it answers it, and
  // any form answers EXISTS.
  const TQXLKeyedForm Made = FKeyed->Form();
  const bool Serves = Made == Form || Form == TQXLKeyedForm::Exists ||
                      (Form == TQXLKeyedForm::Values && Made == TQXLKeyedForm::Lookup);
  if (!Serves) return std::nullopt;
  return FKeyed->GroupOfOuterRow(LDataset);
}

bool TQXLExprNodeSubquery::LookupByKey() {
  const std::optional<TQXLKeyedSubquery::TGroup> Group = KeyedGroup(TQXLKeyedForm::Lookup);
  if (!Group) return false;
  if (FMustHaveOneRow) {
    if (Group->Empty()) RaiseNoSubqueryRow();
    if (Group->Size() > 1) throw EQXLException(OneRowCode, "Subquery must have only one row");
  }
  if (Group->Empty()) {
    FValue.Clear();
    return true;
  }
  // Of several rows the run gives its first, in the order its own plan
  // reads them: that run decides.
  if (Group->Size() > 1) return false;
  FValue.Assign(*Group->First->Value, true);
  return true;
}

void TQXLExprNodeSubquery::Run() {
  const bool Planned = !FCorrelated && FPlanned;
  FSubquery = Planned ? std::move(FPlanned) : ParseCommand();
  // A run that failed is never taken for a held result.
  TQXLScopeExit Failed([this]() noexcept { FSubquery.reset(); });
  {
    // The outer cursor reads the row the node was bound to while the
    // subquery runs; its own row afterwards, also on failure. This lend
    // stays: the subquery's statement binds its references to the outer
    // row through the outer cursor's current record as it plans and runs,
    // and handing the row down instead would mean a record argument beside
    // the parent cursor through every statement, plan and operator.
    std::optional<TQXLCursor::TRecordLend> Outer;
    if (LCursor) Outer.emplace(*LCursor, LCursorRecordBuffer);
    bool ReadOnly = false;
    if (Planned)
      FSubquery->ExecPlanned(LDataset, true, true, ReadOnly, LAO, LCursor);
    else
      FSubquery->ExecSQL(LDataset, true, true, ReadOnly, LAO, LCursor);
  }
  Failed.Dismiss();
  FShapeChecked = false;
  ForgetAnswers();
}

TQXLDataSet& TQXLExprNodeSubquery::Result() {
  if (FCorrelated || !FSubquery) Run();
  TQXLDataSet* Rows = FSubquery->GetResultDataset();
  CheckShape(Rows);
  return *Rows;
}

void TQXLExprNodeSubquery::CheckShape(TQXLDataSet* Rows) {
  if (FShapeChecked) return;
  if (!Rows) RaiseNoSubqueryRow();
  if (FMustHaveOneField && Rows->FieldCount() != 1)
    throw EQXLException(OneFieldCode, "Subquery must have only one result field, but subquery's FieldCount=%d",
                        {Rows->FieldCount()});
  if (FMustHaveOneRow) {
    Rows->First();
    if (Rows->Eof()) RaiseNoSubqueryRow();
    Rows->Next();
    if (!Rows->Eof()) throw EQXLException(OneRowCode, "Subquery must have only one row");
  }
  // A held result keeps its shape; a correlated run is checked each time.
  FShapeChecked = !FCorrelated;
}

void TQXLExprNodeSubquery::ForgetAnswers() {
  FSortedValues.clear();
  FSortedValuesRead = false;
  FKnownAnswers.clear();
  FKnownComparisons.clear();
  FValueKnown = false;
  FRowKnown = false;
  FExists.reset();
}

bool TQXLExprNodeSubquery::IsRowIndependent() const {
  if (FCorrelated) return false;
  for (std::int32_t i = 0; i < ChildCount(); ++i)
    if (!Child(i)->IsRowIndependent()) return false;
  return true;
}

TQXLVariant* TQXLExprNodeSubquery::GetDataValue() {
  if (HeldAnswers() && FValueKnown) return &FValue;
  if (FCorrelated && FMustHaveOneField && LookupByKey()) return &FValue;
  return Ask([this](TQXLDataSet& Rows) {
    Rows.First();
    if (Rows.Eof())
      FValue.Clear();
    else
      ReadField(Rows, 0, FValue);
    FValueKnown = !FCorrelated;
    return &FValue;
  });
}

void TQXLExprNodeSubquery::ResetSubqueryFieldValues() {
  if (HeldAnswers() && FRowKnown) return;
  Ask([this](TQXLDataSet& Rows) {
    const auto Count = static_cast<std::size_t>(Rows.FieldCount());
    while (FFieldValues.size() < Count) FFieldValues.push_back(std::make_unique<TQXLVariant>());
    FFieldValues.resize(Count);
    Rows.First();
    for (std::size_t i = 0; i < Count; ++i) {
      if (Rows.Eof())
        FFieldValues[i]->Clear();
      else
        ReadField(Rows, static_cast<std::int32_t>(i), *FFieldValues[i]);
    }
    FRowKnown = !FCorrelated;
    return 0;
  });
}

TQXLVariant* TQXLExprNodeSubquery::GetSubqueryFieldValue(std::int32_t FieldNo) {
  if (FieldNo < 0 || static_cast<std::size_t>(FieldNo) >= FFieldValues.size()) return nullptr;
  return FFieldValues[static_cast<std::size_t>(FieldNo)].get();
}

bool TQXLExprNodeSubquery::Exists() {
  if (HeldAnswers() && FExists) return *FExists;
  if (FCorrelated)
    if (const auto Group = KeyedGroup(FMustHaveOneField ? TQXLKeyedForm::Values : TQXLKeyedForm::Exists))
      return !Group->Empty();
  return Ask([this](TQXLDataSet& Rows) {
    Rows.First();
    const bool Found = !Rows.Eof();
    if (!FCorrelated) FExists = Found;
    return Found;
  });
}

bool TQXLExprNodeSubquery::SearchesSorted(const TQXLVariant& Value, TQXLDataSet& Rows) const {
  return !FCorrelated && OrdersCoverRule(Value.DataType(), Rows.StoredValueType(Rows.Fields(0)));
}

bool TQXLExprNodeSubquery::InSortedValues(const TQXLVariant& Value, TQXLDataSet& Rows) {
  auto Order = [](const TQXLVariant& A, const TQXLVariant& B) { return A.Compare(B, true, false, false); };
  std::vector<std::unique_ptr<TQXLVariant>>& Sorted = FSortedValues;
  if (!FSortedValuesRead) {
    const TQXLBaseFieldType Stored = Rows.StoredValueType(Rows.Fields(0));
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
      auto Row = std::make_unique<TQXLVariant>();
      ReadField(Rows, 0, *Row);
      if (Row->IsNull() || IsNaNValue(*Row)) continue;
      if (Row->DataType() != Stored) Row->Cast(Stored);
      Sorted.push_back(std::move(Row));
    }
    std::sort(Sorted.begin(), Sorted.end(), [&](const auto& A, const auto& B) { return Order(*A, *B) == cmprLower; });
    FSortedValuesRead = true;
  }
  // The values the rule finds equal to Value lie together in the order
  // (OrdersCoverRule): the first one not below Value is one of them, or
  // there is none.
  const auto First = std::lower_bound(
      Sorted.begin(), Sorted.end(), Value,
      [&](const std::unique_ptr<TQXLVariant>& Row, const TQXLVariant& V) { return Order(*Row, V) == cmprLower; });
  return First != Sorted.end() && CompareValues(Value, **First, false, false) == cmprEqual;
}

bool TQXLExprNodeSubquery::IsValueIn(const TQXLVariant& Value) {
  if (FCorrelated)
    if (const auto Group = KeyedGroup(TQXLKeyedForm::Values))
      return !Value.IsNull() && !IsNaNValue(Value) && FKeyed->Holds(*Group, Value);
  return Ask([&](TQXLDataSet& Rows) {
    // NULL and a NaN are equal to no row's value, a NULL one included.
    if (Value.IsNull() || IsNaNValue(Value)) return false;
    auto Search = [&] {
      // The cursor's search compares each row by the rule, through the
      // column's index where its key answers the comparison; the value is
      // given as it is (a variant of the runtime would make a time a day).
      TQXLCursor* Cursor = Rows.Handle();
      if (!Cursor) return false;
      const TQXLOwnedRecord Scratch(*Cursor);
      return Cursor->IsAnyRecordMatchCondition(Rows.Fields(0).FieldName, doEQ, Value, Scratch.Get());
    };
    if (FCorrelated) return Search();
    if (SearchesSorted(Value, Rows)) return InSortedValues(Value, Rows);
    if (const auto Known = FKnownAnswers.find(Value); Known != FKnownAnswers.end()) return Known->second;
    const bool Found = Search();
    auto Copy = std::make_unique<TQXLVariant>();
    Copy->Assign(Value, true);
    FKnownAnswers.emplace(std::move(Copy), Found);
    return Found;
  });
}

bool TQXLExprNodeSubquery::QuantifiedCompare(TQXLDataOperator Operator, TQXLQuantifier Quantifier,
                                             const TQXLVariant& Value) {
  if (Operator != FCompareOperator || Quantifier != FCompareQuantifier) FKnownComparisons.clear();
  FCompareOperator = Operator;
  FCompareQuantifier = Quantifier;
  // = ANY is IN, and <> ALL is NOT IN, for a value that is neither NULL nor
  // a NaN (an empty result gives FALSE and TRUE; a NaN row meets "<>").
  const bool InForm = (Operator == doEQ && Quantifier == qANY) || (Operator == doNE && Quantifier == qALL);
  if (FCorrelated && InForm)
    if (const auto Group = KeyedGroup(TQXLKeyedForm::Values)) {
      if (Group->Empty()) return Quantifier == qALL;
      if (IsNaNValue(Value)) return Operator == doNE;
      // As the rows' search: NULL finds a NULL row.
      return FKeyed->Holds(*Group, Value) == (Quantifier == qANY);
    }
  // NULL compares as nothing else does: asked every time. A NaN meets no
  // row's value but through "<>".
  if (IsNaNValue(Value))
    return Ask([&](TQXLDataSet& Rows) {
      Rows.First();
      return Rows.Eof() ? Quantifier == qALL : Operator == doNE;
    });
  const bool Keep = !Value.IsNull();
  if (InForm && Keep && !FCorrelated) {
    const std::optional<bool> Found = Ask([&](TQXLDataSet& Rows) {
      return SearchesSorted(Value, Rows) ? std::optional<bool>(InSortedValues(Value, Rows)) : std::nullopt;
    });
    if (Found) return *Found == (Quantifier == qANY);
  }
  return QuantifiedCompareByRows(Operator, Quantifier, Value, Keep);
}

bool TQXLExprNodeSubquery::QuantifiedCompareByRows(TQXLDataOperator Operator, TQXLQuantifier Quantifier,
                                                   const TQXLVariant& Value, bool Keep) {
  if (HeldAnswers() && Keep)
    if (const auto Known = FKnownComparisons.find(Value); Known != FKnownComparisons.end()) return Known->second;
  return Ask([&](TQXLDataSet& Rows) {
    const bool Answer = [&] {
      Rows.First();
      if (Rows.Eof()) return Quantifier == qALL;
      // x > ANY (s) asks for a row r with r < x; x > ALL (s) for none with r >= x.
      TQXLDataOperator Op = MirrorComparisonOperator(Operator);
      if (Quantifier == qALL) {
        // A NaN row meets no comparison, so it is one that x > r fails
        // though r >= x fails too: ALL is judged row by row there.
        if (IsFloatType(Rows.StoredValueType(Rows.Fields(0)))) {
          TQXLVariant Row;
          for (; !Rows.Eof(); Rows.Next()) {
            ReadField(Rows, 0, Row);
            if (IsNaNValue(Row) && Operator != doNE) return false;
          }
          Rows.First();
        }
        Op = NegateComparisonOperator(Op);
      }
      TQXLCursor* Cursor = Rows.Handle();
      if (!Cursor) RaiseNoSubqueryRow();
      // The search reads candidate rows into a record of its own: a
      // dataset's cursor has no current record between the dataset's reads.
      const TQXLOwnedRecord Scratch(*Cursor);
      const bool Found = Cursor->IsAnyRecordMatchCondition(Rows.Fields(0).FieldName, Op, Value, Scratch.Get());
      return Quantifier == qALL ? !Found : Found;
    }();
    if (!FCorrelated && Keep) {
      auto Copy = std::make_unique<TQXLVariant>();
      Copy->Assign(Value, true);
      FKnownComparisons.emplace(std::move(Copy), Answer);
    }
    return Answer;
  });
}

}  // namespace qxl
