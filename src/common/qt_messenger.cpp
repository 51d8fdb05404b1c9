#include "common/qt_messenger.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvel {

MsgAnswer QtMessenger::show(const std::string& text, MsgIcon icon, MsgButtons buttons) {
    QMessageBox box(parent_ ? parent_.data() : QApplication::activeWindow());
    // The program's name, not its executable's ("quorvel"): every window of the family
    // shares it, and it is the same in every language.
    box.setWindowTitle(QString::fromLatin1(Program_Display_Name));
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == MsgButtons::YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
            case QMessageBox::Yes: return MsgAnswer::Yes;
            case QMessageBox::No: return MsgAnswer::No;
            default: return MsgAnswer::Cancel;
        }
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::Ok;
}

}  // namespace quorvel
