#include "gui/PrintTarget.h"

#include <QPrintDialog>
#include <QTextDocument>
#include <QTextFrame>

#include <stdexcept>

namespace gui {

std::unique_ptr<TPrintTarget> TPrintTarget::Choose(QWidget* Parent) {
  std::unique_ptr<TPrintTarget> Target(new TPrintTarget());
  QPrintDialog Dialog(&Target->FPrinter, Parent);
  if (Dialog.exec() != QDialog::Accepted) return nullptr;
  return Target;
}

std::unique_ptr<TPrintTarget> TPrintTarget::PdfFile(const QString& Path) {
  std::unique_ptr<TPrintTarget> Target(new TPrintTarget());
  Target->FPrinter.setOutputFormat(QPrinter::PdfFormat);
  Target->FPrinter.setOutputFileName(Path);
  return Target;
}

void TPrintTarget::Print(QTextDocument& Document, const QPageLayout& Layout, const QString& JobTitle) {
  FPrinter.setDocName(JobTitle);
  if (!FPrinter.setPageLayout(Layout)) throw std::runtime_error("The printer does not take the page layout");
  // The document is laid out in points' worth of its own units (96 per
  // inch) over the printable area; printing scales it to the printer.
  const QRectF Area = Layout.paintRect(QPageLayout::Point);
  Document.setPageSize(QSizeF(Area.width() * 96.0 / 72.0, Area.height() * 96.0 / 72.0));
  QTextFrameFormat Root = Document.rootFrame()->frameFormat();
  Root.setMargin(0);
  Document.rootFrame()->setFrameFormat(Root);
  Document.print(&FPrinter);
  if (!FPrinter.isValid()) throw std::runtime_error("Printing failed");
}

}  // namespace gui
