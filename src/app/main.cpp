#include <QApplication>
#include <QStandardPaths>
#include <filesystem>
#include <functional>

#include "app/data_location.h"
#include "app/main_window.h"
#include "common/first_paint_probe.h"
#include "common/qt_messenger.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"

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
    // The dialogs are created when first opened: the window appears without waiting for them.
    if (quorvel::first_paint_probe_wanted()) {
        // Start-up benchmarks: "editors" also shows both table editors, to measure memory.
        std::function<void()> then;
        if (qgetenv("QUORVEL_FIRST_PAINT_PROBE") == "editors")
            then = [&window] {
                window.opcua_form().show();
                window.modbus_form().show();
            };
        quorvel::arm_first_paint_probe(&window, then);
    }
    window.show();
    return app.exec();
}
