#include <QApplication>

#include "app/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quorvel::TFQuorvelFirmWare w;
    w.show();
    return app.exec();
}
