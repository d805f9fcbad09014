// The keys a record index's entries keep, read from its pages alone for a
// repair that makes a table's counters anew: every page that still reads
// gives its entries, whatever pages around it are lost.
#include <cstring>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLNavigationInfo.h"
#include "engine/core/abstract/QXLRecordManager.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLOwnedBlock.h"
#include "engine/storage/btree/QXLBTreeRecordIndex.h"
#include "engine/storage/pager/QXLPageManager.h"

namespace qxl {

bool TQXLBTreeRecordIndex::ForEachStoredKey(std::int32_t SessionID,
                                            const std::function<void(const std::uint8_t*, std::int32_t)>& Visit) {
  if (RootPageNo() < 0) return true;
  bool Whole = true;
  // Every page asked for once, read or not: links that a damaged page turns
  // back would walk for ever.
  std::unordered_set<std::int32_t> Met;
  const auto Fetch = [&](std::int32_t PageNo) -> std::optional<TQXLBTreePage> {
    try {
      return FetchIndexPage(SessionID, PageNo);
    } catch (const std::bad_alloc&) {
      throw;  // a repair that ran out of memory must not take the index for damaged
    } catch (const platform::Exception&) {
      Whole = false;
      return std::nullopt;
    }
  };
  // The sibling links of the leaves read, to the leaves whose branch is lost.
  std::vector<std::int32_t> Linked;
  const auto VisitLeaf = [&](const TQXLBTreePage& Leaf) {
    for (std::int32_t Entry = 0; Entry < Leaf.EntryCount(); ++Entry) Visit(Leaf.GetPKey(Entry), Leaf.KeyPrefixSize());
    Linked.push_back(Leaf.LeftPageNo());
    Linked.push_back(Leaf.RightPageNo());
  };
  std::vector<std::int32_t> Down{RootPageNo()};
  while (!Down.empty()) {
    const std::int32_t PageNo = Down.back();
    Down.pop_back();
    // A page has one branch above it: one met again is a loop.
    if (!Met.insert(PageNo).second) {
      Whole = false;
      continue;
    }
    const std::optional<TQXLBTreePage> Page = Fetch(PageNo);
    if (!Page) {
      if (PageNo == RootPageNo())
        for (const std::int32_t Leaf : FindLeavesOfLostRoot(SessionID)) Linked.push_back(Leaf);
      continue;
    }
    if (Page->IsLeaf()) {
      VisitLeaf(*Page);
      continue;
    }
    for (std::int32_t Entry = 0; Entry < Page->EntryCount(); ++Entry) {
      std::int32_t Child = -1;
      std::memcpy(&Child, Page->GetPReference(Entry), sizeof Child);
      if (Child < 0 || Child == PageNo)
        Whole = false;
      else
        Down.push_back(Child);
    }
  }
  while (!Linked.empty()) {
    const std::int32_t PageNo = Linked.back();
    Linked.pop_back();
    if (PageNo < 0 || !Met.insert(PageNo).second) continue;
    const std::optional<TQXLBTreePage> Leaf = Fetch(PageNo);
    if (!Leaf) continue;
    if (!Leaf->IsLeaf()) {
      Whole = false;
      continue;
    }
    VisitLeaf(*Leaf);
  }
  return Whole;
}

std::vector<std::int32_t> TQXLBTreeRecordIndex::FindLeavesOfLostRoot(std::int32_t SessionID) {
  // Index pages carry no ID of their index: a leaf is this tree's where the
  // records its entries name have its keys. Its neighbours whose records
  // are all lost are reached by their links.
  std::vector<std::int32_t> Leaves;
  const std::int32_t PageCount = IndexPageManager()->GetPageCount();
  for (std::int32_t PageNo = 0; PageNo < PageCount; ++PageNo) {
    if (PageNo == RootPageNo()) continue;
    try {
      const TQXLBTreePage Page = FetchIndexPage(SessionID, PageNo);
      if (Page.IsLeaf() && !Page.IsRoot() && LeafNamesOwnRecords(SessionID, Page)) Leaves.push_back(PageNo);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const platform::Exception&) {
      // Not an index page, or one that cannot be read.
    }
  }
  return Leaves;
}

bool TQXLBTreeRecordIndex::LeafNamesOwnRecords(std::int32_t SessionID, const TQXLBTreePage& Leaf) {
  if (Leaf.EntryCount() == 0) return false;
  TQXLOwnedBlock Key = FKeyRef->AllocShortKeyBuffer();
  auto* KeyBytes = static_cast<std::uint8_t*>(Key.get());
  std::vector<std::uint8_t> Record(static_cast<std::size_t>(TableData()->GetRecordBufferSize()), 0);
  bool Agrees = false;
  for (std::int32_t Entry = 0; Entry < Leaf.EntryCount(); ++Entry) {
    TQXLNavigationInfo Nav;
    Nav.GetRecordMode = grmCurrent;
    Nav.RecordBuffer = Record.data();
    std::memcpy(&Nav.RecordID, Leaf.GetPReference(Entry), RecordReferenceSize);
    try {
      TableData()->RecordManager()->GetRecordBuffer(SessionID, Nav);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const platform::Exception&) {
      continue;  // its record is lost with its page: the entry cannot be checked
    }
    if (Nav.GetRecordResult != grrOK) continue;
    FKeyRef->MakeShortKeyFromRecordBuffer(Record.data(), KeyBytes);
    if (FKeyRef->CompareShortKeys(KeyBytes, Leaf.GetPKey(Entry), false, SessionID, nullptr, nullptr) != 0) return false;
    Agrees = true;
  }
  return Agrees;
}

}  // namespace qxl
