/*
 * Implements the headless grid: cells sit in one row-major vector addressed (column, row), check
 * boxes follow one of two styles, and the row operations work on data columns 1.. while the row
 * numbers in column 0 stay put. Delete_Row and Insert_Row shift rows and then empty the freed row.
 * Copy_Row fills the shared clipboard with one string per data column. Paste_Row reads that
 * clipboard back, and its return value carries the overwrite question to the dialog. entry_count
 * and first_dropped_row measure the list by its key column.
 */
#include "tables/grid.h"

#include <algorithm>

#include "common/text.h"

namespace quorvel {

Grid::Grid(int rows, std::vector<GridColumn> columns, CheckBoxStyle style)
    : rows_(rows), columns_(std::move(columns)), style_(style) {
    // reset() writes every row, so the cells must exist first; index(c, r) is r * columns + c, so
    // with 3 columns cell (2, 1) is element 5.
    cells_.resize(static_cast<std::size_t>(rows_) * columns_.size());
    reset();
}

bool Grid::shows_check_box(int c, int r) const {
    // CheckBoxCells asks each cell; TextColumns decides by the column's editor, and column 0 never
    // shows a box.
    if (style_ == CheckBoxStyle::CheckBoxCells) return cell(c, r).has_check_box;
    return c > 0 && column(c).editor == CellEditor::CheckBox;
}

bool Grid::is_checked(int c, int r) const {
    if (style_ == CheckBoxStyle::CheckBoxCells) return cell(c, r).checked;
    // Only the exact text "Y" is checked; "y" or " Y" read as unchecked.
    return text(c, r) == "Y";
}

void Grid::set_checked(int c, int r, bool on) {
    if (style_ == CheckBoxStyle::CheckBoxCells)
        cell(c, r).checked = on;
    else
        set_text(c, r, on ? "Y" : "N");
}

// The row a showing starts from: Enable on, everything else empty and editable.
static void clear_row(Grid& g, int r, bool enable_new) {
    for (int c = 1; c < g.columns(); ++c) {
        Cell& cell = g.cell(c, r);
        cell.text.clear();
        cell.read_only = false;
        if (g.style() == CheckBoxStyle::CheckBoxCells) {
            cell.has_check_box = g.column(c).editor == CellEditor::CheckBox;
            cell.checked = cell.has_check_box && c == 1 && enable_new;
        } else if (c == 1 && enable_new) {
            cell.text.assign(1, 'Y');  // (GCC 12 warns falsely on = "Y" here)
        }
    }
}

void Grid::reset() {
    for (int r = 0; r < rows_; ++r) {
        // The fourth field makes every row number read-only; row 0's data cells are not cleared
        // here.
        cell(0, r) = Cell{r == 0 ? std::string() : std::to_string(r), false, false, true};
        if (r > 0) clear_row(*this, r, true);
    }
    copied = false;
}

std::vector<Cell> Grid::row_cells(int first, int last) const {
    // The range runs to the start of row last + 1, so it holds (last - first + 1) whole rows
    // including column 0; last == last_row() ends at cells_.end().
    return {cells_.begin() + static_cast<std::ptrdiff_t>(index(0, first)),
            cells_.begin() + static_cast<std::ptrdiff_t>(index(0, last + 1))};
}

void Grid::set_row_cells(int first, const std::vector<Cell>& cells) {
    // Writes cells.size() cells from column 0 of row first with no bounds check, so the vector
    // must end inside the grid.
    std::copy(cells.begin(), cells.end(), cells_.begin() + static_cast<std::ptrdiff_t>(index(0, first)));
}

bool Grid::row_used(int r, bool trimmed) const {
    for (int c = 1; c < columns(); ++c) {
        // Skipping boxes keeps an Enable alone from making a row used.
        if (shows_check_box(c, r)) continue;
        // With trimmed, a cell of only blanks counts as empty; without it, that cell makes the row
        // used.
        if (trimmed ? !trim_view(text(c, r)).empty() : !text(c, r).empty()) return true;
    }
    return false;
}

// Row moves carry the whole data cell (text, check box, read-only flag); the
// row numbers in column 0 never move.
static void move_row(Grid& g, int from, int to) {
    for (int c = 1; c < g.columns(); ++c) g.cell(c, to) = g.cell(c, from);
}

// Both styles empty the last row of a delete completely except the Enable
// check box; the text style leaves even Enable empty (the rule is then
// written with an empty Enable, which counts as disabled).
static void clear_deleted_tail(Grid& g, bool enable_new) {
    const int r = g.last_row();
    if (g.style() == CheckBoxStyle::CheckBoxCells) {
        clear_row(g, r, enable_new);
        return;
    }
    for (int c = 1; c < g.columns(); ++c) g.cell(c, r) = Cell{};
}

void Delete_Row(Grid& grid, int Row, bool EnableNew) {
    if (Row < 1 || Row > grid.last_row()) return;
    // With last_row 5 and Row 2, rows 3, 4 and 5 move up to 2, 3 and 4, and row 5 is then emptied.
    for (int r = Row; r < grid.last_row(); ++r) move_row(grid, r + 1, r);
    clear_deleted_tail(grid, EnableNew);
}

void Insert_Row(Grid& grid, int Row, bool EnableNew) {
    if (Row < 1 || Row > grid.last_row()) return;
    // Runs bottom-up so each row is copied before it is overwritten; the former last row is lost.
    for (int r = grid.last_row() - 1; r >= Row; --r) move_row(grid, r, r + 1);
    if (grid.style() == CheckBoxStyle::CheckBoxCells) {
        clear_row(grid, Row, EnableNew);
        return;
    }
    for (int c = 1; c < grid.columns(); ++c) grid.cell(c, Row) = Cell{};
    if (EnableNew) grid.set_text(1, Row, "Y");
}

void Copy_Row(const Grid& grid, int Row, RowClipboard clip) {
    // The vectors are references into shared state, so even a refused copy empties the shared
    // buffer.
    clip.Row_Copy_Buffer.clear();
    if (Row < 1 || Row > grid.last_row()) return;
    if (grid.style() == CheckBoxStyle::TextColumns) {
        // Check_Box_Flags is not written here; a paste into a text-style grid ignores it.
        for (int c = 1; c < grid.columns(); ++c) clip.Row_Copy_Buffer.push_back(grid.text(c, Row));
        return;
    }
    clip.Check_Box_Flags.assign(static_cast<std::size_t>(grid.data_columns()), false);
    for (int c = 1; c < grid.columns(); ++c) {
        const Cell& cell = grid.cell(c, Row);
        clip.Check_Box_Flags[static_cast<std::size_t>(c - 1)] = cell.has_check_box;
        // A box is stored as "Y"/"N" so the buffer has one string per data column in both styles.
        clip.Row_Copy_Buffer.push_back(cell.has_check_box ? (cell.checked ? "Y" : "N") : cell.text);
    }
}

PasteOutcome Paste_Row(Grid& grid, int Row, bool Copied, const RowClipboard& clip, bool overwrite_confirmed) {
    if (!Copied) return {PasteStep::Refused, Entry_Paste_No_Copy};
    const auto& buffer = clip.Row_Copy_Buffer;
    // A row copied from a grid with a different column count is refused.
    if (static_cast<int>(buffer.size()) != grid.data_columns())
        return {PasteStep::Refused, Entry_Paste_Mismatch};
    if (Row < 1 || Row > grid.last_row()) return {PasteStep::Refused, Entry_Paste_No_Copy};
    const bool text_style = grid.style() == CheckBoxStyle::TextColumns;
    // The text style treats cells of only blanks as empty; CheckBoxCells counts them as used.
    if (!overwrite_confirmed && grid.row_used(Row, text_style))
        return {PasteStep::NeedsConfirm, Entry_Paste_Overwrite};

    for (int c = 1; c < grid.columns(); ++c) {
        const std::string& entry = buffer[static_cast<std::size_t>(c - 1)];
        const auto flag = static_cast<std::size_t>(c - 1);
        // The size guard covers flags that are shorter than the buffer, as a text-style copy
        // leaves them.
        const bool box = !text_style && flag < clip.Check_Box_Flags.size() && clip.Check_Box_Flags[flag];
        if (box)
            grid.cell(c, Row).checked = entry == "Y";
        else
            grid.set_text(c, Row, entry);
    }
    return {PasteStep::Done, 0};
}

CellPos enter_key_target(const Grid& grid, CellPos from) {
    if (from.col <= 0 || from.row <= 0) return from;
    int last_visible = 0;
    for (int c = 1; c < grid.columns(); ++c)
        if (!grid.column(c).hidden) last_visible = c;
    // With every data column hidden, last_visible stays 0 and the move goes to the next row.
    if (from.col < last_visible) {
        int next = from.col + 1;
        while (next < last_visible && grid.column(next).hidden) ++next;
        return {next, from.row};
    }
    // With last_row 10, Enter in the last visible column of row 10 goes to (1, 1).
    return {1, from.row >= grid.last_row() ? 1 : from.row + 1};
}

int entry_count(const Grid& grid, int key_col) {
    int r = 1;
    while (r <= grid.last_row() && !trim_view(grid.text(key_col, r)).empty()) ++r;
    return r - 1;
}

int first_dropped_row(const Grid& grid, int key_col) {
    // Starts at the first row with a blank key, which ends the list.
    for (int r = entry_count(grid, key_col) + 1; r <= grid.last_row(); ++r)
        if (grid.row_used(r, true)) return r;
    return 0;
}

}  // namespace quorvel
