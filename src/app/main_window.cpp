/*
 * The program's main window: controls are placed at fixed positions first, then the folders,
 * settings, language and last project are loaded, and only then are the texts filled in. Each
 * dialog is created on first use through created() and is kept for the window's lifetime as its Qt
 * child. Change_Language re-texts only the dialogs that exist so far. Every button click goes
 * through Btn_Click, which lets information, options and close work at any time but asks for an
 * active project before any of the other steps. A timer checks for a newer version, first after
 * kFirstUpdateCheckMs and then every kUpdateCheckPeriodMs, and shows a link while one is found.
 * Closing the window saves the settings.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "app/about_dialog.h"
#include "app/form_style.h"
#include "app/maker_site.h"
#include "app/new_project_dialog.h"
#include "app/open_project_dialog.h"
#include "app/options_dialog.h"
#include "app/projects.h"
#include "app/qt_language.h"
#include "app/startup.h"
#include "app/tool_windows.h"
#include "app/version_check.h"
#include "params/pargen_dialog.h"
#include "tables/modbus_dialog.h"
#include "tables/opcua_dialog.h"
#include "update/boot_dialog.h"
#include "update/update_device.h"

namespace quorvel {

namespace {
// String-table entries for the window's own texts; Set_Lang reads Entry_Step_1 to Entry_Step_1 + 4
// for the five step labels.
constexpr int Entry_Begin = 0;
constexpr int Entry_Step_1 = 1;  // steps 2 to 5 follow
constexpr int Entry_No_Project = 9;
constexpr int Entry_No_Project_Hint = 10;
constexpr int Entry_Project_Open = 11;
constexpr int Entry_Info_Hint = 12;
constexpr int Entry_Options_Hint = 13;
constexpr int Entry_Close_Hint = 14;
constexpr int Entry_Project_Not_Valid = 18;
constexpr int Entry_New_Version = 19;
constexpr int Entry_Settings_Kept = 2504;
constexpr int Entry_Settings_Not_Kept = 2505;
constexpr int kClientWidth = 694;
constexpr int kStepButtonW = 170;
constexpr int kStepButtonH = 36;
constexpr int kIconButton = 50;
// The window is kCreateBinTop + 152 = 440 px high, so the last step button and the separator line
// below it set the height.
constexpr int kCreateBinTop = 288;

// Our own pictures of the three icon buttons: information, options, close.
QIcon icon_button_picture(int kind) {
    // The picture is drawn at 40 px, the same size the buttons give their icons, on a transparent
    // ground so the button face shows around it.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
        case 0: {  // information: a blue disc with a white "i"
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 110, 190));
            p.drawEllipse(QRectF(3, 3, 34, 34));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(17.5, 9, 5, 5));
            p.drawRoundedRect(QRectF(17.5, 16, 5, 15), 2, 2);
            break;
        }
        case 1: {  // options: a grey cog wheel
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(110, 110, 110));
            // The origin is moved to the centre, so each tooth is drawn at the top and then turned
            // 45 degrees; eight turns make a full circle, and the hub and the white hole are
            // painted over the tooth roots.
            p.translate(20, 20);
            for (int i = 0; i < 8; ++i) {
                p.drawRoundedRect(QRectF(-3.5, -18, 7, 10), 1.5, 1.5);
                p.rotate(45);
            }
            p.drawEllipse(QRectF(-12, -12, 24, 24));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(-5, -5, 10, 10));
            break;
        }
        default: {  // close: a red disc with a white cross
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 50, 40));
            p.drawEllipse(QRectF(3, 3, 34, 34));
            p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(13, 13), QPointF(27, 27));
            p.drawLine(QPointF(27, 13), QPointF(13, 27));
            break;
        }
    }
    return QIcon(pm);
}

QLabel* bold_label(QWidget* parent, int x, int y) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->move(x, y);
    return l;
}

void set_label(QLabel* l, const std::string& text) {
    l->setText(qstr(text));
    // Labels are only moved, never sized, so adjustSize is what gives each one the width of its
    // current text.
    l->adjustSize();
}
}  // namespace

TFQuorvelFirmWare::TFQuorvelFirmWare(Messenger& messenger, const std::filesystem::path& exe_folder,
                                     QWidget* parent, const std::filesystem::path& data_folder)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint),
      messenger_(messenger),
      check_version_([] { return Check_Version(); }),
      version_answer_([] { return check_version_answer(); }) {
    FormCreate(exe_folder, data_folder);
    wire_tool_windows();  // before any editor: they add its buttons
}

TFQuorvelFirmWare::~TFQuorvelFirmWare() = default;

void TFQuorvelFirmWare::FormCreate(const std::filesystem::path& exe_folder,
                                   const std::filesystem::path& data_folder) {
    // Controls first, at their places; their texts follow once the language is loaded.
    apply_form_style(this);
    // 288 + 152 = 440 px high and kClientWidth wide; the fixed size is the room every placed
    // control is laid out against.
    setFixedSize(kClientWidth, kCreateBinTop + 152);

    L_SW_Code = new QLabel(this);
    style_title_code(L_SW_Code);
    L_SW_Code->move(16, 8);
    L_SW_Desc = new QLabel(this);
    style_title_desc(L_SW_Desc);
    L_SW_Desc->move(16, 42);
    LL_Update = new QLabel(this);
    LL_Update->move(208, 19);
    LL_Update->setTextFormat(Qt::RichText);
    // The label stays hidden until Timer_UpdateTimer finds a newer version.
    LL_Update->hide();
    connect(LL_Update, &QLabel::linkActivated, this, [](const QString& url) { open_in_browser(url); });

    // The icon buttons at x 516, 574 and 632 are 58 px apart and 50 px wide, so the last one ends
    // at 682, 12 px inside the 694 px width.
    auto icon_button = [this](int kind, int x) {
        auto* b = new QToolButton(this);
        b->setGeometry(x, 8, kIconButton, kIconButton);
        b->setIcon(icon_button_picture(kind));
        b->setIconSize(QSize(40, 40));
        connect(b, &QToolButton::clicked, this, [this, b] { Btn_Click(b); });
        return b;
    };
    Btn_Info = icon_button(0, 516);
    Btn_Opz = icon_button(1, 574);
    Btn_Close = icon_button(2, 632);

    L_Begin = bold_label(this, 16, 84);
    Shape2 = new QFrame(this);
    Shape2->setGeometry(80, 70, 348, 36);
    // A plain box drawn in the text colour: silver, 1 px, nothing filled.
    Shape2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Shape2->setLineWidth(1);
    {
        QPalette p = Shape2->palette();
        p.setColor(QPalette::WindowText, QColor(192, 192, 192));
        Shape2->setPalette(p);
    }
    L_Name_Conf = new QLabel(this);
    L_Name_Conf->move(87, 75);
    L_Name_Conf_L2 = new QLabel(this);
    L_Name_Conf_L2->move(87, 88);

    // The labels sit at y 128, 172, 216, 260 and 304, 44 px apart, 16 px below each row of step
    // buttons, which run from 112 to 288.
    for (int i = 0; i < 5; ++i) L_Step[i] = bold_label(this, 16, 128 + 44 * i);

    auto step_button = [this](int x, int y) {
        auto* b = new QPushButton(this);
        b->setGeometry(x, y, kStepButtonW, kStepButtonH);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { Btn_Click(b); });
        return b;
    };
    // New and Open share the row of step 1; every other step has one button per row.
    Btn_New = step_button(80, 112);
    Btn_Open = step_button(258, 112);
    Btn_Prm_Gen = step_button(80, 156);
    Btn_OPC_UA_Server_Access = step_button(80, 200);
    Btn_Modbus_Set_Access = step_button(80, 244);
    Btn_CreateBin = step_button(80, kCreateBinTop);

    L_Velqor = new ClickableLabel(this);
    {
        QFont f = L_Velqor->font();
        f.setBold(true);
        L_Velqor->setFont(f);
    }
    set_gray_text(L_Velqor);
    L_Velqor->setCursor(Qt::PointingHandCursor);
    set_label(L_Velqor, maker_web_address());
    // At the height of step 5, kept inside the window whatever the font's width.
    L_Velqor->move(std::min(565, kClientWidth - 8 - L_Velqor->width()), 304);
    connect(L_Velqor, &ClickableLabel::clicked, this, &TFQuorvelFirmWare::L_VelqorClick);

    Shape1 = new QFrame(this);
    // A 1 px high line at y 339 that shows only its filled background, which is why
    // autoFillBackground is set and the palette's Window colour is changed.
    Shape1->setGeometry(10, kCreateBinTop + 51, 674, 1);
    Shape1->setFrameStyle(QFrame::NoFrame);
    Shape1->setAutoFillBackground(true);
    {
        QPalette p = Shape1->palette();
        p.setColor(QPalette::Window, QColor(192, 192, 192));
        Shape1->setPalette(p);
    }

    Timer_Update = new QTimer(this);
    Timer_Update->setInterval(kFirstUpdateCheckMs);
    connect(Timer_Update, &QTimer::timeout, this, &TFQuorvelFirmWare::Timer_UpdateTimer);

    set_exe_folder(state_, exe_folder);
    set_data_folder(state_, data_folder);
    create_program_folders(state_);
    state_.Project_Name.clear();
    state_.Update_Read_Back = true;
    const SettingsRead settings = read_settings_checked(settings_file(state_));
    apply_settings(state_, settings.settings);
    // The timer is armed only after the settings are applied, because update_timer_wanted reads
    // state_.
    arm_update_timer();

    setWindowTitle(QString::fromUtf8(Window_Caption));
    set_label(L_SW_Code, Software_Code);
    set_label(L_SW_Desc, Software_Description);

    // A language file that cannot be read leaves the English texts; say so, but start.
    const Status loaded = load_app_language(state_);
    restore_last_project(state_);
    // Set_Lang runs after restore_last_project, so that show_project_status already shows the
    // restored project.
    Set_Lang();
    apply_qt_language(state_);
    state_.Row_Copy_Buffer.clear();
    if (!loaded) messenger_.warning(loaded.message());
    // Closing writes the settings: keep the unreadable file aside first, and say so once.
    if (settings.unreadable) {
        const auto kept = keep_unreadable_settings(settings_file(state_));
        // On success the message is entry 2504 followed by the path the file was kept at; on
        // failure it is entry 2505 followed by the error.
        messenger_.warning(kept ? state_.str(Entry_Settings_Kept) + kept->string()
                                : state_.str(Entry_Settings_Not_Kept) + kept.message());
    }

    // primaryScreen can be null when there is no screen; the window then keeps its default
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Builds all eight dialogs in this order; each accessor below creates its dialog only if it does
// not exist yet.
void TFQuorvelFirmWare::create_forms() {
    new_project_form();
    open_form();
    about_form();
    options_form();
    pargen_form();
    opcua_form();
    boot_form();
    modbus_form();
}

template <class Form>
Form& TFQuorvelFirmWare::created(Form*& form) {
    // The pointer is set only once, so every later call returns the same dialog. Because this
    // window is its parent, Qt deletes the dialog together with the window.
    if (!form) form = new Form(state_, messenger_, this);
    return *form;
}

TFNew_Project& TFQuorvelFirmWare::new_project_form() { return created(FNew_Project); }
TFOpenConf& TFQuorvelFirmWare::open_form() { return created(FOpenConf); }
TFAbout& TFQuorvelFirmWare::about_form() { return created(FAbout); }

TFSoftOptions& TFQuorvelFirmWare::options_form() {
    if (!FSoftOptions) {
        // The language-change callback and the version answer are attached only when the dialog is
        // first created; later calls to set_version_* forward the answer to it.
        created(FSoftOptions).set_change_language([this] { Change_Language(); });
        FSoftOptions->set_version_answer(version_answer_);
    }
    return *FSoftOptions;
}

TFParGen& TFQuorvelFirmWare::pargen_form() { return created(FParGen); }
TFOPC_UA_Server_Access& TFQuorvelFirmWare::opcua_form() { return created(FOPC_UA_Server_Access); }
TFBoot& TFQuorvelFirmWare::boot_form() { return created(FBoot); }
TFModbus_TCP_Master_Set_Access& TFQuorvelFirmWare::modbus_form() { return created(FModbus_TCP_Master_Set_Access); }

void TFQuorvelFirmWare::set_version_answer(std::function<VersionAnswer()> f) {
    version_answer_ = f;
    // The two setters keep check_version_ and version_answer_ tied to a single source. Here Newer
    // means a newer version exists; in set_version_checker, true becomes Newer and false becomes
    // Current.
    check_version_ = [f] { return f() == VersionAnswer::Newer; };
    if (FSoftOptions) FSoftOptions->set_version_answer(version_answer_);
}

void TFQuorvelFirmWare::set_version_checker(std::function<bool()> f) {
    check_version_ = f;
    version_answer_ = [f] { return f() ? VersionAnswer::Newer : VersionAnswer::Current; };
    if (FSoftOptions) FSoftOptions->set_version_answer(version_answer_);
}

void TFQuorvelFirmWare::Set_Lang() {
    set_label(L_Begin, state_.str(Entry_Begin));
    for (int i = 0; i < 5; ++i) set_label(L_Step[i], state_.str(Entry_Step_1 + i));
    Btn_Info->setToolTip(qstr(state_.str(Entry_Info_Hint)));
    Btn_Opz->setToolTip(qstr(state_.str(Entry_Options_Hint)));
    Btn_Close->setToolTip(qstr(state_.str(Entry_Close_Hint)));
    struct StepTexts {
        QPushButton* button;
        int caption;
        int hint;
    };
    // Each button has its caption entry and its hint entry; for example Modbus uses 27 and 28.
    const StepTexts steps[] = {
        {Btn_New, 15, 22},
        {Btn_Open, 16, 23},
        {Btn_Prm_Gen, 20, 24},
        {Btn_OPC_UA_Server_Access, 21, 25},
        {Btn_Modbus_Set_Access, 27, 28},
        {Btn_CreateBin, 17, 26},
    };
    for (const auto& s : steps) {
        s.button->setText(qstr(state_.str(s.caption)));
        s.button->setToolTip(qstr(state_.str(s.hint)));
    }
    show_project_status();
    // A notice already on screen follows the language too, not only the next check.
    if (!LL_Update->isHidden()) show_update_notice();
}

void TFQuorvelFirmWare::show_project_status() {
    if (!state_.Project_Name.empty()) {
        set_label(L_Name_Conf, state_.str(Entry_Project_Open));
        // A long name stays inside the frame, elided; the tooltip holds it whole.
        const QString name = qstr(state_.Project_Name);
        // The frame spans 80 to 427 (right() is x + width - 1) and the label starts at 87, so the
        // room is 427 - 87 - 4 = 336 px.
        const int room = Shape2->geometry().right() - L_Name_Conf_L2->x() - 4;
        L_Name_Conf_L2->setText(L_Name_Conf_L2->fontMetrics().elidedText(name, Qt::ElideRight, room));
        L_Name_Conf_L2->adjustSize();
        L_Name_Conf_L2->setToolTip(name);
    } else {
        set_label(L_Name_Conf, state_.str(Entry_No_Project));
        set_label(L_Name_Conf_L2, state_.str(Entry_No_Project_Hint));
        L_Name_Conf_L2->setToolTip(QString());
    }
}

void TFQuorvelFirmWare::Change_Language() {
    // Qt's own texts are switched first, then this window, then each dialog created so far;
    // dialogs not yet created are skipped.
    apply_qt_language(state_);
    Set_Lang();
    if (FNew_Project) FNew_Project->Set_Lang();
    if (FOpenConf) FOpenConf->Set_Lang();
    if (FSoftOptions) FSoftOptions->Set_Lang();
    if (FBoot) FBoot->Set_Lang();
    if (FParGen) FParGen->Set_Lang();
    if (FOPC_UA_Server_Access) FOPC_UA_Server_Access->Set_Lang();
    if (FModbus_TCP_Master_Set_Access) FModbus_TCP_Master_Set_Access->Set_Lang();
}

void TFQuorvelFirmWare::Btn_Click(QAbstractButton* button) {
    // Buttons are told apart by their pointers; the order of the checks puts the steps that need
    // no project before the active-project check.
    if (button == Btn_New) return Create_New_Project();
    if (button == Btn_Open) return Open_Project();
    if (button == Btn_Close) {
        close();
        return;
    }
    if (button == Btn_Info) {
        about_form().exec();
        return;
    }
    if (button == Btn_Opz) {
        // Settings are saved and the timer re-armed only on Accepted, since the options may have
        // turned the version check on or off.
        if (options_form().exec() == QDialog::Accepted) {
            Save_Setting();
            arm_update_timer();
        }
        return;
    }
    if (!state_.project_active()) {
        messenger_.error(state_.str(Entry_Project_Not_Valid));
        return;
    }
    // The editors' own results are not examined: each saves its own document.
    if (button == Btn_Prm_Gen) {
        pargen_form().exec();
        return;
    }
    if (button == Btn_OPC_UA_Server_Access) {
        opcua_form().exec();
        return;
    }
    if (button == Btn_Modbus_Set_Access) {
        modbus_form().exec();
        return;
    }
    if (button == Btn_CreateBin) Update_Device();
}

void TFQuorvelFirmWare::Create_New_Project() {
    if (new_project_form().exec() == QDialog::Accepted) show_project_status();
}

void TFQuorvelFirmWare::Open_Project() {
    // Name_Conf is read only after Accepted; on Cancel the active project is left as the dialog
    // left it.
    if (open_form().exec() == QDialog::Accepted) set_active_project(state_, FOpenConf->Name_Conf);
    // A rename or delete in the dialog may have changed the active project, also on Cancel.
    show_project_status();
}

void TFQuorvelFirmWare::Update_Device() {
    run_update_device(state_, messenger_, boot_form());
}

bool TFQuorvelFirmWare::Save_Setting() {
    const Status saved = save_settings(state_);
    if (!saved) messenger_.error(saved.message());
    // The failure is reported here; the result lets a caller tell whether the settings were
    // written.
    return static_cast<bool>(saved);
}

void TFQuorvelFirmWare::arm_update_timer() {
    // Switching on a running timer leaves its period alone, as does switching off and on.
    if (!update_timer_wanted(state_))
        Timer_Update->stop();
    else if (!Timer_Update->isActive())
        Timer_Update->start();
}

void TFQuorvelFirmWare::Timer_UpdateTimer() {
    Timer_Update->stop();
    // An unset check_version_ counts as no newer version and hides the notice.
    if (check_version_ && check_version_()) {
        show_update_notice();
        LL_Update->show();
    } else {
        LL_Update->hide();
    }
    // The interval is changed before restarting, so only the first check waits
    // kFirstUpdateCheckMs. Because the timer is stopped while checking, each later check comes one
    // period after the previous one ends.
    Timer_Update->setInterval(kUpdateCheckPeriodMs);
    Timer_Update->start();
}

void TFQuorvelFirmWare::show_update_notice() {
    LL_Update->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(qstr(maker_download_url()).toHtmlEscaped(), qstr(state_.str(Entry_New_Version)).toHtmlEscaped()));
    LL_Update->adjustSize();
}

void TFQuorvelFirmWare::L_VelqorClick() { open_in_browser(qstr(maker_home_url())); }

void TFQuorvelFirmWare::closeEvent(QCloseEvent* e) {
    // Settings are saved on every close, and the window closes even when saving fails; the failure
    // is only reported.
    Save_Setting();
    QWidget::closeEvent(e);
}

}  // namespace quorvel
