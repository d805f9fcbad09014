// The operator's columns: name resolution against its links and children,
// unique names, and the current row's values.
#include "engine/sql/operators/QXLAOColumns.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/operators/QXLAONames.h"

namespace qxl {

// The stored copy is the item as WithoutExpression returns it, so this list never holds the
// expression of an item passed by reference.
void TQXLFields::Append(const TQXLSelectListItem& Item) {
  Items.push_back(Item.WithoutExpression());
}

TQXLFieldLink::TQXLFieldLink() = default;
TQXLFieldLink::~TQXLFieldLink() = default;
TQXLFieldLink::TQXLFieldLink(TQXLFieldLink&&) noexcept = default;
TQXLFieldLink& TQXLFieldLink::operator=(TQXLFieldLink&&) noexcept = default;

// Only the type and BLOB settings are copied. Name, visibility and source stay for the caller to
// set, as AddChildFieldLink does.
void TQXLFieldLink::TakeTypeOf(const TQXLFieldLink& Column) {
  FieldType = Column.FieldType;
  FieldSize = Column.FieldSize;
  FieldPrecision = Column.FieldPrecision;
  BLOBCompressionAlgorithm = Column.BLOBCompressionAlgorithm;
  BLOBCompressionMode = Column.BLOBCompressionMode;
  BLOBBlockSize = Column.BLOBBlockSize;
}

TQXLAOColumns::TQXLAOColumns() = default;

TQXLAOColumns::~TQXLAOColumns() {
  // Expressions bound to this operator or its children go before them.
  FFieldLinks.clear();
  FLeftAO.reset();
  FRightAO.reset();
}

bool TQXLAOColumns::AnswersTo(const std::string& Qualifier) const {
  // An alias hides the table's own name, so that an inner reference to the
  // table's name reaches the enclosing query.
  return SameName(Qualifier, FTableAlias.empty() ? FTableName : FTableAlias);
}

// No range check here: callers check FieldNo against FieldCount first, unlike FieldLink, which
// raises 10306.
TQXLFieldLink& TQXLAOColumns::Link(std::int32_t FieldNo) { return FFieldLinks[static_cast<std::size_t>(FieldNo)]; }

const TQXLFieldLink& TQXLAOColumns::FieldLink(std::int32_t FieldNo) const {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw EQXLException(10306, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldCount()});
  return FFieldLinks[static_cast<std::size_t>(FieldNo)];
}

std::string TQXLAOColumns::HiddenFieldText(std::int32_t FieldNo) const {
  const TQXLFieldLink& L = FFieldLinks[static_cast<std::size_t>(FieldNo)];
  return platform::FormatArgs(
      "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
      std::initializer_list<platform::FormatArg>{FTableName, L.FieldName, L.DisplayName, FieldNo});
}

// A named column is first found in the children and then mapped back to each link of this operator
// that passes that child column on; only then are this operator's own links matched by name. "*"
// gathers the children's columns in link order instead.
std::int32_t TQXLAOColumns::FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                                 TQXLIntegerArray& FieldNumbers, bool UnhideChildrenOnly,
                                 bool ScanOnlyVisibleFields) {
  // Children are still asked with Unhide, so UnhideChildrenOnly unhides columns below this
  // operator but leaves its own links hidden.
  const bool UnhideHere = Unhide && !UnhideChildrenOnly;
  // A table operator asked for another qualifier matches nothing and leaves FieldNumbers
  // untouched.
  if (FIsAOTable && !TableName.empty() && !AnswersTo(TableName)) return 0;
  std::int32_t Count = 0;
  const auto Take = [&](std::int32_t i, bool MayUnhide) {
    ++Count;
    FieldNumbers.Append(i);
    if (MayUnhide && UnhideHere) Link(i).IsHidden = false;
  };

  if (FieldName != "*") {
    // Children are asked without ScanOnlyVisibleFields, so a hidden child column is still found;
    // visibility is tested on this operator's link that passes it.
    for (TQXLAO* Child : {FLeftAO.get(), FRightAO.get()}) {
      if (!Child) continue;
      TQXLIntegerArray ChildNumbers;
      Child->FieldExists(FieldName, TableName, Unhide, ChildNumbers, false, false);
      for (std::int32_t k = 0; k < ChildNumbers.ItemCount(); ++k)
        for (const TQXLLinkKeys::TPassing& Passing : FLinkKeys.Passing(FFieldLinks, Child, ChildNumbers[k]))
          if (!(ScanOnlyVisibleFields && Link(Passing.No).IsHidden)) Take(Passing.No, true);
    }
    // The first link of that name in link order, unless the children gave it.
    if (!TableName.empty() && !AnswersTo(TableName)) return Count;
    // Only one named link counts: with ScanOnlyVisibleFields, hidden ones are passed over until
    // the first visible one. It adds nothing if the child pass already took it.
    for (const TQXLLinkKeys::TNamed& Named : FLinkKeys.Named(FFieldLinks, FieldName)) {
      if (ScanOnlyVisibleFields && Link(Named.No).IsHidden) continue;
      if (!FieldNumbers.IsValueExists(Named.No)) Take(Named.No, true);
      break;
    }
    return Count;
  }

  // "*": the children's columns in link order, left side first.
  TQXLIntegerArray LeftNumbers, RightNumbers;
  // The left child's own "*" numbers decide which of this operator's left-side links belong to the
  // star.
  if (FLeftAO) FLeftAO->FieldExists("*", TableName, Unhide, LeftNumbers, false, false);
  // A derived table named by its alias gives all its columns.
  const bool Named = !FIsAOTable && !TableName.empty() && !FTableAlias.empty() && AnswersTo(TableName);
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    const TQXLFieldLink& L = Link(i);
    bool Taken = FIsAOTable;
    // An unqualified star takes an expression column only when this operator has no table name. A
    // qualified one takes it when the qualifier names this operator.
    if (!Taken && L.IsExpression) Taken = TableName.empty() ? FTableName.empty() : AnswersTo(TableName);
    if (!Taken && FLeftAO && L.AO == FLeftAO.get() && !L.IsExpression) Taken = LeftNumbers.IsValueExists(L.FieldNo);
    if (!Taken && Named) Taken = !L.IsHidden;
    // A grouping operator's star matches its columns but never unhides them.
    if (Taken) Take(i, !FIsAOGroupBy);
  }
  // The right side is scanned after every left link, so left columns come first. A link taken
  // already (for instance through Named) is not taken twice.
  if (FRightAO) {
    FRightAO->FieldExists("*", TableName, Unhide, RightNumbers, false, false);
    for (std::int32_t i = 0; i < FieldCount(); ++i) {
      const TQXLFieldLink& L = Link(i);
      if (L.AO == FRightAO.get() && !L.IsExpression && RightNumbers.IsValueExists(L.FieldNo) &&
          !FieldNumbers.IsValueExists(i))
        Take(i, !FIsAOGroupBy);
    }
  }
  return Count;
}

// The first link the name index gives for FieldName; FieldNo is left unchanged when there is none.
bool TQXLAOColumns::FindFieldInFieldLinks(const std::string& FieldName, std::int32_t& FieldNo) const {
  const std::span<const TQXLLinkKeys::TNamed> Found = FLinkKeys.Named(FFieldLinks, FieldName);
  if (Found.empty()) return false;
  FieldNo = Found.front().No;
  return true;
}

std::string TQXLAOColumns::GetFieldName(std::int32_t FieldNo, bool ApplyOrderBy) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw EQXLException(10306, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldCount()});
  const TQXLFieldLink& L = Link(FieldNo);
  // A link into a dataset other than this operator's result takes the name from the dataset
  // cursor's field definitions. It uses all of them or only the visible ones as
  // UsesDirectFieldAccess says. It falls back to the stored name when there is no cursor or the
  // number is out of range.
  if (L.Dataset) {
    if (L.Dataset == FResultDataset.get()) return L.FieldName;
    TQXLCursor* C = L.Dataset->Handle();
    // A link that reads its input by visible number names that column.
    const TQXLFieldDefs* Defs = !C ? nullptr : UsesDirectFieldAccess() ? C->FieldDefs() : C->VisibleFieldDefs();
    if (Defs && L.FieldNo >= 0 && L.FieldNo < Defs->Count()) return Defs->GetDef(L.FieldNo)->Name;
    return L.FieldName;
  }
  // With ApplyOrderBy, a child link keeps this operator's own name instead of following the child
  // down.
  if (ApplyOrderBy || !L.AO || L.IsExpression) return L.FieldName;
  return L.AO->GetFieldName(L.FieldNo, false);
}

std::string TQXLAOColumns::GetFieldNameByColumnName(const std::string& ColumnName) const {
  std::int32_t No = -1;
  // An empty string means no link has that name.
  return FindFieldInFieldLinks(ColumnName, No) ? FFieldLinks[static_cast<std::size_t>(No)].FieldName : std::string();
}

std::string TQXLAOColumns::GetFieldNameByColumnNo(std::int32_t ColumnNo) { return FieldLink(ColumnNo).FieldName; }

std::string TQXLAOColumns::GetFieldNameByVisibleNumber(std::int32_t VisibleFieldNo) const {
  if (FResultFieldsOrder.ItemCount() > 0) {
    // The message shows the one-based number as written in ORDER BY: VisibleFieldNo 2 reports 3.
    if (VisibleFieldNo < 0 || VisibleFieldNo >= FResultFieldsOrder.ItemCount())
      throw EQXLException(20243, "Invalid field number in ORDER BY clause: %d", {VisibleFieldNo + 1});
    return FFieldLinks[static_cast<std::size_t>(FResultFieldsOrder[VisibleFieldNo])].DisplayName;
  }
  // An operator without a select list of its own (a set operation) shows
  // its visible columns in link order.
  std::int32_t Visible = -1;
  // Visible starts at -1 so that the first visible link is number 0.
  for (const TQXLFieldLink& L : FFieldLinks)
    if (!L.IsHidden && ++Visible == VisibleFieldNo) return L.DisplayName.empty() ? L.FieldName : L.DisplayName;
  throw EQXLException(20243, "Invalid field number in ORDER BY clause: %d", {VisibleFieldNo + 1});
}

std::int32_t TQXLAOColumns::GetFieldNoByVisibleNumber(std::int32_t VisibleFieldNo) const {
  // Without a select-list order the number is returned unchecked.
  if (FResultFieldsOrder.ItemCount() == 0) return VisibleFieldNo;
  if (VisibleFieldNo < 0 || VisibleFieldNo >= FResultFieldsOrder.ItemCount())
    throw EQXLException(20243, "Invalid field number in ORDER BY clause: %d", {VisibleFieldNo + 1});
  return FResultFieldsOrder[VisibleFieldNo];
}

// A taken name becomes Name_1, then Name_12, Name_123, ...: names are looked
// up by key, and a base resumes its chain where it stopped, since names
// taken earlier in a pass stay taken.
struct TQXLAOColumns::TUniqueNamePass {
  explicit TUniqueNamePass(std::size_t Links) { Taken.reserve(Links); }
  std::unordered_set<std::string> Taken;
  // Per base key that was found taken: the suffixes passed over and their text.
  std::unordered_map<std::string, std::pair<std::int32_t, std::string>> Resume;
};

void TQXLAOColumns::MakeUniqueFieldNames() {
  std::vector<std::string> Keys;
  Keys.reserve(FFieldLinks.size());
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    // Each name is first taken from GetFieldName, following child links down. An empty one gets a
    // generated name based on "Expr".
    std::string Name = GetFieldName(i, false);
    Link(i).FieldName = Name.empty() ? UniqueNameWithGuid("Expr") : std::move(Name);
    Keys.push_back(NameKey(Link(i).FieldName));
  }
  // Distinct names (the common case) stay as they are.
  std::vector<std::string_view> Sorted(Keys.begin(), Keys.end());
  // Sorting views of the keys finds a repeat in n log n time; only then do the renaming passes
  // run.
  std::sort(Sorted.begin(), Sorted.end());
  FNameLookups += Sorted.size();
  if (std::adjacent_find(Sorted.begin(), Sorted.end()) != Sorted.end()) {
    TUniqueNamePass Pass(Keys.size());
    // Hidden links are renamed in the first pass and visible ones only in the second. For A
    // visible, A hidden, A visible: the first pass gives the hidden link A_1. The second pass
    // starts with A and A_1 taken, so the last link tries A_1, which is taken, and becomes A_12.
    RenameRepeatedNames(Pass, Keys, true);
    RenameRepeatedNames(Pass, Keys, false);
  }
  // Many names may have changed, so the name index is cleared rather than told of each rename
  // through LinkRenamed.
  FLinkKeys.Clear();
}

void TQXLAOColumns::RenameRepeatedNames(TUniqueNamePass& Pass, std::vector<std::string>& Keys, bool HiddenOnly) {
  Pass.Taken.clear();
  Pass.Resume.clear();
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    std::string& Key = Keys[static_cast<std::size_t>(i)];
    // The first link always keeps its name.
    const bool MayRename = i > 0 && (!HiddenOnly || Link(i).IsHidden);
    if (MayRename) ++FNameLookups;
    if (MayRename && Pass.Taken.contains(Key)) {
      // A base met taken for the first time starts with suffix 0 and empty text.
      auto& [Suffix, SuffixText] = Pass.Resume[Key];
      // The base itself is taken: the chain goes on from its last suffix.
      if (SuffixText.empty()) {
        Suffix = 1;
        SuffixText = "_1";
      }
      // Each probe appends the next number's digits to the suffix text and counts as a lookup.
      while (++FNameLookups, Pass.Taken.contains(Key + SuffixText)) {
        ++Suffix;
        SuffixText += std::to_string(Suffix);
      }
      Link(i).FieldName += SuffixText;
      // Key follows the rename, so later links, and the second pass through the shared Keys,
      // compare against the new name.
      Key += SuffixText;
    }
    Pass.Taken.insert(Key);
  }
}

void TQXLAOColumns::GetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool bCopy, bool AccessToHidden) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw EQXLException(10307, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldCount()});
  // Every early return below leaves Value cleared.
  Value.Clear();
  TQXLFieldLink& L = Link(FieldNo);
  // A link with no dataset, no child and no expression object is an error. An expression link
  // whose Expr is null counts as having none.
  if (!L.Dataset && !L.AO && !(L.IsExpression && L.Expr))
    throw EQXLException(10309, "Invalid field link: table name = %s, FieldNo = %d", {FTableName, FieldNo});
  if (L.IsHidden && !AccessToHidden) throw EQXLException(10310, HiddenFieldText(FieldNo));
  if (L.IsExpression) {
    // A row-independent expression is evaluated once and answered from KeptValue until ValueKept
    // is reset.
    if (L.RowIndependent && L.ValueKept) {
      Value.Assign(*L.KeptValue, bCopy);
      return;
    }
    TQXLVariant* Result = L.Expr ? L.Expr->GetValue(true) : nullptr;
    // A null result leaves Value cleared and keeps nothing.
    if (!Result) return;
    Value.Assign(*Result, bCopy);
    if (L.RowIndependent) {
      if (!L.KeptValue) L.KeptValue = std::make_unique<TQXLVariant>();
      // The kept value is always a copy, whatever bCopy says, so it outlives the expression's own
      // result.
      L.KeptValue->Assign(*Result, true);
      L.ValueKept = true;
    }
    return;
  }
  if (L.AO) {
    // A join side marked as giving NULL for the current row yields a cleared value without asking
    // the child.
    if ((FLeftAONull && L.AO == FLeftAO.get()) || (FRightAONull && L.AO == FRightAO.get())) return;
    L.AO->GetFieldValue(Value, L.FieldNo, bCopy, AccessToHidden);
    return;
  }
  // A dataset that is at both Eof and Bof has no current row, so the value stays cleared.
  if (L.Dataset->Eof() && L.Dataset->Bof()) return;
  L.Dataset->GetFieldValue(Value, L.FieldNo, UsesDirectFieldAccess());
}

TQXLAdvancedFieldType TQXLAOColumns::GetFieldType(std::int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw EQXLException(10376, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldCount()});
  return Link(FieldNo).FieldType;
}

std::int32_t TQXLAOColumns::GetFieldSize(std::int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw EQXLException(10377, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldCount()});
  return Link(FieldNo).FieldSize;
}

std::int32_t TQXLAOColumns::GetFieldPrecision(std::int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FieldCount())
    throw EQXLException(10378, "Invalid field number - FieldNo = %d, FieldCount = %d", {FieldNo, FieldCount()});
  return Link(FieldNo).FieldPrecision;
}

bool TQXLAOColumns::GetFieldDatsetAndFieldNo(std::int32_t FieldNo, TQXLDataSet*& SrcFieldDatset,
                                      std::int32_t& SrcFieldDatasetFieldNo) {
  std::vector<const bool*> NullSides;
  if (!ResolveFieldSource(FieldNo, SrcFieldDatset, SrcFieldDatasetFieldNo, NullSides)) return false;
  // A side that gives NULL for the current row has no field to read.
  return std::none_of(NullSides.begin(), NullSides.end(), [](const bool* Null) { return *Null; });
}

bool TQXLAOColumns::ResolveFieldSource(std::int32_t FieldNo, TQXLDataSet*& SrcFieldDatset,
                                       std::int32_t& SrcFieldDatasetFieldNo, std::vector<const bool*>& NullSides) {
  TQXLAOColumns* AO = this;
  std::int32_t No = FieldNo;
  // The walk goes down child links level by level. It gives up on an expression, a dataset not
  // read by its own field numbers, a link without a source or back to its own operator, or a
  // number out of range. On false, NullSides may already hold the flags of the levels it passed.
  for (;;) {
    if (No < 0 || No >= AO->FieldCount()) return false;
    const TQXLFieldLink& L = AO->Link(No);
    if (L.IsExpression) return false;
    if (L.Dataset) {
      // Only a dataset read by the table's own field numbers copies directly.
      if (!AO->UsesDirectFieldAccess()) return false;
      SrcFieldDatset = L.Dataset;
      SrcFieldDatasetFieldNo = L.FieldNo;
      return true;
    }
    if (!L.AO || L.AO == AO) return false;
    // The flag's address is kept, not its value, so the caller can test it again for each row.
    if (L.AO == AO->FLeftAO.get())
      NullSides.push_back(&AO->FLeftAONull);
    else if (L.AO == AO->FRightAO.get())
      NullSides.push_back(&AO->FRightAONull);
    No = L.FieldNo;
    AO = L.AO;
  }
}

void TQXLAOColumns::AddChildFieldLink(std::int32_t ChildFieldNo, bool SkipHidden) {
  // Only the left child is linked, and FLeftAO must be set. FieldLink raises 10306 for a number
  // outside the child's columns.
  TQXLAO& Child = *FLeftAO;
  const TQXLFieldLink& C = Child.FieldLink(ChildFieldNo);
  // A hidden child column is skipped only when the child has its own result fields.
  if (SkipHidden && C.IsHidden && Child.FHasSetResultFields) return;
  TQXLFieldLink& L = FFieldLinks.emplace_back();
  L.AO = &Child;
  L.FieldNo = ChildFieldNo;
  L.IsHidden = C.IsHidden;
  // The child's display name is used when the child set result fields and gave one; otherwise its
  // field name is used.
  L.FieldName = Child.FHasSetResultFields && !C.DisplayName.empty() ? C.DisplayName : C.FieldName;
  L.TakeTypeOf(C);
}

}  // namespace qxl
