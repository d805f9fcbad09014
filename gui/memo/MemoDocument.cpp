/*
 * Keeps one rich-text document in step with a stored memo: Load reads by Id, Save writes back, and
 * both record the update counter, while New empties the document and clears both.
 */
#include "gui/memo/MemoDocument.h"

#include <QTextCursor>

#include "gui/richtext/RtfReader.h"
#include "gui/richtext/RtfWriter.h"

namespace gui {

void TMemoDocument::New() {
  FLastId = FUpdateCounter = 0;
  FDocument.clear();
  FDocument.setModified(false);
}

void TMemoDocument::Load(std::uint32_t Id, std::uint32_t UpdateCounter) {
  // The same Id and counter mean the document already holds that version, and unsaved edits stay.
  if (Id == FLastId && UpdateCounter == FUpdateCounter) return;
  TRtfReader::Read(FStore.Read(Id), FDocument);
  FDocument.setModified(false);
  FLastId = Id;
  FUpdateCounter = UpdateCounter;
}

void TMemoDocument::Save(std::uint32_t Id, std::uint32_t UpdateCounter) {
  FStore.Write(Id, TRtfWriter::Write(FDocument));
  FDocument.setModified(false);
  FUpdateCounter = UpdateCounter;
}

// Restores the counter of a save taken back and marks the document modified again when asked.
void TMemoDocument::SaveTakenBack(std::uint32_t UpdateCounter, bool Modified) {
  FUpdateCounter = UpdateCounter;
  if (Modified) FDocument.setModified(true);
}

void TMemoDocument::Type(const std::string& Text) {
  QTextCursor Cursor(&FDocument);
  Cursor.select(QTextCursor::Document);
  Cursor.insertText(QString::fromStdString(Text));
}

}  // namespace gui
