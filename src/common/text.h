#pragma once
// Text, number and address helpers shared by the checks, the documents and the
// image compiler.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Removes leading and trailing blanks and control characters (every byte <= 0x20),
// as the documents' and language files' trimming rules mean "blank".
std::string_view trim_view(std::string_view s);
std::string trim(std::string_view s);

// The one text-to-integer conversion of the system. Accepted: an optional '-'
// followed by one or more decimal digits (leading zeros are decimal), nothing
// else (no blanks, no '+', no hexadecimal, no exponent), within the 32-bit
// signed range. Everything else is "not a whole number" and gives nullopt.
std::optional<std::int32_t> parse_whole_number(std::string_view text);

// The same syntax within the 64-bit signed range (a Poll Time or Max Error may
// pass 2^31, a simulator option 2^40).
std::optional<std::int64_t> parse_whole_number64(std::string_view text);

// The same syntax without the sign, within the 64-bit unsigned range: a count
// or size a peer sends, or the digits a name ends in.
std::optional<std::uint64_t> parse_unsigned_number(std::string_view text);

// Hexadecimal digits alone (no "0x", sign or blank), either case, within the
// 64-bit unsigned range: an address in a job file or a region's file name.
std::optional<std::uint64_t> parse_hex_digits(std::string_view text);

// parse_whole_number, or `fallback` when the text is not a whole number
// (the data checks use -1, so such a text fails every range that starts at 0).
std::int32_t whole_number_or(std::string_view text, std::int32_t fallback);

// ASCII upper-casing (document flags and the version answer are ASCII).
std::string to_upper_ascii(std::string_view s);
bool equals_ignore_case_ascii(std::string_view a, std::string_view b);

struct IpOctets {
    std::string octet[4];
};

// Cuts a dotted-quad address text into its four octet texts (trimmed, not
// re-formatted: "002" stays "002"). True when all four are integers in 0..255.
// On an early false only the octets cut so far are set.
bool Split_IP_Address(std::string_view Address_Text, IpOctets& out);

// A dotted IPv4 address as four decimal octets 0..255 (leading zeros are
// decimal, not octal). Nothing else is accepted: no host names, so no name
// look-up is ever sent, and no blanks. The echo check and the updater both
// read the device address with it, so an address one accepts the other reaches.
std::optional<std::array<std::uint8_t, 4>> parse_dotted_ipv4(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at byte `i` (which
// must be inside `s`), or 0 when none does: a stray or cut-short sequence, an
// overlong form, a surrogate or anything above U+10FFFF. The one decoder of the
// system; on success `code` (when given) receives the code point.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* code = nullptr);

// The offset of the first byte that is not part of well-formed UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF), or nullopt.
std::optional<std::size_t> invalid_utf8_offset(std::string_view text);

// The offset of the first byte an XML 1.0 document cannot hold as text (a
// control character other than tab, line feed and carriage return, U+FFFE,
// U+FFFF, or anything that is not UTF-8), or nullopt.
std::optional<std::size_t> not_xml_text_offset(std::string_view text);

// A value as messages quote it: in double quotes, control characters and
// bytes that are not UTF-8 shown as \xNN, and a long value cut after its
// first few dozen characters with its length said, so that a hostile value
// cannot turn a message into megabytes.
std::string quote_value(std::string_view value);

// Appends `s` as a JSON string (RFC 8259): quotes, backslash and control
// characters escaped; a byte that is not part of well-formed UTF-8 becomes
// U+FFFD, so the output is always valid JSON in UTF-8.
void append_json_string(std::string& out, std::string_view s);
std::string json_string(std::string_view s);

// Texts go to the device one byte per UTF-16 code unit, its low 8 bits.
// `max_units` cuts the text after that many code units.
std::string to_device_text(std::string_view utf8, std::size_t max_units = std::string::npos);
// Device bytes back to UTF-8 for display (each byte read as Latin-1).
std::string device_text_to_utf8(std::string_view device_bytes);
// What the device will show of a text typed as `utf8`, when that is not what was
// typed ("Łódź" shows as "Aódz"); nothing when it goes as typed.
std::optional<std::string> text_altered_on_device(std::string_view utf8);

}  // namespace quorvel
