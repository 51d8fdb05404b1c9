#pragma once
// The kept versions of a project's documents: listed by time, the difference
// of one to the current document, and restoring one.
#include <QDialog>
#include <filesystem>
#include <vector>

#include "common/messages.h"
#include "params/document_history.h"
#include "state/app_state.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace quorvel {

class DifferencesDialog;

class THistory : public QDialog {
    Q_OBJECT
public:
    THistory(AppState& state, Messenger& messenger, const std::filesystem::path& project_folder,
             const std::string& project_name, QWidget* parent = nullptr);

    QLabel* L_Document;
    QComboBox* CB_Document;
    QListWidget* LB_Versions;
    QPushButton* Btn_Show;
    QPushButton* Btn_Restore;
    QPushButton* Btn_Close;

    void Btn_ShowClick();
    void Btn_RestoreClick();
    // The versions listed for the chosen document, newest first.
    const std::vector<HistoryEntry>& versions() const { return versions_; }
    DifferencesDialog* last_differences() const { return last_differences_; }

private:
    std::filesystem::path document() const;
    void reload();

    AppState& state_;
    Messenger& messenger_;
    std::filesystem::path folder_;
    std::vector<HistoryEntry> versions_;
    DifferencesDialog* last_differences_ = nullptr;
};

}  // namespace quorvel
