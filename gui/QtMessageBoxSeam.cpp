#include "gui/QtMessageBoxSeam.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStringList>

namespace gui {
namespace {

QMessageBox::Icon IconOf(kemu::TMsgBoxType aType) {
  switch (aType) {
    case kemu::TMsgBoxType::Information: return QMessageBox::Information;
    case kemu::TMsgBoxType::Warning: return QMessageBox::Warning;
    case kemu::TMsgBoxType::Error: return QMessageBox::Critical;
    case kemu::TMsgBoxType::Custom: break;
  }
  return QMessageBox::NoIcon;
}

// The width a box's text wraps at, in characters: a box keeps its text
// narrower than the screen and wraps it.
constexpr int WrapColumns = 80;

// The lines Text takes once wrapped.
int WrappedLines(const QString& Text) {
  int Lines = 0;
  for (const QString& Line : Text.split('\n')) Lines += 1 + static_cast<int>(Line.size()) / WrapColumns;
  return Lines;
}

// The lines of text a box may show and still have its button on the screen.
int LinesThatFit(const QMessageBox& Box) {
  const QScreen* Screen = QApplication::primaryScreen();
  const int Height = Screen ? Screen->availableGeometry().height() : 768;
  return std::max(8, Height * 6 / 10 / QFontMetrics(Box.font()).lineSpacing());
}

// The first line and, where the text ends with a paragraph of its own (what
// came of it, after the lines of the details), that paragraph: its first and
// last lines always (what came of the repair, where the damaged file was
// kept), and as many of the lines between them as fit. Those lines are a
// repair's tables, one each, with what each lost: the box counts the ones it
// leaves out, so that no table's loss is out of view without a word.
QString HeadAndConclusion(const QString& Text, int Lines) {
  const QStringList Paragraphs = Text.split("\n\n");
  QString Shown = Text.section('\n', 0, 0);
  const QString Last = Paragraphs.size() > 1 ? Paragraphs.back().trimmed() : QString();
  const QStringList All = Last.isEmpty() ? QStringList() : Last.split('\n');
  QStringList Kept;
  if (!All.isEmpty()) {
    // The head, two blank lines, the closing sentence, and the line that
    // counts what is left out.
    int Used = 5 + WrappedLines(All.front()) + (All.size() > 1 ? WrappedLines(All.back()) : 0);
    Kept << All.front();
    qsizetype Between = 1;
    for (; Between + 1 < All.size(); ++Between) {
      Used += WrappedLines(All[Between]);
      if (Used > Lines) break;
      Kept << All[Between];
    }
    const qsizetype LeftOut = All.size() > 1 ? All.size() - 1 - Between : 0;
    if (LeftOut > 0)
      Kept << QString("%1 more %2 lost rows or values; \"Show Details...\" lists %3.")
                  .arg(LeftOut)
                  .arg(LeftOut == 1 ? "table" : "tables")
                  .arg(LeftOut == 1 ? "it" : "them");
    if (All.size() > 1) Kept << All.back();
  }
  if (!Kept.isEmpty()) Shown += "\n\n" + Kept.join('\n');
  return Shown + "\n\nEvery line is under \"Show Details...\".";
}

}  // namespace

std::unique_ptr<QMessageBox> TQtMessageBoxSeam::MakeBox(kemu::TMsgBoxType aType, const std::string& aText) {
  const QString Whole = QString::fromStdString(aText);
  auto Box = std::make_unique<QMessageBox>(IconOf(aType), QApplication::applicationName(), Whole, QMessageBox::Ok);
  // A text taller than the screen (a repair's log of many tables) would push
  // the box's button off it: the box shows what happened and what came of
  // it, and every line in a field that scrolls.
  QString Text = Whole;
  Text.replace("\r\n", "\n");
  const int Lines = LinesThatFit(*Box);
  if (WrappedLines(Text) > Lines) {
    Box->setText(HeadAndConclusion(Text, Lines));
    Box->setDetailedText(Text);
  }
  return Box;
}

void TQtMessageBoxSeam::Show(kemu::TMsgBoxType aType, const std::string& aText) { MakeBox(aType, aText)->exec(); }

}  // namespace gui
