#pragma once
// Fill down and Duplicate rows: copies of a row (or of a block of rows) whose
// Modbus address moves on by the rule's number of points, whose position
// moves on by the data's size (registers 2 bytes per point, bits one bit per
// point from the Start Bit, a variable its Length) and whose name counts its
// trailing number up. A copy that would pass the end of its area (or of the
// Modbus addresses) is not made: the fill stops at the last row that fits.
#include <vector>

#include "tables/grid.h"

namespace quorvel {

// Columns of a grid that a fill steps; -1 where the grid has none.
struct FillLayout {
    int type = -1;                      // rules: Coil / Input Status make a bit rule
    bool input_status_is_bits = false;  // read rules also read inputs as bits
    int address = -1;
    int npoint = -1;
    int position = -1;
    int bit = -1;
    int length = -1;         // variables: bytes per copy
    int key = 2;             // the column whose empty text ends the table
    std::vector<int> names;  // columns whose trailing number counts up
    int area_end = 0;        // bytes of the area: every copy must end before it
};

FillLayout variable_fill_layout();
FillLayout read_rule_fill_layout(int nbyte_in);
FillLayout write_rule_fill_layout(int nbyte_out);

struct FillOutcome {
    int rows_written = 0;
    int stopped_after = 0;  // the last row written when the area ended the fill, else 0
    int room = -1;          // Duplicate refused: rows free at the end of the table (-1: not refused)
};

// Rows first+1 .. last become copies of the row above each, stepped; with
// first == last the row below first is filled. Only the cells of `columns` are
// written (the steps still follow the whole row: a Position moves on by the
// Length beside it); empty `columns`: whole rows.
FillOutcome fill_down(Grid& grid, const FillLayout& layout, int first, int last,
                      const std::vector<int>& columns = {});

// Inserts below `last` a stepped copy of rows first..last, moved on by the
// whole block. Refused (room set, nothing changed) when the rows at the end
// of the table that the insert pushes out are not empty.
FillOutcome duplicate_rows(Grid& grid, const FillLayout& layout, int first, int last);

// "Temp_1" -> "Temp_2", "T09" -> "T10", "A99" -> "A100"; a text without a
// trailing number stays as it is.
std::string count_up(const std::string& name, int by = 1);

}  // namespace quorvel
