#pragma once
// The dialog that lists the project folders and lets the user choose one.
#include <QDialog>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "common/messages.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace quorvel {

class TFOpenConf : public QDialog {
    Q_OBJECT
public:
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

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppState& state_;
};

}  // namespace quorvel
