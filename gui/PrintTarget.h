#pragma once
// Where a printed document goes: a printer the person picks in the print
// dialog (which also offers a PDF file on machines without a printer), or a
// PDF file the caller names (tests, the screenshot run). The job title
// becomes the document's name, and a PDF's title.
// Thread rule: GUI thread.
#include <QPageLayout>
#include <QPrinter>
#include <QString>

#include <memory>

class QTextDocument;
class QWidget;

namespace gui {

class TPrintTarget {
public:
  // The dialog's choice; nullptr when the person cancels.
  static std::unique_ptr<TPrintTarget> Choose(QWidget* Parent);
  static std::unique_ptr<TPrintTarget> PdfFile(const QString& Path);

  QPrinter& Printer() { return FPrinter; }
  const QPrinter& Printer() const { return FPrinter; }

  // Prints Document on pages of Layout (paper, orientation, margins); the
  // document's page size is set to the printable area.
  void Print(QTextDocument& Document, const QPageLayout& Layout, const QString& JobTitle);

private:
  TPrintTarget() : FPrinter(QPrinter::HighResolution) {}

  QPrinter FPrinter;
};

}  // namespace gui
