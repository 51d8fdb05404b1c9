// The real programs against each other and against stock TFTP peers, in a
// network namespace of the test's own (in_netns.sh): a project built through
// the core, the configurator's job file for each option, Ethernet_Update
// headless against quorvel-gateway-sim with faults injected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../image/image_test_support.h"
#include "child_process.h"
#include "loopback.h"
#include "common/atomic_file.h"
#include "image/image_compiler.h"
#include "image/project_diff.h"
#include "params/pargen_document.h"
#include "update/gateway_device.h"
#include "update/client_runner.h"
#include "update/job_file.h"
#include "update/pull_client.h"
#include "update/udp_socket.h"
#include "update/update_job.h"
#include "update/update_wire.h"

using namespace quorvel;
using namespace quorvel::update;
namespace fs = std::filesystem;

namespace {

const fs::path kBin = QUORVEL_BIN_DIR;

// A child process with stdout and stderr in one file.
using Child = quorvel::testing::ChildProcess;

std::string text_of(const fs::path& p) {
    auto r = read_file_bytes(p);
    return r ? *r : std::string();
}

Bytes bytes_of(const fs::path& p) {
    const std::string s = text_of(p);
    return Bytes(s.begin(), s.end());
}

// Waits until the simulator printed its first line (its sockets are bound).
void await_listening(const fs::path& log) {
    for (int i = 0; i < 400 && text_of(log).find("gateway simulator on") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class UpdateE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* n = std::getenv("QUORVEL_NETNS"); n && std::string(n) == "none")
            GTEST_SKIP() << "no network namespace could be created here (needs unshare -n)";
        dir_ = project_.dir() / "exe";
        fs::create_directories(dir_ / "MASTER");
        // A firmware of 64 KiB and a project with a rule and a variable, built through the core.
        firmware_ = sample_firmware(64 * 1024);
        ASSERT_TRUE(write_file_atomic(dir_ / "MASTER" / Firmware_File_Name,
                                      std::string(firmware_.begin(), firmware_.end())).ok());
        project_.par_gen(test::key("Modbus_TCP_Master_TimeOut", "500"));
        project_.rules(test::kReadRow, test::kWriteRow);
        project_.variables(R"(<row Enable="Y" Type="Int16" Position="0" Length="1" Name="Temperature" ReadWrite="R"/>)");
        auto images = image::Build_Images(project_.dir());
        ASSERT_TRUE(images.ok()) << images.message();
        ASSERT_TRUE(image::Save_Images(project_.bin(), *images).ok());
        bank1_ = images->bank1;
        bank2_ = images->bank2;
    }

    fs::path write_job(int option, bool read_back = true, const std::string& device = "127.0.0.1") {
        JobFileInput in;
        in.device_address = device;
        in.option = option;
        in.read_back = read_back;
        in.master_folder = dir_ / "MASTER";
        in.bin_folder = project_.bin();
        const fs::path job = dir_ / Job_File_Name;
        EXPECT_TRUE(write_job_file(job, in).ok());
        return job;
    }

    std::vector<std::string> sim_args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {(kBin / "quorvel-gateway-sim").string(), "--memory",
                                      (dir_ / "memory.bin").string(), "--timeout-ms", "50"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::vector<std::string> updater_args(const fs::path& job, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {(kBin / "Ethernet_Update").string(), "--job", job.string(), "--no-gui",
                                      "--timeout-ms", "100"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    DeviceMemory memory() {
        DeviceMemory m;
        EXPECT_TRUE(m.load(dir_ / "memory.bin").ok());
        return m;
    }

    test::TempProject project_;
    fs::path dir_;
    Bytes firmware_, bank1_, bank2_;
};

}  // namespace

TEST_F(UpdateE2E, EveryOptionUnderLossDuplicationAndReordering) {
    for (int option : {0, 1, 2}) {
        SCOPED_TRACE("option " + std::to_string(option));
        fs::remove(dir_ / "memory.bin");
        const fs::path job = write_job(option);
        Child sim(sim_args({"--loss", "10", "--dup", "5", "--reorder", "5", "--seed", std::to_string(7 + option)}),
                  dir_ / "sim.log");
        await_listening(dir_ / "sim.log");
        Child updater(updater_args(job), dir_ / "updater.log");
        const int code = updater.wait();
        sim.stop();
        const std::string log = text_of(dir_ / "updater.log");
        ASSERT_EQ(code, 0) << log << text_of(dir_ / "sim.log");
        EXPECT_NE(log.find("Update complete"), std::string::npos);
        const DeviceMemory m = memory();
        if (option != 2) {
            EXPECT_EQ(m.read(0, 1, 0x8000, std::uint32_t(firmware_.size())), firmware_);
        }
        if (option != 1) {
            EXPECT_EQ(m.read(0, 2, 0x07000, 2048), bank1_);
            EXPECT_EQ(m.read(0, 2, 0x80000, std::uint32_t(bank2_.size())), bank2_);
            // The simulator checked the images through the image decoder.
            EXPECT_NE(text_of(dir_ / "sim.log").find("would load the parameter block: consistent"), std::string::npos);
            EXPECT_NE(text_of(dir_ / "sim.log").find("would load the table image: consistent"), std::string::npos);
        }
    }
}

TEST_F(UpdateE2E, SimulatorStoppedHalfwayIsAFailureWithAClearMessage) {
    const fs::path job = write_job(0);
    Child sim(sim_args({"--exit-after-bytes", "30000"}), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    Child updater(updater_args(job, {"--retries", "2"}), dir_ / "updater.log");
    const int code = updater.wait();
    const std::string log = text_of(dir_ / "updater.log");
    EXPECT_EQ(code, 1) << log;
    EXPECT_NE(log.find("Update FAILED: no answer from 127.0.0.1 port 2008 during the write of operation 1 (Vaz4A71D.sim)"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("Update complete"), std::string::npos);
    EXPECT_NE(log.find("stays in boot mode"), std::string::npos) << log;
}

// The job holds the address as typed; one the echo check accepts, with
// leading zeros, must reach the device as well.
TEST_F(UpdateE2E, AnAddressTypedWithLeadingZerosIsReached) {
    const fs::path job = write_job(2, true, "127.000.000.001");
    Child sim(sim_args(), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    Child updater(updater_args(job), dir_ / "updater.log");
    const int code = updater.wait();
    sim.stop();
    const std::string log = text_of(dir_ / "updater.log");
    ASSERT_EQ(code, 0) << log;
    EXPECT_EQ(memory().read(0, 2, 0x80000, std::uint32_t(bank2_.size())), bank2_);
}

TEST_F(UpdateE2E, UnusableJobOrFilesAreRefusedBeforeAnythingIsSent) {
    Child sim(sim_args(), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* message;
    };
    // The job as written, with `from` (its first occurrence) changed to `to`.
    auto edited = [](std::string from, std::string to) {
        return [from, to](const fs::path& job) {
            std::string t = text_of(job);
            t.replace(t.find(from), from.size(), to);
            ASSERT_TRUE(write_file_atomic(job, t).ok());
        };
    };
    const Case cases[] = {
        {"firmware missing", [&](const fs::path&) { fs::remove(dir_ / "MASTER" / Firmware_File_Name); },
         "Vaz4A71D.sim"},
        {"element missing", edited("<Ope_Bank_Type>1</Ope_Bank_Type>", ""),
         "operation 1: the element Ope_Bank_Type is missing"},
        {"address no device can have", edited("127.0.0.1", "999.0.0.1"),
         "the element IP_Address_Dev holds \"999.0.0.1\", not a dotted IPv4 address"},
        {"port 0", edited("<Boot_Port>2008<", "<Boot_Port>0<"), "the element Boot_Port holds \"0\", not a port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path job = write_job(0);
        c.spoil(job);
        Child updater(updater_args(job), dir_ / "updater.log");
        EXPECT_EQ(updater.wait(), 2);
        EXPECT_NE(text_of(dir_ / "updater.log").find(c.message), std::string::npos) << text_of(dir_ / "updater.log");
    }
    sim.stop();
    EXPECT_EQ(text_of(dir_ / "sim.log").find("boot mode"), std::string::npos) << "a datagram reached the device";
}

TEST_F(UpdateE2E, UpdaterWritesToAStockTftpServer) {
    const fs::path tftpd = "/usr/sbin/in.tftpd";
    if (!fs::exists(tftpd)) GTEST_SKIP() << "tftpd-hpa (in.tftpd) is not installed";
    const fs::path root = dir_ / "tftproot";
    fs::create_directories(root);
    fs::permissions(root, fs::perms::all);
    // The stock server listens where the job's boot port is.
    std::string job_text = text_of(write_job(0));
    for (auto at = job_text.find(">2008<"); at != std::string::npos; at = job_text.find(">2008<"))
        job_text.replace(at, 6, ">6969<");
    const fs::path job = dir_ / "stock.xml";
    ASSERT_TRUE(write_file_atomic(job, job_text).ok());
    const std::string user = getuid() == 0 ? "root" : std::string(std::getenv("USER") ? std::getenv("USER") : "nobody");
    Child server({tftpd.string(), "-L", "-a", "127.0.0.1:6969", "-c", "-s", root.string(), "-u", user},
                 dir_ / "tftpd.log");
    ASSERT_TRUE(quorvel::testing::wait_for_udp_port(6969)) << text_of(dir_ / "tftpd.log");
    // With options (the server ignores windowsize: lock-step with large blocks) and without.
    for (const char* extra : {"--plain-tftp", "--no-options"}) {
        SCOPED_TRACE(extra);
        for (const auto& e : fs::directory_iterator(root)) fs::remove(e.path());
        std::vector<std::string> more = {"--plain-tftp"};
        if (std::string(extra) == "--no-options") more.push_back(extra);
        Child updater(updater_args(job, more), dir_ / "updater.log");
        ASSERT_EQ(updater.wait(), 0) << text_of(dir_ / "updater.log") << text_of(dir_ / "tftpd.log");
        EXPECT_EQ(bytes_of(root / "M0-B1-A00008000"), firmware_);
        EXPECT_EQ(bytes_of(root / "M0-B2-A00007000"), bank1_);
        EXPECT_EQ(bytes_of(root / "M0-B2-A00080000"), bank2_);
    }
}

TEST_F(UpdateE2E, SimulatorServesStockTftpClients) {
    const bool hpa = fs::exists("/usr/bin/tftp"), atftp = fs::exists("/usr/bin/atftp");
    if (!hpa && !atftp) GTEST_SKIP() << "neither tftp-hpa nor atftp is installed";
    Child sim(sim_args({"--boot"}), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    const std::string length = [&] {
        char b[16];
        std::snprintf(b, sizeof b, "%08zX", bank2_.size());
        return std::string(b);
    }();
    const fs::path bank2 = project_.bin() / "bank2.bin";
    if (hpa) {
        // tftp-hpa: plain RFC 1350, 512-byte blocks in lock-step.
        Child put({"/usr/bin/tftp", "-m", "binary", "127.0.0.1", "2008", "-c", "put", bank2.string(), "M0-B2-A00080000"},
                  dir_ / "client.log");
        ASSERT_EQ(put.wait(30000), 0) << text_of(dir_ / "client.log");
        const fs::path got = dir_ / "hpa.bin";
        Child get({"/usr/bin/tftp", "-m", "binary", "127.0.0.1", "2008", "-c", "get", "M0-B2-A00080000-L" + length,
                   got.string()},
                  dir_ / "client.log");
        ASSERT_EQ(get.wait(30000), 0) << text_of(dir_ / "client.log");
        EXPECT_EQ(bytes_of(got), bank2_);
    }
    if (atftp) {
        // atftp with blksize, tsize and windowsize.
        const fs::path got = dir_ / "atftp.bin";
        Child put({"/usr/bin/atftp", "--option", "blksize 1000", "--option", "windowsize 8", "-p", "-l",
                   (project_.bin() / "bank1.bin").string(), "-r", "M0-B1-A00010000", "127.0.0.1", "2008"},
                  dir_ / "client.log");
        ASSERT_EQ(put.wait(30000), 0) << text_of(dir_ / "client.log");
        Child get({"/usr/bin/atftp", "--option", "blksize 1428", "--option", "tsize 0", "--option", "windowsize 8",
                   "-g", "-l", got.string(), "-r", "M0-B1-A00010000-L00000800", "127.0.0.1", "2008"},
                  dir_ / "client.log");
        ASSERT_EQ(get.wait(30000), 0) << text_of(dir_ / "client.log");
        EXPECT_EQ(bytes_of(got), bank1_);
    }
    sim.stop();
    const DeviceMemory m = memory();
    if (hpa) {
        EXPECT_EQ(m.read(0, 2, 0x80000, std::uint32_t(bank2_.size())), bank2_);
    }
    if (atftp) {
        EXPECT_EQ(m.read(0, 1, 0x10000, 2048), bank1_);
    }
}

// Reading a device back: the project updated to the simulator, pulled into a
// new folder, gives the same images again, and differs from the original only
// in what the images do not carry (docs/diff.md).
TEST_F(UpdateE2E, PullGivesBackAProjectThatBuildsTheSameImages) {
    // The editor writes every key: the project as a user saves it.
    auto record = read_pargen_file(project_.dir() / ParGen_File_Name);
    ASSERT_TRUE(record.ok());
    ASSERT_TRUE(write_pargen_file(project_.dir() / ParGen_File_Name, *record).ok());
    auto images = image::Build_Images(project_.dir());
    ASSERT_TRUE(images.ok());
    ASSERT_TRUE(image::Save_Images(project_.bin(), *images).ok());

    Child sim(sim_args(), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    Child updater(updater_args(write_job(2)), dir_ / "updater.log");
    ASSERT_EQ(updater.wait(), 0) << text_of(dir_ / "updater.log");

    const fs::path cli = kBin / "quorvel-cli";
    const fs::path pulled = dir_ / "pulled";
    Child pull({cli.string(), "pull", "--device", "127.0.0.1", "--timeout-ms", "100", pulled.string()},
               dir_ / "pull.log");
    ASSERT_EQ(pull.wait(), 0) << text_of(dir_ / "pull.log") << text_of(dir_ / "sim.log");
    const std::string out = text_of(dir_ / "pull.log");
    EXPECT_NE(out.find("Read complete"), std::string::npos) << out;
    EXPECT_NE(out.find("Mnemonic of variables and rules: not in the images"), std::string::npos) << out;
    EXPECT_NE(out.find("a build of the documents gives the images read, byte for byte"), std::string::npos) << out;
    EXPECT_EQ(bytes_of(pulled / "bin" / "bank1.bin"), images->bank1);
    EXPECT_EQ(bytes_of(pulled / "bin" / "bank2.bin"), images->bank2);

    // The application was stopped for the read and runs again: a second pull
    // has to ask for boot mode once more.
    const auto boot_entries = [&] {
        const std::string log = text_of(dir_ / "sim.log");
        int n = 0;
        for (auto at = log.find("entered boot mode"); at != std::string::npos; at = log.find("entered boot mode", at + 1)) ++n;
        return n;
    };
    const int before = boot_entries();
    Child again({cli.string(), "pull", "--device", "127.0.0.1", "--timeout-ms", "100", (dir_ / "again").string()},
                dir_ / "again.log");
    ASSERT_EQ(again.wait(), 0) << text_of(dir_ / "again.log");
    EXPECT_EQ(boot_entries(), before + 1) << text_of(dir_ / "sim.log");
    sim.stop();

    // quorvel-cli build of the pulled project: byte-identical images.
    fs::remove_all(pulled / "bin");
    Child build({cli.string(), "build", pulled.string()}, dir_ / "build.log");
    ASSERT_EQ(build.wait(), 0) << text_of(dir_ / "build.log");
    EXPECT_EQ(bytes_of(pulled / "bin" / "bank1.bin"), images->bank1);
    EXPECT_EQ(bytes_of(pulled / "bin" / "bank2.bin"), images->bank2);

    // Only what the images do not carry: mnemonics, "R" spelled as the list
    // spells it, and the value the build used for a key left empty.
    auto d = image::compare_projects(project_.dir(), pulled);
    ASSERT_TRUE(d.ok()) << d.message();
    EXPECT_FALSE(d->empty());
    for (const image::Difference& x : *d) {
        const bool mnemonic = x.field == "Mnemonic" && x.new_value.empty();
        const bool spelling = x.field == "ReadWrite" && x.old_value == "R" && x.new_value == "Read Only";
        const bool empty_key = x.document == ParGen_File_Name && x.field == "NTP_Poll_Time" && x.old_value.empty() &&
                               x.new_value == "1000";
        EXPECT_TRUE(mnemonic || spelling || empty_key) << image::differences_text({x});
    }
}

TEST_F(UpdateE2E, PullFailsAsTheUpdaterSaysAndRefusesUnusableArguments) {
    const fs::path cli = kBin / "quorvel-cli";
    // Nobody answers: named as the updater names it.
    Child silent({cli.string(), "pull", "--device", "127.0.0.1", "--timeout-ms", "20", (dir_ / "p").string()},
                 dir_ / "pull.log");
    EXPECT_EQ(silent.wait(), 1) << text_of(dir_ / "pull.log");
    EXPECT_NE(text_of(dir_ / "pull.log")
                  .find("Read FAILED: no answer from 127.0.0.1 on port 2008 (boot), 2007 (secondary boot) or 10000 "
                        "(application). The device's memory was not changed."),
              std::string::npos)
        << text_of(dir_ / "pull.log");
    EXPECT_FALSE(fs::exists(dir_ / "p" / "bin"));

    // A device in boot mode whose configuration bank was never written.
    {
        Child sim(sim_args({"--boot"}), dir_ / "sim.log");
        await_listening(dir_ / "sim.log");
        Child empty({cli.string(), "pull", "--device", "127.0.0.1", "--timeout-ms", "100", (dir_ / "e").string()},
                    dir_ / "empty.log");
        EXPECT_EQ(empty.wait(), 1);
        EXPECT_NE(text_of(dir_ / "empty.log").find("holds no table image"), std::string::npos) << text_of(dir_ / "empty.log");
        EXPECT_NE(text_of(dir_ / "empty.log").find("stays in boot mode"), std::string::npos);
    }

    Child sim(sim_args(), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--device", "255.255.255.255", "x"}, "is not the address of one device"},
        {{"--device", "224.0.0.1", "x"}, "is not the address of one device"},
        {{"--device", "0.0.0.0", "x"}, "is not the address of one device"},
        {{"--device", "gateway.local", "x"}, "is not a dotted IPv4 address"},
        {{"--device", "127.0.0.1"}, "OUT_DIR is required"},
        {{"x"}, "--device is required"},
        {{"--device", "127.0.0.1", "--timeout-ms", "0", "x"}, "--timeout-ms"},
        {{"--device", "127.0.0.1", project_.dir().string()}, "pull into a new or empty folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {cli.string(), "pull"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Child p(argv, dir_ / "refused.log", dir_);
        EXPECT_EQ(p.wait(), 2) << c.message;
        EXPECT_NE(text_of(dir_ / "refused.log").find(c.message), std::string::npos) << text_of(dir_ / "refused.log");
    }
    sim.stop();
    EXPECT_EQ(text_of(dir_ / "sim.log").find("boot mode"), std::string::npos) << "a datagram reached the device";
}

namespace {

// A UDP relay between TFTP clients and a server, with seeded loss, started by
// the test: clients talk to its port, each client gets an upstream socket of
// its own, and the server's transfer ports are followed. `drop` may drop a
// datagram on purpose (to_server, the datagram, the client's session).
class LossyRelay {
public:
    struct Session {
        std::string host;
        std::uint16_t port = 0;
        UdpSocket up;
        std::uint16_t server_port = 0;  // the transfer port the server answers from
        std::size_t max_payload = 0;
        int final_block = -1;  // a DATA shorter than the ones before: the last
        bool final_ack_dropped = false;
        int final_acks = 0;  // ACKs of that block the client sent
    };
    using DropFn = std::function<bool(bool to_server, const Bytes&, Session&)>;

    LossyRelay(std::uint16_t server_port, double loss_percent, unsigned seed, DropFn drop = {})
        : server_port_(server_port), loss_(loss_percent), rng_(seed), drop_(std::move(drop)) {
        auto s = UdpSocket::open("127.0.0.1", 0);
        EXPECT_TRUE(s.ok());
        front_ = std::move(*s);
        thread_ = std::thread([this] { run(); });
    }
    ~LossyRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t port() const { return front_.local_port(); }
    // Reads whose dropped final ACK the client sent again (once the server
    // repeated its final block), and reads whose final ACK was dropped.
    std::pair<int, int> final_acks_repeated() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        int repeated = 0, dropped = 0;
        for (const auto& x : sessions_) {
            dropped += x->final_ack_dropped;
            repeated += x->final_ack_dropped && x->final_acks >= 2;
        }
        return {repeated, dropped};
    }
    int dropped() const { return dropped_; }

    // Drops the client's first ACK of the final block of a read (the server's
    // read child then has to resend it).
    static bool first_final_ack(bool to_server, const Bytes& d, Session& s) {
        if (!to_server) {
            if (auto p = decode_data(d)) {
                if (p->payload.size() < s.max_payload) s.final_block = p->block;
                s.max_payload = std::max(s.max_payload, p->payload.size());
            }
            return false;
        }
        auto a = decode_ack(d);
        if (!a || int(a->block) != s.final_block) return false;
        ++s.final_acks;
        if (s.final_ack_dropped) {
            if (s.final_acks == 2) ++final_acks_sent_again;
            return false;
        }
        s.final_ack_dropped = true;
        return true;
    }
    // Final ACKs sent again after first_final_ack dropped them, counted as they
    // pass, for a test to wait on while the relay runs.
    static inline std::atomic<int> final_acks_sent_again{0};

private:
    bool lose() { return loss_ > 0 && std::uniform_real_distribution<double>(0, 100)(rng_) < loss_; }
    void run() {
        Bytes buf;
        std::string from;
        std::uint16_t from_port = 0;
        std::vector<bool> ready;
        while (!stop_) {
            std::vector<const UdpSocket*> all{&front_};
            for (auto& s : sessions_) all.push_back(&s->up);
            wait_readable(all, 20, ready);
            if (ready[0])
                while (front_.receive(buf, from, from_port)) {
                    Session* s = nullptr;
                    for (auto& x : sessions_)
                        if (x->host == from && x->port == from_port) s = x.get();
                    if (!s) {
                        auto up = UdpSocket::open("127.0.0.1", 0);
                        if (!up) continue;
                        sessions_.push_back(std::make_unique<Session>());
                        s = sessions_.back().get();
                        s->host = from;
                        s->port = from_port;
                        s->up = std::move(*up);
                    }
                    const auto op = opcode_of(buf);
                    const bool request = op == Opcode::Rrq || op == Opcode::Wrq;
                    if ((drop_ && drop_(true, buf, *s)) || lose()) {
                        ++dropped_;
                        continue;
                    }
                    (void)s->up.send_to("127.0.0.1", request || !s->server_port ? server_port_ : s->server_port, buf);
                }
            for (std::size_t i = 0; i < sessions_.size(); ++i) {
                if (!ready[i + 1]) continue;
                Session& s = *sessions_[i];
                while (s.up.receive(buf, from, from_port)) {
                    s.server_port = from_port;
                    if ((drop_ && drop_(false, buf, s)) || lose()) {
                        ++dropped_;
                        continue;
                    }
                    (void)front_.send_to(s.host, s.port, buf);
                }
            }
        }
    }

    std::uint16_t server_port_;
    double loss_;
    std::mt19937 rng_;
    DropFn drop_;
    UdpSocket front_;
    std::vector<std::unique_ptr<Session>> sessions_;
    std::atomic<bool> stop_{false};
    std::atomic<int> dropped_{0};
    std::thread thread_;
};

}  // namespace

// A flash that takes seconds to write: the updater started as the configurator
// starts it (its window, no options, the job named in the environment) waits
// it out.
TEST_F(UpdateE2E, AnUpdateStartedAsTheConfiguratorStartsItWaitsOutAFlashPause) {
    const fs::path job = write_job(2);
    Child sim(sim_args({"--pause-after-write-ms", "5000"}), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    setenv(Job_File_Variable, job.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ETHERNET_UPDATE_CLOSE_WHEN_DONE", "0", 1);
    Child updater({(kBin / "Ethernet_Update").string()}, dir_ / "updater.log");
    const int code = updater.wait(120000);
    unsetenv(Job_File_Variable);
    unsetenv("ETHERNET_UPDATE_CLOSE_WHEN_DONE");
    sim.stop();
    ASSERT_EQ(code, 0) << text_of(dir_ / "updater.log") << text_of(dir_ / "sim.log");
    EXPECT_EQ(memory().read(0, 2, 0x80000, std::uint32_t(bank2_.size())), bank2_);
}

// Debian's tftpd-hpa through a relay that loses datagrams: the updater's lost
// final ACK of a read-back is answered again (the server's read child ends,
// and a run at once after works), and reads survive the server's backoff.
TEST_F(UpdateE2E, AStockServerThroughALossyRelay) {
    const fs::path tftpd = "/usr/sbin/in.tftpd";
    if (!fs::exists(tftpd)) GTEST_SKIP() << "tftpd-hpa (in.tftpd) is not installed";
    const fs::path root = dir_ / "tftproot";
    fs::create_directories(root);
    fs::permissions(root, fs::perms::all);
    const std::string user = getuid() == 0 ? "root" : std::string(std::getenv("USER") ? std::getenv("USER") : "nobody");
    Child server({tftpd.string(), "-L", "-a", "127.0.0.1:6970", "-c", "-s", root.string(), "-u", user},
                 dir_ / "tftpd.log");
    ASSERT_TRUE(quorvel::testing::wait_for_udp_port(6970)) << text_of(dir_ / "tftpd.log");
    struct Case {
        const char* what;
        double loss;
        unsigned seed;
        bool drop_final_ack;
        int runs;
    };
    const Case cases[] = {
        {"final ACK of every read-back lost once, run twice in a row", 0, 1, true, 2},
        {"10 % loss", 10, 3, false, 1},
        {"10 % loss, another seed", 10, 8, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LossyRelay relay(6970, c.loss, c.seed, c.drop_final_ack ? LossyRelay::DropFn(LossyRelay::first_final_ack)
                                                                 : LossyRelay::DropFn());
        std::string job_text = text_of(write_job(0));
        const std::string port = ">" + std::to_string(relay.port()) + "<";
        for (auto at = job_text.find(">2008<"); at != std::string::npos; at = job_text.find(">2008<"))
            job_text.replace(at, 6, port);
        const fs::path job = dir_ / "stock.xml";
        ASSERT_TRUE(write_file_atomic(job, job_text).ok());
        for (int run = 0; run < c.runs; ++run) {
            // The server writes only new files (-c): each run starts from an empty folder.
            for (const auto& e : fs::directory_iterator(root)) fs::remove(e.path());
            const fs::path log = dir_ / ("updater" + std::to_string(run) + ".log");
            Child updater(updater_args(job, {"--plain-tftp"}), log);
            ASSERT_EQ(updater.wait(120000), 0) << "run " << run + 1 << "\n" << text_of(log) << "\nrun 1:\n"
                                               << text_of(dir_ / "updater0.log") << text_of(dir_ / "tftpd.log");
        }
        EXPECT_EQ(bytes_of(root / "M0-B1-A00008000"), firmware_);
        EXPECT_EQ(bytes_of(root / "M0-B2-A00080000"), bank2_);
        if (c.drop_final_ack) {
            // Every read's final ACK was lost once, and the updater answered
            // the server's repeat of the final block (before the server's
            // read child would have retried for a minute, its file locked).
            const auto [repeated, dropped] = relay.final_acks_repeated();
            EXPECT_EQ(dropped, 3 * c.runs);
            EXPECT_EQ(repeated, dropped);
        }
    }
}

// A read-back whose final ACK is lost: the device repeats its final block,
// and the socket of that read, kept after the read ended, answers it, for
// the parameter block (while the next read runs) and for the table image
// (past the verdict, the device being left in boot mode).
TEST_F(UpdateE2E, PullAnswersARepeatedFinalBlockOfEachRead) {
    DeviceMemory m;
    m.write(0, 2, 0x07000, bank1_);
    m.write(0, 2, 0x80000, bank2_);
    ASSERT_TRUE(m.save(dir_ / "memory.bin").ok());
    Child sim(sim_args({"--boot"}), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    LossyRelay relay(2008, 0, 1, LossyRelay::first_final_ack);
    PullTarget target;
    target.host = "127.0.0.1";
    target.boot_port = target.boot_port_sec = relay.port();
    ClientSettings settings;
    settings.policy.initial_ms = 100;
    PullClient client(target, settings);
    std::atomic<bool> cancel{false};
    bool ok = false;
    LossyRelay::final_acks_sent_again = 0;
    std::thread run([&] { ok = run_client(client, &cancel, {}); });
    // The simulator repeats a block after 50 ms without an answer; the last
    // read's socket lingers past the verdict for longer than this waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (LossyRelay::final_acks_sent_again < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel = true;
    run.join();
    sim.stop();
    EXPECT_TRUE(ok) << client.verdict() << text_of(dir_ / "sim.log");
    const auto [repeated, dropped] = relay.final_acks_repeated();
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(repeated, dropped);
}

// atftp, a windowed client, writing to the simulator when its first DATA
// block is lost: the simulator answers ACK 0 (RFC 7440), not its OACK again.
TEST_F(UpdateE2E, AWindowedStockClientWhoseFirstBlockIsLostStillWrites) {
    if (!fs::exists("/usr/bin/atftp")) GTEST_SKIP() << "atftp is not installed";
    Child sim(sim_args({"--boot"}), dir_ / "sim.log");
    await_listening(dir_ / "sim.log");
    LossyRelay relay(2008, 0, 1, [](bool to_server, const Bytes& d, LossyRelay::Session& s) {
        auto p = to_server ? decode_data(d) : std::nullopt;
        if (!p || p->block != 1 || s.final_ack_dropped) return false;
        s.final_ack_dropped = true;  // once
        return true;
    });
    Child put({"/usr/bin/atftp", "--option", "blksize 512", "--option", "windowsize 8", "-p", "-l",
               (project_.bin() / "bank2.bin").string(), "-r", "M0-B1-A00010000", "127.0.0.1",
               std::to_string(relay.port())},
              dir_ / "client.log");
    ASSERT_EQ(put.wait(60000), 0) << text_of(dir_ / "client.log") << text_of(dir_ / "sim.log");
    sim.stop();
    EXPECT_EQ(memory().read(0, 1, 0x10000, std::uint32_t(bank2_.size())), bank2_);
    EXPECT_EQ(relay.dropped(), 1);
}
