// The updater's side of the protocol, fed device datagrams it cannot trust.
// A device model answers the client; the input decides, answer by answer,
// whether it arrives as sent, is dropped, is replaced by the input's own
// datagram, or has that datagram arrive beside it, so every state of the
// client meets arbitrary packets. Records after a settings byte:
//   [action][milliseconds to wait][length, 2 bytes][datagram]
// Properties: the client's datagrams decode; it ends within a bounded number
// of steps; its texts hold no control characters and stay short; it never
// claims success while the device does not hold every file.
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "update/gateway_device.h"
#include "update/update_client.h"
#include "update/update_job.h"
#include "update/update_wire.h"

using namespace quorvel;
using namespace quorvel::update;

namespace {

using Span = std::span<const std::uint8_t>;

UpdateJob small_job(bool two) {
    UpdateJob job;
    job.ip_address = "127.0.0.1";
    job.address_protection = 0x07800;
    job.protections = {0x3C1};
    JobOperation fw;
    fw.file_name = "fw.sim";
    fw.bank_type = 1;
    fw.start_address = 0x8000;
    fw.read_back = true;
    fw.write_css = true;
    fw.address_css = 0x07A00;
    fw.command_css = 2;
    fw.write_internal_data = true;
    fw.wid_address = 0x07810;
    fw.wid_command = 2;
    fw.wid_data = {0, 0, 0, 1};
    fw.erase_memory = true;
    job.operations.push_back(fw);
    if (two) {
        JobOperation cfg;
        cfg.file_name = "bank2.bin";
        cfg.bank_type = 2;
        cfg.start_address = 0x80000;
        cfg.read_back = true;
        cfg.go_to_app_after = true;
        job.operations.push_back(cfg);
    }
    return job;
}

void check_sent(const std::vector<ClientDatagram>& out) {
    for (const auto& d : out) {
        const auto op = opcode_of(d.data);
        bool ok = false;
        if (op) switch (*op) {
            case Opcode::Rrq:
            case Opcode::Wrq: ok = decode_request(d.data).has_value(); break;
            case Opcode::Data: ok = decode_data(d.data).has_value(); break;
            case Opcode::Ack: ok = decode_ack(d.data).has_value(); break;
            case Opcode::Error: ok = decode_error(d.data).has_value(); break;
            case Opcode::Command: ok = decode_command(d.data).has_value(); break;
            default: ok = false;
            }
        if (!ok) fuzz::broken("the client sent a datagram that does not decode");
    }
}

void check_text(const std::string& t) {
    if (t.size() > 4000) fuzz::broken("a client text is too long");
    for (unsigned char c : t)
        if (c < 0x20 || c == 0x7F) fuzz::broken("a client text holds a control character");
}

struct InFlight {
    std::uint32_t channel;
    std::uint16_t from_port;
    Bytes data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Span d(data, size);
    const std::uint8_t settings_byte = d[0];
    ClientSettings s;
    s.window = 1u + (settings_byte & 7u);
    s.block_size = (settings_byte & 8) ? 512 : 64;
    s.ask_options = !(settings_byte & 16);
    s.plain_tftp = (settings_byte & 32) != 0;
    s.budgets = {400, 400, 400, 400};
    s.policy = {100, 2, 400, 3};
    s.probe_policy = {50, 2, 100, 1};
    const bool two = (settings_byte & 64) != 0;
    UpdateJob job = small_job(two);
    std::vector<Bytes> files = {sample_firmware(700)};
    if (two) files.push_back(Bytes(300, 0x5A));
    UpdateClient client(job, files, s);

    DeviceMemory memory(0x100000);
    DeviceConfig config;
    config.start_in_boot = (settings_byte & 128) != 0;
    config.policy = {50, 10, 200, 2};
    GatewayDevice device(config, memory);

    Ms now = 0;
    std::vector<ClientDatagram> out;
    std::vector<DeviceDatagram> answers;
    std::deque<InFlight> to_client;
    auto to_device = [&] {
        check_sent(out);
        for (auto& c : out) {
            device.on_datagram(c.port, Peer{"127.0.0.1", static_cast<std::uint16_t>(40000 + c.channel % 20000)}, c.data,
                               now, answers);
        }
        out.clear();
        for (auto& a : answers)
            to_client.push_back({static_cast<std::uint32_t>(a.to.port - 40000), a.local_port, std::move(a.data)});
        answers.clear();
    };
    client.start(now, out);
    to_device();

    std::size_t i = 1;
    int steps = 0;
    bool forged = false;  // a datagram of the input reached the client
    while (!client.finished() && ++steps < 20000) {
        if (i + 4 <= d.size()) {
            const std::uint8_t action = d[i];
            now += d[i + 1];
            const std::size_t len = std::min<std::size_t>((std::size_t(d[i + 2]) << 8) | d[i + 3], d.size() - i - 4);
            const Span datagram = d.subspan(i + 4, len);
            i += 4 + len;
            InFlight next = to_client.empty() ? InFlight{0, 2008, {}} : std::move(to_client.front());
            if (!to_client.empty()) to_client.pop_front();
            const std::uint16_t port = (action & 4) ? next.from_port : static_cast<std::uint16_t>(1000 + (action >> 3));
            switch (action & 3) {
            case 0:
                if (!next.data.empty()) client.on_datagram(next.channel, next.from_port, next.data, now, out);
                break;
            case 1:
                forged = true;
                client.on_datagram(next.channel, port, datagram, now, out);
                break;
            case 2:
                forged = true;
                if (!next.data.empty()) client.on_datagram(next.channel, next.from_port, next.data, now, out);
                client.on_datagram(next.channel, port, datagram, now, out);
                break;
            case 3: break;  // lost
            }
        } else if (!to_client.empty()) {
            InFlight next = std::move(to_client.front());
            to_client.pop_front();
            client.on_datagram(next.channel, next.from_port, next.data, now, out);
        } else {
            now = std::max(now, std::min(client.next_deadline(), device.next_deadline()));
        }
        to_device();
        client.on_tick(now, out);
        to_device();
        device.on_tick(now, answers);
        for (auto& a : answers)
            to_client.push_back({static_cast<std::uint32_t>(a.to.port - 40000), a.local_port, std::move(a.data)});
        answers.clear();
        for (const auto& e : client.take_events()) check_text(e.text);
        (void)device.take_events();
    }
    if (!client.finished()) fuzz::broken("the client never ends");
    check_text(client.verdict());
    if (client.succeeded() && !forged) {
        // Through loss and delay alone, success only when the device holds
        // every file where it belongs (a forged answer can lie; the CRC
        // cannot tell).
        for (std::size_t k = 0; k < files.size(); ++k) {
            const auto& op = job.operations[k];
            if (s.plain_tftp) continue;  // its device is a stock server, not this model
            if (memory.read(op.memory_type, op.bank_type, op.start_address, std::uint32_t(files[k].size())) != files[k])
                fuzz::broken("success claimed while the device does not hold a file");
        }
    }
    return 0;
}
