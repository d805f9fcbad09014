#pragma once
// A test cursor's field layout as the local cursor makes it: the table's
// fields, with their offsets, every one of them visible in the table's order
// and referring to the table field of its own number.
//
// Threads: as the cursor.
#include <memory>
#include <utility>

#include "engine/core/abstract/QXLCursor.h"

namespace qxl {

inline void ShowEveryTableField(TQXLCursor& Cursor, const TQXLFieldDefs& TableFields) {
  auto Fields = std::make_unique<TQXLFieldDefs>();
  Fields->Assign(TableFields);
  Fields->RecalcFieldOffsets();
  auto Visible = std::make_unique<TQXLFieldDefs>();
  Visible->Assign(*Fields);
  for (std::int32_t i = 0; i < Visible->Count(); ++i) Visible->GetDef(i)->FieldNoReference = i;
  Cursor.SetFieldDefs(std::move(Fields));
  Cursor.SetVisibleFieldDefs(std::move(Visible));
}

// A cursor over those fields whose record, key and buffer are the memory
// record, nothing after it.
inline void LayOutAsMemoryRecord(TQXLCursor& Cursor) {
  TQXLRecordLayout Layout;
  Layout.RecordBufferSize = Cursor.FieldDefs()->GetMemoryRecordBufferSize();
  Layout.RecordSize = Layout.RecordBufferSize;
  Layout.KeyBufferSize = Layout.RecordBufferSize;
  Cursor.SetLayout(Layout);
}

}  // namespace qxl
