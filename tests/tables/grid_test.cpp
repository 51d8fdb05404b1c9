#include "tables/grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// 4 data rows; columns: N, Enable (check box), Key, Hidden, Flag (check box), Note.
Grid make_grid(CheckBoxStyle style) {
    std::vector<GridColumn> cols(6);
    cols[0].editor = CellEditor::RowNumber;
    cols[1].editor = CellEditor::CheckBox;
    cols[3].hidden = true;
    cols[4].editor = CellEditor::CheckBox;
    return Grid(5, cols, style);
}

// Fills row r with recognisable texts: "k<r>", "h<r>", "n<r>".
void fill(Grid& g, int r) {
    g.set_text(2, r, "k" + std::to_string(r));
    g.set_text(3, r, "h" + std::to_string(r));
    g.set_text(5, r, "n" + std::to_string(r));
}

std::vector<std::string> column_texts(const Grid& g, int c) {
    std::vector<std::string> v;
    for (int r = 1; r <= g.last_row(); ++r) v.push_back(g.text(c, r));
    return v;
}

void expect_row_numbers(const Grid& g) {
    for (int r = 1; r <= g.last_row(); ++r) EXPECT_EQ(g.text(0, r), std::to_string(r));
}

class RowOpsBothStyles : public ::testing::TestWithParam<CheckBoxStyle> {};

TEST_P(RowOpsBothStyles, DeleteMovesHiddenAndFlagsUpAndEmptiesTheLastRow) {
    Grid g = make_grid(GetParam());
    for (int r = 1; r <= 4; ++r) fill(g, r);
    g.set_checked(4, 3, true);
    g.cell(5, 3).read_only = true;

    Delete_Row(g, 2);

    EXPECT_EQ(column_texts(g, 2), (std::vector<std::string>{"k1", "k3", "k4", ""}));
    EXPECT_EQ(column_texts(g, 3), (std::vector<std::string>{"h1", "h3", "h4", ""}));
    EXPECT_TRUE(g.is_checked(4, 2));
    EXPECT_TRUE(g.cell(5, 2).read_only);
    EXPECT_FALSE(g.cell(5, 3).read_only);
    expect_row_numbers(g);
    // The emptied last row: the check-box cells start enabled, the text style
    // leaves even Enable empty.
    if (GetParam() == CheckBoxStyle::CheckBoxCells) {
        EXPECT_TRUE(g.is_checked(1, 4));
        EXPECT_FALSE(g.is_checked(4, 4));
    } else {
        EXPECT_EQ(g.text(1, 4), "");
        EXPECT_EQ(g.text(4, 4), "");
    }
}

TEST_P(RowOpsBothStyles, InsertShiftsDownLosesTheLastEntryAndStartsAnEnabledEditableRow) {
    Grid g = make_grid(GetParam());
    for (int r = 1; r <= 4; ++r) fill(g, r);
    g.set_checked(1, 2, false);
    g.cell(5, 2).read_only = true;

    Insert_Row(g, 2);

    EXPECT_EQ(column_texts(g, 2), (std::vector<std::string>{"k1", "", "k2", "k3"}));
    EXPECT_EQ(column_texts(g, 3), (std::vector<std::string>{"h1", "", "h2", "h3"}));
    EXPECT_TRUE(g.is_checked(1, 2));
    EXPECT_FALSE(g.is_checked(1, 3));
    EXPECT_FALSE(g.cell(5, 2).read_only);
    EXPECT_TRUE(g.cell(5, 3).read_only);
    expect_row_numbers(g);
}

TEST_P(RowOpsBothStyles, InsertAndDeleteOnTheLastRowOnlyClearIt) {
    for (bool insert : {true, false}) {
        Grid g = make_grid(GetParam());
        for (int r = 1; r <= 4; ++r) fill(g, r);
        if (insert)
            Insert_Row(g, 4);
        else
            Delete_Row(g, 4);
        EXPECT_EQ(column_texts(g, 2), (std::vector<std::string>{"k1", "k2", "k3", ""})) << insert;
        EXPECT_EQ(column_texts(g, 5), (std::vector<std::string>{"n1", "n2", "n3", ""})) << insert;
    }
}

TEST_P(RowOpsBothStyles, PasteRefusalsAndOverwriteQuestion) {
    Grid g = make_grid(GetParam());
    std::vector<std::string> buffer;
    std::vector<bool> flags;
    RowClipboard clip{buffer, flags};
    fill(g, 1);
    fill(g, 3);

    EXPECT_EQ(Paste_Row(g, 2, false, clip).entry, Entry_Paste_No_Copy);
    Copy_Row(g, 1, clip);
    ASSERT_EQ(buffer.size(), 5u);

    // A row copied from a grid of another width is refused.
    std::vector<std::string> narrow{"Y", "a"};
    RowClipboard narrow_clip{narrow, flags};
    EXPECT_EQ(Paste_Row(g, 2, true, narrow_clip).step, PasteStep::Refused);
    EXPECT_EQ(Paste_Row(g, 2, true, narrow_clip).entry, Entry_Paste_Mismatch);
    EXPECT_EQ(g.text(2, 2), "");

    // Row 2 holds only check boxes: empty, pasted without a question.
    g.set_checked(4, 2, true);
    EXPECT_EQ(Paste_Row(g, 2, true, clip).step, PasteStep::Done);
    EXPECT_EQ(g.text(3, 2), "h1");  // hidden column copied too

    // Row 3 is used: the question first, nothing changed until confirmed.
    PasteOutcome ask = Paste_Row(g, 3, true, clip);
    EXPECT_EQ(ask.step, PasteStep::NeedsConfirm);
    EXPECT_EQ(ask.entry, Entry_Paste_Overwrite);
    EXPECT_EQ(g.text(2, 3), "k3");
    EXPECT_EQ(Paste_Row(g, 3, true, clip, true).step, PasteStep::Done);
    EXPECT_EQ(g.text(2, 3), "k1");
}

INSTANTIATE_TEST_SUITE_P(Styles, RowOpsBothStyles,
                         ::testing::Values(CheckBoxStyle::CheckBoxCells, CheckBoxStyle::TextColumns));

TEST(RowOps, CheckBoxCellsCopyRecordsStatesAndPasteRestoresThem) {
    Grid g = make_grid(CheckBoxStyle::CheckBoxCells);
    std::vector<std::string> buffer{"stale"};
    std::vector<bool> flags;
    fill(g, 1);
    g.set_checked(1, 1, false);
    g.set_checked(4, 1, true);

    Copy_Row(g, 1, {buffer, flags});
    EXPECT_EQ(buffer, (std::vector<std::string>{"N", "k1", "h1", "Y", "n1"}));
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false, true, false}));

    Paste_Row(g, 2, true, {buffer, flags});
    EXPECT_FALSE(g.is_checked(1, 2));
    EXPECT_TRUE(g.is_checked(4, 2));
    EXPECT_EQ(g.text(1, 2), "");  // the state moved, not the text
}

TEST(RowOps, TextColumnsCopyIsPlainTextAndCheckBoxColumnsFollowIt) {
    Grid g = make_grid(CheckBoxStyle::TextColumns);
    std::vector<std::string> buffer;
    std::vector<bool> flags{true};
    fill(g, 1);
    g.set_text(4, 1, "Y");
    Copy_Row(g, 1, {buffer, flags});
    EXPECT_EQ(buffer, (std::vector<std::string>{"Y", "k1", "h1", "Y", "n1"}));
    EXPECT_EQ(flags, std::vector<bool>{true});  // only the check-box cell style sets them
    Paste_Row(g, 3, true, {buffer, flags});
    EXPECT_TRUE(g.is_checked(4, 3));
}

TEST(RowOps, BlankTextMakesARowUsedOnlyInTheCheckBoxCellStyle) {
    for (auto style : {CheckBoxStyle::CheckBoxCells, CheckBoxStyle::TextColumns}) {
        Grid g = make_grid(style);
        std::vector<std::string> buffer;
        std::vector<bool> flags;
        Copy_Row(g, 1, {buffer, flags});
        g.set_text(5, 2, "  ");
        const bool untrimmed = style == CheckBoxStyle::CheckBoxCells;
        EXPECT_EQ(Paste_Row(g, 2, true, {buffer, flags}).step,
                  untrimmed ? PasteStep::NeedsConfirm : PasteStep::Done);
    }
}

TEST(EnterKey, MovesRightSkippingHiddenAndWrapsAtTheEnd) {
    Grid g = make_grid(CheckBoxStyle::TextColumns);
    struct Case {
        CellPos from, to;
    } cases[] = {
        {{1, 1}, {2, 1}},  // next column
        {{2, 2}, {4, 2}},  // hidden column 3 skipped
        {{5, 2}, {1, 3}},  // last column: next row
        {{5, 4}, {1, 1}},  // last cell of the last row: back to row 1
        {{0, 2}, {0, 2}},  // row-number column: no move
        {{3, 0}, {3, 0}},  // header: no move
    };
    for (const Case& c : cases)
        EXPECT_EQ(enter_key_target(g, c.from), c.to) << c.from.col << "," << c.from.row;
}

TEST(ListEnd, FirstDroppedRowNamesDataBelowTheGap) {
    Grid g = make_grid(CheckBoxStyle::TextColumns);
    EXPECT_EQ(entry_count(g, 2), 0);
    EXPECT_EQ(first_dropped_row(g, 2), 0);  // enabled but empty rows lose nothing

    fill(g, 1);
    fill(g, 2);
    g.set_text(2, 3, "   ");  // blanks only: the key is empty
    EXPECT_EQ(entry_count(g, 2), 2);
    EXPECT_EQ(first_dropped_row(g, 2), 0);

    fill(g, 4);
    EXPECT_EQ(first_dropped_row(g, 2), 4);
    g.set_text(5, 3, "note");  // the gap row itself holds data
    EXPECT_EQ(first_dropped_row(g, 2), 3);

    for (int r = 1; r <= 4; ++r) fill(g, r);
    EXPECT_EQ(entry_count(g, 2), 4);  // a full grid ends after its last row
    EXPECT_EQ(first_dropped_row(g, 2), 0);
}

}  // namespace
}  // namespace quorvel
