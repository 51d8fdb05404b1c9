#include "tables/grid_model.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "i18n/string_table.h"

namespace quorvel {

GridModel::GridModel(Grid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
    for (int c = 0; c < grid_.columns(); ++c) titles_ << QString();
}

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
    if (!index.isValid() || index.column() == 0) return false;
    const int c = index.column(), r = grid_row(index);
    if (grid_.cell(c, r).read_only) return false;
    if (role == Qt::CheckStateRole && grid_.shows_check_box(c, r)) {
        grid_.set_checked(c, r, value.value<Qt::CheckState>() == Qt::Checked);
    } else if (role == Qt::EditRole && !grid_.shows_check_box(c, r)) {
        const std::string text = value.toString().toStdString();
        const GridColumn& col = grid_.column(c);
        // A drop-down cell takes only its items (or the empty text).
        if (col.editor == CellEditor::DropDown && !text.empty() &&
            std::find(col.items.begin(), col.items.end(), text) == col.items.end())
            return false;
        grid_.set_text(c, r, text);
    } else {
        return false;
    }
    emit dataChanged(index, index);
    emit cellEdited(c, r);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const int c = index.column(), r = grid_row(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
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

void GridModel::refresh() { emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1)); }

}  // namespace quorvel
