/*
 * Decodes a table's metadata file, read as one content, as field, index and constraint definitions
 * followed by the record and BLOB index roots, in that stream order. From these it derives the
 * counter ranges, the table name the constraints agree on, the primary key columns and the stored
 * record layout. A decoding failure yields no definition, while an allocation failure still
 * propagates. ListedRows walks a record page index to count rows and find the owning object ID.
 */
#include "engine/storage/files/QXLStoredTableDefinition.h"

#include <new>

#include "engine/core/QXLException.h"
#include "engine/core/schema/QXLConstraintDef.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/schema/QXLRestructureNames.h"
#include "engine/core/streams/QXLMemoryStream.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/storage/blobs/QXLBlobPageFormat.h"
#include "engine/storage/btree/QXLBTreeRecordPageIndex.h"
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/files/QXLLeftOverCounters.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/files/QXLTableListItem.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"

namespace qxl {

namespace {

// The name every constraint gives its table, or empty where none gives one
// or two differ: a name the definition does not keep whole is none.
std::string ConstrainedTableName(const TQXLConstraintDefs& Constraints) {
  std::string Name;
  for (std::int32_t i = 0; i < Constraints.Count(); ++i) {
    const auto* Def = dynamic_cast<const TQXLTableConstraintDef*>(Constraints.GetDef(i));
    if (!Def || Def->TableName.empty()) continue;
    // Constraints naming ORDERS and ORDERS give ORDERS, while ORDERS and ITEMS give empty at the
    // second. Constraints that are not table constraints, or that name nothing, are passed over.
    if (!Name.empty() && Def->TableName != Name) return {};
    Name = Def->TableName;
  }
  return Name;
}

std::vector<std::string> PrimaryKeyFields(const TQXLIndexDefs& Indexes) {
  std::vector<std::string> Key;
  for (std::int32_t i = 0; i < Indexes.Count(); ++i) {
    const TQXLIndexDef& Index = *Indexes.GetIndexDef(i);
    if (!Index.Primary) continue;
    for (std::int32_t c = 0; c < Index.ColumnCount(); ++c)
      Key.push_back(platform::UpperCaseAscii(Index.GetIndexColumn(c).FieldName));
    // Only the first primary index is taken, with its columns upper-cased in index order.
    break;
  }
  return Key;
}

// A definition whose record is too large for a record page has no layout:
// its table's rows are read by its open, which says why.
void StoredRecordLayout(TQXLFieldDefs& Fields, TQXLStoredTableDefinition& Definition) {
  try {
    Fields.RecalcFieldOffsets();
    Definition.RecordSize = Fields.GetDiskRecordBufferSize();
  } catch (const EQXLException&) {
    // Where offsets or size cannot be computed, RecordSize stays 0 and Fields stays empty, which
    // the row readers take as no layout.
    return;
  }
  for (std::int32_t i = 0; i < Fields.Count(); ++i) {
    const TQXLFieldDef& Field = *Fields.GetDef(i);
    Definition.Fields.push_back(
        {platform::UpperCaseAscii(Field.Name), Field.BaseFieldType, Field.DiskOffset, Field.DiskDataSize});
  }
}

}  // namespace

std::string DefinitionTableName(const TQXLStoredTableDefinition& Definition) {
  const std::string Ansi = platform::Utf8ToAnsi(TableOfRestructureName(Definition.TableName));
  // The converted name must fit the list item's name field with room for its terminator, and must
  // then pass the same soundness test a list entry gets.
  if (Ansi.empty() || Ansi.size() > sizeof(TQXLTableListItem::TableName) - 1) return {};
  TQXLTableListItem Probe{};
  SetItemName(Probe, Ansi);
  return IsSoundTableName(Probe) ? Ansi : std::string();
}

std::optional<TQXLStoredTableDefinition> ReadStoredTableDefinition(TQXLDiskPageManager& PageManager,
                                                                   std::int32_t MetadataPageNo) {
  try {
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
    TQXLStoredTableDefinition Definition;
    // The two roots follow the constraints in the stream, and each read names its own error code.
    ReadBufferFromStream(&Definition.RecordIndexRoot, sizeof Definition.RecordIndexRoot, Stream, 20289);
    ReadBufferFromStream(&Definition.BlobIndexRoot, sizeof Definition.BlobIndexRoot, Stream, QXLDamagedBlobCode);
    Definition.Counters = CounterFieldsOf(Fields);
    Definition.TableName = ConstrainedTableName(Constraints);
    Definition.Key = PrimaryKeyFields(Indexes);
    StoredRecordLayout(Fields, Definition);
    return Definition;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
}

std::optional<TQXLListedRows> ListedRows(TQXLDiskPageManager& PageManager, TQXLStoredHeaders& Headers,
                                         std::int32_t RootPageNo) {
  TQXLListedRows Listed;
  std::vector<std::int32_t> Pages;
  try {
    TQXLBTreeRecordPageIndex Index(&PageManager);
    Index.OpenIndex(RootPageNo);
    Index.ForEachPage(QXLSystemSessionID, [&](std::int32_t PageNo, std::uint16_t Count) {
      // Rows sums each listed page's record count as the index holds it, not as the pages hold it.
      Listed.Rows += Count;
      Pages.push_back(PageNo);
    });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const EQXLException&) {
    return std::nullopt;
  }
  // The index is walked in full before any header is asked, so a failed walk gives none. Listed
  // pages that are not record pages in use are passed over when picking the owner.
  for (const std::int32_t PageNo : Pages)
    if (Headers.IsInUse(PageNo, ptTableRecord)) {
      Listed.Owner = Headers.Header(PageNo).ObjectID;
      break;
    }
  return Listed;
}

}  // namespace qxl
