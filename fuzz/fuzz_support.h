#pragma once
// Shared by the harnesses: a scratch project folder per process, and the
// properties every built image must have.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "i18n/string_table.h"
#include "image/image_compiler.h"
#include "image/image_decoder.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

namespace quorvel::fuzz {

// Stops the run with a reason; libFuzzer keeps the input as a crash.
[[noreturn]] inline void broken(const char* property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// The built-in English texts, for harnesses that render messages.
inline const StringTable& english() {
    static const StringTable table = [] {
        StringTable t;
        t.build_defaults();
        return t;
    }();
    return table;
}

inline const std::filesystem::path& scratch_project() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel_fuzz_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) broken("cannot create a scratch folder");
        std::atexit([] { std::filesystem::remove_all(scratch_project()); });
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

// Puts `text` as the one document `name` of the scratch project (the other
// two are absent, so their defaults apply).
inline void put_only_document(const char* name, std::string_view text) {
    const auto& dir = scratch_project();
    for (const char* other : {ParGen_File_Name, OPC_UA_Server_File_Name, ModbusTCPM_SetAccess_File_Name}) {
        std::error_code ec;
        std::filesystem::remove(dir / other, ec);
    }
    std::ofstream(dir / name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Builds the scratch project; a build that succeeds must give images the
// decoder reads back as consistent.
inline void build_and_decode() {
    auto images = image::Build_Images(scratch_project());
    if (!images) return;
    auto bank1 = image::decode_par_gen(images->bank1);
    if (!bank1 || !bank1->problems.empty()) broken("a built parameter block does not decode consistently");
    auto bank2 = image::decode_tables(images->bank2);
    if (!bank2 || !bank2->problems.empty()) broken("a built table image does not decode consistently");
    if (bank1->computed_checksum != images->checksum) broken("checksum differs from the compiler's");
}

}  // namespace quorvel::fuzz
