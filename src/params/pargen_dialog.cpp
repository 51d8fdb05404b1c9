/*
 * Builds and runs the communication parameters editor: a fixed-width dialog whose middle is a
 * scroll area holding four collapsible CategoryPanel sections, each a CategoryHeader over a body
 * of controls placed on a pixel grid. While the controls are built, each line edit and check box
 * is registered in binding lists (member pointers into ParGenRecord, string-table entries for
 * captions and hints), and show_record, record_from_controls and Set_Lang walk those lists rather
 * than naming controls. A non-spontaneous show takes the editor lock and fills the controls from
 * the document; OK checks, confirms and writes the record, and the closes shown here go through
 * done, which releases the lock. An event filter on the column handles wheel, focus and full-stop
 * key events.
 */
#include "params/pargen_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "common/keyboard_buttons.h"
#include "common/standard_icons.h"
#include "params/project_document.h"
#include "state/app_state.h"
#include "common/messages.h"
#include "params/pargen_check.h"

namespace quorvel {

namespace {

// Fixed pixel layout: fonts in pixels so the grid below never scales with the
// screen's text size (8 pt, 11 pt and 24 pt at 96 dpi).
constexpr int kFontPx = 11;
constexpr int kHeaderFontPx = 15;
constexpr int kCodeFontPx = 32;

const QColor kBackground(248, 248, 237);
const QColor kGrey(128, 128, 128);
const QColor kHeaderGradient(231, 216, 216);

constexpr int kTitleHeight = 69;
constexpr int kButtonPanelHeight = 40;

// Grid inside a category body.
constexpr int kLabelX = 14;
constexpr int kInputX = 191;
constexpr int kLabelWidth = 175;
constexpr int kLabelHeight = 16;
constexpr int kCheckHeight = 17;
constexpr int kInputHeight = 21;
constexpr int kInputWidth = 238;
constexpr int kOctetWidth = 55;
// Boxes sit 61 px apart: 55 px wide plus a 6 px gap, which holds the dot label.
constexpr int kOctetX[4] = {191, 252, 313, 374};
// Each dot sits 1 px right of the box before it, e.g. 191 + 55 + 1 = 247.
constexpr int kDotX[3] = {247, 308, 369};
constexpr int kRowCount = 6;
// Rows are 28 px apart, the same pitch as kScrollLinePx; inputs start a few pixels above their
// label so the texts line up.
constexpr int kLabelY[kRowCount] = {12, 40, 68, 96, 124, 152};
constexpr int kInputY[kRowCount] = {9, 37, 66, 93, 121, 149};
constexpr int kFullCheckWidth = 415;
constexpr int kGatewayCheckWidth = 175;
// Space left under the lowest input of a category.
constexpr int kBottomMargin = 12;
// Limits typing only; show_record widens it when a stored name is longer.
constexpr int kDeviceNameMaxLength = 31;
// One wheel line scrolls one row of the grid.
constexpr int kScrollLinePx = 28;
// Qt reports a standard wheel notch as 120 units of angleDelta (eighths of a degree).
constexpr int kWheelNotch = 120;
// Message entries: a translatable lead-in, then the file and the problem.
constexpr int kEntryTitle = 400;
constexpr int kEntryDescription = 401;
constexpr int kEntryOk = 402;
constexpr int kEntryCancel = 403;
constexpr int kEntryOkHint = 404;
constexpr int kEntryCancelHint = 405;
constexpr int kEntryUnreadable = 1178;
constexpr int kEntryNotSaved = 1179;
constexpr int kEntryReplaceUnreadable = 1180;
constexpr int kEntryCloseWithChanges = 2501;
constexpr int kEntryCheckedWhileDisabled = 2502;

// Sizes Verdana in pixels, so the grid's fixed coordinates keep matching the text whatever the
// screen's dpi.
QFont pixel_font(int px, bool bold = false) {
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---------------------------------------------------------------- CategoryHeader

CategoryHeader::CategoryHeader(QWidget* parent) : QAbstractButton(parent) {
    // Checked from the start, so a new category opens expanded; CategoryPanel treats the checked
    // state as the expanded state.
    setCheckable(true);
    setChecked(true);
    // Keeps the headers out of the Tab chain, which runs only through the fields.
    setFocusPolicy(Qt::NoFocus);
    setFont(pixel_font(kHeaderFontPx, true));
    setCursor(Qt::PointingHandCursor);
}

QSize CategoryHeader::sizeHint() const { return {200, CategoryPanel::kHeaderHeight}; }

void CategoryHeader::enterEvent(QEnterEvent*) {
    // hot_ only picks the chevron colour in paintEvent; update() repaints so the colour follows
    // the pointer.
    hot_ = true;
    update();
}

void CategoryHeader::leaveEvent(QEvent*) {
    hot_ = false;
    update();
}

void CategoryHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    // Vertical gradient from white at the top to kHeaderGradient at the bottom, closed by a line a
    // shade darker.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, kHeaderGradient);
    p.fillRect(r, g);
    p.setPen(kHeaderGradient.darker(125));
    p.drawLine(r.bottomLeft(), r.bottomRight());

    p.setPen(kGrey);
    p.setFont(font());
    // Text inset 8 px at the left and 30 px at the right, leaving room for the chevron drawn 14 px
    // from the right edge.
    p.drawText(r.adjusted(8, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft, text());

    // Chevron: points up while expanded (a click collapses), down while collapsed.
    const int cx = r.right() - 14;
    const int cy = r.center().y();
    // Checked gives dy -2: the ends sit at cy+2 and the middle at cy-2, so the apex is uppermost;
    // unchecked flips it.
    const int dy = isChecked() ? -2 : 2;
    QPainterPath chevron;
    chevron.moveTo(cx - 5, cy - dy);
    chevron.lineTo(cx, cy + dy);
    chevron.lineTo(cx + 5, cy - dy);
    p.setPen(QPen(hot_ ? QColor(Qt::red) : kGrey, 2));
    p.drawPath(chevron);
}

// ---------------------------------------------------------------- CategoryPanel

CategoryPanel::CategoryPanel(const QString& name, QWidget* parent)
    : QWidget(parent), header_(new CategoryHeader(this)), body_(new QWidget(this)) {
    setObjectName(name);
    header_->setObjectName(name + QStringLiteral("_Header"));
    body_->setObjectName(name + QStringLiteral("_Body"));
    // Every toggle, by a click or by set_expanded, re-applies the height, so the body shows or
    // hides with it.
    connect(header_, &QAbstractButton::toggled, this, [this] { apply_height(); });
    // Until set_expanded_height is called, expanded_height_ equals kHeaderHeight, so a fresh panel
    // is only a header.
    apply_height();
}

void CategoryPanel::set_expanded_height(int height) {
    expanded_height_ = height;
    apply_height();
}

void CategoryPanel::apply_height() {
    const bool open = header_->isChecked();
    body_->setVisible(open);
    // Setting a fixed height, not only hiding the body, is what lets the column layout close up
    // around a collapsed panel.
    setFixedHeight(open ? expanded_height_ : kHeaderHeight);
    place_children();
}

void CategoryPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_children();
}

void CategoryPanel::place_children() {
    header_->setGeometry(0, 0, width(), kHeaderHeight);
    // The body keeps its full size even while hidden, so its controls keep their coordinates; e.g.
    // an expanded height of 206 gives a 182 px body below the 24 px header.
    body_->setGeometry(0, kHeaderHeight, width(), expanded_height_ - kHeaderHeight);
}

// ---------------------------------------------------------------- TFParGen

TFParGen::TFParGen(AppState& state, Messenger& messenger, QWidget* parent)
    : QDialog(parent), state_(state), messenger_(messenger) {
    setObjectName(QStringLiteral("FParGen"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    install_enter_presses_buttons();
    setFont(pixel_font(kFontPx));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    build_title_panel();
    build_categories();
    build_button_panel();
    outer->addWidget(P_Title_);
    // Stretch factor 1 gives all height beyond the title and button panels to the scroll area.
    outer->addWidget(CPG_, 1);
    outer->addWidget(P_Button_);

    // Only the height follows the user.
    setMinimumWidth(kClientWidth);
    setMaximumWidth(kClientWidth);
    resize(kClientWidth, kInitialHeight);
    // Centred on the screen, not over the main window: the column is tall and
    // would otherwise follow the main window towards a screen edge.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Top-left is the centre minus half the initial size; e.g. an available area centred at
        // (960, 520) puts the dialog at (730, 170).
        move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kInitialHeight / 2));
    }

    // The panels were created straight into the contents widget; they are hidden here, then
    // Order_TAB_Panels adds them to the column in order and shows them again.
    for (CategoryPanel* c : categories_) c->hide();
    Order_TAB_Panels();
    // Must follow the builders: reposition reads each category's lowest input to size its panel.
    Move_GroupBoxs();
    Set_Lang();
}

void TFParGen::build_title_panel() {
    P_Title_ = new QWidget(this);
    P_Title_->setObjectName(QStringLiteral("P_Title"));
    P_Title_->setFixedHeight(kTitleHeight);

    L_SW_Code_ = new QLabel(qs(Software_Code), P_Title_);
    L_SW_Code_->setObjectName(QStringLiteral("L_SW_Code"));
    L_SW_Code_->setFont(pixel_font(kCodeFontPx));
    L_SW_Code_->move(16, 8);

    L_SW_Desc_ = new QLabel(P_Title_);
    L_SW_Desc_->setObjectName(QStringLiteral("L_SW_Desc"));
    L_SW_Desc_->setFont(pixel_font(kFontPx, true));
    L_SW_Desc_->setGeometry(16, 42, kClientWidth - 32, kLabelHeight);

    for (QLabel* l : {L_SW_Code_, L_SW_Desc_}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, kGrey);
        l->setPalette(pal);
    }
    // Only the position was set, so adjustSize fits the label to its large text.
    L_SW_Code_->adjustSize();
}

void TFParGen::build_button_panel() {
    P_Button_ = new QWidget(this);
    P_Button_->setObjectName(QStringLiteral("P_Button"));
    P_Button_->setFixedHeight(kButtonPanelHeight);

    const QString sheet = QStringLiteral(
        "QPushButton { border: 1px solid rgb(192,192,192); background: transparent; padding: 2px; }"
        "QPushButton:hover { background: rgb(255,255,160); }"
        "QPushButton:pressed { background: rgb(255,128,0); }");
    // Each button is 110 × 28 px at y 6 in the 40 px panel, leaving 6 px above and below.
    auto make = [&](const char* name, QStyle::StandardPixmap glyph, int x) {
        auto* b = new QPushButton(P_Button_);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(standard_icon(this, glyph));
        b->setGeometry(x, 6, 110, 28);
        b->setFlat(true);
        b->setStyleSheet(sheet);
        // Enter in a field must not confirm the dialog behind the user's back.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    Btn_OK_ = make("Btn_OK", QStyle::SP_DialogApplyButton, 219);
    Btn_Cancel_ = make("Btn_Cancel", QStyle::SP_DialogCancelButton, 335);
    connect(Btn_OK_, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    // The pointer to the virtual QDialog::reject still dispatches to the override, so Cancel gets
    // the unsaved-changes question too.
    connect(Btn_Cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TFParGen::build_categories() {
    CPG_ = new QScrollArea(this);
    CPG_->setObjectName(QStringLiteral("CPG"));
    CPG_->setFrameShape(QFrame::NoFrame);
    // The column itself is no stop for Tab: the focus goes from field to field.
    CPG_->setFocusPolicy(Qt::NoFocus);
    // The contents widget takes the viewport's width, so the panels fill the column; no horizontal
    // bar is needed at the pinned width.
    CPG_->setWidgetResizable(true);
    CPG_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CPG_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    CPG_->verticalScrollBar()->setTracking(true);
    CPG_->verticalScrollBar()->setSingleStep(kScrollLinePx);

    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("CPG_Contents"));
    column_ = new QVBoxLayout(contents);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    CPG_->setWidget(contents);
    // The viewport and the contents widget both get the dialog's background, so no other colour
    // shows below the last panel.
    for (QWidget* w : {static_cast<QWidget*>(CPG_->viewport()), contents}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, kBackground);
        w->setPalette(pal);
    }

    // This order sets categories_: 0 Ethernet, 1 OPC UA, 2 Modbus TCP, 3 NTP, the indexes used
    // below.
    const char* names[4] = {"CP_Ethernet_Connection", "CP_OPC_UA_Server", "CP_Modbus_TCP_Master", "CP_NTP"};
    for (int i = 0; i < 4; ++i) {
        categories_[i] = new CategoryPanel(QString::fromLatin1(names[i]), contents);
    }
    build_ethernet_connection(categories_[0]->body());
    build_opc_ua_server(categories_[1]->body());
    build_modbus_tcp_master(categories_[2]->body());
    build_ntp(categories_[3]->body());
    // The wheel scrolls the column wherever the pointer is over it, whichever
    // control lies under the pointer: every widget of the column reports to us.
    CPG_->installEventFilter(this);
    // Only widgets that exist at this point get the filter: a control added to a category after
    // this line gets no wheel, focus or full-stop handling.
    for (QWidget* w : CPG_->findChildren<QWidget*>()) w->installEventFilter(this);
}

// row is 1-based (1 to kRowCount) and indexes kLabelY[row - 1]; a label has only a caption entry,
// so its hint is -1.
QLabel* TFParGen::add_label(QWidget* body, const char* name, int row, int text) {
    auto* l = new QLabel(body);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(kLabelX, kLabelY[row - 1], kLabelWidth, kLabelHeight);
    texts_.push_back({l, text, -1});
    return l;
}

// An edit gets only a hint, since its text is the value; its ValueBinding ties it to one string
// field of ParGenRecord.
QLineEdit* TFParGen::add_edit(QWidget* body, const char* name, int row, int hint,
                              std::string ParGenRecord::*key) {
    auto* e = new QLineEdit(body);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(kInputX, kInputY[row - 1], kInputWidth, kInputHeight);
    texts_.push_back({e, -1, hint});
    values_.push_back({e, key});
    return e;
}

// Uses clicked, not toggled: setChecked from show_record does not run On_Click, so show_record
// re-runs Move_GroupBoxs itself.
QCheckBox* TFParGen::add_check(QWidget* body, const char* name, int row, int width, int text, int hint,
                               bool ParGenRecord::*key) {
    auto* c = new QCheckBox(body);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(kLabelX, kLabelY[row - 1], width, kCheckHeight);
    texts_.push_back({c, text, hint});
    flags_.push_back({c, key});
    connect(c, &QCheckBox::clicked, this, [this] { On_Click(); });
    return c;
}

// Each box gets its own hint, first_hint + i; e.g. 1161 gives the primary DNS boxes 1161 to 1164.
TFParGen::OctetRow TFParGen::add_octets(QWidget* body, const char* prefix, int row, int first_hint,
                                        std::array<std::string ParGenRecord::*, 4> keys) {
    OctetRow boxes{};
    for (int i = 0; i < 4; ++i) {
        auto* e = new QLineEdit(body);
        e->setObjectName(QString::fromLatin1(prefix) + QString::number(i + 1));
        e->setGeometry(kOctetX[i], kInputY[row - 1], kOctetWidth, kInputHeight);
        texts_.push_back({e, -1, first_hint + i});
        values_.push_back({e, keys[i]});
        boxes[i] = e;
    }
    for (int i = 0; i < 3; ++i) {
        // The dots are in no binding list, so Set_Lang and the value lists leave them alone.
        auto* dot = new QLabel(QStringLiteral("."), body);
        dot->move(kDotX[i], kLabelY[row - 1]);
    }
    return boxes;
}

// Each box leads to its right neighbour, a row's fourth box to the next row's first, and the very
// last box to nullptr; e.g. primary DNS box 4 leads to secondary box 1.
void TFParGen::chain_octets(const std::vector<OctetRow>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int i = 0; i < 4; ++i) {
            QLineEdit* next = nullptr;
            if (i < 3) {
                next = rows[r][i + 1];
            } else if (r + 1 < rows.size()) {
                next = rows[r + 1][0];
            }
            successors_.emplace_back(rows[r][i], next);
        }
    }
}

// Controls are created in their tab order; the focus chain follows creation.
void TFParGen::build_ethernet_connection(QWidget* body) {
    using R = ParGenRecord;
    // A label and its inputs share a row number, so they line up on the grid.
    add_label(body, "L_EthConn_Device_Name", 1, 1152);
    E_EthConn_Device_Name_ = add_edit(body, "E_EthConn_Device_Name", 1, 1153, &R::Eth_Conn_Device_Name);
    E_EthConn_Device_Name_->setMaxLength(kDeviceNameMaxLength);
    CB_EthConn_En_DHCP_Cable_ =
        add_check(body, "CB_EthConn_En_DHCP_Cable", 2, kFullCheckWidth, 1154, 1155, &R::Eth_Conn_DHCP_Cable);
    CB_EthConn_En_DHCP_WiFi_ =
        add_check(body, "CB_EthConn_En_DHCP_WiFi", 3, kFullCheckWidth, 1156, 1157, &R::Eth_Conn_DHCP_WiFi);
    add_check(body, "CB_EthConn_Enable_DNS", 4, kFullCheckWidth, 1158, 1159, &R::Eth_Conn_Enable_DNS);
    add_label(body, "L_EthConn_Primary_DNS", 5, 1160);
    OctetRow primary = add_octets(body, "E_EthConn_Pri_DNS_IP", 5, 1161,
                                  {&R::Eth_Conn_Primary_DNS1, &R::Eth_Conn_Primary_DNS2,
                                   &R::Eth_Conn_Primary_DNS3, &R::Eth_Conn_Primary_DNS4});
    add_label(body, "L_EthConn_Secondary_DNS", 6, 1165);
    E_EthConn_Sec_DNS_ = add_octets(body, "E_EthConn_Sec_DNS_IP", 6, 1166,
                                    {&R::Eth_Conn_Secondary_DNS1, &R::Eth_Conn_Secondary_DNS2,
                                     &R::Eth_Conn_Secondary_DNS3, &R::Eth_Conn_Secondary_DNS4});
    // The primary row is kept only locally: it is needed just for the chain, while the secondary
    // row also sizes the panel.
    chain_octets({primary, E_EthConn_Sec_DNS_});
}

void TFParGen::build_opc_ua_server(QWidget* body) {
    using R = ParGenRecord;
    add_label(body, "L_OPC_UA_Server_IP", 1, 407);
    E_OPC_UA_Server_IP_ = add_octets(
        body, "E_OPC_UA_Server_IP", 1, 408,
        {&R::OPC_UA_Server_IP1, &R::OPC_UA_Server_IP2, &R::OPC_UA_Server_IP3, &R::OPC_UA_Server_IP4});
    add_label(body, "L_OPC_UA_Server_SM", 2, 412);
    E_OPC_UA_Server_SM_ = add_octets(
        body, "E_OPC_UA_Server_SM", 2, 413,
        {&R::OPC_UA_Server_SM1, &R::OPC_UA_Server_SM2, &R::OPC_UA_Server_SM3, &R::OPC_UA_Server_SM4});
    // The gateway check shares row 3 with the gateway octets; at 175 px wide it ends before the
    // first octet at x 191.
    add_check(body, "CB_OPC_UA_Server_En_GAT", 3, kGatewayCheckWidth, 417, 418, &R::OPC_UA_Server_EN_GAT);
    E_OPC_UA_Server_GAT_ = add_octets(
        body, "E_OPC_UA_Server_GAT", 3, 419,
        {&R::OPC_UA_Server_GAT1, &R::OPC_UA_Server_GAT2, &R::OPC_UA_Server_GAT3, &R::OPC_UA_Server_GAT4});
    add_label(body, "L_OPC_UA_Server_Port", 4, 1134);
    E_OPC_UA_Server_Port_ = add_edit(body, "E_OPC_UA_Server_Port", 4, 1135, &R::OPC_UA_Server_Port);
    // The port edit is not in the chain: a full stop in the last gateway box is swallowed and
    // moves nothing.
    chain_octets({E_OPC_UA_Server_IP_, E_OPC_UA_Server_SM_, E_OPC_UA_Server_GAT_});
}

void TFParGen::build_modbus_tcp_master(QWidget* body) {
    using R = ParGenRecord;
    add_label(body, "L_ModbusTCPMaster_IP", 1, 893);
    E_ModbusTCPMaster_IP_ = add_octets(body, "E_ModbusTCPMaster_IP", 1, 894,
                                       {&R::Modbus_TCP_Master_IP1, &R::Modbus_TCP_Master_IP2,
                                        &R::Modbus_TCP_Master_IP3, &R::Modbus_TCP_Master_IP4});
    add_label(body, "L_ModbusTCPMaster_SM", 2, 898);
    E_ModbusTCPMaster_SM_ = add_octets(body, "E_ModbusTCPMaster_SM", 2, 899,
                                       {&R::Modbus_TCP_Master_SM1, &R::Modbus_TCP_Master_SM2,
                                        &R::Modbus_TCP_Master_SM3, &R::Modbus_TCP_Master_SM4});
    CB_ModbusTCPMaster_En_GAT_ = add_check(body, "CB_ModbusTCPMaster_En_GAT", 3, kGatewayCheckWidth, 903, 904,
                                           &R::Modbus_TCP_Master_EN_GAT);
    E_ModbusTCPMaster_GAT_ = add_octets(body, "E_ModbusTCPMaster_GAT", 3, 905,
                                        {&R::Modbus_TCP_Master_GAT1, &R::Modbus_TCP_Master_GAT2,
                                         &R::Modbus_TCP_Master_GAT3, &R::Modbus_TCP_Master_GAT4});
    add_label(body, "L_ModbusTCPMaster_TimeOut", 4, 909);
    add_edit(body, "E_ModbusTCPMaster_TimeOut", 4, 910, &R::Modbus_TCP_Master_TimeOut);
    add_label(body, "L_ModbusTCPMaster_CyclicDelay", 5, 911);
    E_ModbusTCPMaster_CyclicDelay_ =
        add_edit(body, "E_ModbusTCPMaster_CyclicDelay", 5, 912, &R::Modbus_TCP_Master_Cyclic);
    chain_octets({E_ModbusTCPMaster_IP_, E_ModbusTCPMaster_SM_, E_ModbusTCPMaster_GAT_});
}

// No octet rows here, so this category takes no part in the full-stop jump.
void TFParGen::build_ntp(QWidget* body) {
    using R = ParGenRecord;
    add_label(body, "L_NTP_Server_URL", 1, 565);
    add_edit(body, "E_NTP_Server_URL", 1, 566, &R::NTP_Server_URL);
    add_label(body, "L_NTP_Poll_Time", 2, 567);
    E_NTP_Poll_Time_ = add_edit(body, "E_NTP_Poll_Time", 2, 568, &R::NTP_Poll_Time);
}

void TFParGen::Order_TAB_Panels() {
    for (CategoryPanel* c : categories_) {
        // Adding in categories_ order sets the top-to-bottom order of the column.
        column_->addWidget(c);
        c->show();
    }
    set_category_captions();
    // The stretch keeps the panels at the top when collapsed ones leave spare height.
    column_->addStretch(1);
}

// Also run by a language switch: a caption left in the previous language would be
// the one text of the dialog that no longer matches the others.
void TFParGen::set_category_captions() {
    // Captions come out numbered, e.g. index 1 gives "2. " followed by the text of entry 406.
    static const int caption_entry[4] = {1151, 406, 892, 564};
    for (int i = 0; i < 4; ++i)
        categories_[i]->header()->setText(QString::number(i + 1) + QStringLiteral(". ") +
                                          qs(state_.str(caption_entry[i])));
}

// Runs after building, after each show_record and on a DHCP click: sizes each panel and re-applies
// the enabling rules tied to the DHCP cable check.
void TFParGen::Move_GroupBoxs() {
    RePosition_Object_Ethernet_Connection();
    RePosition_Object_OPC_UA_Server();
    RePosition_Object_Modbus_TCP_Master();
    RePosition_Object_NTP();
}

void TFParGen::reposition(CategoryPanel* panel, QWidget* lowest_input) {
    const QRect g = lowest_input->geometry();
    // Body coordinates plus header plus margin; e.g. secondary DNS boxes at y 149, 21 high: 149 +
    // 21 + 24 + 12 = 206 px.
    panel->set_expanded_height(g.top() + g.height() + CategoryPanel::kHeaderHeight + kBottomMargin);
}

void TFParGen::RePosition_Object_Ethernet_Connection() {
    reposition(categories_[0], E_EthConn_Sec_DNS_[3]);
    // Disabled on every pass; show_record also unchecks it.
    CB_EthConn_En_DHCP_WiFi_->setEnabled(false);
}

void TFParGen::RePosition_Object_OPC_UA_Server() {
    reposition(categories_[1], E_OPC_UA_Server_Port_);
    // With DHCP on the cable, the address, mask and gateway boxes are greyed, yet they still go
    // into the record and still face the data check on OK.
    const bool manual = !CB_EthConn_En_DHCP_Cable_->isChecked();
    for (const OctetRow* row : {&E_OPC_UA_Server_IP_, &E_OPC_UA_Server_SM_, &E_OPC_UA_Server_GAT_}) {
        for (QLineEdit* e : *row) e->setEnabled(manual);
    }
}

void TFParGen::RePosition_Object_Modbus_TCP_Master() {
    reposition(categories_[2], E_ModbusTCPMaster_CyclicDelay_);
    const bool manual = !CB_EthConn_En_DHCP_Cable_->isChecked();
    for (const OctetRow* row : {&E_ModbusTCPMaster_IP_, &E_ModbusTCPMaster_SM_, &E_ModbusTCPMaster_GAT_}) {
        for (QLineEdit* e : *row) e->setEnabled(manual);
    }
    // Only Modbus greys its gateway check; the OPC UA gateway check stays enabled.
    CB_ModbusTCPMaster_En_GAT_->setEnabled(manual);
}

void TFParGen::RePosition_Object_NTP() { reposition(categories_[3], E_NTP_Poll_Time_); }

// Each text is looked up by entry number in the state's string table: fixed texts by member, then
// the bound controls through texts_, where -1 means none.
void TFParGen::Set_Lang() {
    setWindowTitle(qs(state_.str(kEntryTitle)));
    L_SW_Desc_->setText(qs(state_.str(kEntryDescription)));
    Btn_OK_->setText(qs(state_.str(kEntryOk)));
    Btn_Cancel_->setText(qs(state_.str(kEntryCancel)));
    Btn_OK_->setToolTip(qs(state_.str(kEntryOkHint)));
    Btn_Cancel_->setToolTip(qs(state_.str(kEntryCancelHint)));
    // categories_ holds nulls until build_categories runs; once it has, the captions are re-read
    // with the rest.
    if (categories_[0]) set_category_captions();
    for (const TextBinding& t : texts_) {
        if (t.text >= 0) {
            // QLabel is tried first; check boxes take their caption as QAbstractButton; line edits
            // have text -1 and get only a hint.
            if (auto* l = qobject_cast<QLabel*>(t.widget)) {
                l->setText(qs(state_.str(t.text)));
            } else if (auto* b = qobject_cast<QAbstractButton*>(t.widget)) {
                b->setText(qs(state_.str(t.text)));
            }
        }
        if (t.hint >= 0) t.widget->setToolTip(qs(state_.str(t.hint)));
    }
}

void TFParGen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, e.g. a restore from minimised; skipping
    // FormShow then keeps the user's edits.
    if (!event->spontaneous()) FormShow();
}

void TFParGen::FormShow() {
    // The rejection is queued so it runs after this show completes, and it calls QDialog::reject
    // directly, bypassing the override's question about changes.
    if (!lock_.take(state_, messenger_)) QMetaObject::invokeMethod(this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
    // Btn_OKClick and reject test read_only again.
    Btn_OK_->setEnabled(!lock_.read_only());
    {
        QString title = qs(state_.str(kEntryTitle));
        if (lock_.read_only()) title += " " + qs(state_.str(guard_entry::Read_Only_Title));
        setWindowTitle(title);
    }
    read_document();
    E_EthConn_Device_Name_->setFocus(Qt::OtherFocusReason);
}

void TFParGen::read_document() {
    // The fingerprint is taken with this read, so Btn_OKClick can tell whether the file changed on
    // disk since.
    read_print_ = fingerprint_of(state_.ParGen_File);
    Result<ParGenRecord> read = read_pargen_file(state_.ParGen_File);
    unreadable_ = !read.ok();
    if (read.ok()) {
        show_record(read.value());
        // Read as the first node, every key is missing: the defaults are shown,
        // and saving them would replace the values written after that node.
        if (const std::string node = leading_node(state_.ParGen_File); !node.empty()) {
            messenger_.error(state_.str(kEntryUnreadable) +
                             leading_node_note(state_.String_Table, state_.ParGen_File, node));
            // Marked unreadable so OK asks before replacing the file, although the read itself
            // succeeded.
            unreadable_ = true;
        }
    } else {
        // A damaged document must not block the editor: say which file, then
        // offer the defaults (saving replaces the damaged file).
        messenger_.error(state_.str(kEntryUnreadable) + read.message());
        // A default-constructed ParGenRecord supplies the defaults.
        show_record(ParGenRecord{});
    }
    // Each show starts at the top of the column.
    CPG_->verticalScrollBar()->setValue(0);
    E_EthConn_Device_Name_->setFocus(Qt::OtherFocusReason);
    // Taken from the controls rather than the document, so reject sees only the user's edits as
    // changes; e.g. the Wi-Fi flag forced off does not count.
    shown_ = record_from_controls();
}

void TFParGen::done(int result) {
    // Accept and reject both end here, so the lock is released before the dialog closes.
    lock_.release();
    QDialog::done(result);
}

void TFParGen::reject() {
    // Asks only when the dialog is editable, on screen and its controls differ from shown_.
    if (!lock_.read_only() && isVisible() && record_from_controls() != shown_) {
        switch (messenger_.ask_three_way(state_.str(kEntryCloseWithChanges))) {
            // Btn_OKClick closes through accept only after a successful write; a failed check or
            // save leaves the dialog open.
            case MsgAnswer::Yes: Btn_OKClick(); return;  // closes only when saved
            case MsgAnswer::No: break;
            // Any other answer returns to the editor with the edits intact.
            default: return;  // back to the editor
        }
    }
    QDialog::reject();
}

void TFParGen::show_record(const ParGenRecord& record) {
    for (const ValueBinding& v : values_) {
        // record.*v.key reads the string field this binding points at.
        const QString text = qs(record.*v.key);
        // The length limit guards typing only: a longer name from the document
        // is shown whole rather than cut silently.
        if (v.edit == E_EthConn_Device_Name_)
            v.edit->setMaxLength(std::max(kDeviceNameMaxLength, static_cast<int>(text.size())));
        v.edit->setText(text);
        // Cursor at 0 so a long value shows its start rather than its end.
        v.edit->setCursorPosition(0);
    }
    for (const FlagBinding& f : flags_) f.box->setChecked(record.*f.key);
    // Wi-Fi DHCP is not offered: never shown checked, always saved off.
    CB_EthConn_En_DHCP_WiFi_->setChecked(false);
    Move_GroupBoxs();
}

ParGenRecord TFParGen::record_from_controls() const {
    // Starts from a default record: a field with no control keeps its default.
    ParGenRecord record;
    for (const ValueBinding& v : values_) record.*v.key = v.edit->text().toStdString();
    for (const FlagBinding& f : flags_) record.*f.key = f.box->isChecked();
    return record;
}

void TFParGen::Btn_OKClick() {
    if (lock_.read_only()) return;
    const ParGenRecord record = record_from_controls();
    // check_pargen yields the first failing rule: its message entry and the checked field as a
    // member pointer.
    if (const auto failure = check_pargen(record)) {
        QLineEdit* field = nullptr;
        // The field is found by comparing member pointers; if no edit is bound to it, field stays
        // null and only the message is shown.
        for (const ValueBinding& v : values_)
            if (v.key == failure->field) field = v.edit;
        std::string text = state_.str(failure->entry);
        // A greyed field (DHCP) is still checked: say so, or the user hunts for it.
        if (field && !field->isEnabled()) text += "\n" + state_.str(kEntryCheckedWhileDisabled);
        messenger_.error(text);
        if (field) show_failing_field(field);
        return;
    }
    // The document that could not be read is still on disk: replace it only
    // when the user says so.
    if (unreadable_ && !messenger_.ask(state_.str(kEntryReplaceUnreadable))) return;
    // Written by someone else since it was read (another window)?
    switch (ask_if_changed_on_disk(state_.ParGen_File, read_print_, state_, messenger_)) {
        case DiskChoice::Save: break;
        // Reload refills the controls from the file as it is now, dropping the edits, and returns
        // without saving.
        case DiskChoice::Reload: read_document(); return;
        case DiskChoice::GoBack: return;
    }
    // The record is written whole; on failure the dialog stays open with its edits and unreadable_
    // unchanged.
    if (Status saved = write_pargen_file(state_.ParGen_File, record); !saved.ok()) {
        messenger_.error(state_.str(kEntryNotSaved) + saved.message());
        return;
    }
    // The file on disk now holds this record, so the flag is cleared before accept closes through
    // done.
    unreadable_ = false;
    accept();
}

void TFParGen::show_failing_field(QLineEdit* edit) {
    // A collapsed body is hidden, so the category holding the field is expanded first or the field
    // could be neither seen nor focused.
    for (CategoryPanel* c : categories_)
        if (c->isAncestorOf(edit)) c->set_expanded(true);
    scroll_into_view(edit);
    // A greyed field cannot take the focus, so it is only scrolled to and selected.
    if (edit->isEnabled()) edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void TFParGen::On_Click() {
    QObject* s = sender();
    // Only the DHCP checks affect the enabling rules; other checks need no refresh.
    if (s == CB_EthConn_En_DHCP_Cable_ || s == CB_EthConn_En_DHCP_WiFi_) Move_GroupBoxs();
}

bool TFParGen::KeyPress(QLineEdit* next, QKeyEvent* event) {
    // Returning false lets any other key reach the box unchanged.
    if (event->text() != QStringLiteral(".")) return false;
    // No jump when the next box is hidden in a collapsed category, greyed by DHCP, or out of the
    // Tab chain.
    if (next && next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
        // Tab reason: the next octet comes up selected, ready to be typed over.
        next->setFocus(Qt::TabFocusReason);
    }
    return true;  // the full stop is never inserted
}

bool TFParGen::FormMouseWheel(QWheelEvent* event) {
    // Small deltas add up: three events of 40 make one notch. Integer division truncates toward
    // zero, so -130 gives -1 notch and keeps -10.
    wheel_remainder_ += event->angleDelta().y();
    const int notches = wheel_remainder_ / kWheelNotch;
    wheel_remainder_ -= notches * kWheelNotch;
    const int lines = QApplication::wheelScrollLines();
    if (notches != 0 && lines > 0) {
        QScrollBar* bar = CPG_->verticalScrollBar();
        // Positive delta: wheel turned away from the user, the column scrolls up.
        bar->setValue(bar->value() - notches * lines * bar->singleStep());
    }
    // Always consumed, so the control under the pointer never reacts to the wheel itself.
    event->accept();
    return true;
}

void TFParGen::scroll_into_view(QWidget* w) {
    // The whole control, not only its text cursor, and for a first row the
    // category's header above it too.
    constexpr int margin = CategoryPanel::kHeaderHeight + kInputY[0];
    // r is in the contents widget's coordinates, the same space as the scroll bar value.
    const QRect r(w->mapTo(CPG_->widget(), QPoint(0, 0)), w->size());
    QScrollBar* bar = CPG_->verticalScrollBar();
    const int top = bar->value();
    const int height = CPG_->viewport()->height();
    if (r.top() < top) {
        // Leaves margin pixels above the control; e.g. a control at y 300 gives value 267, 33 px
        // below the top.
        bar->setValue(r.top() - margin);
    } else if (r.bottom() >= top + height) {
        // QRect::bottom is top + height - 1, hence the +1; e.g. y 500, 21 high, 400 px viewport at
        // 0: bottom 520, value 521 + 9 - 400 = 130, leaving 9 px below.
        bar->setValue(r.bottom() + 1 + kInputY[0] - height);
    }
}

bool TFParGen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel || event->type() == QEvent::FocusIn) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Events of widgets outside the column fall through to QDialog.
        if (w && (w == CPG_ || CPG_->isAncestorOf(w))) {
            if (event->type() == QEvent::Wheel) return FormMouseWheel(static_cast<QWheelEvent*>(event));
            // However the focus arrives (Tab wrapping round, the full stop), the
            // field that has it is scrolled into view.
            if (w != CPG_) scroll_into_view(w);
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Only the octet boxes take part in the full-stop jump.
        for (const auto& [box, next] : successors_) {
            // Only boxes listed by chain_octets match; KeyPress's result decides whether the event
            // stops here.
            if (box == watched) return KeyPress(next, static_cast<QKeyEvent*>(event));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFParGen::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Any width other than kClientWidth is reset, keeping the grid's absolute x positions inside
    // the dialog.
    if (width() != kClientWidth) resize(kClientWidth, height());
}

}  // namespace quorvel
