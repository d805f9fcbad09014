/*
 * Reads a table's records straight from the record pages its record page index lists, using a
 * stored definition's record size to lay each page out. StoredRecordsOnPage gives the slot count
 * that every reader here passes to TQXLSmallRecordPage. RowsOnRecordPage counts one page's
 * records, RecordPageFits tests whether a page's padding bits agree with a given layout, and
 * ReadStoredRows copies every record's bytes.
 */
#include "engine/storage/files/QXLStoredTableRows.h"

#include <new>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLPageItemID.h"
#include "engine/storage/btree/QXLBTreeRecordPageIndex.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "engine/storage/pager/QXLPageHold.h"
#include "engine/storage/records/QXLSmallRecordPage.h"

namespace qxl {

namespace {

// As many records as a page's data holds, each with its bit of the page's
// slot bitmap: the table's record manager lays its pages out so.
std::int32_t StoredRecordsOnPage(const TQXLDiskPageManager& PageManager, std::int32_t RecordSize) {
  // Each slot costs 8 bits per record byte plus its bitmap bit, out of the data's bits less one
  // byte. For example, data of 1000 bytes and records of 20 give 7992 / 161 = 49 slots.
  const std::int64_t Usable = (std::int64_t{PageManager.PageDataSize()} - 1) * 8;
  return static_cast<std::int32_t>(Usable / (8 * std::int64_t{RecordSize} + 1));
}

void ReadRecordPage(TQXLDiskPageManager& PageManager, std::int32_t PageNo, std::int32_t RecordSize,
                    std::vector<TQXLStoredRow>& Rows) {
  TQXLPageHold Page(PageManager, PageManager.GetPage(QXLSystemSessionID, PageNo, ptTableRecord, true));
  const TQXLSmallRecordPage Records(&*Page, RecordSize, StoredRecordsOnPage(PageManager, RecordSize));
  if (Records.RecordCount() == 0) return;
  TQXLPageItemID ID;
  Records.GetFirstRecordID(ID);
  do {
    const std::uint8_t* Stored = Records.StoredRecord(ID);
    // Each record's bytes are copied, so the rows do not point into the page.
    if (Stored) Rows.emplace_back(Stored, Stored + RecordSize);
  } while (Records.GetNextRecordID(ID));
}

}  // namespace

std::optional<std::int64_t> RowsOnRecordPage(TQXLDiskPageManager& PageManager, std::int32_t PageNo,
                                             std::int32_t RecordSize) {
  // No layout, or a record too large for one slot, gives none before any page is read.
  if (RecordSize <= 0 || StoredRecordsOnPage(PageManager, RecordSize) < 1) return std::nullopt;
  try {
    TQXLPageHold Page(PageManager, PageManager.GetPage(QXLSystemSessionID, PageNo, ptTableRecord, true));
    return TQXLSmallRecordPage(&*Page, RecordSize, StoredRecordsOnPage(PageManager, RecordSize)).RecordCount();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
}

std::optional<bool> RecordPageFits(TQXLDiskPageManager& PageManager, std::int32_t PageNo, std::int32_t RecordSize,
                                   std::int32_t FieldCount) {
  const std::int32_t Slots = StoredRecordsOnPage(PageManager, RecordSize);
  // A layout that cannot hold a record is a misfit and gives false; only a page that cannot be
  // read gives none.
  if (RecordSize <= 0 || Slots < 1 || FieldCount < 1) return false;
  try {
    TQXLPageHold Page(PageManager, PageManager.GetPage(QXLSystemSessionID, PageNo, ptTableRecord, true));
    const std::uint8_t* Data = Page->PageData();
    // The slot bitmap's last byte keeps its bits past the last slot clear.
    if (Slots % 8 != 0 && (Data[(Slots - 1) / 8] >> (Slots % 8)) != 0) return false;
    const std::int32_t NullBits = (FieldCount + 7) / 8;
    if (NullBits > RecordSize) return false;
    const TQXLSmallRecordPage Records(&*Page, RecordSize, Slots);
    if (Records.RecordCount() == 0) return true;
    TQXLPageItemID ID;
    Records.GetFirstRecordID(ID);
    do {
      const std::uint8_t* Stored = Records.StoredRecord(ID);
      // With 5 fields the null bitmap is 1 byte, and its top three unused bits must all be set, so
      // Stored[0] >> 5 must be 7.
      if (Stored && FieldCount % 8 != 0 && (Stored[NullBits - 1] >> (FieldCount % 8)) != (0xFF >> (FieldCount % 8)))
        return false;
    } while (Records.GetNextRecordID(ID));
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
}

std::optional<std::vector<TQXLStoredRow>> ReadStoredRows(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                                         const TQXLStoredTableDefinition& Definition) {
  if (Definition.RecordSize <= 0 || StoredRecordsOnPage(PageManager, Definition.RecordSize) < 1) return std::nullopt;
  std::vector<TQXLStoredRow> Rows;
  try {
    std::vector<std::int32_t> Pages;
    TQXLBTreeRecordPageIndex Index(&PageManager);
    Index.OpenIndex(Definition.RecordIndexRoot);
    Index.ForEachPage(QXLSystemSessionID, [&](std::int32_t PageNo, std::uint16_t) { Pages.push_back(PageNo); });
    for (const std::int32_t PageNo : Pages) {
      // All pages are listed first. One listed page that is not a record page in use drops every
      // row, so the result is either all of the table's rows or none.
      if (!Headers.IsInUse(PageNo, ptTableRecord)) return std::nullopt;
      ReadRecordPage(PageManager, PageNo, Definition.RecordSize, Rows);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
  return Rows;
}

}  // namespace qxl
