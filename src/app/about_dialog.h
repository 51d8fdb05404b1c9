#pragma once
// The about box: product, software code, version, manual code and the maker's site.
// Its texts are the same in every language.
#include <QDialog>

#include "state/app_state.h"
#include "common/messages.h"

class QLabel;
class QPushButton;

namespace quorvel {

class ClickableLabel;

class TFAbout : public QDialog {
    Q_OBJECT
public:
    TFAbout(AppState& state, Messenger& messenger, QWidget* parent = nullptr);

    void FormShow();
    // The logo and the address both open the maker's home page.
    void Label4Click();

    ClickableLabel* Image2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label6;
    QLabel* Label9;
    QLabel* Label3;
    QLabel* Label10;
    QLabel* Label8;
    QLabel* Label12;
    ClickableLabel* Label4;
    QPushButton* LbButton1;

protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace quorvel
