#pragma once
// The table editors' grid without a window: cells (text, check box, read-only
// flag), column descriptions (title entry, width, colour, editor, hidden) and
// the row operations shared by both editors, so they are tested headless.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// How a check box lives in a cell.
//  CheckBoxCells: the cell holds a check box whose state is kept apart from its
//                 text (variable list).
//  TextColumns:   every cell holds text; a check-box column shows "Y" as
//                 checked and anything else as unchecked (rule lists).
enum class CheckBoxStyle { CheckBoxCells, TextColumns };

enum class CellEditor { RowNumber, Text, CheckBox, DropDown };

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
};

struct GridColumn {
    int title_entry = 0;  // string-table entry of the header title
    int width = 64;       // pixels
    Rgb background;
    bool window_colour = false;  // the row-number column follows the palette
    CellEditor editor = CellEditor::Text;
    std::vector<std::string> items;  // the only values a drop-down accepts
    bool hidden = false;
};

struct Cell {
    std::string text;
    bool has_check_box = false;  // CheckBoxCells style only
    bool checked = false;
    bool read_only = false;

    bool operator==(const Cell&) const = default;
};

// Row 0 is the header row, column 0 the row-number column; data rows are
// 1..rows()-1 and data columns 1..columns()-1 (hidden ones included).
class Grid {
public:
    Grid(int rows, std::vector<GridColumn> columns, CheckBoxStyle style);

    int rows() const { return rows_; }
    int columns() const { return static_cast<int>(columns_.size()); }
    int data_columns() const { return columns() - 1; }
    int last_row() const { return rows_ - 1; }
    CheckBoxStyle style() const { return style_; }

    const GridColumn& column(int c) const { return columns_[static_cast<std::size_t>(c)]; }
    GridColumn& column(int c) { return columns_[static_cast<std::size_t>(c)]; }

    // Cells are addressed (column, row) like the editors' own grids.
    Cell& cell(int c, int r) { return cells_[index(c, r)]; }
    const Cell& cell(int c, int r) const { return cells_[index(c, r)]; }
    const std::string& text(int c, int r) const { return cell(c, r).text; }
    void set_text(int c, int r, std::string t) { cell(c, r).text = std::move(t); }

    // A check box shown in this cell: a check-box cell, or a cell of a
    // check-box column in the TextColumns style.
    bool shows_check_box(int c, int r) const;
    bool is_checked(int c, int r) const;
    void set_checked(int c, int r, bool on);

    // Empties every data row: row numbers in column 0, Enable (column 1) on,
    // every other cell empty and editable; check boxes of the CheckBoxCells
    // style are placed on the check-box columns.
    void reset();

    // True when some data cell other than a check box holds text; `trimmed`
    // tells whether blanks alone count as text.
    bool row_used(int r, bool trimmed) const;

    // Whole rows first..last, every column (undo keeps them).
    std::vector<Cell> row_cells(int first, int last) const;
    void set_row_cells(int first, const std::vector<Cell>& cells);
    // Same cells (text, check boxes, read-only flags) as `other`: whether an
    // editor holds changes against what it showed.
    bool same_cells(const Grid& other) const { return cells_ == other.cells_; }

    // Whether a row was copied in this grid since the dialog was shown.
    bool copied = false;

private:
    std::size_t index(int c, int r) const {
        return static_cast<std::size_t>(r) * columns_.size() + static_cast<std::size_t>(c);
    }

    int rows_;
    std::vector<GridColumn> columns_;
    CheckBoxStyle style_;
    std::vector<Cell> cells_;
};

// The shared copy of one row (both live in the process-wide state so the
// editors share them).
struct RowClipboard {
    std::vector<std::string>& Row_Copy_Buffer;
    std::vector<bool>& Check_Box_Flags;
};

// Row operations. Row is a data row (1..last_row()). EnableNew: whether the
// Enable cell of a row that the operation empties starts checked.
void Delete_Row(Grid& grid, int Row, bool EnableNew = true);
void Insert_Row(Grid& grid, int Row, bool EnableNew = true);
void Copy_Row(const Grid& grid, int Row, RowClipboard clip);

// Paste has a question in the middle: the first call returns NeedsConfirm with
// the entry to ask when the row is used; the dialog asks and, on Yes, calls
// again with overwrite_confirmed. Refused carries the error entry to show.
enum class PasteStep { Done, Refused, NeedsConfirm };
struct PasteOutcome {
    PasteStep step;
    int entry = 0;  // string-table entry to show (0: none)
};
inline constexpr int Entry_Paste_Overwrite = 1300;
inline constexpr int Entry_Paste_Mismatch = 1301;
inline constexpr int Entry_Paste_No_Copy = 1302;

PasteOutcome Paste_Row(Grid& grid, int Row, bool Copied, const RowClipboard& clip,
                       bool overwrite_confirmed = false);

// Where the Enter key moves from (col, row) when the jump option is on: the
// next visible column, else column 1 of the next row, wrapping to row 1.
// Returns the position unchanged when it is not a data cell.
struct CellPos {
    int col, row;
    bool operator==(const CellPos&) const = default;
};
CellPos enter_key_target(const Grid& grid, CellPos from);

// The rows that a save drops: the first data row whose key column, trimmed, is
// empty ends the list. Returns the first row at or below it that still holds
// text (other than check boxes), or 0 when nothing would be lost.
int first_dropped_row(const Grid& grid, int key_col);

// Number of entries of the list: rows 1.. before the first empty key.
int entry_count(const Grid& grid, int key_col);

}  // namespace quorvel
