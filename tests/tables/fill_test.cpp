// Fill down and Duplicate rows: addresses stepped by the points, positions by
// the data's size, names counted up, and a stop at the end of the area.
#include "tables/fill.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

Grid grid_of(int rows, int columns, CheckBoxStyle style = CheckBoxStyle::TextColumns) {
    std::vector<GridColumn> cols(static_cast<std::size_t>(columns));
    cols[0].editor = CellEditor::RowNumber;
    cols[1].editor = CellEditor::CheckBox;
    return Grid(rows, cols, style);
}

// Read grid columns: 2 IP, 5 Type, 6 Address, 7 NPoint, 10 Position, 11 Bit, 15 Mnemonic.
void read_rule(Grid& g, int r, const char* type, int address, int npoint, int position, int bit,
               const char* mnemonic) {
    g.set_text(2, r, "10.0.0.1");
    g.set_text(5, r, type);
    g.set_text(6, r, std::to_string(address));
    g.set_text(7, r, std::to_string(npoint));
    g.set_text(10, r, std::to_string(position));
    g.set_text(11, r, std::to_string(bit));
    g.set_text(15, r, mnemonic);
}

struct Expect {
    int row;
    const char* address;
    const char* position;
    const char* bit;
    const char* mnemonic;
};

void expect_rows(const Grid& g, const std::vector<Expect>& rows) {
    for (const Expect& e : rows) {
        SCOPED_TRACE("row " + std::to_string(e.row));
        EXPECT_EQ(g.text(6, e.row), e.address);
        EXPECT_EQ(g.text(10, e.row), e.position);
        EXPECT_EQ(g.text(11, e.row), e.bit);
        EXPECT_EQ(g.text(15, e.row), e.mnemonic);
        EXPECT_EQ(g.text(2, e.row), std::string(*e.address ? "10.0.0.1" : ""));
    }
}

TEST(Fill, RegisterRuleTenTimes) {
    Grid g = grid_of(513, 16);
    read_rule(g, 1, "Holding Register", 100, 4, 0, 0, "Temp_1");
    const FillOutcome out = fill_down(g, read_rule_fill_layout(1500), 1, 11);
    EXPECT_EQ(out.rows_written, 10);
    EXPECT_EQ(out.stopped_after, 0);
    expect_rows(g, {{2, "104", "8", "0", "Temp_2"},
                    {3, "108", "16", "0", "Temp_3"},
                    {11, "140", "80", "0", "Temp_11"},
                    {12, "", "", "", ""}});
}

TEST(Fill, BitRuleAcrossAByteBoundary) {
    Grid g = grid_of(513, 16);
    read_rule(g, 1, "Coil Status", 0, 5, 10, 6, "DI");
    fill_down(g, read_rule_fill_layout(1500), 1, 4);
    // Bits 86..90, then 91..95, 96..100, 101..105.
    expect_rows(g, {{2, "5", "11", "3", "DI"}, {3, "10", "12", "0", "DI"}, {4, "15", "12", "5", "DI"}});
    // Input Status is a bit rule when read; in the write grid only Coil Status is.
    Grid w = grid_of(513, 17);
    w.set_text(2, 1, "10.0.0.1");
    w.set_text(5, 1, "Coil Status");
    w.set_text(6, 1, "0");
    w.set_text(7, 1, "12");
    w.set_text(12, 1, "0");
    w.set_text(13, 1, "4");
    fill_down(w, write_rule_fill_layout(1500), 1, 2);
    EXPECT_EQ(w.text(12, 2), "2");
    EXPECT_EQ(w.text(13, 2), "0");
}

TEST(Fill, StopsAtTheLastRowThatFits) {
    struct Case {
        const char* name;
        const char* type;
        int address, npoint, position, bit;
        int stopped_after;
    };
    const Case cases[] = {
        // 200 bytes each: 1000..1199, 1200..1399, then 1400..1599 would pass 1499.
        {"input area", "Holding Register", 0, 100, 1000, 0, 2},
        // 1499 bit 7 holds one point; the next bit lies past the area.
        {"last bit", "Input Status", 0, 1, 1499, 6, 2},
        {"Modbus addresses", "Input Register", 65528, 4, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g = grid_of(513, 16);
        read_rule(g, 1, c.type, c.address, c.npoint, c.position, c.bit, "x");
        const FillOutcome out = fill_down(g, read_rule_fill_layout(1500), 1, 6);
        EXPECT_EQ(out.stopped_after, c.stopped_after);
        EXPECT_EQ(out.rows_written, c.stopped_after - 1);
        EXPECT_EQ(g.text(2, c.stopped_after + 1), "");
    }
}

TEST(Fill, VariablePositionStepsByLengthAndKeepsCells) {
    Grid g = grid_of(251, 8, CheckBoxStyle::CheckBoxCells);
    g.set_checked(1, 1, false);
    g.set_text(2, 1, "String");
    g.set_text(3, 1, "1990");
    g.set_text(4, 1, "3");
    g.set_text(5, 1, "Tank_09");
    g.cell(4, 2).read_only = true;
    const FillOutcome out = fill_down(g, variable_fill_layout(), 1, 5);
    // 1990, 1993, 1996; 1999 would end at 2001.
    EXPECT_EQ(out.stopped_after, 3);
    EXPECT_EQ(g.text(3, 3), "1996");
    EXPECT_EQ(g.text(5, 3), "Tank_11");
    EXPECT_FALSE(g.is_checked(1, 2));
    EXPECT_FALSE(g.cell(4, 2).read_only);  // the whole cell is copied
}

TEST(Fill, DuplicateMovesABlockOnByItsSize) {
    Grid g = grid_of(10, 16);
    read_rule(g, 1, "Holding Register", 0, 2, 0, 0, "P_1");
    read_rule(g, 2, "Holding Register", 2, 3, 4, 0, "P_2");
    g.set_text(2, 3, "10.0.0.9");  // a rule below the block moves down
    const FillOutcome out = duplicate_rows(g, read_rule_fill_layout(1500), 1, 2);
    EXPECT_EQ(out.rows_written, 2);
    expect_rows(g, {{3, "5", "10", "0", "P_3"}, {4, "7", "14", "0", "P_4"}});
    EXPECT_EQ(g.text(2, 5), "10.0.0.9");

    // No room at the end of the table: refused, nothing changes.
    Grid full = grid_of(4, 16);
    read_rule(full, 1, "Holding Register", 0, 1, 0, 0, "a");
    read_rule(full, 3, "Holding Register", 0, 1, 0, 0, "b");
    const FillOutcome refused = duplicate_rows(full, read_rule_fill_layout(1500), 1, 2);
    EXPECT_EQ(refused.room, 0);
    EXPECT_EQ(full.text(15, 3), "b");
    EXPECT_EQ(full.text(15, 2), "");
}

TEST(Fill, CountUp) {
    const std::pair<const char*, const char*> cases[] = {
        {"Temp_1", "Temp_2"}, {"T09", "T10"}, {"A99", "A100"}, {"Pump", "Pump"}, {"", ""},
        {"7", "8"},           {"x1y", "x1y"},
        // Fifteen digits are counted on; more are left alone, never read past the range.
        {"N999999999999999", "N1000000000000000"}, {"N1234567890123456", "N1234567890123456"},
        {"99999999999999999999999", "99999999999999999999999"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(count_up(in), out) << in;
}

}  // namespace

// Fill down over the Start Bit cells of three rows writes those cells only,
// stepped as the whole rule would be; the Type, Address and Mnemonic stay.
TEST(Fill, SelectedCellsOnly) {
    Grid g = grid_of(10, 17);
    const FillLayout l = read_rule_fill_layout(1500);
    read_rule(g, 1, "Coil Status", 0, 3, 0, 0, "C_1");
    read_rule(g, 2, "Holding Register", 100, 1, 50, 0, "H_1");
    read_rule(g, 3, "Holding Register", 200, 1, 60, 0, "H_2");
    g.set_text(11, 2, "");
    g.set_text(11, 3, "");
    fill_down(g, l, 1, 3, {11});
    expect_rows(g, {{1, "0", "0", "0", "C_1"}, {2, "100", "50", "3", "H_1"}, {3, "200", "60", "6", "H_2"}});
    EXPECT_EQ(g.text(5, 2), "Holding Register");

    // Whole rows (no columns named) still step every cell.
    fill_down(g, l, 1, 2);
    expect_rows(g, {{2, "3", "0", "3", "C_2"}});
}
