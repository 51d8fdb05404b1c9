#pragma once
// One Modbus TCP connection of the live test: a socket whose every request,
// connect included, ends by one deadline (not per byte), answers read whole
// and checked by modbus_frame.h, and every frame recorded for a capture file.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "live/modbus_frame.h"

namespace quorvel::live {

enum class ErrorKind { None, TimeOut, ConnectTimeOut, ConnectionRefused, Exception, InvalidAnswer, Closed, Other };

struct RuleError {
    ErrorKind kind = ErrorKind::None;
    // Modbus exception code for ErrorKind::Exception (not "exception_code": a macro on Windows).
    int exception_number = 0;
    std::string detail;      // what differed (InvalidAnswer) or the system's text (Other)
    bool operator==(const RuleError&) const = default;
};

// One TCP segment as it went over the wire, for a capture file.
struct FrameRecord {
    std::chrono::system_clock::time_point time;
    std::uint32_t src_ip = 0, dst_ip = 0;  // host order
    std::uint16_t src_port = 0, dst_port = 0;
    std::uint32_t seq = 0, ack = 0;
    std::uint8_t tcp_flags = 0;
    std::vector<std::uint8_t> bytes;
};

// Every frame of a run, from all connections. Bounded so a run of days does
// not eat the memory: past the limit (about 30 MB) the oldest frames go.
class Capture {
public:
    static constexpr std::size_t kMaxFrames = 200'000;
    void add(FrameRecord r);
    std::vector<FrameRecord> frames() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<FrameRecord> frames_;
    std::size_t first_ = 0;  // ring start once full
};

// The request and answer bytes of one exchange (answer: what arrived, even
// when it was refused or cut short).
struct Exchange {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> answer;
};

class Link {
public:
    Link(std::string ip, std::uint16_t port, Capture* capture);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Sends `request` and reads its answer, connecting first when needed, all
    // within `timeout`. A set `cancel` ends the wait early (as a time-out).
    // Any failure other than a Modbus answer closes the connection, so a late
    // answer is never taken for the next request's.
    RuleError transact(const FrameRequest& request, std::chrono::milliseconds timeout, FrameAnswer& answer,
                       Exchange& exchange, const std::atomic<bool>* cancel = nullptr);
    std::uint16_t next_transaction() { return ++transaction_; }
    void close();

private:
    RuleError connect(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancel);
    void record(bool outgoing, const std::vector<std::uint8_t>& bytes, std::uint8_t flags);

    std::string ip_;
    std::uint16_t port_;
    Capture* capture_;
    std::intptr_t fd_ = -1;
    std::uint16_t transaction_ = 0;
    // For the capture: both ends and the TCP sequence numbers as if seen on the wire.
    std::uint32_t local_ip_ = 0, remote_ip_ = 0;
    std::uint16_t local_port_ = 0;
    std::uint32_t seq_out_ = 0, seq_in_ = 0;
};

}  // namespace quorvel::live
