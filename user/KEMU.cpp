// The user program's entry.
#include <QApplication>

#include "gui/QtMessageBoxSeam.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Messages before the debug output window exists are shown in boxes.
    kemu::TQtMessageBoxSeam boxes;
    kemu::TScopedMsgBox installBoxes(boxes);
    QApplication::setApplicationName("KEMU");
    return 0;
}
