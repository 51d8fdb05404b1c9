// The parameter document: read, check, save and read back, build the images.
#include "fuzz_support.h"
#include "params/pargen_check.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = parse_pargen_text(text, ParGen_File_Name);
    if (record) {
        (void)Controllo_Dati(*record);
        // What the editor saves, it reads back unchanged.
        const std::string saved = pargen_to_xml(*record);
        auto again = parse_pargen_text(saved, ParGen_File_Name);
        if (!again) fuzz::broken("a saved parameter document does not read back");
        if (pargen_to_xml(*again) != saved) fuzz::broken("saving the read-back document changes it");
    }
    fuzz::put_only_document(ParGen_File_Name, text);
    fuzz::build_and_decode();
    return 0;
}
