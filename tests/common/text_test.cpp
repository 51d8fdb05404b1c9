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
    IpOctets o;
    EXPECT_FALSE(Split_IP_Address("1.2.3.4.5", o));
    EXPECT_EQ(o.octet[3], "4.5");
}

TEST(WholeNumber, AcceptsOnlyOptionalMinusAndDigits) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},          {"0192", 192},    {"-1", -1},   {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},          {"2147483648", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt},
        {"--1", std::nullopt}, {"١", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(whole_number_or("abc", -1), -1);
}

TEST(Trim, RemovesBlanksAndControlCharacters) {
    EXPECT_EQ(trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(trim("   "), "");
}
