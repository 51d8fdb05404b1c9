#pragma once
// The dialog that creates a configuration project and makes it active.
#include <QDialog>

#include "state/app_state.h"
#include "common/messages.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TFNew_Project : public QDialog {
    Q_OBJECT
public:
    TFNew_Project(AppState& state, Messenger& messenger, QWidget* parent = nullptr);

    void Set_Lang();
    void FormShow();
    // OK and the Enter key: create the folder, or say why not and stay open.
    void Btn_OKClick();

    QLabel* L_SW_Code;
    QLabel* L_SW_Desc;
    QLabel* Label1;
    QLineEdit* E_New_Proj;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppState& state_;
    Messenger& messenger_;
};

}  // namespace quorvel
