#pragma once
// A Memos row's text in a document without a widget, for the headless
// driver and the logic's tests: the memo editor's loads and saves on the
// same store and the same rich-text form, so that what it writes reads back
// in the editor and the other way round.
// Thread rule: the GUI thread, like the database it uses.
#include <QTextDocument>

#include <cstdint>
#include <string>

#include "gui/memo/MemoStore.h"
#include "gui/memo/MemoView.h"

namespace gui {

class TMemoDocument : public TMemoView {
public:
  void New() override;
  void Load(std::uint32_t Id, std::uint32_t UpdateCounter) override;
  void Save(std::uint32_t Id, std::uint32_t UpdateCounter) override;
  void SaveTakenBack(std::uint32_t UpdateCounter, bool Modified) override;
  void Forget() override { FLastId = FUpdateCounter = 0; }
  void Stored(std::uint32_t Id, std::uint32_t UpdateCounter) override {
    FLastId = Id;
    FUpdateCounter = UpdateCounter;
  }
  std::uint32_t InsertRecord() override { return FStore.InsertRecord(); }
  bool IsEmpty() const override { return FDocument.characterCount() <= 1; }
  bool TextModified() const override { return FDocument.isModified(); }
  // A document without a widget inserts no time stamp.
  void SetAuthor(const std::string&) override {}

  // The person's typing: the whole text replaced by Text.
  void Type(const std::string& Text);
  std::string PlainText() const { return FDocument.toPlainText().toStdString(); }
  QTextDocument& Document() { return FDocument; }

private:
  QTextDocument FDocument;
  TMemoStore FStore;
  std::uint32_t FLastId = 0;
  std::uint32_t FUpdateCounter = 0;
};

}  // namespace gui
