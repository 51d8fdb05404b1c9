#pragma once
// The update dialog: device address, update option and read-back choice; checks
// that the device answers, writes the job file and starts the updater.
#include <QDialog>
#include <filesystem>
#include <memory>

#include "state/app_state.h"
#include "common/start_program.h"
#include "common/messages.h"
#include "update/echo.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class DeviceRead;
class DifferencesDialog;
struct DeviceReadResult;

class TFBoot : public QDialog {
    Q_OBJECT
public:
    TFBoot(AppState& state, Messenger& messenger, QWidget* parent = nullptr);
    ~TFBoot() override;

    // The dialog's mode; the main window sets 1 (update over Ethernet) before showing it.
    int Form_Type = 0;

    void Set_Lang();
    void FormShow();

    // What the last press of the update button ended with.
    enum class UpdateStep { None, NotFound, AddressError, JobFileError, UpdaterMissing, UpdaterStarted, UpdaterStillOpen };
    UpdateStep last_step() const { return last_step_; }

    // How long a press waits for the updater to end (tests shorten it).
    void set_updater_wait(std::chrono::milliseconds limit) { updater_wait_ = limit; }

    // Tests replace the echo client (and its clock).
    void set_echo_client(std::unique_ptr<EchoClient> client, ClockFn clock = steady_now_ms);

    // The updater beside the executable.
    static std::filesystem::path updater_path(const std::filesystem::path& exe_folder);

    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* L_IP_Address = nullptr;
    QLineEdit* E_IP1 = nullptr;
    QLineEdit* E_IP2 = nullptr;
    QLineEdit* E_IP3 = nullptr;
    QLineEdit* E_IP4 = nullptr;
    QLabel* L_Update_Option = nullptr;
    QComboBox* CB_Update_Options = nullptr;
    QCheckBox* CB_Update_Option_Read_Back = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Update = nullptr;
    // Reads the device and lists what the update would change, before it runs.
    QPushButton* Btn_Compare = nullptr;
    DeviceRead& device_read() { return *device_read_; }
    // The list the last comparison opened (null before one, or once closed).
    DifferencesDialog* last_differences() const { return last_differences_; }

public slots:
    void Btn_UpdateClick();
    void Btn_CompareClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::string address_text() const;
    void set_busy(bool busy);
    void layout_panels();
    void compare_finished(const DeviceReadResult& result);
    void set_reading(bool reading);

    AppState& state_;
    Messenger& messenger_;
    std::unique_ptr<EchoClient> echo_;
    ClockFn clock_ = steady_now_ms;
    UpdateStep last_step_ = UpdateStep::None;
    bool busy_ = false;
    qint64 updater_pid_ = 0;  // an updater whose window outlived the wait
    std::chrono::milliseconds updater_wait_ = kStartProgramWaitLimit;

    QFrame* P_Title = nullptr;
    QFrame* P_IP_Address = nullptr;
    QFrame* P_Options = nullptr;
    QFrame* P_Button = nullptr;
    QLabel* dots_[3] = {};
    DeviceRead* device_read_ = nullptr;
    DifferencesDialog* last_differences_ = nullptr;
};

}  // namespace quorvel
