// The reference of the start-up benchmark: a bare Qt program with a window of the
// configurator's main window's size and one button, reporting its first paint the
// same way the configurator does.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include "common/first_paint_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(694, 440);
    auto* button = new QPushButton(QStringLiteral("New Project"), &window);
    button->setGeometry(80, 112, 170, 36);
    if (quorvel::first_paint_probe_wanted()) quorvel::arm_first_paint_probe(&window);
    window.show();
    return app.exec();
}
