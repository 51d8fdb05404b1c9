#pragma once
// Look shared by the configurator's windows, small widgets they share, and the
// one way a web page is opened.
#include <QLabel>
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace quorvel {

// Background of every form: RGB(248, 247, 237); buttons turn RGB(255, 128, 0) while pressed.
inline constexpr int kFormBackground[3] = {248, 247, 237};
inline constexpr int kPressedButton[3] = {255, 128, 0};

// Verdana 8 on the form background, pressed-button colour for its buttons.
void apply_form_style(QWidget* form);
// Grey text (labels, links) without a style sheet of the widget's own.
void set_gray_text(QWidget* w);
// The grey title label of a form (software code) and its bold description line.
void style_title_code(QLabel* label);
void style_title_desc(QLabel* label);

inline QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Room a title bar takes beside its text: the window's icon and its three buttons.
inline constexpr int kTitleBarChrome = 150;
// Pixels a window needs so that its title bar shows the whole title (the desktop
// draws it in the application's font, not the form's).
int title_needs(const QWidget* window);
// Widens a small window so that its title is not cut short in its title bar.
void fit_window_title(QWidget* window);

// Opens a web address in the default browser. Tests replace the opener so that
// no browser starts; passing an empty function restores the desktop's.
void open_in_browser(const QString& url);
void set_browser_opener(std::function<void(const QString&)> opener);

// A label that reports a left click (the flags, the maker's address, the logo).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr) : QLabel(parent) {}
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace quorvel
