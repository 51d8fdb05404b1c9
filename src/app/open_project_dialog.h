#pragma once
// The dialog that lists the project folders and lets the user choose one.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "common/messages.h"

class QLabel;
class QListWidget;
class QPushButton;

class QInputDialog;

namespace quorvel {

class TFOpenConf : public QDialog {
    Q_OBJECT
public:
    // The question of Rename and Duplicate: the new name of the configuration.
    static constexpr int Entry_New_Name = 2512;

    TFOpenConf(AppState& state, Messenger& messenger, QWidget* parent = nullptr);

    void Set_Lang();
    void FormShow();
    void Load_Existing_Configuration();
    int Search_Open_Conf(const std::string& name) const;
    void ListBox1Click();

    // The names found and the one chosen (empty when the list is empty).
    std::vector<std::string> SL;
    std::string Name_Conf;

    QLabel* L_SW_Code;
    QLabel* L_SW_Desc;
    QLabel* Label1;
    QListWidget* ListBox1;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
    // Managing the listed projects, with the new-configuration name rules.
    QPushButton* Btn_Rename;
    QPushButton* Btn_Duplicate;
    QPushButton* Btn_Delete;
    void Btn_RenameClick();
    void Btn_DuplicateClick();
    void Btn_DeleteClick();

    // How the dialog asks for a project name (nothing: the user cancelled) and
    // moves a folder to the desktop's trash (false: there is none); tests
    // replace both.
    std::function<std::optional<std::string>(const QString& prompt, const std::string& initial)> ask_name;
    // The dialog ask_name shows (not yet shown), wide enough for its title.
    QInputDialog* make_name_dialog(const QString& prompt, const std::string& initial);
    std::function<bool(const std::filesystem::path& folder)> move_to_trash;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Lists the projects again, selecting `select` (or the row that was current).
    void reload_list(const std::string& select);
    void disarm();
    // The selected name (empty when the list is empty).
    std::string selected_name() const;
    // The name question with the rules of New Configuration; nothing when
    // the user cancelled or the name was refused (the refusal already said).
    std::optional<std::string> ask_new_name(const std::string& initial);

    AppState& state_;
    Messenger& messenger_;
};

}  // namespace quorvel
