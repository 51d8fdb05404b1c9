/*
 * Runs Controllo_dati, the rule check over both Modbus lists, through table-driven cases. Each
 * case edits one field of a known-good read or write rule and places it as row 2 behind a good row
 * 1. The expected result is either a pass or a RuleCheckFailure naming the list, the row, a
 * string-table entry and an optional bound. Further tests cover where each list ends and which
 * failure is reported first. They also test the IPv4 text check on its own and how
 * rule_check_message builds its text from a string table.
 */
#include "tables/modbus_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "good_modbus_rules.h"

using namespace quorvel;
using test::good_read;
using test::good_write;

namespace {

// Entry 0 means the rule must pass. Any other value is the string-table entry the failure must
// carry, with bound set only for messages that end in a limit, e.g. 125 for a register NPoint.
struct Expect {
    int entry;  // 0: passes
    std::optional<int> bound = std::nullopt;
};

// change edits the rule that run takes by value, so one case's edits never reach the next case.
struct ReadCase {
    const char* what;
    std::function<void(ModbusReadRule&)> change;
    Expect expect;
};

struct WriteCase {
    const char* what;
    std::function<void(ModbusWriteRule&)> change;
    Expect expect;
};

// Runs the rule as row 2 of its list behind a valid row 1.
template <class Rule>
std::optional<RuleCheckFailure> check_as_row_2(const Rule& rule) {
    // Only the list under test is filled and the other stays empty, so any failure can only come
    // from this list.
    ModbusRules rules;
    // if constexpr picks the branch at compile time, which lets one template assign to Read or
    // Write depending on the rule type.
    if constexpr (std::is_same_v<Rule, ModbusReadRule>)
        rules.Read = {good_read(), rule};
    else
        rules.Write = {good_write(), rule};
    return Controllo_dati(rules);
}

template <class Case, class Rule>
void run(const Case& c, Rule rule, bool write) {
    c.change(rule);
    const auto failure = check_as_row_2(rule);
    if (c.expect.entry == 0) {
        // The streamed text is only evaluated when the expectation fails, that is when failure
        // holds a value, so dereferencing it there is defined.
        EXPECT_FALSE(failure) << c.what << ": entry " << failure->entry;
        return;
    }
    ASSERT_TRUE(failure) << c.what;
    // Row is 2 because the edited rule sits behind good row 1, and write tells the write list from
    // the read list.
    EXPECT_EQ(*failure, (RuleCheckFailure{write, 2, c.expect.entry, c.expect.bound})) << c.what;
}

}  // namespace

TEST(ModbusCheck, ReadRulesAtEveryBound) {
    using R = ModbusReadRule;
    // Each bound is tried in pairs, the last value that passes and the first that fails: slave 1
    // and 247 pass, 0 and 248 fail.
    const ReadCase cases[] = {
        {"valid", [](R&) {}, {0}},
        {"IP 192.168.1.256", [](R& r) { r.IP_Address = "192.168.1.256"; }, {2339}},
        {"IP 192.168.1.", [](R& r) { r.IP_Address = "192.168.1."; }, {2339}},
        {"IP with a blank", [](R& r) { r.IP_Address = " 192.168.1.2"; }, {2339}},
        {"port 65535", [](R& r) { r.Port = "65535"; }, {0}},
        {"port 0", [](R& r) { r.Port = "0"; }, {0}},
        {"port 65536", [](R& r) { r.Port = "65536"; }, {2340}},
        {"port empty", [](R& r) { r.Port = ""; }, {2340}},
        {"slave 0", [](R& r) { r.Slave_ID = "0"; }, {2341}},
        {"slave 1", [](R& r) { r.Slave_ID = "1"; }, {0}},
        {"slave 247", [](R& r) { r.Slave_ID = "247"; }, {0}},
        {"slave 248", [](R& r) { r.Slave_ID = "248"; }, {2341}},
        {"type empty", [](R& r) { r.Type = ""; }, {2342}},
        {"address 65535", [](R& r) { r.Address = "65535"; }, {0}},
        {"address -1", [](R& r) { r.Address = "-1"; }, {2343}},
        {"address 65536", [](R& r) { r.Address = "65536"; }, {2343}},
        {"register NPoint 125", [](R& r) { r.NPoint = "125"; }, {0}},
        {"register NPoint 126", [](R& r) { r.NPoint = "126"; }, {2344, 125}},
        {"register NPoint 0", [](R& r) { r.NPoint = "0"; }, {2344, 125}},
        {"unknown type is refused before NPoint",
         [](R& r) {
             // Type is checked before NPoint, so an unknown type reports 2342 and the NPoint bound
             // is never reached.
             r.Type = "Bogus";
             r.NPoint = "126";
         },
         {2342}},
        {"type trimmed, any case", [](R& r) { r.Type = " coil STATUS "; }, {0}},
        {"input status NPoint 2000",
         [](R& r) {
             r.Type = "Input Status";
             r.NPoint = "2000";
         },
         {0}},
        {"input status NPoint 2001",
         [](R& r) {
             r.Type = "Input Status";
             r.NPoint = "2001";
         },
         {2344, 2000}},
        {"coil status in small letters is a bit rule",
         [](R& r) {
             // Type is matched after trimming and without regard to case, so this counts as Coil
             // Status and takes the 2000 bit limit, not the 125 register limit.
             r.Type = " coil status ";
             r.NPoint = "2000";
         },
         {0}},
        {"poll time 0", [](R& r) { r.PollTime = "0"; }, {2399}},
        {"poll time 1", [](R& r) { r.PollTime = "1"; }, {0}},
        {"poll time 100000000", [](R& r) { r.PollTime = "100000000"; }, {0}},
        {"poll time 100000001", [](R& r) { r.PollTime = "100000001"; }, {2399}},
        {"max error 100000000", [](R& r) { r.MaxError = "100000000"; }, {0}},
        {"max error -1", [](R& r) { r.MaxError = "-1"; }, {2346}},
        {"position 1500", [](R& r) { r.Position = "1500"; }, {2347, 1499}},
        {"position x", [](R& r) { r.Position = "x"; }, {2347, 1499}},
        {"register at 1498", [](R& r) { r.Position = "1498"; }, {0}},
        {"register at 1499", [](R& r) { r.Position = "1499"; }, {2349}},
        {"register 125 at 1250",
         [](R& r) {
             // 125 registers take 250 bytes, so from 1250 they end at byte 1499, the last byte of
             // the area, and the rule passes.
             r.NPoint = "125";
             r.Position = "1250";
         },
         {0}},
        {"register 125 at 1251",
         [](R& r) {
             // From 1251 the same 250 bytes would end at 1500, one past the area, which gives 2349
             // without a bound.
             r.NPoint = "125";
             r.Position = "1251";
         },
         {2349}},
        {"coil at 1499 bit 7, 1 point",
         [](R& r) {
             r.Type = "Coil Status";
             // One point at byte 1499 bit 7 is the very last bit of the area.
             r.Position = "1499";
             r.Bit = "7";
         },
         {0}},
        {"coil at 1499 bit 7, 2 points",
         [](R& r) {
             // A second point would be bit 8 counted from byte 1499, which lies in byte 1500.
             r.Type = "Coil Status";
             r.Position = "1499";
             r.Bit = "7";
             r.NPoint = "2";
         },
         {2349}},
        {"bit rule with empty start bit",
         [](R& r) {
             // The start bit is required only for bit types; the register case further down passes
             // with an empty Bit.
             r.Type = "Input Status";
             r.Bit = "";
         },
         {2348}},
        {"start bit 9 counts as 9",
         [](R& r) {
             // A start bit above 7 is counted on rather than refused: bit 9 from byte 1498 falls
             // in byte 1499, still inside the area.
             r.Type = "Input Status";
             r.Bit = "9";
             r.Position = "1498";
         },
         {0}},
        {"start bit 9 reaching past the end",
         [](R& r) {
             // Counted from 1499, bit 9 falls in byte 1500, past the end.
             r.Type = "Input Status";
             r.Bit = "9";
             r.Position = "1499";
         },
         {2349}},
        {"start bit not a number counts as 0",
         [](R& r) {
             // A Bit that is not a number is read as 0, so eight points cover bits 0 to 7 of byte
             // 1499 exactly.
             r.Type = "Input Status";
             r.Bit = "x";
             r.Position = "1499";
             r.NPoint = "8";
         },
         {0}},
        {"huge start bit does not overflow",
         [](R& r) {
             // With the largest int as start bit the rule must still fail; a sum that wrapped
             // round could otherwise land inside the area.
             r.Type = "Input Status";
             r.Bit = "2147483647";
         },
         {2349}},
        {"register rule ignores an empty start bit", [](R& r) { r.Bit = ""; }, {0}},
        {"disabled rule is not checked",
         [](R& r) {
             // With Enable N the bad Port is never looked at.
             r.Enable = "N";
             r.Port = "abc";
         },
         {0}},
        {"empty Enable is disabled",
         [](R& r) {
             // An empty Enable also disables the rule.
             r.Enable = "";
             r.Port = "abc";
         },
         {0}},
        // Mended: the image compiler takes these as enabled, so they are checked.
        {"Enable y is checked",
         [](R& r) {
             // Enable is trimmed and read without regard to case (see rule_enabled in the document
             // tests), so y and " Y " are enabled and the bad Port is reported.
             r.Enable = "y";
             r.Port = "abc";
         },
         {2340}},
        {"Enable ' Y ' is checked",
         [](R& r) {
             r.Enable = " Y ";
             r.Port = "abc";
         },
         {2340}},
    };
    // Each case gets a fresh good_read() by value.
    for (const ReadCase& c : cases) run(c, good_read(), false);
}

TEST(ModbusCheck, WriteRulesAtEveryBound) {
    using W = ModbusWriteRule;
    // The write list has its own entries and lower NPoint limits than the read list: 123 registers
    // and 1968 coils.
    const WriteCase cases[] = {
        {"valid", [](W&) {}, {0}},
        {"IP 1.2.3.4.5", [](W& r) { r.IP_Address = "1.2.3.4.5"; }, {2350}},
        {"port -1", [](W& r) { r.Port = "-1"; }, {2351}},
        {"slave 248", [](W& r) { r.Slave_ID = "248"; }, {2352}},
        {"slave 0", [](W& r) { r.Slave_ID = "0"; }, {2352}},
        {"type empty", [](W& r) { r.Type = ""; }, {2353}},
        {"address x", [](W& r) { r.Address = "x"; }, {2354}},
        {"register NPoint 123", [](W& r) { r.NPoint = "123"; }, {0}},
        {"register NPoint 124", [](W& r) { r.NPoint = "124"; }, {2355, 123}},
        {"coil NPoint 1968",
         [](W& r) {
             r.Type = "Coil Status";
             r.NPoint = "1968";
         },
         {0}},
        {"coil NPoint 1969",
         [](W& r) {
             r.Type = "Coil Status";
             r.NPoint = "1969";
         },
         {2355, 1968}},
        {"input status is no write type",
         [](W& r) {
             // Input Status is not accepted as a write type, so the type entry is reported, not
             // the NPoint bound.
             r.Type = "Input Status";
             r.NPoint = "124";
         },
         {2353}},
        {"poll time 0", [](W& r) { r.PollTime = "0"; }, {0}},
        {"poll time -1", [](W& r) { r.PollTime = "-1"; }, {2356}},
        {"poll time 100000001", [](W& r) { r.PollTime = "100000001"; }, {2356}},
        {"max error 100000001", [](W& r) { r.MaxError = "100000001"; }, {2357}},
        {"position 1499", [](W& r) { r.Position = "1499"; }, {2360}},
        {"position 1500", [](W& r) { r.Position = "1500"; }, {2358, 1499}},
        {"register at 1498", [](W& r) { r.Position = "1498"; }, {0}},
        {"coil with empty start bit",
         [](W& r) {
             r.Type = "Coil Status";
             r.Bit = "";
         },
         {2359}},
        {"coil 16 at 1498 bit 0",
         [](W& r) {
             // 16 coils from 1498 bit 0 fill bytes 1498 and 1499, while a 17th would need byte
             // 1500; the upper-case type still counts as a bit type.
             r.Type = "COIL STATUS";
             r.NPoint = "16";
             r.Position = "1498";
         },
         {0}},
        {"coil 17 at 1498 bit 0",
         [](W& r) {
             r.Type = "COIL STATUS";
             r.NPoint = "17";
             r.Position = "1498";
         },
         {2360}},
        {"Enable y is checked",
         [](W& r) {
             // Enable y enables a write rule too, so its Slave_ID 0 is refused.
             r.Enable = "y";
             r.Slave_ID = "0";
         },
         {2352}},
    };
    for (const WriteCase& c : cases) run(c, good_write(), true);
}

TEST(ModbusCheck, ChecksStopAtTheFirstRuleWithoutAddressAndReadRulesComeFirst) {
    ModbusRules rules;
    // The default rule at index 2 has no address and ends the read list, so the rules after it are
    // never checked.
    rules.Read = {good_read(), good_read(), ModbusReadRule{}, good_read(), good_read()};
    rules.Read[4].Port = "bad";  // below the gap: never checked
    rules.Write = {good_write(), good_write()};
    // All checked rules are good, so the result is empty.
    EXPECT_FALSE(Controllo_dati(rules));

    rules.Write[1].Port = "bad";
    // Read rules are checked first; while they all pass, the write failure on row 2 is reported.
    EXPECT_EQ(*Controllo_dati(rules), (RuleCheckFailure{true, 2, 2351, std::nullopt}));
    rules.Read[1].Slave_ID = "bad";
    rules.Read[1].Port = "bad";  // the earlier check in the same rule wins
    // A read failure now wins over the write one, and within the rule the Port check comes before
    // the Slave_ID check.
    EXPECT_EQ(*Controllo_dati(rules), (RuleCheckFailure{false, 2, 2340, std::nullopt}));
    // A blank address also ends the list.
    rules.Read[1].IP_Address = " ";
    // A blank-only address also ends the list, so read row 2 and its faults drop out and the write
    // failure shows again.
    EXPECT_EQ(*Controllo_dati(rules), (RuleCheckFailure{true, 2, 2351, std::nullopt}));

    // Full lists end after row 512.
    ModbusRules full;
    // Only the first 512 rules are checked; the bad one is the 513th.
    full.Read.assign(513, good_read());
    full.Read[512].Port = "bad";
    EXPECT_FALSE(Controllo_dati(full));
}

TEST(ModbusCheck, AddressTestAsTheEditorDefinesIt) {
    struct Case {
        const char* text;
        bool invalid;
    } cases[] = {
        {"10.0.0.1", false},        {"0.0.0.0", false},   {"255.255.255.255", false}, {"192.168.1.256", true},
        {"192.168.1", true},        {"192.168.1.", true}, {"1.2.3.4.5", true},        {"", true},
        {"1..2.3", true},           {" 1.2.3.4", true},   {"1.2.3.4 ", true},         {"1.2.3.-1", true},
        {"01.002.3.4", false},      {"a.b.c.d", true},    {"1.2.3.+4", true},         {"....", true},
        {"1.2.3.4294967297", true},
    };
    // Check_IP_Address returns true for an invalid text. Valid means four dot-separated decimal
    // fields from 0 to 255, leading zeros allowed, with no blanks or signs; a field as large as
    // 4294967297 is refused.
    for (const Case& c : cases) EXPECT_EQ(Check_IP_Address(c.text), c.invalid) << '"' << c.text << '"';
}

TEST(ModbusCheck, MessageIsRowTextAndBoundFromTheTableOfTheMoment) {
    StringTable table;
    // The message is entry 2338, then the row number, the failure's entry and the bound when set.
    // Every part is looked up in the table at call time, so changing entry 2338 changes the next
    // message.
    table.build_defaults();
    table.set(2338, "Error row ");
    table.set(2344, "!! [Modbus Read] NPoint must be between 1 and ");
    table.set(2349, "!! [Modbus Read] Too many bytes to save starting from the Position indicate");
    EXPECT_EQ(rule_check_message(table, {false, 2, 2344, 125}),
              "Error row 2!! [Modbus Read] NPoint must be between 1 and 125");
    EXPECT_EQ(rule_check_message(table, {false, 7, 2349, std::nullopt}),
              "Error row 7!! [Modbus Read] Too many bytes to save starting from the Position indicate");
    table.set(2338, "Fehler Zeile ");
    EXPECT_EQ(rule_check_message(table, {false, 2, 2344, 125}),
              "Fehler Zeile 2!! [Modbus Read] NPoint must be between 1 and 125");
}
