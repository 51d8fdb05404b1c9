/*
 * Checks OPC UA variable rows before a save, formats message texts by filling in numbers, and
 * lists the names the device will show differently from how they were typed. The check and the
 * altered-name list each return their findings to the caller, which builds the messages from the
 * string table.
 */
#include "tables/opcua_check.h"

#include "common/text.h"

namespace quorvel {

namespace {
constexpr int kPositionEntry = 1427;
}

std::optional<VariableCheckFailure> Controllo_dati(const std::vector<OpcUaVariable>& rows) {
    // Stops after Max_OPC_UA_Variables rows even when more are passed; a blank row in between does
    // not stop it.
    for (std::size_t i = 0; i < rows.size() && i < Max_OPC_UA_Variables; ++i) {
        const OpcUaVariable& v = rows[i];
        // Rows with a blank Type or a cleared Enable are skipped, whatever their Position holds.
        if (trim_view(v.Type).empty() || !v.Enable) continue;
        const std::int32_t position = whole_number_or(v.Position, -1);
        // For example, Position "abc" reads as -1 and fails. With the bound 2000, "1999" passes
        // and "2000" fails; the failure reports row i+1.
        if (position < 0 || position > OPC_UA_Position_Limit - 1)
            return VariableCheckFailure{kPositionEntry, static_cast<int>(i) + 1, OPC_UA_Position_Limit};
    }
    return std::nullopt;
}

std::string variable_check_message(const StringTable& table, const VariableCheckFailure& failure) {
    return format_numbers(table[failure.entry], {failure.row, failure.bound});
}

std::string format_numbers(std::string_view pattern, std::initializer_list<long long> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "%%" is taken as a pair first, so "%%d" produces a literal "%d" rather than a number.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' &&
                   next != values.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::vector<std::string> names_altered_on_device(const StringTable& table, const std::vector<OpcUaVariable>& rows) {
    std::vector<std::string> out;
    // Rows are numbered from 1 in the message, matching the grid rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (const auto shown = text_altered_on_device(rows[i].Name))
            out.push_back(fill_in(table[Entry_Name_Altered],
                                  {std::to_string(i + 1), quote_value(rows[i].Name), quote_value(*shown)}));
    return out;
}

}  // namespace quorvel
