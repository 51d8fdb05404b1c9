#pragma once
// The table view of the editors: spreadsheet keys (arrows move, typing
// replaces, F2 edits), the Enter-key move, the header double-click auto-size
// and the row-number click, each switched on per grid.
#include <QTableView>

#include "tables/grid_model.h"

namespace quorvel {

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(GridModel* model, QWidget* parent = nullptr);

    GridModel* grid_model() const { return model_; }

    // Each aid reads its option at the moment of use, so a change in the
    // options dialog reaches an editor that is already built.
    void set_enter_jump(const bool* option) { enter_jump_ = option; }
    void set_auto_size(const bool* option) { auto_size_ = option; }
    void set_row_number_selects(bool on) { row_number_selects_ = on; }

    bool enter_jump_on() const { return enter_jump_ && *enter_jump_; }
    // Moves as the Enter key does (the jump option is checked by the caller).
    void jump_from_current();

    // Commits and closes an open cell editor. The buttons take no focus (the
    // keyboard stays in the grid), so they call this before they act.
    void finish_editing();

    // Current data row (1-based), 1 when no cell is current.
    int current_row() const;
    void set_current_cell(int col, int row);

    // Widths from the column descriptions, hidden columns hidden.
    void apply_column_layout();
    // Fits a column to its widest text, title included, each measured with its
    // own font and margins (a drop-down cell with its arrow).
    void fit_column(int col);
    // Width at which the header shows the column's title whole.
    int title_width(int col) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    // Ctrl+Tab / Ctrl+Shift+Tab: the focus goes to the window's next or
    // previous control outside the grid.
    void leave_grid(bool forward);

    GridModel* model_;
    const bool* enter_jump_ = nullptr;
    const bool* auto_size_ = nullptr;
    bool row_number_selects_ = false;
};

}  // namespace quorvel
