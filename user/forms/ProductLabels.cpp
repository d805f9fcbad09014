#include "user/forms/ProductLabels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kemu {

void AddProductLabels(QWidget& Owner, QVBoxLayout& Layout, const TProductTexts& Texts) {
  auto* name = new QLabel(QString::fromStdString(Texts.AppName), &Owner);
  QFont big = name->font();
  big.setBold(true);
  // The name's font is 1.6 times the widget's default; a 9 point font becomes 14.4 points.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  name->setFont(big);
  // The object names let each label be found with findChild.
  name->setObjectName("lblAppName");
  Layout.addWidget(name);
  auto* full = new QLabel(QString::fromStdString(Texts.FullNameAndVersion), &Owner);
  full->setObjectName("lblAppFullNameAndVersion");
  Layout.addWidget(full);
  auto* copyright = new QLabel(QString::fromStdString(Texts.Copyright), &Owner);
  copyright->setObjectName("lblCopyrightText");
  Layout.addWidget(copyright);
}

}  // namespace kemu
