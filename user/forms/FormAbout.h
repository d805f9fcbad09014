#pragma once
// The about box "About": the product texts, an icon credit line and "Ok".
// Thread rule: the GUI thread.
#include <QDialog>

#include "user/texts/ProductTexts.h"

namespace kemu {

class TfrmAbout : public QDialog {
  Q_OBJECT

public:
  explicit TfrmAbout(const TProductTexts& Texts = {}, QWidget* Parent = nullptr);
};

}  // namespace kemu
