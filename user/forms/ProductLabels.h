#pragma once
// The product texts as the login and about boxes show them: the name in
// large bold, then the full name with the version and the copyright.
// Thread rule: the GUI thread.
#include "user/texts/ProductTexts.h"

class QVBoxLayout;
class QWidget;

namespace kemu {

void AddProductLabels(QWidget& Owner, QVBoxLayout& Layout, const TProductTexts& Texts);

}  // namespace kemu
