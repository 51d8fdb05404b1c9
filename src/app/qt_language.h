#pragma once
// Qt's own texts (the standard buttons of message boxes, shortcut names, the
// standard file dialogs) in the language of the string table.
#include <QString>
#include <filesystem>
#include <vector>

#include "state/app_state.h"

namespace quorvel {

// The Qt locale a language file names (its entry Entry_Qt_Locale); "en" for English.
QString qt_locale_of(const AppState& s);

// Where Qt's catalogue for `locale` is looked for, first found wins: the user's and the
// program's LANGUAGE folders, then Qt's own translations folder.
std::vector<std::filesystem::path> qt_catalogue_candidates(const AppState& s, const QString& locale);

// Installs Qt's catalogue of the table's language, replacing the one installed before
// (none for English or when no catalogue is found: Qt's texts stay English).
// Returns whether a catalogue is in use.
bool apply_qt_language(const AppState& s);

}  // namespace quorvel
