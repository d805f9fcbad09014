#pragma once
// Files the widget and print tests leave for the developer to look at
// (screenshots, the printed sheet) go to a folder beside the test program's
// working folder in the build tree, never into the sources.
#include <QDir>
#include <QString>

namespace gui::test {

inline QString TestOutputDir() {
  QDir Dir(QDir::current().filePath("gui_test_output"));
  Dir.mkpath(".");
  return Dir.absolutePath();
}

}  // namespace gui::test
