// The CSV importer of the three tables. The first byte picks the table (and
// whether the file is appended to a small table); the rest is the file. What
// imports exports to a file that imports to the same rows.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "tables/table_csv.h"

using namespace quorvel;

namespace {

template <class Row, class Import, class Export, class Length>
void round_trip(std::string_view bytes, const std::vector<Row>& current, bool append, Import import, Export to_csv,
                Length list_length) {
    auto first = import(bytes, current, append);
    if (!first.ok()) {
        (void)csv_problem_message(fuzz::english(), *first.problem);
        return;
    }
    // The document keeps the rows up to the first without its key; so does the export.
    std::vector<Row> kept(first.rows.begin(), first.rows.begin() + list_length(first.rows));
    auto again = import(to_csv(kept), std::vector<Row>{}, false);
    if (!again.ok()) fuzz::broken("an exported table does not import");
    if (again.rows.size() < kept.size() || !std::equal(kept.begin(), kept.end(), again.rows.begin()))
        fuzz::broken("an exported table imports to different rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool append = data[0] & 4;
    switch (data[0] % 3) {
        case 0: {
            std::vector<OpcUaVariable> current(append ? 1 : 0);
            if (append) current[0].Name = "Existing";
            round_trip<OpcUaVariable>(
                bytes, current, append,
                [](std::string_view b, const std::vector<OpcUaVariable>& c, bool a) { return import_variables_csv(b, c, a); },
                [](const std::vector<OpcUaVariable>& r) { return variables_to_csv(r); },
                [](const std::vector<OpcUaVariable>& r) { return opcua_list_length(r); });
            break;
        }
        case 1:
            round_trip<ModbusReadRule>(
                bytes, {}, append,
                [](std::string_view b, const std::vector<ModbusReadRule>& c, bool a) { return import_read_rules_csv(b, c, a); },
                [](const std::vector<ModbusReadRule>& r) { return read_rules_to_csv(r); },
                [](const std::vector<ModbusReadRule>& r) { return modbus_list_length(r); });
            break;
        default:
            round_trip<ModbusWriteRule>(
                bytes, {}, append,
                [](std::string_view b, const std::vector<ModbusWriteRule>& c, bool a) { return import_write_rules_csv(b, c, a); },
                [](const std::vector<ModbusWriteRule>& r) { return write_rules_to_csv(r); },
                [](const std::vector<ModbusWriteRule>& r) { return modbus_list_length(r); });
            break;
    }
    return 0;
}
