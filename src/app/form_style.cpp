#include "app/form_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "common/keyboard_buttons.h"

namespace quorvel {

int title_needs(const QWidget* window) {
    return QFontMetrics(QApplication::font()).horizontalAdvance(window->windowTitle()) + kTitleBarChrome;
}

void fit_window_title(QWidget* window) {
    const int need = title_needs(window);
    // Qt's own dialogs size themselves from their layout, which would undo a bare
    // minimum on the window: widen their label instead.
    if (auto* label = window->findChild<QLabel*>()) {
        const int margins = 2 * window->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, window);
        label->setMinimumWidth(std::max(0, need - margins));
    } else {
        window->setMinimumWidth(std::max(window->minimumWidth(), need));
    }
}

void apply_form_style(QWidget* form) {
    install_enter_presses_buttons();
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(8);
    form->setFont(f);
    QPalette p = form->palette();
    p.setColor(QPalette::Window, QColor(kFormBackground[0], kFormBackground[1], kFormBackground[2]));
    form->setPalette(p);
    form->setAutoFillBackground(true);
    form->setStyleSheet(QStringLiteral(
        "QPushButton, QToolButton { background-color: white; border: 1px solid silver; border-radius: 3px;"
        " padding: 2px 6px; }"
        "QPushButton:hover, QToolButton:hover { border-color: rgb(255, 128, 0); }"
        "QPushButton:pressed, QToolButton:pressed { background-color: rgb(255, 128, 0); }"
        "QPushButton:disabled { color: gray; }"));
}

void set_gray_text(QWidget* w) {
    // A palette rather than a style sheet of its own: each widget's sheet is parsed
    // and matched again whenever it is polished, which start-up would pay for.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(128, 128, 128));  // the style sheets' "gray"
    w->setPalette(p);
}

void style_title_code(QLabel* label) {
    QFont f = label->font();
    f.setPointSize(24);
    label->setFont(f);
    set_gray_text(label);
}

void style_title_desc(QLabel* label) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    set_gray_text(label);
}

namespace {
std::function<void(const QString&)>& opener() {
    static std::function<void(const QString&)> f;
    return f;
}
}  // namespace

void open_in_browser(const QString& url) {
    if (opener()) {
        opener()(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

void set_browser_opener(std::function<void(const QString&)> f) { opener() = std::move(f); }

void ClickableLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(e);
}

}  // namespace quorvel
