/*
 * Keeps the table's index definitions in FIndexDefs and opens index objects from the factory only
 * when needed, by object ID, into FOpenIndexList, where they are reused until closed. Building
 * goes from CreateIndex to InternalCreateIndex: a short-lived index object builds the index, and
 * the storage facts it writes are copied back into the listed definition. If the build throws,
 * that definition is removed. Record changes go to every listed index in list order and raise each
 * definition's TableState. SynchronizeTemporaryIndexes compares that counter with the record
 * manager's state to find temporary indexes that lag. Loading, replacing, building, dropping and
 * renaming move the table's definitions stamp.
 */
#include "engine/core/abstract/QXLIndexManager.h"

#include <algorithm>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLRecordManager.h"
#include "engine/core/abstract/QXLTableData.h"

namespace qxl {

void TQXLIndex::CreateIndex(TQXLCursor*, TQXLIndexDef& aIndexDef) {
  // An implementation writes into aIndexDef after this base call, so the index's own definition
  // must not be replaced and freed here, or that reference would dangle.
  if (&aIndexDef == FIndexDef.get()) return;
  auto copy = std::make_unique<TQXLIndexDef>();
  copy->Assign(aIndexDef);
  FIndexDef = std::move(copy);
}

void TQXLIndex::OpenIndex(const TQXLIndexDef& aIndexDef) {
  auto copy = std::make_unique<TQXLIndexDef>();
  copy->Assign(aIndexDef);
  FIndexDef = std::move(copy);
}

// With no table data the table page manager is null, and every call that reaches FTableData must
// not be made.
TQXLBaseIndexManager::TQXLBaseIndexManager(TQXLTableData* aTableData, TQXLBasePageManager* TempPageManager,
                                           TQXLIndexFactory* IndexFactory)
    : FTableData(aTableData),
      FPageManager(aTableData ? aTableData->PageManager() : nullptr),
      FTemporaryPageManager(TempPageManager),
      FIndexFactory(IndexFactory) {}

TQXLBaseIndexManager::~TQXLBaseIndexManager() = default;

void TQXLBaseIndexManager::DefinitionsChanged() {
  if (FTableData) FTableData->DefinitionsChanged();
}

void TQXLBaseIndexManager::LoadMetadata(TQXLStream& Stream) {
  DefinitionsChanged();
  FIndexDefs.LoadFromStream(Stream);
}

void TQXLBaseIndexManager::SaveMetadata(TQXLStream& Stream) const { FIndexDefs.SaveToStream(Stream); }

void TQXLBaseIndexManager::CreateIndexDefs(const TQXLIndexDefs& aIndexDefs) {
  DefinitionsChanged();
  FIndexDefs.Assign(aIndexDefs);
}

void TQXLBaseIndexManager::ReplaceStoredIndexDefs(TQXLStream& Stream) {
  DefinitionsChanged();
  TQXLIndexDefs Stored;
  Stored.LoadFromStream(Stream);
  // This closes the index objects of stored definitions, and of objects that have no definition
  // yet, before their definitions go; temporary indexes stay open.
  std::erase_if(FOpenIndexList, [](const std::unique_ptr<TQXLIndex>& index) {
    return !index->IndexDef() || !index->IndexDef()->Temporary;
  });
  // Walks backwards so that each Delete shifts only entries already visited.
  for (std::int32_t i = FIndexDefs.Count() - 1; i >= 0; --i)
    if (!FIndexDefs.GetIndexDef(i)->Temporary) FIndexDefs.Delete(i);
  // The stored definitions from the stream are appended after the temporary ones that remain.
  for (std::int32_t i = 0; i < Stored.Count(); ++i) FIndexDefs.AddCreated()->Assign(*Stored.GetIndexDef(i));
}

TQXLBasePageManager* TQXLBaseIndexManager::GetPageManager(const TQXLIndex& Index) const {
  // Only temporary indexes live in the temporary page cache; an index with no definition yet uses
  // the table's.
  return Index.IndexDef() && Index.IndexDef()->Temporary ? FTemporaryPageManager : FPageManager;
}

std::int32_t TQXLBaseIndexManager::FindIndex(const TQXLNameList& FieldNames, const TQXLNameList& AscDescList,
                                             const TQXLNameList& CaseSensitivityList, std::int32_t SessionID,
                                             const TQXLFieldDefs* FieldDefs) const {
  return FIndexDefs.FindIndex(&FieldNames, &AscDescList, &CaseSensitivityList, SessionID, FieldDefs);
}

bool TQXLBaseIndexManager::IsIndexExists(const TQXLNameList& FieldNames, const TQXLNameList& AscDescList,
                                         const TQXLNameList& CaseSensitivityList, std::int32_t SessionID,
                                         const TQXLFieldDefs* FieldDefs) const {
  return FindIndex(FieldNames, AscDescList, CaseSensitivityList, SessionID, FieldDefs) != -1;
}

std::int32_t TQXLBaseIndexManager::RecordManagerTableState() const {
  // Yields 0 when there is no table data or no record manager.
  TQXLBaseRecordManager* records = FTableData ? FTableData->RecordManager() : nullptr;
  return records ? records->TableState() : 0;
}

std::int32_t TQXLBaseIndexManager::CreateTemporaryIndex(TQXLCursor* Cursor, const TQXLNameList& FieldNamesList,
                                                        const TQXLNameList& AscDescList,
                                                        const TQXLNameList& CaseSensitivityList) {
  TQXLIndexDef scratch;
  // Tries new names until no listed definition has the name, so a clash with an existing
  // definition cannot happen.
  do scratch.Name = qxl::UniqueNameWithGuid("TEMPORARY_INDEX_");
  while (FIndexDefs.GetIndexDefByName(scratch.Name));
  scratch.Temporary = true;
  scratch.IndexType = itBTree;
  scratch.Unique = false;
  scratch.Primary = false;
  scratch.AssignByNames(FieldNamesList, AscDescList, CaseSensitivityList);
  scratch.SessionID = Cursor->SessionID();
  // Stamping the record manager's current state makes SynchronizeTemporaryIndexes treat the new
  // index as up to date until the table changes.
  scratch.TableState = RecordManagerTableState();
  return CreateIndex(Cursor, scratch);
}

std::int32_t TQXLBaseIndexManager::FindOrCreateIndex(TQXLCursor* Cursor, const TQXLNameList& FieldNamesList,
                                                     const TQXLNameList& AscDescList,
                                                     const TQXLNameList& CaseSensitivityList, bool& IsCreated) {
  const std::int32_t found = FindIndex(FieldNamesList, AscDescList, CaseSensitivityList, Cursor->SessionID(),
                                       Cursor->FieldDefs());
  IsCreated = found == -1;
  // On a miss this builds a temporary index and returns its new object ID; on a hit it returns
  // FindIndex's answer unchanged.
  return IsCreated ? CreateTemporaryIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList) : found;
}

std::int32_t TQXLBaseIndexManager::CreateIndex(TQXLCursor* Cursor, TQXLIndexDef& IndexDef) {
  // The caller's IndexDef keeps the new ID even if the build below throws and the listed copy is
  // removed.
  IndexDef.ObjectID = FTableData->DatabaseData()->GetNewObjectId();
  // InternalCreateIndex finds this listed copy by ObjectID, so the ID must be set before the copy
  // is added.
  FIndexDefs.AddCreated()->Assign(IndexDef);
  InternalCreateIndex(Cursor, IndexDef);
  return IndexDef.ObjectID;
}

void TQXLBaseIndexManager::CreateIndexesByIndexDefs(TQXLCursor* Cursor) {
  // By ID, since a failed build takes its definition out of the list.
  std::vector<std::int32_t> ids;
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i) ids.push_back(FIndexDefs.GetIndexDef(i)->ObjectID);
  for (std::int32_t id : ids) {
    // The build writes into a separate copy, which InternalCreateIndex then assigns to the listed
    // definition; a throw ends the loop and leaves the later definitions unbuilt.
    TQXLIndexDef copy;
    copy.Assign(DefByID(id));
    InternalCreateIndex(Cursor, copy);
  }
}

std::unique_ptr<TQXLIndex> TQXLBaseIndexManager::NewIndex() {
  // Error 10433 is raised when no storage layer has given a factory.
  if (!FIndexFactory) throw EQXLException(10433, "No index implementation is registered");
  return FIndexFactory->CreateRecordIndex(this);
}

TQXLIndexDef& TQXLBaseIndexManager::DefByID(std::int32_t IndexID) {
  TQXLIndexDef* def = FIndexDefs.GetIndexDefByObjectId(IndexID);
  // Error 20018 is raised for an ID that no listed definition has; OpenIndex, DropIndex and
  // EmptyIndex pass it on.
  if (!def) throw EQXLException(20018, "Index not found");
  return *def;
}

void TQXLBaseIndexManager::InternalCreateIndex(TQXLCursor* Cursor, TQXLIndexDef& IndexDef) {
  // Runs on success and on a throw. It is declared first, so it runs last, after any removal of
  // the definition.
  TQXLScopeExit changed([this] { DefinitionsChanged(); });
  const std::int32_t id = IndexDef.ObjectID;
  TQXLScopeExit dropDefOnFailure([this, id] {
    // The definition is looked up again by ID when this runs, because its place in the list may
    // have changed during the build.
    const std::int32_t at = FIndexDefs.GetDefNumberByObjectId(id);
    if (at >= 0) FIndexDefs.Delete(at);
  });
  {
    // The building object is destroyed at the end of this block, so a built index is not left
    // open; OpenIndex later attaches a new object.
    std::unique_ptr<TQXLIndex> index = NewIndex();
    index->CreateIndex(Cursor, IndexDef);
    // Copies into the listed definition what the implementation wrote into IndexDef, such as the
    // root page.
    DefByID(id).Assign(IndexDef);
  }
  // The definition is kept only once both the build and the copy-back have succeeded.
  dropDefOnFailure.Dismiss();
}

void TQXLBaseIndexManager::InternalOpenIndex(std::int32_t IndexID) {
  const TQXLIndexDef& def = DefByID(IndexID);
  std::unique_ptr<TQXLIndex> index = NewIndex();
  // DefByID has already thrown 20018 for an unknown ID, so a new object is never made for a
  // definition that does not exist.
  index->OpenIndex(def);
  // Appending at the end is what lets OpenIndex answer back() right after this call.
  FOpenIndexList.push_back(std::move(index));
}

TQXLIndex* TQXLBaseIndexManager::FindOpenIndex(std::int32_t IndexID) const {
  // A linear search; objects without a definition never match.
  for (auto& index : FOpenIndexList)
    if (index->IndexDef() && index->IndexDef()->ObjectID == IndexID) return index.get();
  return nullptr;
}

TQXLIndex* TQXLBaseIndexManager::OpenIndex(std::int32_t IndexID) {
  if (TQXLIndex* open = FindOpenIndex(IndexID)) return open;
  InternalOpenIndex(IndexID);
  return FOpenIndexList.back().get();
}

void TQXLBaseIndexManager::CloseIndex(std::int32_t IndexID) {
  auto it = std::find_if(FOpenIndexList.begin(), FOpenIndexList.end(), [IndexID](const auto& index) {
    return index->IndexDef() && index->IndexDef()->ObjectID == IndexID;
  });
  // Closing an ID that is not open does nothing.
  if (it != FOpenIndexList.end()) FOpenIndexList.erase(it);
}

void TQXLBaseIndexManager::DropIndex(std::int32_t SessionID, std::int32_t IndexID) {
  TQXLScopeExit changed([this] { DefinitionsChanged(); });
  // Opens the index if needed so that the implementation can free its storage. If this throws, the
  // definition stays, but the stamp still moves.
  OpenIndex(IndexID)->DropIndex(SessionID);
  CloseIndex(IndexID);
  FIndexDefs.Delete(FIndexDefs.GetDefNumberByObjectId(IndexID));
}

void TQXLBaseIndexManager::DropAllIndexes(std::int32_t SessionID) {
  while (FIndexDefs.Count() > 0) DropIndex(SessionID, FIndexDefs.GetIndexDef(0)->ObjectID);
}

void TQXLBaseIndexManager::DropTemporaryIndexes(std::int32_t SessionID) {
  // The IDs are collected first because each DropIndex deletes from the list that is being walked.
  std::vector<std::int32_t> ids;
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i)
    if (FIndexDefs.GetIndexDef(i)->Temporary) ids.push_back(FIndexDefs.GetIndexDef(i)->ObjectID);
  for (std::int32_t id : ids) DropIndex(SessionID, id);
}

void TQXLBaseIndexManager::EmptyIndex(std::int32_t SessionID, std::int32_t IndexID) {
  OpenIndex(IndexID)->EmptyIndex(SessionID);
  // Only the object is closed; the definition and its ID stay listed.
  CloseIndex(IndexID);
}

void TQXLBaseIndexManager::EmptyAllIndexes(std::int32_t SessionID) {
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i) EmptyIndex(SessionID, FIndexDefs.GetIndexDef(i)->ObjectID);
}

void TQXLBaseIndexManager::GetRecordBuffer(std::int32_t SessionID, TQXLNavigationInfo& NavigationInfo,
                                           TQXLIndexPositionCache* IndexPositionCache, std::int32_t TableState) {
  bool gone = false;
  // For moves that are neither to the first nor to the last position, the current record is read
  // again, on a copy so the caller's mode stays. grrError means the record is gone, and the index
  // then moves from where its key would stand.
  if (!NavigationInfo.FirstPosition && !NavigationInfo.LastPosition) {
    TQXLNavigationInfo reread = NavigationInfo;
    reread.GetRecordMode = grmCurrent;
    FTableData->RecordManager()->GetRecordBuffer(SessionID, reread);
    gone = reread.GetRecordResult == grrError;
  }
  TQXLIndex* index = OpenIndex(NavigationInfo.IndexID);
  if (gone)
    index->GetClosestRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
  else
    index->GetRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
}

void TQXLBaseIndexManager::InsertRecord(TQXLCursor* Cursor, const std::uint8_t* Record) {
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i) {
    TQXLIndexDef& def = *FIndexDefs.GetIndexDef(i);
    TQXLIndex* index = OpenIndex(def.ObjectID);
    index->InsertRecord(Cursor, Record);
    // Every index's counter rises, temporary ones included; for example, a state of 5 becomes 6.
    ++def.TableState;
    // The listed definition takes the open object's root page when it differs, so the saved
    // metadata holds the current root.
    if (index->IndexDef()->RootPageNo != def.RootPageNo) def.RootPageNo = index->IndexDef()->RootPageNo;
  }
}

void TQXLBaseIndexManager::UpdateRecord(TQXLCursor* Cursor, const std::uint8_t* Record,
                                        bool BeforeNewRecordIsStored) {
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i) {
    TQXLIndexDef& def = *FIndexDefs.GetIndexDef(i);
    OpenIndex(def.ObjectID)->UpdateRecord(Cursor, Record, BeforeNewRecordIsStored);
    // Only the after call counts, so one before/after pair raises TableState by exactly one.
    if (!BeforeNewRecordIsStored) ++def.TableState;
  }
}

void TQXLBaseIndexManager::DeleteRecord(TQXLCursor* Cursor, std::uint8_t* Record) {
  TQXLNavigationInfo reread;
  reread.GetRecordMode = grmCurrent;
  reread.RecordID = Cursor->CurrentRecordID();
  reread.RecordBuffer = Record;
  FTableData->RecordManager()->GetRecordBuffer(Cursor->SessionID(), reread);
  // A record that can no longer be read leaves every index and every counter untouched.
  if (reread.GetRecordResult == grrError) return;
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i) {
    TQXLIndexDef& def = *FIndexDefs.GetIndexDef(i);
    OpenIndex(def.ObjectID)->DeleteRecord(Cursor, Record);
    ++def.TableState;
  }
}

void TQXLBaseIndexManager::SynchronizeTemporaryIndexes(TQXLCursor* Cursor, bool& IsChanged) {
  IsChanged = false;
  // Refuses re-entry while a rebuild is running; IsChanged is then reported false.
  if (FSynchronizingTemporaryIndexes) return;
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i) {
    TQXLIndexDef& def = *FIndexDefs.GetIndexDef(i);
    // Read on each pass, so each index is compared with the table's state at that moment.
    const std::int32_t state = RecordManagerTableState();
    if (!def.Temporary || def.TableState == state) continue;
    {
      TQXLRestore synchronizing(FSynchronizingTemporaryIndexes, true);
      OpenIndex(def.ObjectID)->RebuildTemporaryIndex(Cursor);
    }
    // For example, a definition at 5 with the table at 7 is rebuilt and then holds 7, so it is
    // skipped until the table moves on.
    def.TableState = state;
    IsChanged = true;
  }
}

void TQXLBaseIndexManager::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  DefinitionsChanged();
  for (std::int32_t i = 0; i < FIndexDefs.Count(); ++i) {
    TQXLIndexDef& def = *FIndexDefs.GetIndexDef(i);
    // Only the definitions change. Open index objects hold their own copies, made when they were
    // opened, and keep the old name until they are opened again.
    for (std::int32_t c = 0; c < def.ColumnCount(); ++c)
      if (qxl::SameNameIgnoringCase(def.GetIndexColumn(c).FieldName, FieldName))
        def.GetIndexColumn(c).FieldName = NewFieldName;
  }
}

}  // namespace qxl
