/*
 * Builds the modal update dialog from four fixed-size panels stacked in a column and takes every
 * text from the string table through state_.str. When the program shows it, the dialog restores
 * the last address and choices. Update disables the input panels while an echo check runs with
 * events pumped, then saves the choices, writes the job file and starts the updater with variables
 * of its own. Compare hands the typed address to DeviceRead; its finished signal reaches
 * compare_finished, which builds the project's images and opens a list of differences. busy_
 * blocks a second press or a close while the echo check runs.
 */
#include "update/boot_dialog.h"

#include <QFile>
#include <tuple>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/keyboard_buttons.h"
#include "common/paths.h"
#include "common/text.h"
#include "tables/table_dialog_frame.h"
#include "image/image_compiler.h"
#include "image/project_diff.h"
#include "update/device_read.h"
#include "update/differences_dialog.h"
#include "update/job_file.h"
#include "update/pull_client.h"

namespace quorvel {
namespace {

// Panel sizes in pixels: FormShow fixes the dialog at 449 wide and 69 + 49 + 72 + 40 = 230 high,
// so the four panels fill it exactly.
constexpr int kClientWidth = 449;
constexpr int kTitleHeight = 69;
constexpr int kAddressHeight = 49;
constexpr int kOptionsHeight = 72;
constexpr int kButtonHeight = 40;

// Keys passed to state_.str to fetch the text shown for each label, hint and message.
constexpr int Entry_Title = 1202;
constexpr int Entry_Description = 1203;
constexpr int Entry_Address_Label = 1206;
constexpr int Entry_Option_Label = 1214;
// The update options in the order of UpdateOption: both, firmware, configuration.
constexpr int Entry_Option_Both = 1215;
constexpr int Entry_Option_Firmware = 1216;
constexpr int Entry_Option_Configuration = 1217;
constexpr int Entry_Read_Back = 1218;
constexpr int Entry_Cancel = 1219;
constexpr int Entry_Update = 1220;
constexpr int Entry_Address_Byte1_Hint = 1221;
constexpr int Entry_Address_Byte2_Hint = 1222;
constexpr int Entry_Address_Byte3_Hint = 1223;
constexpr int Entry_Address_Byte4_Hint = 1224;
constexpr int Entry_Option_Hint = 1232;
constexpr int Entry_Read_Back_Hint = 1233;
constexpr int Entry_Cancel_Hint = 1234;
constexpr int Entry_Update_Hint = 1235;
constexpr int Entry_Device_Not_Found = 1236;
constexpr int Entry_Check_Address = 1237;
constexpr int Entry_Updater_Missing = 1238;
constexpr int Entry_Updater_Not_Started = 1239;
constexpr int Entry_Updater_Still_Open = 2909;
constexpr int Entry_Compare = 3100;  // 3101 its hint, 3102 while reading
constexpr int Entry_Compare_Summary = 3103;
constexpr int Entry_On_Device = 3104;
constexpr int Entry_This_Project = 3105;
constexpr int Entry_Not_Read = 3106;
constexpr int Entry_Not_Built = 3107;

// Takes the length from the string, so the conversion does not stop at an embedded zero byte.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A fixed size keeps the column layout from stretching or shrinking the panel.
QFrame* make_panel(QWidget* parent, const char* name, int height) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFixedSize(kClientWidth, height);
    return p;
}

}  // namespace

// Every widget and device_read_ must exist before Set_Lang runs, because it reads
// device_read_->running() and resizes every label and button.
TFBoot::TFBoot(AppState& state, Messenger& messenger, QWidget* parent)
    : QDialog(parent), state_(state), messenger_(messenger), echo_(make_system_echo_client()) {
    setObjectName("FBoot");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    install_enter_presses_buttons();
    setFont(QFont("Verdana", 8));

    P_Title = make_panel(this, "P_Title", kTitleHeight);
    L_SW_Code = new QLabel(P_Title);
    L_SW_Code->setObjectName("L_SW_Code");
    QFont big("Verdana", 24);
    L_SW_Code->setFont(big);
    L_SW_Code->setStyleSheet("color: grey");
    L_SW_Code->move(16, 6);
    L_SW_Desc = new QLabel(P_Title);
    L_SW_Desc->setObjectName("L_SW_Desc");
    QFont bold = font();
    bold.setBold(true);
    L_SW_Desc->setFont(bold);
    L_SW_Desc->setStyleSheet("color: grey");
    L_SW_Desc->move(16, 46);

    P_IP_Address = make_panel(this, "P_IP_Address", kAddressHeight);
    L_IP_Address = new QLabel(P_IP_Address);
    L_IP_Address->setObjectName("L_IP_Address");
    L_IP_Address->move(16, 4);
    // Four octet fields, each starting at "0", 50 px apart (x = 16, 66, 116, 166), with a dot
    // label 40 px right of each of the first three (x = 56, 106, 156).
    QLineEdit** fields[4] = {&E_IP1, &E_IP2, &E_IP3, &E_IP4};
    for (int i = 0; i < 4; ++i) {
        auto* e = new QLineEdit(QStringLiteral("0"), P_IP_Address);
        e->setObjectName(QStringLiteral("E_IP%1").arg(i + 1));
        e->setGeometry(16 + i * 50, 21, 38, 22);
        e->setAlignment(Qt::AlignCenter);
        // The dialog filters the field's keys so that "." moves on to the next field; see
        // eventFilter.
        e->installEventFilter(this);
        *fields[i] = e;
        if (i < 3) {
            dots_[i] = new QLabel(QStringLiteral("."), P_IP_Address);
            dots_[i]->setGeometry(16 + i * 50 + 40, 21, 10, 22);
            dots_[i]->setAlignment(Qt::AlignCenter);
        }
    }

    P_Options = make_panel(this, "P_Options", kOptionsHeight);
    L_Update_Option = new QLabel(P_Options);
    L_Update_Option->setObjectName("L_Update_Option");
    L_Update_Option->move(16, 4);
    CB_Update_Options = new QComboBox(P_Options);
    CB_Update_Options->setObjectName("CB_Update_Options");
    CB_Update_Options->setGeometry(16, 21, 230, 22);
    CB_Update_Option_Read_Back = new QCheckBox(P_Options);
    CB_Update_Option_Read_Back->setObjectName("CB_Update_Option_Read_Back");
    CB_Update_Option_Read_Back->move(16, 48);

    P_Button = make_panel(this, "P_Button", kButtonHeight);
    Btn_Cancel = new QPushButton(P_Button);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Update = new QPushButton(P_Button);
    Btn_Update->setObjectName("Btn_Update");
    // Neither button becomes the default when focused, so Enter does not press it through
    // QDialog's default-button handling.
    Btn_Update->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);
    // Cancel goes through the reject override, so it is ignored while busy_ is set.
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFBoot::reject);
    connect(Btn_Update, &QPushButton::clicked, this, &TFBoot::Btn_UpdateClick);
    // Left of the fixed buttons, in room of its own.
    Btn_Compare = new QPushButton(P_Button);
    Btn_Compare->setObjectName("Btn_Compare");
    Btn_Compare->setAutoDefault(false);
    connect(Btn_Compare, &QPushButton::clicked, this, &TFBoot::Btn_CompareClick);
    // Parented to the dialog; its finished signal brings the read's result to compare_finished.
    device_read_ = new DeviceRead(this);
    connect(device_read_, &DeviceRead::finished, this, &TFBoot::compare_finished);

    auto* column = new QVBoxLayout(this);
    // No margins and no spacing, so the panel heights add up exactly to the fixed dialog height.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QFrame* p : {P_Title, P_IP_Address, P_Options, P_Button}) column->addWidget(p);

    setTabOrder(E_IP1, E_IP2);
    setTabOrder(E_IP2, E_IP3);
    setTabOrder(E_IP3, E_IP4);
    setTabOrder(E_IP4, CB_Update_Options);
    setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
    setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
    setTabOrder(Btn_Cancel, Btn_Update);

    Set_Lang();
    layout_panels();
}

TFBoot::~TFBoot() = default;

// The next Update press uses the new client and clock in Send_Ping.
void TFBoot::set_echo_client(std::unique_ptr<EchoClient> client, ClockFn clock) {
    echo_ = std::move(client);
    clock_ = std::move(clock);
}

std::filesystem::path TFBoot::updater_path(const std::filesystem::path& exe_folder) {
#ifdef _WIN32
    return exe_folder / "Ethernet_Update.exe";
#else
    return exe_folder / "Ethernet_Update";
#endif
}

// Can be called again after a language change; all texts are refetched and the widths recomputed
// to fit them.
void TFBoot::Set_Lang() {
    setWindowTitle(qs(state_.str(Entry_Title)));
    L_SW_Code->setText(QString::fromUtf8(Software_Code));
    L_SW_Desc->setText(qs(state_.str(Entry_Description)));
    L_IP_Address->setText(qs(state_.str(Entry_Address_Label)));
    E_IP1->setToolTip(qs(state_.str(Entry_Address_Byte1_Hint)));
    E_IP2->setToolTip(qs(state_.str(Entry_Address_Byte2_Hint)));
    E_IP3->setToolTip(qs(state_.str(Entry_Address_Byte3_Hint)));
    E_IP4->setToolTip(qs(state_.str(Entry_Address_Byte4_Hint)));
    L_Update_Option->setText(qs(state_.str(Entry_Option_Label)));
    // Cleared first, so a second call does not add the three options twice; this resets the choice
    // to the first option, and FormShow restores the saved one afterwards.
    CB_Update_Options->clear();
    for (int n : {Entry_Option_Both, Entry_Option_Firmware, Entry_Option_Configuration}) CB_Update_Options->addItem(qs(state_.str(n)));
    CB_Update_Options->setCurrentIndex(0);
    CB_Update_Options->setToolTip(qs(state_.str(Entry_Option_Hint)));
    CB_Update_Option_Read_Back->setText(qs(state_.str(Entry_Read_Back)));
    CB_Update_Option_Read_Back->setToolTip(qs(state_.str(Entry_Read_Back_Hint)));
    Btn_Cancel->setText(qs(state_.str(Entry_Cancel)));
    Btn_Cancel->setToolTip(qs(state_.str(Entry_Cancel_Hint)));
    Btn_Update->setText(qs(state_.str(Entry_Update)));
    Btn_Update->setToolTip(qs(state_.str(Entry_Update_Hint)));
    // While a read is running the button shows the text two entries after Entry_Compare, which
    // matches set_reading.
    Btn_Compare->setText(qs(state_.str(device_read_->running() ? Entry_Compare + 2 : Entry_Compare)));
    Btn_Compare->setToolTip(qs(state_.str(Entry_Compare + 1)));
    layout_panels();
}

// Labels and buttons take the width their (possibly translated) text needs.
void TFBoot::layout_panels() {
    // Widths follow the text, so a translation changes the positions computed below.
    for (QLabel* l : {L_SW_Code, L_SW_Desc, L_IP_Address, L_Update_Option}) l->adjustSize();
    CB_Update_Option_Read_Back->adjustSize();
    const int h = 28;
    // Buttons are placed from the right edge. With the minimum widths, Update sits at 449 − 12 −
    // 170 = 267, Cancel at 267 − 8 − 90 = 169, and Compare, which starts at x = 12, gets at most
    // 169 − 20 = 149 px.
    const int update_w = std::max(170, Btn_Update->sizeHint().width());
    const int cancel_w = std::max(90, Btn_Cancel->sizeHint().width());
    Btn_Update->setGeometry(kClientWidth - 12 - update_w, 6, update_w, h);
    Btn_Cancel->setGeometry(Btn_Update->x() - 8 - cancel_w, 6, cancel_w, h);
    const int compare_w = std::min(Btn_Cancel->x() - 8 - 12, std::max(120, Btn_Compare->sizeHint().width()));
    Btn_Compare->setGeometry(12, 6, compare_w, h);
    const int cb_w = std::max(230, CB_Update_Options->sizeHint().width());
    // At least 230 px and never wider than the panel minus 16 px on each side (417).
    CB_Update_Options->resize(std::min(cb_w, kClientWidth - 32), 22);
}

void TFBoot::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A window restored from minimised is shown again by the system: the
    // address and choices the user has typed since must stay.
    if (!e->spontaneous()) FormShow();
}

// Set_Lang comes first, because it resets the combo box; the saved index is applied only after it.
void TFBoot::FormShow() {
    Set_Lang();
    L_SW_Code->setText(QString::fromUtf8(Software_Code));
    setFixedSize(kClientWidth, kTitleHeight + kAddressHeight + kOptionsHeight + kButtonHeight);
    centre_on_screen(this);

    IpOctets octets;
    // An empty saved address, or one that does not split into four octets, leaves the fields as
    // they are.
    if (!state_.Last_IP_Address.empty() && Split_IP_Address(state_.Last_IP_Address, octets)) {
        QLineEdit* fields[4] = {E_IP1, E_IP2, E_IP3, E_IP4};
        for (int i = 0; i < 4; ++i) fields[i]->setText(qs(octets.octet[i]));
    }
    // A saved index outside the three items is ignored, and the first option stays selected.
    if (state_.Update_Option_Index >= 0 && state_.Update_Option_Index < CB_Update_Options->count())
        CB_Update_Options->setCurrentIndex(state_.Update_Option_Index);
    CB_Update_Option_Read_Back->setChecked(state_.Update_Read_Back);
    // Focus goes to the first field with its text selected, so typing replaces it.
    E_IP1->setFocus();
    E_IP1->selectAll();
}

bool TFBoot::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->text() == QStringLiteral(".")) {
        // "." jumps to the next address field and never reaches a field; the
        // field entered is selected whole, so typing an address replaces the old one.
        QLineEdit* next = watched == E_IP1   ? E_IP2
                          : watched == E_IP2 ? E_IP3
                          : watched == E_IP3 ? E_IP4
                                             : nullptr;
        if (next) {
            next->setFocus();
            next->selectAll();
        }
        // In the last field a "." is swallowed and focus stays put; in any other watched object it
        // passes on unchanged.
        if (next || watched == E_IP4) return true;
    }
    return QDialog::eventFilter(watched, e);
}

std::string TFBoot::address_text() const {
    const QString joined = E_IP1->text() + '.' + E_IP2->text() + '.' + E_IP3->text() + '.' + E_IP4->text();
    return joined.toStdString();
}

// While the echo check lets the window paint, nothing may start a second
// update or close the dialog under it.
void TFBoot::set_busy(bool busy) {
    // The title panel stays enabled; only the panels with inputs and buttons are locked.
    busy_ = busy;
    for (QFrame* p : {P_IP_Address, P_Options, P_Button}) p->setEnabled(!busy);
}

void TFBoot::reject() {
    if (busy_) return;
    // Closing stops a comparison under way; its end is then not shown.
    device_read_->cancel();
    QDialog::reject();
}

void TFBoot::closeEvent(QCloseEvent* e) {
    // The window's close button is refused while busy, just as reject is.
    if (busy_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Order: refuse while an earlier updater still runs, check that the device answers, save the
// choices, write the job file, check that the updater exists, then start it. Each failure sets
// last_step_ and shows one message.
void TFBoot::Btn_UpdateClick() {
    if (busy_) return;
    // A second updater would talk to the same device at once; say why nothing starts.
    if (updater_pid_ && Program_Running(updater_pid_)) {
        last_step_ = UpdateStep::UpdaterStillOpen;
        messenger_.info(state_.str(Entry_Updater_Still_Open));
        return;
    }
    // Any earlier updater has ended (or none was left running), so its pid is dropped.
    updater_pid_ = 0;
    const std::string address = address_text();
    // Disabling the panels takes focus away from their widgets; it is given back after the check.
    QWidget* had_focus = focusWidget();
    set_busy(true);
    // The callback pumps the event loop while waiting, so the window keeps painting; set_busy
    // locks the inputs during that time.
    const PingOutcome ping = Send_Ping(
        *echo_, address, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }, clock_);
    set_busy(false);
    if (had_focus) had_focus->setFocus();

    if (!ping.answered) {
        // An unanswered check with result code 2 gives the device-not-found warning; any other
        // code gives the check-the-address error. In neither case is anything saved.
        if (ping.ping_res == 2) {
            last_step_ = UpdateStep::NotFound;
            messenger_.warning(state_.str(Entry_Device_Not_Found));
        } else {
            last_step_ = UpdateStep::AddressError;
            messenger_.error(state_.str(Entry_Check_Address));
        }
        return;
    }

    // Address and choices are stored only once the device has answered.
    state_.Last_IP_Address = address;
    state_.Update_Option_Index = CB_Update_Options->currentIndex();
    state_.Update_Read_Back = CB_Update_Option_Read_Back->isChecked();

    const std::filesystem::path job_file = state_.Data_Folder / Job_File_Name;
    const JobFileInput job{address, state_.Update_Option_Index, state_.Update_Read_Back, state_.Master_Folder,
                           bin_folder(state_)};
    if (Status st = write_job_file(job_file, job); !st) {
        last_step_ = UpdateStep::JobFileError;
        messenger_.error(st.message());
        return;
    }

    // Without the updater the user would believe the device had been updated.
    const std::filesystem::path updater = updater_path(state_.Exe_Folder);
    std::error_code ec;
    // The error_code overload does not throw; a failed check counts as a missing updater.
    if (!std::filesystem::is_regular_file(updater, ec)) {
        last_step_ = UpdateStep::UpdaterMissing;
        messenger_.error(state_.str(Entry_Updater_Missing) + utf8_of(updater));
        return;
    }
    // An installed program folder cannot hold the job file: the updater is told where it lies.
    // The variables are the updater's alone; the configurator's environment stays as it is.
    EnvironmentChanges environment;
    // Each variable is first added without a value and gets one only when its condition holds: the
    // job file path when data_apart(state_) is true, the language file path when that file exists.
    environment.emplace_back(QString::fromLatin1(Job_File_Variable), std::nullopt);
    if (data_apart(state_)) environment.back().second = QString::fromStdU16String(job_file.u16string());
    environment.emplace_back(QString::fromLatin1(Language_File_Variable), std::nullopt);
    std::error_code lec;
    if (const auto language = language_file_of(state_); std::filesystem::is_regular_file(language, lec))
        environment.back().second = QString::fromStdU16String(language.u16string());
    // The dialog's centre is passed as "x,y", e.g. a centre at (640, 400) gives "640,400".
    const QPoint centre = window()->frameGeometry().center();
    environment.emplace_back(QString::fromLatin1(Window_Centre_Variable),
                             QString::number(centre.x()) + QLatin1Char(',') + QString::number(centre.y()));
    // Start_Program waits up to updater_wait_ for the updater to end.
    const StartProgramOutcome run = Start_Program(QString::fromStdU16String(updater.u16string()), QString(), false,
                                                  updater_wait_, environment);
    if (run.result == StartProgramResult::NotStarted) {
        last_step_ = UpdateStep::UpdaterMissing;
        messenger_.error(state_.str(Entry_Updater_Not_Started) + utf8_of(updater) + " (" + run.error.toStdString() + ")");
        return;
    }
    // A pid is kept only when the updater outlived the wait, so the next press can check whether
    // it is still running.
    if (run.result == StartProgramResult::StillRunning) updater_pid_ = run.pid;
    last_step_ = UpdateStep::UpdaterStarted;
}

// The read runs on its own thread: the window stays live and Cancel closes it.
void TFBoot::set_reading(bool reading) {
    for (QFrame* p : {P_IP_Address, P_Options}) p->setEnabled(!reading);
    Btn_Update->setEnabled(!reading);
    Btn_Compare->setEnabled(!reading);
    Btn_Compare->setText(qs(state_.str(reading ? Entry_Compare + 2 : Entry_Compare)));
}

// Only the address form is checked (dotted IPv4 and unicast); no echo check is made before the
// read starts.
void TFBoot::Btn_CompareClick() {
    if (busy_ || device_read_->running()) return;
    const std::string address = address_text();
    const auto octets = parse_dotted_ipv4(address);
    if (!octets || !update::unicast_ipv4(*octets)) {
        messenger_.error(state_.str(Entry_Check_Address));
        return;
    }
    set_reading(true);
    device_read_->start(address);
}

void TFBoot::compare_finished(const DeviceReadResult& r) {
    // Runs first, so the buttons come back even when the dialog has been closed meanwhile.
    set_reading(false);
    // A result arriving after the dialog was hidden is dropped, since reject cancels the read.
    if (!isVisible()) return;
    if (!r.ok) {
        messenger_.error(state_.str(Entry_Not_Read) + r.verdict);
        return;
    }
    auto images = image::Build_Images(state_.Project_Folder);
    if (!images) {
        messenger_.error(state_.str(Entry_Not_Built) + images.message());
        return;
    }
    std::vector<image::Difference> all;
    // Bank 1 is compared, then bank 2, and their differences are appended in that order; the first
    // failed comparison stops with one message and no list.
    for (const auto& [device, project, name] :
         {std::tuple{&r.bank1, &images->bank1, image::Bank1_File_Name}, std::tuple{&r.bank2, &images->bank2, image::Bank2_File_Name}}) {
        auto d = image::compare_images(*device, *project, name);
        if (!d) {
            messenger_.error(state_.str(Entry_Not_Read) + d.message());
            return;
        }
        all.insert(all.end(), d->begin(), d->end());
    }
    // At most one list is open: the earlier one is closed before the new one is made.
    if (last_differences_) last_differences_->close();
    last_differences_ = new DifferencesDialog(state_, state_.str(Entry_Compare),
                                              state_.str(Entry_Compare_Summary) + address_text() + "\n" + r.verdict,
                                              state_.str(Entry_On_Device), state_.str(Entry_This_Project), all, this);
    last_differences_->setAttribute(Qt::WA_DeleteOnClose);
    // WA_DeleteOnClose deletes the list when it closes, so the pointer is cleared on destroyed and
    // never dangles.
    connect(last_differences_, &QObject::destroyed, this, [this] { last_differences_ = nullptr; });
    // open() shows the list window-modal to this dialog and returns at once.
    last_differences_->open();
}

}  // namespace quorvel
