/*
 * Checks Controllo_Dati, which takes a ParGenRecord and returns 0 when every checked field passes,
 * or otherwise the string-table entry of the first failing field in a fixed rule order. Each case
 * starts from valid(), a default record with a poll time, changes one or more fields and compares
 * the returned entry. Table-driven cases cover the bounds of each field, the groups that are
 * checked only while their enable flag is set, and which failure is reported when several fields
 * are bad. Every case works on a fresh copy, except in the ordering test, where the changes build
 * up on purpose.
 */
#include "params/pargen_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quorvel;

namespace {

using R = ParGenRecord;

// Defaults plus a poll time: the smallest record that passes.
R valid() {
    // A default record fails with entry 1092, the poll-time rule, so setting NTP_Poll_Time is the
    // only change needed to get 0.
    R r;
    r.NTP_Poll_Time = "3600";
    return r;
}

// One table row: a label printed when it fails, a change applied to a fresh valid record, and the
// entry Controllo_Dati must return.
struct Case {
    const char* what;
    std::function<void(R&)> change;
    int entry;  // 0: accepted
};

}  // namespace

TEST(ParGenCheck, NewProjectFailsOnTheEmptyPollTime) {
    // The default record's empty poll time is its first and only failure.
    EXPECT_EQ(Controllo_Dati(R{}), 1092);
    EXPECT_EQ(Controllo_Dati(valid()), 0);
}

TEST(ParGenCheck, EveryRuleAtItsBounds) {
    // Ports 0 to 65535 pass except exactly 10000, which returns 1136 just as 65536, -1 and the
    // empty string do, while 9999 and 10001 on either side pass. Octets accept digits only, so
    // "0192" passes, while " 192" and "+1" fail with the entry of that octet.
    const Case cases[] = {
        {"port 0", [](R& r) { r.OPC_UA_Server_Port = "0"; }, 0},
        {"port 65535", [](R& r) { r.OPC_UA_Server_Port = "65535"; }, 0},
        {"port 9999", [](R& r) { r.OPC_UA_Server_Port = "9999"; }, 0},
        {"port 10000", [](R& r) { r.OPC_UA_Server_Port = "10000"; }, 1136},
        {"port 10001", [](R& r) { r.OPC_UA_Server_Port = "10001"; }, 0},
        {"port 65536", [](R& r) { r.OPC_UA_Server_Port = "65536"; }, 1136},
        {"port -1", [](R& r) { r.OPC_UA_Server_Port = "-1"; }, 1136},
        {"port empty", [](R& r) { r.OPC_UA_Server_Port = ""; }, 1136},
        {"time-out 100000", [](R& r) { r.Modbus_TCP_Master_TimeOut = "100000"; }, 0},
        {"time-out 100001", [](R& r) { r.Modbus_TCP_Master_TimeOut = "100001"; }, 952},
        {"time-out 0", [](R& r) { r.Modbus_TCP_Master_TimeOut = "0"; }, 0},
        {"cyclic 10000", [](R& r) { r.Modbus_TCP_Master_Cyclic = "10000"; }, 0},
        {"cyclic 10001", [](R& r) { r.Modbus_TCP_Master_Cyclic = "10001"; }, 953},
        {"cyclic -1", [](R& r) { r.Modbus_TCP_Master_Cyclic = "-1"; }, 953},
        {"poll 10000000", [](R& r) { r.NTP_Poll_Time = "10000000"; }, 0},
        {"poll 10000001", [](R& r) { r.NTP_Poll_Time = "10000001"; }, 1092},
        {"poll 0", [](R& r) { r.NTP_Poll_Time = "0"; }, 0},
        // Octets: the message of that very octet.
        {"OPC UA IP1 256", [](R& r) { r.OPC_UA_Server_IP1 = "256"; }, 922},
        {"OPC UA IP4 255", [](R& r) { r.OPC_UA_Server_IP4 = "255"; }, 0},
        {"OPC UA IP4 -1", [](R& r) { r.OPC_UA_Server_IP4 = "-1"; }, 925},
        {"OPC UA SM2 empty", [](R& r) { r.OPC_UA_Server_SM2 = ""; }, 927},
        {"OPC UA SM3 1a", [](R& r) { r.OPC_UA_Server_SM3 = "1a"; }, 928},
        {"Modbus IP2 300", [](R& r) { r.Modbus_TCP_Master_IP2 = "300"; }, 941},
        {"Modbus SM4 300", [](R& r) { r.Modbus_TCP_Master_SM4 = "300"; }, 947},
        {"Modbus SM1 0", [](R& r) { r.Modbus_TCP_Master_SM1 = "0"; }, 0},
        {"leading zeros", [](R& r) { r.Modbus_TCP_Master_IP1 = "0192"; }, 0},
        {"blank around a number", [](R& r) { r.Modbus_TCP_Master_IP1 = " 192"; }, 940},
        {"plus sign", [](R& r) { r.Modbus_TCP_Master_IP1 = "+1"; }, 940},
        // Conditional groups: skipped while their flag is off, checked when on.
        {"DNS off, junk", [](R& r) { r.Eth_Conn_Primary_DNS1 = r.Eth_Conn_Secondary_DNS4 = "x"; }, 0},
        {"DNS on, P1 256",
         [](R& r) {
             // Enabling DNS turns on the checks of all eight DNS octets; Primary DNS1 is the first
             // of them and gives 1170.
             r.Eth_Conn_Enable_DNS = true;
             r.Eth_Conn_Primary_DNS1 = "256";
         },
         1170},
        {"DNS on, S4 empty",
         [](R& r) {
             // An empty octet fails just like a value out of range; Secondary DNS4 is the last DNS
             // octet, entry 1177.
             r.Eth_Conn_Enable_DNS = true;
             r.Eth_Conn_Secondary_DNS4 = "";
         },
         1177},
        {"DNS on, S4 0",
         [](R& r) {
             // 0 is the lowest octet that passes, so the enabled group still returns 0.
             r.Eth_Conn_Enable_DNS = true;
             r.Eth_Conn_Secondary_DNS4 = "0";
         },
         0},
        {"OPC UA gateway off, 999", [](R& r) { r.OPC_UA_Server_GAT1 = "999"; }, 0},
        {"OPC UA gateway on, GAT1 999",
         [](R& r) {
             // With the gateway box on, GAT1 999 fails with 930, while the same value with the box
             // off passes.
             r.OPC_UA_Server_EN_GAT = true;
             r.OPC_UA_Server_GAT1 = "999";
         },
         930},
        {"OPC UA gateway on, GAT4 x",
         [](R& r) {
             // Non-digit text in an enabled gateway octet fails too; GAT4 gives 933, three past
             // GAT1.
             r.OPC_UA_Server_EN_GAT = true;
             r.OPC_UA_Server_GAT4 = "x";
         },
         933},
        {"Modbus gateway off, 999", [](R& r) { r.Modbus_TCP_Master_GAT3 = "999"; }, 0},
        {"Modbus gateway on, GAT3 999",
         [](R& r) {
             // The Modbus gateway works the same way: GAT3 gives 950.
             r.Modbus_TCP_Master_EN_GAT = true;
             r.Modbus_TCP_Master_GAT3 = "999";
         },
         950},
        // Not covered at all.
        {"device name, NTP server",
         [](R& r) {
             // The device name and the NTP server URL have no rule: text with percent signs and an
             // empty URL still return 0.
             r.Eth_Conn_Device_Name = "%s%n";
             r.NTP_Server_URL = "";
         },
         0},
        // Fields greyed out by cable DHCP are still checked.
        {"DHCP on, bad IP",
         [](R& r) {
             // Cable DHCP does not switch off the IP rules: IP3 256 still returns 924.
             r.Eth_Conn_DHCP_Cable = true;
             r.OPC_UA_Server_IP3 = "256";
         },
         924},
    };
    // Every case gets a fresh copy, so only its own change decides the result, and the streamed
    // label names the case that fails.
    for (const Case& c : cases) {
        R r = valid();
        c.change(r);
        EXPECT_EQ(Controllo_Dati(r), c.entry) << c.what;
    }
}

// Every rule with its own field, condition and entry, in rule order: a rule bound
// to the neighbouring octet or to a wrong entry shows at once.
TEST(ParGenCheck, EachRuleGuardsItsOwnFieldWithItsOwnEntry) {
    // A rule as data: member pointers to the checked string and to its enable flag, the highest
    // passing value, the first value above it, and the expected entry.
    struct Rule {
        std::string R::*field;
        bool R::*when;  // null: always checked
        const char* highest;
        const char* one_more;
        int entry;
    };
    // Listed in the order Controllo_Dati checks them: DNS, then OPC UA IP, mask, gateway and port,
    // then Modbus IP, mask, gateway, time-out, cyclic and poll time. Within a group the entries
    // run on by one, e.g. 922 to 933 for the twelve OPC UA octets and 940 to 953 from Modbus IP1
    // to cyclic.
    const Rule rules[] = {
        {&R::Eth_Conn_Primary_DNS1, &R::Eth_Conn_Enable_DNS, "255", "256", 1170},
        {&R::Eth_Conn_Primary_DNS2, &R::Eth_Conn_Enable_DNS, "255", "256", 1171},
        {&R::Eth_Conn_Primary_DNS3, &R::Eth_Conn_Enable_DNS, "255", "256", 1172},
        {&R::Eth_Conn_Primary_DNS4, &R::Eth_Conn_Enable_DNS, "255", "256", 1173},
        {&R::Eth_Conn_Secondary_DNS1, &R::Eth_Conn_Enable_DNS, "255", "256", 1174},
        {&R::Eth_Conn_Secondary_DNS2, &R::Eth_Conn_Enable_DNS, "255", "256", 1175},
        {&R::Eth_Conn_Secondary_DNS3, &R::Eth_Conn_Enable_DNS, "255", "256", 1176},
        {&R::Eth_Conn_Secondary_DNS4, &R::Eth_Conn_Enable_DNS, "255", "256", 1177},
        {&R::OPC_UA_Server_IP1, nullptr, "255", "256", 922},
        {&R::OPC_UA_Server_IP2, nullptr, "255", "256", 923},
        {&R::OPC_UA_Server_IP3, nullptr, "255", "256", 924},
        {&R::OPC_UA_Server_IP4, nullptr, "255", "256", 925},
        {&R::OPC_UA_Server_SM1, nullptr, "255", "256", 926},
        {&R::OPC_UA_Server_SM2, nullptr, "255", "256", 927},
        {&R::OPC_UA_Server_SM3, nullptr, "255", "256", 928},
        {&R::OPC_UA_Server_SM4, nullptr, "255", "256", 929},
        {&R::OPC_UA_Server_GAT1, &R::OPC_UA_Server_EN_GAT, "255", "256", 930},
        {&R::OPC_UA_Server_GAT2, &R::OPC_UA_Server_EN_GAT, "255", "256", 931},
        {&R::OPC_UA_Server_GAT3, &R::OPC_UA_Server_EN_GAT, "255", "256", 932},
        {&R::OPC_UA_Server_GAT4, &R::OPC_UA_Server_EN_GAT, "255", "256", 933},
        {&R::OPC_UA_Server_Port, nullptr, "65535", "65536", 1136},
        {&R::Modbus_TCP_Master_IP1, nullptr, "255", "256", 940},
        {&R::Modbus_TCP_Master_IP2, nullptr, "255", "256", 941},
        {&R::Modbus_TCP_Master_IP3, nullptr, "255", "256", 942},
        {&R::Modbus_TCP_Master_IP4, nullptr, "255", "256", 943},
        {&R::Modbus_TCP_Master_SM1, nullptr, "255", "256", 944},
        {&R::Modbus_TCP_Master_SM2, nullptr, "255", "256", 945},
        {&R::Modbus_TCP_Master_SM3, nullptr, "255", "256", 946},
        {&R::Modbus_TCP_Master_SM4, nullptr, "255", "256", 947},
        {&R::Modbus_TCP_Master_GAT1, &R::Modbus_TCP_Master_EN_GAT, "255", "256", 948},
        {&R::Modbus_TCP_Master_GAT2, &R::Modbus_TCP_Master_EN_GAT, "255", "256", 949},
        {&R::Modbus_TCP_Master_GAT3, &R::Modbus_TCP_Master_EN_GAT, "255", "256", 950},
        {&R::Modbus_TCP_Master_GAT4, &R::Modbus_TCP_Master_EN_GAT, "255", "256", 951},
        {&R::Modbus_TCP_Master_TimeOut, nullptr, "100000", "100001", 952},
        {&R::Modbus_TCP_Master_Cyclic, nullptr, "10000", "10001", 953},
        {&R::NTP_Poll_Time, nullptr, "10000000", "10000001", 1092},
    };
    for (const Rule& rule : rules) {
        R r = valid();
        // The flag is raised before the field is set, so the highest value is really checked and
        // not skipped.
        if (rule.when) r.*rule.when = true;
        // The highest value must pass, which shows the bound is inclusive: 255 for octets, 65535
        // for the port, 10000000 for the poll time.
        r.*rule.field = rule.highest;
        EXPECT_EQ(Controllo_Dati(r), 0) << rule.entry;
        // Four failing inputs per rule: one above the top, negative, empty and a trailing letter;
        // each must give this rule's own entry, which catches a rule bound to a neighbouring
        // field.
        for (const char* bad : {rule.one_more, "-1", "", "1a"}) {
            r.*rule.field = bad;
            EXPECT_EQ(Controllo_Dati(r), rule.entry) << '"' << bad << '"';
            // With the flag cleared, the same bad value must pass; the flag is then raised again,
            // so the next bad value is checked with the rule active.
            if (rule.when) {
                r.*rule.when = false;
                EXPECT_EQ(Controllo_Dati(r), 0) << rule.entry << " skipped while its box is off";
                r.*rule.when = true;
            }
        }
        // The lowest value passes too.
        r.*rule.field = "0";
        // 0 passes for every listed field, the time-out, cyclic delay and poll time included.
        EXPECT_EQ(Controllo_Dati(r), 0) << rule.entry;
    }
}

TEST(ParGenCheck, OnlyTheFirstFailureInRuleOrderIsReported) {
    // Each step spoils one more field, earlier in the rule order than the last:
    // the answer is always the most recently spoiled one.
    const Case steps[] = {
        {"poll", [](R& r) { r.NTP_Poll_Time = "x"; }, 1092},
        {"cyclic", [](R& r) { r.Modbus_TCP_Master_Cyclic = "x"; }, 953},
        {"time-out", [](R& r) { r.Modbus_TCP_Master_TimeOut = "x"; }, 952},
        {"Modbus GAT1",
         [](R& r) {
             // GAT1 needs its gateway flag; without it the "x" would be skipped and 952 would
             // still be the answer.
             r.Modbus_TCP_Master_EN_GAT = true;
             r.Modbus_TCP_Master_GAT1 = "x";
         },
         948},
        {"Modbus SM1", [](R& r) { r.Modbus_TCP_Master_SM1 = "x"; }, 944},
        {"Modbus IP4", [](R& r) { r.Modbus_TCP_Master_IP4 = "x"; }, 943},
        {"Modbus IP1", [](R& r) { r.Modbus_TCP_Master_IP1 = "x"; }, 940},
        {"port", [](R& r) { r.OPC_UA_Server_Port = "x"; }, 1136},
        {"OPC UA GAT1",
         [](R& r) {
             r.OPC_UA_Server_EN_GAT = true;
             r.OPC_UA_Server_GAT1 = "x";
         },
         930},
        {"OPC UA SM1", [](R& r) { r.OPC_UA_Server_SM1 = "x"; }, 926},
        {"OPC UA IP1", [](R& r) { r.OPC_UA_Server_IP1 = "x"; }, 922},
        {"secondary DNS1",
         [](R& r) {
             // The DNS flag raised here stays raised for the later steps, so the two primary DNS
             // octets are checked too without setting it again.
             r.Eth_Conn_Enable_DNS = true;
             r.Eth_Conn_Secondary_DNS1 = "x";
         },
         1174},
        {"primary DNS2", [](R& r) { r.Eth_Conn_Primary_DNS2 = "x"; }, 1171},
        {"primary DNS1", [](R& r) { r.Eth_Conn_Primary_DNS1 = "x"; }, 1170},
    };
    // One record collects every change; since each step spoils a field earlier in rule order than
    // all before it, that field becomes the reported one, e.g. after poll and cyclic are spoiled,
    // 953 comes back rather than 1092.
    R r = valid();
    for (const Case& c : steps) {
        c.change(r);
        EXPECT_EQ(Controllo_Dati(r), c.entry) << c.what;
    }
}
