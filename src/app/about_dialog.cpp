/*
 * Builds a fixed-size about box with fixed pixel positions: a painted logo, labels for the
 * software description, code, version and document code, an underlined web address and an OK
 * button. Clicks on both the logo and the address go to one handler that opens the maker's home
 * page in a browser. When code shows the dialog, the label texts are set again from the same
 * constants and the size is fixed anew.
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include "app/form_style.h"
#include "app/maker_site.h"

namespace quorvel {

namespace {
constexpr const char* Document_Code = "MN4N71Q";

QPixmap maker_logo() {
    // The pixmap is filled transparent so that the corners outside the rounded square show the
    // dialog background.
    QPixmap pm(81, 81);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kPressedButton[0], kPressedButton[1], kPressedButton[2]));
    // The 2-pixel inset inside the 81-pixel pixmap keeps the antialiased edge from being clipped.
    p.drawRoundedRect(QRectF(2, 2, 77, 77), 14, 14);
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(20, 20), QPointF(40.5, 62), QPointF(61, 20)}));
    return pm;
}
}  // namespace

// CustomizeWindowHint replaces the default decorations, so the window gets only a title bar, a
// system menu and a close button.
TFAbout::TFAbout(AppState& /*state*/, Messenger& /*messenger*/, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint) {
    apply_form_style(this);
    setFixedSize(425, 148);
    setWindowTitle(QStringLiteral("Software Quorvel"));

    Image2 = new ClickableLabel(this);
    // The geometry matches the 81x81 pixmap, so scaled contents draw it at its natural size.
    Image2->setGeometry(32, 24, 81, 81);
    Image2->setScaledContents(true);
    Image2->setPixmap(maker_logo());
    Image2->setCursor(Qt::PointingHandCursor);

    // Creates a label at its top-left position, optionally bold, and sizes it to its text. The
    // pointer is returned so that the member fields can keep it for FormShow.
    auto label = [this](const char* text, int x, int y, bool bold = false) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label1 = label("Software Quorvel ", 128, 24, true);
    Label2 = label(Software_Description, 128, 39);
    Label6 = label("Software Code : ", 128, 62);
    Label9 = label(Software_Code, 240, 62, true);
    Label3 = label("Version :", 128, 77);
    Label10 = label(Software_Version, 240, 77, true);
    Label8 = label("Document Code :", 128, 93);
    Label12 = label(Document_Code, 240, 93, true);

    Label4 = new ClickableLabel(this);
    Label4->setText(qstr(maker_web_address()));
    Label4->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->move(316, 131);
    Label4->adjustSize();
    // Keep the address inside the window whatever the font's width.
    if (Label4->x() + Label4->width() > width() - 4) Label4->move(width() - 4 - Label4->width(), 131);

    LbButton1 = new QPushButton(QStringLiteral("OK"), this);
    LbButton1->setGeometry(32, 115, 81, 25);
    LbButton1->setDefault(true);

    connect(LbButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Image2, &ClickableLabel::clicked, this, &TFAbout::Label4Click);
    connect(Label4, &ClickableLabel::clicked, this, &TFAbout::Label4Click);
}

void TFAbout::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only shows started by code rerun FormShow; shows from the window system, such as restoring
    // from minimized, are spontaneous and skip it.
    if (!e->spontaneous()) FormShow();
}

void TFAbout::FormShow() {
    Label2->setText(QString::fromUtf8(Software_Description));
    Label9->setText(QString::fromUtf8(Software_Code));
    Label10->setText(QString::fromUtf8(Software_Version));
    Label12->setText(QString::fromUtf8(Document_Code));
    setFixedSize(425, 148);
}

// Opens maker_home_url, which need not be the same text as the maker_web_address shown in the
// label.
void TFAbout::Label4Click() { open_in_browser(qstr(maker_home_url())); }

}  // namespace quorvel
