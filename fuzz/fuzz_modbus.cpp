// The rule document: read, check, save and read back, build the images.
#include <algorithm>

#include "fuzz_support.h"
#include "tables/modbus_check.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto rules = parse_modbus_text(text, ModbusTCPM_SetAccess_File_Name);
    if (rules) {
        (void)Controllo_dati(*rules);
        // The editor saves each list up to its first gap; those rules read back unchanged.
        const std::string saved = modbus_to_xml(*rules);
        auto again = parse_modbus_text(saved, ModbusTCPM_SetAccess_File_Name);
        if (!again) fuzz::broken("a saved rule document does not read back");
        const std::size_t reads = modbus_list_length(rules->Read);
        const std::size_t writes = modbus_list_length(rules->Write);
        if (again->Read.size() != reads || again->Write.size() != writes ||
            !std::equal(again->Read.begin(), again->Read.end(), rules->Read.begin()) ||
            !std::equal(again->Write.begin(), again->Write.end(), rules->Write.begin()))
            fuzz::broken("a saved rule document reads back different rules");
    }
    fuzz::put_only_document(ModbusTCPM_SetAccess_File_Name, text);
    fuzz::build_and_decode();
    return 0;
}
