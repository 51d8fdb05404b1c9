// Built-in English texts of the string table. The table is shared with the
// other gateways of the family, so only the entries this product shows have a
// text here; every other index reads as a single blank. Indices are fixed: a
// language file addresses entries by these numbers. Leading and trailing
// blanks are part of the texts (messages are composed from them).
#include <algorithm>

#include "i18n/string_table.h"

namespace quorvel {

namespace {

// One entry of the built-in table: a fixed table index paired with its English text. Both members
// are literals, so kDefaults is a constexpr array with static storage.
struct DefaultText {
    // The entry number a language file uses to address this text. It must lie in [0,
    // String_Table_Size), and each index appears at most once; sorted_and_in_range enforces both
    // rules at compile time.
    int index;
    // The view refers to a string literal, which has static storage, so the views default_text
    // hands out stay valid for the whole run and need no copy. Some texts carry printf-style %d or
    // %s markers and others numbered %1, %2, %3 markers. Which kind an entry uses is set by its
    // text here, and whatever fills that entry in must supply values in that style.
    std::string_view text;
};

// Sorted by index; default_text() searches it.
constexpr DefaultText kDefaults[] = {
    // Main window: step labels, status lines, buttons and their hints, messages.
    {0, "Begin"},
    {1, "Step 1"},
    {2, "Step 2"},
    {3, "Step 3"},
    {4, "Step 4"},
    {5, "Step 5"},
    {9, "None Configuration Opened "},
    {10, "Use Step1 to open or create new configuration"},
    {11, "Opened Configuration of the Converter : "},
    {12, "Information"},
    {13, "Options"},
    {14, "Close Configurator"},
    {15, "New Configuration"},
    {16, "Open Configuration"},
    {17, "Update Device UDP"},
    {18, "Error! Project not Valid"},
    {19, "New Version Available. Click Here for more Details"},
    {20, "Set Communication"},
    {21, "OPC UA Access"},
    {22, "Create a new configuration for the device"},
    {23, "Open an exists configuration"},
    {24, "Set the main parameters of Protocols"},
    {25, "Set the List of OPC UA Variables"},
    {26, "Update the actual Firmware and/or Configuration in the device"},
    {27, "Modbus Set Access"},
    {28, "Set the Modbus Master Rules"},

    // New-configuration dialog.
    {100, "Create New Configuration"},
    {101, "Create New Configuration"},
    {102, "Name of the new Configuration"},
    {103, "OK"},
    {104, "Cancel"},
    {105, "Error! Name project is not valid"},
    {106, "Error! Name project is not valid because directory already exists"},
    {107, "Error! Name Project is not valid"},
    {108, "Insert here the name of new configuration"},
    {109, "Confirm the Name of new Configuration"},
    {110, "Cancel the New Configuration"},

    // Open-configuration dialog.
    {200, "Open Configuration"},
    {201, "Open an Existing Configuration"},
    {202, "List of Avaliable Configurations"},
    {203, "OK"},
    {204, "Cancel"},
    {205, "Select from this list the configuration to open"},
    {206, "Open the Selected Configuration"},
    {207, "Cancel open of Configuration"},

    // Options dialog: language pages, connection options, software settings.
    {300, "Software Options"},
    {301, "Software Options"},
    {302, "Language"},
    {303, "Connection Options"},
    {304, "Selected Language : "},
    {305, "Page "},
    {306, " / "},
    {307, "Previous"},
    {308, "Next"},
    {309, "Enable Internet Connection"},
    {310, "Check Software Update at Start of Program"},
    {311, "Check Available Update"},
    {312, "OK"},
    {313, "Cancel"},
    {314, "New Version Available. Click Here for more Details"},
    {315, "No Update Available"},
    {316, "Do you want to change the Language from "},
    {317, " to "},
    {318, "?"},
    {319, "Software Settings"},
    {320, "Jump into next field in the tables by pressing the Enter Key"},
    {321, "Enable Auto Size of Table Columns by Double Click"},

    // Communication parameters editor: window, buttons, OPC UA server category.
    {400, "Set Communication"},
    {401, "Set Communication Setting"},
    {402, "OK"},
    {403, "Cancel"},
    {404, "Confirm and Save the current configuration"},
    {405, "Exit and Discard the current configuration"},
    {406, "OPC UA Server"},
    {407, "IP Address"},
    {408, "Insert First byte of IP Address"},
    {409, "Insert Second byte of IP Address"},
    {410, "Insert Third byte of IP Address"},
    {411, "Insert Fourth byte of IP Address"},
    {412, "SubNet Mask"},
    {413, "Insert First byte of SubNet Mask"},
    {414, "Insert Second byte of SubNet Mask"},
    {415, "Insert Third byte of SubNet Mask"},
    {416, "Insert Fourth byte of SubNet Mask"},
    {417, "Gateway"},
    {418, "Enable/disable the Default Gateway"},
    {419, "Insert First byte of Default Gateway"},
    {420, "Insert Second byte of Default Gateway"},
    {421, "Insert Third byte of Default Gateway"},
    {422, "Insert Fourth byte of Default Gateway"},

    // Communication parameters editor: NTP category.
    {564, "NTP (Network Time Protocol)"},
    {565, "Server URL"},
    {566, "Insert the URL or IP Address of NTP server"},
    {567, "Poll Time (seconds)"},
    {568, "Insert the Poll Time"},

    // Communication parameters editor: Modbus TCP master category.
    {892, "Modbus TCP Master"},
    {893, "IP Address"},
    {894, "Insert First byte of IP Address"},
    {895, "Insert Second byte of IP Address"},
    {896, "Insert Third byte of IP Address"},
    {897, "Insert Fourth byte of IP Address"},
    {898, "SubNet Mask"},
    {899, "Insert First byte of SubNet Mask"},
    {900, "Insert Second byte of SubNet Mask"},
    {901, "Insert Third byte of SubNet Mask"},
    {902, "Insert Fourth byte of SubNet Mask"},
    {903, "Gateway"},
    {904, "Enable/disable the Default Gateway"},
    {905, "Insert First byte of Default Gateway"},
    {906, "Insert Second byte of Default Gateway"},
    {907, "Insert Third byte of Default Gateway"},
    {908, "Insert Fourth byte of Default Gateway"},
    {909, "TimeOut (ms)"},
    {910, "Insert the TimeOut of Modbus Request expressed in milliseconds"},
    {911, "Cyclic Delay (ms)"},
    {912, "Insert the delay between two Modbus Request expressed in milliseconds"},

    // Communication parameters check: OPC UA server and Modbus TCP master messages.
    {922, "Error OPC UA Server!! IP Address 1 must be between 0 and 255"},
    {923, "Error OPC UA Server!! IP Address 2 must be between 0 and 255"},
    {924, "Error OPC UA Server!! IP Address 3 must be between 0 and 255"},
    {925, "Error OPC UA Server!! IP Address 4 must be between 0 and 255"},
    {926, "Error OPC UA Server!! SubNet Mask 1 must be between 0 and 255"},
    {927, "Error OPC UA Server!! SubNet Mask 2 must be between 0 and 255"},
    {928, "Error OPC UA Server!! SubNet Mask 3 must be between 0 and 255"},
    {929, "Error OPC UA Server!! SubNet Mask 4 must be between 0 and 255"},
    {930, "Error OPC UA Server!! GATEWAY IP 1 must be between 0 and 255"},
    {931, "Error OPC UA Server!! GATEWAY IP 2 must be between 0 and 255"},
    {932, "Error OPC UA Server!! GATEWAY IP 3 must be between 0 and 255"},
    {933, "Error OPC UA Server!! GATEWAY IP 4 must be between 0 and 255"},
    {940, "Error Modbus TCP Master!! IP Address 1 must be between 0 and 255"},
    {941, "Error Modbus TCP Master!! IP Address 2 must be between 0 and 255"},
    {942, "Error Modbus TCP Master!! IP Address 3 must be between 0 and 255"},
    {943, "Error Modbus TCP Master!! IP Address 4 must be between 0 and 255"},
    {944, "Error Modbus TCP Master!! SUBNET Mask 1 must be between 0 and 255"},
    {945, "Error Modbus TCP Master!! SUBNET Mask 2 must be between 0 and 255"},
    {946, "Error Modbus TCP Master!! SUBNET Mask 3 must be between 0 and 255"},
    {947, "Error Modbus TCP Master!! SUBNET Mask 4 must be between 0 and 255"},
    {948, "Error Modbus TCP Master!! GATEWAY IP 1 must be between 0 and 255"},
    {949, "Error Modbus TCP Master!! GATEWAY IP 2 must be between 0 and 255"},
    {950, "Error Modbus TCP Master!! GATEWAY IP 3 must be between 0 and 255"},
    {951, "Error Modbus TCP Master!! GATEWAY IP 4 must be between 0 and 255"},
    {952, "Error Modbus TCP Master!! TimeOut must be between 0 and 100000ms"},
    {953, "Error Modbus TCP Master!! Cyclic Delay must be between 0 and 10000ms"},
    {1092, "Error NTP!! Poll Time must be between 0 and 10000000 seconds"},

    // Communication parameters editor: OPC UA server port and its check.
    {1134, "Port"},
    {1135,
     "Insert the communication port to use for OPC UA, from 0 to 65535 but different from 10000 "
     "(Default 4840)"},
    {1136, "Error OPC UA Server!! Port must be between 0 and 65535, and different from 10000"},

    // Communication parameters editor: Ethernet connection category and the DNS checks.
    {1151, "Ethernet Connection"},
    {1152, "Device Name (Hostname)"},
    {1153, "Insert the Device Name (hostname)"},
    {1154, "Obtain an IP Address Automatically (DHCP for Cable Connection)"},
    {1155, "Obtain an IP Address Automatically from server DHCP for the connection via Cable"},
    {1156, "Obtain an IP Address Automatically (DHCP for Wi-Fi Connection)"},
    {1157, "Obtain an IP Address Automatically from server DHCP for the connection via Wi-Fi"},
    {1158, "Enable DNS"},
    {1159, "Enable/Disable the DNS"},
    {1160, "Primary DNS"},
    {1161, "Insert First byte of Primary DNS"},
    {1162, "Insert Second byte of Primary DNS"},
    {1163, "Insert Third byte of Primary DNS"},
    {1164, "Insert Fourth byte of Primary DNS"},
    {1165, "Secondary DNS"},
    {1166, "Insert First byte of Secondary DNS"},
    {1167, "Insert Second byte of Secondary DNS"},
    {1168, "Insert Third byte of Secondary DNS"},
    {1169, "Insert Fourth byte of Secondary DNS"},
    {1170, "Error Primary DNS!! DNS 1 must be between 0 and 255"},
    {1171, "Error Primary DNS!! DNS 2 must be between 0 and 255"},
    {1172, "Error Primary DNS!! DNS 3 must be between 0 and 255"},
    {1173, "Error Primary DNS!! DNS 4 must be between 0 and 255"},
    {1174, "Error Secondary DNS!! DNS 1 must be between 0 and 255"},
    {1175, "Error Secondary DNS!! DNS 2 must be between 0 and 255"},
    {1176, "Error Secondary DNS!! DNS 3 must be between 0 and 255"},
    {1177, "Error Secondary DNS!! DNS 4 must be between 0 and 255"},
    // Communication parameters editor: unreadable or unwritable ParGen.xml.
    {1178, "The communication parameters could not be read; the defaults are shown. "},
    {1179, "The communication parameters could not be saved. "},
    {1180,
     "The communication parameters could not be read when this window opened. Saving replaces them with "
     "these values. Save anyway?"},

    // Update dialog.
    {1202, "Update Device by Ethernet (UDP)"},
    {1203, "Update Device Using the Ethernet Port"},
    {1206, "Insert the IP Address of Device"},
    {1214, "Select Update Options"},
    {1215, "Firmware + Configuration"},
    {1216, "Firmware"},
    {1217, "Configuration"},
    {1218, "Read Back"},
    {1219, "Cancel"},
    {1220, "Execute Update Firmware"},
    {1221, "Insert first byte of IP Address"},
    {1222, "Insert second byte of IP Address"},
    {1223, "Insert third byte of IP Address"},
    {1224, "Insert fourth byte of IP Address"},
    {1232, "Select the operation to do in update"},
    {1233, "Enable or disable the possibility to read back the Firmware/Configuration"},
    {1234, "Exit without to do the Update"},
    {1235, "Start the update of Device"},
    {1236, "Device Not Found!"},
    {1237, "Error!!! Check the Ip Address"},
    {1238, "The update program was not found: "},
    {1239, "The update program could not be started: "},

    // Row copy and paste of the table editors.
    {1300, "Row Already used. Do you want to overwrite the values?"},
    {1301, "Error in the Copy values!!! Copy a valid row before Paste it"},
    {1302, "Error!!! Copy a valid row before Paste it"},

    // OPC UA variable list editor (%d is replaced by the row number and the bound).
    {1400, "Definition of OPC UA Server Variables"},
    {1401, "Definition of OPC UA Server Variables"},
    {1402, "OK"},
    {1403, "Cancel"},
    {1404, "Delete Row"},
    {1405, "Insert Row"},
    {1406, "Copy Row"},
    {1407, "Paste Row"},
    {1410, "Delete the selected Row in the table"},
    {1411, "Insert a Row in the Table"},
    {1412, "Copy all Fields of the Selected Row"},
    {1413, "Paste the Copied Fields in the Selected Row"},
    {1414, "N"},
    {1415, "Enable"},
    {1416, "Type"},
    {1417, "Position"},
    {1418, "Length"},
    {1419, "Name"},
    {1420, "Mnemonic"},
    // Variable list editor: guarded save and unreadable or unwritable documents.
    {1421, "Row %d and the rows after it follow a row without Type and will not be saved. Save anyway?"},
    {1422, "The variable list could not be read; the table starts empty. "},
    {1423, "The variable list could not be saved. "},
    {1424,
     "The variable list could not be read when this window opened. Saving replaces it with this table. "
     "Save anyway?"},
    {1427, "Error row %d!! Position Must be Between 0 and %d"},
    {1428, "Are you sure to delete the Row number %d"},
    {1429, "R/W"},

    // Modbus TCP master rule editor: window, buttons, pages, column titles.
    {2300, "Set Modbus TCP Master Access"},
    {2301, "Set Modbus TCP Master Access"},
    {2302, "OK"},
    {2303, "Cancel"},
    {2304, "Delete Row"},
    {2305, "Insert Row"},
    {2306, "Modbus Read"},
    {2307, "Modbus Write"},
    {2308, "N"},
    {2309, "Enable"},
    {2310, "Slave IP Address"},
    {2311, "Port"},
    {2312, "Slave ID"},
    {2313, "Type"},
    {2314, "Address"},
    {2315, "NPoint"},
    {2316, "Poll Time"},
    {2317, "Max Error"},
    {2318, "Position"},
    {2319, "Start Bit"},
    {2320, "Swap"},
    {2321, "Mnemonic"},
    {2322, "N"},
    {2323, "Enable"},
    {2324, "Slave IP Address"},
    {2325, "Port"},
    {2326, "Slave ID"},
    {2327, "Type"},
    {2328, "Address"},
    {2329, "NPoint"},
    {2330, "Poll Time"},
    {2331, "On Change"},
    {2332, "On CMD"},
    {2333, "Max Error"},
    {2334, "Position"},
    {2335, "Start Bit"},
    {2336, "Swap"},
    {2337, "Mnemonic"},

    // Modbus TCP master rule check: "Error row " + row + one of these (+ the bound).
    {2338, "Error row "},
    {2339, "!! [Modbus Read] Slave IP Address must be a valid TCP IP Address (Ex. 192.168.1.125)"},
    {2340, "!! [Modbus Read] Port must be between 0 and 65535"},
    {2341, "!! [Modbus Read] Slave ID must be between 1 and 247"},
    {2342,
     "!! [Modbus Read] Type must be Coil Status or Input Status or Holding Register or Input "
     "Register"},
    {2343, "!! [Modbus Read] Address must be between 0 and 65535"},
    {2344, "!! [Modbus Read] NPoint must be between 1 and "},
    {2346, "!! [Modbus Read] Max Error must be between 0 and 100000000"},
    {2347, "!! [Modbus Read] Position must be between 0 and "},
    {2348, "!! [Modbus Read] Bit must be between 0 and 7"},
    {2349, "!! [Modbus Read] Too many bytes to save starting from the Position indicate"},
    {2350, "!! [Modbus Write] Slave IP Address must be a valid TCP IP Address (Ex. 192.168.1.125)"},
    {2351, "!! [Modbus Write] Port must be between 0 and 65535"},
    {2352, "!! [Modbus Write] Slave ID must be between 1 and 247"},
    {2353, "!! [Modbus Write] Type must be Coil Status or Holding Register"},
    {2354, "!! [Modbus Write] Address must be between 0 and 65535"},
    {2355, "!! [Modbus Write] NPoint must be between 1 and "},
    {2356, "!! [Modbus Write] Poll Time must be between 0 and 100000000"},
    {2357, "!! [Modbus Write] Max Error must be between 0 and 100000000"},
    {2358, "!! [Modbus Write] Position must be between 0 and "},
    {2359, "!! [Modbus Write] Bit must be between 0 and 7"},
    {2360, "!! [Modbus Write] Too many bytes to read starting from the Position indicate"},

    // Modbus TCP master rule editor: delete question, Topic title, button hints.
    {2361, "Are you sure to delete the Row number "},
    {2362, "Topic"},
    {2363, "Confirm and save the Modbus Master Set Access List"},
    {2364, "Exit without save the Modbus Master Set Access List"},
    {2365, "Delete the Selected Row in the table"},
    {2366, "Insert a Row in the Table"},
    {2367, "Copy all Fields of the Selected Row"},
    {2368, "Paste the Copied Fields in the Selected Row"},
    // Rule editor: guarded save and unreadable or unwritable documents.
    {2369,
     "[Modbus Read] Row %d and the rows after it follow a row without Slave IP Address and will not be "
     "saved. Save anyway?"},
    {2370,
     "[Modbus Write] Row %d and the rows after it follow a row without Slave IP Address and will not be "
     "saved. Save anyway?"},
    {2371, "The Modbus rules could not be read; the tables start empty. "},
    {2372, "The Modbus rules could not be saved. "},
    {2373,
     "The Modbus rules could not be read when this window opened. Saving replaces them with these tables. "
     "Save anyway?"},
    {2399, "!! [Modbus Read] Poll Time must be between 1 and 100000000"},
    {2400, "Swap Word"},
    {2401, "Swap Word"},

    // Texts of our own beyond the original product's, one range per feature so
    // a feature's texts stay together for translators.
    // 2500-2549: editor safeguards (unsaved changes, failing field, projects, version check).

    // 2550-2599: file safety (refused reads and writes).

    // 2600-2699: device update (updater window, simulator).

    // 2700-2749: data map.
    {2700, "Data Map"},
    {2701, "Show where each rule and variable lives in the data areas, and where they overlap"},
    {2702, "Input area (read rules fill it)"},
    {2703, "Output area (write rules send from it)"},
    {2704, "Variables (positions in the internal data array)"},
    {2705, "Findings"},
    {2706, "No findings"},
    {2707, "Warning"},
    {2708, "Note"},
    {2709, "free"},
    {2710, "read rule %1"},
    {2711, "write rule %1"},
    {2712, "variable %1"},
    {2713, "byte %1"},
    {2714, "bytes %1-%2"},
    {2715, "overlap"},
    {2716, "Hover over a byte to see its owners; click an owner or a finding to select its row."},
    {2720, "%1 and %2 fill the same %3; whichever answer comes last stays there"},
    {2721, "%1 and %2 take their data from the same %3"},
    {2722, "%1 and %2 overlap in %3"},
    {2723, "%1 and %2 show the same %3 with the same size"},
    {2724, "The name \"%2\" is used by %1"},
    {2725, "No enabled read rule fills %2 of %1"},
    {2726, "No enabled variable shows %2 that %1 fills"},
    {2727,
     "%1 does not begin with its root element but with %2; readers that take the first node as the root "
     "ignore the whole document"},
    {2728, "The saved documents could not be read: "},

    // 2750-2799: bulk editing (undo, clipboard, fill, CSV).
    {2750, "Undo"},
    {2751, "Redo"},
    {2752, "Copy cells"},
    {2753, "Paste cells"},
    {2754, "Clear cells"},
    {2755, "Fill down"},
    {2756, "Duplicate rows"},
    {2757, "Import CSV..."},
    {2758, "Export CSV..."},
    {2759, "Edit"},
    {2760,
     "Replace the rows of the table with the rows of the file? Yes replaces them, No appends the file's rows "
     "after the last row of the table."},
    {2761, "CSV import refused, nothing was changed: "},
    {2762, "line %1, column %2 (%3): "},
    {2763, "the file is empty; its first line must name the columns %1"},
    {2764, "\"%1\" is not a column of this table; the columns are %2"},
    {2765, "the column \"%1\" is named twice"},
    {2766, "the header lacks the column \"%1\""},
    {2767, "the row has %1 fields, the header names %2"},
    {2768, "\"%1\" is not one of the column's choices (%2)"},
    {2769, "\"%1\" is not a check-box value (Y/N, 1/0, true/false)"},
    {2770, "empty: a row without %1 would end the table here"},
    {2771, "\"%1\" is not a whole number"},
    {2772, "the text is not valid UTF-8"},
    {2773, "a quote inside a field that does not start with one"},
    {2774, "text after the closing quote of a field"},
    {2775, "a quoted field that is never closed"},
    {2776, "the file holds %1 rows, more than the %2 the table holds"},
    {2777, "the file holds %1 rows and the table %2 already, together more than the %3 it holds"},
    {2778, "row %1, already in the table: "},
    {2779, "Nothing was pasted: "},
    {2780, "the %1 pasted rows starting at row %2 would run past the last row %3"},
    {2781, "row %1, column %2 (%3): "},
    {2782, "the cell is read-only"},
    {2783, "Fill stopped at row %1: the next row would pass the end of its area."},
    {2784, "Nothing was duplicated: the table has room for %1 more rows, the selection holds %2."},
    {2785, "The CSV file could not be read. "},
    {2786, "The CSV file could not be written. "},
    {2787, "CSV files (*.csv);;All files (*)"},
    {2788, "the %1 pasted columns starting at column %2 would run past the last column"},

    // 2800-2849: live Modbus test.
    {2800, "Live Test"},
    {2801, "Start"},
    {2802, "Stop"},
    {2803, "Time-out"},
    {2804, "Connection refused"},
    {2805, "Exception"},
    {2806, "Blocked after %d consecutive errors"},
    {2807, "Rule"},
    {2808, "Slave"},
    {2809, "Function"},
    {2810, "Requests"},
    {2811, "Answers"},
    {2812, "Last Error"},
    {2813, "Values"},
    {2814, "Last Answer"},
    {2815, "Variable"},
    {2816, "Value"},
    {2817, "no data"},
    {2818, "outside the input area"},
    {2819, "Write"},
    {2820, "Write to slave %s, unit %d, address %d the values %s?"},
    {2821, "The Type names no Modbus function"},
    {2822, "Status"},
    {2823, "Answering"},
    {2824, "Not run"},
    {2825, "Written"},
    {2826, "Read Rules"},
    {2827, "Write Rules"},
    {2828, "Variables"},
    {2829, "Enter %d values separated by commas"},
    {2830, "Reset"},
    {2831, "Waiting"},
    {2832, "Send this write rule once to its slave, after a confirmation"},

    // 2850-2869: installed program, data folders.

    // 2870-2899: language checker.
};

// Walks kDefaults once at compile time and returns false at the first entry that breaks the order
// or the bounds. Because it is constexpr and used in a static_assert, no check runs when the
// program starts.
constexpr bool sorted_and_in_range() {
    // Starting at -1 lets index 0, the first entry, pass the strictly-greater test, while any
    // negative index fails it.
    int previous = -1;
    for (const auto& d : kDefaults) {
        // The test uses <=, not <, so one comparison rejects both an entry out of order and a
        // repeated index. For example, 1300 after 1300 fails because 1300 <= 1300, and 1299 after
        // 1300 fails the same way. An index equal to or above String_Table_Size also fails, so
        // every entry has a place in the table.
        if (d.index <= previous || d.index >= String_Table_Size) return false;
        // Only the index of the entry just checked is kept, so each entry is compared with its
        // neighbour. Sorted order then follows across the whole array by transitivity.
        previous = d.index;
    }
    // Reached only when every entry passed, so the array is strictly increasing and every index
    // lies within the table.
    return true;
}
// A misplaced, repeated or out-of-range entry stops the build instead of causing a silent lookup
// miss. The binary search in default_text relies on this order. A repeat would also leave one of
// its two texts unreachable, because lower_bound stops at the first match.
static_assert(sorted_and_in_range(), "default texts must be sorted by index, without repeats");

}  // namespace

// Looks up the English text for table entry n by binary search over kDefaults, about log2 of the
// entry count comparisons per call. For example, n = 2700 finds "Data Map". n = 6 falls in the gap
// between 5 and 9: the search lands on entry 9, the index differs, and a single blank comes back.
// A negative n lands on entry 0 and also gets the blank.
std::string_view default_text(int n) {
    // The comparator takes the entry first and the searched index second, as std::lower_bound
    // calls it. The result is the first entry whose index is not less than n: either the match or
    // the next larger index.
    const auto it = std::lower_bound(std::begin(kDefaults), std::end(kDefaults), n,
                                     [](const DefaultText& d, int index) { return d.index < index; });
    // Both checks are needed. An n above the last index (2832) yields the end iterator, which must
    // not be dereferenced, and a result inside the array may hold the next larger index rather
    // than n.
    if (it != std::end(kDefaults) && it->index == n) return it->text;
    // Every index without an entry, inside or outside the table, reads as this one-blank text.
    // Callers therefore always get a non-empty view and can never tell a gap apart from an entry
    // whose text is a single blank.
    return " ";
}

}  // namespace quorvel
