#pragma once
// ICMP echo check of the device before an update: a small echo client interface
// (one system implementation per platform, fakes in tests) and Send_Ping, which
// decides from a series of requests whether the device answers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/monotonic_clock.h"

namespace quorvel {

// Called about every 10 ms while a request waits, so the window keeps painting.
using IdleFn = std::function<void()>;

enum class EchoStatus {
    Reply,    // an echo reply with data came back
    Timeout,  // no reply within the time-out
    Error,    // the address is unusable or the request could not be sent
};

// How a Linux request went out: the unprivileged datagram socket or the raw one.
enum class EchoSocket { Unknown, Datagram, Raw };

struct EchoResult {
    EchoStatus status = EchoStatus::Error;
    std::string detail;  // why, for Error
    EchoSocket socket = EchoSocket::Unknown;
};

class EchoClient {
public:
    virtual ~EchoClient() = default;
    // Sends one echo request carrying `payload` to `address` (dotted IPv4) and
    // waits at most timeout_ms for its reply, calling `idle` while it waits.
    virtual EchoResult echo(const std::string& address, std::string_view payload, int timeout_ms,
                            const IdleFn& idle) = 0;
};

// The platform's echo client: on Linux an ICMP datagram socket, else a raw one;
// on Windows the system's ICMP echo API.
std::unique_ptr<EchoClient> make_system_echo_client();

inline constexpr int kEchoRequestTimeoutMs = 400;
inline constexpr int kEchoTotalTimeMs = 5000;
inline constexpr int kEchoSuccessesNeeded = 2;

struct PingOutcome {
    bool answered = false;  // the last request had a reply
    // The last echo status: 0 no request completed, 1 reply, 2 time-out.
    int ping_res = 0;
    int requests = 0;
    std::string detail;  // set when an error ended the attempt
};

// Milliseconds of a monotonic clock; tests pass a fake one.
using ClockFn = std::function<std::int64_t()>;

// Sends requests of kEchoRequestTimeoutMs each until two have been answered or
// kEchoTotalTimeMs have passed since the start; the last request decides. An
// error ends the attempt at once with answered = false.
PingOutcome Send_Ping(EchoClient& client, const std::string& address, const IdleFn& idle,
                      const ClockFn& now_ms = steady_now_ms);

}  // namespace quorvel
