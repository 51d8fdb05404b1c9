/*
 * Draws the project's data areas as byte grids and lists the map's findings in a non-modal window
 * beside an editor. MapWindow asks its MapSource for a fresh DataMap, hands it to one AreaStrip
 * per area and fills the findings list from it. Edits in the watched models restart a short
 * single-shot timer, so a burst of edits leads to one recompute. Clicking a strip cell or a
 * finding goes back to the editor through MapSource::select. add_data_map_button creates the
 * window on the first click and reuses it while it exists.
 */
#include "map/map_window.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

#include "map/map_text.h"
#include "state/app_state.h"
#include "tables/grid_view.h"
#include "tables/table_dialog_frame.h"

namespace quorvel {
namespace map {

namespace {

// Fixed width of every grid line, so byte N sits in line N / 100 at column N % 100, and the offset
// labels step by 100.
constexpr int kBytesPerLine = 100;
constexpr int kCellPx = 7;          // a byte's smallest cell, gap included; cells grow with the window
constexpr int kOffsetColumnPx = 44;  // the byte offset at the start of each line
constexpr int kTopMarginPx = 5;      // room for the first offset label
constexpr int kFindingsWidthPx = 420;

// Entry numbers of the string table, read as t[entry] each time a text is set, so a language
// change only needs Set_Lang.
constexpr int kTitleEntry = 2700;
constexpr int kButtonHintEntry = 2701;
// Indexed by area_index, so the titles follow the order of Area's values.
constexpr int kAreaTitleEntries[] = {2702, 2703, 2704};
constexpr int kFindingsTitleEntry = 2705;
constexpr int kNoFindingsEntry = 2706;
constexpr int kFreeEntry = 2709;
constexpr int kOverlapEntry = 2715;
constexpr int kHintEntry = 2716;
constexpr int kUnreadableEntry = 2728;
constexpr int kOtherEditorEntry = 3012;  // %1: the row

// Fills for a byte with no owner, a byte with overlap mark 1 and a byte with mark 2.
const QColor kFree(232, 232, 226);
const QColor kOverlap(215, 25, 28);
const QColor kAlias(245, 160, 0);

// Neighbouring rows get well separated hues; read, write and variables differ
// in tone. Hues stay between yellow-green and violet, clear of the red of an
// overlap and the amber of an alias.
constexpr int kFirstOwnerHue = 75, kOwnerHues = 245;  // 75..319 degrees
}  // namespace

// Multiplying the row by 67 and wrapping within 245 degrees spreads neighbouring rows: row 1 gives
// hue 142, row 2 gives 209, and row 4 gives 75 + 268 % 245 = 98. The kind only changes saturation
// and value.
QColor owner_colour(const Owner& o) {
    const int hue = kFirstOwnerHue + (o.row * 67) % kOwnerHues;
    switch (o.kind) {
        case OwnerKind::ReadRule: return QColor::fromHsv(hue, 110, 225);
        case OwnerKind::WriteRule: return QColor::fromHsv(hue, 90, 235);
        case OwnerKind::Variable: break;
    }
    return QColor::fromHsv(hue, 130, 215);
}

namespace {

// Which finding kinds colour the cells of an area; findings of other areas leave this strip alone.
bool marks(Area area, Kind kind) {
    switch (area) {
        case Area::Input: return kind == Kind::ReadOverlap;
        case Area::Output: return kind == Kind::WriteOverlap;
        case Area::Variables: return kind == Kind::VariableOverlap || kind == Kind::VariableAlias;
    }
    return false;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

int area_index(Area a) { return static_cast<int>(a); }

}  // namespace

// ---- AreaStrip ----

AreaStrip::AreaStrip(AppState& state, Area area, QWidget* parent)
    : QWidget(parent), state_(state), area_(area), bytes_(area_size(area)) {
    // Both per-byte tables keep the area's size for the strip's lifetime; set_map only clears
    // them.
    owners_.resize(static_cast<std::size_t>(bytes_));
    overlap_.assign(static_cast<std::size_t>(bytes_), 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QString("strip_") + area_name(area));
}

QSize AreaStrip::sizeHint() const {
    // One cell per byte at the smallest cell size, lines rounded up; 100 bytes a line give 44 +
    // 700 + 1 = 745 pixels of width.
    const int lines = (bytes_ + kBytesPerLine - 1) / kBytesPerLine;
    return {kOffsetColumnPx + kBytesPerLine * kCellPx + 1, kTopMarginPx + lines * kCellPx + 6};
}

QSize AreaStrip::minimumSizeHint() const { return sizeHint(); }

// The cell is the largest size that fits both width and height, and never below 7. For example, a
// spare width of 1000 gives 10 and a spare height giving 8 per line yields 8.
int AreaStrip::cell_px() const {
    const int lines = (bytes_ + kBytesPerLine - 1) / kBytesPerLine;
    const int by_width = (width() - kOffsetColumnPx - 1) / kBytesPerLine;
    const int by_height = (height() - kTopMarginPx - 6) / std::max(1, lines);
    return std::max(kCellPx, std::min(by_width, by_height));
}

void AreaStrip::set_map(const DataMap& map) {
    // owners_ holds pointers into ranges_, so ranges_ is replaced first. The pointers stay valid
    // until the next set_map.
    ranges_ = map.ranges(area_);
    for (auto& o : owners_) o.clear();
    std::fill(overlap_.begin(), overlap_.end(), 0);
    // Bytes of a range beyond the area's end are clipped away.
    for (const Range& r : ranges_)
        for (int b = r.first_byte(); b <= r.last_byte() && b < bytes_; ++b) owners_[static_cast<std::size_t>(b)].push_back(&r);
    for (const Finding& f : map.findings) {
        // A finding with a negative first byte has no position to mark.
        if (!marks(area_, f.kind) || f.first_byte < 0) continue;
        const char mark = f.kind == Kind::VariableAlias ? 2 : 1;
        for (int b = f.first_byte; b <= f.last_byte && b < bytes_; ++b) {
            char& m = overlap_[static_cast<std::size_t>(b)];
            if (m != 1) m = mark;  // a real overlap outranks an alias
        }
    }
    update();
}

int AreaStrip::byte_at(QPoint p) const {
    if (p.x() < kOffsetColumnPx || p.y() < kTopMarginPx) return -1;
    const int cell = cell_px();
    const int col = (p.x() - kOffsetColumnPx) / cell;
    const int line = (p.y() - kTopMarginPx) / cell;
    if (col >= kBytesPerLine) return -1;
    const int byte = line * kBytesPerLine + col;
    return byte < bytes_ ? byte : -1;
}

// Uses the same cell size as byte_at, so byte_at(byte_centre(b)) returns b.
QPoint AreaStrip::byte_centre(int byte) const {
    const int cell = cell_px();
    return {kOffsetColumnPx + (byte % kBytesPerLine) * cell + cell / 2,
            kTopMarginPx + (byte / kBytesPerLine) * cell + cell / 2};
}

// The first line names the byte, marked when it lies in an overlap or alias. Each owner then adds
// a line with its label and whole byte range.
QString AreaStrip::tooltip(int byte) const {
    const StringTable& t = state_.String_Table;
    QString text = q(bytes_text(t, byte, byte));
    const auto& own = owners(byte);
    if (own.empty()) return text + ": " + q(t[kFreeEntry]);
    if (overlapped(byte)) text += " (" + q(t[kOverlapEntry]) + ")";
    for (const Range* r : own) {
        text += "\n" + q(owner_label(t, r->owner, r->name)) + ": " + q(bytes_text(t, r->first_byte(), r->last_byte()));
        // Bit ranges also show byte.bit bounds, taking the bit within its byte as the bit number
        // modulo 8.
        if (r->bits)
            text += QString(" (%1.%2-%3.%4)")
                        .arg(r->first_byte())
                        .arg(r->first_bit % 8)
                        .arg(r->last_byte())
                        .arg(r->last_bit % 8);
    }
    return text;
}

void AreaStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int lines = (bytes_ + kBytesPerLine - 1) / kBytesPerLine;
    p.setPen(palette().windowText().color());
    // The pitch is one cell including its gap; the fill below is one pixel smaller, which leaves
    // the gap.
    const int pitch = cell_px();
    // An offset every second line leaves room for the label's height.
    for (int line = 0; line < lines; line += 2)
        p.drawText(QRect(0, kTopMarginPx + line * pitch - pitch / 2, kOffsetColumnPx - 6, 2 * pitch),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(line * kBytesPerLine));
    const int cell = pitch - 1;
    for (int b = 0; b < bytes_; ++b) {
        const QPoint c = byte_centre(b);
        const QRect r(c.x() - pitch / 2, c.y() - pitch / 2, cell, cell);
        const auto& own = owners_[static_cast<std::size_t>(b)];
        const char mark = overlap_[static_cast<std::size_t>(b)];
        // Overlap outranks alias, and both outrank the owners' colours.
        if (mark == 1) {
            p.fillRect(r, kOverlap);
        } else if (mark == 2) {
            p.fillRect(r, kAlias);
        } else if (own.empty()) {
            p.fillRect(r, kFree);
        } else if (own.size() == 1) {
            p.fillRect(r, owner_colour(own[0]->owner));
        } else {
            // Bit rules sharing a byte but no bit: both owners, side by side.
            p.fillRect(QRect(r.left(), r.top(), cell / 2, cell), owner_colour(own[0]->owner));
            // Only the first two owners are drawn. With an odd cell the right half takes the extra
            // pixel: a 7-pixel cell splits 3 and 4.
            p.fillRect(QRect(r.left() + cell / 2, r.top(), cell - cell / 2, cell), owner_colour(own[1]->owner));
        }
    }
}

bool AreaStrip::event(QEvent* e) {
    // The tooltip event is consumed here whether or not a byte is under the pointer, so QWidget's
    // default tooltip never shows.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int byte = byte_at(help->pos());
        if (byte < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tooltip(byte), this);
        return true;
    }
    return QWidget::event(e);
}

void AreaStrip::mousePressEvent(QMouseEvent* e) {
    const int byte = byte_at(e->position().toPoint());
    // A click on a shared byte reports only the first owner in owners_ order; free bytes emit
    // nothing.
    if (byte >= 0 && !owners(byte).empty()) emit ownerClicked(owners(byte).front()->owner);
}

// ---- MapWindow ----

MapWindow::MapWindow(AppState& state, MapSource source, QWidget* parent)
    : QDialog(parent), state_(state), source_(std::move(source)) {
    setObjectName("FData_Map");
    setModal(false);
    auto* outer = new QHBoxLayout(this);
    auto* areas = new QVBoxLayout;
    // strip() and Set_Lang index strips_ and strip_titles_ by area_index, so these vectors must be
    // filled in the order of the areas' values.
    for (const Area a : kAreas) {
        auto* title = new QLabel(this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* strip = new AreaStrip(state_, a, this);
        // A strip click goes straight to the editor when it gave a select function; otherwise it
        // does nothing.
        connect(strip, &AreaStrip::ownerClicked, this, [this](const Owner& o) {
            if (source_.select) source_.select(o);
        });
        areas->addWidget(title);
        // Extra height goes to the strips by their lines, so the cells of all three grow alike.
        areas->addWidget(strip, (area_size(a) + kBytesPerLine - 1) / kBytesPerLine);
        strip_titles_.push_back(title);
        strips_.push_back(strip);
    }
    hint_ = new QLabel(this);
    hint_->setObjectName("Map_Hint");
    hint_->setWordWrap(true);
    areas->addWidget(hint_);
    // The grids take three parts of extra width and the findings list one part.
    outer->addLayout(areas, 3);

    auto* side = new QVBoxLayout;
    findings_title_ = new QLabel(this);
    QFont bold = findings_title_->font();
    bold.setBold(true);
    findings_title_->setFont(bold);
    findings_ = new QListWidget(this);
    findings_->setObjectName("findings");
    findings_->setWordWrap(true);
    findings_->setMinimumWidth(kFindingsWidthPx);
    side->addWidget(findings_title_);
    side->addWidget(findings_, 1);
    outer->addLayout(side, 1);

    connect(findings_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { select_finding(item->data(Qt::UserRole).toInt()); });
    connect(findings_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { select_finding(item->data(Qt::UserRole).toInt()); });

    // Edits come cell by cell; one recompute per burst is enough.
    debounce_.setSingleShot(true);
    // Each watched model signal restarts this timer, so the map is rebuilt 40 ms after the last
    // edit of a burst.
    debounce_.setInterval(40);
    connect(&debounce_, &QTimer::timeout, this, &MapWindow::recompute);
    for (QAbstractItemModel* m : source_.models) {
        connect(m, &QAbstractItemModel::dataChanged, this, &MapWindow::schedule);
        connect(m, &QAbstractItemModel::modelReset, this, &MapWindow::schedule);
        connect(m, &QAbstractItemModel::rowsInserted, this, &MapWindow::schedule);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &MapWindow::schedule);
        connect(m, &QAbstractItemModel::layoutChanged, this, &MapWindow::schedule);
    }
    // Set_Lang sets every text and already recomputes, so the findings and strips are filled
    // before the first resize.
    Set_Lang();
    recompute();
    resize(sizeHint());
}

AreaStrip* MapWindow::strip(Area area) const { return strips_[static_cast<std::size_t>(area_index(area))]; }

void MapWindow::schedule() { debounce_.start(); }

void MapWindow::Set_Lang() {
    const StringTable& t = state_.String_Table;
    setWindowTitle(q(t[kTitleEntry]));
    for (const Area a : kAreas) {
        const int i = area_index(a);
        strip_titles_[static_cast<std::size_t>(i)]->setText(
            q(t[kAreaTitleEntries[i]]) + QString(" (%1)").arg(q(bytes_text(t, 0, area_size(a) - 1))));
    }
    findings_title_->setText(q(t[kFindingsTitleEntry]));
    hint_->setText(q(t[kHintEntry]));
    recompute();  // the findings' texts come from the table
}

void MapWindow::recompute() {
    // A pending scheduled recompute would only repeat this one.
    debounce_.stop();
    std::string error;
    // Without a compute function the window shows an empty map; an error left by compute is listed
    // first.
    map_ = source_.compute ? source_.compute(error) : DataMap{};
    for (AreaStrip* s : strips_) s->set_map(map_);

    const StringTable& t = state_.String_Table;
    findings_->clear();
    if (!error.empty()) {
        // The error item cannot be selected and carries no index, so it never reaches
        // select_finding.
        auto* item = new QListWidgetItem(q(t[kUnreadableEntry]) + q(error), findings_);
        item->setForeground(QColor(170, 0, 0));
        item->setFlags(Qt::NoItemFlags);
    }
    // Findings start after the optional error item; their stored index subtracts this offset.
    const int first_finding_row = findings_->count();
    for (const Finding& f : map_.findings) {
        auto* item = new QListWidgetItem(q(severity_text(t, f.severity)) + ": " + q(finding_text(t, f, &map_)), findings_);
        item->setForeground(f.severity == Severity::Warning ? QColor(170, 0, 0) : QColor(60, 60, 60));
        QString tip;
        for (const Owner& o : f.rows) {
            const Range* r = map_.find(o);
            // The tooltip names every owner of the finding, using the range's name when the map
            // still finds that owner.
            tip += (tip.isEmpty() ? "" : ", ") + q(owner_label(t, o, r ? r->name : std::string()));
        }
        item->setToolTip(tip);
        // The item just added sits at count() - 1. With an error item first, the first finding is
        // at row 1 and stores index 1 - 1 - 1 + 1 = 0.
        item->setData(Qt::UserRole, findings_->count() - 1 - first_finding_row);
    }
    // A placeholder keeps the list from looking empty; index -1 and no flags make it inert.
    if (map_.findings.empty()) {
        auto* item = new QListWidgetItem(q(t[kNoFindingsEntry]), findings_);
        item->setFlags(Qt::NoItemFlags);
        item->setData(Qt::UserRole, -1);
    }
}

void MapWindow::select_finding(int index) {
    // Indexes refer to map_.findings as last computed; stale or placeholder indexes are dropped.
    if (index < 0 || index >= static_cast<int>(map_.findings.size())) return;
    const Finding& f = map_.findings[static_cast<std::size_t>(index)];
    const StringTable& t = state_.String_Table;
    // Any earlier other-editor message is cleared before a new selection.
    hint_->setText(q(t[kHintEntry]));
    if (f.rows.empty() || !source_.select) return;
    for (const Owner& o : f.rows) {
        const auto& kinds = source_.editable;
        // An empty editable list means this editor holds every kind, so the first row is chosen.
        if (kinds.empty() || std::find(kinds.begin(), kinds.end(), o.kind) != kinds.end()) {
            source_.select(o);
            return;
        }
    }
    // Its rows live in the other editor: this one cannot select them.
    const Range* r = map_.find(f.rows.front());
    const std::string label = owner_label(t, f.rows.front(), r ? r->name : std::string());
    std::string text = t[kOtherEditorEntry];
    // Only the first %1 in the entry is replaced; an entry without one is shown unchanged.
    if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, label);
    hint_->setText(q(text));
}

DataMap editor_map(const AppState& state, const EditorRows& rows, std::string& error) {
    // An empty project folder skips the project map entirely and leaves error untouched.
    if (!state.Project_Folder.empty()) {
        auto m = map_project(state.Project_Folder, rows);
        if (m) return *m;
        error = m.message();
    }
    // Without a readable project the other list is left out.
    static const ModbusRules no_rules;
    static const std::vector<OpcUaVariable> no_variables;
    return build_map(rows.rules ? *rows.rules : no_rules, rows.variables ? *rows.variables : no_variables);
}

}  // namespace map

// The returned function refreshes the button texts and, when the window exists, its texts too.
std::function<void()> add_data_map_button(TableDialogFrame& frame, AppState& state, QDialog* editor,
                                          std::function<map::MapSource()> source) {
    auto* button = new QPushButton(frame.P_Button);
    button->setObjectName("Btn_DataMap");
    button->setAutoDefault(false);
    // A click leaves the keyboard in the grid; Ctrl+Tab reaches the button.
    button->setFocusPolicy(Qt::TabFocus);
    frame.tools->addWidget(button);
    // Both lambdas share this QPointer. It becomes null when the window is destroyed, so the next
    // click builds a new window over a fresh source().
    auto window = std::make_shared<QPointer<map::MapWindow>>();
    QObject::connect(button, &QPushButton::clicked, editor, [&state, editor, source, window] {
        // An existing window is recomputed before being shown again, since it may have been hidden
        // while edits went on.
        if (!*window) {
            *window = new map::MapWindow(state, source(), editor);
            // Closing the editor closes the window; the editor is also its parent and owner.
            QObject::connect(editor, &QDialog::finished, *window, &QWidget::close);
        } else {
            (*window)->recompute();
        }
        (*window)->show();
        (*window)->raise();
        (*window)->activateWindow();
    });
    // state is captured by reference, so it must outlive the button and every call of this
    // function.
    return [&state, button, window] {
        button->setText(QString::fromStdString(state.str(map::kTitleEntry)));
        button->setToolTip(QString::fromStdString(state.str(map::kButtonHintEntry)));
        if (*window) (*window)->Set_Lang();
    };
}

}  // namespace quorvel
