#pragma once
// The updater's and the device's state machines joined by a simulated network
// with a fake clock: every datagram takes 1 ms, and a seeded script drops,
// repeats, delays or changes them. No sockets, no waiting.
#include <climits>
#include <functional>
#include <random>
#include <vector>

#include "update/gateway_device.h"
#include "update/update_client.h"

namespace quorvel::update::test {

struct Faults {
    double loss = 0, dup = 0, reorder = 0;  // percent, each datagram, both directions
    unsigned seed = 1;
    // Called for every datagram on its way; may change it or return false to drop it.
    std::function<bool(bool to_device, Bytes&)> edit;
    // Called for every datagram that is not dropped: extra milliseconds on its way.
    std::function<Ms(bool to_device, const Bytes&)> delay;
};

class FakeNetwork {
public:
    FakeNetwork(GatewayDevice& device, UpdateClient& client, Faults faults)
        : device_(device), client_(client), f_(std::move(faults)), rng_(f_.seed) {}

    // Runs until the client ends or `limit_ms` of fake time passed.
    void run(Ms limit_ms = 600000) {
        std::vector<ClientDatagram> out;
        client_.start(now_, out);
        send_client(out);
        while (!client_.finished() && now_ < limit_ms) {
            Ms next = std::min(client_.next_deadline(), device_.next_deadline());
            for (const auto& p : flight_) next = std::min(next, p.at);
            if (next == INT64_MAX) break;
            now_ = std::max(now_, next);
            deliver();
            std::vector<ClientDatagram> c;
            client_.on_tick(now_, c);
            send_client(c);
            std::vector<DeviceDatagram> d;
            device_.on_tick(now_, d);
            send_device(d);
            for (auto& e : client_.take_events()) events.push_back(e);
        }
        for (auto& e : client_.take_events()) events.push_back(e);
    }

    Ms now() const { return now_; }
    std::vector<ClientEvent> events;
    bool device_silent = false;  // the device stopped: it takes and answers nothing

private:
    struct Packet {
        Ms at;
        bool to_device;
        std::uint16_t port;       // device port, or the client's port (40000 + channel)
        std::uint16_t from_port;
        Bytes data;
    };
    static std::uint16_t client_port(std::uint32_t channel) { return static_cast<std::uint16_t>(40000 + channel % 20000); }

    bool roll(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 100)(rng_) < p; }

    void post(bool to_device, std::uint16_t port, std::uint16_t from_port, Bytes data) {
        if (f_.edit && !f_.edit(to_device, data)) return;
        if (roll(f_.loss)) return;
        const int copies = roll(f_.dup) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            const Ms delay = 1 + (roll(f_.reorder) ? Ms(rng_() % 4) : 0) + (f_.delay ? f_.delay(to_device, data) : 0);
            flight_.push_back({now_ + delay, to_device, port, from_port, data});
        }
    }
    void send_client(std::vector<ClientDatagram>& out) {
        for (auto& d : out) post(true, d.port, client_port(d.channel), std::move(d.data));
        out.clear();
    }
    void send_device(std::vector<DeviceDatagram>& out) {
        for (auto& d : out) post(false, d.to.port, d.local_port, std::move(d.data));
        out.clear();
    }
    void deliver() {
        std::stable_sort(flight_.begin(), flight_.end(), [](const Packet& a, const Packet& b) { return a.at < b.at; });
        while (!flight_.empty() && flight_.front().at <= now_) {
            Packet p = std::move(flight_.front());
            flight_.erase(flight_.begin());
            if (p.to_device) {
                if (device_silent) continue;
                std::vector<DeviceDatagram> out;
                device_.on_datagram(p.port, Peer{"127.0.0.1", p.from_port}, p.data, now_, out);
                send_device(out);
            } else {
                std::vector<ClientDatagram> out;
                client_.on_datagram(static_cast<std::uint32_t>(p.port - 40000), p.from_port, p.data, now_, out);
                send_client(out);
            }
        }
    }

    GatewayDevice& device_;
    UpdateClient& client_;
    Faults f_;
    std::mt19937 rng_;
    Ms now_ = 0;
    std::vector<Packet> flight_;
};

}  // namespace quorvel::update::test
