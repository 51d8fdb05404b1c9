// Ethernet_Update: runs the update job file written by the configurator
// against the device (docs/update-protocol.md). With a window by default;
// --no-gui for scripts.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "common/text.h"
#include "i18n/language_file.h"
#include "update/job_file.h"
#include "update/client_runner.h"
#include "update/updater_options.h"
#include "updater/updater_window.h"

using namespace quorvel;
using namespace quorvel::update;
namespace fs = std::filesystem;

namespace {

fs::path exe_folder(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    return self.parent_path();
}

// Runs the job without a window. Failures reading the job or loading its files stop before any
// network work, with the exit code their kind gives; the client's events then go to stderr.
int headless(const UpdaterOptions& o) {
    auto job = read_update_job(o.job_file);
    if (!job) {
        std::cerr << "Ethernet_Update: " << job.message() << "\n";
        return updater_exit_code(job.error().kind);
    }
    auto files = load_operation_files(*job);
    if (!files) {
        std::cerr << "Ethernet_Update: " << files.message() << "\n";
        return updater_exit_code(files.error().kind);
    }
    UpdateClient client(*job, std::move(*files), o.settings);
    // The last percent printed for each operation. In C++ integer division -1/10 is 0, so the
    // first line for an operation appears at 10%, not at 0%.
    std::vector<int> shown(job->operations.size(), -1);
    const bool ok = run_client(client, nullptr, [&](const ClientEvent& e) {
        switch (e.kind) {
        case ClientEvent::Kind::Log:
            std::cerr << "Ethernet_Update: " << e.text << "\n";
            break;
        case ClientEvent::Kind::Progress: {
            // A total of 0 shows 0% instead of dividing by zero.
            const int percent = e.total ? int(100 * e.done / e.total) : 0;
            // Prints only when the tens digit changes: after 31%, a report of 37% prints nothing
            // and 40% prints.
            if (e.operation >= 0 && percent / 10 != shown[e.operation] / 10) {
                shown[e.operation] = percent;
                std::cerr << "Ethernet_Update: operation " << e.operation + 1 << ": " << percent << "% (" << e.done
                          << " of " << e.total << " bytes)\n";
            }
            break;
        }
        case ClientEvent::Kind::Finished:
            std::cerr << "Ethernet_Update: " << e.text << "\n";
            break;
        }
    });
    // On failure, the client's failure kind chooses between exit codes 1 and 2.
    return ok ? 0 : updater_exit_code(client.failure_kind());
}

// The window speaks the configurator's language: it names the file in
// QUORVEL_LANGUAGE_FILE. Without it, or when it cannot be read, English.
StringTable window_texts() {
    // The defaults are built first, so a failed load still leaves the English texts to show.
    StringTable t;
    t.build_defaults();
    const QString file = qEnvironmentVariable(Language_File_Variable);
    if (!file.isEmpty()) {
        const auto s = load_language_file(t, fs::path(file.toStdU16String()));
        if (!s) std::cerr << "Ethernet_Update: " << s.message() << "; the window stays in English\n";
    }
    return t;
}

// Runs with a window. An error in the job or its files is shown in the window, and the exit code
// is returned only after the user closes it.
int windowed(int argc, char** argv, const UpdaterOptions& o) {
    QApplication app(argc, argv);
    const StringTable texts = window_texts();
    auto job = read_update_job(o.job_file);
    std::unique_ptr<UpdaterWindow> w;
    if (!job) {
        // With no job the window gets a null job and no totals, so it shows only the overall bar.
        w = std::make_unique<UpdaterWindow>(nullptr, std::vector<std::uint64_t>{}, texts);
        w->show_error(QString::fromStdString(job.message()));
        w->show();
        app.exec();
        return updater_exit_code(job.error().kind);
    }
    auto files = load_operation_files(*job);
    std::vector<std::uint64_t> totals;
    // Byte totals per operation, in the order of the job's operations. An operation that reads
    // back counts its file twice, written and read: a 4096-byte file with read_back totals 8192.
    if (files)
        for (std::size_t i = 0; i < files->size(); ++i)
            totals.push_back(job->operations[i].read_back ? 2 * (*files)[i].size() : (*files)[i].size());
    // The window is built before the files are checked, so a file error is still shown beside the
    // job's device and operation rows.
    w = std::make_unique<UpdaterWindow>(&*job, totals, texts);
    if (!files) {
        w->show_error(QString::fromStdString(files.message()));
        w->show();
        app.exec();
        return updater_exit_code(files.error().kind);
    }
    // Over the configurator that started it, where it says it is.
    if (const QList<QByteArray> xy = qgetenv(Window_Centre_Variable).split(','); xy.size() == 2) {
        const auto x = parse_whole_number(xy[0].toStdString()), y = parse_whole_number(xy[1].toStdString());
        if (x && y) w->move(QPoint(*x, *y) - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    // Scripts and tests that start the updater as the configurator does may
    // ask for the window to close by itself once the job ended.
    const auto close_after = parse_whole_number(qgetenv("ETHERNET_UPDATE_CLOSE_WHEN_DONE").toStdString());
    // A missing, unparsable or negative value leaves the window open until the user closes it.
    if (close_after && *close_after >= 0)
        QObject::connect(w.get(), &UpdaterWindow::done, w.get(), [&w, ms = *close_after](bool) {
            QTimer::singleShot(ms, w.get(), [&w] { w->close(); });
        });
    // The files were moved into the client here, so *files holds nothing usable afterwards.
    w->start(std::make_unique<UpdateClient>(*job, std::move(*files), o.settings));
    app.exec();
    // succeeded and failure_kind come from what the worker reported. If the window closes before
    // the job ends, the failure kind stays at its initial Cancelled.
    return w->succeeded() ? 0 : updater_exit_code(w->failure_kind());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto o = parse_updater_arguments(args, exe_folder(argv[0]));
    if (!o) {
        std::cerr << "Ethernet_Update: " << o.message() << "\n" << kUpdaterUsage;
        return updater_exit_code(o.error().kind);
    }
    if (o->help) {
        std::cout << kUpdaterUsage;
        return 0;
    }
    return o->gui ? windowed(argc, argv, *o) : headless(*o);
}
