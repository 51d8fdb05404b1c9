#include <QApplication>
#include <filesystem>

#include "app/main_window.h"
#include "common/qt_messenger.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quorvel::QtMessenger messenger;
    // Everything the program keeps lies beside its executable.
    const std::filesystem::path exe_folder(QCoreApplication::applicationDirPath().toStdU16String());
    quorvel::TFQuorvelFirmWare window(messenger, exe_folder);
    messenger.set_parent(&window);
    window.create_forms();
    window.show();
    return app.exec();
}
