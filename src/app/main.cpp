#include <QApplication>
#include <QStandardPaths>
#include <filesystem>

#include "app/data_location.h"
#include "app/main_window.h"
#include "common/qt_messenger.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Fixed, so a linked or renamed executable finds the same user data folder.
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    quorvel::QtMessenger messenger;
    // A portable copy keeps everything beside its executable; an installed one keeps
    // the user's settings and projects in the user's data folder.
    const std::filesystem::path exe_folder(QCoreApplication::applicationDirPath().toStdU16String());
    const std::filesystem::path user_data(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdU16String());
    quorvel::TFQuorvelFirmWare window(messenger, exe_folder, nullptr,
                                      quorvel::choose_data_folder(exe_folder, user_data));
    messenger.set_parent(&window);
    window.create_forms();
    window.show();
    return app.exec();
}
