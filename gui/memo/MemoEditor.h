#pragma once
// The memo editor both programs carry: a formatting toolbar over a rich
// text control that edits the Text of one Memos row (a task's description,
// a category's template). The host starts a new text, loads a row, saves
// into a row or makes a new empty row; database errors pass to the host.
// Slots run through the exception guard; the colour dialog is asked for
// through the prompts.
// Thread rule: the GUI thread.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "gui/memo/MemoStore.h"
#include "gui/memo/MemoView.h"

class QAction;
class QComboBox;
class QLabel;
class QTextCharFormat;
class QTextDocument;
class QToolBar;

namespace gui {

class TExceptionGuard;
class TMemoTextEdit;
class TPrompts;

class TfrmEditor : public QWidget, public TMemoView {
  Q_OBJECT
public:
  TfrmEditor(TPrompts& Prompts, TExceptionGuard& Guard, QWidget* Parent = nullptr);

  // A new empty text; the next Load reads in any case.
  void New() override;
  // Shows row Id's text unless Id and UpdateCounter are the ones of the last
  // load or save. Raises EMemoNotFound or the engine's error; the shown text
  // then stays.
  void Load(std::uint32_t Id, std::uint32_t UpdateCounter) override;
  // Stores the shown text into row Id. On an error the text stays modified.
  void Save(std::uint32_t Id, std::uint32_t UpdateCounter) override;
  std::uint32_t InsertRecord() override { return FStore.InsertRecord(); }
  bool IsEmpty() const override;
  bool TextModified() const override;
  void SaveTakenBack(std::uint32_t UpdateCounter, bool Modified) override;
  void Forget() override { FdwLastId = FdwUpdateCounter = 0; }
  void Stored(std::uint32_t Id, std::uint32_t UpdateCounter) override {
    FdwLastId = Id;
    FdwUpdateCounter = UpdateCounter;
  }

  const QString& Author() const { return FsAuthor; }
  void SetAuthor(const std::string& Name) override { FsAuthor = QString::fromStdString(Name); }
  bool WordWrap() const;
  void SetWordWrap(bool Value);

  // Where the reader's warnings go; the program's log at level Warning by default.
  std::function<void(const std::string&)> OnWarning;

  TMemoTextEdit* Editor() const { return FEditor; }
  // The manager hides the stamp, its separator and the word-wrap button.
  QAction* acInsertStamp() const { return FacInsertStamp; }
  QAction* tbbSeparatorBeforeStamp() const { return FSeparatorBeforeStamp; }
  QAction* tbbWordWrap() const { return FacViewWordWrapped; }
  QAction* FormatAction(int Index) const { return FFormatActions[Index]; }
  QAction* acFormatBullets() const { return FacFormatBullets; }
  QAction* acEditPaste() const { return FacEditPaste; }
  QAction* ColorButton() const { return FColorButton; }
  QAction* ColorAction(int Index) const { return FColorActions[Index]; }
  // Shown after a load that skipped pictures or objects.
  QLabel* SkippedNote() const { return FSkippedNote; }
  QComboBox* cboFonts() const { return FcboFonts; }

  // The swatch colours, Black to Navi.
  static const std::array<QColor, 7>& SwatchColors();

private:
  void CreateEditor();
  void CreateToolBar();
  void CreateFormatActions();
  void CreateColorActions();
  QAction* AddAction(const char* Name, const QString& Hint, const QKeySequence& Key, bool Checkable);
  static void ApplyMargins(QTextDocument& Doc);
  void SelectionChange();
  void MergeFormat(const QTextCharFormat& Format);
  void FormatExecute(int Index, bool Checked);
  void acFormatBulletsExecute(bool Checked);
  void acInsertStampExecute();
  void tbbColorClick(int Index);
  void ColorButtonClick();
  void PasteExecute();

  TPrompts& FPrompts;
  TExceptionGuard& FGuard;
  TMemoStore FStore;
  TMemoTextEdit* FEditor = nullptr;
  QToolBar* FToolBar = nullptr;
  QLabel* FSkippedNote = nullptr;
  QComboBox* FcboFonts = nullptr;
  std::array<QAction*, 4> FFormatActions{};
  std::array<QAction*, 7> FColorActions{};
  QAction* FColorButton = nullptr;
  QAction* FacFormatBullets = nullptr;
  QAction* FacViewWordWrapped = nullptr;
  QAction* FacInsertStamp = nullptr;
  QAction* FSeparatorBeforeStamp = nullptr;
  QAction* FacEditPaste = nullptr;
  std::uint32_t FdwLastId = 0;
  std::uint32_t FdwUpdateCounter = 0;
  bool FbUpdating = false;
  QString FsAuthor;
};

}  // namespace gui
