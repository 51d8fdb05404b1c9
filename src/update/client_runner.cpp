#include "update/client_runner.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "update/udp_socket.h"

namespace quorvel::update {

namespace {
// How often a waiting loop looks at the cancel flag.
constexpr Ms kCancelPollMs = 50;
}

namespace {
// The socket of a finished read, kept so a repeat of the final block (our
// final ACK lost) is answered and the server can close its transfer.
struct Lingering {
    UdpSocket socket;
    ClientLinger what;
    Ms until = 0;
};

void answer_lingering(std::vector<Lingering>& lingering, const std::vector<bool>& ready, std::size_t first) {
    Bytes buf;
    std::string from;
    std::uint16_t from_port = 0;
    for (std::size_t i = 0; i < lingering.size(); ++i) {
        if (!ready[first + i]) continue;
        Lingering& l = lingering[i];
        for (int n = 0; n < 64 && l.socket.receive(buf, from, from_port); ++n) {
            if (from != l.what.host || from_port != l.what.port) continue;
            const auto d = decode_data(buf);
            if (d && d->block == l.what.final_block) (void)l.socket.send_to(from, from_port, l.what.ack);
        }
    }
}
}  // namespace

bool run_client(DatagramClient& client, const std::atomic<bool>* cancel,
                const std::function<void(const ClientEvent&)>& on_event) {
    UdpSocket socket;
    std::vector<Lingering> lingering;
    std::uint32_t channel = 0;
    std::string host;
    std::vector<ClientDatagram> out;
    auto deliver_events = [&] {
        for (const ClientEvent& e : client.take_events())
            if (on_event) on_event(e);
    };
    // Each exchange gets its own socket, so late datagrams of an earlier one
    // never reach it (TFTP's transfer IDs).
    std::optional<ClientLinger> pending_linger;
    auto flush = [&]() -> bool {
        if (auto l = client.take_linger()) pending_linger = std::move(l);
        for (const ClientDatagram& d : out) {
            if (!socket.valid() || d.channel != channel) {
                // The read that just ended keeps its socket (its final ACK
                // has left on it) to answer a repeat of its final block.
                if (pending_linger && pending_linger->channel == channel && socket.valid())
                    lingering.push_back({std::move(socket), std::move(*pending_linger), steady_now_ms() + kClientLingerMs});
                pending_linger.reset();
                auto s = UdpSocket::open("", 0);
                if (!s) {
                    std::vector<ClientDatagram> ignored;
                    client.cancel(steady_now_ms(), ignored);
                    if (on_event) on_event({ClientEvent::Kind::Log, -1, 0, 0, s.message(), false, {}});
                    return false;
                }
                socket = std::move(*s);
                channel = d.channel;
                host = d.host;
            }
            if (d.channel == channel) (void)socket.send_to(d.host, d.port, d.data);
        }
        out.clear();
        return true;
    };
    client.start(steady_now_ms(), out);
    flush();
    deliver_events();
    Bytes buf;
    std::string from;
    std::uint16_t from_port = 0;
    std::vector<bool> ready;
    std::vector<const UdpSocket*> all;
    // The clock is read once after each wait and once per datagram; the
    // timers and the next wait take the latest reading.
    Ms now = steady_now_ms();
    while (!client.finished()) {
        if (cancel && cancel->load()) {
            client.cancel(steady_now_ms(), out);
            flush();
            break;
        }
        const Ms deadline = client.next_deadline();
        const Ms wait = std::clamp<Ms>(deadline == INT64_MAX ? kCancelPollMs : deadline - now, 0, kCancelPollMs);
        std::erase_if(lingering, [&](const Lingering& l) { return now >= l.until; });
        all.clear();
        if (socket.valid()) all.push_back(&socket);
        for (const Lingering& l : lingering) all.push_back(&l.socket);
        if (!all.empty()) wait_readable(all, wait, ready);
        now = steady_now_ms();
        answer_lingering(lingering, ready, socket.valid() ? 1 : 0);
        if (socket.valid()) {
            if (ready[0]) {
                // Take everything that is waiting before the timers run.
                for (int n = 0; n < 256 && socket.receive(buf, from, from_port); ++n) {
                    if (from != host) continue;  // only the device of the exchange
                    if (n > 0) now = steady_now_ms();
                    client.on_datagram(channel, from_port, buf, now, out);
                    if (!flush()) break;
                }
            }
        }
        client.on_tick(now, out);
        flush();
        deliver_events();
    }
    deliver_events();
    // The verdict is out; a read that ended last still answers a repeat of
    // its final block for a while, so the server's transfer can end.
    flush();
    if (pending_linger && pending_linger->channel == channel && socket.valid())
        lingering.push_back({std::move(socket), std::move(*pending_linger), steady_now_ms() + kClientLingerMs});
    // Only when that read was the last exchange: a later one would have been
    // answered by then on every run, and the verdict should not wait.
    std::erase_if(lingering, [&](const Lingering& l) { return l.what.channel != channel && !l.what.stock_server; });
    while (!lingering.empty() && !(cancel && cancel->load())) {
        const Ms now = steady_now_ms();
        std::erase_if(lingering, [&](const Lingering& l) { return now >= l.until; });
        if (lingering.empty()) break;
        std::vector<const UdpSocket*> all;
        for (const Lingering& l : lingering) all.push_back(&l.socket);
        wait_readable(all, kCancelPollMs, ready);
        answer_lingering(lingering, ready, 0);
    }
    return client.succeeded();
}

}  // namespace quorvel::update
