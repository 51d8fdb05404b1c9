// The poller against a Modbus TCP slave nobody here wrote: modbus-serial's
// ServerTCP on loopback, started by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/cli.h"
#include "i18n/string_table.h"
#include "live/cli_live.h"
#include "live/live_poller.h"
#include "live/live_report.h"
#include "slave_process.h"

using namespace quorvel;
using namespace quorvel::live;
using quorvel::testing::SilentSlave;
using quorvel::testing::SlaveProcess;

namespace {

// Registers hold values whose bytes, low byte first (and exchanged where a
// rule swaps), make up the variables below.
const char* kTables = R"({
  "holding": [65413, 54321, 31072, 65534, 24064, 45776, 0, 16320,
              65534, 65535, 65535, 65535, 52719, 35243, 17767, 291,
              0, 0, 0, 16386, 51454, 1, 0, 0,
              1, 34464, 4386, 13124],
  "input": [16706, 17220, 0, 57005],
  "coils": [1, 0, 1, 1, 0, 0, 1, 1, 1, 0],
  "discrete": [0, 1, 1]
})";

// Unlike the shared helper, this one also takes the register type, both swap flags and the start
// bit, and polls every 10 ms, so one rule table can cover every area and byte order.
ModbusReadRule read_rule(std::uint16_t port, const char* type, int address, int npoint, int position,
                         const char* swap = "N", const char* swap_word = "N", int bit = 0) {
    ModbusReadRule r;
    r.IP_Address = "127.0.0.1";
    r.Port = std::to_string(port);
    r.Slave_ID = "1";
    r.Type = type;
    r.Address = std::to_string(address);
    r.NPoint = std::to_string(npoint);
    r.PollTime = "10";
    r.MaxError = "0";
    r.Position = std::to_string(position);
    r.Bit = std::to_string(bit);
    r.Swap = swap;
    r.SwapWord = swap_word;
    return r;
}

// Names the variable type@position so that a failing check says which one failed; when length is
// 0, the type's own length is taken from find_var_type.
OpcUaVariable var(const char* type, int position, int length = 0) {
    OpcUaVariable v;
    v.Type = type;
    v.Position = std::to_string(position);
    v.Length = length ? std::to_string(length) : find_var_type(type)->length;
    v.Name = std::string(type) + "@" + std::to_string(position);
    return v;
}

class LiveSlave : public ::testing::Test {
protected:
    // Default texts are built before any check reads a status string; if the slave cannot be
    // started, the test is skipped rather than failed, and the reason is given.
    void SetUp() override {
        texts_.build_defaults();
        if (!slave_.start(kTables)) GTEST_SKIP() << "live Modbus tests skipped: " << slave_.skip_reason();
    }

    // Position is a byte offset into one shared output area: rule 1 reads 16 registers into bytes
    // 0 to 31, so rule 2 starts at 32, and each later rule gets its own range for the variables to
    // read back.
    ModbusRules all_rules() const {
        const auto p = slave_.port();
        ModbusRules rules;
        rules.Read = {
            read_rule(p, "Holding Register", 0, 16, 0),                 // plain registers
            read_rule(p, "Holding Register", 16, 8, 32),                // double, bytes, boolean
            read_rule(p, "Input Register", 0, 4, 60, "Y"),              // Swap: text high byte first
            read_rule(p, "Holding Register", 24, 2, 70, "N", "Y"),      // Swap Word
            read_rule(p, "Holding Register", 26, 2, 74, "Y", "Y"),      // both
            read_rule(p, "Coil Status", 0, 10, 80, "N", "N", 5),        // bits across a byte
            read_rule(p, "Input Status", 0, 3, 82),
            read_rule(p, "Holding Register", 500, 2, 90),               // past the table
        };
        return rules;
    }

    StringTable texts_;
    SlaveProcess slave_;
};

}  // namespace

TEST_F(LiveSlave, EveryTypeSwapAndBitLayoutDecodesAsTheGatewayWould) {
    // Each variable reads bytes from one rule's range. Register 0 holds 65413, so the Int16 at
    // byte 0 is 65413 − 65536 = −123; the Int32 at byte 4 takes registers 2 and 3 (31072 = 0x7960
    // and 65534 = 0xFFFE), low word first, giving 0xFFFE7960 = −100000.
    const std::vector<OpcUaVariable> vars = {
        var("Int16", 0),       var("UInt16", 2),    var("Int32", 4),        var("UInt32", 8),
        var("Float", 12),      var("Int64", 16),    var("UInt64", 24),      var("Double", 32),
        var("Signed Byte", 40), var("Byte", 41),    var("Boolean", 42),     var("String", 60, 6),
        var("ByteString", 64, 4), var("Int32", 70), var("UInt32", 74),      var("UInt16", 80),
        var("Byte", 82),       var("Int16", 90),
    };
    // The UInt16 at 80 shows the bit layout: coil 0 goes to bit 5 of byte 80, so byte 80 becomes
    // 0xA0 and the last coils spill into byte 81 as 0x39, which reads low byte first as 14752; the
    // Int16 at 90 sits on the failing rule.
    const char* expected[] = {
        "-123", "54321", "-100000", "3000000000", "1.5", "-2", "81985529216486895", "2.25",
        "-2", "200", "true", "ABCD", "00 00 DE AD", "100000", "571556915", "14752", "6", "no data",
    };
    Poller poller(make_setup(all_rules(), vars, texts_), {2000});
    // Eight, one for each read rule, with the failing rule included.
    EXPECT_EQ(poller.poll_all(), 8u);
    const Snapshot s = poller.snapshot();
    ASSERT_EQ(s.values.size(), std::size(expected));
    for (std::size_t i = 0; i < s.values.size(); ++i)
        EXPECT_EQ(value_text(texts_, s.values[i]), expected[i]) << s.setup.variables[i].name;

    // Only rules 1 to 7 should answer; rule 8 reads past the table and is checked below.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(s.read[i].answers, 1u) << "rule " << i + 1 << ": " << status_text(texts_, s.setup.read[i], s.read[i]);
        EXPECT_TRUE(s.read[i].last_answer.has_value());
    }
    EXPECT_EQ(values_text(s.read[5]), "1 0 1 1 0 0 1 1 1 0");
    EXPECT_EQ(values_text(s.read[2]), "16706 17220 0 57005");

    // The exception is shown by its standard name and counts as an error.
    EXPECT_EQ(s.read[7].answers, 0u);
    EXPECT_EQ(s.read[7].last_error.kind, ErrorKind::Exception);
    EXPECT_EQ(status_text(texts_, s.setup.read[7], s.read[7]), "Exception 2 ILLEGAL DATA ADDRESS");
}

TEST_F(LiveSlave, SilentSlaveTimesOutAndMaxErrorBlocksTheRule) {
    SilentSlave silent;
    ASSERT_NE(silent.port(), 0);
    ModbusRules rules;
    rules.Read = {read_rule(silent.port(), "Holding Register", 0, 1, 0),
                  read_rule(quorvel::testing::closed_port(), "Holding Register", 0, 1, 2),
                  read_rule(slave_.port(), "Holding Register", 0, 1, 4)};
    // With Max Error 2, the silent rule is blocked after two time-outs in a row and is not sent
    // again.
    rules.Read[0].MaxError = "2";
    Poller poller(make_setup(rules, {}, texts_), {150});
    // In three cycles the silent rule times out twice and is blocked before the third.
    for (int i = 0; i < 3; ++i) poller.poll_all();
    const auto& st = poller.read_stats();
    EXPECT_EQ(st[0].requests, 2u);  // the third cycle sends nothing
    EXPECT_TRUE(st[0].blocked);
    EXPECT_EQ(st[0].last_error.kind, ErrorKind::TimeOut);
    EXPECT_EQ(status_text(texts_, poller.setup().read[0], st[0]), "Blocked after 2 consecutive errors: Time-out");
    EXPECT_EQ(st[1].last_error.kind, ErrorKind::ConnectionRefused);
    EXPECT_EQ(st[1].requests, 3u);  // Max Error 0: never blocked
    // The silent slave delays but does not disturb the good one.
    EXPECT_EQ(st[2].answers, 3u);
}

TEST_F(LiveSlave, WritesOnlyOnExplicitCallWithTheOutputAreaValues) {
    ModbusRules rules;
    rules.Read = {read_rule(slave_.port(), "Holding Register", 2, 2, 0)};
    ModbusWriteRule w;
    w.IP_Address = "127.0.0.1";
    w.Port = std::to_string(slave_.port());
    w.Slave_ID = "1";
    w.Type = "Holding Register";
    w.Address = "2";
    w.NPoint = "2";
    w.PollTime = "0";
    w.MaxError = "0";
    w.Position = "100";
    w.Bit = "0";
    w.Swap = "N";
    w.SwapWord = "Y";
    rules.Write = {w};
    Poller poller(make_setup(rules, {}, texts_), {2000});
    // Values for write rule 0 are set before polling; three poll cycles must leave them in place
    // without sending them.
    poller.set_write_values(0, {7, 8});
    for (int i = 0; i < 3; ++i) poller.poll_all();
    EXPECT_TRUE(slave_.lines().empty());  // polling never writes
    EXPECT_EQ(poller.write_values(0), (std::vector<std::uint16_t>{7, 8}));
    // write_once sends the rule once and returns its error, which is None on success; the slave
    // then logs one line per register, in order.
    EXPECT_EQ(poller.write_once(0).kind, ErrorKind::None);
    const auto lines = slave_.lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"WRITE register 2 7", "WRITE register 3 8"}));
    // One more cycle reads registers 2 and 3 back through the read rule, showing the slave kept
    // the written values.
    poller.poll_all();
    EXPECT_EQ(values_text(poller.read_stats()[0]), "7 8");
}

TEST_F(LiveSlave, CliPollOnceReportsAndExitsByAnswers) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("quorvel_live_cli_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ModbusRules rules;
    rules.Read = {read_rule(slave_.port(), "Holding Register", 0, 2, 0),
                  read_rule(slave_.port(), "Holding Register", 500, 1, 10)};
    // The poll command is given the directory as its first argument, so both files are written
    // there first under their fixed names.
    ASSERT_TRUE(write_modbus_file(dir / ModbusTCPM_SetAccess_File_Name, rules).ok());
    ASSERT_TRUE(write_opcua_file(dir / OPC_UA_Server_File_Name, {var("Int16", 0)}).ok());

    // Runs the command with its own streams and returns its exit code; stdout and stderr are
    // joined so a check finds text in either.
    auto run = [&](std::vector<std::string> args, std::string& out) {
        std::ostringstream o, e;
        cli::Context c{std::move(args), o, e, dir};
        const int rc = cli::poll(c);
        out = o.str() + e.str();
        return rc;
    };
    std::string out;
    // The exit code is 1 while a rule gets no answer, 0 when --rule 1 limits the run to the
    // answering rule, and 2 for a rule number that is not a number.
    EXPECT_EQ(run({dir.string(), "--once"}, out), 1) << out;  // rule 2 gets an exception
    EXPECT_NE(out.find("read 1 127.0.0.1:" + std::to_string(slave_.port()) + " unit 1 fc 3 address 0 n 2 position 0: "
                       "Answering (1/1) values 65413 54321"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(": Exception 2 ILLEGAL DATA ADDRESS (0/1)"), std::string::npos) << out;
    EXPECT_NE(out.find("variable 1 Int16@0 Int16 position 0 = -123"), std::string::npos) << out;

    EXPECT_EQ(run({dir.string(), "--once", "--rule", "1", "--json"}, out), 0) << out;
    EXPECT_NE(out.find("\"values\":[65413,54321]"), std::string::npos) << out;
    EXPECT_NE(out.find("{\"row\":1,\"name\":\"Int16@0\",\"type\":\"Int16\",\"position\":0,\"value\":-123}"),
              std::string::npos)
        << out;
    EXPECT_EQ(run({dir.string(), "--rule", "x"}, out), 2);
    fs::remove_all(dir);
}
