// The poller against slaves that misbehave on purpose (fault_slave.h) and,
// for the normal paths, modbus-serial's slave: deadlines, whole-answer
// checks, per-connection workers, stale values, writes and exit codes of the
// CLI, and the capture file read back by tshark.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/cli.h"
#include "i18n/string_table.h"
#include "live/cli_live.h"
#include "live/live_poller.h"
#include "live/live_report.h"
#include "fault_slave.h"
#include "live_rules.h"
#include "slave_process.h"

using namespace quorvel;
using namespace quorvel::live;
using quorvel::testing::Fault;
using quorvel::testing::FaultSlave;
using quorvel::testing::kRegisterBase;
using quorvel::testing::SilentSlave;
using quorvel::testing::SlaveProcess;
using quorvel::testing::read_rule;
using quorvel::testing::write_rule;
namespace fs = std::filesystem;

namespace {

// Describes a UInt16 variable as the OPC UA file stores it, with every field a string; the length
// of 2 covers one register.
OpcUaVariable uint16_at(int position, const char* name) {
    OpcUaVariable v;
    v.Type = "UInt16";
    v.Position = std::to_string(position);
    v.Length = "2";
    v.Name = name;
    return v;
}

// Checks done before the clock, so a condition met at the last moment still counts; it returns
// false only once the limit has passed with done still false, polling every 10 ms.
template <class F>
bool wait_until(F done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Each test gets the default texts, which status_text and value_text turn into the English strings
// the tests compare.
class LiveFault : public ::testing::Test {
protected:
    void SetUp() override { texts_.build_defaults(); }
    StringTable texts_;
};

// A project folder with the given rules and variables, removed afterwards.
struct ProjectDir {
    fs::path dir;
    // The folder name joins the process id and a per-process counter, so projects made in one test
    // or by test processes running side by side never share a folder.
    ProjectDir(const ModbusRules& rules, const std::vector<OpcUaVariable>& vars) {
        static int n = 0;
        dir = fs::temp_directory_path() / ("quorvel_live_fault_" + std::to_string(getpid()) + "_" + std::to_string(++n));
        fs::create_directories(dir);
        EXPECT_TRUE(write_modbus_file(dir / ModbusTCPM_SetAccess_File_Name, rules).ok());
        EXPECT_TRUE(write_opcua_file(dir / OPC_UA_Server_File_Name, vars).ok());
    }
    // remove_all with an error_code reports a failure there instead of throwing out of the
    // destructor.
    ~ProjectDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Puts the project folder in front of the given arguments, catches output and errors in string
    // streams, and returns cli::poll's exit code.
    int run(std::vector<std::string> args, std::string& out, std::string& err) const {
        args.insert(args.begin(), dir.string());
        std::ostringstream o, e;
        cli::Context c{std::move(args), o, e, dir};
        const int rc = cli::poll(c);
        out = o.str();
        err = e.str();
        return rc;
    }
};

}  // namespace

// Each slave spoils one field of an otherwise right answer. The read asks for two registers from
// address 0, so a right answer has length 7 (unit, function code, byte count and four data bytes)
// and byte count 4. LengthShort therefore sends 6, WrongByteCount sends 2 * 2 + 1 = 5 and
// WrongFunction sends 3 + 1 = 4. The write sends 7 to address 10, so the echo faults answer 11 and
// 8.
TEST_F(LiveFault, AnAnswerThatDiffersInAnyFieldIsInvalidAndDecodesNothing) {
    struct Case {
        Fault fault;
        bool write;  // a single-register write instead of a read of 2 registers
        const char* shown;
    };
    const Case cases[] = {
        {Fault::WrongUnit, false, "Invalid answer: unit id 2, expected 1"},
        {Fault::WrongTransaction, false, "Invalid answer: transaction id 2, expected 1"},
        {Fault::ProtocolOne, false, "Invalid answer: protocol id 1, expected 0"},
        {Fault::LengthMax, false, "Invalid answer: length 65535, expected 3 to 254"},
        {Fault::LengthZero, false, "Invalid answer: length 0, expected 3 to 254"},
        {Fault::LengthShort, false, "Invalid answer: length 6, expected 7"},
        {Fault::WrongFunction, false, "Invalid answer: function code 4, expected 3"},
        {Fault::WrongByteCount, false, "Invalid answer: byte count 5, expected 4"},
        {Fault::ExceptionZero, false, "Invalid answer: invalid exception code 0"},
        {Fault::WrongEchoAddress, true, "Invalid answer: echoed address 11, expected 10"},
        {Fault::WrongEchoValue, true, "Invalid answer: echoed value 8, expected 7"},
        {Fault::ExceptionZero, true, "Invalid answer: invalid exception code 0"},
    };
    // Each case gets its own slave and poller, so no fault meets another case's connection or
    // counters.
    for (const Case& c : cases) {
        FaultSlave slave(c.fault);
        ASSERT_NE(slave.port(), 0);
        ModbusRules rules;
        if (c.write)
            rules.Write = {write_rule(slave.port(), 10, "Holding Register", 1)};
        else
            rules.Read = {read_rule(slave.port(), 0, 2, 0)};
        Poller poller(make_setup(rules, {uint16_at(0, "v")}, texts_), {1000});
        const LiveRule* rule = nullptr;
        const RuleStats* stats = nullptr;
        if (c.write) {
            poller.set_write_values(0, {7});
            EXPECT_EQ(poller.write_once(0).kind, ErrorKind::InvalidAnswer) << c.shown;
            rule = &poller.setup().write[0];
            stats = &poller.write_stats()[0];
        } else {
            poller.poll_all();
            rule = &poller.setup().read[0];
            stats = &poller.read_stats()[0];
        }
        EXPECT_EQ(status_text(texts_, *rule, *stats), c.shown);
        // A refused answer counts nothing, stores no registers and leaves the variable at position
        // 0 without data.
        EXPECT_EQ(stats->answers, 0u) << c.shown;
        EXPECT_TRUE(stats->registers.empty()) << c.shown;
        EXPECT_FALSE(stats->last_exchange.answer.empty()) << c.shown;  // what came is kept to be looked at
        EXPECT_EQ(value_text(texts_, poller.snapshot().values[0]), "no data") << c.shown;
    }
    // The same slave behaving: the answer is taken.
    FaultSlave good(Fault::None);
    ModbusRules rules;
    rules.Read = {read_rule(good.port(), 0, 2, 0)};
    // The read fills bytes 0 to 3, so the variable at position 2 holds the second register,
    // kRegisterBase + 1.
    Poller poller(make_setup(rules, {uint16_at(2, "v")}, texts_), {1000});
    poller.poll_all();
    EXPECT_EQ(poller.read_stats()[0].registers, (std::vector<std::uint16_t>{kRegisterBase, kRegisterBase + 1}));
    EXPECT_EQ(value_text(texts_, poller.snapshot().values[0]), std::to_string(kRegisterBase + 1));
}

TEST_F(LiveFault, TheTimeOutBoundsTheWholeRequestConnectIncluded) {
    // 13 bytes at kTrickleDelay each would arrive long after the time-out.
    FaultSlave trickle(Fault::Trickle);
    ModbusRules rules;
    rules.Read = {read_rule(trickle.port(), 0, 2, 0)};
    Poller poller(make_setup(rules, {}, texts_), {500});
    const auto t0 = std::chrono::steady_clock::now();
    poller.poll_all();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(poller.read_stats()[0].last_error.kind, ErrorKind::TimeOut);
    EXPECT_EQ(poller.read_stats()[0].answers, 0u);
    EXPECT_LT(took, 13 * quorvel::testing::kTrickleDelay);  // ended before the answer could be whole

    // A listener whose accept queue is full: the connect never completes.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname reads back; nothing ever accepts
    // on this socket, whose backlog is 0.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 0), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<int> fillers;
    // Four non-blocking connects fill the accept queue of the listener that never accepts. The
    // pause lets them settle, so the poller's connect that follows cannot complete within its 300
    // ms.
    for (int i = 0; i < 4; ++i) {
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ModbusRules full;
    full.Read = {read_rule(ntohs(a.sin_port), 0, 1, 0)};
    Poller p2(make_setup(full, {}, texts_), {300});
    p2.poll_all();
    EXPECT_EQ(status_text(texts_, p2.setup().read[0], p2.read_stats()[0]), "Time-out while connecting");
    for (int c : fillers) close(c);
    close(fd);
}

// Ten rules share the silent slave's port and one rule goes to the good slave, each at its own
// position. With a 2000 ms time-out, five answers from the good rule within 1800 ms show that it
// does not wait behind the silent connection. Meanwhile rule 0 has no finished request, and rule 1
// waits its turn behind it on the same connection.
TEST_F(LiveFault, EachConnectionHasItsWorkerAndEveryRequestIsPublishedAsItEnds) {
    SilentSlave silent;
    FaultSlave good(Fault::None);
    ModbusRules rules;
    for (int i = 0; i < 10; ++i) rules.Read.push_back(read_rule(silent.port(), i, 1, 2 * i));
    rules.Read.push_back(read_rule(good.port(), 0, 1, 100));
    Poller poller(make_setup(rules, {}, texts_), {2000});
    std::atomic<int> published{0};
    poller.start([&] { ++published; });
    // The good slave's rule answers round after round while the first silent
    // request is still waiting for its time-out.
    EXPECT_TRUE(wait_until([&] { return poller.snapshot().read[10].answers >= 5; }, std::chrono::milliseconds(1800)));
    Snapshot s = poller.snapshot();
    EXPECT_EQ(s.read[0].requests, 0u);
    EXPECT_EQ(status_text(texts_, s.setup.read[1], s.read[1], s.running), "Waiting");
    // After one time-out the first silent rule shows it, the second still waits.
    EXPECT_TRUE(wait_until([&] { return poller.snapshot().read[0].requests == 1; }, std::chrono::milliseconds(5000)));
    s = poller.snapshot();
    EXPECT_EQ(status_text(texts_, s.setup.read[0], s.read[0], s.running), "Time-out");
    EXPECT_EQ(s.read[1].requests, 0u);
    // After stop no request is still running, so the callback counted in published must have fired
    // once per finished request over all rules.
    poller.stop();
    std::uint64_t ended = 0;
    for (const auto& r : poller.read_stats()) ended += r.requests;
    EXPECT_EQ(static_cast<std::uint64_t>(published.load()), ended);
}

// The slave lives in a unique_ptr so that reset can close it between two polls. 4096 is
// kRegisterBase, the first register. After the failed poll it stays in the area, marked stale, and
// both the text report and the JSON carry the time of the answer that gave it.
TEST_F(LiveFault, AVariableFromAFailingRuleIsStaleWithItsLastGoodAnswer) {
    auto good = std::make_unique<FaultSlave>(Fault::None);
    const auto port = good->port();
    ModbusRules rules;
    rules.Read = {read_rule(port, 0, 1, 0)};
    ProjectDir project(rules, {uint16_at(0, "Level")});
    Poller poller(make_setup(rules, {uint16_at(0, "Level")}, texts_), {300});
    poller.poll_all();
    EXPECT_FALSE(poller.snapshot().freshness[0].stale);
    const std::string good_time = answer_time_text(poller.read_stats()[0]);
    good.reset();  // the slave goes away; its last value stays in the area
    poller.poll_all();
    const Snapshot s = poller.snapshot();
    ASSERT_TRUE(s.freshness[0].stale);
    EXPECT_EQ(value_text(texts_, s.values[0]), std::to_string(kRegisterBase));
    EXPECT_NE(report_lines(texts_, s).find("variable 1 Level UInt16 position 0 = 4096 (stale, last good answer " +
                                           good_time + ")"),
              std::string::npos)
        << report_lines(texts_, s);
    EXPECT_NE(report_json(texts_, s, 1).find("\"value\":4096,\"stale\":true,\"last_good_answer\":\"" + good_time + "\""),
              std::string::npos)
        << report_json(texts_, s, 1);
    // Before any request every rule is "Not run".
    Poller fresh(make_setup(rules, {}, texts_), {300});
    EXPECT_EQ(status_text(texts_, fresh.setup().read[0], fresh.read_stats()[0]), "Not run");
}

// The peer holds six registers and three coils. Write row 1 sets two registers from address 1, row
// 2 sets one coil at 2, and row 3 goes to the slave that echoes the next address. Each run is a
// fresh --once, and the refused runs must send nothing, so the peer's log stays empty until the
// first accepted run.
TEST_F(LiveFault, CliWritesExactlyTheNamedValuesOnceAndExitsByOutcome) {
    SlaveProcess peer;
    if (!peer.start(R"({"holding": [0, 0, 0, 0, 0, 0], "coils": [0, 0, 0]})"))
        GTEST_SKIP() << "npm peer missing: " << peer.skip_reason();
    FaultSlave bad_echo(Fault::WrongEchoAddress);
    ModbusRules rules;
    rules.Read = {read_rule(peer.port(), 0, 3, 0)};
    rules.Write = {write_rule(peer.port(), 1, "Holding Register", 2), write_rule(peer.port(), 2, "Coil Status", 1),
                   write_rule(bad_echo.port(), 0, "Holding Register", 1)};
    ProjectDir project(rules, {});
    std::string out, err;

    // --allow-write alone sends nothing and names its replacement.
    EXPECT_EQ(project.run({"--once", "--allow-write"}, out, err), 2);
    EXPECT_NE(err.find("--write ROW=V1,V2"), std::string::npos) << err;
    EXPECT_TRUE(peer.lines().empty());

    // Values are checked as the window checks them; a coil takes 0 or 1.
    EXPECT_EQ(project.run({"--once", "--write", "2=5"}, out, err), 2);
    EXPECT_NE(err.find("Enter 1 values, each 0 or 1"), std::string::npos) << err;
    EXPECT_EQ(project.run({"--once", "--write", "1=5"}, out, err), 2);
    EXPECT_NE(err.find("Enter 2 values separated by commas"), std::string::npos) << err;
    EXPECT_TRUE(peer.lines().empty());

    // The two values of row 1 go out as function code 16; the peer logs each register on its own
    // line, in address order, then the coil.
    EXPECT_EQ(project.run({"--once", "--write", "1=300,301", "--write", "2=1"}, out, err), 0) << out << err;
    EXPECT_EQ(peer.lines(), (std::vector<std::string>{"WRITE register 1 300", "WRITE register 2 301", "WRITE coil 2 1"}));
    EXPECT_NE(out.find("write 1 127.0.0.1:" + std::to_string(peer.port()) + " unit 1 fc 16 address 1 n 2 position 0: "
                       "Written (1/1) values 300 301"),
              std::string::npos)
        << out;
    // Write rule 3 answers with another address: not written, exit 1.
    EXPECT_EQ(project.run({"--once", "--write", "3=9"}, out, err), 1);
    EXPECT_NE(out.find("Invalid answer: echoed address 1, expected 0"), std::string::npos) << out;

    // Nothing to poll: exit 1 with a line that says so.
    ModbusRules writes_only;
    writes_only.Write = rules.Write;
    ProjectDir no_reads(writes_only, {});
    EXPECT_EQ(no_reads.run({"--once"}, out, err), 1);
    EXPECT_NE(err.find("nothing to poll"), std::string::npos) << err;
}

// The read of three registers from address 1 returns 22, 33 and 44 from the peer's holding values.
// The write goes to unit 7, so its frames stand apart from the read's unit 1.
TEST_F(LiveFault, TheCaptureFileDissectsAsTheFramesThePollReported) {
    if (std::system("tshark -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
    SlaveProcess peer;
    if (!peer.start(R"({"holding": [11, 22, 33, 44, 55], "coils": [0]})"))
        GTEST_SKIP() << "npm peer missing: " << peer.skip_reason();
    ModbusRules rules;
    rules.Read = {read_rule(peer.port(), 1, 3, 0)};
    rules.Write = {write_rule(peer.port(), 3, "Holding Register", 2)};
    rules.Write[0].Slave_ID = "7";
    ProjectDir project(rules, {});
    const fs::path pcap = project.dir / "run.pcap";
    std::string out, err;
    ASSERT_EQ(project.run({"--once", "--write", "1=4660,22136", "--pcap", pcap.string()}, out, err), 0) << out << err;
    ASSERT_NE(out.find("fc 3 address 1 n 3 position 0: Answering (1/1) values 22 33 44"), std::string::npos) << out;

    ASSERT_NE(out.find("fc 16 address 3 n 2 position 0: Written (1/1) values 4660 22136"), std::string::npos) << out;

    // The port tells tshark which side is the slave (queries go to it).
    const std::string port = std::to_string(peer.port());
    // -d decodes the peer's port as Modbus/TCP and -Y keeps only those frames. Each frame gives
    // one line of fields joined by ';', with a field left empty where the frame has none.
    const std::string cmd = "tshark -r '" + pcap.string() + "' -d tcp.port==" + port + ",mbtcp -o mbtcp.tcp.port:" +
                            port +
                            " -T fields -E separator=';' -e mbtcp.unit_id -e modbus.func_code "
                            "-e modbus.reference_num -e modbus.word_cnt -e modbus.regval_uint16 -Y mbtcp 2>/dev/null";
    // popen runs the command through the shell, and its output is read to the end before pclose.
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string dissected;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) dissected += buf;
    pclose(f);
    // Request and answer of the read, request and echo of the write, each as
    // Modbus/TCP with the unit, function, address, quantity and values reported above.
    EXPECT_EQ(dissected,
              "1;3;1;3;\n"
              "1;3;;;22,33,44\n"
              "7;16;3;2;4660,22136\n"
              "7;16;3;2;\n")
        << dissected;
}
