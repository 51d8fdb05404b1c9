/*
 * An application-wide event filter turns Return or Enter pressed on a push or tool button into a
 * click.
 */
#include "common/keyboard_buttons.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

namespace quorvel {

namespace {

class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Any modifier other than the keypad's, which keypad Enter carries, leaves the key alone.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
        if (!button->isEnabled() || !button->isVisible()) return false;
        button->click();
        // The press is consumed so the button does not also handle it.
        return true;
    }
};

}  // namespace

void install_enter_presses_buttons() {
    // The filter is parented to the application, so it dies with it and the pointer turns null; a
    // later application then gets its own filter.
    static QPointer<QObject> filter;  // dies with its application
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || filter) return;
    filter = new EnterPressesButtons(app);
    app->installEventFilter(filter);
}

}  // namespace quorvel
