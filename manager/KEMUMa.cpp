// The manager program's entry.
#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("KEMU Manager");
    return 0;
}
