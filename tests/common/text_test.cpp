/*
 * Table-driven checks of the text helpers. They cover splitting a dotted IP address, strict
 * decimal and hex number readers at 32 and 64 bits, trimming, finding the first byte that breaks
 * UTF-8 or XML text, quoting values for messages, JSON string escaping, and predicting how the
 * device alters a typed text. Each case pairs an input with its expected result and is checked in
 * a loop that names the input on failure.
 */
#include <gtest/gtest.h>

#include <array>

#include "common/text.h"

using namespace quorvel;

TEST(SplitIpAddress, Cases) {
    struct Case {
        const char* text;
        bool ok;
        std::array<const char*, 4> octets;  // checked only when ok
    };
    // Blanks around each part are trimmed, and leading zeros stay as typed ("002" stays "002").
    // Three parts, five parts, an empty part, a value above 255, a minus sign or letters all fail.
    const Case cases[] = {
        {"192.168.2.205", true, {"192", "168", "2", "205"}},
        {" 10 . 0 . 0 . 1 ", true, {"10", "0", "0", "1"}},
        {"192.168.002.1", true, {"192", "168", "002", "1"}},
        {"0.0.0.0", true, {"0", "0", "0", "0"}},
        {"255.255.255.255", true, {"255", "255", "255", "255"}},
        {"192.168.2", false, {}},
        {"1.2.3.4.5", false, {}},
        {"256.1.1.1", false, {}},
        {"1..2.3", false, {}},
        {"", false, {}},
        {"-1.0.0.0", false, {}},
        {"a.b.c.d", false, {}},
    };
    for (const auto& c : cases) {
        IpOctets o;
        EXPECT_EQ(Split_IP_Address(c.text, o), c.ok) << c.text;
        if (c.ok) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(o.octet[i], c.octets[i]) << c.text;
        }
    }
}

TEST(SplitIpAddress, FourthPartKeepsFurtherDots) {
    // The split stops at the third dot, so even on failure the fourth part holds the rest of the
    // text, "4.5", which then fails as an octet.
    IpOctets o;
    EXPECT_FALSE(Split_IP_Address("1.2.3.4.5", o));
    EXPECT_EQ(o.octet[3], "4.5");
}

TEST(WholeNumber, AcceptsOnlyOptionalMinusAndDigits) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // An optional single minus followed by digits is the whole syntax. Blanks, a plus sign, a
    // decimal point, a hex prefix, an exponent and non-ASCII digits are refused. Any number of
    // leading zeros is allowed, "-0" is 0, and the range is exactly int32, so "2147483648" and
    // "-2147483649" fail.
    const Case cases[] = {
        {"0", 0},          {"0192", 192},    {"-1", -1},   {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},          {"2147483648", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt},
        {"--1", std::nullopt}, {"١", std::nullopt}, {"-0", 0}, {"000000000000000000000042", 42},
        {"99999999999999999999", std::nullopt}, {"-2147483649", std::nullopt}, {"2147483647x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.value) << '"' << c.text << '"';
    // When the text does not parse, the fallback is returned.
    EXPECT_EQ(whole_number_or("abc", -1), -1);
}

// The wider readers keep the syntax and differ only in range (and the unsigned
// one in the sign): option values, simulator arguments and counted names are
// read with them.
TEST(WholeNumber, HexDigitsAloneEitherCaseUpToSixtyFourBits) {
    // Only bare hex digits of either case are read, with no prefix or sign. Leading zeros are
    // allowed, sixteen F's are the largest value, and a seventeenth significant digit fails.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"07800", 0x7800u}, {"aBcDeF", 0xABCDEFu}, {"FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"10000000000000000", std::nullopt}, {"", std::nullopt}, {"0x10", std::nullopt},
        {"-1", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt}, {"1g", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_hex_digits(text), value) << text;
}

TEST(WholeNumber, WiderReadersKeepTheSyntaxAndMoveOnlyTheRange) {
    constexpr auto none = std::nullopt;
    struct Case {
        const char* text;
        std::optional<std::int64_t> signed64;
        std::optional<std::uint64_t> unsigned64;
    };
    // Both 64-bit readers read each row. The signed one spans INT64_MIN to INT64_MAX. The unsigned
    // one spans 0 to UINT64_MAX and refuses any minus, even "-0". Leading zeros past twenty digits
    // still parse, so the limit falls on the value, not on the digit count.
    const Case cases[] = {
        {"0", 0, 0u},
        {"007", 7, 7u},
        {"00000000000000000000000000042", 42, 42u},
        {"2147483648", 2147483648LL, 2147483648u},
        {"9223372036854775807", INT64_MAX, 9223372036854775807u},
        {"9223372036854775808", none, 9223372036854775808u},
        {"-9223372036854775808", INT64_MIN, none},
        {"-9223372036854775809", none, none},
        {"18446744073709551615", none, UINT64_MAX},
        {"18446744073709551616", none, none},
        {"99999999999999999999999", none, none},
        {"-1", -1, none},
        {"-0", 0, none},
        {"", none, none},
        {"-", none, none},
        {"+1", none, none},
        {" 1", none, none},
        {"1 ", none, none},
        {"1\t", none, none},
        {"12x", none, none},
        {"1.5", none, none},
        {"0x10", none, none},
        {"1e3", none, none},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the input in all three expectations below.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(parse_whole_number64(c.text), c.signed64);
        EXPECT_EQ(parse_unsigned_number(c.text), c.unsigned64);
        // Where both fit 32 bits, the narrow reader agrees.
        if (c.signed64 && *c.signed64 >= INT32_MIN && *c.signed64 <= INT32_MAX)
            EXPECT_EQ(parse_whole_number(c.text), std::optional<std::int32_t>(std::int32_t(*c.signed64)));
        else
            EXPECT_EQ(parse_whole_number(c.text), std::nullopt);
    }
}

TEST(Trim, RemovesBlanksAndControlCharacters) {
    // Spaces, tabs, line ends and control bytes such as \x01 are removed from both ends only, so
    // the inner space of "a b" stays.
    EXPECT_EQ(trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(trim("   "), "");
}

TEST(Text, FirstByteThatIsNotUtf8) {
    struct Case {
        std::string text;
        std::optional<std::size_t> offset;
    } cases[] = {
        {"plain", std::nullopt},
        {"\xc3\xa4\xe4\xb8\x80\xf0\x9f\x98\x80", std::nullopt},  // ä, 一, an emoji
        {"a\xc0\x80", 1},                                         // overlong 0
        {"ab\xed\xa0\x80", 2},                                    // a surrogate half
        {"\xf4\x90\x80\x80", 0},                                  // above U+10FFFF
        {"abc\xe4\xb8", 3},                                       // cut short
        {"x\x80", 1},                                             // a lone continuation byte
        {"\xfd", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(invalid_utf8_offset(c.text), c.offset) << c.text;
    // Tab, CR and LF are allowed in XML text. Other control bytes and U+FFFF are flagged at their
    // first byte, which is 1 here, after the "a".
    EXPECT_EQ(not_xml_text_offset("a\tb\r\nc"), std::nullopt);
    EXPECT_EQ(not_xml_text_offset("ab\x1f"), 2u);
    EXPECT_EQ(not_xml_text_offset("a\xef\xbf\xbf"), 1u);  // U+FFFF
}

TEST(Text, QuotedValuesStayShort) {
    // The value is wrapped in double quotes. A control byte, or a byte that is not UTF-8, is shown
    // as \x with two upper-case hex digits.
    EXPECT_EQ(quote_value("short"), "\"short\"");
    EXPECT_EQ(quote_value("a\x01\xff"), "\"a\\x01\\xFF\"");
    // C1 controls, separators and right-to-left overrides would break or reorder the
    // message: each of their bytes shown. Other non-ASCII text stays as it is.
    EXPECT_EQ(quote_value("a\xc2\x85" "b\xe2\x80\xae" "c\xe2\x80\xa8" "\xc3\xa4"),
              "\"a\\xC2\\x85b\\xE2\\x80\\xAEc\\xE2\\x80\\xA8\xc3\xa4\"");
    // Past the limit the text is cut to 40 characters, followed by "..." and the full count, so
    // 100 x's give 40 x's and "(100 characters)".
    EXPECT_EQ(quote_value(std::string(100, 'x')), "\"" + std::string(40, 'x') + "...\" (100 characters)");
    // Cut between characters, never inside one.
    std::string wide;
    for (int i = 0; i < 50; ++i) wide += "\xc3\xa4";
    // The limit counts characters, not bytes: 50 two-byte letters are cut after 40 letters, which
    // is 80 bytes.
    EXPECT_EQ(quote_value(wide), "\"" + wide.substr(0, 80) + "...\" (50 characters)");
}

TEST(Text, JsonStringsAreValidJsonInUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\tb\nc\rd\x01", "\"a\\tb\\nc\\rd\\u0001\""},
        {"Druck \xc3\xbc" "ber", "\"Druck \xc3\xbc" "ber\""},  // UTF-8 stays as it is
        {"bad \xff\xc3", "\"bad \\ufffd\\ufffd\""},            // not UTF-8: U+FFFD each byte
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(json_string(in), out) << in;
}

// The device keeps one byte per UTF-16 code unit: what it will show of a typed text.
TEST(Text, TextsTheDeviceShowsOtherwiseAreNamed) {
    // The result is the text as the device would show it, given only when that differs from what
    // was typed. ASCII, Latin-1 letters and empty text give nullopt.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Plant 1", std::nullopt},
        {"M\xc3\xbcller", std::nullopt},                        // Latin-1 goes as typed
        {"\xc5\x81\xc3\xb3""d\xc5\xba", "A\xc3\xb3""dz"},      // "Łódź" shows as "Aódz"
        {"\xe2\x82\xac", "\xc2\xac"},                          // "€" as 0xAC, "¬"
        {"", std::nullopt},
    };
    for (const auto& [typed, shown] : cases) EXPECT_EQ(text_altered_on_device(typed), shown) << typed;
}
