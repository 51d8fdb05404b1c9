/*
 * Drives an UpdateClient over UDP until it finishes: the client only fills a list of outgoing
 * datagrams and a list of events, while run_update sends the first, passes the second to on_event
 * and feeds back what arrives and the passing time. Each pass checks the cancel flag, waits at
 * most 50 ms on the current socket, hands the waiting datagrams from the exchange's host to
 * on_datagram, then calls on_tick. The result is the client's own success flag.
 */
#include "update/update_runner.h"

#include <algorithm>
#include <climits>

#include "update/udp_socket.h"

namespace quorvel::update {

namespace {
// How often a waiting loop looks at the cancel flag.
constexpr Ms kCancelPollMs = 50;
}

bool run_update(UpdateClient& client, const std::atomic<bool>* cancel,
                const std::function<void(const ClientEvent&)>& on_event) {
    UdpSocket socket;
    std::uint32_t channel = 0;
    std::string host;
    std::vector<ClientDatagram> out;
    auto deliver_events = [&] {
        for (const ClientEvent& e : client.take_events())
            if (on_event) on_event(e);
    };
    // Each exchange gets its own socket, so late datagrams of an earlier one
    // never reach it (TFTP's transfer IDs).
    auto flush = [&]() -> bool {
        for (const ClientDatagram& d : out) {
            // A datagram for another channel opens a fresh socket on any local port and makes its
            // channel and host the current ones; if that fails, the client is cancelled, its
            // cancel datagrams are dropped and the error becomes a log event.
            if (!socket.valid() || d.channel != channel) {
                auto s = UdpSocket::open("", 0);
                if (!s) {
                    std::vector<ClientDatagram> ignored;
                    client.cancel(steady_now_ms(), ignored);
                    if (on_event) on_event({ClientEvent::Kind::Log, -1, 0, 0, s.message(), false});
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
    while (!client.finished()) {
        if (cancel && cancel->load()) {
            client.cancel(steady_now_ms(), out);
            flush();
            break;
        }
        const Ms now = steady_now_ms();
        const Ms deadline = client.next_deadline();
        // Waits are clamped to 0–50 ms: no deadline gives 50, a deadline 20 ms away gives 20, a
        // passed one 0, one 300 ms away 50.
        const Ms wait = std::clamp<Ms>(deadline == INT64_MAX ? kCancelPollMs : deadline - now, 0, kCancelPollMs);
        if (socket.valid()) {
            wait_readable({&socket}, wait, ready);
            if (ready[0]) {
                // Take everything that is waiting before the timers run.
                for (int n = 0; n < 256 && socket.receive(buf, from, from_port); ++n) {
                    if (from != host) continue;  // only the device of the exchange
                    client.on_datagram(channel, from_port, buf, steady_now_ms(), out);
                    // A failed flush has cancelled the client, so the rest of the queue is left
                    // unread.
                    if (!flush()) break;
                }
            }
        }
        client.on_tick(steady_now_ms(), out);
        flush();
        deliver_events();
    }
    deliver_events();
    return client.succeeded();
}

}  // namespace quorvel::update
