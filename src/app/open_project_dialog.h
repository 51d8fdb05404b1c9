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
class QVBoxLayout;

class QInputDialog;

namespace quorvel {

class DeviceRead;
class THistory;
struct DeviceReadResult;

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

    // The kept versions of the selected project's documents, and a new
    // project made from what a device holds (open_project_device.cpp).
    QPushButton* Btn_History = nullptr;
    QPushButton* Btn_From_Device = nullptr;
    void Btn_HistoryClick();
    void Btn_From_DeviceClick();
    // How the dialog asks for the device's address; tests replace it.
    std::function<std::optional<std::string>(const QString& prompt)> ask_address;
    DeviceRead& device_read() { return *device_read_; }
    THistory* last_history() const { return last_history_; }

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

    // Adds the row of History and From device below the managing buttons.
    void add_history_and_device_row(QVBoxLayout* layout);
    void set_history_and_device_texts();
    void from_device_finished(const DeviceReadResult& result);

    AppState& state_;
    Messenger& messenger_;
    DeviceRead* device_read_ = nullptr;
    std::string device_project_;  // the name the device's project gets
    THistory* last_history_ = nullptr;
};

}  // namespace quorvel
