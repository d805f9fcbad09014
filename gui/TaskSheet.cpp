/*
 * Builds a printable task sheet as a QTextDocument: the description is copied in first, then a
 * header with a title, today's date and a table of fields is composed in front of it, and Print
 * sends the result to a print target. Header text is cut to column widths worked out in
 * millimetres from the sheet layout and turned into screen pixels, so that it stays between its
 * tab stops.
 */
#include "gui/TaskSheet.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "gui/PrintTarget.h"
#include "gui/memo/RichEditUtils.h"
#include "gui/richtext/RtfReader.h"
#include "gui/richtext/RtfWriter.h"
#include "platform/DateTime.h"
#include "platform/DateTimeText.h"

namespace gui {
namespace {

// Falls back to 96 dots per inch when Qt reports no primary screen.
double ScreenDpi() {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  return Screen ? Screen->logicalDotsPerInch() : 96.0;
}

QFont BaseFont(const TTaskSheetData& Data) {
  if (Data.Description) return Data.Description->defaultFont();
  QFont F = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  F.setPixelSize(13);
  return F;
}

QTextCharFormat SheetFormat(int Points, bool Bold) {
  QTextCharFormat F;
  F.setFontPointSize(Points);
  F.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
  return F;
}

// Only the base font's family is kept, so measurements follow the point size and weight the header
// text is inserted with.
QFont MeasuringFont(const QFont& Base, int Points, bool Bold) {
  QFont F(Base.family());
  F.setPointSize(Points);
  F.setBold(Bold);
  return F;
}

// Composes at a cursor that moves forward through the inserted text.
class TComposer {
public:
  TComposer(QTextDocument& Doc, const TTaskSheetData& Data, int PrinterOffsetMm)
      : FCursor(&Doc), FData(Data), FBase(Doc.defaultFont()), FOffsetMm(PrinterOffsetMm), FDpi(ScreenDpi()) {}

  void Run(const QString& Today) {
    // A break before the description; everything below goes in front of it.
    FCursor.insertBlock();
    FCursor.movePosition(QTextCursor::Start);
    PlainParagraph();
    const TSheetLayout& L = FData.Layout;
    SetTabstopsMm(&FCursor, {static_cast<float>(L.Col2Text)});
    const QFontMetrics Title(MeasuringFont(FBase, 11, true));
    // The title is cut to the width up to the Col2Text tab stop, so the date after the tab always
    // starts there.
    FCursor.insertText(CutText(Title, MmToPixels(FDpi, L.Col2Text), TTaskSheet::Title(FData)), SheetFormat(11, true));
    FCursor.insertText("\t" + Today, SheetFormat(10, false));
    FCursor.insertBlock();
    FCursor.insertBlock();
    SetTabstopsMm(&FCursor,
                  {static_cast<float>(L.Col1Text), static_cast<float>(L.Col2Label), static_cast<float>(L.Col2Text)});
    Table();
    SetTabstops(&FCursor, {}, 1);
    FCursor.insertBlock();
  }

private:
  // The header's paragraphs are no bullets and have no indent.
  void PlainParagraph() {
    const QTextBlock Block = FCursor.block();
    if (QTextList* List = Block.textList()) List->remove(Block);
    FCursor.setBlockFormat(QTextBlockFormat());
  }

  void Table() {
    const auto Mm = TTaskSheet::ColumnWidthsMm(FData.Layout, FOffsetMm);
    for (std::size_t i = 0; i < Mm.size(); ++i) FWidths[i] = MmToPixels(FDpi, Mm[i]);
    const TTaskSheetData& D = FData;
    Line(D.Subject, &D.Id);
    Line(D.Client, &D.Author);
    Line(D.Category, &D.RegistrationDate);
    Line(D.Responsible, &D.TargetDate);
    Line(D.Priority, nullptr);
    Line(D.State, &D.FinishedDate);
  }

  void Line(const TSheetField& Left, const TSheetField* Right) {
    const QFontMetrics Cell(MeasuringFont(FBase, 10, false));
    // Each cell is cut to its column's width, so that no text runs past the next tab stop.
    QString Text = CutText(Cell, FWidths[0], Left.Caption) + "\t" + CutText(Cell, FWidths[1], Left.Text);
    if (Right) Text += "\t" + CutText(Cell, FWidths[2], Right->Caption) + "\t" + CutText(Cell, FWidths[3], Right->Text);
    FCursor.insertText(Text, SheetFormat(10, false));
    FCursor.insertBlock();
  }

  QTextCursor FCursor;
  const TTaskSheetData& FData;
  QFont FBase;
  int FOffsetMm;
  double FDpi;
  std::array<int, 4> FWidths{};
};

}  // namespace

std::array<int, 4> TTaskSheet::ColumnWidthsMm(const TSheetLayout& L, int PrinterOffsetMm) {
  // Each width is the gap to the next tab stop less 2 mm; the last is what remains of the page
  // after the margins and the printer's offset, e.g. page 210, left 20, Col2Text 120, right 15,
  // offset 3 gives 50.
  return {L.Col1Text - 2, L.Col2Label - L.Col1Text - 2, L.Col2Text - L.Col2Label - 2,
          L.PageWidth - L.Left - L.Col2Text - L.Right - PrinterOffsetMm - 2};
}

QString TTaskSheet::Title(const TTaskSheetData& Data) {
  // An overlay is what the editor shows for the client, though the frame's
  // index stands on its first item.
  if (Data.ClientOverlay || Data.ClientIndex >= 1) return "KEMU: " + Data.Client.Text;
  // Without a client the subject becomes the title, and with neither the fixed text is used.
  if (!Data.Subject.Text.isEmpty()) return "KEMU: " + Data.Subject.Text;
  return QStringLiteral("KEMU Print Out");
}

TComposedSheet TTaskSheet::Compose(const TTaskSheetData& Data, int PrinterOffsetMm, const QString& Today) {
  TComposedSheet Sheet;
  Sheet.Document = std::make_unique<QTextDocument>();
  Sheet.Document->setDefaultFont(BaseFont(Data));
  // The description is copied as the editor would store it.
  if (Data.Description) TRtfReader::Read(TRtfWriter::Write(*Data.Description), *Sheet.Document);
  TComposer(*Sheet.Document, Data, PrinterOffsetMm).Run(Today);
  // The job title is KEMU Print Out followed by the task's id.
  Sheet.JobTitle = QStringLiteral("%1 Print Out %2").arg("KEMU", Data.Id.Text);
  return Sheet;
}

void TTaskSheet::Print(const TTaskSheetData& Data, TPrintTarget& Target) {
  QPrinter& Printer = Target.Printer();
  QPageLayout Layout = Printer.pageLayout();
  // The printer's own layout is the starting point, forced to portrait; its margins are then
  // replaced with the sheet's, in millimetres.
  Layout.setOrientation(QPageLayout::Portrait);
  const TComposedSheet Sheet =
      Compose(Data, PrinterOffsetMm(Printer), QString::fromStdString(platform::DateToStr(platform::Date())));
  const TSheetLayout& L = Data.Layout;
  SetPageRectMm(Layout, Printer.resolution(), L.Left, L.Right, L.Top, L.Bottom);
  Target.Print(*Sheet.Document, Layout, Sheet.JobTitle);
}

}  // namespace gui
