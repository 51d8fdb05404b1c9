#pragma once
// The configurator's main window: the process-wide state, the five steps, the
// icon buttons, the update notice, and the forms of every dialog.
#include <QWidget>
#include <filesystem>
#include <functional>

#include "app/version_check.h"
#include "common/messages.h"
#include "state/app_state.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace quorvel {

class ClickableLabel;
class TFNew_Project;
class TFOpenConf;
class TFAbout;
class TFSoftOptions;
class TFParGen;
class TFOPC_UA_Server_Access;
class TFBoot;
class TFModbus_TCP_Master_Set_Access;

// Update-check timer: the first check one minute after start, then every two hours.
inline constexpr int kFirstUpdateCheckMs = 60000;
inline constexpr int kUpdateCheckPeriodMs = 7200000;

class TFQuorvelFirmWare : public QWidget {
    Q_OBJECT
public:
    // Sets up the state from the program folder `exe_folder` (folders, settings,
    // language, last project). Messages of the window and its forms go through `messenger`.
    // `data_folder`, when given and not the program folder, holds the user's settings,
    // projects and own languages (an installed copy).
    TFQuorvelFirmWare(Messenger& messenger, const std::filesystem::path& exe_folder,
                      QWidget* parent = nullptr, const std::filesystem::path& data_folder = {});
    ~TFQuorvelFirmWare() override;

    // Creates every dialog not yet created, in the fixed order. The program itself
    // creates each when it is first wanted, so the main window appears without
    // waiting for the editors.
    void create_forms();

    // The dialogs, each created on first use and kept, with its state, from then on.
    TFNew_Project& new_project_form();
    TFOpenConf& open_form();
    TFAbout& about_form();
    TFSoftOptions& options_form();
    TFParGen& pargen_form();
    TFOPC_UA_Server_Access& opcua_form();
    TFBoot& boot_form();
    TFModbus_TCP_Master_Set_Access& modbus_form();

    AppState& state() { return state_; }
    Messenger& messenger() { return messenger_; }
    // Replaces the version check of the timer and the options dialog (tests answer it).
    void set_version_checker(std::function<bool()> f);
    // The same with the check's full answer, so the options button can tell a
    // failed check from "no update".
    void set_version_answer(std::function<VersionAnswer()> f);

    // The one handler of every button, deciding in a fixed order.
    void Btn_Click(QAbstractButton* button);
    void Set_Lang();
    // Every form re-applies its texts, in the order the forms were created.
    void Change_Language();
    void Create_New_Project();
    void Open_Project();
    // Builds the images and opens the update dialog.
    void Update_Device();
    // Writes Quorvel.xml; on failure shows the error and returns false.
    bool Save_Setting();
    void Timer_UpdateTimer();
    void L_VelqorClick();

    QLabel* L_SW_Code;
    QLabel* L_SW_Desc;
    QLabel* LL_Update;
    QToolButton* Btn_Info;
    QToolButton* Btn_Opz;
    QToolButton* Btn_Close;
    QLabel* L_Begin;
    QFrame* Shape2;
    QLabel* L_Name_Conf;
    QLabel* L_Name_Conf_L2;
    QLabel* L_Step[5];  // L_Step_1 .. L_Step_5
    QPushButton* Btn_New;
    QPushButton* Btn_Open;
    QPushButton* Btn_Prm_Gen;
    QPushButton* Btn_OPC_UA_Server_Access;
    QPushButton* Btn_Modbus_Set_Access;
    QPushButton* Btn_CreateBin;
    ClickableLabel* L_Velqor;
    QFrame* Shape1;
    QTimer* Timer_Update;

    // The forms, null until created (see create_forms()), owned by this window.
    TFNew_Project* FNew_Project = nullptr;
    TFOpenConf* FOpenConf = nullptr;
    TFAbout* FAbout = nullptr;
    TFSoftOptions* FSoftOptions = nullptr;
    TFParGen* FParGen = nullptr;
    TFOPC_UA_Server_Access* FOPC_UA_Server_Access = nullptr;
    TFBoot* FBoot = nullptr;
    TFModbus_TCP_Master_Set_Access* FModbus_TCP_Master_Set_Access = nullptr;

protected:
    // FormClose: every close, by any means, writes the workspace settings.
    void closeEvent(QCloseEvent* e) override;

private:
    // `form`, created with this window's state and messenger when it is not yet.
    template <class Form>
    Form& created(Form*& form);
    void FormCreate(const std::filesystem::path& exe_folder, const std::filesystem::path& data_folder);
    void show_project_status();
    void show_update_notice();
    void arm_update_timer();

    AppState state_;
    Messenger& messenger_;
    std::function<bool()> check_version_;            // the timer's (silent) check
    std::function<VersionAnswer()> version_answer_;  // the options button's check
};

}  // namespace quorvel
