#include "engine/storage/files/QXLTableRecordOwner.h"

#include <new>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLConstraintDef.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/streams/QXLMemoryStream.h"
#include "engine/storage/btree/QXLBTreeRecordPageIndex.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"

namespace qxl {

namespace {

// The record page index's root as the table's metadata stores it: after the
// field, index and constraint definitions.
std::int32_t RecordIndexRoot(TQXLDiskPageManager& PageManager, std::int32_t MetadataPageNo) {
  TQXLInternalDBTransactedAccessFile File(PageManager, ptTableMetaData);
  File.OpenFile(MetadataPageNo);
  const std::vector<std::uint8_t> Bytes = File.ReadContent(QXLSystemSessionID, true);
  TQXLMemoryStream Stream;
  if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  Stream.SetPosition(0);
  TQXLFieldDefs Fields;
  Fields.LoadFromStream(Stream);
  TQXLIndexDefs Indexes;
  Indexes.LoadFromStream(Stream);
  TQXLConstraintDefs Constraints;
  Constraints.LoadFromStream(Stream);
  std::int32_t Root = -1;
  ReadBufferFromStream(&Root, sizeof Root, Stream, 20289);
  return Root;
}

}  // namespace

std::optional<std::int32_t> TableRecordOwner(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                             std::int32_t MetadataPageNo) {
  std::int32_t RecordPageNo = -1;
  try {
    TQXLBTreeRecordPageIndex Index(&PageManager);
    Index.OpenIndex(RecordIndexRoot(PageManager, MetadataPageNo));
    if (!Index.GetFirstRecordPage(QXLSystemSessionID, RecordPageNo)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
  if (!Headers.IsInUse(RecordPageNo, ptTableRecord)) return std::nullopt;
  return Headers.Header(RecordPageNo).ObjectID;
}

}  // namespace qxl
