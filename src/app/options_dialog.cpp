/*
 * Builds the options dialog as a fixed-size form with absolute positions and three tabs: a paged
 * language chooser of six flag-and-name slots, internet and version-check settings, and two
 * table-editor settings. Every visible text comes from the string table through Set_Lang, which
 * the constructor calls once and which a language switch runs again, unless the main window's
 * change_language_ callback is set. Each show requested by the program reloads the controls from
 * AppState through FormShow. Language_Name and the four flags reach AppState only in Btn_OKClick.
 * The last version answer is kept in last_answer_ so its label can be redrawn in another language.
 */
#include "app/options_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

#include "app/form_style.h"
#include "app/language_list.h"
#include "app/maker_site.h"
#include "app/startup.h"
#include "app/version_check.h"

namespace quorvel {

namespace {
// String-table entry numbers, each read through state_.str when the texts are set.
constexpr int Entry_Title = 300;
constexpr int Entry_Description = 301;
constexpr int Entry_Language_Tab = 302;
constexpr int Entry_Connection_Tab = 303;
constexpr int Entry_Selected_Language = 304;
constexpr int Entry_Page = 305;
constexpr int Entry_Page_Of = 306;
constexpr int Entry_Previous = 307;
constexpr int Entry_Next = 308;
constexpr int Entry_Internet = 309;
constexpr int Entry_Check_At_Start = 310;
constexpr int Entry_Check_Now = 311;
constexpr int Entry_Ok = 312;
constexpr int Entry_Cancel = 313;
constexpr int Entry_New_Version = 314;
constexpr int Entry_No_Update = 315;
constexpr int Entry_Change_Language_From = 316;
constexpr int Entry_Change_Language_To = 317;
constexpr int Entry_Change_Language_End = 318;
constexpr int Entry_Settings_Tab = 319;
constexpr int Entry_Enter_Jumps = 320;
constexpr int Entry_Double_Click_Sizes = 321;
constexpr int Entry_Could_Not_Check = 2503;
}  // namespace

namespace {
// Flags are drawn square at this size, scaled from whatever size the image has (setScaledContents
// below).
constexpr int kFlagSize = 48;
// Left/top of the six flags and their names on the language page.
constexpr int kFlagPos[6][2] = {{24, 40}, {26, 94}, {24, 148}, {254, 40}, {254, 94}, {254, 148}};
// Each name starts to the right of its flag and a little lower; slots 4 to 6 form the right-hand
// column.
constexpr int kNamePos[6][2] = {{80, 56}, {80, 110}, {80, 164}, {310, 56}, {310, 110}, {310, 164}};
}  // namespace

// version_answer_ defaults to the real check; set_version_checker and set_version_answer replace
// it.
TFSoftOptions::TFSoftOptions(AppState& state, Messenger& messenger, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint),
      state_(state),
      messenger_(messenger),
      version_answer_([] { return check_version_answer(); }) {
    apply_form_style(this);
    // Fixed because every child is placed by absolute coordinates, with no layout to follow a
    // resize.
    setFixedSize(509, 373);

    L_SW_Code = new QLabel(qstr(Software_Code), this);
    style_title_code(L_SW_Code);
    L_SW_Code->move(12, 2);
    L_SW_Desc = new QLabel(this);
    style_title_desc(L_SW_Desc);
    L_SW_Desc->move(14, 40);

    PC_Options = new QTabWidget(this);
    PC_Options->setGeometry(6, 60, 497, 265);
    // The pages are created without a parent; addTab reparents them to the tab widget, which then
    // owns them.
    TS_Language = new QWidget;
    TS_Con_Options = new QWidget;
    TS_Soft_Settings = new QWidget;
    PC_Options->addTab(TS_Language, QString());
    PC_Options->addTab(TS_Con_Options, QString());
    PC_Options->addTab(TS_Soft_Settings, QString());

    L_Sel_Lang = new QLabel(TS_Language);
    L_Sel_Lang->move(12, 11);
    // Slot j (0..5) reaches LangClick as j + 1, the 1..6 numbering that language_at expects.
    for (int j = 0; j < 6; ++j) {
        I_L[j] = new ClickableLabel(TS_Language);
        I_L[j]->setGeometry(kFlagPos[j][0], kFlagPos[j][1], kFlagSize, kFlagSize);
        I_L[j]->setScaledContents(true);
        I_L[j]->setCursor(Qt::PointingHandCursor);
        L_L[j] = new ClickableLabel(TS_Language);
        L_L[j]->move(kNamePos[j][0], kNamePos[j][1]);
        L_L[j]->setCursor(Qt::PointingHandCursor);
        connect(I_L[j], &ClickableLabel::clicked, this, [this, j] { LangClick(j + 1); });
        connect(L_L[j], &ClickableLabel::clicked, this, [this, j] { LangClick(j + 1); });
    }
    L_Page_Lang = new QLabel(TS_Language);
    L_Page_Lang->move(220, 212);
    Btn_Prev = new QPushButton(TS_Language);
    Btn_Prev->setGeometry(12, 204, 90, 25);
    Btn_Next = new QPushButton(TS_Language);
    Btn_Next->setGeometry(379, 205, 90, 25);
    // Both page buttons share Btn_NextClick and are told apart by its flag.
    connect(Btn_Prev, &QPushButton::clicked, this, [this] { Btn_NextClick(false); });
    connect(Btn_Next, &QPushButton::clicked, this, [this] { Btn_NextClick(true); });

    CB_En_Con = new QCheckBox(TS_Con_Options);
    CB_En_Con->move(12, 16);
    CB_Update = new QCheckBox(TS_Con_Options);
    CB_Update->move(36, 47);
    Btn_Check_Update = new QPushButton(TS_Con_Options);
    Btn_Check_Update->move(36, 78);
    LL_Check_Update = new QLabel(TS_Con_Options);
    LL_Check_Update->move(40, 120);
    connect(Btn_Check_Update, &QPushButton::clicked, this, &TFSoftOptions::Btn_Check_UpdateClick);
    // The label holds a link only when the answer was Newer; clicking it opens that URL in the
    // browser.
    connect(LL_Check_Update, &QLabel::linkActivated, this, [](const QString& url) { open_in_browser(url); });

    CB_Soft_Set_Jump_Table = new QCheckBox(TS_Soft_Settings);
    CB_Soft_Set_Jump_Table->move(12, 16);
    CB_DoubleClick_Auto_Size = new QCheckBox(TS_Soft_Settings);
    CB_DoubleClick_Auto_Size->move(12, 39);
    // Any toggle recomputes which dependent controls are enabled.
    for (QCheckBox* cb : {CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
        connect(cb, &QCheckBox::toggled, this, &TFSoftOptions::Update_CheckBox);

    Btn_OK = new QPushButton(this);
    Btn_OK->setGeometry(326, 336, 84, 28);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setGeometry(416, 336, 84, 28);
    // The default button, so Enter in the dialog triggers OK.
    Btn_OK->setDefault(true);
    connect(Btn_OK, &QPushButton::clicked, this, &TFSoftOptions::Btn_OKClick);
    // Cancel only rejects, so Language_Name and the four flags in AppState stay unchanged.
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Gives the controls their texts before the first show.
    Set_Lang();
}

// Each label is resized after its text changes because its width depends on the language and
// nothing else lays it out.
void TFSoftOptions::Set_Lang() {
    setWindowTitle(qstr(state_.str(Entry_Title)));
    L_SW_Desc->setText(qstr(state_.str(Entry_Description)));
    L_SW_Desc->adjustSize();
    PC_Options->setTabText(0, qstr(state_.str(Entry_Language_Tab)));
    PC_Options->setTabText(1, qstr(state_.str(Entry_Connection_Tab)));
    PC_Options->setTabText(2, qstr(state_.str(Entry_Settings_Tab)));
    set_selected_line();
    // Before the first opening there is no list yet: the line reads "Page 1 / 1".
    if (listed_)
        set_page_line(Show_Page);
    else {
        L_Page_Lang->setText(qstr(state_.str(Entry_Page) + "1" + state_.str(Entry_Page_Of) + "1"));
        L_Page_Lang->adjustSize();
    }
    Btn_Prev->setText(qstr(state_.str(Entry_Previous)));
    Btn_Next->setText(qstr(state_.str(Entry_Next)));
    CB_En_Con->setText(qstr(state_.str(Entry_Internet)));
    CB_En_Con->adjustSize();
    CB_Update->setText(qstr(state_.str(Entry_Check_At_Start)));
    CB_Update->adjustSize();
    Btn_Check_Update->setText(qstr(state_.str(Entry_Check_Now)));
    Btn_Check_Update->adjustSize();
    CB_Soft_Set_Jump_Table->setText(qstr(state_.str(Entry_Enter_Jumps)));
    CB_Soft_Set_Jump_Table->adjustSize();
    CB_DoubleClick_Auto_Size->setText(qstr(state_.str(Entry_Double_Click_Sizes)));
    CB_DoubleClick_Auto_Size->adjustSize();
    Btn_OK->setText(qstr(state_.str(Entry_Ok)));
    Btn_Cancel->setText(qstr(state_.str(Entry_Cancel)));
    // An answer already on screen follows the language too.
    if (!LL_Check_Update->isHidden()) show_check_answer();
}

// Shows the program requests reload AppState; spontaneous ones, such as the window system
// restoring the dialog, keep the user's unsaved choices.
void TFSoftOptions::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TFSoftOptions::FormShow() {
    // Starts from the saved language, so the selected-language line shows it until a flag is
    // clicked.
    Language_In_Use = state_.Language_Name;
    Create_Lang_List();
    // Hides an answer left over from an earlier opening.
    LL_Check_Update->hide();
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(state_.Enable_Internet);
    CB_Update->setChecked(state_.Enable_Update);
    CB_Soft_Set_Jump_Table->setChecked(state_.Enable_Jump_Field_Tables);
    CB_DoubleClick_Auto_Size->setChecked(state_.Double_Click_Auto_Size);
    // setChecked emits toggled only when the value changes, so the enabled states are recomputed
    // explicitly here.
    Update_CheckBox();
}

// Each build returns to page 1; listed_ lets Set_Lang show the real page count from then on.
void TFSoftOptions::Create_Lang_List() {
    SL_Languages = offered_language_files(state_);
    listed_ = true;
    Show_Page = 1;
    Update_Lang_Page(1);
}

void TFSoftOptions::set_selected_line() {
    L_Sel_Lang->setText(qstr(state_.str(Entry_Selected_Language) + Language_In_Use));
    L_Sel_Lang->adjustSize();
}

void TFSoftOptions::set_page_line(int page) {
    const int count = language_page_count(static_cast<int>(SL_Languages.size()));
    L_Page_Lang->setText(
        qstr(state_.str(Entry_Page) + std::to_string(page) + state_.str(Entry_Page_Of) + std::to_string(count)));
    L_Page_Lang->adjustSize();
}

// Prev is hidden on page 1 and Next on the last page; a single page hides both.
void TFSoftOptions::Update_Lang_Page(int Num_Page) {
    const int count = language_page_count(static_cast<int>(SL_Languages.size()));
    set_selected_line();
    set_page_line(Num_Page);
    Btn_Prev->setVisible(Num_Page != 1);
    Btn_Next->setVisible(Num_Page != count);
    // Slots past this page's names hide both their flag and their name.
    const std::vector<std::string> names = language_page(SL_Languages, Num_Page);
    for (int j = 0; j < 6; ++j) {
        const bool used = j < static_cast<int>(names.size());
        L_L[j]->setVisible(used);
        if (!used) {
            I_L[j]->setVisible(false);
            continue;
        }
        L_L[j]->setText(qstr(names[j]));
        L_L[j]->adjustSize();
        const auto flag = language_flag(state_, names[j]);
        QPixmap pm;
        // An empty flag path leaves pm null, so only the name shows.
        if (!flag.empty()) pm.load(QString::fromStdU16String(flag.u16string()));
        // A flag that is missing or cannot be decoded leaves the name alone.
        I_L[j]->setPixmap(pm);
        I_L[j]->setVisible(!pm.isNull());
    }
}

// Keeps Show_Page within 1..count and redraws even when it did not move; with count 3 and page 3,
// Next leaves the page at 3.
void TFSoftOptions::Btn_NextClick(bool next) {
    const int count = language_page_count(static_cast<int>(SL_Languages.size()));
    if (next) {
        if (count >= Show_Page + 1) ++Show_Page;
    } else if (Show_Page - 1 > 0) {
        --Show_Page;
    }
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::LangClick(int slot) {
    // Maps the shown page and the 1-based slot to a name in SL_Languages.
    const std::string name = language_at(SL_Languages, Show_Page, slot);
    // A refusal leaves the language and the texts unchanged.
    if (!messenger_.ask(state_.str(Entry_Change_Language_From) + Language_In_Use + state_.str(Entry_Change_Language_To) + name + state_.str(Entry_Change_Language_End))) return;
    Language_In_Use = name;
    // The texts switch now; Language_Name (the language of the next start) only on OK.
    const Status loaded = load_language_texts(state_, name);
    // With the main window's callback, it re-applies the texts; without it, only this dialog's
    // texts are redone.
    if (change_language_)
        change_language_();
    else
        Set_Lang();
    // Set again so the line shows the new Language_In_Use whichever path re-applied the texts.
    set_selected_line();
    // A load failure is reported after the switch, and Language_In_Use already names the new
    // language.
    if (!loaded) messenger_.warning(loaded.message());
}

// Internet off disables the automatic-check box, and Check now needs that box enabled and checked;
// for example, internet on with the box unchecked leaves the button disabled.
void TFSoftOptions::Update_CheckBox() {
    CB_Update->setEnabled(CB_En_Con->isChecked());
    Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked());
}

void TFSoftOptions::Btn_Check_UpdateClick() {
    // Without a checker the answer is Failed, shown as could-not-check.
    last_answer_ = version_answer_ ? version_answer_() : VersionAnswer::Failed;
    show_check_answer();
    LL_Check_Update->show();
}

// Also re-run by a language switch, so the shown answer follows the language.
void TFSoftOptions::show_check_answer() {
    // Newer becomes a link; Failed and any other answer become plain text, could-not-check or
    // no-update.
    const VersionAnswer answer = last_answer_;
    if (answer == VersionAnswer::Newer) {
        LL_Check_Update->setTextFormat(Qt::RichText);
        LL_Check_Update->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(qstr(maker_download_url()).toHtmlEscaped(), qstr(state_.str(Entry_New_Version)).toHtmlEscaped()));
    } else {
        LL_Check_Update->setTextFormat(Qt::PlainText);
        // A check that got no usable answer says so: "no update" would be a guess.
        LL_Check_Update->setText(qstr(state_.str(answer == VersionAnswer::Failed ? Entry_Could_Not_Check : Entry_No_Update)));
    }
    LL_Check_Update->adjustSize();
}

void TFSoftOptions::Btn_OKClick() {
    // From here Language_Name is the language of the next start.
    state_.Language_Name = Language_In_Use;
    state_.Enable_Internet = CB_En_Con->isChecked();
    // The automatic check keeps its state even while it is disabled.
    state_.Enable_Update = CB_Update->isChecked();
    state_.Enable_Jump_Field_Tables = CB_Soft_Set_Jump_Table->isChecked();
    state_.Double_Click_Auto_Size = CB_DoubleClick_Auto_Size->isChecked();
    // The main window writes the settings and sets its update timer on OK.
    accept();
}

}  // namespace quorvel
