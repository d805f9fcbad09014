#pragma once
// What a host's logic asks of the memo editor: a new empty text, a Memos
// row's text shown, the shown text saved into a row, a new empty row, and
// whether the text is empty or changed by the person. The editor widget
// implements it; the headless driver and the tests use a document without
// a widget (gui/memo/MemoDocument.h).
// Thread rule: the GUI thread.
#include <cstdint>
#include <string>

namespace gui {

class TMemoView {
public:
  virtual ~TMemoView() = default;
  // A new empty text; the next Load reads in any case.
  virtual void New() = 0;
  // Shows row Id's text unless Id and UpdateCounter are the ones of the last
  // load or save. Raises EMemoNotFound or the engine's error; the shown text
  // then stays.
  virtual void Load(std::uint32_t Id, std::uint32_t UpdateCounter) = 0;
  // Stores the shown text into row Id and remembers UpdateCounter. On an
  // error the text stays modified.
  virtual void Save(std::uint32_t Id, std::uint32_t UpdateCounter) = 0;
  // The transaction a Save was part of was taken back, so the file holds
  // neither its text nor its counter: the remembered counter becomes
  // UpdateCounter, the one the file holds, and the text counts as changed
  // again when Modified.
  virtual void SaveTakenBack(std::uint32_t UpdateCounter, bool Modified) = 0;
  // The next Load reads in any case; the shown text stays until it does.
  virtual void Forget() = 0;
  // The shown text is what row Id holds now that its owner row carries
  // UpdateCounter (a save that stored the text, or left it alone): a Load of
  // them reads nothing, so that finding the saved task again asks nothing
  // of a Memos table another user holds.
  virtual void Stored(std::uint32_t Id, std::uint32_t UpdateCounter) = 0;
  // A new row with a NULL Text; its Id.
  virtual std::uint32_t InsertRecord() = 0;
  virtual bool IsEmpty() const = 0;
  virtual bool TextModified() const = 0;
  // The logged-on user's name, which the time stamps carry.
  virtual void SetAuthor(const std::string& Name) = 0;
};

}  // namespace gui
