#pragma once
// The lookup combo frame: picks a row of a lookup table by its text while
// the program works with the row's Id. The host names the id, text and
// extension columns and gives the SQL of the active rows and of one row by
// id; a row outside the list (an inactive client of an old task) is shown
// read-only in red over the combo box. Only the user's changes set Modified
// and raise OnChanged. A list another program kept from being read is told
// apart from an empty one (ListRead) and can be read again (ReadList): a
// read refused leaves what the frame showed, not read.
// Thread rule: the GUI thread; the handlers run through the program's guard.
#include <QMetaType>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/ExceptionGuard.h"
#include "user/logic/LookupView.h"

class QComboBox;
class QLabel;

namespace qxl {
class TQXLQuery;
}

namespace kemu {

// The row behind a list item; Extension -1 for items the host adds ("*").
class TCboParam {
public:
  TCboParam() = default;
  TCboParam(std::int32_t iId, std::string sText, std::int32_t iExtension)
      : FiId(iId), FsText(std::move(sText)), FiExtension(iExtension) {}
  std::int32_t Id() const { return FiId; }
  const std::string& Text() const { return FsText; }
  std::int32_t Extension() const { return FiExtension; }

private:
  std::int32_t FiId = -1;
  std::string FsText;
  std::int32_t FiExtension = -1;
};

class TfmComboBox : public QWidget, public TLookupListView {
  Q_OBJECT

public:
  explicit TfmComboBox(QWidget* Parent = nullptr);
  ~TfmComboBox() override;

  void SetGuard(gui::TExceptionGuard& Guard) { FGuard = &Guard; }
  // An editable drop-down that drops down while typing (the client frames).
  void SetEditable(bool Value);

  // The frame's own query on the database sDbName; the overlay's text red.
  void Init(const std::string& sDbName);
  // The rows ReadList reads, after a "*" item (id -1) for WithStar.
  void SetList(const std::string& sQuery, bool WithStar = false);
  // Appends the rows of sQuery; False (reported) when a row failed, the rows
  // before it kept, or without Init.
  bool LoadActiveItems(const std::string& sQuery) override;
  void AddItem(std::int32_t iId, const std::string& sText, std::int32_t iExtension) override;
  // The list emptied: not read until rows are loaded again.
  void Clear() override;
  bool ListRead() const override { return FListRead; }
  // The list of SetList read whole in place of the one shown; a failure
  // passes to the caller and leaves the list not read, its items, item and
  // typed text as shown.
  void ReadList() override;
  void ReadListOf(const std::string& sQuery, bool WithStar) override;
  // Clear, and the query freed.
  void Release();
  // The item of iId, else the first; the overlay hidden; not a user change.
  void ItemReset(std::int32_t iId) override;
  // The item of iId, else the first with the row's text (or "?") over it.
  void ItemShow(std::int32_t iId) override;
  // As ItemShow of sId's number; -1 when sId is not a number.
  void ItemShow(const std::string& sId);

  // The current item's values; with an empty list -1, -1, -1 and "". An
  // editable frame with the focus first matches its typed text.
  std::int32_t ItemId() override;
  std::int32_t ItemExtension() override;
  std::int32_t ItemIndex();
  std::string ItemText();
  // The overlay's text while it shows, else ItemText.
  std::string ShownText();
  bool OverlayShown() const { return FOverlayShown; }

  std::int32_t IndexOfId(std::int32_t iId) const;
  std::int32_t IndexOfText(const std::string& sText, std::int32_t iDefault) const;
  std::int32_t Count() const;

  QComboBox* ComboBox() const { return FComboBox; }
  QLabel* StaticText() const { return FStaticText; }

  std::string DbItemQuery;
  std::string DbFieldId = "Id";
  std::string DbFieldText;
  std::string DbFieldExtension = "Extension";
  bool Modified() const override { return FbModified; }
  void SetModified(bool Value) override { FbModified = Value; }
  std::function<void(TfmComboBox& Sender)> OnChanged;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void ComboBoxChange();
  void ComboBoxExit();
  // The rows of sQuery after Rows; failures pass to the caller.
  void ReadRows(const std::string& sQuery, std::vector<TCboParam>& Rows);
  // After a new read: the person's typed text matched, else the item of Chosen.
  void KeepChoice(std::int32_t Chosen, bool Typed, const QString& Text);
  void MatchTypedText();
  std::string LookupText(std::int32_t iId);
  void ShowOverlay(const std::string& sText);
  void HideOverlay();
  // The combo box's text field: the overlay leaves its drop-down button free.
  QRect OverlayRect() const;
  const TCboParam* Current();

  QComboBox* FComboBox;
  QLabel* FStaticText;
  std::unique_ptr<qxl::TQXLQuery> fDbQuery;
  std::string FListQuery;
  bool FWithStar = false;
  bool FListRead = false;
  bool FbModified = false;
  bool FOverlayShown = false;
  TCboParam FCurrent;  // the item Current() answered
  gui::TExceptionGuard FOwnGuard{nullptr};
  gui::TExceptionGuard* FGuard = &FOwnGuard;
};

}  // namespace kemu

Q_DECLARE_METATYPE(kemu::TCboParam)
