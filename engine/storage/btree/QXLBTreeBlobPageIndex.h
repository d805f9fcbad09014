#pragma once
// The BLOB pages of a table with the space allocated on each, and where a
// new entry goes.
//
// A new entry goes to the page it fills best: the one with the least room
// that still takes it, wherever that page sorts. The object keeps the room it
// believes each page has, learnt from one walk of the leaves and from the
// counters it changes itself. A belief is checked against the stored counter
// before the page is offered, so a stale one never offers a page without the
// room or one that left the table; what another process or a rollback freed
// goes unseen until ForgetRoom, after which the leaves are walked again.
// Thread rule: none of its own; the caller holds the table's lock.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "engine/storage/btree/QXLBTreePageIndex.h"

namespace qxl {

class TQXLBTreeBlobPageIndex : public TQXLBTreePageIndex {
public:
  using TQXLBTreePageIndex::TQXLBTreePageIndex;

  bool CanAddDataItem(std::int32_t Counter, std::int32_t Amount) const override;

  bool FindPageForNewBlob(std::int32_t SessionID, std::int32_t BlobSize, std::int32_t& PageNo);
  // The stored index may have changed without this object: in another
  // process, or by a rollback.
  void ForgetRoom() { FRoomStale = true; }
  void AddBlob(std::int32_t SessionID, std::int32_t BlobSize, std::int32_t PageNo);
  void DeleteBlob(std::int32_t SessionID, std::int32_t BlobSize, std::int32_t PageNo);
  // An entry of OldSize on the page gives way to one of NewSize: false, and
  // nothing changed, when the page's counter does not take the new one or
  // holds less than the old.
  bool ReplaceBlob(std::int32_t SessionID, std::int32_t OldSize, std::int32_t NewSize, std::int32_t PageNo);
  // -1 for a page not in the index.
  std::int32_t GetBlobPageAllocatedSpace(std::int32_t SessionID, std::int32_t PageNo);
  // Every listed page with its counter, in page order.
  void ForEachPage(std::int32_t SessionID, const std::function<void(std::int32_t PageNo, std::uint16_t Used)>& Visit) {
    ForEachEntry(SessionID, Visit);
  }

protected:
  void CounterChanged(std::int32_t PageNo, std::int32_t Counter) override;
  void ContentReplaced(bool Known) override;

private:
  // The largest entry a page whose counter is Counter can still take; 0 for none.
  std::int32_t RoomFor(std::int32_t Counter) const;
  void Believe(std::int32_t PageNo, std::int32_t Counter);
  void WalkForRoom(std::int32_t SessionID);
  // The believed page with the least room of at least Amount that the stored
  // counter confirms; beliefs found wrong on the way are corrected.
  bool OfferBelievedPage(std::int32_t SessionID, std::int32_t Amount, std::int32_t& PageNo);

  // (room, page) in order of room, and each page's room.
  std::set<std::pair<std::int32_t, std::int32_t>> FByRoom;
  std::map<std::int32_t, std::int32_t> FRoomOfPage;
  bool FRoomWalked = false;
  bool FRoomStale = false;
};

}  // namespace qxl
