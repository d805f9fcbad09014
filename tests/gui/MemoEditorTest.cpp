// The memo editor under the offscreen platform, over a fresh task database.
#include <gtest/gtest.h>

#include <array>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QToolBar>

#include "gui/ExceptionGuard.h"
#include "gui/ScriptedPrompts.h"
#include "gui/memo/MemoEditor.h"
#include "gui/memo/MemoTextEdit.h"
#include "tests/Common/TaskDatabaseUser.h"
#include "tests/gui/TestOutput.h"
#include "tests/gui/richtext/RtfSamples.h"
#include "tests/gui/richtext/RtfTestUtil.h"

using namespace gui;
using namespace gui::test;

namespace {

// Members are built in declaration order, so the database, prompts and guard exist before the
// editor that takes the last two by reference. They are destroyed after it.
class MemoEditor : public ::testing::Test {
protected:
  // Each exception the guard catches is kept by message. The destructor then fails the test if any
  // was caught.
  MemoEditor() : Guard([this](std::exception_ptr E) { Errors.push_back(ExceptionMessage(E)); }) {
    Editor.resize(600, 300);
    Editor.show();
    Editor.Editor()->setFocus();
  }
  // gtest evaluates the streamed message only on failure, so front() is never reached with Errors
  // empty.
  ~MemoEditor() override { EXPECT_TRUE(Errors.empty()) << Errors.front(); }

  QTextDocument& Doc() { return *Editor.Editor()->document(); }
  void Type(const QString& Text) { QTest::keyClicks(Editor.Editor(), Text); }

  TTaskDatabaseUser Db{kemu::TTaskDatabaseKind::Fresh};
  std::vector<std::string> Errors;
  TScriptedPrompts Prompts;
  TExceptionGuard Guard;
  TfrmEditor Editor{Prompts, Guard};
};

// An empty Key builds an empty QKeySequence, meaning the action has no shortcut.
TEST_F(MemoEditor, ActionsCarryTheirHintsAndShortcuts) {
  struct TCase {
    QAction* Action;
    const char* Tip;
    const char* Status;
    const char* Key;
  };
  // FormatAction indexes 0 to 3 are bold, italic, underline and strike out; the later tests rely
  // on this order.
  const TCase Cases[] = {
      {Editor.acEditPaste(), "Paste", "Inserts Clipboard contents", "Ctrl+V"},
      {Editor.acInsertStamp(), "Timestamp", "Insert time stamp with user name", ""},
      {Editor.FormatAction(0), "Bold", "Format selected text bold (Ctrl+Shift+F)", "Ctrl+Shift+F"},
      {Editor.FormatAction(1), "Italic", "Format selected text italic (Ctrl+Shift+K)", "Ctrl+Shift+K"},
      {Editor.FormatAction(2), "Underline", "Underline selected text (Ctrl+Shift+U)", "Ctrl+Shift+U"},
      {Editor.FormatAction(3), "Strike out", "Stike out selected text (Ctrl+Shift+D)", "Ctrl+Shift+D"},
      {Editor.tbbWordWrap(), "Word Wrap", "Set word wrap mode", ""},
      {Editor.acFormatBullets(), "Bullets", "Enter bullet mode", ""},
      {Editor.ColorButton(), "Color", "Open color dialog and color selected text", ""}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(C.Action->toolTip(), C.Tip);
    EXPECT_EQ(C.Action->statusTip(), C.Status);
    EXPECT_EQ(C.Action->shortcut(), QKeySequence(C.Key)) << C.Tip;
  }
  // The seven swatches in order. ColorAction(2) is the red used by the save test.
  const QColor Rgb[] = {{0, 0, 0},     {127, 127, 127}, {237, 28, 36}, {255, 127, 39},
                        {34, 177, 76}, {0, 162, 232},   {63, 72, 204}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(TfrmEditor::SwatchColors()[i], Rgb[i]);
    // A 16 by 16 icon: the swatch fills the middle, and a pixel near the corner has the toolbar's
    // button colour.
    const QImage Icon = Editor.ColorAction(i)->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(Icon.pixel(7, 7)), Rgb[i]) << i;
    EXPECT_EQ(QColor(Icon.pixel(1, 1)), Editor.findChild<QToolBar*>()->palette().color(QPalette::Button)) << i;
  }
}

TEST_F(MemoEditor, BoldWithNothingSelectedMakesTheNextTypedTextBold) {
  Type("plain ");
  // Modified is cleared so the next check sees only what the bold toggle does.
  Doc().setModified(false);
  Editor.FormatAction(0)->trigger();
  // With an empty selection, bold only sets the format for typing; no character changes yet.
  EXPECT_FALSE(Editor.TextModified());  // no text changed yet
  Type("bold");
  EXPECT_TRUE(ShownOf(Doc(), "bold").Bold);
  EXPECT_FALSE(ShownOf(Doc(), "plain").Bold);
  EXPECT_TRUE(Editor.FormatAction(0)->isChecked());
  // Selecting plain text brings the button up again.
  QTextCursor C(&Doc());
  // Position 1 lies inside "plain", so the toggle follows the cursor's format and unchecks.
  C.setPosition(1);
  Editor.Editor()->setTextCursor(C);
  EXPECT_FALSE(Editor.FormatAction(0)->isChecked());
}

// The stamp is bold alone; the text typed after it has the format before it.
TEST_F(MemoEditor, StampKeepsTheFormatOfTheTextAroundIt) {
  Editor.SetAuthor("Ann");
  // Starting formats: none, bold only, the three others, and all four.
  const std::vector<std::vector<int>> Before = {{}, {0}, {1, 2, 3}, {0, 1, 2, 3}};
  for (const std::vector<int>& On : Before) {
    Editor.New();
    TShown Expected;
    // The pointers let the loop set the expected flag by action index.
    bool* ExpectedOn[] = {&Expected.Bold, &Expected.Italic, &Expected.Underline, &Expected.Strike};
    for (int Action : On) {
      Editor.FormatAction(Action)->trigger();
      *ExpectedOn[Action] = true;
    }
    Editor.acInsertStamp()->trigger();
    Type("after");
    const QString First = Doc().firstBlock().text();
    // The stamp ends with the author set above and fills the first paragraph; the typed text
    // starts the next one.
    EXPECT_TRUE(First.endsWith(" Ann")) << First.toStdString();
    // Position 0 is the start of the stamp. It is bold even when bold was off, and plain in the
    // other three even when they were on.
    const TShown Stamp = ShownAt(Doc(), 0);
    EXPECT_TRUE(Stamp.Bold);
    EXPECT_FALSE(Stamp.Italic || Stamp.Underline || Stamp.Strike) << On.size();
    EXPECT_EQ(Doc().firstBlock().next().text(), "after");
    const TShown After = ShownOf(Doc(), "after");
    // For {1, 2, 3}, "after" must be italic, underlined and struck but not bold, so the stamp's
    // bold does not carry on.
    EXPECT_EQ((std::array{After.Bold, After.Italic, After.Underline, After.Strike}),
              (std::array{Expected.Bold, Expected.Italic, Expected.Underline, Expected.Strike}))
        << On.size();
  }
}

TEST_F(MemoEditor, PasteAndDropTakeOnlyPlainText) {
  // Heap-made because the clipboard takes ownership of mime data it is given. It is still used
  // below while the clipboard holds it.
  auto* Mime = new QMimeData;
  Mime->setHtml("<b>rich</b>");
  Mime->setText("rich");
  QApplication::clipboard()->setMimeData(Mime);
  // The editor pastes only while it has the focus.
  Editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Editor));
  Editor.Editor()->setFocus();
  Editor.acEditPaste()->trigger();
  EXPECT_EQ(Doc().toPlainText(), "rich");
  // The HTML part is ignored, so the pasted word is not bold.
  EXPECT_FALSE(ShownOf(Doc(), "rich").Bold);
  QMimeData HtmlOnly;
  HtmlOnly.setHtml("<b>x</b>");
  // Exposes the protected check, so the drop rule can be tested without a drag.
  struct TProbe : TMemoTextEdit {
    using TMemoTextEdit::canInsertFromMimeData;
  };
  TProbe Probe;
  EXPECT_FALSE(Probe.canInsertFromMimeData(&HtmlOnly));  // so a drop of it is refused
  EXPECT_TRUE(Probe.canInsertFromMimeData(Mime));
}

// By default there is no wrap and a horizontal bar when needed. Wrapping to the widget width turns
// that bar off.
TEST_F(MemoEditor, WordWrapShowsOnlyTheVerticalBar) {
  EXPECT_FALSE(Editor.WordWrap());
  EXPECT_EQ(Editor.Editor()->lineWrapMode(), QTextEdit::NoWrap);
  EXPECT_EQ(Editor.Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  Editor.tbbWordWrap()->trigger();
  EXPECT_TRUE(Editor.WordWrap());
  EXPECT_EQ(Editor.Editor()->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(Editor.Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(Editor.Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(MemoEditor, LoadReadsOnceForOneIdAndCounterAndAgainAfterNew) {
  const std::uint32_t Id = Editor.InsertRecord();
  ASSERT_GT(Id, 0u);
  // Writes the row directly, behind the editor's back, so a second read can be detected.
  TMemoStore Behind;
  Behind.Write(Id, "{\\rtf1 first}");
  // Load reads the row only when the id or counter differs from the last load; New forgets the
  // pair, so the same pair reads again.
  Editor.Load(Id, 1);
  EXPECT_EQ(Doc().toPlainText(), "first");
  Behind.Write(Id, "{\\rtf1 second}");
  Editor.Load(Id, 1);
  EXPECT_EQ(Doc().toPlainText(), "first");  // not read again
  Editor.Load(Id, 2);
  EXPECT_EQ(Doc().toPlainText(), "second");
  Behind.Write(Id, "{\\rtf1 third}");
  Editor.New();
  EXPECT_TRUE(Editor.IsEmpty());
  Editor.Load(Id, 2);
  EXPECT_EQ(Doc().toPlainText(), "third");
  // Loading does not count as a change.
  EXPECT_FALSE(Editor.TextModified());
}

// A long text is shown as soon as the part in view is laid out; the rest is
// laid out between events, so that the window answers meanwhile. The shown
// document is a new one each load, and it keeps what the editor's own had.
TEST_F(MemoEditor, ALongTextIsLaidOutAsFarAsInViewAndTheRestBetweenEvents) {
  // Captured before any load, to show the new document keeps the editor's font.
  const QFont Font = Doc().defaultFont();
  const std::uint32_t Id = Editor.InsertRecord();
  TMemoStore Store;
  Store.Write(Id, SampleDescription(200 * 1024));
  // Typed text the loaded document must replace; after undo its first block still starts with the
  // sample text.
  Type("typed before");
  // Two loads with different counters read the row twice, so a second new document replaces one
  // already shown. The child count below shows only one remains.
  for (std::uint32_t Counter : {1u, 2u}) Editor.Load(Id, Counter);

  const QTextDocument& D = Doc();
  EXPECT_GT(D.blockCount(), 500);
  EXPECT_GT(D.firstBlock().layout()->lineCount(), 0);
  // Right after the load, the last block has no laid-out lines yet.
  EXPECT_EQ(D.lastBlock().layout()->lineCount(), 0) << "the whole text was laid out in the load";
  EXPECT_EQ(Editor.Editor()->findChildren<QTextDocument*>().size(), 1) << "a document shown before is kept";
  EXPECT_EQ(D.defaultFont(), Font);
  EXPECT_EQ(D.documentMargin(), 0);
  EXPECT_EQ(D.rootFrame()->frameFormat().leftMargin(), 6);
  EXPECT_EQ(D.rootFrame()->frameFormat().rightMargin(), 6);
  EXPECT_FALSE(Editor.TextModified());
  // No undo history and the cursor at 0: the load is not an edit the user can undo.
  EXPECT_FALSE(D.isUndoAvailable());
  EXPECT_EQ(Editor.Editor()->textCursor().position(), 0);

  // Waits up to two minutes while events run, until the background layout reaches the last block.
  QTRY_VERIFY_WITH_TIMEOUT(D.lastBlock().layout()->lineCount() > 0, 120000);

  // The toolbar follows the cursor in the new document, and typing in it is an edit that undoes.
  QTextCursor C(&Doc());
  // The sample's "urgent" is bold; one character in puts the cursor inside it.
  C.setPosition(Doc().find("urgent").selectionStart() + 1);
  Editor.Editor()->setTextCursor(C);
  EXPECT_TRUE(Editor.FormatAction(0)->isChecked());
  Editor.Editor()->moveCursor(QTextCursor::Start);
  Type("x");
  EXPECT_TRUE(Editor.TextModified());
  // Undo removes the typed "x".
  Editor.Editor()->undo();
  EXPECT_EQ(Doc().firstBlock().text().left(8), "The task");
  Editor.New();
  // New also clears the undo history.
  EXPECT_FALSE(Doc().isUndoAvailable());
}

TEST_F(MemoEditor, SaveAndLoadKeepTheFormatting) {
  const std::uint32_t Id = Editor.InsertRecord();
  Editor.Load(Id, 7);
  EXPECT_TRUE(Editor.IsEmpty());  // a NULL text
  Type("Red ");
  QTextCursor C(&Doc());
  C.setPosition(0);
  C.setPosition(3, QTextCursor::KeepAnchor);
  Editor.Editor()->setTextCursor(C);
  // Swatch 2 is red (237, 28, 36), applied to the selected "Red".
  Editor.ColorAction(2)->trigger();
  Editor.FormatAction(1)->trigger();
  Editor.Editor()->moveCursor(QTextCursor::End);  // after the plain blank
  // Bullets make the single paragraph a list item.
  Editor.acFormatBullets()->trigger();
  Type("item");
  EXPECT_TRUE(Editor.TextModified());
  // Saving with counter 8 clears the modified flag, so the next Load with 8 in this editor would
  // not read again.
  Editor.Save(Id, 8);
  EXPECT_FALSE(Editor.TextModified());
  // The stored text must begin with this RTF header; rfind from 0 matches only at the start.
  EXPECT_EQ(Db.MemoText(Id).rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);

  // A second editor, so the checks below see what was read back from the row, not the first
  // editor's document.
  TfrmEditor Other(Prompts, Guard);
  Other.Load(Id, 8);
  const QTextDocument& D = *Other.Editor()->document();
  EXPECT_EQ(D.toPlainText(), "Red item");
  EXPECT_EQ(ShownOf(D, "Red").Color, QColor(237, 28, 36));
  EXPECT_TRUE(ShownOf(D, "Red").Italic);
  EXPECT_FALSE(ShownOf(D, "item").Italic);
  // "Red item" is one paragraph, so its first block carries the list.
  EXPECT_NE(D.firstBlock().textList(), nullptr);
}

TEST_F(MemoEditor, ColourDialogThroughThePrompts) {
  Type("abc");
  Editor.Editor()->selectAll();
  // The scripted prompt answers in turn: first a cancel (nullopt), then a colour.
  Prompts.Colours = {std::nullopt, QColor(1, 2, 3)};
  Editor.ColorButton()->trigger();  // cancelled
  // A cancelled dialog leaves no colour set, so it stays invalid.
  EXPECT_FALSE(ShownOf(Doc(), "abc").Color.isValid());
  Editor.ColorButton()->trigger();
  EXPECT_EQ(ShownOf(Doc(), "abc").Color, QColor(1, 2, 3));
}

TEST_F(MemoEditor, MissingRowsAndUnreadableContent) {
  try {
    // No row has this id, so Load throws EMemoNotFound naming it.
    Editor.Load(99999, 1);
    FAIL() << "no exception";
  } catch (const EMemoNotFound& E) {
    EXPECT_STREQ(E.what(), "Description 99999 not found");
  }
  Type("kept");
  EXPECT_THROW(Editor.Save(99999, 1), EMemoNotFound);
  // A failed save keeps the text marked as changed.
  EXPECT_TRUE(Editor.TextModified());

  // A row holding binary bytes reads as best-effort text.
  const std::uint32_t Binary = Editor.InsertRecord();
  TMemoStore Store;
  // The length is passed so the embedded zero bytes stay in the string.
  Store.Write(Binary, std::string("\x01\x00\x00\x00\x04\x00\x00\x00\xff\xfe\x00{", 12));
  Editor.Load(Binary, 0);
  // This row loads without the skipped-content note.
  EXPECT_FALSE(Editor.SkippedNote()->isVisible());

  std::vector<std::string> Warnings;
  Editor.OnWarning = [&](const std::string& W) { Warnings.push_back(W); };
  const std::uint32_t Picture = Editor.InsertRecord();
  // Content the editor cannot show: the note appears and one warning goes to OnWarning.
  Store.Write(Picture, ControlFixture);
  Editor.Load(Picture, 0);
  EXPECT_TRUE(Editor.SkippedNote()->isVisible());
  EXPECT_EQ(Editor.SkippedNote()->text(),
            "This description holds content that cannot be shown here; it is lost when you change the text.");
  EXPECT_EQ(Warnings.size(), 1u);
  // New hides the note again.
  Editor.New();
  EXPECT_FALSE(Editor.SkippedNote()->isVisible());
}

TEST_F(MemoEditor, GrabForTheDeveloper) {
  const std::uint32_t Id = Editor.InsertRecord();
  TMemoStore Store;
  Store.Write(Id, ControlFixture);
  Editor.Load(Id, 0);
  QTextCursor C(&Doc());
  // The anchor stays at 0, so the first five characters are selected.
  C.setPosition(5, QTextCursor::KeepAnchor);  // "Plain" selected, the colours left visible
  Editor.Editor()->setTextCursor(C);
  const QImage Shot = Editor.grab().toImage();
  ASSERT_FALSE(Shot.isNull());
  // Saved under the test output folder for a person to look at; the checks below do not read the
  // file.
  EXPECT_TRUE(Shot.save(TestOutputDir() + "/memo_editor.png"));
  // What the picture is for: the stored colours drawn, and the selection.
  auto PixelsNear = [&](const QColor& Wanted) {
    int Count = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int X = 0; X < Shot.width(); ++X) {
        const QColor C = Shot.pixelColor(X, Y);
        if (std::abs(C.red() - Wanted.red()) + std::abs(C.green() - Wanted.green()) +
                std::abs(C.blue() - Wanted.blue()) <
            60)
          ++Count;
      }
    return Count;
  };
  EXPECT_GT(PixelsNear(QColor(237, 28, 36)), 5) << "red text";
  EXPECT_GT(PixelsNear(QColor(0, 162, 232)), 5) << "blue text";
  // The selection fills an area, so it needs far more pixels than the coloured glyphs.
  EXPECT_GT(PixelsNear(Editor.Editor()->palette().color(QPalette::Active, QPalette::Highlight)), 50) << "selection";
}

}  // namespace
