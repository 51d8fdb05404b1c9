/*
 * Decides whether a device answers ICMP echo and implements the echo client for each platform.
 * Send_Ping repeats single requests through an EchoClient until enough replies were counted or the
 * total time passed, and stops at once on an error. On Linux each request opens its own ICMP
 * socket, datagram first and raw as the fallback, builds and checksums the message itself, and
 * polls in short slices so `idle` runs. On Windows the system echo API runs asynchronously against
 * an event. make_system_echo_client picks the implementation at compile time.
 */
#include "update/echo.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/system_error.h"
#include "common/text.h"

#ifdef _WIN32
// The echo API's headers need this order.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quorvel {

PingOutcome Send_Ping(EchoClient& client, const std::string& address, const IdleFn& idle,
                      const ClockFn& now_ms) {
    PingOutcome outcome;
    const std::int64_t start = now_ms();
    int successes = 0;
    for (;;) {
        // The request carries the address text as its data.
        EchoResult r = client.echo(address, address, kEchoRequestTimeoutMs, idle);
        ++outcome.requests;
        if (r.status == EchoStatus::Error) {
            outcome.answered = false;
            outcome.detail = r.detail;
            return outcome;
        }
        // Only the latest status is kept: a time-out after a reply sets ping_res back to 2, but
        // the success count is not reset, so the two replies need not be consecutive.
        outcome.ping_res = r.status == EchoStatus::Reply ? 1 : 2;
        if (outcome.ping_res == 1 && ++successes == kEchoSuccessesNeeded) break;
        // Elapsed time is checked after each request, so a request that starts just before the
        // limit still runs to its own time-out; with 400 ms requests and a 5000 ms total, a device
        // that never answers gets 13 requests (5200 ms > 5000 ms).
        if (now_ms() - start > kEchoTotalTimeMs) break;
    }
    // answered reflects only the last request: a time-out that ended the loop gives false even if
    // earlier requests were answered.
    outcome.answered = outcome.ping_res == 1;
    return outcome;
}

namespace {

// The longest single poll or wait, so idle runs about every 10 ms while a request waits.
constexpr int kIdleSliceMs = 10;

#ifndef _WIN32

constexpr std::uint8_t kIcmpEchoReply = 0;
constexpr std::uint8_t kIcmpEchoRequest = 8;
constexpr std::size_t kIcmpHeaderSize = 8;

// RFC 1071 one's-complement sum over the whole message.
std::uint16_t internet_checksum(const std::vector<std::uint8_t>& data) {
    // Adds big-endian 16-bit words, pads an odd last byte with a zero low byte, folds carries back
    // into the low 16 bits and returns the complement.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) sum += (data[i] << 8) | data[i + 1];
    if (data.size() % 2) sum += data.back() << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Closes the owned descriptor when the guard leaves scope, so every return path of echo releases
// the socket; a negative value is ignored, and copying is deleted so only one guard closes it.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads errno when called, so it must run before anything else can change errno.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class LinuxEchoClient : public EchoClient {
public:
    EchoResult echo(const std::string& address, std::string_view payload, int timeout_ms,
                    const IdleFn& idle) override {
        auto octets = parse_dotted_ipv4(address);
        if (!octets) return {EchoStatus::Error, "not a dotted IPv4 address: \"" + address + "\""};

        // Datagram ICMP needs no privilege where ping_group_range allows it;
        // otherwise a raw socket works for a process that may open one.
        bool raw = false;
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
            raw = true;
        }
        if (fd < 0) return {EchoStatus::Error, errno_text("cannot open an ICMP socket")};
        FdGuard guard(fd);
        const EchoSocket kind = raw ? EchoSocket::Raw : EchoSocket::Datagram;

        // Each request gets a fresh id, mixed from the process id and a counter shifted into the
        // high byte, and a fresh sequence; the datagram socket's kernel replaces the id, so only
        // the raw path compares it.
        const std::uint16_t id = static_cast<std::uint16_t>(::getpid() ^ (++counter_ << 8));
        const std::uint16_t seq = ++sequence_;
        // Eight zero bytes: type, code, checksum field, then id and sequence in big-endian order;
        // the payload follows.
        std::vector<std::uint8_t> packet(kIcmpHeaderSize);
        packet[0] = kIcmpEchoRequest;
        packet[4] = static_cast<std::uint8_t>(id >> 8);
        packet[5] = static_cast<std::uint8_t>(id);
        packet[6] = static_cast<std::uint8_t>(seq >> 8);
        packet[7] = static_cast<std::uint8_t>(seq);
        packet.insert(packet.end(), payload.begin(), payload.end());
        // The checksum covers header and payload and is computed while its own field is still
        // zero, then written into bytes 2 and 3.
        const std::uint16_t sum = internet_checksum(packet);
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum);

        sockaddr_in to{};
        to.sin_family = AF_INET;
        std::memcpy(&to.sin_addr, octets->data(), 4);  // already in network order
        if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            return {EchoStatus::Error, errno_text("cannot send the echo request")};

        const std::int64_t start = steady_now_ms();
        std::vector<std::uint8_t> buf(65536);
        for (;;) {
            // Time left is measured from just after the send; once it reaches zero the result is
            // Timeout, even if a reply is queued but unread.
            const std::int64_t left = timeout_ms - (steady_now_ms() - start);
            if (left <= 0) return {EchoStatus::Timeout, {}, kind};
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, kIdleSliceMs)));
            if (ready > 0) {
                // Reads every queued message, since other ICMP traffic may arrive ahead of ours on
                // a raw socket.
                for (;;) {
                    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                    if (n < 0) break;  // drained (EAGAIN) or a transient error: keep waiting
                    if (is_our_reply(buf.data(), static_cast<std::size_t>(n), raw, id, seq, payload))
                        return {EchoStatus::Reply, {}, kind};
                }
            }
            if (idle) idle();
        }
    }

private:
    // A raw socket sees every ICMP message of the host (our own requests on
    // loopback included), so only an echo reply with our id, sequence and data counts.
    // On a datagram socket the kernel owns the id and strips the IP header.
    static bool is_our_reply(const std::uint8_t* data, std::size_t n, bool raw, std::uint16_t id,
                             std::uint16_t seq, std::string_view payload) {
        if (raw) {
            // Raw sockets deliver the IPv4 header first; its length is the low nibble of the first
            // byte in 32-bit words, so 0x45 gives 20 bytes, and a length under 20 is rejected.
            if (n < 20) return false;
            const std::size_t ip_header = static_cast<std::size_t>(data[0] & 0x0F) * 4;
            if (ip_header < 20 || n < ip_header) return false;
            data += ip_header;
            n -= ip_header;
        }
        // The type must be echo reply with code zero, and the data must equal the sent payload
        // byte for byte.
        if (n < kIcmpHeaderSize || data[0] != kIcmpEchoReply || data[1] != 0) return false;
        if (raw && ((data[4] << 8) | data[5]) != id) return false;
        if (((data[6] << 8) | data[7]) != seq) return false;
        const std::string_view got(reinterpret_cast<const char*>(data + kIcmpHeaderSize),
                                   n - kIcmpHeaderSize);
        return got == payload;
    }

    unsigned counter_ = 0;
    std::uint16_t sequence_ = 0;
};

#else  // _WIN32

class WindowsEchoClient : public EchoClient {
public:
    EchoResult echo(const std::string& address, std::string_view payload, int timeout_ms,
                    const IdleFn& idle) override {
        auto octets = parse_dotted_ipv4(address);
        if (!octets) return {EchoStatus::Error, "not a dotted IPv4 address: \"" + address + "\""};
        IPAddr dest = 0;
        std::memcpy(&dest, octets->data(), 4);  // network order, as the API wants

        HANDLE icmp = IcmpCreateFile();
        if (icmp == INVALID_HANDLE_VALUE)
            return {EchoStatus::Error, "cannot open the ICMP service: " + windows_error_text(GetLastError())};
        // An auto-reset event that the system signals when the asynchronous request completes.
        HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!done) {
            IcmpCloseHandle(icmp);
            return {EchoStatus::Error, "cannot create an event: " + windows_error_text(GetLastError())};
        }
        std::vector<char> request(payload.begin(), payload.end());
        std::vector<char> reply(sizeof(ICMP_ECHO_REPLY) + request.size() + 8 + 64);
        const DWORD rc = IcmpSendEcho2(icmp, done, nullptr, nullptr, dest, request.data(),
                                       static_cast<WORD>(request.size()), nullptr, reply.data(),
                                       static_cast<DWORD>(reply.size()), static_cast<DWORD>(timeout_ms));
        EchoResult result{EchoStatus::Timeout, {}};
        // ERROR_IO_PENDING means the request was queued and will complete through the event; only
        // another error, or none at all, skips the wait.
        if (const DWORD err = rc == 0 ? GetLastError() : 0; rc == 0 && err != ERROR_IO_PENDING) {
            result = {EchoStatus::Error, "cannot send the echo request: " + windows_error_text(err)};
        } else {
            // The system ends the request at its time-out; the margin only
            // guards against a request that never completes. The reply buffer
            // must outlive the request, so wait for the event before leaving.
            const std::int64_t start = steady_now_ms();
            while (WaitForSingleObject(done, kIdleSliceMs) == WAIT_TIMEOUT &&
                   steady_now_ms() - start < timeout_ms + 2000) {
                if (idle) idle();
            }
            // After the wait the buffer is parsed; only a first reply with IP_SUCCESS counts, and
            // anything else leaves the Timeout result.
            if (IcmpParseReplies(reply.data(), static_cast<DWORD>(reply.size())) > 0) {
                const auto* r = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply.data());
                if (r->Status == IP_SUCCESS) result = {EchoStatus::Reply, {}};
            }
        }
        CloseHandle(done);
        IcmpCloseHandle(icmp);
        return result;
    }
};

#endif

}  // namespace

std::unique_ptr<EchoClient> make_system_echo_client() {
#ifdef _WIN32
    return std::make_unique<WindowsEchoClient>();
#else
    return std::make_unique<LinuxEchoClient>();
#endif
}

}  // namespace quorvel
