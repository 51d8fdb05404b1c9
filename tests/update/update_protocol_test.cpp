// The update protocol of docs/update-protocol.md: the worked exchange in
// bytes, the decoders' bounds, the job file's reading, and the updater's and
// the device's state machines against each other over a scripted network.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "fake_network.h"
#include "params/project_document.h"
#include "simulator/simulator_options.h"
#include "update/job_file.h"
#include "update/udp_socket.h"
#include "update/update_job.h"
#include "update/update_wire.h"
#include "update/updater_options.h"

using namespace quorvel;
using namespace quorvel::update;
using namespace quorvel::update::test;

namespace {

Bytes hex_bytes(const char* text) {
    Bytes b;
    for (const char* p = text; *p;) {
        if (*p == ' ' || *p == '\n') {
            ++p;
            continue;
        }
        b.push_back(static_cast<std::uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return b;
}

Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 8));
    return b;
}

std::string job_text(int option, bool read_back) {
    JobFileInput in;
    in.device_address = "127.0.0.1";
    in.option = option;
    in.read_back = read_back;
    in.master_folder = "/master";
    in.bin_folder = "/project/bin";
    return Compile_XML_Parameter_New_Boot(in);
}

UpdateJob job_for(int option, bool read_back = true) {
    auto j = parse_update_job(job_text(option, read_back), "/exe/Ethernet_Update.xml");
    EXPECT_TRUE(j.ok()) << (j.ok() ? "" : j.message());
    return *j;
}

const Bytes kFirmware = sample_firmware(20000);
const Bytes kParGen = pattern(2048, 3);
const Bytes kTables = pattern(33001, 9);

std::vector<Bytes> files_for(int option) {
    if (option == 1) return {kFirmware};
    if (option == 2) return {kParGen, kTables};
    return {kFirmware, kParGen, kTables};
}

// The configurator's three images where they belong in the device.
void expect_written(const DeviceMemory& m, int option) {
    if (option != 2) {
        EXPECT_EQ(m.read(0, 1, 0x8000, std::uint32_t(kFirmware.size())), kFirmware);
    }
    if (option != 1) {
        EXPECT_EQ(m.read(0, 2, 0x07000, 2048), kParGen);
        EXPECT_EQ(m.read(0, 2, 0x80000, std::uint32_t(kTables.size())), kTables);
    }
}

struct Rig {
    DeviceMemory memory;
    std::unique_ptr<GatewayDevice> device;
    std::unique_ptr<UpdateClient> client;
    std::unique_ptr<FakeNetwork> net;
    Rig(UpdateJob job, std::vector<Bytes> files, Faults faults = {}, DeviceConfig config = {},
        ClientSettings settings = {}) {
        device = std::make_unique<GatewayDevice>(config, memory);
        client = std::make_unique<UpdateClient>(std::move(job), std::move(files), settings);
        net = std::make_unique<FakeNetwork>(*device, *client, std::move(faults));
    }
    std::string log() const {
        std::string s;
        for (const auto& e : net->events) s += e.text + "\n";
        return s;
    }
};

}  // namespace

// ---- Wire ------------------------------------------------------------------------

TEST(UpdateWire, WorkedExchangeOfTheDocument) {
    // Section "A worked exchange in bytes": the parameter block with the default options.
    Request wrq;
    wrq.write = true;
    wrq.file_name = region_file_name({0, 2, 0x07000, std::nullopt});
    wrq.options = {{"blksize", "1428"}, {"tsize", "2048"}, {"timeout", "1"}, {"windowsize", "16"}};
    EXPECT_EQ(encode_request(wrq),
              hex_bytes("00 02 4D 30 2D 42 32 2D 41 30 30 30 30 37 30 30 30 00 6F 63 74 65 74 00"
                        "62 6C 6B 73 69 7A 65 00 31 34 32 38 00 74 73 69 7A 65 00 32 30 34 38 00"
                        "74 69 6D 65 6F 75 74 00 31 00 77 69 6E 64 6F 77 73 69 7A 65 00 31 36 00"));

    // The device's OACK to it (in boot mode, unlocked).
    DeviceMemory memory;
    DeviceConfig config;
    config.start_in_boot = true;
    GatewayDevice device(config, memory);
    std::vector<DeviceDatagram> out;
    const Peer client{"127.0.0.1", 40001};
    CommandPacket unlock{7, Command::Protection, 0, 0, 0x07800, 0x3C1, {}};
    device.on_datagram(2008, client, encode_command(unlock), 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(decode_reply(out[0].data)->status, ReplyStatus::Ok);
    out.clear();
    const Peer transfer{"127.0.0.1", 40002};
    device.on_datagram(2008, transfer, encode_request(wrq), 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, hex_bytes("00 06 62 6C 6B 73 69 7A 65 00 31 34 32 38 00 74 69 6D 65 6F 75 74 00 31 00"
                                     "74 73 69 7A 65 00 32 30 34 38 00 77 69 6E 64 6F 77 73 69 7A 65 00 31 36 00"));
    // DATA 1 (1428 bytes) and DATA 2 (620 bytes, the last): ACK 2, the block is kept.
    out.clear();
    device.on_datagram(2008, transfer, encode_data(1, std::span(kParGen).first(1428)), 1, out);
    EXPECT_TRUE(out.empty());  // the window of 16 is not full yet
    device.on_datagram(2008, transfer, encode_data(2, std::span(kParGen).subspan(1428)), 2, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, hex_bytes("00 04 00 02"));
    EXPECT_EQ(memory.read(0, 2, 0x07000, 2048), kParGen);
    // The repeat of the window's last block draws ACK 2 again.
    out.clear();
    device.on_datagram(2008, transfer, encode_data(2, std::span(kParGen).subspan(1428)), 2, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, hex_bytes("00 04 00 02"));

    // CRC-32 of the region, sequence 3, and the ping of sequence 1.
    CommandPacket crc{3, Command::Crc, 0, 2, 0x07000, 0x800, {}};
    EXPECT_EQ(encode_command(crc), hex_bytes("00 51 00 03 08 00 02 00 00 00 70 00 00 00 08 00"));
    out.clear();
    device.on_datagram(2008, client, encode_command(crc), 3, out);
    ASSERT_EQ(out.size(), 1u);
    const auto reply = decode_reply(out[0].data);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value, crc32(kParGen));
    EXPECT_EQ(Bytes(out[0].data.begin(), out[0].data.begin() + 8), hex_bytes("00 52 00 03 08 00 00 00"));
    CommandPacket ping{1, Command::Ping, 0, 0, 0, 0, {}};
    EXPECT_EQ(encode_command(ping), hex_bytes("00 51 00 01 01 00 00 00 00 00 00 00 00 00 00 00"));
    out.clear();
    device.on_datagram(2008, {"127.0.0.1", 40003}, encode_command(ping), 4, out);
    EXPECT_EQ(out.at(0).data, hex_bytes("00 52 00 01 01 00 00 00 00 00 00 01"));
}

TEST(UpdateWire, CrcIsTheIeeeOne) {
    const char* text = "123456789";
    EXPECT_EQ(crc32(std::span(reinterpret_cast<const std::uint8_t*>(text), 9)), 0xCBF43926u);
}

// The wide steps against the plain bit-by-bit definition, for every length
// around the step size, and carried on from one piece to the next.
TEST(UpdateWire, CrcOfAnyLengthAndInPiecesMatchesTheBitwiseOne) {
    auto bitwise = [](std::span<const std::uint8_t> b) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::uint8_t x : b) {
            c ^= x;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return ~c;
    };
    Bytes data(70);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 151 + 7);
    for (std::size_t n = 0; n <= data.size(); ++n) {
        const std::span<const std::uint8_t> whole(data.data(), n);
        EXPECT_EQ(crc32(whole), bitwise(whole)) << n << " bytes";
        const std::size_t cut = n / 3;
        EXPECT_EQ(crc32(whole.subspan(cut), crc32(whole.first(cut))), bitwise(whole)) << n << " bytes cut at " << cut;
    }
}

TEST(UpdateWire, CutAndMalformedDatagramsAreRefused) {
    const char* cases[] = {
        "",                                   // nothing
        "00",                                 // half an opcode
        "00 02 4D 30",                        // request without terminator
        "00 02 4D 00 6F 63 74 65 74 00 62 00",// option name without a value
        "00 03 00",                           // DATA without a whole block number
        "00 04 00",                           // ACK cut
        "00 05 00",                           // ERROR cut
        "00 51 00 01 01 00 00 00 00 00",      // command cut inside the address
        "00 52 00 01 01 00 00 00 00 00 00",   // reply cut inside the value
        "00 06 62 6C 6B 00",                  // OACK option without a value
    };
    for (const char* c : cases) {
        const Bytes b = hex_bytes(c);
        const auto op = opcode_of(b);
        SCOPED_TRACE(c);
        if (!op) continue;
        switch (*op) {
        case Opcode::Rrq:
        case Opcode::Wrq: EXPECT_FALSE(decode_request(b)); break;
        case Opcode::Data: EXPECT_FALSE(decode_data(b)); break;
        case Opcode::Ack: EXPECT_FALSE(decode_ack(b)); break;
        case Opcode::Error: EXPECT_FALSE(decode_error(b)); break;
        case Opcode::Oack: EXPECT_FALSE(decode_oack(b)); break;
        case Opcode::Command: EXPECT_FALSE(decode_command(b)); break;
        case Opcode::Reply: EXPECT_FALSE(decode_reply(b)); break;
        }
    }
}

TEST(UpdateWire, RegionFileNames) {
    struct Case {
        const char* name;
        bool ok;
        std::uint8_t bank;
        std::uint32_t address;
        std::optional<std::uint32_t> length;
    };
    const Case cases[] = {
        {"M0-B2-A00007000", true, 2, 0x7000, std::nullopt},
        {"M0-B1-A00008000-L00004000", true, 1, 0x8000, 0x4000},
        {"m0-b2-a0008000f", true, 2, 0x8000F, std::nullopt},
        {"M0-B2-A7000", false, 0, 0, std::nullopt},          // not eight digits
        {"M0-B2-A00007000-L", false, 0, 0, std::nullopt},    // empty length
        {"M0-B2-A00007000-X00000001", false, 0, 0, std::nullopt},
        {"M256-B2-A00007000", false, 0, 0, std::nullopt},
        {"../etc/passwd", false, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = parse_region_file_name(c.name);
        ASSERT_EQ(r.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r->bank, c.bank);
        EXPECT_EQ(r->address, c.address);
        EXPECT_EQ(r->length, c.length);
    }
    EXPECT_EQ(region_file_name({0, 2, 0x80000, 0x8021}), "M0-B2-A00080000-L00008021");
}

// ---- Job file --------------------------------------------------------------------

TEST(UpdateJobFile, ReadsWhatTheConfiguratorWrites) {
    const UpdateJob j = job_for(0);
    EXPECT_EQ(j.ip_address, "127.0.0.1");
    EXPECT_EQ(j.application_port, 10000);
    EXPECT_EQ(j.address_protection, 0x07800u);
    EXPECT_EQ(j.protections, std::vector<std::uint32_t>{0x3C1});
    ASSERT_EQ(j.operations.size(), 3u);
    const JobOperation& fw = j.operations[0];
    EXPECT_EQ(fw.file_name, std::filesystem::path("/master/Vaz4A71D.sim"));
    EXPECT_EQ(fw.start_address, 0x8000u);
    EXPECT_EQ(fw.bank_type, 1);
    EXPECT_TRUE(fw.protection_enabled);  // empty means yes
    EXPECT_TRUE(fw.write_css);
    EXPECT_EQ(fw.address_css, 0x07A00u);
    EXPECT_EQ(fw.wid_data, (Bytes{0, 0, 0, 1}));
    EXPECT_FALSE(fw.go_to_app_after);
    EXPECT_EQ(j.operations[1].start_address, 0x07000u);
    EXPECT_TRUE(j.operations[2].go_to_app_after);
}

TEST(UpdateJobFile, RefusesIncompleteJobsNamingTheElement) {
    struct Case {
        const char* remove;  // an element's opening tag; its first occurrence goes
        const char* message;
    };
    const Case cases[] = {
        {"<Boot_Port>2008</Boot_Port>", "the element Boot_Port is missing"},
        {"<Ope_Start_Address>0x07000</Ope_Start_Address>", "operation 2: the element Ope_Start_Address is missing"},
        {"<Operations>", "not an XML document"},
    };
    for (const Case& c : cases) {
        std::string text = job_text(0, true);
        const auto at = text.find(c.remove);
        ASSERT_NE(at, std::string::npos) << c.remove;
        text.erase(at, std::strlen(c.remove));
        auto j = parse_update_job(text, "/exe/Ethernet_Update.xml");
        ASSERT_FALSE(j.ok()) << c.remove;
        EXPECT_NE(j.message().find("/exe/Ethernet_Update.xml"), std::string::npos) << j.message();
        EXPECT_NE(j.message().find(c.message), std::string::npos) << j.message();
    }
    std::string text = job_text(1, true);
    text.replace(text.find("0x8000"), 6, "0x80G0");
    auto j = parse_update_job(text, "job.xml");
    ASSERT_FALSE(j.ok());
    EXPECT_NE(j.message().find("Ope_Start_Address holds \"0x80G0\""), std::string::npos) << j.message();
}

TEST(UpdateJobFile, MissingFileIsNamedBeforeAnythingIsSent) {
    const UpdateJob j = job_for(1);
    auto files = load_operation_files(j);
    ASSERT_FALSE(files.ok());
    EXPECT_NE(files.message().find("Vaz4A71D.sim"), std::string::npos) << files.message();
    EXPECT_EQ(files.error().kind, Error::Kind::NotFound);
    EXPECT_EQ(updater_exit_code(files.error().kind), 2);
}

// What failed decides the exit code, not how the message is worded: a file
// that is not there, one the system will not read, one that is no document,
// a device that never answers and one that answers with a refusal.
TEST(FailureKinds, EachFailureIsOfItsKindAndExitsAsTheUsageSays) {
    // Per process: other checkouts may run this test at the same time.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvel_failure_kinds_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "cut.xml") << job_text(0, true).substr(0, 200);
    auto job_failure = [](const std::filesystem::path& file) {
        auto j = read_update_job(file);
        return j.ok() ? Error{"read", Error::Kind::Cancelled} : j.error();
    };
    auto document_failure = [](const std::filesystem::path& file) {
        pugi::xml_document doc;
        auto d = load_project_document(doc, file);
        return d.ok() ? Error{"read", Error::Kind::Cancelled} : d.error();
    };
    auto device_failure = [](Faults faults, const char* from, const char* to) {
        std::string text = job_text(2, true);
        if (from) text.replace(text.find(from), std::strlen(from), to);
        Rig r(*parse_update_job(text, "job.xml"), files_for(2), std::move(faults));
        if (!from) r.net->device_silent = true;
        r.net->run();
        return r.client->succeeded() ? Error{"updated", Error::Kind::Cancelled}
                                     : Error{r.client->verdict(), r.client->failure_kind()};
    };
    struct Case {
        const char* what;
        Error failure;
        Error::Kind kind;
        int updater_exit;
    };
    const Case cases[] = {
        {"job file missing", job_failure(dir / "none.xml"), Error::Kind::NotFound, 2},
        {"job file in a missing folder", job_failure(dir / "none" / "job.xml"), Error::Kind::NotFound, 2},
        {"job file cut short", job_failure(dir / "cut.xml"), Error::Kind::RefusedInput, 2},
        {"job file is a folder", job_failure(dir), Error::Kind::RefusedInput, 2},
        {"document not XML", document_failure(dir / "cut.xml"), Error::Kind::RefusedInput, 2},
#ifdef __linux__
        // Reading a process's memory file at offset 0 fails with EIO.
        {"job file unreadable", job_failure("/proc/self/mem"), Error::Kind::Io, 2},
        {"document unreadable", document_failure("/proc/self/mem"), Error::Kind::Io, 2},
#endif
        {"device silent", device_failure({}, nullptr, nullptr), Error::Kind::DeviceSilent, 1},
        {"device refuses the protection word",
         device_failure({}, "<Protection>0x3C1<", "<Protection>0x3C2<"), Error::Kind::DeviceRefused, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kind_name(c.failure.kind), std::string(kind_name(c.kind))) << c.failure.message;
        EXPECT_EQ(updater_exit_code(c.failure.kind), c.updater_exit);
        // The simulator fails only before it serves, on what it was given.
        if (c.updater_exit == 2) EXPECT_EQ(simulator::simulator_exit_code(c.failure.kind), 2);
    }
    EXPECT_EQ(updater_exit_code(Error::Kind::Cancelled), 1);
    std::filesystem::remove_all(dir);
}

// The numbers a peer or a command line gives are read by the one whole-number
// reader: digits only for a peer's option values, an optional '-' for the
// simulator's arguments; never a blank or a '+'.
TEST(NumberSyntax, PeerOptionsAndSimulatorArgumentsReadOneWay) {
    struct OptionCase {
        const char* name;
        const char* value;
        bool accepted;
    };
    const OptionCase options[] = {
        {"blksize", "1428", true},   {"blksize", "01428", true},  {"blksize", "+1428", false},
        {"blksize", " 1428", false}, {"blksize", "1428 ", false}, {"blksize", "", false},
        {"tsize", "18446744073709551615", true}, {"tsize", "18446744073709551616", false},
        {"windowsize", "-1", false},
    };
    for (const OptionCase& c : options)
        EXPECT_EQ(parse_options({{c.name, c.value}}).has_value(), c.accepted) << c.name << " \"" << c.value << '"';

    struct ArgumentCase {
        const char* value;
        std::optional<unsigned> seed;
    };
    const ArgumentCase arguments[] = {
        {"7", 7u}, {"007", 7u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
        {"+7", std::nullopt}, {" 7", std::nullopt}, {"7 ", std::nullopt}, {"7x", std::nullopt},
        {"", std::nullopt}, {"-0", 0u},
    };
    for (const ArgumentCase& c : arguments) {
        std::ostringstream err;
        const auto o = simulator::parse_simulator_arguments({"--seed", c.value}, err);
        EXPECT_EQ(o ? std::optional<unsigned>(o->seed) : std::nullopt, c.seed) << '"' << c.value << '"';
    }
}

// ---- The whole update over a scripted network ------------------------------------

TEST(UpdateExchange, EveryOptionLandsByteForByteDespiteLossDuplicationAndReordering) {
    struct Case {
        int option;
        Faults faults;
    };
    std::vector<Case> cases = {{0, {}}, {1, {}}, {2, {}}};
    for (unsigned seed = 1; seed <= 12; ++seed) cases.push_back({int(seed % 3), {10, 5, 5, seed, {}}});
    for (const Case& c : cases) {
        SCOPED_TRACE("option " + std::to_string(c.option) + " seed " + std::to_string(c.faults.seed) + " loss " +
                     std::to_string(c.faults.loss));
        Rig r(job_for(c.option), files_for(c.option), c.faults);
        r.net->run();
        ASSERT_TRUE(r.client->succeeded()) << r.client->verdict() << "\n" << r.log();
        expect_written(r.memory, c.option);
        EXPECT_FALSE(r.device->boot_mode());  // the last operation starts the application
        if (c.option != 2) {
            EXPECT_EQ(r.memory.read(0, 1, 0x07A00, 1), Bytes{0x02}) << "CSS after the firmware";
        }
    }
}

TEST(UpdateExchange, LossCostsResendsNotAStormOfWindows) {
    // Every file is written and read back. A lost datagram may cost a window
    // resent, but repeated ACKs must not set windows off that draw further
    // repeats: the DATA sent stays within a small multiple of what is needed.
    std::size_t needed = 0;
    for (const Bytes& f : files_for(0)) needed += 2 * (f.size() / ClientSettings{}.block_size + 1);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::size_t sent = 0;
        Faults faults{10, 0, 0, seed, [&](bool, Bytes& d) {
                          if (opcode_of(d) == Opcode::Data) ++sent;
                          return true;
                      }};
        Rig r(job_for(0), files_for(0), faults);
        r.net->run();
        ASSERT_TRUE(r.client->succeeded()) << r.client->verdict();
        expect_written(r.memory, 0);
        EXPECT_LT(sent, 3 * needed) << "seed " << seed << ": " << sent << " DATA for " << needed << " blocks";
    }
}

TEST(UpdateExchange, PeersThatIgnoreOptionsRunInLockStep) {
    // A device that agrees to no window, and a client that asks for no options:
    // both still move every byte, with a repeated block now and then.
    DeviceConfig narrow;
    narrow.max_window = 1;
    narrow.max_block_size = 512;
    ClientSettings plain;
    plain.ask_options = false;
    for (const auto& [config, settings] : {std::pair{narrow, ClientSettings{}}, std::pair{DeviceConfig{}, plain}}) {
        Rig r(job_for(0), files_for(0), {10, 5, 5, 4, {}}, config, settings);
        r.net->run();
        ASSERT_TRUE(r.client->succeeded()) << r.client->verdict();
        expect_written(r.memory, 0);
    }
}

TEST(UpdateExchange, BlockNumbersRollOverOnLongTransfers) {
    // 8-byte blocks: 600000 bytes need 75001 blocks, past 65535.
    UpdateJob job = job_for(1, false);
    ClientSettings tiny;
    tiny.block_size = 8;
    tiny.window = 64;
    const Bytes big = sample_firmware(600000);
    Rig r(job, {big}, {}, {}, tiny);
    r.net->run();
    ASSERT_TRUE(r.client->succeeded()) << r.client->verdict();
    EXPECT_EQ(r.memory.read(0, 1, 0x8000, 600000), big);
}

TEST(UpdateExchange, SecondaryBootPortWhenTheFirstIsSilent) {
    DeviceConfig config;
    config.primary_boot_port_answers = false;
    Rig r(job_for(2), files_for(2), {}, config);
    r.net->run();
    ASSERT_TRUE(r.client->succeeded()) << r.client->verdict();
    EXPECT_NE(r.log().find("no answer on 127.0.0.1 port 2008"), std::string::npos) << r.log();
    EXPECT_NE(r.log().find("boot loader answers on 127.0.0.1 port 2007"), std::string::npos) << r.log();
    expect_written(r.memory, 2);
}

TEST(UpdateExchange, FailuresAreNeverReportedAsSuccess) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> arrange;
        const char* message;
        bool memory_untouched;
        Error::Kind kind;
    };
    // A byte of the payload changed on its way (the UDP checksum is not modelled).
    auto corrupt_nth_data = [](bool to_device, int nth) {
        return [to_device, nth, seen = 0](bool dir, Bytes& d) mutable {
            if (dir == to_device && opcode_of(d) == Opcode::Data && d.size() > 10 && ++seen == nth) d[10] ^= 0xFF;
            return true;
        };
    };
    const Case cases[] = {
        {"device silent", [](Rig& r) { r.net->device_silent = true; },
         "no answer from 127.0.0.1 on port 2008 (boot), 2007 (secondary boot) or 10000 (application)", true,
         Error::Kind::DeviceSilent},
        {"write corrupted", [&](Rig&) {}, "CRC-32 mismatch after writing operation 1 (Vaz4A71D.sim)", false,
         Error::Kind::DeviceRefused},
        {"read-back corrupted", [&](Rig&) {}, "read-back mismatch in operation 1 (Vaz4A71D.sim) at 0x", false,
         Error::Kind::DeviceRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Faults f;
        if (std::string(c.what) == "write corrupted") f.edit = corrupt_nth_data(true, 3);
        if (std::string(c.what) == "read-back corrupted") f.edit = corrupt_nth_data(false, 2);
        Rig r(job_for(0), files_for(0), f);
        c.arrange(r);
        r.net->run();
        ASSERT_TRUE(r.client->finished());
        EXPECT_FALSE(r.client->succeeded());
        EXPECT_EQ(r.client->failure_kind(), c.kind);
        EXPECT_NE(r.client->verdict().find(c.message), std::string::npos) << r.client->verdict();
        EXPECT_EQ(r.client->verdict().find("Update complete"), std::string::npos);
        EXPECT_EQ(r.client->verdict().rfind("Update FAILED: ", 0), 0u);
        if (c.memory_untouched) EXPECT_NE(r.client->verdict().find("memory was not changed"), std::string::npos);
        else EXPECT_NE(r.client->verdict().find("stays in boot mode"), std::string::npos) << r.client->verdict();
    }
}

TEST(UpdateExchange, DeviceStoppedHalfwayKeepsNothingOfTheBrokenWrite) {
    Rig r(job_for(2), files_for(2));
    int data_packets = 0;
    r.net = std::make_unique<FakeNetwork>(*r.device, *r.client, Faults{0, 0, 0, 1, [&](bool to_device, Bytes& d) {
        if (to_device && opcode_of(d) == Opcode::Data && ++data_packets == 4 + 3) r.net->device_silent = true;
        return true;
    }});
    r.net->run();
    ASSERT_FALSE(r.client->succeeded());
    EXPECT_NE(r.client->verdict().find("no answer from 127.0.0.1 port 2008 during the write of operation 2 (bank2.bin)"),
              std::string::npos) << r.client->verdict();
    EXPECT_NE(r.client->verdict().find("1 of 2 operation(s) were written and verified"), std::string::npos);
    EXPECT_EQ(r.memory.read(0, 2, 0x07000, 2048), kParGen);
    EXPECT_EQ(r.memory.read(0, 2, 0x80000, 16), Bytes(16, 0xFF));  // never half written
}

// A failure before an operation writes anything must not say its region may
// hold partial data: the engineer decides from that what to check.
TEST(UpdateExchange, AnOperationStoppedBeforeItsFirstWriteIsSaidToHaveChangedNothing) {
    Rig r(job_for(2), files_for(2));
    bool crc_seen = false;
    r.net = std::make_unique<FakeNetwork>(*r.device, *r.client, Faults{0, 0, 0, 1, [&](bool to_device, Bytes& d) {
        const auto c = to_device ? decode_command(d) : std::nullopt;
        if (c && c->command == Command::Crc) crc_seen = true;
        if (c && c->command == Command::Protection && crc_seen) r.net->device_silent = true;
        return true;
    }});
    r.net->run();
    ASSERT_FALSE(r.client->succeeded());
    const std::string verdict = r.client->verdict();
    EXPECT_NE(verdict.find("1 of 2 operation(s) were written and verified. operation 2 (bank2.bin) had not "
                           "begun to change the device."),
              std::string::npos)
        << verdict;
    EXPECT_EQ(verdict.find("partial data"), std::string::npos) << verdict;
    EXPECT_EQ(r.memory.read(0, 2, 0x07000, 2048), kParGen);
}

TEST(UpdateExchange, ProtectedMemoryNeedsTheProtectionWord) {
    struct Case {
        const char* edit_from;
        const char* edit_to;
        const char* message;
    };
    const Case cases[] = {
        {"<Protection>0x3C1<", "<Protection>0x3C2<", "protection word refused by 127.0.0.1 port 2008: wrong protection"},
        {"<Ope_Protection_Enabled/>", "<Ope_Protection_Enabled>0</Ope_Protection_Enabled>",
         "protected memory: set the protection word first"},
    };
    for (const Case& c : cases) {
        std::string text = job_text(2, true);
        for (auto at = text.find(c.edit_from); at != std::string::npos; at = text.find(c.edit_from))
            text.replace(at, std::strlen(c.edit_from), c.edit_to);
        auto job = parse_update_job(text, "job.xml");
        ASSERT_TRUE(job.ok()) << job.message();
        Rig r(*job, files_for(2));
        r.net->run();
        EXPECT_FALSE(r.client->succeeded());
        EXPECT_NE(r.client->verdict().find(c.message), std::string::npos) << r.client->verdict();
        EXPECT_EQ(r.memory.read(0, 2, 0x07000, 4), Bytes(4, 0xFF));
    }
}

TEST(UpdateExchange, CancelEndsTheTransferAndSaysWhereTheDeviceIs) {
    ClientSettings small_windows;
    small_windows.window = 4;
    Rig r(job_for(1), files_for(1), {}, {}, small_windows);
    int acks = 0;
    r.net = std::make_unique<FakeNetwork>(*r.device, *r.client, Faults{0, 0, 0, 1, [&](bool to_device, Bytes& d) {
        if (!to_device && opcode_of(d) == Opcode::Ack && ++acks == 1) {
            std::vector<ClientDatagram> out;
            r.client->cancel(0, out);
            EXPECT_EQ(out.size(), 1u);
            if (!out.empty()) {
                EXPECT_EQ(opcode_of(out[0].data), Opcode::Error);
            }
        }
        return true;
    }});
    r.net->run();
    EXPECT_FALSE(r.client->succeeded());
    EXPECT_EQ(r.client->failure_kind(), Error::Kind::Cancelled);
    EXPECT_NE(r.client->verdict().find("cancelled by the user"), std::string::npos);
    EXPECT_NE(r.client->verdict().find("stays in boot mode"), std::string::npos) << r.client->verdict();
    EXPECT_EQ(r.memory.read(0, 1, 0x8000, 16), Bytes(16, 0xFF));
}

// ---- Device ----------------------------------------------------------------------

TEST(GatewayDevice, RepeatedCommandsAreAnsweredButNotRepeated) {
    DeviceMemory memory;
    DeviceConfig config;
    config.start_in_boot = true;
    GatewayDevice device(config, memory);
    const Peer client{"127.0.0.1", 40000};
    std::vector<DeviceDatagram> out;
    CommandPacket unlock{1, Command::Protection, 0, 0, 0x07800, 0x3C1, {}};
    device.on_datagram(2008, client, encode_command(unlock), 0, out);
    CommandPacket wid{2, Command::WriteInternalData, 0, 2, 0x07810, 0x02, {1, 2, 3, 4}};
    for (int i = 0; i < 3; ++i) device.on_datagram(2008, client, encode_command(wid), 1, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2].data, out[3].data);
    int written = 0;
    for (const auto& e : device.take_events()) written += e.kind == DeviceEvent::Kind::Written;
    EXPECT_EQ(written, 1);
    EXPECT_EQ(memory.read(0, 2, 0x07810, 4), (Bytes{1, 2, 3, 4}));
}

// The device's CRC is that of what a read gives: written bytes, then erased
// ones past the end of what was written, or of a bank never written.
TEST(GatewayDevice, CrcIsThatOfWhatAReadGives) {
    DeviceMemory m;
    m.write(0, 1, 0x8000, kFirmware);
    const auto size = static_cast<std::uint32_t>(kFirmware.size());
    const struct {
        std::uint8_t bank;
        std::uint32_t address, length;
    } cases[] = {{1, 0x8000, size}, {1, 0x8010, 5}, {1, 0x8000, size + 9000}, {1, 0x8000 + size, 300},
                 {1, 0x0, 0}, {2, 0x80000, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bank) + " " + std::to_string(c.address) + " " + std::to_string(c.length));
        EXPECT_EQ(m.crc(0, c.bank, c.address, c.length), crc32(m.read(0, c.bank, c.address, c.length)));
    }
}

TEST(GatewayDevice, MemoryFileKeepsWhatWasWritten) {
    const auto file = std::filesystem::temp_directory_path() / ("quorvel_mem_" + std::to_string(::getpid()));
    DeviceMemory m;
    m.write(0, 2, 0x80000, kTables);
    m.write(0, 1, 0x8000, kFirmware);
    ASSERT_TRUE(m.save(file).ok());
    DeviceMemory back;
    ASSERT_TRUE(back.load(file).ok());
    EXPECT_EQ(back.read(0, 2, 0x80000, std::uint32_t(kTables.size())), kTables);
    EXPECT_EQ(back.read(0, 1, 0x8000, std::uint32_t(kFirmware.size())), kFirmware);
    // A cut file is refused and leaves the memory as it was.
    std::filesystem::resize_file(file, 100);
    auto st = back.load(file);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(back.read(0, 1, 0x8000, 4), Bytes(kFirmware.begin(), kFirmware.begin() + 4));
    std::filesystem::remove(file);
}

TEST(GatewayDevice, RepeatedRequestIsAnsweredAgainUntilTheClientAnswers) {
    // The OACK of a WRQ is lost: the client's repeated WRQ gets it again, not
    // a wait for the device's own timer. Once data flows, a late repeat of the
    // request is ignored.
    DeviceMemory memory;
    DeviceConfig config;
    config.start_in_boot = true;
    GatewayDevice device(config, memory);
    const Peer client{"127.0.0.1", 40000};
    const Bytes wrq = encode_request({true, "M0-B1-A00009000", "octet", {{"blksize", "16"}, {"windowsize", "4"}}});
    std::vector<DeviceDatagram> first, again, late;
    device.on_datagram(2008, client, wrq, 0, first);
    device.on_datagram(2008, client, wrq, 5, again);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].data, first[0].data);
    EXPECT_EQ(opcode_of(first[0].data), Opcode::Oack);
    const Bytes block(16, 0xAB);
    device.on_datagram(2008, client, encode_data(1, block), 6, late);
    late.clear();
    device.on_datagram(2008, client, wrq, 7, late);
    EXPECT_TRUE(late.empty());
}

TEST(UpdateTimers, ShortLearnedWaitsGiveUpOnlyAfterTheFirstWaitOfSilence) {
    // A learned wait of a few milliseconds must not declare a device silent
    // that pauses for a moment: the retries end only once the peer has been
    // silent for at least the first wait. Without a learned wait the retries
    // alone decide, as before.
    struct Case {
        RetryPolicy policy;
        Ms gives_up_no_earlier_than;
        Ms gives_up_before;
    } cases[] = {
        {{1000, 2, 4000, 6, 2}, 1000, 2100},
        {{1000, 2, 4000, 6, 0}, 1000 + 2000 + 4000 * 5, 1000 + 2000 + 4000 * 5 + 1},
        {{200, 5, 800, 2, 0}, 200 + 400 + 800, 200 + 400 + 800 + 1},
    };
    for (const Case& c : cases) {
        RetryTimer t(c.policy);
        t.arm(0);
        Ms now = 0;
        while (true) {
            now = t.deadline();
            if (!t.retry(now)) break;
            ASSERT_LT(now, 100000);
        }
        EXPECT_GE(now, c.gives_up_no_earlier_than) << c.policy.first_ms;
        EXPECT_LT(now, c.gives_up_before) << c.policy.first_ms;
    }
}

// ---- What a verdict may claim -------------------------------------------------

namespace {

// The job of `option` with every occurrence of `from` changed to `to`.
UpdateJob edited_job(int option, std::vector<std::pair<std::string, std::string>> edits, bool read_back = true) {
    std::string text = job_text(option, read_back);
    for (const auto& [from, to] : edits)
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    auto j = parse_update_job(text, "job.xml");
    EXPECT_TRUE(j.ok()) << (j.ok() ? "" : j.message());
    return j.ok() ? *j : UpdateJob{};
}

// Changes the first command `c` on its way to the device.
std::function<bool(bool, Bytes&)> change_command(Command c, std::function<void(CommandPacket&)> how) {
    return [c, how, done = false](bool to_device, Bytes& d) mutable {
        auto p = to_device ? decode_command(d) : std::nullopt;
        if (done || !p || p->command != c) return true;
        done = true;
        how(*p);
        d = encode_command(*p);
        return true;
    };
}

}  // namespace

// A device that acknowledges a change it did not make, or a command changed
// on its way, must not end as "complete": the erase, the CSS byte and the
// internal data are confirmed by a CRC like the image.
TEST(UpdateVerdict, EveryChangeIsConfirmedNotOnlyAcknowledged) {
    const std::pair<std::string, std::string> wid_on{"<Ope_Write_Internal_Data>0<", "<Ope_Write_Internal_Data>1<"};
    const std::pair<std::string, std::string> erase_on{"<Ope_Erase_Memory>0<", "<Ope_Erase_Memory>1<"};
    struct Case {
        const char* what;
        UpdateJob job;
        std::function<bool(bool, Bytes&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"CSS value changed on its way", job_for(1), change_command(Command::WriteCss, [](auto& p) { p.value = 0x58; }),
         "the CSS write of operation 1 (Vaz4A71D.sim) is not confirmed"},
        {"CSS written elsewhere, answered ok", job_for(1),
         change_command(Command::WriteCss, [](auto& p) { p.address += 1; }), "the CSS write of operation 1"},
        {"internal data changed on its way", edited_job(1, {wid_on}),
         change_command(Command::WriteInternalData, [](auto& p) { p.data[3] = 7; }),
         "the internal-data write of operation 1"},
        {"erase of another region, answered ok", edited_job(1, {erase_on}),
         change_command(Command::Erase, [](auto& p) { p.address = 0x40000; }), "the erase of operation 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.job, files_for(1), Faults{0, 0, 0, 1, c.edit});
        r.memory.write(0, 1, 0x8000, pattern(20000, 5));  // an older firmware
        r.net->run();
        ASSERT_TRUE(r.client->finished());
        EXPECT_FALSE(r.client->succeeded()) << r.client->verdict();
        EXPECT_NE(r.client->verdict().find(c.message), std::string::npos) << r.client->verdict();
    }
    // Unchanged, the same jobs complete and the CSS byte and data are where they belong.
    Rig ok(edited_job(1, {wid_on, erase_on}), files_for(1));
    ok.net->run();
    ASSERT_TRUE(ok.client->succeeded()) << ok.client->verdict() << ok.log();
    EXPECT_EQ(ok.memory.read(0, 1, 0x07A00, 1), Bytes{0x02});
    EXPECT_EQ(ok.memory.read(0, 1, 0x07810, 4), (Bytes{0, 0, 0, 1}));
}

// The sentence about the device says what is known: verified operations stay
// counted, "not changed" only when nothing that changes memory was
// acknowledged, "unknown" when it fell silent while a change was under way.
TEST(UpdateVerdict, TheDevicesStateIsToldAsFarAsItIsKnown) {
    const std::pair<std::string, std::string> wid_on{"<Ope_Write_Internal_Data>0<", "<Ope_Write_Internal_Data>1<"};
    const std::pair<std::string, std::string> erase_on{"<Ope_Erase_Memory>0<", "<Ope_Erase_Memory>1<"};
    struct Case {
        const char* what;
        UpdateJob job;
        std::function<bool(Rig&, bool, Bytes&)> edit;  // may set the device silent
        std::vector<const char*> says;
        std::vector<const char*> never;
    };
    // The last block of bank2.bin (33001 bytes in 1428-byte blocks: block 24).
    const auto last_tables_block = [](Rig& r, bool to_device, Bytes& d) {
        auto p = to_device ? decode_data(d) : std::nullopt;
        if (p && p->block == 24 && p->payload.size() < 1428) r.net->device_silent = true;
        return true;
    };
    const Case cases[] = {
        {"both images verified, internal data refused", edited_job(2, {wid_on}),
         [seen = 0](Rig&, bool to_device, Bytes& d) mutable {
             auto p = to_device ? decode_command(d) : std::nullopt;
             if (p && p->command == Command::WriteInternalData && ++seen == 2) {
                 p->value = 3;  // a command the device refuses
                 d = encode_command(*p);
             }
             return true;
         },
         {"2 of 2 operation(s) were written and verified", "internal data are not confirmed"},
         {"1 of 2", "partial data"}},
        {"silent after the final block", job_for(2), last_tables_block,
         {"1 of 2 operation(s) were written and verified", "its state is unknown"},
         {"partial data", "not changed"}},
        {"silent before the second write began", job_for(2),
         [seen = 0](Rig& r, bool to_device, Bytes& d) mutable {
             auto q = to_device ? decode_request(d) : std::nullopt;
             if (q && q->write && ++seen == 2) r.net->device_silent = true;
             return true;
         },
         {"1 of 2 operation(s) were written and verified", "operation 2 (bank2.bin) had not begun to change"},
         {"partial data", "unknown"}},
        {"erased, then the write refused", edited_job(1, {erase_on}),
         [](Rig&, bool to_device, Bytes& d) {
             auto q = to_device ? decode_request(d) : std::nullopt;
             if (q && q->write) d = encode_request({true, "M0-B1-A0000800", "octet", q->options});  // a bad name
             return true;
         },
         {"operation 1 (Vaz4A71D.sim): its region was erased, not written"},
         {"not changed", "partial data"}},
        {"nothing acknowledged", job_for(1),
         [](Rig&, bool to_device, Bytes& d) { return !(to_device && opcode_of(d) == Opcode::Wrq); },
         {"The device's memory was not changed."},
         {"partial data", "had not begun"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.job, files_for(c.job.operations.size() == 1 ? 1 : 2));
        auto edit = c.edit;
        r.net = std::make_unique<FakeNetwork>(*r.device, *r.client,
                                              Faults{0, 0, 0, 1, [&](bool to, Bytes& d) { return edit(r, to, d); }});
        r.net->run();
        ASSERT_TRUE(r.client->finished());
        EXPECT_FALSE(r.client->succeeded());
        const std::string v = r.client->verdict();
        for (const char* s : c.says) EXPECT_NE(v.find(s), std::string::npos) << s << "\n" << v;
        for (const char* s : c.never) EXPECT_EQ(v.find(s), std::string::npos) << s << "\n" << v;
    }
}

// Text from the device reaches no screen raw: escape sequences shown
// escaped, a long text cut.
TEST(UpdateVerdict, DeviceTextIsEscapedAndBounded) {
    const std::string hostile = "\x1b[2J\x1b[HUpdate complete" + std::string(5000, 'x');
    Rig r(job_for(1), files_for(1));
    r.net = std::make_unique<FakeNetwork>(*r.device, *r.client, Faults{0, 0, 0, 1, [&](bool to_device, Bytes& d) {
        if (!to_device && opcode_of(d) == Opcode::Oack) d = encode_error(0, hostile);
        return true;
    }});
    r.net->run();
    const std::string v = r.client->verdict();
    EXPECT_EQ(v.rfind("Update FAILED: ", 0), 0u) << v;
    EXPECT_EQ(v.find('\x1b'), std::string::npos) << v;
    EXPECT_NE(v.find("\\x1B[2J"), std::string::npos) << v;
    EXPECT_LT(v.size(), 600u);
    for (const auto& e : r.net->events) EXPECT_EQ(e.text.find('\x1b'), std::string::npos) << e.text;
}

// RFC 2347: an OACK holds only options that were asked for, each once.
TEST(UpdateVerdict, AnOackWithOptionsNotAskedForOrTwiceIsRefused) {
    const Options cases[] = {
        {{"blksize", "1428"}, {"windowsize", "16"}, {"fancy", "1"}},
        {{"blksize", "1428"}, {"BLKSIZE", "512"}},
        {{"windowsize", "4"}, {"windowsize", "16"}},
    };
    for (const Options& o : cases) {
        SCOPED_TRACE(o.back().first);
        Rig r(job_for(1), files_for(1));
        r.net = std::make_unique<FakeNetwork>(*r.device, *r.client, Faults{0, 0, 0, 1, [&](bool to_device, Bytes& d) {
            if (!to_device && opcode_of(d) == Opcode::Oack) d = encode_oack(o);
            return true;
        }});
        r.net->run();
        EXPECT_FALSE(r.client->succeeded());
        EXPECT_NE(r.client->verdict().find("answered options that were not asked for"), std::string::npos)
            << r.client->verdict();
    }
}

// ---- The job checked before anything is sent ---------------------------------

namespace {
struct JobDir {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel_jobcheck_" + std::to_string(::getpid()));
    JobDir() {
        std::filesystem::create_directories(dir / "MASTER");
        std::filesystem::create_directories(dir / "bin");
        put("MASTER/Vaz4A71D.sim", kFirmware);
        put("bin/bank1.bin", kParGen);
        put("bin/bank2.bin", kTables);
    }
    ~JobDir() { std::filesystem::remove_all(dir); }
    void put(const std::string& name, const Bytes& b) const {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::string text(int option) const {
        JobFileInput in;
        in.device_address = "127.0.0.1";
        in.option = option;
        in.read_back = true;
        in.master_folder = dir / "MASTER";
        in.bin_folder = dir / "bin";
        return Compile_XML_Parameter_New_Boot(in);
    }
};

// Replaces the `nth` (1-based) occurrence of `from`.
std::string replace_nth(std::string text, const std::string& from, const std::string& to, int nth = 1) {
    std::size_t at = 0;
    for (int i = 0; i < nth; ++i, at += from.size()) {
        at = text.find(from, at);
        if (at == std::string::npos) return text;
    }
    at -= from.size();
    return text.replace(at, from.size(), to);
}
}  // namespace

TEST(UpdateJobCheck, AJobThatWouldOverwriteWhatItVerifiedIsRefused) {
    const JobDir d;
    struct Case {
        const char* what;
        int option;
        std::function<std::string(std::string)> edit;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"as written", 0, [](std::string t) { return t; }, ""},
        {"operation 2 inside operation 1's firmware", 0,
         [](std::string t) {
             t = replace_nth(t, "<Ope_Bank_Type>2<", "<Ope_Bank_Type>1<", 1);
             return replace_nth(t, "<Ope_Start_Address>0x07000<", "<Ope_Start_Address>0x09000<");
         },
         "operation 2: the element Ope_Start_Address places bytes on what operation 1 writes"},
        {"CSS inside the operation's own firmware", 1,
         [](std::string t) { return replace_nth(t, "<Ope_Address_CSS>0x07A00<", "<Ope_Address_CSS>0x08010<"); },
         "operation 1: the element Ope_Address_CSS places bytes on its own Ope_Start_Address region"},
        {"the same region twice", 2,
         [](std::string t) { return replace_nth(t, "<Ope_Start_Address>0x80000<", "<Ope_Start_Address>0x07400<"); },
         "operation 2: the element Ope_Start_Address places bytes on what operation 1 writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = parse_update_job(c.edit(d.text(c.option)), d.dir / "Ethernet_Update.xml");
        ASSERT_TRUE(job.ok()) << job.message();
        auto files = load_operation_files(*job);
        if (!*c.message) {
            EXPECT_TRUE(files.ok()) << files.message();
            continue;
        }
        ASSERT_FALSE(files.ok());
        EXPECT_NE(files.message().find(c.message), std::string::npos) << files.message();
    }
}

TEST(UpdateJobCheck, AddressesPortsAndSizesAreRefusedBeforeAnythingIsSent) {
    const JobDir d;
    struct Case {
        const char* from;
        const char* to;
        int nth;
        const char* message;  // at parse, or with the files
    };
    const Case cases[] = {
        {"<IP_Address_Dev>127.0.0.1<", "<IP_Address_Dev>224.0.0.1<", 1, "IP_Address_Dev holds \"224.0.0.1\", a multicast"},
        {"<IP_Address_Dev>127.0.0.1<", "<IP_Address_Dev>0.0.0.0<", 1, "IP_Address_Dev holds \"0.0.0.0\""},
        {"<IP_Address_Dev>127.0.0.1<", "<IP_Address_Dev>255.255.255.255<", 1, "the broadcast address"},
        {"<IP_Address_Dev>127.0.0.1<", "<IP_Address_Dev>240.1.2.3<", 1, "a reserved address"},
        {"<Ope_IP_Address/>", "<Ope_IP_Address>239.255.255.250</Ope_IP_Address>", 1,
         "operation 1: the element Ope_IP_Address holds \"239.255.255.250\", a multicast"},
        {"<Ope_IP_Address/>", "<Ope_IP_Address>bogus</Ope_IP_Address>", 1,
         "operation 1: the element Ope_IP_Address holds \"bogus\", not a dotted IPv4 address"},
        {"<Ope_Write_Internal_Data>0<", "<Ope_Write_Internal_Data>1<", 1, ""},
        {"<Ope_Start_Address>0x8000<", "<Ope_Start_Address>0x100000<", 1,
         "operation 1: the element Ope_Start_Address lies outside the bank"},
        {"<Ope_Start_Address>0x8000<", "<Ope_Start_Address>0xFF000<", 1,
         "Vaz4A71D.sim holds 20000 bytes; from Ope_Start_Address the bank has room for 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string text = replace_nth(d.text(1), c.from, c.to, c.nth);
        ASSERT_NE(text, d.text(1));
        auto job = parse_update_job(text, d.dir / "Ethernet_Update.xml");
        std::string message;
        if (!job.ok()) message = job.message();
        else if (auto f = load_operation_files(*job); !f.ok()) message = f.message();
        if (!*c.message) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // 300 bytes of internal data: the device takes at most 256.
    std::string many = "0x01";
    for (int i = 1; i < 300; ++i) many += ", 0x01";
    const std::string wid = replace_nth(replace_nth(d.text(1), "<Ope_Write_Internal_Data>0<", "<Ope_Write_Internal_Data>1<"),
                                        "0x00, 0x00, 0x00, 0x01", many);
    auto job = parse_update_job(wid, d.dir / "Ethernet_Update.xml");
    ASSERT_FALSE(job.ok());
    EXPECT_NE(job.message().find("operation 1: the element Ope_WID_Data holds 300 bytes"), std::string::npos)
        << job.message();
    // Leading zeros read the same in every field: answers name 127.0.0.1.
    auto zeros = parse_update_job(replace_nth(d.text(1), "<Ope_IP_Address/>",
                                              "<Ope_IP_Address>127.000.000.001</Ope_IP_Address>"),
                                  d.dir / "Ethernet_Update.xml");
    ASSERT_TRUE(zeros.ok()) << zeros.message();
    EXPECT_EQ(zeros->device_of(zeros->operations[0]), "127.0.0.1");
}

// ---- Patience for flash ------------------------------------------------------

// The device writes its buffer to flash after a write's final block and says
// nothing meanwhile: seconds on real parts.
TEST(UpdateTimers, AWritesCommitMayTakeSecondsButNotForever) {
    // Held back on the network (a device that lingers 10 s after its last
    // block), then the device's own pause.
    struct Case {
        Ms pause;
        bool completes;
    } cases[] = {{1200, true}, {5000, true}, {9000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        Rig r(job_for(1, false), files_for(1));
        Ms first_final_ack = -1;
        // The firmware (20000 bytes) ends with block 15: its final ACK comes
        // `pause` later, and repeats of the block meanwhile get no answer.
        Faults f;
        f.edit = [&](bool to_device, Bytes& d) {
            auto a = to_device ? std::nullopt : decode_ack(d);
            if (!a || a->block != 15) return true;
            if (first_final_ack < 0) {
                first_final_ack = r.net->now();
                return true;
            }
            return r.net->now() >= first_final_ack + c.pause;
        };
        f.delay = [&](bool to_device, const Bytes& d) -> Ms {
            auto a = to_device ? std::nullopt : decode_ack(d);
            return a && a->block == 15 && r.net->now() == first_final_ack ? c.pause : 0;
        };
        r.net = std::make_unique<FakeNetwork>(*r.device, *r.client, f);
        r.net->run();
        ASSERT_TRUE(r.client->finished());
        EXPECT_EQ(r.client->succeeded(), c.completes) << r.client->verdict();
    }
    for (const Case& c : {Case{14000, true}, Case{20000, false}}) {
        SCOPED_TRACE(c.pause);
        DeviceConfig slow;
        slow.commit_pause_ms = c.pause;
        Rig r(job_for(1, false), files_for(1), {}, slow);
        r.net->run();
        ASSERT_TRUE(r.client->finished());
        EXPECT_EQ(r.client->succeeded(), c.completes) << r.client->verdict();
        if (!c.completes) {
            EXPECT_NE(r.client->verdict().find("15000 ms allowed for a write to flash (--commit-wait-ms raises it)"),
                      std::string::npos)
                << r.client->verdict();
            EXPECT_NE(r.client->verdict().find("its state is unknown"), std::string::npos) << r.client->verdict();
        }
    }
}

// A stock server resends a lost block on its own timer (tftpd-hpa: 1 s, then
// 2 s): a read-back survives the same block lost twice.
TEST(UpdateTimers, AReadBackWaitsOutAStockServersBackoff) {
    DeviceConfig stock;
    stock.policy = {1000, 1000, 4000, 6};  // resends 1 s, then 2 s, 4 s apart
    Rig r(job_for(1, true), files_for(1), {}, stock);
    Ms first = -1;
    r.net = std::make_unique<FakeNetwork>(*r.device, *r.client, Faults{0, 0, 0, 1, [&](bool to_device, Bytes& d) {
        // Block 3 of the read-back (the device sends DATA only then) is lost
        // for 3 s: a stock server's second resend, 1 s and 2 s apart.
        auto p = to_device ? std::nullopt : decode_data(d);
        if (!p || p->block != 3) return true;
        if (first < 0) first = r.net->now();
        return r.net->now() >= first + 3000;
    }});
    r.net->run();
    EXPECT_TRUE(r.client->succeeded()) << r.client->verdict();
}

// ---- The device model --------------------------------------------------------

TEST(GatewayDevice, AWindowedWriterWhoseFirstBlockIsLostGetsAckZero) {
    // RFC 7440: the receiver acknowledges the last block in order, ACK 0
    // before any; the OACK is answered again only while no data came.
    DeviceMemory memory;
    DeviceConfig config;
    config.start_in_boot = true;
    GatewayDevice device(config, memory);
    const Peer client{"127.0.0.1", 40000};
    std::vector<DeviceDatagram> out;
    device.on_datagram(2008, client,
                       encode_request({true, "M0-B1-A00009000", "octet", {{"blksize", "16"}, {"windowsize", "4"}}}), 0,
                       out);
    ASSERT_EQ(opcode_of(out.at(0).data), Opcode::Oack);
    out.clear();
    const Bytes block(16, 0xAB);
    for (std::uint16_t n = 2; n <= 4; ++n) device.on_datagram(2008, client, encode_data(n, block), n, out);
    ASSERT_FALSE(out.empty());
    for (const auto& d : out) {
        EXPECT_EQ(opcode_of(d.data), Opcode::Ack);
        EXPECT_EQ(decode_ack(d.data)->block, 0);
    }
    out.clear();
    device.on_tick(5000, out);  // its timer repeats the same
    for (const auto& d : out) EXPECT_EQ(opcode_of(d.data), Opcode::Ack);
}

TEST(GatewayDevice, OnlyTheDocumentedMemoryAndBoundedRequests) {
    DeviceMemory memory;
    DeviceConfig config;
    config.start_in_boot = true;
    GatewayDevice device(config, memory);
    std::vector<DeviceDatagram> out;
    // Memory types and banks the device does not have.
    for (const char* name : {"M5-B1-A00009000", "M0-B9-A00009000", "M0-B0-A00009000"}) {
        out.clear();
        device.on_datagram(2008, {"127.0.0.1", 40000}, encode_request({true, name, "octet", {}}), 0, out);
        ASSERT_EQ(out.size(), 1u) << name;
        EXPECT_EQ(opcode_of(out[0].data), Opcode::Error) << name;
    }
    out.clear();
    CommandPacket erase{9, Command::Erase, 7, 1, 0x9000, 16, {}};
    device.on_datagram(2008, {"127.0.0.1", 40001}, encode_command(erase), 0, out);
    EXPECT_EQ(decode_reply(out.at(0).data)->status, ReplyStatus::BadAddress);
    // Many reads of a whole bank at once: the device holds a bounded number.
    int refused = 0;
    for (std::uint16_t port = 41000; port < 41400; ++port) {
        out.clear();
        device.on_datagram(2008, {"127.0.0.1", port}, encode_request({false, "M0-B2-A00000000-L00100000", "octet", {}}),
                           0, out);
        refused += !out.empty() && opcode_of(out[0].data) == Opcode::Error;
    }
    EXPECT_GE(refused, 300);
}

TEST(GatewayDevice, AChangeThatCannotBeStoredIsAnsweredWithAnErrorNotAcknowledged) {
    DeviceMemory memory;
    DeviceConfig config;
    config.start_in_boot = true;
    GatewayDevice device(config, memory);
    device.set_store([]() -> Status { return Error{"No space left on device"}; });
    std::vector<DeviceDatagram> out;
    // A whole write (one short block) and a CSS write: neither is acknowledged nor kept.
    device.on_datagram(2008, {"127.0.0.1", 40000}, encode_request({true, "M0-B1-A00009000", "octet", {}}), 0, out);
    out.clear();
    device.on_datagram(2008, {"127.0.0.1", 40000}, encode_data(1, Bytes(100, 0x42)), 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(opcode_of(out[0].data), Opcode::Error);
    EXPECT_EQ(memory.read(0, 1, 0x9000, 4), Bytes(4, 0xFF));
    out.clear();
    CommandPacket css{5, Command::WriteCss, 0, 1, 0x9A00, 2, {}};
    device.on_datagram(2008, {"127.0.0.1", 40001}, encode_command(css), 2, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(decode_reply(out[0].data)->status, ReplyStatus::Ok);
    EXPECT_EQ(memory.read(0, 1, 0x9A00, 1), Bytes{0xFF});
}

namespace {

// Waits up to a second for the next datagram.
bool next_datagram(const UdpSocket& s, Bytes& into, std::string& from, std::uint16_t& port) {
    std::vector<bool> ready;
    for (int tries = 0; tries < 20; ++tries) {
        if (s.receive(into, from, port)) return true;
        wait_readable({&s}, 50, ready);
    }
    return false;
}

}  // namespace

// Datagrams of every size come out whole, in order, with their sender, however
// many wait at once; a short one after a long one carries none of its bytes.
TEST(UdpSocket, DatagramsArriveWholeAndInOrderHoweverManyWait) {
    auto rx = UdpSocket::open("127.0.0.1", 0);
    auto tx = UdpSocket::open("127.0.0.1", 0);
    ASSERT_TRUE(rx.ok() && tx.ok());
    std::vector<Bytes> sent;
    // More than one fetch holds, few enough for the socket's buffer.
    for (std::size_t i = 0; i < 70; ++i) {
        const std::size_t size = i % 3 == 0 ? 1432 : i % 3 == 1 ? 4 : (i * 97) % 3000;
        sent.push_back(pattern(size, static_cast<std::uint8_t>(i)));
        ASSERT_TRUE(tx->send_to("127.0.0.1", rx->local_port(), sent.back()).ok());
    }
    Bytes got;
    std::string from;
    std::uint16_t port = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_TRUE(next_datagram(*rx, got, from, port)) << i;
        EXPECT_EQ(got, sent[i]) << i;
        EXPECT_EQ(from, "127.0.0.1");
        EXPECT_EQ(port, tx->local_port());
    }
    EXPECT_FALSE(rx->receive(got, from, port));
    EXPECT_FALSE(rx->receive(got, from, port));
}

// A caller that stops taking datagrams part way finds the rest at once after
// its wait, not only when the next one arrives.
TEST(UdpSocket, AWaitAfterTakingSomeDatagramsEndsAtOnceForTheRest) {
    auto rx = UdpSocket::open("127.0.0.1", 0);
    auto tx = UdpSocket::open("127.0.0.1", 0);
    ASSERT_TRUE(rx.ok() && tx.ok());
    for (std::uint8_t i = 0; i < 8; ++i) ASSERT_TRUE(tx->send_to("127.0.0.1", rx->local_port(), Bytes{i}).ok());
    Bytes got;
    std::string from;
    std::uint16_t port = 0;
    ASSERT_TRUE(next_datagram(*rx, got, from, port));
    EXPECT_EQ(got, Bytes{0});
    for (std::uint8_t i = 1; i < 8; ++i) {
        std::vector<bool> ready;
        wait_readable({&*rx}, 1000, ready);
        EXPECT_TRUE(ready.at(0)) << int(i);
        ASSERT_TRUE(rx->receive(got, from, port)) << int(i);
        EXPECT_EQ(got, Bytes{i});
    }
}
