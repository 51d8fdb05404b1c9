#pragma once
// The workspace the main window's Qt tests start every test from: an empty
// program folder in a temporary directory and a messenger that has shown
// nothing. Shared by the shell, shell safeguard and options tests.
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "common/recording_messenger.h"

namespace quorvel::test {

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string label_text(const QLabel* l) { return l->text().toStdString(); }

// Runs `act` on the modal dialog `d` once its own event loop runs; a failed check
// inside `act` still closes the dialog, so the test fails instead of hanging.
inline void when_shown(QDialog* d, std::function<void()> act) {
    QTimer::singleShot(0, d, [d, act = std::move(act)] {
        act();
        if (d->isVisible()) d->reject();
    });
}

// The second base of a test class (QObject comes first, for moc); the class's
// init() slot calls reset_workspace() and its cleanup() drops `tmp` after any
// window it still holds.
class MainWindowFixture {
protected:
    std::unique_ptr<QTemporaryDir> tmp;
    std::filesystem::path exe;  // the program folder
    RecordingMessenger messages;

    void reset_workspace() {
        tmp = std::make_unique<QTemporaryDir>();
        exe = tmp->path().toStdString();
        messages = RecordingMessenger{};
    }

    // The main window with its forms, shown, as the program starts it.
    std::unique_ptr<TFQuorvelFirmWare> start() {
        auto w = std::make_unique<TFQuorvelFirmWare>(messages, exe);
        w->create_forms();
        w->show();
        return w;
    }
};

}  // namespace quorvel::test
