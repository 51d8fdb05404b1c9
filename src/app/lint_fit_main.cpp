// quorvel-lint-fit FILE.lng: builds every form offscreen with the language and
// prints each text that does not fit its control, in language-lint's format.
// quorvel-cli language-lint runs it when it lies beside it.
#include <QApplication>
#include <cstdio>
#include <iostream>
#include <map>

#include "app/language_fit.h"
#include "app/main_window.h"
#include "common/bounded_read.h"
#include "common/paths.h"
#include "i18n/language_file.h"

using namespace quorvel;

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << "usage: quorvel-lint-fit FILE.lng\n"
                     "  prints the texts of the language that do not fit their controls\n"
                     "  exit 0: all fit, 1: some do not, 2: file unreadable\n";
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const auto bytes = read_file_bytes(file);
    if (!bytes) {
        std::cerr << "quorvel-lint-fit: " << bytes.message() << "\n";
        return 2;
    }
    const auto text = decode_language_bytes(*bytes);
    if (!text) {
        std::cerr << "quorvel-lint-fit: " << utf8_of(file) << ": " << text.message() << "\n";
        return 2;
    }
    // The line that sets each entry (the last one wins, as in the loader).
    std::map<int, int> line_of;
    int line = 0;
    for_each_language_line(*text, [&](std::string_view l) {
        ++line;
        const LanguageLine parsed = parse_language_line(l);
        if (parsed.kind == LanguageLine::Entry) line_of[parsed.index] = line;
    });

    // Measured without a screen, as the program lays its forms out.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes are noise in a translator's report; real faults still show.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << msg.toStdString() << "\n";
    });
    QApplication app(argc, argv);
    AllForms all;
    if (!all.apply_language_file(file)) {
        std::cerr << "quorvel-lint-fit: cannot read " << utf8_of(file) << "\n";
        return 2;
    }
    int count = 0;
    for (QWidget* form : all.measured_forms()) {
        for (const FitFinding& f : find_unfitting_texts(form, all.window().state().String_Table)) {
            // The line of the first entry the file sets (a text shared by several entries names them all).
            std::string where = utf8_of(file), names;
            bool placed = false;
            for (int n : f.entries) {
                if (const auto it = line_of.find(n); it != line_of.end() && !placed)
                    where += ":" + std::to_string(it->second), placed = true;
                names += (names.empty() ? "STR" : "/STR") + std::to_string(n);
            }
            std::cout << where << ": fit: ";
            if (!names.empty()) std::cout << names << " ";
            std::cout << "\"" << f.text.toStdString() << "\" needs " << f.need << " px, has " << f.room << " px ("
                      << f.how.toStdString() << "; " << f.where.toStdString() << ")\n";
            ++count;
        }
    }
    return count == 0 ? 0 : 1;
}
