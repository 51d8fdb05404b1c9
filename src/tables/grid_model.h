#pragma once
// Qt model over the core grid: model row i is data row i + 1, model column c
// is grid column c (column 0 shows the row numbers). The grid stays the one
// copy of the data; the dialogs change it through the row operations and call
// refresh().
#include <QAbstractTableModel>
#include <QStringList>
#include <QUndoStack>
#include <functional>
#include <string>

#include "tables/grid.h"

namespace quorvel {

class StringTable;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(Grid& grid, QObject* parent = nullptr);

    Grid& grid() { return grid_; }
    const Grid& grid() const { return grid_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Column titles from the string table (the dialogs' Set_Lang).
    void set_titles(const StringTable& table);
    QString title(int col) const { return titles_.value(col); }

    // Announces that the grid changed outside the model (read, row operations).
    void refresh();

    // Every change of the grid's data goes through change_rows so it is one
    // undo step: rows first..last are kept before `op` runs; when `op` returns
    // false they are put back and nothing is recorded. Cell edits (setData)
    // are recorded with the rules they trigger (cellEdited handlers).
    bool change_rows(int first, int last, const QString& label, const std::function<bool()>& op);
    QUndoStack* undo_stack() { return &undo_; }
    // The history belongs to one showing of the dialog.
    void clear_history() { undo_.clear(); }

    // Stores a value that typed_cell_value accepted, as an edit does (the
    // cell's rules run through cellEdited).
    void set_typed(int col, int row, const std::string& value);

    QModelIndex cell_index(int col, int row) const { return index(row - 1, col); }
    static int grid_row(const QModelIndex& i) { return i.row() + 1; }

signals:
    // A user edit of cell (col, row), also when the value did not change:
    // choosing a type again re-applies its rule.
    void cellEdited(int col, int row);

private:
    Grid& grid_;
    QStringList titles_;
    QUndoStack undo_;
    bool recording_ = false;
};

}  // namespace quorvel
