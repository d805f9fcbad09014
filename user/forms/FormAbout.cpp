/*
 * Builds the about box: the shared product labels, an icon credit line, and a lone Ok that
 * accepts.
 */
#include "user/forms/FormAbout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "user/forms/DialogButtons.h"
#include "user/forms/ProductLabels.h"

namespace kemu {

TfrmAbout::TfrmAbout(const TProductTexts& Texts, QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("About");
  auto* layout = new QVBoxLayout(this);
  AddProductLabels(*this, *layout, Texts);
  layout->addSpacing(8);
  layout->addWidget(new QLabel(QString::fromStdString(Texts.IconCredit), this));
  QPushButton* ok = AddDialogButtons(*this, *layout, false).Ok;
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Keeps the hint's height and widens the box to 300 pixels when narrower; the fixed size stops
  // resizing.
  setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

}  // namespace kemu
