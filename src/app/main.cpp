#include <QApplication>

#include "app/main_window.h"
#include "common/qt_messenger.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quorvel::QtMessenger messenger;
    // Everything the program keeps lies beside its executable.
    quorvel::TFQuorvelFirmWare window(messenger, QCoreApplication::applicationDirPath().toStdString());
    messenger.set_parent(&window);
    window.create_forms();
    window.show();
    return app.exec();
}
