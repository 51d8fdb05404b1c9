// The variable document: read, check, save and read back, build the images.
#include "fuzz_support.h"
#include "tables/opcua_check.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto rows = parse_opcua_text(text, OPC_UA_Server_File_Name);
    if (rows) {
        (void)Controllo_dati(*rows);
        // The editor saves the rows up to the first gap; those read back unchanged.
        const std::string saved = opcua_to_xml(*rows);
        auto again = parse_opcua_text(saved, OPC_UA_Server_File_Name);
        if (!again) fuzz::broken("a saved variable document does not read back");
        const std::size_t kept = opcua_list_length(*rows);
        if (again->size() != kept || !std::equal(again->begin(), again->end(), rows->begin()))
            fuzz::broken("a saved variable document reads back different rows");
    }
    fuzz::put_only_document(OPC_UA_Server_File_Name, text);
    fuzz::build_and_decode();
    return 0;
}
