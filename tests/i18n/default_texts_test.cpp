/*
 * Checks the table that build_defaults fills. It starts empty, holds String_Table_Size entries
 * afterwards, and selected entries keep their exact texts, blanks included.
 */
#include <gtest/gtest.h>

#include "i18n/string_table.h"

using namespace quorvel;

TEST(DefaultTexts, TableHoldsEveryEntry) {
    StringTable table;
    EXPECT_EQ(table.size(), 0);
    table.build_defaults();
    // Together these two asserts pin String_Table_Size to 4200, so valid indices run from 0 to
    // 4199.
    ASSERT_EQ(table.size(), String_Table_Size);
    ASSERT_EQ(table.size(), 4200);
    EXPECT_EQ(table[4199], " ");
    // Reading past either end gives an empty text, while an unused entry inside the table is a
    // single blank, so the two cases can be told apart.
    EXPECT_EQ(table[4200], "");  // outside the table
    EXPECT_EQ(table[-1], "");
}

// Texts whose blanks matter (they are composed with values) and texts at the
// edges of their blocks; entries no form shows are a single blank.
TEST(DefaultTexts, PinnedEntries) {
    struct Case {
        int n;
        const char* text;
    };
    // Entries such as 305 and 306, or 316 to 318, start or end with a blank; trimming them would
    // run words together once they are joined with values.
    const Case cases[] = {
        {0, "Begin"},
        {5, "Step 5"},
        {6, " "},
        {9, "None Configuration Opened "},
        {10, "Use Step1 to open or create new configuration"},
        {11, "Opened Configuration of the Converter : "},
        {28, "Set the Modbus Master Rules"},
        {29, " "},
        {105, "Error! Name project is not valid"},
        {107, "Error! Name Project is not valid"},
        {304, "Selected Language : "},
        {305, "Page "},
        {306, " / "},
        {316, "Do you want to change the Language from "},
        {317, " to "},
        {318, "?"},
        {401, "Set Communication Setting"},
        {411, "Insert Fourth byte of IP Address"},
        {423, " "},
        {908, "Insert Fourth byte of Default Gateway"},
        {1135,
         "Insert the communication port to use for OPC UA, from 0 to 65535 but different from 10000 (Default "
         "4840)"},
        {1177, "Error Secondary DNS!! DNS 4 must be between 0 and 255"},
        {1200, " "},
        {1221, "Insert first byte of IP Address"},
        {1237, "Error!!! Check the Ip Address"},
        {1407, "Paste Row"},
        {1408, " "},
        {1427, "Error row %d!! Position Must be Between 0 and %d"},
        {1428, "Are you sure to delete the Row number %d"},
        {2338, "Error row "},
        {2344, "!! [Modbus Read] NPoint must be between 1 and "},
        {2345, " "},
        {2358, "!! [Modbus Write] Position must be between 0 and "},
        {2361, "Are you sure to delete the Row number "},
        {2399, "!! [Modbus Read] Poll Time must be between 1 and 100000000"},
        {2401, "Swap Word"},
        {2402, " "},
    };
    StringTable table;
    table.build_defaults();
    // Each entry is checked on its own, and the streamed index names the failing one, so one wrong
    // text does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(table[c.n], c.text) << "entry " << c.n;
}
