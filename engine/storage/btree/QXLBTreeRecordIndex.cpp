// Building, opening, dropping and emptying a record index, its pages, and
// the conversions between key paths, record identities and bitmap numbers.
#include "engine/storage/btree/QXLBTreeRecordIndex.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLIndexManager.h"
#include "engine/core/abstract/QXLRecordManager.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/storage/btree/QXLBTreePageController.h"
#include "engine/storage/btree/QXLSortedEntries.h"
#include "engine/storage/pager/QXLPageManager.h"

namespace qxl {

namespace {

const TQXLKeyPath& AsKeyPath(const TQXLIndexPosition& Position) {
  const auto* Path = dynamic_cast<const TQXLKeyPath*>(&Position);
  if (!Path) throw EQXLException(20068, "Index error: invalid position");
  return *Path;
}

TQXLKeyPath& AsKeyPath(TQXLIndexPosition& Position) {
  auto* Path = dynamic_cast<TQXLKeyPath*>(&Position);
  if (!Path) throw EQXLException(20068, "Index error: invalid position");
  return *Path;
}

}  // namespace

TQXLPageManager* TQXLBTreeRecordIndex::IndexPageManager() const {
  auto* Pages = dynamic_cast<TQXLPageManager*>(FIndexManager ? FIndexManager->GetPageManager(*this) : nullptr);
  if (!Pages) throw platform::Exception("The index has no page manager");
  return Pages;
}

TQXLTableData* TQXLBTreeRecordIndex::TableData() const { return FIndexManager ? FIndexManager->TableData() : nullptr; }

TQXLBTreePage TQXLBTreeRecordIndex::AllocIndexPage(std::int32_t SessionID) {
  TQXLPageManager* Pages = IndexPageManager();
  return TQXLBTreePage(Pages, FKeyRef.get(), Pages->AddPage(SessionID, QXLIndexPageType));
}

TQXLBTreePage TQXLBTreeRecordIndex::FetchIndexPage(std::int32_t SessionID, std::int32_t PageNo) {
  return TQXLBTreePage::Fetch(IndexPageManager(), FKeyRef.get(), SessionID, PageNo);
}

TQXLBTreePage TQXLBTreeRecordIndex::FetchRoot(std::int32_t SessionID, std::int32_t NoRootCode) {
  if (RootPageNo() == -1) throw EQXLException(NoRootCode, "Invalid page number");
  return FetchIndexPage(SessionID, RootPageNo());
}

void TQXLBTreeRecordIndex::AssignKeyRef() {
  auto KeyRef = std::make_unique<TQXLRecordKeyRef>();
  KeyRef->Assign(*FIndexDef, TableData());
  KeyRef->ReferenceSize = RecordReferenceSize;
  FKeyRef = std::move(KeyRef);
}

void TQXLBTreeRecordIndex::CreateIndex(TQXLCursor* Cursor, TQXLIndexDef& aIndexDef) {
  TQXLIndex::CreateIndex(Cursor, aIndexDef);
  AssignKeyRef();
  const std::int32_t SessionID = Cursor ? Cursor->SessionID() : SystemSessionID;
  {
    TQXLBTreePage Root = AllocIndexPage(SessionID);
    Root.InitAsRoot();
    Root.MarkDirty();
    aIndexDef.RootPageNo = Root.PageNo();
    FIndexDef->RootPageNo = Root.PageNo();
  }
  if (!Cursor) return;
  // A refused build gives its pages back; the caller forgets the definition.
  TQXLScopeExit DropOnFailure([this, SessionID] { DropIndex(SessionID); });
  FillFromTable(Cursor);
  DropOnFailure.Dismiss();
}

// The records are read through the table's record manager in the cursor's
// session, as a second cursor of that session would see them.
bool TQXLBTreeRecordIndex::ForEachRecord(TQXLCursor* Cursor,
                                         const std::function<bool(const std::uint8_t*, const TQXLPageItemID&)>& Visit) {
  TQXLTableData* Table = TableData();
  TQXLBaseRecordManager* Records = Table ? Table->RecordManager() : nullptr;
  if (!Records) return true;
  std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(Table->GetRecordBufferSize()), 0);
  TQXLNavigationInfo Nav;
  Nav.GetRecordMode = grmNext;
  Nav.FirstPosition = true;
  Nav.RecordBuffer = Buffer.data();
  for (;;) {
    Records->GetRecordBuffer(Cursor->SessionID(), Nav);
    if (Nav.GetRecordResult != grrOK) return true;
    Nav.FirstPosition = Nav.LastPosition = false;
    const TQXLPageItemID RecordID = Nav.RecordID;
    if (!Visit(Buffer.data(), RecordID)) return false;
  }
}

void TQXLBTreeRecordIndex::FillFromTable(TQXLCursor* Cursor) {
  if (FillInKeyOrder(Cursor)) return;
  const std::int32_t SessionID = Cursor->SessionID();
  ForEachRecord(Cursor, [&](const std::uint8_t* Buffer, const TQXLPageItemID& RecordID) {
    // The rows already there must keep the promise a unique index makes.
    if (!CanInsertRecord(SessionID, Buffer)) {
      if (FIndexDef->Primary)
        throw EQXLException(30319, "Primary Key constraint '%s' violated. Duplicate found.", {FIndexDef->Name});
      throw EQXLException(30320, "Constraint unique '%s' violated. Duplicate found.", {FIndexDef->Name});
    }
    InsertEntry(SessionID, 20127, Buffer, RecordID);
    return true;
  });
}

// Sorting the entries first and appending them in order gives the tree that
// inserting them in that order one by one gives, at a fraction of the
// comparisons. Unique indexes check every row against the ones before it and
// keep the one-by-one build, as does a key this order cannot settle exactly.
bool TQXLBTreeRecordIndex::FillInKeyOrder(TQXLCursor* Cursor) {
  if (FIndexDef->Primary || FIndexDef->Unique || !TQXLSortedEntries::Suits(*FKeyRef) ||
      FKeyRef->CompareFieldCount != FKeyRef->PartCount() ||
      std::any_of(FKeyRef->FCompareLengths.begin(), FKeyRef->FCompareLengths.end(),
                  [](std::int32_t Length) { return Length >= 0; }))
    return false;
  // Beyond this the one-by-one build, which holds no entries, takes over.
  constexpr std::size_t MaxHeldBytes = std::size_t{64} << 20;
  TQXLSortedEntries Entries(*FKeyRef, MaxHeldBytes);
  if (!ForEachRecord(Cursor, [&](const std::uint8_t* Buffer, const TQXLPageItemID& RecordID) {
        return Entries.Add(Buffer, RecordID);
      }))
    return false;
  if (!Entries.Sort()) return false;
  AppendInOrder(Cursor->SessionID(), Entries);
  return true;
}

void TQXLBTreeRecordIndex::AppendInOrder(std::int32_t SessionID, const TQXLSortedEntries& Entries) {
  // The rightmost leaf takes entries as long as it has room; the one that
  // would overflow it goes down from the root and splits as inserts do.
  std::optional<TQXLBTreePage> Edge = FetchRoot(SessionID, 20127);
  for (std::size_t i = 0; i < Entries.Count(); ++i) {
    if (Edge && TQXLBTreePageController(*Edge).CanInsertEntry()) {
      TQXLBTreePageController(*Edge).InsertEntryAt(Entries.Key(i), Entries.Reference(i), Edge->EntryCount());
      continue;
    }
    Edge.reset();
    TQXLBTreePage Root = FetchRoot(SessionID, 20127);
    TQXLKeyPath Path;
    Root.AppendLeafEntry(SessionID, Entries.Key(i), Entries.Reference(i), Path);
    Path.Clear();
    if (Root.GetLastPosition(SessionID, Path))
      Edge.emplace(FetchIndexPage(SessionID, Path.Item(Path.Count() - 1).PageNo));
  }
}

void TQXLBTreeRecordIndex::OpenIndex(const TQXLIndexDef& aIndexDef) {
  TQXLIndex::OpenIndex(aIndexDef);
  AssignKeyRef();
}

void TQXLBTreeRecordIndex::DropIndex(std::int32_t SessionID) {
  FetchRoot(SessionID, 20119).FreeAllPages(SessionID, false);
}

void TQXLBTreeRecordIndex::EmptyIndex(std::int32_t SessionID) {
  TQXLBTreePage Root = FetchRoot(SessionID, 20120);
  Root.FreeAllPages(SessionID, true);
  Root.InitAsRoot();
  Root.MarkDirty();
}

void TQXLBTreeRecordIndex::RebuildTemporaryIndex(TQXLCursor* Cursor) {
  DropIndex(Cursor ? Cursor->SessionID() : SystemSessionID);
  CreateIndex(Cursor, *FIndexDef);
  // The manager's definition must name the new root, or the index would be
  // reopened on the freed one.
  if (TQXLIndexDef* Listed = FIndexManager ? FIndexManager->IndexDefs().GetIndexDefByObjectId(FIndexDef->ObjectID) : nullptr)
    Listed->RootPageNo = FIndexDef->RootPageNo;
}

bool TQXLBTreeRecordIndex::GetIndexPosition(std::int32_t SessionID, const TQXLPageItemID& RecordID,
                                            const std::uint8_t* RecordBuffer, TQXLIndexPosition& IndexPosition) {
  TQXLKeyPath& Path = AsKeyPath(IndexPosition);
  TQXLBTreePage Root = FetchRoot(SessionID, 20124);
  Path.Clear();
  TQXLOwnedBlock Key = FKeyRef->AllocShortKeyBuffer();
  auto* KeyBytes = static_cast<std::uint8_t*>(Key.get());
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, KeyBytes);
  const TQXLPageItemID Reference = RecordID;
  return Root.FindEntry(SessionID, KeyBytes, reinterpret_cast<const std::uint8_t*>(&Reference), Path);
}

std::int32_t TQXLBTreeRecordIndex::CompareRecordPositionsInIndex(const TQXLIndexPosition& RecordPosition1,
                                                                 const TQXLIndexPosition& RecordPosition2) {
  return AsKeyPath(RecordPosition1).Compare(AsKeyPath(RecordPosition2));
}

void TQXLBTreeRecordIndex::GetRecordIDByIndexPosition(std::int32_t SessionID, const TQXLIndexPosition& IndexPos,
                                                      TQXLPageItemID& RecordID) {
  const TQXLKeyPath& Path = AsKeyPath(IndexPos);
  if (Path.Count() == 0) throw EQXLException(20068, "Index error: invalid position");
  if (RootPageNo() == -1) throw EQXLException(20068, "Index error: invalid position");
  std::int32_t PageNo = RootPageNo();
  for (std::int32_t Level = 0;; ++Level) {
    TQXLBTreePage Page = FetchIndexPage(SessionID, PageNo);
    const std::int32_t EntryNo = Path.Item(Level).EntryNo;
    const bool Last = Level == Path.Count() - 1;
    // A number from a bitmap may name an entry or a depth the tree no longer has.
    if (EntryNo < 0 || EntryNo >= Page.EntryCount() || Page.IsLeaf() != Last)
      throw EQXLException(20068, "Index error: invalid position");
    if (Last) {
      std::memcpy(&RecordID, Page.GetPReference(EntryNo), RecordReferenceSize);
      return;
    }
    PageNo = Page.ChildPageNo(EntryNo);
  }
}

std::int32_t TQXLBTreeRecordIndex::GetMaxEntriesPerPage() {
  return IndexPageManager()->PageDataSize() / (FKeyRef->ShortKeySize + QXLNodeReferenceSize);
}

std::int32_t TQXLBTreeRecordIndex::KeyEntrySize() { return FKeyRef ? FKeyRef->ShortKeySize + RecordReferenceSize : 0; }

std::int64_t TQXLBTreeRecordIndex::IndexPositionToBitNo(const TQXLIndexPosition& IndexPos) {
  return AsKeyPath(IndexPos).GetBitmapRecNoByIndexPosition(GetMaxEntriesPerPage());
}

void TQXLBTreeRecordIndex::BitNoToIndexPosition(std::int64_t BitNo, TQXLIndexPosition& IndexPos) {
  AsKeyPath(IndexPos).FillItemsByBitmapRecNo(BitNo, GetMaxEntriesPerPage());
}

}  // namespace qxl
