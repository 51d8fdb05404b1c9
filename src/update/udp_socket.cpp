/*
 * Wraps a non-blocking IPv4 UDP socket that reads dotted addresses with the same parser as the
 * echo check. On Linux it fetches up to 32 datagrams per system call into a Batch that is made on
 * the first receive. receive hands these datagrams out one at a time and refills the batch only
 * once all have been handed out. After a fetch that came back short, it answers false once without
 * asking the system. wait_readable polls a set of sockets and returns at once for any socket still
 * holding fetched datagrams. It then clears the short-fetch mark so the next receive asks the
 * system again.
 */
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
#if defined(__linux__)
// recvmmsg exists only on Linux; elsewhere Batch holds one slot and each receive makes one
// recvfrom call.
#define QV_RECVMMSG 1
#endif
#endif

namespace quorvel::update {

namespace {
// Builds the address for bind and sendto: the port in network order, an empty host as the
// any-address, otherwise the four octets from parse_dotted_ipv4 copied in order; false when the
// host does not parse.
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

// The empty host, which to_sockaddr takes as the any-address, is refused here, so only a written
// dotted address passes.
bool is_ipv4_address(const std::string& host) {
    sockaddr_in a;
    return !host.empty() && to_sockaddr(host, 0, a);
}

// Room for the largest datagram, fetched without being cleared each time.
constexpr std::size_t kMaxDatagram = 65536;

// One allocation of kCount slots of kMaxDatagram bytes, with slot i at offset i * kMaxDatagram (on
// Linux 32 slots, 2 MiB); size[i] and from[i] describe slot i, and slots next through count-1 are
// still to be handed out.
struct UdpSocket::Batch {
#ifdef QV_RECVMMSG
    static constexpr unsigned kCount = 32;
#else
    static constexpr unsigned kCount = 1;
#endif
    std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[kCount * kMaxDatagram]};
    sockaddr_in from[kCount];
    std::size_t size[kCount] = {};
    unsigned count = 0;  // fetched by the last call
    unsigned next = 0;   // the next one to hand out
    bool short_fetch = false;  // the last call fetched fewer than kCount
};

UdpSocket::UdpSocket() = default;
UdpSocket::~UdpSocket() { close(); }
// The source is left with -1 so its destructor closes nothing, and its fetched datagrams travel
// with the descriptor.
UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_), batch_(std::move(o.batch_)) { o.fd_ = -1; }

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        batch_ = std::move(o.batch_);
        o.fd_ = -1;
    }
    return *this;
}

void UdpSocket::close() {
    if (fd_ >= 0) QV_CLOSE(static_cast<int>(fd_));
    fd_ = -1;
    // Fetched datagrams not yet handed out are dropped with the batch; the next receive makes a
    // new one.
    batch_.reset();
}

Result<UdpSocket> UdpSocket::open(const std::string& host, std::uint16_t port) {
    start_sockets();
    sockaddr_in a;
    if (!to_sockaddr(host, port, a)) return Error{"\"" + host + "\" is not an IPv4 address"};
    const auto fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // INVALID_SOCKET on Windows is ~0: negative once widened like -1 elsewhere.
    if (static_cast<long long>(fd) < 0) return Error{"cannot create a UDP socket: " + last_socket_error(), Error::Kind::Io};
    UdpSocket s;
    // Kept as long long so that both a Windows SOCKET and a POSIX descriptor fit, with -1 meaning
    // closed.
    s.fd_ = static_cast<long long>(fd);
#ifdef _WIN32
    // Non-blocking, so receive returns at once when nothing is waiting; the waiting is done by
    // wait_readable.
    u_long nb = 1;
    ioctlsocket(fd, FIONBIO, &nb);
#else
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
    // Room for a whole window of large blocks.
    int buf = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buf), sizeof buf);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buf), sizeof buf);
    // On failure s is destroyed on return, which closes the descriptor.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return Error{"cannot bind UDP " + (host.empty() ? std::string("*") : host) + " port " + std::to_string(port) +
                     ": " + last_socket_error(),
                     Error::Kind::Io};
    return s;
}

Status UdpSocket::send_to(const std::string& host, std::uint16_t port, std::span<const std::uint8_t> bytes) const {
    sockaddr_in a;
    if (!to_sockaddr(host, port, a)) return Error{"\"" + host + "\" is not an IPv4 address"};
    const auto n = ::sendto(static_cast<int>(fd_), reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0)
        return Error{"cannot send to " + host + " port " + std::to_string(port) + ": " + last_socket_error(),
                     Error::Kind::Io};
    return success();
}

bool UdpSocket::receive(Bytes& into, std::string& from_host, std::uint16_t& from_port) const {
    // The batch is made on the first receive, so a socket that only sends never allocates it.
    if (!batch_) batch_ = std::make_unique<Batch>();
    Batch& b = *batch_;
    if (b.next == b.count) {
        // The previous fetch found fewer datagrams than it had room for, so the queue was empty a
        // moment ago: answer false once without a system call, and clear the mark so that the next
        // call fetches again.
        if (b.short_fetch) {
            // Everything that was waiting has been handed out.
            b.short_fetch = false;
            b.count = b.next = 0;
            into.clear();
            return false;
        }
        b.count = b.next = 0;
#ifdef QV_RECVMMSG
        mmsghdr msgs[Batch::kCount];
        iovec iov[Batch::kCount];
        for (unsigned i = 0; i < Batch::kCount; ++i) {
            iov[i] = {b.bytes.get() + i * kMaxDatagram, kMaxDatagram};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_name = &b.from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof b.from[i];
        }
        // MSG_DONTWAIT with no timeout: n <= 0 covers both nothing waiting and an error, and both
        // read as false.
        const int n = ::recvmmsg(static_cast<int>(fd_), msgs, Batch::kCount, MSG_DONTWAIT, nullptr);
        if (n <= 0) {
            into.clear();
            return false;
        }
        for (int i = 0; i < n; ++i) b.size[i] = msgs[i].msg_len;
        b.count = static_cast<unsigned>(n);
        b.short_fetch = b.count < Batch::kCount;
#else
        socklen_t len = sizeof b.from[0];
        const auto n = ::recvfrom(static_cast<int>(fd_), reinterpret_cast<char*>(b.bytes.get()),
                                  static_cast<int>(kMaxDatagram), 0, reinterpret_cast<sockaddr*>(&b.from[0]), &len);
        if (n < 0) {
            into.clear();
            return false;
        }
        b.size[0] = static_cast<std::size_t>(n);
        b.count = 1;
#endif
    }
    // Copied out because slot i is overwritten by the next fetch.
    const unsigned i = b.next++;
    const std::uint8_t* at = b.bytes.get() + i * kMaxDatagram;
    into.assign(at, at + b.size[i]);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &b.from[i].sin_addr, text, sizeof text);
    from_host = text;
    from_port = ntohs(b.from[i].sin_port);
    return true;
}

// Gives the port the system chose after open with port 0; 0 when it cannot be read.
std::uint16_t UdpSocket::local_port() const {
    sockaddr_in a;
    socklen_t len = sizeof a;
    if (getsockname(static_cast<int>(fd_), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

bool UdpSocket::holds_datagrams() const { return batch_ && batch_->next < batch_->count; }

// Only a drained batch loses its short-fetch mark: after a wait the queue may have filled again,
// so the next receive must ask the system.
void UdpSocket::after_wait() const {
    if (batch_ && batch_->next == batch_->count) batch_->short_fetch = false;
}

void wait_readable(const std::vector<const UdpSocket*>& sockets, Ms timeout_ms, std::vector<bool>& ready) {
    ready.assign(sockets.size(), false);
    // A caller that stopped taking datagrams part way must not wait for them.
    bool held = false;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i]->holds_datagrams()) ready[i] = held = true;
    // Up to four descriptors live on the stack; more take a vector.
    pollfd few[4];
    std::vector<pollfd> many;
    pollfd* fds = few;
    if (sockets.size() > 4) {
        many.resize(sockets.size());
        fds = many.data();
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        fds[i] = pollfd{};
        fds[i].fd = static_cast<decltype(fds[i].fd)>(sockets[i]->fd());
        fds[i].events = POLLIN;
    }
    // Zero when a socket already holds datagrams, so poll only checks; otherwise the wait is
    // capped at one second, so callers loop on their own deadlines.
    const int t = held ? 0 : static_cast<int>(std::max<Ms>(0, std::min<Ms>(timeout_ms, 1000)));
    const int n = QV_POLL(fds, static_cast<decltype(many.size())>(sockets.size()), t);
    for (const UdpSocket* s : sockets) s->after_wait();
    if (n <= 0) return;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        if (fds[i].revents & POLLIN) ready[i] = true;
}

}  // namespace quorvel::update
