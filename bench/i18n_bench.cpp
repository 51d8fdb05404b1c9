// Cost of the language work done at start-up and at every language switch.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "common/atomic_file.h"
#include "i18n/language_file.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Starting state for every benchmark here: a table holding only the built-in defaults.
StringTable defaults() {
    StringTable t;
    t.build_defaults();
    return t;
}

// A full translation: every entry set, so every line is parsed and applied.
std::string full_language_text() {
    std::string text;
    // One line per entry from 0 to String_Table_Size - 1, each with non-ASCII text and a trailing
    // /#/ note, ended by CRLF.
    for (int n = 0; n < String_Table_Size; ++n)
        text += "STR" + std::to_string(n) + " = \xC2\xB6Testo tradotto numero " + std::to_string(n) +
                " \xC2\xB6 /#/ nota\r\n";
    return text;
}

// The UTF-8 BOM makes decode_language_bytes read the input as UTF-8; the result is re-encoded as
// UTF-16 LE behind its own BOM, low byte first.
std::string as_utf16le(const std::string& ascii_or_latin1_utf8) {
    auto decoded = decode_language_bytes("\xEF\xBB\xBF" + ascii_or_latin1_utf8);
    std::string out = "\xFF\xFE";
    // Only U+0000..U+00FF occur here, so each UTF-8 sequence maps to one unit.
    const std::string& s = *decoded;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned u = static_cast<unsigned char>(s[i]);
        // A two-byte sequence folds into one code unit, e.g. lead 0xC3 and continuation 0xA8 give
        // (0x03 << 6) | 0x28 = 0xE8, written as bytes E8 00.
        if (u >= 0xC0) u = ((u & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

void BM_BuildDefaults(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(defaults());
}
BENCHMARK(BM_BuildDefaults);

void BM_LanguageTemplate(benchmark::State& state) {
    const StringTable table = defaults();
    for (auto _ : state) benchmark::DoNotOptimize(language_template(table));
}
BENCHMARK(BM_LanguageTemplate);

void BM_ApplyFullTranslation(benchmark::State& state) {
    const std::string text = full_language_text();
    StringTable table = defaults();
    // The table is not reset between iterations, so from the second pass on each line replaces a
    // value set by the pass before.
    for (auto _ : state) apply_language_text(table, text);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ApplyFullTranslation);

// The whole language switch: defaults, read, decode (UTF-16 LE), apply.
void BM_LoadLanguageUtf16File(benchmark::State& state) {
    // The directory name carries the process id, so concurrent runs do not share a file.
    const fs::path dir = fs::temp_directory_path() / ("quorvel-i18n-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string bytes = as_utf16le(full_language_text());
    // If the write fails, the skip stops the loop below from running.
    if (!write_file_atomic(dir / "Italiano.lng", bytes).ok()) state.SkipWithError("cannot write file");
    StringTable table;
    for (auto _ : state) {
        // A fresh name each iteration, so every load starts from the same argument.
        std::string name = "Italiano";
        benchmark::DoNotOptimize(load_language(table, name, dir).ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    // The directory is removed only after the loop and byte count are done.
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadLanguageUtf16File);

}  // namespace

BENCHMARK_MAIN();
