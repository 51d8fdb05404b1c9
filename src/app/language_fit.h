#pragma once
// Whether the texts of a language fit their controls: every form is built
// offscreen with the language's table, and every fixed-size control that shows
// a text is measured with the form's own font against the room it has.
#include <QDialog>
#include <QInputDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/recording_messenger.h"
#include "i18n/string_table.h"

namespace quorvel {

class TFQuorvelFirmWare;

struct FitFinding {
    std::vector<int> entries;  // the string-table entries that hold the text (none: not from the table)
    QString text;
    int need = 0;    // pixels the text needs
    int room = 0;    // pixels it has
    QString where;   // form and control
    QString how;     // "clipped", "runs past its form", "runs into ..."
};

// Measures every visible control below `form` (all pages of its tab widgets).
// `table` attributes each text to its entry.
std::vector<FitFinding> find_unfitting_texts(QWidget* form, const StringTable& table);

// One visible text of a form: where it is (a path of class names and positions
// that is the same for two windows built alike) and what it says.
struct VisibleText {
    QString path;
    QString text;
};
// Every text a user can see on `form` and its pages: captions, labels, buttons,
// tabs, grid column titles, items of drop-downs, window titles and hints.
std::vector<VisibleText> visible_texts(QWidget* form);

// The windows a table editor has open of those it can open (Data Map, Live Test).
std::vector<QWidget*> editor_windows(const QDialog* editor);
// The same, after opening those not yet open with the editor's buttons, as a user does.
std::vector<QWidget*> open_editor_windows(QDialog* editor);

// The main window and every form of the program, built in a scratch program
// folder with one project open, every form shown (offscreen when the platform is).
class AllForms {
public:
    // `languages`: language files copied into the scratch LANGUAGE folder;
    // `start_language`: Language_Name of the settings the window starts with.
    explicit AllForms(const std::vector<std::filesystem::path>& languages = {},
                      const std::string& start_language = "English");
    ~AllForms();

    TFQuorvelFirmWare& window() { return *window_; }
    RecordingMessenger& messages() { return messages_; }
    // The main window first, then each dialog in the order the program creates them.
    std::vector<QWidget*> forms() const;
    // forms() and the updater's window (a program of its own, started with the
    // configurator's language: a live switch never reaches it, so it is rebuilt
    // by apply_language_file only): every window whose texts are measured.
    std::vector<QWidget*> measured_forms() const;
    // A short name for each form, as forms() orders them.
    static QString form_name(QWidget* form);
    // Replaces the table by the defaults plus `file` and re-applies every form's texts.
    bool apply_language_file(const std::filesystem::path& file);

private:
    std::filesystem::path dir_;
    RecordingMessenger messages_;
    std::unique_ptr<TFQuorvelFirmWare> window_;
    QPointer<QInputDialog> name_dialog_;
    std::unique_ptr<QWidget> updater_;
    void make_updater();
};

}  // namespace quorvel
