#pragma once
// A Modbus TCP slave for tests that misbehaves on purpose, one fault per
// slave, on a loopback port of its own. It runs on a thread of the test.
// Holding and input register i hold kRegisterBase + i; coils alternate 1, 0.
// The faults are named here so the slave and the tests agree on them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback.h"

namespace quorvel::testing {

enum class Fault {
    None,
    Silent,            // reads requests, never answers
    Trickle,           // a right answer, one byte every kTrickleDelay
    WrongUnit,         // the unit id plus one
    WrongTransaction,  // the transaction id plus one
    ProtocolOne,       // protocol id 1
    LengthMax,         // header length 65535
    LengthZero,        // header length 0
    LengthShort,       // header length one less than the bytes sent
    WrongFunction,     // function code plus one
    WrongByteCount,    // byte count one more than the data
    WrongEchoAddress,  // a write echo naming the next address
    WrongEchoValue,    // a write echo naming another value or quantity
    ExceptionZero,     // an exception answer with code 0
};

inline constexpr std::uint16_t kRegisterBase = 0x1000;
inline constexpr auto kTrickleDelay = std::chrono::milliseconds(300);

class FaultSlave {
public:
    explicit FaultSlave(Fault fault) : fault_(fault) {
        fd_ = listen_on_loopback(port_);
        if (fd_ < 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~FaultSlave() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    std::uint16_t port() const { return port_; }
    int requests() const { return requests_.load(); }

private:
    bool wait_readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    // Exactly n bytes, or false when the master went or the slave stops.
    bool read_exact(int fd, std::uint8_t* out, std::size_t n) {
        for (std::size_t got = 0; got < n;) {
            if (!wait_readable(fd)) return false;
            const auto r = recv(fd, out + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }
    void serve() {
        while (!stop_) {
            if (!wait_readable(fd_)) return;
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            for (;;) {
                std::uint8_t h[7];
                if (!read_exact(c, h, 7)) break;
                const std::size_t len = (h[4] << 8) | h[5];
                std::vector<std::uint8_t> pdu(len > 0 ? len - 1 : 0);
                if (!read_exact(c, pdu.data(), pdu.size())) break;
                ++requests_;
                if (fault_ == Fault::Silent) continue;
                const auto answer = answer_to(h, pdu);
                if (fault_ == Fault::Trickle) {
                    for (std::uint8_t b : answer) {
                        std::this_thread::sleep_for(kTrickleDelay);
                        if (stop_ || send(c, &b, 1, MSG_NOSIGNAL) != 1) break;
                    }
                } else {
                    (void)send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
            }
            close(c);
        }
    }
    std::vector<std::uint8_t> answer_to(const std::uint8_t* h, const std::vector<std::uint8_t>& q) const {
        auto get16 = [&](std::size_t at) { return static_cast<std::uint16_t>((q[at] << 8) | q[at + 1]); };
        std::vector<std::uint8_t> pdu;
        auto put16 = [&](std::uint16_t v) {
            pdu.push_back(static_cast<std::uint8_t>(v >> 8));
            pdu.push_back(static_cast<std::uint8_t>(v));
        };
        const std::uint8_t fc = q.at(0);
        if (fault_ == Fault::ExceptionZero) {
            pdu.push_back(static_cast<std::uint8_t>(fc | 0x80));
            pdu.push_back(0);
        } else if (fc == 3 || fc == 4) {
            const std::uint16_t address = get16(1), n = get16(3);
            pdu.push_back(fault_ == Fault::WrongFunction ? fc + 1 : fc);
            pdu.push_back(static_cast<std::uint8_t>(2 * n + (fault_ == Fault::WrongByteCount ? 1 : 0)));
            for (std::uint16_t i = 0; i < n; ++i) put16(static_cast<std::uint16_t>(kRegisterBase + address + i));
        } else if (fc == 1 || fc == 2) {
            const std::uint16_t address = get16(1), n = get16(3);
            pdu.push_back(fault_ == Fault::WrongFunction ? fc + 1 : fc);
            pdu.push_back(static_cast<std::uint8_t>((n + 7) / 8 + (fault_ == Fault::WrongByteCount ? 1 : 0)));
            for (std::uint16_t i = 0; i < n; i += 8) {
                std::uint8_t byte = 0;
                for (std::uint16_t b = 0; b < 8 && i + b < n; ++b)
                    if ((address + i + b) % 2 == 0) byte |= static_cast<std::uint8_t>(1u << b);
                pdu.push_back(byte);
            }
        } else {
            // Writes echo address and value (5, 6) or address and quantity (15, 16).
            pdu.push_back(fault_ == Fault::WrongFunction ? fc + 1 : fc);
            put16(static_cast<std::uint16_t>(get16(1) + (fault_ == Fault::WrongEchoAddress ? 1 : 0)));
            put16(static_cast<std::uint16_t>(get16(3) + (fault_ == Fault::WrongEchoValue ? 1 : 0)));
        }
        std::vector<std::uint8_t> adu;
        adu.reserve(7 + pdu.size());
        for (int i = 0; i < 7; ++i) adu.push_back(h[i]);
        std::size_t length = pdu.size() + 1;
        if (fault_ == Fault::WrongUnit) adu[6] = static_cast<std::uint8_t>(adu[6] + 1);
        if (fault_ == Fault::WrongTransaction) adu[1] = static_cast<std::uint8_t>(adu[1] + 1);
        if (fault_ == Fault::ProtocolOne) adu[3] = 1;
        if (fault_ == Fault::LengthMax) length = 65535;
        if (fault_ == Fault::LengthZero) length = 0;
        if (fault_ == Fault::LengthShort) length -= 1;
        adu[4] = static_cast<std::uint8_t>(length >> 8);
        adu[5] = static_cast<std::uint8_t>(length);
        for (std::uint8_t b : pdu) adu.push_back(b);
        return adu;
    }

    Fault fault_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
};

}  // namespace quorvel::testing
