#pragma once
// The table list's pages as a repair's salvage finds them, the first two
// steps of the salvage: the chain followed from the start page, then, where
// the chain does not hold the whole list, the list's pages that no link
// leads to placed where their entries fall on the list's entry boundaries.
//
// The pages are read straight from the file (no page cache, no check of a
// page's header before its data is taken), so that a page whose header was
// lost still gives the entries its data holds. A page released, or one that
// cannot be read, breaks the chain as a lost header does; a released page
// the chain reaches is noted (a later save of the list released it).
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/files/QXLTableListItem.h"
#include "engine/storage/pager/QXLPageWriteStamp.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLStoredHeaders;

// One page of the list as the salvage places it.
struct TQXLListPage {
  std::int32_t PageNo = -1;
  // The page's header is the list's: its link can be followed.
  bool Linked = false;
  // Its link ends the chain.
  bool Last = false;
  // Where the page's header links, when it is the list's.
  std::int32_t Next = -1;
  // What the page tells of the save of the list that wrote it, when its
  // header is the list's (TQXLWriteJudge); nothing otherwise.
  TQXLPageWrite Write;
  // Empty when the page could not be read or decoded.
  std::vector<std::uint8_t> Data;
};

class TQXLListPages {
public:
  TQXLListPages(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers, std::int32_t StartPageNo);

  // Reads the chain, and places the pages it does not reach where it is not
  // whole.
  void Find();

  // The list's pages by their index in it.
  const std::map<std::int32_t, TQXLListPage>& Pages() const { return FPages; }
  std::int32_t PagesPlaced() const { return FPages.empty() ? 0 : FPages.rbegin()->first + 1; }
  std::int32_t DataSize() const { return FDataSize; }
  // The chain reached a page whose link ends it.
  bool ChainEnded() const { return FChainEnded; }
  // The size the start page's data header claims, when it is one the list
  // can have.
  const std::optional<std::int32_t>& ClaimedSize() const { return FClaimedSize; }
  // The list's pages whose data could not be read, with the read's error.
  const std::map<std::int32_t, std::string>& Unreadable() const { return FUnreadable; }
  // Pages the chain reached that a later save of the list released, by
  // their index in the chain.
  const std::map<std::int32_t, std::int32_t>& ReleasedInChain() const { return FReleasedInChain; }

  // Bytes [From, From + Count) of the list, if every one is known.
  bool Bytes(std::int64_t From, std::int32_t Count, std::uint8_t* Into) const;
  // The page at Index and the one before it may be of two versions of the
  // list: LinkSeamBefore, or both tell their saves and the saves differ,
  // whatever their links say.
  bool SeamBefore(std::int32_t Index) const;
  // The page before Index has the list's header and links to another page.
  bool LinkSeamBefore(std::int32_t Index) const;
  // The pages, by index, that tell another save than the list's: the one the
  // first page that tells one tells (TQXLWriteJudge, as the list's read
  // judges them), and that page's index.
  struct TOtherSaves {
    std::int32_t ListSavePage = -1;
    std::vector<std::int32_t> Pages;
  };
  TOtherSaves PagesOfOtherSaves() const;

private:
  // The page's data area as the list wrote it; empty when it cannot be decoded.
  std::vector<std::uint8_t> DataOf(std::int32_t PageNo, bool HeaderIsTheLists);
  // Follows the chain from the start page as far as its links lead.
  void ReadChain();
  void ReadClaimedSize();
  // The list's pages that no page of the chain links to, as runs of linked
  // pages.
  std::vector<std::vector<TQXLListPage>> FindOrphanRuns();
  // Places the runs after the chain, each where its items fall on the list's
  // item boundaries.
  void PlaceOrphans(std::vector<std::vector<TQXLListPage>> Runs);
  // Sound items among the entries that lie at least in part on the list's
  // pages First to First + Count - 1 as placed now.
  std::int32_t SoundItemsOn(std::int32_t First, std::int32_t Count);
  // SoundItemsOn for Run placed from Index on, which is then taken out again.
  std::int32_t SoundItemsIfPlaced(const std::vector<TQXLListPage>& Run, std::int32_t Index);
  bool IsSoundItem(const TQXLTableListItem& Item) { return TableFilesFault(LHeaders, Item).empty(); }

  TQXLDiskPageManager& LPageManager;
  TQXLStoredHeaders& LHeaders;
  std::int32_t FStartPageNo;
  std::int32_t FDataSize;
  std::map<std::int32_t, TQXLListPage> FPages;
  std::set<std::int32_t> FMet;
  bool FChainEnded = false;
  std::optional<std::int32_t> FClaimedSize;
  std::map<std::int32_t, std::string> FUnreadable;
  std::map<std::int32_t, std::int32_t> FReleasedInChain;
};

}  // namespace qxl
