/*
 * Installs Qt's own translation catalogue for the string table's language. qt_locale_of reads the
 * locale entry, qt_catalogue_candidates orders the places to look, and apply_qt_language removes
 * the translator installed before and then installs the first candidate that loads.
 */
#include "app/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>
#include <memory>
#include <system_error>

namespace quorvel {
namespace fs = std::filesystem;

QString qt_locale_of(const AppState& s) {
    const QString locale = QString::fromStdString(s.String_Table[Entry_Qt_Locale]).trimmed();
    // A blank entry falls back to "en".
    return locale.isEmpty() ? QStringLiteral("en") : locale;
}

std::vector<fs::path> qt_catalogue_candidates(const AppState& s, const QString& locale) {
    const fs::path name = fs::path(("qtbase_" + locale + ".qm").toStdU16String());
    std::vector<fs::path> out;
    if (!s.User_Language_Folder.empty()) out.push_back(s.User_Language_Folder / name);
    out.push_back(s.Language_Folder / name);
    out.push_back(fs::path(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdU16String()) / name);
    return out;
}

bool apply_qt_language(const AppState& s) {
    // A function-local owner of the one installed translator, so each call replaces the previous
    // one.
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString locale = qt_locale_of(s);
    // A locale is a short code; anything else would name a file outside the folders.
    static const QRegularExpression plain_locale(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z]{2})?$"));
    // English needs no catalogue. A locale like "pt_BR" passes; one with dots or slashes is
    // rejected and leaves none installed, since the old translator is already removed.
    if (locale == QLatin1String("en") || !plain_locale.match(locale).hasMatch()) return false;
    for (const fs::path& file : qt_catalogue_candidates(s, locale)) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        auto t = std::make_unique<QTranslator>();
        // A file that exists but will not load moves on to the next candidate.
        if (!t->load(QString::fromStdU16String(file.u16string()))) continue;
        QCoreApplication::installTranslator(t.get());
        installed = std::move(t);
        return true;
    }
    return false;
}

}  // namespace quorvel
