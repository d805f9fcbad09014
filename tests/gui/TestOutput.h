#pragma once
// Files the widget and print tests leave for the developer to look at
// (screenshots, the printed sheet) go to a folder of the build tree
// (test_output/<Name>), wherever the test program is started from, never
// into the sources.
#include <QDir>
#include <QString>

namespace gui::test {

inline QString TestOutputDir(const QString& Name = "gui") {
  QDir Dir(QString::fromUtf8(QXL_TEST_OUTPUT_DIR "/") + Name);
  Dir.mkpath(".");
  return Dir.absolutePath();
}

}  // namespace gui::test
