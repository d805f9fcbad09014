/*
 * Each read goes to the result table once the operator is materialised, or to the descendant's
 * Internal* walk until then. The base InternalRecordCount counts the result table too, giving 0
 * when the operator is not materialised or the table is not active.
 */
#include "engine/sql/operators/QXLAORowStream.h"

#include "engine/datasets/table/QXLTable.h"

namespace qxl {

TQXLAORowStream::TQXLAORowStream() : FResultDataset(std::make_unique<TQXLTable>()) {}

TQXLAORowStream::~TQXLAORowStream() = default;

std::int64_t TQXLAORowStream::InternalRecordCount() {
  return FIsMaterialized && FResultDataset && FResultDataset->Active() ? FResultDataset->RecordCount() : 0;
}

void TQXLAORowStream::First() {
  if (FIsMaterialized)
    FResultDataset->First();
  else
    InternalFirst();
}

void TQXLAORowStream::Next() {
  if (FIsMaterialized)
    FResultDataset->Next();
  else
    InternalNext();
}

bool TQXLAORowStream::GetEof() { return FIsMaterialized ? FResultDataset->Eof() : InternalEof(); }

std::int64_t TQXLAORowStream::GetRecordCount() {
  // A materialised operator whose table is not active counts 0 rows instead of asking the table.
  return FIsMaterialized ? (FResultDataset->Active() ? FResultDataset->RecordCount() : 0) : InternalRecordCount();
}

}  // namespace qxl
