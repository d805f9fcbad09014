/*
 * Owns pages in a hash map by number. Each map entry chains older pages of the same number behind
 * the visible one. A recency list runs through the pages' own FOlderUse and FNewerUse links.
 * Insert and Extract keep the map, the chain, the links and FCount in step, and clear the sorted
 * snapshot so that Pages() rebuilds it on its next call. EvictUnused walks the recency list from
 * its oldest end.
 */
#include "engine/storage/pager/QXLSortedPageList.h"

#include <algorithm>
#include <utility>

#include "engine/core/QXLException.h"
#include "engine/storage/pager/QXLPage.h"

namespace qxl {

TQXLSortedPageList::~TQXLSortedPageList() = default;

// Into an empty list the page goes in as both its oldest and its newest.
void TQXLSortedPageList::LinkNewest(TQXLPage* Page) {
  Page->FOlderUse = FNewest;
  Page->FNewerUse = nullptr;
  if (FNewest)
    FNewest->FNewerUse = Page;
  else
    FOldest = Page;
  FNewest = Page;
}

void TQXLSortedPageList::Unlink(TQXLPage* Page) {
  if (Page->FOlderUse)
    Page->FOlderUse->FNewerUse = Page->FNewerUse;
  else
    FOldest = Page->FNewerUse;
  if (Page->FNewerUse)
    Page->FNewerUse->FOlderUse = Page->FOlderUse;
  else
    FNewest = Page->FOlderUse;
  // Clearing the links leaves an unlinked page with no pointers into the list.
  Page->FOlderUse = Page->FNewerUse = nullptr;
}

std::span<TQXLPage* const> TQXLSortedPageList::Pages() const {
  // The snapshot is rebuilt only after a change, so repeated calls cost nothing.
  if (!FSortedValid) {
    FSorted.clear();
    FSorted.reserve(static_cast<std::size_t>(FCount));
    ForEach([&](TQXLPage* Page) { FSorted.push_back(Page); });
    // Stable: the pages of one number stay later one first, as ForEach gives them.
    std::stable_sort(FSorted.begin(), FSorted.end(),
                     [](const TQXLPage* A, const TQXLPage* B) { return A->PageNo() < B->PageNo(); });
    FSortedValid = true;
  }
  return FSorted;
}

TQXLPage* TQXLSortedPageList::Find(std::int32_t PageNo) const {
  const auto It = FItems.find(PageNo);
  return It == FItems.end() ? nullptr : It->second.Page.get();
}

TQXLPage* TQXLSortedPageList::Insert(std::unique_ptr<TQXLPage> Page) {
  TQXLPage* Raw = Page.get();
  auto It = FItems.find(Raw->PageNo());
  // A new number reuses a spare node, with its key rewritten before the node is inserted, so no
  // map node is allocated.
  if (It == FItems.end() && !FSpareNodes.empty()) {
    auto Node = std::move(FSpareNodes.back());
    FSpareNodes.pop_back();
    Node.key() = Raw->PageNo();
    It = FItems.insert(std::move(Node)).position;
  } else if (It == FItems.end()) {
    It = FItems.try_emplace(Raw->PageNo()).first;
  } else {
    // The page found so far hides behind the new one.
    auto Older = std::make_unique<TEntry>(std::move(It->second));
    It->second.Hidden = std::move(Older);
  }
  It->second.Page = std::move(Page);
  LinkNewest(Raw);
  ++FCount;
  FSortedValid = false;
  return Raw;
}

std::unique_ptr<TQXLPage> TQXLSortedPageList::Extract(std::int32_t PageNo) {
  if (FCount == 0) throw EQXLException(20165, "TSortedPageList.Delete - no elements in array!");
  auto It = FItems.find(PageNo);
  if (It == FItems.end()) {
    if (FCount > 1)
      throw EQXLException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                          {PageNo, FCount});
    // If only page 5 is held, Extract(9) returns page 5.
    It = FItems.begin();  // a one-entry list gives up its only entry
  }
  std::unique_ptr<TQXLPage> Out = std::move(It->second.Page);
  // The hidden older page becomes visible, so Find returns it from now on.
  if (std::unique_ptr<TEntry> Older = std::move(It->second.Hidden)) {
    It->second.Page = std::move(Older->Page);
    It->second.Hidden = std::move(Older->Hidden);
  } else {
    constexpr std::size_t MaxSpareNodes = 64;
    // Up to 64 freed nodes are kept for Insert to reuse; any more are destroyed.
    auto Node = FItems.extract(It);
    if (FSpareNodes.size() < MaxSpareNodes) FSpareNodes.push_back(std::move(Node));
  }
  Unlink(Out.get());
  --FCount;
  FSortedValid = false;
  return Out;
}

void TQXLSortedPageList::Clear() {
  FItems.clear();
  FCount = 0;
  FOldest = FNewest = nullptr;
  FSorted.clear();
  FSortedValid = false;
}

void TQXLSortedPageList::UpdateLRU(TQXLPage* Page) {
  // A page hidden behind a newer one of its number also fails this check.
  if (Find(Page->PageNo()) != Page) throw EQXLException(20167, "Page not found");
  Unlink(Page);
  LinkNewest(Page);
}

void TQXLSortedPageList::EvictUnused(std::int32_t Capacity,
                                     const std::function<void(std::unique_ptr<TQXLPage>)>& Evicted) {
  for (TQXLPage* Page = FOldest; Page && FCount > Capacity;) {
    // Next is taken first because Extract unlinks Page.
    TQXLPage* Next = Page->FNewerUse;
    // A page hidden by a later one of its number is not the one Extract takes.
    if (Page->UseCount() == 0 && Find(Page->PageNo()) == Page) {
      std::unique_ptr<TQXLPage> Out = Extract(Page->PageNo());
      if (Evicted) Evicted(std::move(Out));
    }
    Page = Next;
  }
}

std::vector<std::int32_t> TQXLSortedPageList::ByLastUse() const {
  std::vector<std::int32_t> Numbers;
  Numbers.reserve(static_cast<std::size_t>(FCount));
  // Hidden pages are linked too, so a number can appear more than once.
  for (const TQXLPage* Page = FOldest; Page; Page = Page->FNewerUse) Numbers.push_back(Page->PageNo());
  return Numbers;
}

}  // namespace qxl
