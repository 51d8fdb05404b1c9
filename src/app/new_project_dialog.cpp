/*
 * Asks for a project name in a fixed-size dialog, creates that folder under state_.Projects_Folder
 * through create_project_folder, and on success makes it the active project and accepts. Every
 * visible text is looked up through state_.str by entry number, so Set_Lang can re-apply all of
 * them at a language switch. Each show started by the program clears and focuses the name field,
 * so a reopened dialog never offers the previous name.
 */
#include "app/new_project_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "app/form_style.h"
#include "app/projects.h"

namespace quorvel {

namespace {
// Entry numbers handed to state_.str; Set_Lang reads each one again at every language switch.
constexpr int Entry_Title = 100;
constexpr int Entry_Description = 101;
constexpr int Entry_Name_Label = 102;
constexpr int Entry_Ok = 103;
constexpr int Entry_Cancel = 104;
constexpr int Entry_Name_Hint = 108;
constexpr int Entry_Ok_Hint = 109;
constexpr int Entry_Cancel_Hint = 110;
}  // namespace

TFNew_Project::TFNew_Project(AppState& state, Messenger& messenger, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint),
      state_(state),
      messenger_(messenger) {
    apply_form_style(this);
    // The size is fixed and the widgets are placed at absolute positions; only the label widths
    // follow their texts, through adjustSize in Set_Lang.
    setFixedSize(331, 162);

    L_SW_Code = new QLabel(qstr(Software_Code), this);
    style_title_code(L_SW_Code);
    L_SW_Code->move(12, 4);
    L_SW_Desc = new QLabel(this);
    style_title_desc(L_SW_Desc);
    L_SW_Desc->move(14, 42);
    Label1 = new QLabel(this);
    Label1->move(14, 70);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setGeometry(14, 86, 303, 22);
    Btn_OK = new QPushButton(this);
    Btn_OK->setGeometry(146, 122, 80, 28);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setGeometry(237, 122, 80, 28);
    // Enter is handled by the name field alone, so it never also presses a focused button.
    Btn_OK->setAutoDefault(false);
    Btn_Cancel->setAutoDefault(false);

    connect(Btn_OK, &QPushButton::clicked, this, &TFNew_Project::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(E_New_Proj, &QLineEdit::returnPressed, this, &TFNew_Project::Btn_OKClick);
    // Set_Lang runs last because it dereferences every widget pointer created above.
    Set_Lang();
}

void TFNew_Project::Set_Lang() {
    setWindowTitle(qstr(state_.str(Entry_Title)));
    L_SW_Desc->setText(qstr(state_.str(Entry_Description)));
    L_SW_Desc->adjustSize();
    Label1->setText(qstr(state_.str(Entry_Name_Label)));
    Label1->adjustSize();
    E_New_Proj->setToolTip(qstr(state_.str(Entry_Name_Hint)));
    Btn_OK->setText(qstr(state_.str(Entry_Ok)));
    Btn_OK->setToolTip(qstr(state_.str(Entry_Ok_Hint)));
    Btn_Cancel->setText(qstr(state_.str(Entry_Cancel)));
    Btn_Cancel->setToolTip(qstr(state_.str(Entry_Cancel_Hint)));
}

void TFNew_Project::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as a restore after minimizing;
    // only a show by the program resets the field, so restoring the window keeps what was typed.
    if (!e->spontaneous()) FormShow();
}

void TFNew_Project::FormShow() {
    E_New_Proj->clear();
    E_New_Proj->setFocus();
}

void TFNew_Project::Btn_OKClick() {
    // A name with spaces at either end therefore reaches create_project_folder unchanged, and
    // whether it is accepted is that function's verdict.
    const std::string name = E_New_Proj->text().toStdString();  // as typed, not trimmed
    const CreateProjectResult r = create_project_folder(state_.Projects_Folder, name);
    // On any result but Created, the message for that result is shown and the dialog stays open
    // with the text kept, so the user can correct it.
    if (r != CreateProjectResult::Created) {
        messenger_.error(state_.str(create_project_message(r)));
        return;
    }
    // The project is made active before accept, so it is already active when exec returns to the
    // caller.
    set_active_project(state_, name);
    accept();
}

}  // namespace quorvel
