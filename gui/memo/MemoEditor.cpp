/*
 * Builds the memo editor widget: a toolbar of format, colour, bullet, word-wrap and stamp actions
 * above a rich-text control, plus the load and save path between that control and a Memos row. The
 * constructor makes the control first and then the toolbar, whose actions run through the
 * exception guard into handlers that change the current character or block format. Load reads the
 * row's bytes through the store, parses them as RTF into a fresh document and swaps that document
 * in; Save writes the shown document back as RTF. FdwLastId and FdwUpdateCounter let Load skip a
 * reread, and FbUpdating is set while SelectionChange copies the cursor's format into the toolbar.
 */
#include "gui/memo/MemoEditor.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

#include "Common/MsgUtils.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "gui/ExceptionGuard.h"
#include "gui/Prompts.h"
#include "gui/memo/MemoTextEdit.h"
#include "gui/richtext/RtfReader.h"
#include "gui/richtext/RtfWriter.h"
#include "platform/DateTime.h"
#include "platform/DateTimeText.h"

namespace gui {
namespace {

// Name becomes the action's object name, Hint is split by SetHint at '|', and Key is parsed as a
// QKeySequence; the array index also picks the font attribute in CreateFormatActions and
// FormatExecute.
struct TFormatAction {
  const char* Name;
  const char* Hint;
  const char* Key;
};
// Bold, italic, underline, strike-out, in the toolbar's order.
const std::array<TFormatAction, 4> Formats = {{
    {"acFormatBold", "Bold|Format selected text bold (Ctrl+Shift+F)", "Ctrl+Shift+F"},
    {"acFormatItalic", "Italic|Format selected text italic (Ctrl+Shift+K)", "Ctrl+Shift+K"},
    {"acFormatUnderline", "Underline|Underline selected text (Ctrl+Shift+U)", "Ctrl+Shift+U"},
    {"acFormatStrikeOut", "Strike out|Stike out selected text (Ctrl+Shift+D)", "Ctrl+Shift+D"},
}};
// Each name is a colour action's object name; CreateColorActions drops the first 8 characters for
// its text, so "tbbColorRed" gives "Red". Index i pairs with SwatchColors()[i].
const std::array<const char*, 7> ColorNames = {"tbbColorBlack", "tbbColorGray", "tbbColorRed", "tbbColorOrange",
                                               "tbbColorGreen", "tbbColorBlue", "tbbColorNavi"};

const char* const SkippedNoteText =
    "This description holds content that cannot be shown here; it is lost when you change the text.";

// A "Short|Long" hint: the short part is the tool tip, the long one the status tip.
void SetHint(QAction* Action, const QString& Hint) {
  // Example: "Paste|Inserts Clipboard contents" gives Bar 5, tool tip "Paste" and status tip
  // "Inserts Clipboard contents"; a hint without a bar fills both tips whole.
  const qsizetype Bar = Hint.indexOf('|');
  Action->setToolTip(Bar < 0 ? Hint : Hint.left(Bar));
  Action->setStatusTip(Bar < 0 ? Hint : Hint.mid(Bar + 1));
  // The text becomes the short part, so callers that want other text, such as the paste action or
  // the format letters, set it afterwards.
  Action->setText(Action->toolTip());
}

// A 16x16 icon in the toolbar's button colour with a 9x9 square of Color at (3,3), so each swatch
// sits on the toolbar's own background.
QIcon Swatch(const QColor& Background, const QColor& Color) {
  QPixmap Image(16, 16);
  Image.fill(Background);
  QPainter P(&Image);
  P.fillRect(3, 3, 9, 9, Color);
  return QIcon(Image);
}

}  // namespace

// Built once on first call and shared by CreateColorActions and tbbColorClick; its order must
// match ColorNames.
const std::array<QColor, 7>& TfrmEditor::SwatchColors() {
  static const std::array<QColor, 7> Colors = {QColor(0, 0, 0),      QColor(127, 127, 127), QColor(237, 28, 36),
                                               QColor(255, 127, 39), QColor(34, 177, 76),   QColor(0, 162, 232),
                                               QColor(63, 72, 204)};
  return Colors;
}

TfrmEditor::TfrmEditor(TPrompts& Prompts, TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent), FPrompts(Prompts), FGuard(Guard) {
  OnWarning = [](const std::string& Text) { kemu::TMsg::Warning(Text, 0); };
  // The control and the toolbar must both exist before the layout, SetWordWrap and
  // SelectionChange, which touch the control and the toolbar's actions.
  CreateEditor();
  CreateToolBar();
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(FToolBar);
  Layout->addWidget(FSkippedNote);
  Layout->addWidget(FEditor, 1);
  // Starts unwrapped and checks the word-wrap button to match.
  SetWordWrap(false);
  // Brings the toolbar's checked states in line with the empty document's format.
  SelectionChange();
  // Setup steps do not count as the person's edit, so TextModified starts false.
  FEditor->document()->setModified(false);
}

void TfrmEditor::CreateEditor() {
  FEditor = new TMemoTextEdit(this);
  FEditor->setObjectName("Editor");
  // The forms' font is not on this system: the system's sans font at its pixel size.
  QFont Font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  Font.setPixelSize(13);
  FEditor->setFont(Font);
  FEditor->document()->setDefaultFont(Font);
  FEditor->setTabChangesFocus(false);
  // The selection stays visible when the focus goes elsewhere.
  QPalette P = FEditor->palette();
  P.setColor(QPalette::Inactive, QPalette::Highlight, P.color(QPalette::Active, QPalette::Highlight));
  P.setColor(QPalette::Inactive, QPalette::HighlightedText, P.color(QPalette::Active, QPalette::HighlightedText));
  FEditor->setPalette(P);
  ApplyMargins(*FEditor->document());
  // Both signals are needed: toggling a format with nothing selected changes the format without
  // moving the cursor, and moving into differently formatted text changes the format without a
  // format signal.
  connect(FEditor, &QTextEdit::currentCharFormatChanged, this, FGuard.Slot([this] { SelectionChange(); }));
  connect(FEditor, &QTextEdit::cursorPositionChanged, this, FGuard.Slot([this] { SelectionChange(); }));

  // Stays hidden until a Load reports skipped content.
  FSkippedNote = new QLabel(SkippedNoteText, this);
  FSkippedNote->setObjectName("lblSkippedContent");
  FSkippedNote->setWordWrap(true);
  FSkippedNote->setStyleSheet("QLabel { background: #fff4c2; color: #000000; padding: 3px; }");
  FSkippedNote->hide();

  FacEditPaste = new QAction(tr("&Paste"), this);
  FacEditPaste->setObjectName("acEditPaste");
  SetHint(FacEditPaste, "Paste|Inserts Clipboard contents");
  // SetHint set the text to "Paste"; this puts back the text with its mnemonic.
  FacEditPaste->setText(tr("&Paste"));
  FacEditPaste->setShortcut(QKeySequence("Ctrl+V"));
  // The shortcut fires only while focus is in this widget or its children, so several editors in
  // one window do not clash.
  FacEditPaste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(FacEditPaste);
  connect(FacEditPaste, &QAction::triggered, this, FGuard.Slot([this] { PasteExecute(); }));
}

// A 6-pixel inner margin left and right, none above and below; the
// reader's clear of the document resets it, so it is set after each read.
// It is no edit of the person's: no step to undo.
void TfrmEditor::ApplyMargins(QTextDocument& Doc) {
  Doc.setDocumentMargin(0);
  QTextFrameFormat F = Doc.rootFrame()->frameFormat();
  F.setLeftMargin(6);
  F.setRightMargin(6);
  Doc.rootFrame()->setFrameFormat(F);
  Doc.clearUndoRedoStacks();
}

// Only an action with a key is added to the widget, which is what makes its shortcut work; placing
// it in the toolbar is left to the caller.
QAction* TfrmEditor::AddAction(const char* Name, const QString& Hint, const QKeySequence& Key, bool Checkable) {
  auto* A = new QAction(this);
  A->setObjectName(Name);
  SetHint(A, Hint);
  A->setCheckable(Checkable);
  if (!Key.isEmpty()) {
    A->setShortcut(Key);
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(A);
  }
  return A;
}

void TfrmEditor::CreateToolBar() {
  FToolBar = new QToolBar(this);
  FToolBar->setObjectName("StandardToolBar");
  FToolBar->setIconSize(QSize(16, 16));
  CreateFormatActions();
  FToolBar->addSeparator();
  CreateColorActions();
  FToolBar->addSeparator();
  FColorButton = AddAction("ColorButton", "Color|Open color dialog and color selected text", {}, false);
  connect(FColorButton, &QAction::triggered, this, FGuard.Slot([this] { ColorButtonClick(); }));
  FToolBar->addAction(FColorButton);
  FToolBar->addSeparator();
  FacFormatBullets = AddAction("acFormatBullets", "Bullets|Enter bullet mode", {}, true);
  connect(FacFormatBullets, &QAction::triggered, this, FGuard.Slot([this](bool On) { acFormatBulletsExecute(On); }));
  FToolBar->addAction(FacFormatBullets);
  // The font combo and its separator stay hidden, yet SelectionChange still keeps the combo's text
  // in step with the cursor.
  FToolBar->addSeparator()->setVisible(false);
  FcboFonts = new QComboBox(this);
  FcboFonts->setObjectName("cboFonts");
  QStringList Families = QFontDatabase::families();
  Families.sort();
  FcboFonts->addItems(Families);
  FToolBar->addWidget(FcboFonts)->setVisible(false);
  FToolBar->addSeparator();
  FacViewWordWrapped = AddAction("acViewWordWrapped", "Word Wrap|Set word wrap mode", {}, true);
  connect(FacViewWordWrapped, &QAction::triggered, this, FGuard.Slot([this](bool On) { SetWordWrap(On); }));
  FToolBar->addAction(FacViewWordWrapped);
  FSeparatorBeforeStamp = FToolBar->addSeparator();
  FacInsertStamp = AddAction("acInsertStamp", "Timestamp|Insert time stamp with user name", {}, false);
  connect(FacInsertStamp, &QAction::triggered, this, FGuard.Slot([this] { acInsertStampExecute(); }));
  FToolBar->addAction(FacInsertStamp);
}

void TfrmEditor::CreateFormatActions() {
  // i indexes Formats, FFormatActions and the attribute: 0 bold, 1 italic, 2 underline, 3
  // strike-out. The letter from "BIUS" shows in its own style, so i = 2 shows an underlined "U".
  for (int i = 0; i < 4; ++i) {
    QAction* A = AddAction(Formats[i].Name, Formats[i].Hint, QKeySequence(Formats[i].Key), true);
    QFont F = A->font();
    F.setBold(i == 0);
    F.setItalic(i == 1);
    F.setUnderline(i == 2);
    F.setStrikeOut(i == 3);
    A->setFont(F);
    A->setText(QString("BIUS")[i]);
    connect(A, &QAction::triggered, this, FGuard.Slot([this, i](bool On) { FormatExecute(i, On); }));
    FToolBar->addAction(A);
    FFormatActions[i] = A;
  }
}

void TfrmEditor::CreateColorActions() {
  // The swatch background uses the toolbar's button colour so that the icon edges blend in.
  const QColor Background = FToolBar->palette().color(QPalette::Button);
  for (int i = 0; i < 7; ++i) {
    auto* A = new QAction(Swatch(Background, SwatchColors()[i]), QString(ColorNames[i]).mid(8), this);
    A->setObjectName(ColorNames[i]);
    connect(A, &QAction::triggered, this, FGuard.Slot([this, i] { tbbColorClick(i); }));
    FToolBar->addAction(A);
    FColorActions[i] = A;
  }
}

void TfrmEditor::SelectionChange() {
  // The colour handlers return without a change while this flag is set.
  const qxl::TQXLRestore<bool> Updating(FbUpdating, true);
  const QTextCharFormat F = FEditor->currentCharFormat();
  // Any weight above Normal checks the button, for instance DemiBold.
  FFormatActions[0]->setChecked(F.fontWeight() > QFont::Normal);
  FFormatActions[1]->setChecked(F.fontItalic());
  FFormatActions[2]->setChecked(F.fontUnderline());
  FFormatActions[3]->setChecked(F.fontStrikeOut());
  // Checked whenever the cursor's block is in any list, whatever the list's style.
  FacFormatBullets->setChecked(FEditor->textCursor().currentList() != nullptr);
  const QStringList Families = F.fontFamilies().toStringList();
  // An empty family list means the text uses the document's default font, so the combo shows that
  // family.
  FcboFonts->setCurrentText(Families.isEmpty() ? FEditor->document()->defaultFont().family() : Families.first());
}

// The selection's attributes, or with nothing selected those of the text
// typed next, which is no change of the text itself.
void TfrmEditor::MergeFormat(const QTextCharFormat& Format) {
  QTextDocument* Doc = FEditor->document();
  // Both states are taken before the merge. With no selection the merge only sets the format for
  // the next typing, so the modified flag is put back to its earlier value.
  const bool Selected = FEditor->textCursor().hasSelection();
  const bool Modified = Doc->isModified();
  FEditor->mergeCurrentCharFormat(Format);
  if (!Selected) Doc->setModified(Modified);
}

void TfrmEditor::FormatExecute(int Index, bool Checked) {
  QTextCharFormat F;
  switch (Index) {
    // Unchecking sets Normal weight, not the weight the text had before.
    case 0: F.setFontWeight(Checked ? QFont::Bold : QFont::Normal); break;
    case 1: F.setFontItalic(Checked); break;
    case 2: F.setFontUnderline(Checked); break;
    default: F.setFontStrikeOut(Checked); break;
  }
  MergeFormat(F);
}

void TfrmEditor::acFormatBulletsExecute(bool Checked) {
  QTextCursor C = FEditor->textCursor();
  if (Checked) {
    // Checking while already in a list does nothing; a new list always uses disc bullets.
    if (!C.currentList()) C.createList(QTextListFormat::ListDisc);
    return;
  }
  // Only the cursor's block leaves the list and the other items stay; the indent is reset so the
  // block does not stay indented.
  if (QTextList* List = C.currentList()) List->remove(C.block());
  QTextBlockFormat B = C.blockFormat();
  B.setIndent(0);
  C.setBlockFormat(B);
}

void TfrmEditor::acInsertStampExecute() {
  // Before is restored at the end so that typing after the stamp goes on in the surrounding
  // format.
  const QTextCharFormat Before = FEditor->currentCharFormat();
  // Bold alone: the style of the text around it does not carry over.
  QTextCharFormat Bold = Before;
  Bold.setFontWeight(QFont::Bold);
  Bold.setFontItalic(false);
  Bold.setFontUnderline(false);
  Bold.setFontStrikeOut(false);
  // One Now feeds both parts, so the date and the time come from the same instant.
  const platform::TDateTime Now = platform::Now();
  const std::string Stamp = platform::DateToStr(Now) + " " + platform::TimeToStr(Now) + " ";
  QTextCursor C = FEditor->textCursor();
  // One edit block makes leaving the list, the stamp and the new paragraph undo as a single step.
  C.beginEditBlock();
  // The stamp's paragraph leaves any list and its indent, as unchecking bullets does.
  if (QTextList* List = C.currentList()) List->remove(C.block());
  QTextBlockFormat B = C.blockFormat();
  B.setIndent(0);
  C.setBlockFormat(B);
  C.insertText(QString::fromStdString(Stamp) + FsAuthor, Bold);
  C.insertBlock();
  C.endEditBlock();
  // Puts the control's cursor at the start of the new paragraph after the stamp.
  FEditor->setTextCursor(C);
  FEditor->setCurrentCharFormat(Before);
}

void TfrmEditor::tbbColorClick(int Index) {
  if (FbUpdating) return;
  QTextCharFormat F;
  F.setForeground(SwatchColors()[Index]);
  MergeFormat(F);
}

void TfrmEditor::ColorButtonClick() {
  // The dialog starts at the current text colour; an empty result means no colour was chosen, and
  // nothing changes.
  const std::optional<QColor> Chosen = FPrompts.ChooseColor(FEditor->currentCharFormat().foreground().color());
  if (Chosen && !FbUpdating) {
    QTextCharFormat F;
    F.setForeground(*Chosen);
    MergeFormat(F);
  }
  // Returns focus to the text after the dialog.
  FEditor->setFocus();
}

void TfrmEditor::PasteExecute() {
  // The shortcut also reaches this action while a child such as the font combo has focus; pasting
  // only when the text control itself has focus keeps it from landing in the text from elsewhere.
  if (FEditor->hasFocus()) FEditor->paste();
}

bool TfrmEditor::WordWrap() const { return FacViewWordWrapped->isChecked(); }

void TfrmEditor::SetWordWrap(bool Value) {
  // With wrap, lines break at the widget width and the horizontal scroll bar never shows; without
  // wrap, that bar appears as needed.
  FEditor->setLineWrapMode(Value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  FEditor->setHorizontalScrollBarPolicy(Value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keeps the button in step when this is called from code rather than by the button.
  FacViewWordWrapped->setChecked(Value);
}

void TfrmEditor::New() {
  // Zeroed like Forget, so Load's early-return test compares against 0 and 0.
  FdwLastId = 0;
  FdwUpdateCounter = 0;
  // Clearing drops the frame margins, so they are set again.
  FEditor->clear();
  ApplyMargins(*FEditor->document());
  // An empty char format makes typing start plain, not in the last text's style.
  FEditor->setCurrentCharFormat(QTextCharFormat());
  FSkippedNote->hide();
  SelectionChange();
  // Comes last, after every setup step that could mark the document as changed.
  FEditor->document()->setModified(false);
}

void TfrmEditor::Load(std::uint32_t Id, std::uint32_t UpdateCounter) {
  // Example: Load(5, 7) after a load, or a Save plus Stored, of row 5 at counter 7 reads nothing
  // and keeps the shown text, including unsaved edits.
  if (Id == FdwLastId && UpdateCounter == FdwUpdateCounter) return;
  // If the read throws, the shown document and the remembered Id and counter stay as they were.
  const std::string Bytes = FStore.Read(Id);
  // Read apart and shown whole: a long text is then laid out as far as it is
  // in view, where read into the shown document it was laid out whole, twice.
  std::unique_ptr<QTextDocument> Document = FEditor->NewDocument();
  const TRtfReadResult Result = TRtfReader::Read(Bytes, *Document);
  // The read resets the margins, so they are applied afterwards; this is done before showing the
  // document, and ApplyMargins also clears the undo stack.
  ApplyMargins(*Document);
  FEditor->ShowDocument(std::move(Document));
  // Warnings go out only after the new document is shown.
  for (const std::string& W : Result.Warnings) OnWarning(W);
  FSkippedNote->setVisible(Result.SkippedContent);
  if (Result.SkippedContent)
    OnWarning("Description " + std::to_string(Id) + " holds content that cannot be shown; it was skipped");
  // Moves the cursor to the top, and the toolbar then follows the format there.
  FEditor->moveCursor(QTextCursor::Start);
  SelectionChange();
  FEditor->document()->setModified(false);
  // Id and counter are stored last, so a throw earlier makes the next Load try again.
  FdwLastId = Id;
  FdwUpdateCounter = UpdateCounter;
}

void TfrmEditor::Save(std::uint32_t Id, std::uint32_t UpdateCounter) {
  // If Write throws, the modified flag and the counter stay as they were. Save leaves FdwLastId
  // alone; Stored sets both.
  FStore.Write(Id, TRtfWriter::Write(*FEditor->document()));
  FEditor->document()->setModified(false);
  FdwUpdateCounter = UpdateCounter;
}

// characterCount includes the closing paragraph separator, so an empty document counts 1.
bool TfrmEditor::IsEmpty() const { return FEditor->document()->characterCount() <= 1; }

bool TfrmEditor::TextModified() const { return FEditor->document()->isModified(); }

void TfrmEditor::SaveTakenBack(std::uint32_t UpdateCounter, bool Modified) {
  FdwUpdateCounter = UpdateCounter;
  // Only raises the flag: with Modified false, edits made since the save still count.
  if (Modified) FEditor->document()->setModified(true);
}

}  // namespace gui
