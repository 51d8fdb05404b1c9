#pragma once
// The options dialog: language (pages of six flags), internet access and the
// version check, and two behaviours of the table editors.
#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/version_check.h"
#include "common/messages.h"
#include "state/app_state.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace quorvel {

class ClickableLabel;

class TFSoftOptions : public QDialog {
    Q_OBJECT
public:
    TFSoftOptions(AppState& state, Messenger& messenger, QWidget* parent = nullptr);

    // Re-applies every form's texts after a language switch (the main window's Change_Language).
    void set_change_language(std::function<void()> f) { change_language_ = std::move(f); }
    // The version check; the main window passes its own so tests can answer it.
    void set_version_checker(std::function<bool()> f) {
        version_answer_ = [f = std::move(f)] { return f() ? VersionAnswer::Newer : VersionAnswer::Current; };
    }
    void set_version_answer(std::function<VersionAnswer()> f) { version_answer_ = std::move(f); }

    void Set_Lang();
    void FormShow();
    void Create_Lang_List();
    void Update_Lang_Page(int Num_Page);
    void Update_CheckBox();
    void Btn_NextClick(bool next);
    // Slot 1..6 of the shown page: ask, then switch the texts of the running program.
    void LangClick(int slot);
    void Btn_Check_UpdateClick();
    void Btn_OKClick();

    std::vector<std::string> SL_Languages;
    int Show_Page = 1;
    std::string Language_In_Use;

    QLabel* L_SW_Code;
    QLabel* L_SW_Desc;
    QTabWidget* PC_Options;
    QWidget* TS_Language;
    QWidget* TS_Con_Options;
    QWidget* TS_Soft_Settings;
    QLabel* L_Sel_Lang;
    std::array<ClickableLabel*, 6> I_L{};  // I_L1 .. I_L6
    std::array<ClickableLabel*, 6> L_L{};  // L_L1 .. L_L6
    QLabel* L_Page_Lang;
    QPushButton* Btn_Prev;
    QPushButton* Btn_Next;
    QCheckBox* CB_En_Con;
    QCheckBox* CB_Update;
    QPushButton* Btn_Check_Update;
    QLabel* LL_Check_Update;
    QCheckBox* CB_Soft_Set_Jump_Table;
    QCheckBox* CB_DoubleClick_Auto_Size;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void set_page_line(int page);
    void set_selected_line();
    void show_check_answer();

    AppState& state_;
    Messenger& messenger_;
    std::function<void()> change_language_;
    std::function<VersionAnswer()> version_answer_;
    bool listed_ = false;  // the language list has been built at least once
    VersionAnswer last_answer_ = VersionAnswer::Failed;  // the last answer of Btn_Check_UpdateClick
};

}  // namespace quorvel
