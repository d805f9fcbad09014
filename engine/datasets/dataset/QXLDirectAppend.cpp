/*
 * Appends rows straight through a dataset's cursor, outside the dataset's insert state. Suits
 * decides whether a dataset qualifies, and the constructor takes one record buffer from the
 * cursor, reused for every row. Each row runs NewRecord, then value writes, then Post or Cancel,
 * which raise the cursor's recorded error. Finish resyncs the dataset once at the end, and the
 * destructor frees the buffer while a cursor remains.
 */
#include "engine/datasets/dataset/QXLDirectAppend.h"

#include <cstring>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLPageItemID.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"

namespace qxl {

bool TQXLDirectAppend::Suits(const TQXLDataSet& Dataset) {
  const TQXLCursor* Cursor = Dataset.Handle();
  if (!Cursor || !Cursor->FieldDefs() || Dataset.State() != dsBrowse || Dataset.ReadOnly() || !Dataset.CanModify())
    return false;
  if (Dataset.GetDataSource() || Dataset.HasDataSources()) return false;
  // Any assigned insert, post, cancel or scroll event, or OnNewRecord, disqualifies the dataset,
  // because the appends would skip it.
  for (const auto* Event : {&Dataset.BeforeInsert, &Dataset.AfterInsert, &Dataset.BeforePost, &Dataset.AfterPost,
                            &Dataset.BeforeCancel, &Dataset.AfterCancel, &Dataset.BeforeScroll, &Dataset.AfterScroll,
                            &Dataset.OnNewRecord})
    if (*Event) return false;
  if (Dataset.OnPostError) return false;
  for (std::int32_t i = 0; i < Dataset.FieldCount(); ++i)
    if (Dataset.Fields(i).FieldKind == fkData && Dataset.Fields(i).Required) return false;
  const TQXLFieldDefs& Defs = *Cursor->FieldDefs();
  // BLOB columns are checked over all stored defs, not just the visible ones.
  for (std::int32_t i = 0; i < Defs.Count(); ++i)
    if (IsBlobBaseFieldType(Defs.GetDef(i)->BaseFieldType)) return false;
  return true;
}

TQXLDirectAppend::TQXLDirectAppend(TQXLDataSet& Dataset)
    : FDataset(Dataset), FRecord(Dataset.Cursor(10047).AllocateRecordBuffer()) {}

TQXLDirectAppend::~TQXLDirectAppend() {
  if (TQXLCursor* Cursor = FDataset.Handle(); Cursor && FRecord) Cursor->FreeRecordBuffer(FRecord);
}

std::uint8_t* TQXLDirectAppend::NewRecord() {
  TQXLCursor& Cursor = FDataset.Cursor(10047);
  Cursor.InternalInitRecord(FRecord, true);
  // This is the same placeholder ID and bfInserted flag that the dataset's InitRecord writes.
  const TQXLPageItemID None{-1, 0xFFFF};
  const std::int32_t At = Cursor.Layout().BookmarkOffset;
  std::memcpy(FRecord + At, &None, sizeof None);
  FRecord[At + 6] = bfInserted;
  FPrepared = true;
  return FRecord;
}

void TQXLDirectAppend::Post() {
  FDataset.Cursor(10053).InternalPost(true, FRecord);
  FDataset.CheckCursorError();
}

void TQXLDirectAppend::Cancel() {
  FDataset.Cursor(10054).InternalCancel(true, FRecord);
  FDataset.CheckCursorError();
}

void TQXLDirectAppend::Finish() {
  // FPrepared is never cleared, so Finish resyncs after any prepared row, even if every row was
  // cancelled.
  if (FPrepared) FDataset.Resync(false, false);
}

}  // namespace qxl
