/*
 * Shows a Messenger message as a modal QMessageBox. It maps the icon, buttons and chosen default
 * onto Qt's standard buttons, and maps the box's result back to a MsgAnswer.
 */
#include "common/qt_messenger.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>

namespace quorvel {

namespace {
QMessageBox::StandardButton standard_of(MsgAnswer a) {
    switch (a) {
        case MsgAnswer::Yes: return QMessageBox::Yes;
        case MsgAnswer::No: return QMessageBox::No;
        case MsgAnswer::Cancel: return QMessageBox::Cancel;
        case MsgAnswer::Ok: break;
    }
    return QMessageBox::Ok;
}

void label(QMessageBox& box, QMessageBox::StandardButton which, const std::string& text) {
    // An empty text keeps Qt's standard label, and a button missing from the box is skipped.
    if (QAbstractButton* b = box.button(which); b && !text.empty()) b->setText(QString::fromStdString(text));
}
}  // namespace

MsgAnswer QtMessenger::show(const std::string& text, MsgIcon icon, MsgButtons buttons, const MsgChoice& choice) {
    // Without a set parent, the box belongs to whichever window is active, if any.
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
        label(box, QMessageBox::Yes, choice.yes_text);
        label(box, QMessageBox::No, choice.no_text);
        label(box, QMessageBox::Cancel, choice.cancel_text);
        box.setDefaultButton(standard_of(choice.default_answer));
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
            case QMessageBox::Yes: return MsgAnswer::Yes;
            case QMessageBox::No: return MsgAnswer::No;
            // Any other result, such as closing the box or pressing Escape, counts as Cancel.
            default: return MsgAnswer::Cancel;
        }
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        label(box, QMessageBox::Yes, choice.yes_text);
        label(box, QMessageBox::No, choice.no_text);
        box.setDefaultButton(standard_of(choice.default_answer));
        // Escape answers No, the back-out choice of a two-way question.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    // Ok boxes ignore the choice's texts and default.
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::Ok;
}

}  // namespace quorvel
