/*
 * Works out the rows produced by filling down and by duplicating rows in a grid. A row's data
 * cells are copied into Cells, and extent measures how far the row reaches in Modbus points and
 * bits of its area. shifted then moves a copy on by such a reach: it renumbers the address, byte
 * position and bit, and counts up the names. A FillLayout column below 1 means the layout has no
 * such column. A moved row that would pass the last Modbus address or reach area_end is refused,
 * which ends the fill.
 */
#include "tables/fill.h"

#include <cstdint>
#include <optional>

#include "common/text.h"
#include "tables/rule_type.h"

namespace quorvel {

namespace {

// Modbus addresses run 0..65535 (16-bit address field of the requests).
constexpr std::int64_t kLastModbusAddress = 65535;
constexpr int kBitsPerByte = 8;

struct Cells {
    std::vector<Cell> cells;  // data columns 1..n of one row, index c - 1
};

// Column 0 is not copied, so cells holds columns 1 through columns()-1.
Cells row_cells(const Grid& g, int r) {
    Cells out;
    for (int c = 1; c < g.columns(); ++c) out.cells.push_back(g.cell(c, r));
    return out;
}

std::optional<std::int64_t> number(const Cells& row, int c) {
    if (c < 1) return std::nullopt;
    if (auto v = parse_whole_number(trim_view(row.cells[static_cast<std::size_t>(c - 1)].text))) return *v;
    return std::nullopt;
}

void set(Cells& row, int c, std::int64_t v) {
    row.cells[static_cast<std::size_t>(c - 1)].text = std::to_string(v);
}

bool is_bit_rule(const FillLayout& l, const Cells& row) {
    if (l.type < 1) return false;
    return is_bit_rule_type(row.cells[static_cast<std::size_t>(l.type - 1)].text,
                            l.input_status_is_bits ? RuleList::Read : RuleList::Write);
}

// How far a row reaches: Modbus points and bits of the area it takes.
struct Extent {
    std::int64_t points = 0;
    std::int64_t bits = 0;
};

// With a length column, the reach is that many bytes as bits and no points. Otherwise a bit rule
// takes one bit per point and any other rule takes 16 bits per point, so npoint 4 gives 64 bits.
Extent extent(const FillLayout& l, const Cells& row) {
    Extent e;
    if (l.length > 0) {
        if (auto len = number(row, l.length); len && *len > 0) e.bits = *len * kBitsPerByte;
        return e;
    }
    if (auto np = number(row, l.npoint); np && *np > 0) {
        e.points = *np;
        e.bits = is_bit_rule(l, row) ? *np : *np * 2 * kBitsPerByte;
    }
    return e;
}

// Moves `row` on by `points` Modbus addresses, `bits` of its area and `names`
// counts of its names. Nothing when the moved row would not fit.
std::optional<Cells> shifted(const FillLayout& l, Cells row, std::int64_t points, std::int64_t bits,
                             int names) {
    const Extent own = extent(l, row);
    // The row is a copy, so a refusal after the address has been set leaves the caller's row
    // unchanged. For example, address 65530 moved by 4 with 4 points of its own would end at 65537
    // and is refused.
    if (auto a = number(row, l.address); a && points > 0) {
        const std::int64_t moved = *a + points;
        if (moved + std::max<std::int64_t>(own.points, 1) - 1 > kLastModbusAddress) return std::nullopt;
        set(row, l.address, moved);
    }
    // A bit rule at position 10, bit 6, moved by 4 bits with 4 points, gives start 90, which is
    // position 11, bit 2, with last byte 11 + (4+2-1)/8 = 11.
    if (auto p = number(row, l.position); p && bits > 0) {
        const bool bit_rule = is_bit_rule(l, row);
        std::int64_t start = *p * kBitsPerByte;
        if (bit_rule) start += number(row, l.bit).value_or(0);
        start += bits;
        const std::int64_t position = start / kBitsPerByte;
        std::int64_t last_byte;
        if (bit_rule) {
            const std::int64_t bit = start % kBitsPerByte;
            last_byte = position + (std::max<std::int64_t>(own.points, 1) + bit - 1) / kBitsPerByte;
            set(row, l.bit, bit);
        } else {
            last_byte = position + std::max<std::int64_t>(own.bits / kBitsPerByte, 1) - 1;
        }
        if (last_byte >= l.area_end) return std::nullopt;
        set(row, l.position, position);
    }
    for (int c : l.names) {
        std::string& t = row.cells[static_cast<std::size_t>(c - 1)].text;
        t = count_up(t, names);
    }
    return row;
}

void put(Grid& g, int r, const Cells& row) {
    for (int c = 1; c < g.columns(); ++c) g.cell(c, r) = row.cells[static_cast<std::size_t>(c - 1)];
}

}  // namespace

// Column numbers are the grids'.
FillLayout variable_fill_layout() {
    return {.position = 3, .length = 4, .key = 2, .names = {5}, .area_end = 2000};
}

FillLayout read_rule_fill_layout(int nbyte_in) {
    return {.type = 5, .input_status_is_bits = true, .address = 6, .npoint = 7, .position = 10, .bit = 11,
            .key = 2, .names = {15}, .area_end = nbyte_in};
}

FillLayout write_rule_fill_layout(int nbyte_out) {
    return {.type = 5, .address = 6, .npoint = 7, .position = 12, .bit = 13, .key = 2, .names = {16},
            .area_end = nbyte_out};
}

// Keeps the zero padding of the trailing number: Tank009 counted up by 1 becomes Tank010, and X99
// becomes X100. Names without trailing digits, or with more than 15 of them, are returned
// unchanged.
std::string count_up(const std::string& name, int by) {
    std::size_t digits_from = name.size();
    while (digits_from > 0 && name[digits_from - 1] >= '0' && name[digits_from - 1] <= '9') --digits_from;
    const std::size_t width = name.size() - digits_from;
    if (width == 0 || width > 15) return name;
    // At most 15 digits: far inside the range, so the reading cannot fail.
    const long long value = static_cast<long long>(parse_unsigned_number(name.substr(digits_from)).value_or(0)) + by;
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return name.substr(0, digits_from) + digits;
}

FillOutcome fill_down(Grid& grid, const FillLayout& layout, int first, int last, const std::vector<int>& columns) {
    FillOutcome out;
    if (first < 1 || first > grid.last_row()) return out;
    // A selection of one row fills the single row below it; the end is clamped to the grid's last
    // row.
    if (last <= first) last = first + 1;
    last = std::min(last, grid.last_row());
    Cells previous = row_cells(grid, first);
    for (int r = first + 1; r <= last; ++r) {
        // Each row follows the one made just before it, not the first row, so a first row at
        // address 100 with npoint 2 gives 102, then 104, and so on.
        const Extent e = extent(layout, previous);
        auto next = shifted(layout, previous, e.points, e.bits, 1);
        if (!next) {
            // stopped_after is the last row written, or first when no row was written.
            out.stopped_after = r - 1;
            break;
        }
        // With a column list, only those columns are written and out-of-range columns are skipped,
        // but the chain still moves every column.
        if (columns.empty()) {
            put(grid, r, *next);
        } else {
            for (int c : columns)
                if (c >= 1 && c < grid.columns()) grid.cell(c, r) = next->cells[static_cast<std::size_t>(c - 1)];
        }
        previous = std::move(*next);
        ++out.rows_written;
    }
    return out;
}

FillOutcome duplicate_rows(Grid& grid, const FillLayout& layout, int first, int last) {
    FillOutcome out;
    if (first < 1 || last < first || last > grid.last_row()) return out;
    const int n = last - first + 1;
    int room = 0;
    // Room is the run of unused rows at the grid's end below the block; when there are too few,
    // nothing is written and room is reported.
    for (int r = grid.last_row(); r > last && !grid.row_used(r, true); --r) ++room;
    if (room < n) {
        out.room = room;
        return out;
    }
    std::int64_t points = 0, bits = 0;
    std::vector<Cells> block;
    for (int r = first; r <= last; ++r) {
        block.push_back(row_cells(grid, r));
        const Extent e = extent(layout, block.back());
        points += e.points;
        bits += e.bits;
    }
    std::vector<Cells> copies;
    for (const Cells& row : block) {
        // Each copy moves by the whole block's reach and its names count up by the block's row
        // count, so rows named A1 and A2 copy to A3 and A4 directly after the block; copying stops
        // at the first row that does not fit.
        auto copy = shifted(layout, row, points, bits, n);
        if (!copy) break;
        copies.push_back(std::move(*copy));
    }
    const int made = static_cast<int>(copies.size());
    for (int k = 0; k < made; ++k) Insert_Row(grid, last + 1, true);
    for (int k = 0; k < made; ++k) put(grid, last + 1 + k, copies[static_cast<std::size_t>(k)]);
    out.rows_written = made;
    if (made < n) out.stopped_after = last + made;
    return out;
}

}  // namespace quorvel
