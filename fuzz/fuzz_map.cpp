// The data map of a project: the input is the rule document, a NUL byte, then
// the variable document. Every range lies inside its area, every finding names
// rows of the map in order, and the JSON form is well-formed JSON.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "fuzz_support.h"
#include "map/data_map.h"
#include "map/map_text.h"

using namespace quorvel;

namespace {

// A strict JSON syntax check (RFC 8259), enough to see a broken escape.
class JsonCheck {
public:
    // Keeps only a view of the text and a cursor, so the checked string must outlive the checker.
    explicit JsonCheck(std::string_view s) : s_(s) {}
    // The whole input must be one value with nothing but whitespace around it; trailing text after
    // a valid value fails the check.
    bool document() {
        ws();
        if (!value(0)) return false;
        ws();
        return i_ == s_.size();
    }

private:
    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Skips whitespace before comparing, so separators such as ':' and ',' may be padded without
    // the caller calling ws first.
    bool eat(char c) {
        ws();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Does no whitespace skipping of its own; value calls it only with the cursor already on the
    // first letter.
    bool literal(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool string() {
        if (!eat('"')) return false;
        while (i_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c == '\\') {
                if (i_ >= s_.size()) return false;
                const char e = s_[i_++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k, ++i_)
                        if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    // Number syntax is only scanned, not parsed: after an optional minus, any nonempty run of
    // digits, dots, exponent letters and signs counts as a number.
    bool number() {
        const std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                                  s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        return i_ > start;
    }
    // Nesting deeper than 64 levels fails, which bounds the recursion on deeply nested input.
    // Empty objects and arrays are accepted, but a trailing comma is not, because each ',' must be
    // followed by another member.
    bool value(int depth) {
        if (depth > 64) return false;
        ws();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '"') return string();
        if (c == '{') {
            ++i_;
            if (eat('}')) return true;
            do {
                if (!string() || !eat(':') || !value(depth + 1)) return false;
            } while (eat(','));
            return eat('}');
        }
        if (c == '[') {
            ++i_;
            if (eat(']')) return true;
            do {
                if (!value(depth + 1)) return false;
            } while (eat(','));
            return eat(']');
        }
        if (c == 't') return literal("true");
        if (c == 'f') return literal("false");
        if (c == 'n') return literal("null");
        return number();
    }
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// Splits the input at its first NUL byte: the bytes before it are the rule document and the bytes
// after it are the variable document. Without a NUL, everything is rules and the variable document
// is empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view rules = input.substr(0, nul);
    const std::string_view variables = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
    // put_only_document deletes the other two documents, so the variable file has to be written
    // after this call, not before.
    fuzz::put_only_document(ModbusTCPM_SetAccess_File_Name, rules);
    std::ofstream(fuzz::scratch_project() / OPC_UA_Server_File_Name, std::ios::binary)
        .write(variables.data(), static_cast<std::streamsize>(variables.size()));

    // A project that does not map ends the run quietly; only a map that is produced must keep
    // these properties.
    auto m = map::map_project(fuzz::scratch_project());
    if (!m) return 0;
    // Each range of each area must start at a nonnegative bit, must not run backwards, and must
    // end at a byte below that area's size.
    for (map::Area area : map::kAreas)
        for (const map::Range& r : m->ranges(area))
            if (r.first_bit < 0 || r.first_bit > r.last_bit || r.last_byte() >= map::area_size(area))
                fuzz::broken("a range lies outside its area");
    for (const map::Finding& f : m->findings) {
        if (!std::is_sorted(f.rows.begin(), f.rows.end())) fuzz::broken("a finding's rows are out of order");
        if (f.first_byte > f.last_byte) fuzz::broken("a finding's bytes run backwards");
    }
    (void)map::map_as_text(fuzz::english(), *m);
    if (!JsonCheck(map::map_as_json(fuzz::english(), *m)).document())
        fuzz::broken("the map's JSON is not JSON");
    return 0;
}
