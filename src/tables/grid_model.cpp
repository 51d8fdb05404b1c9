/*
 * Exposes the core Grid to Qt views: it maps model rows to data rows, supplies text, check states,
 * colours and alignment, and routes edits through change_rows so each edit is one undo step.
 * change_rows keeps the affected rows before an operation and pushes a RowsCommand that holds only
 * the changed rows, before and after. recording_ lets changes made by cellEdited handlers during
 * an edit join that same step. RowsCommand skips its first redo because the change is already in
 * the grid when it is pushed.
 */
#include "tables/grid_model.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "i18n/string_table.h"

namespace quorvel {

namespace {

// Rows of a grid before and after one change; the first redo is the change
// itself, already made.
class RowsCommand : public QUndoCommand {
public:
    RowsCommand(GridModel* model, const QString& label, int first, std::vector<Cell> before,
                std::vector<Cell> after)
        : QUndoCommand(label),
          model_(model),
          first_(first),
          before_(std::move(before)),
          after_(std::move(after)) {}
    void undo() override { put(before_); }
    void redo() override {
        // QUndoStack::push calls redo once; skipping it keeps the change from being applied twice.
        if (done_) {
            done_ = false;
            return;
        }
        put(after_);
    }

private:
    void put(const std::vector<Cell>& cells) {
        // set_row_cells writes whole rows starting at first_, so the slice must start at column 0.
        model_->grid().set_row_cells(first_, cells);
        model_->refresh();
    }
    GridModel* model_;
    int first_;
    std::vector<Cell> before_, after_;
    bool done_ = true;
};

}  // namespace

GridModel::GridModel(Grid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
    for (int c = 0; c < grid_.columns(); ++c) titles_ << QString();
}

// Header row 0 has no model row, so a grid of 21 rows shows 20.
int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.rows() - 1; }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.columns(); }

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int c = index.column(), r = grid_row(index);
    const bool box = grid_.shows_check_box(c, r);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (box) return {};
            return QString::fromStdString(grid_.text(c, r));
        case Qt::CheckStateRole:
            if (!box) return {};
            // Box cells answer only CheckStateRole, never text.
            return grid_.is_checked(c, r) ? Qt::Checked : Qt::Unchecked;
        case Qt::BackgroundRole: {
            const GridColumn& col = grid_.column(c);
            if (col.window_colour) return QGuiApplication::palette().brush(QPalette::Base);
            return QBrush(QColor(col.background.r, col.background.g, col.background.b));
        }
        case Qt::TextAlignmentRole:
            if (box || c == 0) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Column 0 holds the row numbers and never takes edits.
    if (!index.isValid() || index.column() == 0) return false;
    const int c = index.column(), r = grid_row(index);
    if (grid_.cell(c, r).read_only) return false;
    // The undo label is the column title, which is empty until set_titles runs.
    const QString label = titles_.value(c);
    if (role == Qt::CheckStateRole && grid_.shows_check_box(c, r)) {
        const bool on = value.value<Qt::CheckState>() == Qt::Checked;
        change_rows(r, r, label, [&] {
            grid_.set_checked(c, r, on);
            emit dataChanged(index, index);
            // cellEdited is emitted inside op so the changes made by its handlers are recorded in
            // the same step; it fires even when the value is unchanged.
            emit cellEdited(c, r);
            return true;
        });
    } else if (role == Qt::EditRole && !grid_.shows_check_box(c, r)) {
        const std::string text = value.toString().toStdString();
        const GridColumn& col = grid_.column(c);
        // A drop-down cell takes only its items (or the empty text).
        if (col.editor == CellEditor::DropDown && !text.empty() &&
            std::find(col.items.begin(), col.items.end(), text) == col.items.end())
            return false;
        change_rows(r, r, label, [&] {
            grid_.set_text(c, r, text);
            emit dataChanged(index, index);
            emit cellEdited(c, r);
            return true;
        });
    } else {
        return false;
    }
    return true;
}

void GridModel::set_typed(int col, int row, const std::string& value) {
    // A non-empty value in a box cell sets the check ("Y" on, anything else off); an empty value
    // is stored as text instead.
    if (grid_.shows_check_box(col, row) && !value.empty())
        grid_.set_checked(col, row, value == "Y");
    else
        grid_.set_text(col, row, value);
    const QModelIndex i = cell_index(col, row);
    emit dataChanged(i, i);
    emit cellEdited(col, row);
}

bool GridModel::change_rows(int first, int last, const QString& label, const std::function<bool()>& op) {
    // In a nested call op runs directly; the outer call has already kept the rows.
    if (recording_) return op();  // part of a change already being recorded
    // The range is clamped to data rows: first 0 and last 50 on a grid whose last_row is 20 become
    // 1..20.
    first = std::max(first, 1);
    last = std::min(last, grid_.last_row());
    if (first > last) return false;
    std::vector<Cell> before = grid_.row_cells(first, last);
    recording_ = true;
    bool ok = false;
    try {
        ok = op();
    } catch (...) {
        // On an exception the rows are put back and recording_ is reset before the exception goes
        // on.
        recording_ = false;
        grid_.set_row_cells(first, before);
        refresh();
        throw;
    }
    recording_ = false;
    if (!ok) {
        // A failed op leaves the grid as it was and records nothing.
        grid_.set_row_cells(first, before);
        refresh();
        return false;
    }
    // Keep only the rows that changed, so a row operation on a long table
    // does not hold the whole table twice.
    const std::size_t width = static_cast<std::size_t>(grid_.columns());
    std::vector<Cell> after = grid_.row_cells(first, last);
    int lo = 0, hi = last - first;
    auto same = [&](int k) {
        const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(k) * width);
        return std::equal(before.begin() + at, before.begin() + at + static_cast<std::ptrdiff_t>(width),
                          after.begin() + at);
    };
    while (lo <= hi && same(lo)) ++lo;
    while (hi >= lo && same(hi)) --hi;
    refresh();
    // When op succeeded but nothing changed, no step is recorded and the result is false.
    if (lo > hi) return false;
    auto span = [&](const std::vector<Cell>& v) {
        return std::vector<Cell>(
            v.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(lo) * width),
            v.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(hi + 1) * width));
    };
    // The stack takes ownership of the command.
    undo_.push(new RowsCommand(this, label, first + lo, span(before), span(after)));
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const int c = index.column(), r = grid_row(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Row numbers and read-only cells stay selectable but get no editor and no check toggle.
    if (c == 0 || grid_.cell(c, r).read_only) return f;
    if (grid_.shows_check_box(c, r)) return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titles_.value(section);
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return {};
}

void GridModel::set_titles(const StringTable& table) {
    for (int c = 0; c < grid_.columns(); ++c)
        titles_[c] = QString::fromStdString(table[grid_.column(c).title_entry]);
    emit headerDataChanged(Qt::Horizontal, 0, grid_.columns() - 1);
}

// One dataChanged covers every model cell, which is enough after changes made outside setData.
void GridModel::refresh() { emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1)); }

}  // namespace quorvel
