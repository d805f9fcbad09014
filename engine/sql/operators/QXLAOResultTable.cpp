// The result table an operator's row stream is copied into: its settings
// (INTO target, DISTINCT, TOP, order), its making and filling, and the links
// pointed at it afterwards.
#include "engine/sql/operators/QXLAOResultTable.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/dataset/QXLDirectAppend.h"
#include "engine/datasets/dataset/QXLKeptTemporaryTable.h"
#include "engine/datasets/dataset/QXLRecordUse.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/nodes/QXLSemicolonList.h"
#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/operators/QXLAODistinctRows.h"
#include "engine/sql/operators/QXLAONames.h"

namespace qxl {

namespace {

TQXLAdvancedFieldType StoredType(const TQXLFieldLink& L, bool StorageTypeOfAutoInc) {
  TQXLAdvancedFieldType Type = L.FieldType;
  if (Type == aftAutoInc)
    Type = aftInteger;
  else if (StorageTypeOfAutoInc && Type >= aftAutoInc && Type <= aftAutoIncCardinal)
    Type = BaseToAdvancedFieldType(AdvancedToBaseFieldType(Type));
  return Type;
}

void AddFieldDef(TQXLTable& Table, const std::string& Name, const TQXLFieldLink& L, bool StorageTypeOfAutoInc) {
  TQXLAdvFieldDef& Def = Table.AdvFieldDefs().Add(Name, StoredType(L, StorageTypeOfAutoInc), L.FieldSize, false,
                                                  L.BLOBCompressionAlgorithm, L.BLOBCompressionMode);
  Def.BLOBBlockSize = L.BLOBBlockSize;
}

// Whether the names are short ASCII names that differ without regard to
// case (which is how the stored and the shown names are told apart); a
// wide list is not compared here and counts as not.
bool DistinctPlainNames(const std::vector<const std::string*>& Names) {
  constexpr std::size_t MostCompared = 64;
  if (Names.size() > MostCompared) return false;
  const auto Plain = [](const std::string& Name) {
    if (Name.size() > kMaxShortStringLength) return false;
    for (const char C : Name)
      if (static_cast<unsigned char>(C) >= 0x80) return false;
    return true;
  };
  for (std::size_t k = 0; k < Names.size(); ++k) {
    if (!Plain(*Names[k])) return false;
    for (std::size_t j = 0; j < k; ++j)
      if (SameNameIgnoringAsciiCase(*Names[k], *Names[j])) return false;
  }
  return true;
}

}  // namespace

TQXLAOResultTable::TQXLAOResultTable() = default;

TQXLAOResultTable::~TQXLAOResultTable() {
  FFilterExpr.reset();
  DropResultTable();
}

void TQXLAOResultTable::ReleaseResultTable() noexcept {
  if (!FKept || FLayoutKey.empty() || !FResultTableCreated || !FResultDataset || !FResultDataset->Temporary()) {
    DropResultTable();
    return;
  }
  try {
    TQXLTable& Table = *FResultDataset;
    // An index made on the result afterwards (an order asked of it) gives
    // another table: that one goes.
    TQXLCursor* Cursor = Table.Handle();
    const TQXLIndexDefs* Indexes = Cursor ? Cursor->GetIndexDefs() : nullptr;
    if (Indexes && Indexes->Count() == 0 && KeepResultTableOpen()) return;
    if (Indexes && Indexes->Count() == 0) {
      Table.Close();
      Table.EmptyTable();
      FKept->Keep(Table.SessionName(), Table.TableName(), FLayoutKey);
      FResultTableCreated = false;
      return;
    }
  } catch (...) {
    // A table that cannot be emptied is dropped.
  }
  DropResultTable();
}

bool TQXLAOResultTable::KeepResultTableOpen() {
  // Only a table that is its own projection opens as the next run wants
  // it; one with BLOB columns is closed, so that no stream of its cursor
  // outlives the run.
  TQXLTable& Table = *FResultDataset;
  TQXLCursor* Cursor = Table.Handle();
  TQXLTableData* Data = Cursor ? Cursor->TableData() : nullptr;
  if (!FStoresShownColumns || !Data || !Table.Active() || Table.State() != dsBrowse || !Cursor->FieldDefs()) return false;
  for (std::int32_t i = 0; i < Cursor->FieldDefs()->Count(); ++i)
    if (IsBlobBaseFieldType(Cursor->FieldDefs()->GetDef(i)->BaseFieldType)) return false;
  Data->EmptyTable(Cursor);
  // What the query component set on the cursor it showed goes with its rows.
  Cursor->DeactivateFilters();
  Cursor->SetFilterRecord(nullptr);
  Cursor->SetFilterDataset(nullptr);
  Cursor->ResetRange();
  Cursor->MarkReadOnly(false);
  Table.First();
  FKept->KeepOpen(std::move(FResultDataset), FLayoutKey);
  FResultTableCreated = false;
  return true;
}

void TQXLAOResultTable::DropResultTable() noexcept {
  if (!FResultDataset) return;
  try {
    FResultDataset->Close();
  } catch (...) {
  }
  if (!FResultTableCreated || !FResultDataset->Temporary()) return;
  FResultTableCreated = false;
  try {
    FResultDataset->DeleteTable();
  } catch (...) {
    // The temporary database forgets the table with the process at the latest.
  }
}

// ---- Settings ------------------------------------------------------------------

void TQXLAOResultTable::SetResultTable(bool InMemory, bool Immediate, const std::string& TableName,
                            const std::string& DatabaseName) {
  FResultInMemory = InMemory;
  FResultImmediate = Immediate;
  FResultTableName = TableName;
  FResultDatabaseName = DatabaseName;
}

void TQXLAOResultTable::ApplyDistinct(const std::string& DistinctFields) {
  std::vector<std::string> Parts;
  SplitSemicolonList(Parts, DistinctFields);
  FDistinctApplied = !Parts.empty();
  if (FDistinctApplied) {
    FDistinctFields = DistinctFields;
    FDistinctFieldCount = static_cast<std::int32_t>(Parts.size());
    FDistinctFieldsMap = DistinctFieldNos(Parts);
  }
  if (!PushesDistinctToChildren()) return;
  for (TQXLAO* Child : {FLeftAO.get(), FRightAO.get()}) {
    if (!Child || Child->FIsAOTable) continue;
    std::string Names;
    for (const TQXLFieldLink& L : FFieldLinks) {
      if (L.IsHidden || L.IsExpression || L.AO != Child) continue;
      if (!Names.empty()) Names += ';';
      Names += Child->GetFieldNameByColumnNo(L.FieldNo);
    }
    if (!Names.empty()) Child->ApplyDistinct(Names);
  }
}

std::vector<std::int32_t> TQXLAOResultTable::DistinctFieldNos(const std::vector<std::string>& Names) {
  // A result column may share its name with a hidden source column (an
  // alias "AS col0" over a table with a column col0): the visible one is
  // what DISTINCT compares. Else the first column of that name.
  std::unordered_map<std::string, std::int32_t> Visible, Any;
  for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k) {
    const std::int32_t No = FResultFieldsOrder[k];
    if (!FieldLink(No).IsHidden) Visible.emplace(UpperCaseName(FieldLink(No).FieldName), No);
  }
  for (std::int32_t i = 0; i < FieldCount(); ++i) Any.emplace(UpperCaseName(FieldLink(i).FieldName), i);
  std::vector<std::int32_t> Numbers;
  Numbers.reserve(Names.size());
  for (const std::string& Name : Names) {
    ++FNameLookups;
    const std::string Key = UpperCaseName(Name);
    const auto InVisible = Visible.find(Key);
    const auto InAny = Any.find(Key);
    Numbers.push_back(InVisible != Visible.end() ? InVisible->second : InAny != Any.end() ? InAny->second : 0);
  }
  return Numbers;
}

void TQXLAOResultTable::SetTopRowCount(std::int64_t FirstRowNo, std::int64_t TopRowCount) {
  // DISTINCT and an order of its own leave the pair to the TOP operator above.
  if (FDistinctApplied || !FResultIndexFieldsList.empty()) return;
  FTopRowCount = TopRowCount;
  FFirstRowNo = FirstRowNo < 0 ? 1 : FirstRowNo;
}

void TQXLAOResultTable::SetIndex(const std::string& IndexFieldNames, const std::string& DescFields,
                      const std::string& CaseInsensitiveFields) {
  ClearResultIndex();
  std::vector<std::string> Desc, CaseIns;
  SplitSemicolonList(FResultIndexFieldsList, IndexFieldNames);
  SplitSemicolonList(Desc, DescFields);
  SplitSemicolonList(CaseIns, CaseInsensitiveFields);
  const auto Holds = [](const std::vector<std::string>& List, const std::string& Name) {
    for (const std::string& Item : List)
      if (Item == Name) return true;
    return false;
  };
  for (const std::string& Name : FResultIndexFieldsList) {
    FResultIndexAscDescFieldsList.push_back(Holds(Desc, Name) ? "DESC" : "ASC");
    FResultIndexCaseInsFieldsList.push_back(Holds(CaseIns, Name) ? "NO_CASE" : "CASE");
  }
  if (FDistinctApplied) ApplyDistinct(FDistinctFields);
}

void TQXLAOResultTable::ClearResultIndex() {
  FResultIndexFieldsList.clear();
  FResultIndexAscDescFieldsList.clear();
  FResultIndexCaseInsFieldsList.clear();
}

// ---- Filling -------------------------------------------------------------------

void TQXLAOResultTable::Materialize() {
  if (FIsMaterialized) return;
  std::vector<std::string> FieldNames, DisplayNames;
  try {
    CreateResultTable(FieldNames, DisplayNames);
    FillResultTable();
    FinishResultTable(FieldNames, DisplayNames);
  } catch (...) {
    // A failed query leaves no temporary table behind.
    DropResultTable();
    throw;
  }
}

void TQXLAOResultTable::CreateResultTable(std::vector<std::string>& FieldNames,
                                          std::vector<std::string>& DisplayNames) {
  TQXLTable& Table = *FResultDataset;
  Table.Close();
  Table.FieldDefs().Clear();
  Table.IndexDefs().Clear();
  Table.AdvFieldDefs().Clear();
  Table.AdvIndexDefs().Clear();
  const bool Ordered = FResultFieldsOrder.ItemCount() > 0;
  if (Ordered) {
    // The rows go to a temporary table unless this root writes straight
    // into its SELECT INTO target; the cursor command copies them.
    if (!(FIsRootAO && FResultImmediate)) {
      FResultTableName.clear();
      FResultDatabaseName.clear();
    }
    for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k) {
      const std::int32_t No = FResultFieldsOrder[k];
      const TQXLFieldLink& L = Link(No);
      if (L.IsHidden) throw EQXLException(10312, HiddenFieldText(No));
      if (L.DisplayName.empty()) continue;
      FieldNames.push_back(L.FieldName);
      DisplayNames.push_back(L.DisplayName);
    }
  } else {
    for (const TQXLFieldLink& L : FFieldLinks) {
      if (L.IsHidden) continue;
      FieldNames.push_back(L.FieldName);
      DisplayNames.emplace_back();
    }
  }
  const bool IndexBeforeCreate = FTopRowCount >= 0 && !FResultIndexFieldsList.empty();
  ChooseStoredColumns(Ordered);
  // Only a temporary table without indexes is kept from one run to the next.
  FLayoutKey.clear();
  if (FKept && FResultTableName.empty() && !FDistinctApplied && !IndexBeforeCreate) {
    FLayoutKey = LayoutKey(!Ordered);
    if (OpenKeptTable()) return;
  }
  for (std::size_t k = 0; k < FStoredLinks.size(); ++k)
    AddFieldDef(Table, FStoredNames[k], Link(FStoredLinks[k]), !Ordered);
  if (IndexBeforeCreate) Table.SetIndexName(AddResultIndex(true));
  if (!FResultTableName.empty()) {
    Table.SetDatabaseName(FResultDatabaseName);
    if (FResultInMemory) Table.SetInMemory(true);
    Table.SetTableName(FResultTableName);
    Table.SetTemporary(false);
  } else {
    Table.SetTemporary(true);
    Table.SetInMemory(false);
    Table.DisableTempFiles = FDisableTempFiles;
    do Table.SetTableName(UniqueNameWithGuid("TEMPORARY_TABLE_"));
    while (Table.Exists());
  }
  if (FDistinctApplied)
    Table.AdvIndexDefs().Add(UniqueNameWithGuid("TEMPORARY_INDEX_"), FDistinctFields, TIndexOptions{ixUnique});
  FResultTableCreated = true;
  Table.CreateTable();
  Table.Open();
}

void TQXLAOResultTable::ChooseStoredColumns(bool Ordered) {
  FStoredLinks.clear();
  FStoredNames.clear();
  FStoresShownColumns = Ordered && ShownColumnsCanBeStored();
  if (!FStoresShownColumns) {
    for (std::int32_t i = 0; i < FieldCount(); ++i) {
      if (Link(i).IsHidden) continue;
      FStoredLinks.push_back(i);
      FStoredNames.push_back(Link(i).FieldName);
    }
    return;
  }
  std::vector<const std::string*> Shown;
  for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k)
    Shown.push_back(&Link(FResultFieldsOrder[k]).DisplayName);
  if (DistinctPlainNames(Shown)) {
    for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k) {
      FStoredLinks.push_back(FResultFieldsOrder[k]);
      FStoredNames.push_back(Link(FResultFieldsOrder[k]).DisplayName);
    }
    return;
  }
  // The names a projection would show, chosen as the cursor chooses them;
  // names that meet once cut to length leave the columns to the projection.
  const std::size_t Count = static_cast<std::size_t>(FResultFieldsOrder.ItemCount());
  TQXLUniqueNames Names;
  std::unordered_set<std::string> Keys;
  for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k) {
    const std::int32_t No = FResultFieldsOrder[k];
    std::string Name = CutToAnsiLength(Names.Choose(Link(No).DisplayName, Count));
    Names.Take(Name);
    if (!Keys.insert(NameKeyIgnoringCase(Name)).second) return ChooseStoredColumns(false);
    FStoredLinks.push_back(No);
    FStoredNames.push_back(std::move(Name));
  }
}

bool TQXLAOResultTable::ShownColumnsCanBeStored() const {
  // Only the root's temporary table shows its columns through nothing but
  // its cursor; an order or DISTINCT names the columns by their own names,
  // and a column shown twice would be stored twice.
  if (!FIsRootAO || !FHasSetResultFields || !FResultTableName.empty() || FDistinctApplied ||
      !FResultIndexFieldsList.empty())
    return false;
  std::vector<bool> Seen(static_cast<std::size_t>(FieldCount()));
  for (std::int32_t k = 0; k < FResultFieldsOrder.ItemCount(); ++k) {
    const std::int32_t No = FResultFieldsOrder[k];
    if (FieldLink(No).DisplayName.empty() || Seen[static_cast<std::size_t>(No)]) return false;
    Seen[static_cast<std::size_t>(No)] = true;
  }
  // Links whose own names meet make a table that cannot be created; that
  // failure is left to the table of every link.
  std::vector<const std::string*> Own;
  for (const TQXLFieldLink& L : FFieldLinks)
    if (!L.IsHidden) Own.push_back(&L.FieldName);
  return DistinctPlainNames(Own);
}

std::string TQXLAOResultTable::LayoutKey(bool StorageTypeOfAutoInc) const {
  // Every setting the created table's columns take from the links, in
  // their order; the temporary files' setting changes where rows go.
  std::string Key = FDisableTempFiles ? "1" : "0";
  for (std::size_t k = 0; k < FStoredLinks.size(); ++k) {
    const TQXLFieldLink& L = FieldLink(FStoredLinks[k]);
    Key += '\x1e';
    Key += FStoredNames[k];
    for (const std::int64_t Value :
         {static_cast<std::int64_t>(StoredType(L, StorageTypeOfAutoInc)), static_cast<std::int64_t>(L.FieldSize),
          static_cast<std::int64_t>(L.BLOBCompressionAlgorithm), static_cast<std::int64_t>(L.BLOBCompressionMode),
          static_cast<std::int64_t>(L.BLOBBlockSize)}) {
      Key += '\x1f';
      Key += std::to_string(Value);
    }
  }
  return Key;
}

bool TQXLAOResultTable::OpenKeptTable() {
  if (std::unique_ptr<TQXLTable> Open = FKept->TakeOpen(FResultDataset->SessionName(), FLayoutKey)) {
    FResultDataset = std::move(Open);
    FResultTableCreated = true;
    return true;
  }
  TQXLTable& Table = *FResultDataset;
  const std::optional<std::string> Name = FKept->Take(Table.SessionName(), FLayoutKey);
  if (!Name) return false;
  Table.SetTemporary(true);
  Table.SetInMemory(false);
  Table.DisableTempFiles = FDisableTempFiles;
  Table.SetTableName(*Name);
  FResultTableCreated = true;
  try {
    Table.Open();
    return true;
  } catch (...) {
    // A kept table that went with its temporary database is made anew.
  }
  DropResultTable();
  FResultTableCreated = false;
  return false;
}

// The DISTINCT columns' values of the rows a fill stored so far, to pass
// over a row that repeats one of them. Rows that are not adjacent can repeat
// too; the temporary table's unique index does not refuse them, so the
// values seen are kept here. Where repeats are adjacent, the last row's
// values are enough.
class TQXLAOResultTable::TStoredRowValues {
public:
  explicit TStoredRowValues(bool Adjacent) : FAdjacent(Adjacent) {}
  // Where the current row's values are read into, Count of them.
  std::vector<TQXLVariant>& Values(std::size_t Count) {
    FValues.resize(Count);
    return FValues;
  }
  // Whether the values read repeat a row before; when not, they are kept
  // (a row kept by the ordered set takes its values along).
  bool Repeated() {
    const bool Repeats = FAdjacent ? SameAsLast() : !FSeen.Insert(FValues);
    if (FAdjacent && !Repeats) std::swap(FValues, FLast);
    return Repeats;
  }

private:
  bool SameAsLast() const {
    if (FLast.empty()) return false;
    for (std::size_t k = 0; k < FValues.size(); ++k) {
      const TQXLCompareResult R = FValues[k].Compare(FLast[k], false, false, false);
      if (R != cmprEqual && R != cmprBothNull) return false;
    }
    return true;
  }

  const bool FAdjacent;
  TQXLAODistinctRows FSeen;
  std::vector<TQXLVariant> FValues, FLast;
};

void TQXLAOResultTable::FillResultTable() {
  if (!FDistinctApplied) FDistinctFieldCount = 0;
  // An input none of whose columns is read is not walked: its rows are counted.
  const std::int64_t Unread = UnreadInputRows();
  if (Unread >= 0) {
    ResolveStoredSources();
    FillRowsOfUnreadInput(Unread);
    // A TOP is applied once.
    FTopRowCount = -1;
    return;
  }
  FillRowsOfInput();
}

void TQXLAOResultTable::FillRowsOfInput() {
  TQXLTable& Table = *FResultDataset;
  TStoredRowValues Stored(FDistinctFieldCount > 0 && RepeatsAreAdjacent());
  std::int64_t StoredCount = 0;
  First();
  // After First: an input may still set itself up when first read.
  ResolveStoredSources();
  // Nothing reads the temporary table while it fills: its rows go straight
  // to its cursor.
  std::optional<TQXLDirectAppend> Appender;
  if (Table.Temporary() && TQXLDirectAppend::Suits(Table)) Appender.emplace(Table);
  for (std::int64_t j = 1; !GetEof(); ++j) {
    if (FTopRowCount >= 0 && StoredCount >= FTopRowCount) break;
    if (!PassedOver(j, Stored) && StoreRow(Appender ? &*Appender : nullptr)) ++StoredCount;
    Next();
  }
  if (Appender) Appender->Finish();
  // A TOP is applied once.
  if (FTopRowCount >= 0) FTopRowCount = -1;
}

bool TQXLAOResultTable::PassedOver(std::int64_t RowNo, TStoredRowValues& Stored) {
  // Rows before the first row count by their position in the input.
  if (FFirstRowNo >= 0 && RowNo < FFirstRowNo) return true;
  if (FFilterExpr && !TestsFilterWhileStreaming() && !FFilterExpr->GetResult()) return true;
  if (FDistinctFieldCount <= 0) return false;
  std::vector<TQXLVariant>& Values = Stored.Values(static_cast<std::size_t>(FDistinctFieldCount));
  for (std::int32_t k = 0; k < FDistinctFieldCount; ++k)
    GetFieldValue(Values[static_cast<std::size_t>(k)], FDistinctFieldsMap[static_cast<std::size_t>(k)], true, true);
  return Stored.Repeated();
}

bool TQXLAOResultTable::StoreRow(TQXLDirectAppend* Appender) {
  TQXLTable& Table = *FResultDataset;
  std::uint8_t* const Record = Appender ? Appender->NewRecord() : nullptr;
  if (!Appender) Table.Append();
  CopyRowValues(Record);
  bool Accepted = true;
  if (FDistinctFieldCount > 0 && Table.Handle())
    Accepted = Table.Handle()->CheckRecordConstraints(Appender ? Record : Table.ActiveBuffer(), true);
  if (Accepted) {
    if (Appender)
      Appender->Post();
    else
      Table.Post();
  } else if (Appender) {
    Appender->Cancel();
  } else {
    Table.Cancel();
  }
  return Accepted;
}

void TQXLAOResultTable::ResolveStoredSources() {
  FStoredSources.assign(FStoredLinks.size(), TStoredSource{});
  FSourceOrigins.clear();
  FStoredNullSides.clear();
  for (std::size_t k = 0; k < FStoredLinks.size(); ++k) {
    TStoredSource& Source = FStoredSources[k];
    const TQXLFieldLink& L = FieldLink(FStoredLinks[k]);
    const auto Begin = static_cast<std::uint32_t>(FStoredNullSides.size());
    if (L.IsHidden || L.IsExpression ||
        !ResolveFieldSource(FStoredLinks[k], Source.Dataset, Source.FieldNo, FStoredNullSides) || !Source.Dataset) {
      Source.Dataset = nullptr;
      FStoredNullSides.resize(Begin);
      continue;
    }
    Source.Origin = TakeOrigin(Source.Dataset, Begin);
    Source.AsBytes = Source.Dataset->FieldBytesCopy(Source.FieldNo, true, static_cast<std::int32_t>(k),
                                                    *FResultDataset, Source.Bytes);
  }
}

std::uint32_t TQXLAOResultTable::TakeOrigin(TQXLDataSet* Dataset, std::uint32_t NullSidesBegin) {
  // The null sides just found, from NullSidesBegin on: an origin with the
  // same dataset and sides takes them.
  const auto Begin = FStoredNullSides.begin() + NullSidesBegin;
  for (std::size_t o = 0; o < FSourceOrigins.size(); ++o) {
    const TSourceOrigin& Known = FSourceOrigins[o];
    if (Known.Dataset == Dataset &&
        std::equal(FStoredNullSides.begin() + Known.NullSidesBegin, FStoredNullSides.begin() + Known.NullSidesEnd,
                   Begin, FStoredNullSides.end())) {
      FStoredNullSides.resize(NullSidesBegin);
      return static_cast<std::uint32_t>(o);
    }
  }
  TSourceOrigin& Origin = FSourceOrigins.emplace_back();
  Origin.Dataset = Dataset;
  Origin.NullSidesBegin = NullSidesBegin;
  Origin.NullSidesEnd = static_cast<std::uint32_t>(FStoredNullSides.size());
  return static_cast<std::uint32_t>(FSourceOrigins.size() - 1);
}

void TQXLAOResultTable::FindOrigin(TSourceOrigin& Origin) {
  Origin.Step = FCopyStep;
  bool Direct = !(Origin.Dataset->Eof() && Origin.Dataset->Bof());
  for (std::uint32_t j = Origin.NullSidesBegin; Direct && j < Origin.NullSidesEnd; ++j) Direct = !*FStoredNullSides[j];
  Origin.Direct = Direct;
  Origin.Record = Direct ? Origin.Dataset->ActiveBuffer() : nullptr;
}

void TQXLAOResultTable::CopyRowValues(std::uint8_t* OwnRecord) {
  // A column whose source field was found before the rows is copied from it
  // as its bytes; the others (expressions, hidden columns, a join side with
  // no partner for this row) are read through GetFieldValue.
  TQXLDataSet& Target = *FResultDataset;
  std::uint8_t* const TargetRecord = OwnRecord ? OwnRecord : Target.ActiveBuffer();
  ++FCopyStep;
  for (std::size_t k = 0; k < FStoredSources.size(); ++k) {
    const TStoredSource& Source = FStoredSources[k];
    TSourceOrigin* Origin = Source.Dataset ? &FSourceOrigins[Source.Origin] : nullptr;
    if (Origin && Origin->Step != FCopyStep) FindOrigin(*Origin);
    const bool Direct = Origin && Origin->Direct;
    const std::uint8_t* const Record = Direct && Source.AsBytes ? Origin->Record : nullptr;
    if (Record && TargetRecord) {
      Source.Bytes.Apply(Record, TargetRecord);
      continue;
    }
    // What follows may run any code: the origins are looked at again.
    ++FCopyStep;
    const auto DestNo = static_cast<std::int32_t>(k);
    if (Direct) {
      Source.Dataset->CopyFieldValue(Source.FieldNo, true, DestNo, Target, OwnRecord);
      continue;
    }
    GetFieldValue(FValue, FStoredLinks[k], false, true);
    if (OwnRecord)
      Target.Handle()->SetFieldValue(FValue, DestNo, false, OwnRecord);
    else
      Target.SetFieldValue(FValue, DestNo, false);
    FValue.Clear();
  }
}

void TQXLAOResultTable::FillRowsOfUnreadInput(std::int64_t InputRows) {
  // Rows before the first row count by their position in the input.
  std::int64_t Rows = FFirstRowNo > 1 ? std::max<std::int64_t>(InputRows - (FFirstRowNo - 1), 0) : InputRows;
  if (FTopRowCount >= 0) Rows = std::min(Rows, FTopRowCount);
  if (Rows == 0) return;
  TQXLTable& Table = *FResultDataset;
  // Every row holds the same values: the first is stored and the table
  // counts it once per row, so that the result costs the same at any size.
  Table.Append();
  CopyRowValues();
  Table.Post();
  TQXLCursor* Cursor = Table.Handle();
  TQXLTableData* Data = Cursor ? Cursor->TableData() : nullptr;
  if (Data && Data->RepeatLastRecord(Cursor, Rows - 1)) {
    // The dataset saw one row; it reads the table again from its start.
    Table.First();
    return;
  }
  for (std::int64_t j = 1; j < Rows; ++j) {
    Table.Append();
    CopyRowValues();
    Table.Post();
  }
}

void TQXLAOResultTable::FinishResultTable(std::vector<std::string>& FieldNames,
                                          std::vector<std::string>& DisplayNames) {
  TQXLTable& Table = *FResultDataset;
  if (!FResultIndexFieldsList.empty() && Table.IndexName().empty() && !FDistinctApplied) {
    // The order may name columns by their display names. A wide list
    // finds its field names by key rather than by a scan per column.
    std::unordered_set<std::string> FieldNameKeys;
    for (const std::string& Name : FieldNames) FieldNameKeys.insert(UpperCaseName(Name));
    for (std::size_t k = 0; k < DisplayNames.size(); ++k) {
      if (FieldNameKeys.contains(UpperCaseName(DisplayNames[k]))) continue;
      for (std::string& Entry : FResultIndexFieldsList)
        if (SameName(Entry, DisplayNames[k])) Entry = UpperCaseName(FieldNames[k]);
    }
    Table.SetIndexName(AddResultIndex(false));
  }
  // A table that stores the shown columns under their shown names is its
  // own projection: its dataset is not opened a second time.
  if (!FStoresShownColumns) Table.ApplyProjection(FieldNames, DisplayNames);

  // The links now read the result table: by the table's own field number,
  // or by the visible number where values are not read directly.
  const auto Repoint = [&](TQXLFieldLink& L, std::int32_t FieldNo) {
    L.AO = nullptr;
    L.Expr.reset();
    L.IsExpression = false;
    L.IsAggregate = false;
    L.Dataset = &Table;
    L.FieldNo = FieldNo;
  };
  if (FStoresShownColumns) {
    for (std::size_t k = 0; k < FStoredLinks.size(); ++k) Repoint(Link(FStoredLinks[k]), static_cast<std::int32_t>(k));
    // A column the result does not show is not stored: its link reads nothing.
    for (TQXLFieldLink& L : FFieldLinks)
      if (L.AO || L.Expr) {
        L.AO = nullptr;
        L.Expr.reset();
        L.IsExpression = false;
        L.Dataset = nullptr;
      }
  } else if (FHasSetResultFields && FIsRootAO && FResultFieldsOrder.ItemCount() > 0 && !UsesDirectFieldAccess()) {
    for (std::int32_t j = 0; j < FResultFieldsOrder.ItemCount(); ++j) {
      const std::int32_t No = FResultFieldsOrder[j];
      if (Link(No).IsHidden) throw EQXLException(10314, HiddenFieldText(No));
      Repoint(Link(No), j);
    }
  } else {
    std::int32_t Position = 0;
    for (TQXLFieldLink& L : FFieldLinks)
      if (!L.IsHidden) Repoint(L, Position++);
  }
  // Hidden links lose the children they came from.
  for (TQXLFieldLink& L : FFieldLinks)
    if (L.IsHidden && !L.Dataset) {
      L.AO = nullptr;
      L.Expr.reset();
    }
  FIsMaterialized = true;
  ReleaseChildren();
}

void TQXLAOResultTable::ReleaseChildren() {
  FLeftAO.reset();
  FRightAO.reset();
}

std::string TQXLAOResultTable::AddResultIndex(bool BeforeCreate) {
  std::string Fields, DescFields, CaseInsFields;
  const auto Join = [](std::string& To, const std::string& Name) {
    if (!To.empty()) To += ';';
    To += Name;
  };
  for (std::size_t k = 0; k < FResultIndexFieldsList.size(); ++k) {
    const std::string& Name = FResultIndexFieldsList[k];
    Fields += (k > 0 ? ";" : "") + Name;
    if (FResultIndexAscDescFieldsList[k] == "DESC") Join(DescFields, Name);
    if (FResultIndexCaseInsFieldsList[k] == "NO_CASE") Join(CaseInsFields, Name);
  }
  const std::string IndexName = UniqueNameWithGuid("TEMPORARY_INDEX_");
  if (BeforeCreate)
    FResultDataset->AdvIndexDefs().Add(IndexName, Fields, TIndexOptions{}, false, DescFields, CaseInsFields);
  else
    FResultDataset->AddIndex(IndexName, Fields, TIndexOptions{}, DescFields, CaseInsFields);
  return IndexName;
}

void TQXLAOResultTable::ApplyResultIndex(bool FreeLists) {
  if (!FResultDataset) throw EQXLException(10308, "Nil pointer occured");
  TQXLTable& Table = *FResultDataset;
  if (!FResultIndexFieldsList.empty() && Table.IndexName().empty() && Table.IndexFieldNames().empty()) {
    bool Created = false;
    Table.SetIndexName(Table.FindOrCreateIndex(FResultIndexFieldsList, FResultIndexAscDescFieldsList,
                                               FResultIndexCaseInsFieldsList, Created));
  }
  if (FreeLists) ClearResultIndex();
}

}  // namespace qxl
