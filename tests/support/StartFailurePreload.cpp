// Loaded into KEMUMa by a test (LD_PRELOAD) in place of Qt's answer for the
// program's folder, which the program's start asks before its main window
// exists: the start raises there, as one that meets an error no window is
// there to take. Qt's own calls of it bind inside Qt and are not replaced.
#include <QCoreApplication>
#include <QString>

#include <stdexcept>

QString QCoreApplication::applicationDirPath() {
  throw std::runtime_error("The program's folder could not be read (a failure the test put into the start).");
}
