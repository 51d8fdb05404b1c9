#include "common/text.h"

#include <charconv>

namespace quorvel {

std::string_view trim_view(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

std::optional<std::int32_t> parse_whole_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t digits_from = text[0] == '-' ? 1 : 0;
    if (digits_from == text.size()) return std::nullopt;
    for (std::size_t i = digits_from; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int32_t whole_number_or(std::string_view text, std::int32_t fallback) {
    return parse_whole_number(text).value_or(fallback);
}

std::string to_upper_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool equals_ignore_case_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && to_upper_ascii(a) == to_upper_ascii(b);
}

bool Split_IP_Address(std::string_view Address_Text, IpOctets& out) {
    std::string_view w = trim_view(Address_Text);
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = w.find('.');
        if (dot == std::string_view::npos) return false;
        out.octet[i] = trim(w.substr(0, dot));
        w = trim_view(w.substr(dot + 1));
    }
    // The fourth part is whatever follows, further dots included.
    out.octet[3] = std::string(w);
    bool all_octets = true;
    for (const auto& o : out.octet) {
        const std::int32_t v = whole_number_or(o, 1000);
        all_octets = all_octets && v >= 0 && v <= 255;
    }
    return all_octets;
}

}  // namespace quorvel
