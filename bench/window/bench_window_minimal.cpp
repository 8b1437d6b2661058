// The reference for the window's start-up: a minimal Qt window of the same size, shown, its
// first frame painted (see firstframe.h).
#include "firstframe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 720);
    bench::FirstFrame watch(&window);
    window.show();
    return QApplication::exec();
}
