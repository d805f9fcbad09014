// The main of the test executables that make widgets: one QApplication for
// every test, made before the first, on the offscreen platform unless the
// environment names another (the test listing at build time has no display
// either). A test that needs the event loop runs it itself.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
