#include "tables/grid_view.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include "tables/grid_delegate.h"

namespace quorvel {

namespace {
constexpr int kRowHeightPx = 22;
constexpr int kHeaderHeightPx = 22;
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

void GridView::fit_column(int col) {
    const Grid& g = model_->grid();
    if (col < 0 || col >= g.columns()) return;
    int widest = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(model_->title(col));
    const QFontMetrics fm(font());
    for (int r = 1; r <= g.last_row(); ++r) {
        if (g.shows_check_box(col, r)) continue;
        const std::string& t = g.text(col, r);
        if (!t.empty()) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(t)));
    }
    // The cell's own text margin only, so the widest text shows whole.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    setColumnWidth(col, widest + margin);
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool editing = QTableView::edit(index, trigger, event);
    // A drop-down opened with the mouse shows its list at once.
    if (editing && trigger == DoubleClicked)
        if (auto* combo = qobject_cast<QComboBox*>(indexWidget(index))) combo->showPopup();
    return editing;
}

void GridView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enter_jump_on()) {
        jump_from_current();  // swallowed, also when nothing moved
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace quorvel
