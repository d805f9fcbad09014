// The batch move: the destination prepared and its key index chosen, each
// source record merged by key, for synchronising the destination records
// without a source record deleted, and everything put back at the end.
#include "engine/datasets/movers/QXLBatchMove.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLIndexDefConversion.h"
#include "engine/datasets/base/CopyDatasetFieldValue.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/Format.h"

namespace qxl {

namespace {

bool NameInList(const std::vector<std::string>& List, const std::string& Name) {
  for (const std::string& item : List)
    if (SameNameIgnoringCase(item, Name)) return true;
  return false;
}

// Every source field Dest has a field of the same name for.
void CopyFields(TDataSet& Source, TDataSet& Dest) {
  for (std::int32_t i = 0; i < Source.FieldCount(); ++i) {
    const TField& field = Source.Fields(i);
    if (field.FieldKind != fkData) continue;
    if (TField* target = Dest.FindField(field.FieldName)) CopyDatasetFieldValue(field, *target);
  }
}

std::int32_t Percent(std::int64_t Done, std::int64_t Total) {
  if (Total <= 0) return 100;
  return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(Done) / static_cast<double>(Total) * 100.0));
}

// What the move changes on the two datasets, put back in this order
// whatever happens: the after event, the destination's index choice and
// master, the controls, the indexes made for the move, the positions.
// Putting back cannot fail the move; what it could not restore stays.
class TBatchMoveScope {
public:
  TBatchMoveScope(TQXLTable& Dest, TQXLDataSet& Source) : FDest(Dest), FSource(Source) {
    Source.DisableControls();
    Dest.DisableControls();
    FSourceBookmark = Source.GetBookmark();
    FDestBookmark = Dest.GetBookmark();
    FIndexFieldNames = Dest.IndexFieldNames();
    FIndexName = Dest.IndexName();
    FMasterSource = Dest.MasterSource();
  }
  ~TBatchMoveScope() {
    QXLRunQuietly([this] {
      if (FBeforeDone) FDest.DoAfterOperation(TQXLTableOperation::BatchMove);
    });
    QXLRunQuietly([this] {
      if (!FIndexFieldNames.empty())
        FDest.SetIndexFieldNames(FIndexFieldNames);
      else
        FDest.SetIndexName(FIndexName);
    });
    QXLRunQuietly([this] { FDest.SetMasterSource(FMasterSource); });
    FSource.EnableControls();
    FDest.EnableControls();
    if (TQXLTable* sourceTable = FSource.AsTable()) {
      QXLRunQuietly([&] {
        if (FSourceIndexTaken) {
          if (!FSourceIndexFieldNames.empty())
            sourceTable->SetIndexFieldNames(FSourceIndexFieldNames);
          else
            sourceTable->SetIndexName(FSourceIndexName);
        }
      });
      if (!FSourceCreatedIndex.empty()) QXLRunQuietly([&] { sourceTable->DeleteIndex(FSourceCreatedIndex); });
    }
    if (!FDestCreatedIndex.empty()) QXLRunQuietly([this] { FDest.DeleteIndex(FDestCreatedIndex); });
    QXLRunQuietly([this] {
      if (!FSourceBookmark.empty() && FSource.Active() && FSource.BookmarkValid(FSourceBookmark))
        FSource.GotoBookmark(FSourceBookmark);
    });
    QXLRunQuietly([this] {
      if (!FDestBookmark.empty() && FDest.Active() && FDest.BookmarkValid(FDestBookmark))
        FDest.GotoBookmark(FDestBookmark);
    });
  }
  TBatchMoveScope(const TBatchMoveScope&) = delete;
  TBatchMoveScope& operator=(const TBatchMoveScope&) = delete;

  // The source's index choice is changed for the synchronisation.
  void TakeSourceIndex(TQXLTable& Source) {
    FSourceIndexName = Source.IndexName();
    FSourceIndexFieldNames = Source.IndexFieldNames();
    FSourceIndexTaken = true;
  }

  bool FBeforeDone = false;
  std::string FDestCreatedIndex;
  std::string FSourceCreatedIndex;

private:
  TQXLTable& FDest;
  TQXLDataSet& FSource;
  TBookmark FSourceBookmark, FDestBookmark;
  std::string FIndexFieldNames, FIndexName;
  TDataSource* FMasterSource = nullptr;
  std::string FSourceIndexName, FSourceIndexFieldNames;
  bool FSourceIndexTaken = false;
};

// The index definitions the destination will have: its own, or the
// source's when it is made anew.
const TIndexDef* FindIndexDef(const TIndexDefs& Defs, const std::string& Name) {
  for (std::int32_t i = 0; i < Defs.Count(); ++i)
    if (SameNameIgnoringCase(Defs[i].Name, Name)) return &Defs[i];
  return nullptr;
}

// The index that identifies equal records, before anything is changed.
void CheckKeyIndexNamed(TQXLTable& Dest, TQXLDataSet& Source, bool MakeDest, const std::string& DstIndexName) {
  if (DstIndexName.empty()) return;
  if (!MakeDest) Dest.UpdateIndexDefs();
  if (!FindIndexDef(MakeDest ? Source.IndexDefs() : Dest.IndexDefs(), DstIndexName))
    throw EQXLException(10325, "Cannot find index %s", {DstIndexName});
}

// The destination made from the source's dataset definitions.
void MakeDestLikeSource(TQXLTable& Dest, TQXLDataSet& Source) {
  Dest.Close();
  Dest.FieldDefs().Assign(Source.FieldDefs());
  Dest.IndexDefs().Assign(Source.IndexDefs());
  Dest.AdvFieldDefs().Clear();
  Dest.AdvIndexDefs().Clear();
  Dest.CreateTable();
}

// How a source record finds its equal in the destination.
struct TBatchKey {
  std::string Index;
  std::vector<std::string> Fields;
  const TIndexDef* Def = nullptr;  // nullptr: an index made for the move
};

// The named index, else the primary one, else one over every field both
// have (ascending and case-sensitive, made for the move when missing).
TBatchKey ChooseKey(TBatchMoveScope& Scope, TQXLTable& Dest, TQXLDataSet& Source, const std::string& DstIndexName) {
  TBatchKey key;
  Dest.UpdateIndexDefs();
  key.Index = DstIndexName;
  for (std::int32_t i = 0; key.Index.empty() && i < Dest.IndexDefs().Count(); ++i)
    if (Dest.IndexDefs()[i].Options.Contains(ixPrimary)) key.Index = Dest.IndexDefs()[i].Name;
  if (key.Index.empty()) {
    std::vector<std::string> fields, asc, cases;
    for (std::int32_t i = 0; i < Source.FieldCount(); ++i) {
      const TField& field = Source.Fields(i);
      if (field.FieldKind != fkData || !Dest.FindField(field.FieldName)) continue;
      fields.push_back(Dest.FindField(field.FieldName)->FieldName);
      asc.push_back("ASC");
      cases.push_back("CASE");
    }
    bool created = false;
    key.Index = Dest.FindOrCreateIndex(fields, asc, cases, created);
    if (created) Scope.FDestCreatedIndex = key.Index;
    key.Fields = fields;
  }
  Dest.SetIndexName(key.Index);
  return key;
}

// Where the move has got to, for the progress reported.
struct TBatchProgress {
  std::int64_t Done = 1;
  std::int64_t Total = 0;
};

// An insert that fails is skipped and counted; the first failure's text is
// kept for the error raised at the end.
struct TBatchSkips {
  std::int64_t Count = 0;
  std::string FirstFailure;
};

void InsertFromSource(TQXLTable& Dest, TQXLDataSet& Source, TBatchSkips& Skips) {
  try {
    Dest.Insert();
    CopyFields(Source, Dest);
    Dest.Post();
  } catch (const std::exception& error) {
    QXLRunQuietly([&Dest] { Dest.Cancel(); });
    if (Skips.Count++ == 0) Skips.FirstFailure = error.what();
  }
}

// The destination record equal to the current source record, changed as
// MoveType asks.
void ApplyToFound(TQXLTable& Dest, TQXLDataSet& Source, TQXLBatchMoveType MoveType) {
  if (MoveType == bmtAppendUpdate || MoveType == bmtUpdate || MoveType == bmtSynchronize) {
    Dest.Edit();
    TQXLScopeExit CancelOnFailure([&Dest] { Dest.Cancel(); });
    CopyFields(Source, Dest);
    Dest.Post();
    CancelOnFailure.Dismiss();
  } else if (MoveType == bmtDelete) {
    Dest.Delete();
  }
}

// Every source record merged into the destination; false when stopped.
bool MergeSourceRecords(TQXLTable& Dest, TQXLDataSet& Source, TQXLBatchMoveType MoveType, const TBatchKey& Key,
                        TBatchProgress& Progress, TBatchSkips& Skips) {
  for (; !Source.Eof(); Source.Next(), ++Progress.Done) {
    if (!Dest.DoOperationProgress(TQXLTableOperation::BatchMove, Percent(Progress.Done, Progress.Total)))
      return false;
    bool found = false;
    if (MoveType != bmtCopy) {
      Dest.SetKey();
      for (const std::string& name : Key.Fields)
        CopyDatasetFieldValue(Source.FieldByName(name), Dest.FieldByName(name));
      found = Dest.GotoKey();
    }
    if (found)
      ApplyToFound(Dest, Source, MoveType);
    else if (MoveType != bmtDelete && MoveType != bmtUpdate)
      InsertFromSource(Dest, Source, Skips);
  }
  return true;
}

// The source ordered as the destination's key, so that each destination
// record is looked for in it by key; a source that is not a table is
// searched by Locate instead.
TQXLTable* OrderSourceByKey(TBatchMoveScope& Scope, TQXLDataSet& Source, const TBatchKey& Key) {
  TQXLTable* sourceTable = Source.AsTable();
  if (!sourceTable) return nullptr;
  std::vector<std::string> directions, cases, descFields, caseInsFields;
  const bool descending = Key.Def && Key.Def->Options.Contains(ixDescending);
  const bool caseInsensitive = Key.Def && Key.Def->Options.Contains(ixCaseInsensitive);
  if (Key.Def) {
    SplitFieldList(descFields, Key.Def->DescFields);
    SplitFieldList(caseInsFields, Key.Def->CaseInsFields);
  }
  for (const std::string& name : Key.Fields) {
    directions.push_back(descending || NameInList(descFields, name) ? "DESC" : "ASC");
    cases.push_back(caseInsensitive || NameInList(caseInsFields, name) ? "NO_CASE" : "CASE");
  }
  Scope.TakeSourceIndex(*sourceTable);
  bool created = false;
  const std::string name = sourceTable->FindOrCreateIndex(Key.Fields, directions, cases, created);
  if (created) Scope.FSourceCreatedIndex = name;
  sourceTable->SetIndexName(name);
  return sourceTable;
}

// Every destination record without an equal in the source deleted.
void DeleteMissingFromDest(TBatchMoveScope& Scope, TQXLTable& Dest, TQXLDataSet& Source, const TBatchKey& Key,
                           TBatchProgress& Progress) {
  Dest.First();
  TQXLTable* sourceTable = OrderSourceByKey(Scope, Source, Key);
  std::string keyList;
  for (const std::string& name : Key.Fields) keyList += (keyList.empty() ? "" : ";") + name;
  while (!Dest.Eof()) {
    if (!Dest.DoOperationProgress(TQXLTableOperation::BatchMove, Percent(Progress.Done, Progress.Total))) break;
    ++Progress.Done;
    std::vector<Variant> key;
    for (const std::string& name : Key.Fields) key.push_back(Dest.FieldByName(name).AsVariant());
    const bool inSource = sourceTable ? sourceTable->FindKey(key) : Source.Locate(keyList, key, TLocateOptions{});
    if (inSource)
      Dest.Next();
    else
      Dest.Delete();
  }
}

}  // namespace

void BatchMove(TQXLTable& Dest, TQXLDataSet& Source, TQXLBatchMoveType MoveType, const std::string& DstIndexName) {
  TBatchMoveScope scope(Dest, Source);
  Dest.SetMasterSource(nullptr);
  Dest.SetIndexName("");
  Source.Open();

  const bool makeDest = MoveType == bmtCopy || !Dest.Exists();
  CheckKeyIndexNamed(Dest, Source, makeDest, DstIndexName);
  if (makeDest) MakeDestLikeSource(Dest, Source);
  Dest.Open();
  Source.First();

  // The key; not needed when the whole source is copied.
  TBatchKey key;
  if (MoveType != bmtCopy) key = ChooseKey(scope, Dest, Source, DstIndexName);
  if (key.Fields.empty()) {
    key.Def = FindIndexDef(Dest.IndexDefs(), key.Index);
    if (key.Def) SplitFieldList(key.Fields, key.Def->Fields);
  }

  TBatchProgress progress;
  progress.Total = Source.RecordCount();
  if (MoveType == bmtSynchronize) progress.Total += Dest.RecordCount();
  Dest.DoBeforeOperation(TQXLTableOperation::BatchMove);
  scope.FBeforeDone = true;

  TBatchSkips skips;
  const bool Continue = MergeSourceRecords(Dest, Source, MoveType, key, progress, skips);
  if (MoveType == bmtSynchronize && Continue && !key.Fields.empty())
    DeleteMissingFromDest(scope, Dest, Source, key, progress);

  if (skips.Count > 0)
    throw EQXLException(BatchMoveSkippedCode, "Batch move skipped %d record(s); the first failed with: %s",
                        {skips.Count, skips.FirstFailure});
}

}  // namespace qxl
