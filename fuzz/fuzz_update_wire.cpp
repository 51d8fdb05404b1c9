// The update protocol's datagrams. The first byte picks what the rest is:
//  0: one datagram for every decoder; whatever decodes encodes back to a
//     datagram that decodes the same.
//  1: a conversation with the device state machine: records of
//     [port selector][milliseconds to wait][length, 2 bytes][datagram]. Every
//     answer it sends must itself decode as a packet of the protocol.
//  2: a file name for the region parser, and option pairs for the negotiation.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "update/gateway_device.h"
#include "update/tftp_transfer.h"
#include "update/update_wire.h"

using namespace quorvel;
using namespace quorvel::update;

namespace {

using Span = std::span<const std::uint8_t>;

// Offers the same bytes to every decoder. Each decoder that accepts them must round-trip what it
// read, so one input can test several packet kinds at once.
void decoders(Span d) {
    if (auto r = decode_request(d)) {
        const Bytes again = encode_request(*r);
        auto r2 = decode_request(again);
        if (!r2 || r2->write != r->write || r2->file_name != r->file_name || r2->mode != r->mode ||
            r2->options != r->options)
            fuzz::broken("a request does not survive encoding");
        (void)parse_options(r->options);
    }
    // Data packets are held to the strictest test: re-encoding must reproduce the input byte for
    // byte, not just equal fields.
    if (auto p = decode_data(d)) {
        const Bytes again = encode_data(p->block, p->payload);
        if (Bytes(d.begin(), d.end()) != again) fuzz::broken("a data packet does not encode back to itself");
    }
    if (auto a = decode_ack(d)) {
        auto a2 = decode_ack(encode_ack(a->block));
        if (!a2 || a2->block != a->block) fuzz::broken("an acknowledgement does not survive encoding");
    }
    if (auto e = decode_error(d)) {
        auto e2 = decode_error(encode_error(e->code, e->message));
        if (!e2 || e2->code != e->code || e2->message != e->message)
            fuzz::broken("an error packet does not survive encoding");
    }
    if (auto o = decode_oack(d)) {
        auto o2 = decode_oack(encode_oack(o->options));
        if (!o2 || o2->options != o->options) fuzz::broken("an OACK does not survive encoding");
        (void)parse_options(o->options);
    }
    if (auto c = decode_command(d)) {
        auto c2 = decode_command(encode_command(*c));
        if (!c2 || c2->sequence != c->sequence || c2->command != c->command || c2->address != c->address ||
            c2->value != c->value || c2->data != c->data || c2->memory_type != c->memory_type || c2->bank != c->bank)
            fuzz::broken("a command does not survive encoding");
        (void)command_name(c->command);
    }
    if (auto r = decode_reply(d)) {
        auto r2 = decode_reply(encode_reply(*r));
        if (!r2 || r2->sequence != r->sequence || r2->command != r->command || r2->status != r->status ||
            r2->value != r->value || r2->text != r->text)
            fuzz::broken("a reply does not survive encoding");
        (void)status_text(r->status);
    }
}

// What the device sends must be a packet a client can read.
void check_answer(const Bytes& d) {
    // A datagram without a recognisable opcode aborts at once. Only data, ack, error, OACK and
    // reply packets are accepted from the device; any other opcode counts as broken.
    const auto op = opcode_of(d);
    if (!op) fuzz::broken("the device sent a datagram without an opcode");
    bool ok = false;
    switch (*op) {
        case Opcode::Data: ok = decode_data(d).has_value(); break;
        case Opcode::Ack: ok = decode_ack(d).has_value(); break;
        case Opcode::Error: ok = decode_error(d).has_value(); break;
        case Opcode::Oack: ok = decode_oack(d).has_value(); break;
        case Opcode::Reply: ok = decode_reply(d).has_value(); break;
        default: ok = false;
    }
    if (!ok) fuzz::broken("the device sent a datagram that does not decode");
}

// Reads records of four header bytes and a body. For example, 05 0A 00 03 'a' 'b' 'c' gives
// selector 5, which is port index 1 and peer index 1, advances the clock by 10 ms and carries
// "abc". A length longer than the remaining bytes is cut to what is left, and fewer than four
// remaining bytes end the loop.
void conversation(Span d) {
    // A small memory keeps each input cheap; the protected page lies inside it.
    DeviceMemory memory(0x10000);
    DeviceConfig config;
    config.policy = {50, 10, 200, 2};
    GatewayDevice device(config, memory);
    // The low two selector bits choose among the application port, the two boot ports and 69, the
    // standard TFTP port.
    const std::uint16_t ports[] = {config.app_port, config.boot_port, config.boot_port_sec, 69};
    // Two distinct peers let the input interleave sessions from different clients.
    const Peer peers[] = {{"127.0.0.1", 40000}, {"127.0.0.1", 40001}};
    Ms now = 0;
    std::vector<DeviceDatagram> out;
    std::size_t i = 0;
    while (i + 4 <= d.size()) {
        const std::uint8_t selector = d[i];
        now += d[i + 1];
        const std::size_t len = std::min<std::size_t>((std::size_t(d[i + 2]) << 8) | d[i + 3], d.size() - i - 4);
        const Span datagram = d.subspan(i + 4, len);
        i += 4 + len;
        // Ticking first lets timers that expired by the new time fire before the datagram is
        // handled.
        device.on_tick(now, out);
        device.on_datagram(ports[selector & 3], peers[(selector >> 2) & 1], datagram, now, out);
        for (const auto& o : out) check_answer(o.data);
        out.clear();
        (void)device.take_events();
    }
    // Let every session time out.
    for (int k = 0; k < 8 && device.next_deadline() != INT64_MAX; ++k) {
        now = std::max(now, device.next_deadline());
        device.on_tick(now, out);
        for (const auto& o : out) check_answer(o.data);
        out.clear();
    }
}

// A region name that parses must parse again, with the same fields, from the name written for it.
void names_and_options(Span d) {
    const std::string text(d.begin(), d.end());
    if (auto r = parse_region_file_name(text)) {
        auto again = parse_region_file_name(region_file_name(*r));
        if (!again || again->memory_type != r->memory_type || again->bank != r->bank ||
            again->address != r->address || again->length != r->length)
            fuzz::broken("a region file name does not survive writing");
    }
    // NUL-separated name/value pairs, as in a request.
    Options options;
    std::size_t start = 0;
    std::vector<std::string> parts;
    // Running k up to text.size() includes the part after the last NUL, so "a\0b\0" splits into
    // "a", "b" and "".
    for (std::size_t k = 0; k <= text.size(); ++k)
        if (k == text.size() || text[k] == '\0') {
            parts.push_back(text.substr(start, k - start));
            start = k + 1;
        }
    // Consecutive parts pair up as name and value; an odd last part is dropped.
    for (std::size_t k = 0; k + 1 < parts.size(); k += 2) options.emplace_back(parts[k], parts[k + 1]);
    if (auto t = parse_options(options)) (void)t;
}

}  // namespace

// The first byte modulo 3 picks the mode, so 4 selects the conversation. The rest of the input
// excludes that selector byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Span rest(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: decoders(rest); break;
        case 1: conversation(rest); break;
        default: names_and_options(rest); break;
    }
    return 0;
}
