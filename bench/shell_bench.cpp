// Cost of the configurator's shell: starting the main window with all its forms
// (folders, settings, a full language file), opening the options dialog over a
// large LANGUAGE folder, and one version check against a server on loopback.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/version_check.h"
#include "common/recording_messenger.h"
#include "i18n/language_file.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// A program folder with a full English.lng and `languages` further files with flags.
struct ProgramFolder {
    // Removed with its contents when the folder object is destroyed, so each benchmark run starts
    // from a fresh program folder.
    QTemporaryDir dir;
    // Must stay after dir: members initialize in declaration order, and exe is built from dir's
    // path.
    fs::path exe{dir.path().toStdString()};
    explicit ProgramFolder(int languages) {
        fs::create_directories(exe / "LANGUAGE");
        StringTable t;
        t.build_defaults();
        std::ofstream(exe / "LANGUAGE" / "English.lng", std::ios::binary) << language_template(t);
        QImage flag(48, 48, QImage::Format_RGB32);
        flag.fill(Qt::blue);
        for (int i = 0; i < languages; ++i) {
            const std::string name = "Lang" + std::to_string(i);
            // Each extra language is a copy of English.lng with a 48 by 48 blue BMP flag of the
            // same name.
            fs::copy_file(exe / "LANGUAGE" / "English.lng", exe / "LANGUAGE" / (name + ".lng"));
            flag.save(QString::fromStdString((exe / "LANGUAGE" / (name + ".bmp")).string()), "BMP");
        }
    }
};

// Each iteration builds and destroys the window, so the time covers both create_forms and the
// teardown of all forms.
void BM_StartMainWindowWithForms(benchmark::State& st) {
    ProgramFolder folder(0);
    RecordingMessenger messages;
    for (auto _ : st) {
        TFQuorvelFirmWare w(messages, folder.exe);
        w.create_forms();
        benchmark::DoNotOptimize(&w);
    }
}
BENCHMARK(BM_StartMainWindowWithForms)->Unit(benchmark::kMillisecond);

void BM_OpenOptionsOverLanguageFolder(benchmark::State& st) {
    // range(0) is 6 or 60 extra languages; the window is built once, so only FormShow is timed.
    ProgramFolder folder(static_cast<int>(st.range(0)));
    RecordingMessenger messages;
    TFQuorvelFirmWare w(messages, folder.exe);
    w.create_forms();
    for (auto _ : st) w.FSoftOptions->FormShow();
    st.counters["files"] = static_cast<double>(w.FSoftOptions->SL_Languages.size());
}
BENCHMARK(BM_OpenOptionsOverLanguageFolder)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_VersionCheckOnLoopback(benchmark::State& st) {
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                // Each readyRead looks only at the bytes read in that call; the reply goes out
                // when they hold the blank line that ends the request headers.
                if (!s->readAll().contains("\r\n\r\n")) return;
                s->write("HTTP/1.0 200 OK\r\n\r\nVER. 1.002");
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // No port is given, so the system picks a free one, read back through serverPort for the base
    // URL.
    if (!server.listen(QHostAddress::LocalHost)) return st.SkipWithError("no loopback server");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    for (auto _ : st)
        if (!Check_Version(base)) return st.SkipWithError("no newer version reported");
}
BENCHMARK(BM_VersionCheckOnLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace
