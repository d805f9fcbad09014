#include "engine/storage/disk/QXLGivenIndexPages.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLIndexManager.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLPageItemID.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/storage/btree/QXLBTreePage.h"
#include "engine/storage/btree/QXLBTreeRecordIndex.h"
#include "engine/storage/btree/QXLPageKeyRef.h"
#include "engine/storage/btree/QXLRecordKeyRef.h"
#include "engine/storage/btree/QXLTableRecordSource.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "platform/Format.h"

namespace qxl {

namespace {

// One index of the definition given, with its key laid out under it.
struct TGivenIndex {
  std::string Name;
  std::unique_ptr<TQXLRecordKeyRef> Key;
};

std::vector<TGivenIndex> GivenIndexes(TQXLTableData& Table) {
  std::vector<TGivenIndex> Indexes;
  TQXLIndexDefs& Defs = Table.IndexManager()->IndexDefs();
  for (std::int32_t i = 0; i < Defs.Count(); ++i) {
    const TQXLIndexDef& Def = *Defs.GetIndexDef(i);
    if (Def.Temporary) continue;
    auto Key = std::make_unique<TQXLRecordKeyRef>();
    try {
      Key->Assign(Def, &Table);
    } catch (const EQXLException&) {
      continue;  // an index no record can key stores no page to hold against it
    }
    Key->ReferenceSize = TQXLBTreeRecordIndex::RecordReferenceSize;
    Indexes.push_back({Def.Name, std::move(Key)});
  }
  return Indexes;
}

// A page index's leaf: entries of a page number and a 16-bit counter, the
// numbers ascending, each a page of the file. A record index's leaf read so
// would name pages out of order or outside the file.
bool ReadsAsPageIndex(const TQXLBTreePage& Leaf, std::int32_t PageCount) {
  const TQXLPageKeyRef PageKey;
  if (Leaf.KeyPrefixSize() != PageKey.ShortKeySize) return false;
  const std::uint8_t* Entries = Leaf.GetPKey(0);
  const std::int32_t EntrySize = PageKey.ShortKeySize + PageKey.ReferenceSize;
  std::int32_t Last = -1;
  for (std::int32_t i = 0; i < Leaf.EntryCount(); ++i) {
    std::int32_t PageNo;
    std::memcpy(&PageNo, Entries + i * EntrySize, sizeof PageNo);
    if (PageNo <= Last || PageNo >= PageCount) return false;
    Last = PageNo;
  }
  return true;
}

// The rows a leaf's entries name, where the page is a record index's leaf
// that reads whole and every entry names a row of a record page of TableID.
std::optional<std::vector<TQXLPageItemID>> RowsOfTable(const TQXLBTreePage& Leaf, TQXLStoredHeaders& Headers,
                                                       std::int32_t TableID, std::int32_t PageDataSize) {
  const std::int32_t Count = Leaf.EntryCount();
  if (!Leaf.IsLeaf() || !Leaf.HasKeys() || Leaf.HasSuffixes() || Leaf.PagePrefixSize() != 0 ||
      Leaf.KeyPrefixSize() == 0 || Count == 0 ||
      std::int64_t{QXLIndexPageHeaderSize} + std::int64_t{Count} * Leaf.EntrySize() > PageDataSize ||
      ReadsAsPageIndex(Leaf, Headers.PageCount()))
    return std::nullopt;
  std::vector<TQXLPageItemID> Rows(static_cast<std::size_t>(Count));
  for (std::int32_t i = 0; i < Count; ++i) {
    TQXLPageItemID& Row = Rows[static_cast<std::size_t>(i)];
    std::memcpy(&Row, Leaf.GetPReference(i), sizeof Row);
    if (!Headers.IsInUse(Row.PageNo, ptTableRecord) || Headers.Header(Row.PageNo).ObjectID != TableID)
      return std::nullopt;
  }
  return Rows;
}

// Holds one leaf of the table against the indexes of its key size: empty
// where one of them gives, for every row the leaf names that reads, the key
// the leaf holds for it; the fields of those that do are Covered.
std::string HoldLeaf(const TQXLBTreePage& Leaf, std::int32_t PageNo, const std::vector<TQXLPageItemID>& Rows,
                     std::vector<TGivenIndex>& Indexes, TQXLTableData& Table, std::int32_t SessionID,
                     std::set<std::int32_t>& Covered) {
  std::vector<TQXLRecordKeyRef*> Agreeing;
  for (TGivenIndex& Index : Indexes)
    if (Index.Key->ShortKeySize == Leaf.KeyPrefixSize()) Agreeing.push_back(Index.Key.get());
  if (Agreeing.empty())
    return platform::Format("index page %d of the table holds keys of %d bytes, and no index of the definition "
                            "has keys of that size",
                            PageNo, Leaf.KeyPrefixSize());
  TQXLTableRecordSource Source(&Table);
  std::vector<std::uint8_t> Record(static_cast<std::size_t>(Source.RecordBufferSize()));
  std::vector<std::uint8_t> Made(Leaf.KeyPrefixSize());
  for (std::size_t i = 0; i < Rows.size() && !Agreeing.empty(); ++i) {
    bool Read = false;
    try {
      Read = Source.ReadRecord(SessionID, Rows[i], Record.data());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const platform::Exception&) {
    }
    // A row that does not read is the record page's damage, said with it.
    if (!Read) continue;
    const std::uint8_t* Stored = Leaf.GetPKey(static_cast<std::int32_t>(i));
    std::erase_if(Agreeing, [&](TQXLRecordKeyRef* Key) {
      Key->MakeShortKeyFromRecordBuffer(Record.data(), Made.data());
      return Key->CompareShortKeys(Made.data(), Stored, false, SessionID, nullptr, nullptr) != 0;
    });
  }
  for (const TQXLRecordKeyRef* Key : Agreeing)
    for (const TQXLKeyPart& Part : Key->Parts) Covered.insert(Part.FieldNo);
  if (!Agreeing.empty()) return {};
  return platform::Format("the keys index page %d of the table holds for its rows are not those the rows give "
                          "under any index of the definition",
                          PageNo);
}

}  // namespace

TQXLGivenIndexPagesCheck CheckGivenIndexPages(TQXLDiskPageManager& PageManager, TQXLTableData& Table,
                                              std::int32_t TableID, std::int32_t SessionID) {
  TQXLGivenIndexPagesCheck Check;
  std::vector<TGivenIndex> Indexes = GivenIndexes(Table);
  TQXLStoredHeaders Headers(PageManager);
  Headers.ReadAll();
  // Any key reference with the record indexes' reference size reads the
  // page's own layout; its keys are compared by the indexes' own.
  TQXLRecordKeyRef Layout;
  Layout.ReferenceSize = TQXLBTreeRecordIndex::RecordReferenceSize;
  for (std::int32_t PageNo = 0; PageNo < Headers.PageCount() && Check.Fault.empty(); ++PageNo) {
    if (!Headers.IsInUse(PageNo, ptTableIndex)) continue;
    std::optional<TQXLBTreePage> Leaf;
    try {
      Leaf.emplace(&PageManager, &Layout, PageManager.GetPage(QXLSystemSessionID, PageNo, ptTableIndex, true));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const platform::Exception&) {
      continue;
    }
    const std::optional<std::vector<TQXLPageItemID>> Rows =
        RowsOfTable(*Leaf, Headers, TableID, PageManager.PageDataSize());
    if (!Rows) continue;
    ++Check.LeavesChecked;
    Check.Fault = HoldLeaf(*Leaf, PageNo, *Rows, Indexes, Table, SessionID, Check.FieldsCovered);
  }
  return Check;
}

}  // namespace qxl
