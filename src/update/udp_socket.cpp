#include "update/udp_socket.h"

#include <chrono>
#include <cstring>

#include "common/system_error.h"
#include "common/text.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#define QV_POLL WSAPoll
#define QV_CLOSE closesocket
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#define QV_POLL poll
#define QV_CLOSE ::close
#endif

namespace quorvel::update {

namespace {
bool to_sockaddr(const std::string& host, std::uint16_t port, sockaddr_in& a) {
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (host.empty()) {
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // Read as the echo check reads it: "192.168.02.205", which answers that
    // check, must be reached by the transfer too (inet_pton refuses it).
    const auto octets = parse_dotted_ipv4(host);
    if (!octets) return false;
    std::memcpy(&a.sin_addr.s_addr, octets->data(), 4);
    return true;
}
}  // namespace

Ms steady_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool is_ipv4_address(const std::string& host) {
    sockaddr_in a;
    return !host.empty() && to_sockaddr(host, 0, a);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void UdpSocket::close() {
    if (fd_ >= 0) QV_CLOSE(static_cast<int>(fd_));
    fd_ = -1;
}

Result<UdpSocket> UdpSocket::open(const std::string& host, std::uint16_t port) {
    start_sockets();
    sockaddr_in a;
    if (!to_sockaddr(host, port, a)) return Error{"\"" + host + "\" is not an IPv4 address"};
    const auto fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // INVALID_SOCKET on Windows is ~0: negative once widened like -1 elsewhere.
    if (static_cast<long long>(fd) < 0) return Error{"cannot create a UDP socket: " + last_socket_error()};
    UdpSocket s;
    s.fd_ = static_cast<long long>(fd);
#ifdef _WIN32
    u_long nb = 1;
    ioctlsocket(fd, FIONBIO, &nb);
#else
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
    // Room for a whole window of large blocks.
    int buf = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buf), sizeof buf);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buf), sizeof buf);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return Error{"cannot bind UDP " + (host.empty() ? std::string("*") : host) + " port " + std::to_string(port) +
                     ": " + last_socket_error()};
    return s;
}

Status UdpSocket::send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) const {
    sockaddr_in a;
    if (!to_sockaddr(host, port, a)) return Error{"\"" + host + "\" is not an IPv4 address"};
    const auto n = ::sendto(static_cast<int>(fd_), reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0) return Error{"cannot send to " + host + " port " + std::to_string(port) + ": " + last_socket_error()};
    return success();
}

bool UdpSocket::receive(Bytes& into, std::string& from_host, std::uint16_t& from_port) const {
    into.resize(65536);
    sockaddr_in a;
    socklen_t len = sizeof a;
    const auto n = ::recvfrom(static_cast<int>(fd_), reinterpret_cast<char*>(into.data()),
                              static_cast<int>(into.size()), 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) {
        into.clear();
        return false;
    }
    into.resize(static_cast<std::size_t>(n));
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    from_host = text;
    from_port = ntohs(a.sin_port);
    return true;
}

std::uint16_t UdpSocket::local_port() const {
    sockaddr_in a;
    socklen_t len = sizeof a;
    if (getsockname(static_cast<int>(fd_), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

void wait_readable(const std::vector<const UdpSocket*>& sockets, Ms timeout_ms, std::vector<bool>& ready) {
    std::vector<pollfd> fds;
    for (const UdpSocket* s : sockets) {
        pollfd p{};
        p.fd = static_cast<decltype(p.fd)>(s->fd());
        p.events = POLLIN;
        fds.push_back(p);
    }
    const int t = static_cast<int>(std::max<Ms>(0, std::min<Ms>(timeout_ms, 1000)));
    const int n = QV_POLL(fds.data(), static_cast<decltype(fds.size())>(fds.size()), t);
    ready.assign(sockets.size(), false);
    if (n <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) ready[i] = (fds[i].revents & POLLIN) != 0;
}

}  // namespace quorvel::update
