// The update protocol of docs/update-protocol.md: the worked exchange in
// bytes, the decoders' bounds, the job file's reading, and the updater's and
// the device's state machines against each other over a scripted network.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "fake_network.h"
#include "update/job_file.h"
#include "update/update_job.h"
#include "update/update_wire.h"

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
         "no answer from 127.0.0.1 on port 2008 (boot), 2007 (secondary boot) or 10000 (application)", true},
        {"write corrupted", [&](Rig&) {}, "CRC-32 mismatch after writing operation 1 (Vaz4A71D.sim)", false},
        {"read-back corrupted", [&](Rig&) {}, "read-back mismatch in operation 1 (Vaz4A71D.sim) at 0x", false},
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
