#include "tables/grid_view.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>

#include "tables/grid_delegate.h"

namespace quorvel {

namespace {
constexpr int kRowHeightPx = 22;
constexpr int kHeaderHeightPx = 22;
}  // namespace

namespace {
// The header's own padding, on top of the fixed 4 pixels QHeaderView keeps
// beside a title, clipped titles in narrow columns: it is dropped.
class CompactHeaderStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_HeaderMargin) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};
}  // namespace

GridView::GridView(GridModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    setModel(model);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(kRowHeightPx);
    verticalHeader()->setDefaultSectionSize(kRowHeightPx);
    horizontalHeader()->setFixedHeight(kHeaderHeightPx);
    horizontalHeader()->setHighlightSections(false);
    auto* header_style = new CompactHeaderStyle;
    header_style->setParent(horizontalHeader());
    horizontalHeader()->setStyle(header_style);

    // The view's own fit on a double click at a column edge would bypass the
    // option; both kinds of header double click go through it instead.
    disconnect(horizontalHeader(), SIGNAL(sectionHandleDoubleClicked(int)), this,
               SLOT(resizeColumnToContents(int)));
    auto on_double_click = [this](int col) {
        if (auto_size_ && *auto_size_ && col >= 0) fit_column(col);
    };
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, on_double_click);
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, on_double_click);

    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!row_number_selects_ || index.column() != 0) return;
        const QModelIndex last = model_->index(index.row(), model_->columnCount() - 1);
        selectionModel()->select(QItemSelection(model_->index(index.row(), 0), last),
                                 QItemSelectionModel::ClearAndSelect);
    });
}

void GridView::finish_editing() {
    if (state() != EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

int GridView::current_row() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? GridModel::grid_row(i) : 1;
}

void GridView::set_current_cell(int col, int row) { setCurrentIndex(model_->cell_index(col, row)); }

void GridView::jump_from_current() {
    const QModelIndex i = currentIndex();
    if (!i.isValid()) return;
    const CellPos to = enter_key_target(model_->grid(), {i.column(), GridModel::grid_row(i)});
    set_current_cell(to.col, to.row);
}

void GridView::apply_column_layout() {
    const Grid& g = model_->grid();
    for (int c = 0; c < g.columns(); ++c) {
        setColumnWidth(c, g.column(c).width);
        setColumnHidden(c, g.column(c).hidden);
    }
}

int GridView::title_width(int col) const {
    QHeaderView* h = horizontalHeader();
    QStyleOptionHeader opt;
    opt.initFrom(h);
    opt.rect = QRect(0, 0, 1000, h->height());
    opt.text = model_->title(col);
    // What the style keeps beside the label, plus the 4 pixels the header
    // keeps beside the text before it elides.
    const int padding = opt.rect.width() - h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h).width();
    return opt.fontMetrics.horizontalAdvance(opt.text) + padding + 4;
}

void GridView::fit_column(int col) {
    const Grid& g = model_->grid();
    if (col < 0 || col >= g.columns()) return;
    const QFontMetrics fm(font());
    int widest_text = 0;
    bool any_box = false;
    for (int r = 1; r <= g.last_row(); ++r) {
        if (g.shows_check_box(col, r)) {
            any_box = true;
            continue;
        }
        const std::string& t = g.text(col, r);
        if (!t.empty()) widest_text = std::max(widest_text, fm.horizontalAdvance(QString::fromStdString(t)));
    }
    // A cell: its text margins and the grid line; a drop-down cell also its
    // arrow and frame, so the text still shows whole while the list is open.
    const int text_margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const int grid_line = showGrid() ? 1 : 0;
    int cell = widest_text + text_margin + grid_line;
    if (g.column(col).editor == CellEditor::DropDown) {
        QStyleOptionComboBox combo;
        combo.initFrom(this);
        const QSize text(widest_text, fm.height());
        cell = std::max(cell, style()->sizeFromContents(QStyle::CT_ComboBox, &combo, text, this).width() +
                                  grid_line);
    }
    if (any_box)
        cell = std::max(cell, style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + text_margin + grid_line);
    setColumnWidth(col, std::max(title_width(col), cell));
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool editing = QTableView::edit(index, trigger, event);
    // A drop-down opened with the mouse shows its list at once.
    if (editing && trigger == DoubleClicked)
        if (auto* combo = qobject_cast<QComboBox*>(indexWidget(index))) combo->showPopup();
    return editing;
}

void GridView::leave_grid(bool forward) {
    // The window's focus chain, skipping this grid's own parts and whatever
    // the keyboard cannot reach (hidden pages, disabled buttons).
    for (QWidget* w = forward ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() != window() || isAncestorOf(w) || !w->isVisible() || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

void GridView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Tab moves between cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid for
    // the window's next or previous control (the buttons below it).
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
        const bool back = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        leave_grid(!back);
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enter_jump_on()) {
        jump_from_current();  // swallowed, also when nothing moved
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace quorvel
