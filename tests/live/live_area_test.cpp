// The input area's layout without a slave: placement of registers and bits,
// and the decoding of each variable type.
#include <gtest/gtest.h>

#include <vector>

#include "i18n/string_table.h"
#include "live/live_area.h"
#include "live/live_poller.h"

using namespace quorvel;
using namespace quorvel::live;

namespace {

// Copies n bytes of the area starting at index from; the caller keeps from + n within a.bytes,
// since the iterators are not checked.
std::vector<std::uint8_t> bytes_at(const DataArea& a, std::size_t from, std::size_t n) {
    return {a.bytes.begin() + static_cast<long>(from), a.bytes.begin() + static_cast<long>(from + n)};
}

}  // namespace

// Places three registers at byte 10 under each pair of swap flags. Without flags each register
// goes low byte first, so 0x1122 gives 22 11. swap puts the high byte first. swap_word exchanges
// the first and second register, and the third, having no partner, keeps its place.
TEST(LiveArea, RegistersWithEachSwapCombination) {
    struct Case {
        bool swap, swap_word;
        std::vector<std::uint8_t> expected;
    };
    const std::vector<std::uint16_t> regs = {0x1122, 0x3344, 0x5566};
    const Case cases[] = {
        {false, false, {0x22, 0x11, 0x44, 0x33, 0x66, 0x55}},  // low byte first
        {true, false, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},   // high byte first
        {false, true, {0x44, 0x33, 0x22, 0x11, 0x66, 0x55}},   // pair exchanged, odd last stays
        {true, true, {0x33, 0x44, 0x11, 0x22, 0x55, 0x66}},
    };
    for (const auto& c : cases) {
        DataArea a;
        place_registers(a, 10, regs, c.swap, c.swap_word);
        EXPECT_EQ(bytes_at(a, 10, 6), c.expected) << c.swap << c.swap_word;
        // The written marks must cover exactly bytes 10 to 15, so neither byte 9 nor byte 16 is
        // marked.
        EXPECT_FALSE(a.written[9]);
        EXPECT_TRUE(a.written[15]);
        EXPECT_FALSE(a.written[16]);
        // A write rule takes back exactly what a read rule put there.
        EXPECT_EQ(take_registers(a, 10, 3, c.swap, c.swap_word), regs);
    }
}

// Ten points start at bit 5 of byte 20. Points 0 to 2 are 1, 0, 1 in bits 5 to 7, which gives
// 0xA0. Points 3 to 9 are 1, 0, 0, 1, 1, 1, 0 in bits 0 to 6, which gives 0x39. The bits set
// beforehand must survive in both bytes.
TEST(LiveArea, BitsFromStartBitAcrossAByteKeepTheirNeighbours) {
    DataArea a;
    a.bytes[20] = 0x1F;  // bits 0..4 belong to someone else
    a.bytes[21] = 0x80;  // bit 7 too
    const std::vector<std::uint8_t> bits = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
    place_bits(a, 20, 5, bits);
    EXPECT_EQ(a.bytes[20], 0x1F | 0xA0);  // points 0..2 in bits 5..7
    EXPECT_EQ(a.bytes[21], 0x80 | 0x39);  // points 3..9 in bits 0..6
    EXPECT_EQ(take_bits(a, 20, 5, 10), bits);
}

// Two registers are placed from kAreaSize - 2: the first fills the last two bytes, the second has
// no room, and the vector must not grow to take it.
TEST(LiveArea, NothingIsWrittenPastTheArea) {
    DataArea a;
    const std::vector<std::uint16_t> regs = {0xAAAA, 0xBBBB};
    place_registers(a, kAreaSize - 2, regs, false, false);
    EXPECT_EQ(a.bytes.size(), kAreaSize);
    EXPECT_EQ(a.bytes[kAreaSize - 1], 0xAA);
}

// An Int32 at byte 10 needs all four bytes 10 to 13 marked written, and one register marks only 10
// and 11. Moved to kAreaSize - 2, its bytes pass the end and it reports OutsideArea rather than
// NoData. The ten-byte String from kAreaSize - 4 is refused the same way.
TEST(LiveArea, VariableNeedsEveryByteWrittenAndInside) {
    DataArea a;
    LiveVariable v{1, "v", "Int32", 5, 10, 4};
    EXPECT_EQ(decode_variable(a, v).state, ValueState::NoData);
    const std::vector<std::uint16_t> one = {7};
    place_registers(a, 10, one, false, false);
    EXPECT_EQ(decode_variable(a, v).state, ValueState::NoData);  // half written
    v.position = static_cast<std::uint16_t>(kAreaSize - 2);
    EXPECT_EQ(decode_variable(a, v).state, ValueState::OutsideArea);
    LiveVariable s{2, "s", "String", 11, static_cast<std::uint16_t>(kAreaSize - 4), 10};
    EXPECT_EQ(decode_variable(a, s).state, ValueState::OutsideArea);
}

// Codes 2 and 11 have names and 7 has none, giving an empty string; describe_error builds its text
// from the default string table, the code and that name.
TEST(LiveArea, ExceptionNames) {
    EXPECT_STREQ(exception_name(2), "ILLEGAL DATA ADDRESS");
    EXPECT_STREQ(exception_name(11), "GATEWAY TARGET DEVICE FAILED TO RESPOND");
    EXPECT_STREQ(exception_name(7), "");
    StringTable t;
    t.build_defaults();
    EXPECT_EQ(describe_error(t, {ErrorKind::Exception, 2, {}}), "Exception 2 ILLEGAL DATA ADDRESS");
}

// Rows are numbered from 1. Row 1 is disabled by N. Row 2 is accepted although its Enable is
// padded and lowercase and its Type is lowercase. Row 3's Input Status becomes function code 2.
// Row 4 keeps its place with a problem text. The empty row 5 ends the list, so row 6 is never
// taken.
TEST(LiveSetup, TakesRulesAsTheImageCompilerDoes) {
    StringTable t;
    t.build_defaults();
    ModbusRules rules;
    auto read = [](std::string enable, std::string type, std::string swap) {
        ModbusReadRule r;
        r.Enable = enable;
        r.IP_Address = "127.0.0.1";
        r.Port = "1502";
        r.Slave_ID = "3";
        r.Type = type;
        r.Address = "10";
        r.NPoint = "2";
        r.PollTime = "100";
        r.MaxError = "0";
        r.Position = "0";
        r.Bit = "0";
        r.Swap = swap;
        r.SwapWord = "y";
        return r;
    };
    rules.Read = {read("N", "Holding Register", "Y"), read(" y ", "holding register", "y"),
                  read("Y", "Input Status", "Y"), read("Y", "Holding Register", "Y")};
    rules.Read[3].NPoint = "126";  // refused by the data check
    ModbusReadRule gap;            // ends the list
    rules.Read.push_back(gap);
    rules.Read.push_back(read("Y", "Coil Status", "N"));
    ModbusWriteRule w;
    w.IP_Address = "127.0.0.1";
    w.Port = "502";
    w.Slave_ID = "1";
    w.Type = "Coil Status";
    w.Address = "0";
    w.NPoint = "1";
    w.PollTime = "0";
    w.MaxError = "0";
    w.Position = "0";
    w.Bit = "0";
    w.Swap = "y";
    rules.Write = {w};

    const LiveSetup s = make_setup(rules, {}, t);
    ASSERT_EQ(s.read.size(), 3u);
    EXPECT_EQ(s.read[0].row, 2);
    EXPECT_EQ(s.read[0].function_code, 3);
    EXPECT_FALSE(s.read[0].swap);  // read rules take Swap only as "Y"
    EXPECT_TRUE(s.read[0].swap_word);
    EXPECT_EQ(s.read[0].port, 1502);
    EXPECT_EQ(s.read[0].slave_id, 3);
    EXPECT_EQ(s.read[1].function_code, 2);
    EXPECT_TRUE(s.read[1].problem.empty());
    EXPECT_EQ(s.read[2].row, 4);
    EXPECT_EQ(s.read[2].problem, "Error row 4!! [Modbus Read] NPoint must be between 1 and 125");
    ASSERT_EQ(s.write.size(), 1u);
    EXPECT_EQ(s.write[0].function_code, 5);
    EXPECT_TRUE(s.write[0].swap);  // write rules take it in any case
}
