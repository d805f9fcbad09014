#pragma once
// The one QApplication of the widget tests, made on first use unless the
// executable already has one (it lives until the process ends).
#include <QApplication>

namespace kemu::test {

inline QApplication& GuiTestApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  // Widgets are made without a screen however the tests are started.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace kemu::test
