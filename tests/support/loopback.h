#pragma once
// Loopback sockets for tests (POSIX): a listening TCP port of the test's own,
// a port where nothing listens, and waiting for another program's UDP port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace quorvel::testing {

// A TCP socket listening on 127.0.0.1 at a port the system chose (`port`);
// -1 when none could be made.
inline int listen_on_loopback(std::uint16_t& port, int backlog = 8) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// A loopback port where nothing listens (bound, then closed).
inline std::uint16_t closed_port() {
    std::uint16_t port = 0;
    const int fd = listen_on_loopback(port);
    if (fd >= 0) close(fd);
    return port;
}

// True when a UDP socket of this network namespace is bound to 127.0.0.1:port
// or to any address at that port (/proc/net/udp).
inline bool udp_port_bound(std::uint16_t port) {
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);  // the heading
    char want_loopback[16], want_any[16];
    std::snprintf(want_loopback, sizeof want_loopback, "0100007F:%04X", port);
    std::snprintf(want_any, sizeof want_any, "00000000:%04X", port);
    while (std::getline(in, line)) {
        // "  sl  local_address rem_address ..."
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto start = line.find_first_not_of(' ', colon + 1);
        if (start == std::string::npos) continue;
        const std::string local = line.substr(start, 13);
        if (local == want_loopback || local == want_any) return true;
    }
    return false;
}

// Waits until another program bound UDP `port` (true), or `limit` passed.
inline bool wait_for_udp_port(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!udp_port_bound(port)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quorvel::testing
