#pragma once
// A thin UDP socket for the updater and the gateway simulator: IPv4, numeric
// addresses only (nothing is looked up), non-blocking receive.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "update/tftp_transfer.h"

namespace quorvel::update {

Ms steady_now_ms();

class UdpSocket {
public:
    UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& o) noexcept;
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    ~UdpSocket();

    // Binds to `host` (dotted IPv4, "" for any) and `port` (0: any free port).
    static Result<UdpSocket> open(const std::string& host, std::uint16_t port);

    Status send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) const;
    // One datagram when one is waiting; false when none is. Datagrams are
    // fetched several at a time where the system allows; after a fetch that
    // found fewer than it had room for, the first call past its last datagram
    // answers false without asking the system again (nothing was waiting a
    // moment ago), and the call after that asks again.
    bool receive(Bytes& into, std::string& from_host, std::uint16_t& from_port) const;
    std::uint16_t local_port() const;
    bool valid() const { return fd_ >= 0; }
    void close();
    long long fd() const { return fd_; }

private:
    friend void wait_readable(const std::vector<const UdpSocket*>&, Ms, std::vector<bool>&);
    struct Batch;
    // Datagrams fetched and not handed out yet.
    bool holds_datagrams() const;
    // A wait is over: the next receive asks the system.
    void after_wait() const;
    long long fd_ = -1;
    // Datagrams fetched and not handed out yet; made on the first receive.
    mutable std::unique_ptr<Batch> batch_;
};

// Waits until one of `sockets` has a datagram or `timeout_ms` passed; sets
// `ready[i]` for the readable ones (at once for one that still holds fetched
// datagrams).
void wait_readable(const std::vector<const UdpSocket*>& sockets, Ms timeout_ms, std::vector<bool>& ready);

// Checks that `host` is a dotted IPv4 address.
bool is_ipv4_address(const std::string& host);

}  // namespace quorvel::update
