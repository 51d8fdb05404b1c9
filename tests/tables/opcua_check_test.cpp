/*
 * Checks Controllo_dati and variable_check_message. Controllo_dati scans variable rows and returns
 * the first enabled, typed row whose Position is not a plain whole number from 0 below the bound.
 * variable_check_message builds the error text from a StringTable entry. Each failure carries the
 * table entry, the 1-based row and the bound.
 */
#include "tables/opcua_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;

namespace {

// Builds a row with only Enable, Type and Position set; every other field keeps its default.
OpcUaVariable var(const char* position, bool enable = true, const char* type = "Int32") {
    OpcUaVariable v;
    v.Enable = enable;
    v.Type = type;
    v.Position = position;
    return v;
}

}  // namespace

TEST(OpcUaCheck, PositionBoundsInEnabledTypedRows) {
    struct Case {
        OpcUaVariable row;
        bool passes;
    } cases[] = {
        {var("0"), true},
        {var("1999"), true},
        {var("2000"), false},
        {var("-1"), false},
        {var("abc"), false},
        {var(""), false},
        {var(" 5"), false},
        {var("5000", false), true},
        {var("abc", true, ""), true},
        {var("abc", true, " "), true},
        {var("abc", true, "Bogus"), false},
    };
    for (const Case& c : cases) {
        // Row 5 so that the row number shows; rows 1..4 are valid.
        std::vector<OpcUaVariable> rows(4, var("1"));
        rows.push_back(c.row);
        auto failure = Controllo_dati(rows);
        // A case passes when no failure comes back. "5000" passes only because that row is
        // unchecked, and "abc" passes when Type is empty or blank. An unknown type such as "Bogus"
        // is still checked, and " 5" fails for its leading space.
        EXPECT_EQ(!failure, c.passes) << "Position \"" << c.row.Position << "\" Type \"" << c.row.Type << '"';
        if (failure) {
            // Row numbers are 1-based, so the fifth element is row 5. "2000" itself fails, so the
            // allowed range ends at 1999.
            EXPECT_EQ(failure->entry, 1427);
            EXPECT_EQ(failure->row, 5);
            EXPECT_EQ(failure->bound, 2000);
        }
    }
}

TEST(OpcUaCheck, RowsBelowAGapAreCheckedAndTheFirstFailureCounts) {
    std::vector<OpcUaVariable> rows = {var("1"),          var("2"),    var("3"),
                                       var("", true, ""), var("2000"), var("-5")};
    // Row 4 has no type, yet the check goes on past it. Rows 5 ("2000") and 6 ("-5") both fail,
    // and only row 5 is reported.
    auto failure = Controllo_dati(rows);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->row, 5);
    // An empty list has nothing that can fail.
    EXPECT_FALSE(Controllo_dati({}));
}

TEST(OpcUaCheck, MessageIsComposedFromTheTableAtTheMomentOfUse) {
    StringTable table;
    table.build_defaults();
    table.set(1427, "Error row %d!! Position Must be Between 0 and %d");
    const VariableCheckFailure f{1427, 5, 2000};
    // The text is read from the table when the message is built, so changing entry 1427 after the
    // failure exists changes the result.
    EXPECT_EQ(variable_check_message(table, f), "Error row 5!! Position Must be Between 0 and 2000");
    // A translation may reorder or drop numbers; stray conversions stay text.
    table.set(1427, "Riga %d: %s %% %d %d");
    // Conversions take the numbers in order. The first %d gets row 5, %s is left as text without
    // using a number, and %% becomes one %. The second %d gets 2000, and the third, with no number
    // left, stays "%d".
    EXPECT_EQ(variable_check_message(table, f), "Riga 5: %s % 2000 %d");
}
