/*
 * Runs one Modbus TCP exchange at a time over a non-blocking socket and records each TCP segment
 * for a capture file. Link::transact encodes the request, connects on demand, and sends. It then
 * reads the MBAP header and exactly the length that header announces, and decodes the result with
 * the frame functions. Every wait goes through wait_for against one deadline per transact. record
 * makes up handshake, data and FIN segments with running sequence numbers kept in the Link and
 * hands them to a Capture, a mutex-guarded ring that drops the oldest frame once full. The QV_
 * macros map socket calls and error codes onto Winsock or POSIX.
 */
#include "live/modbus_link.h"

#include <cerrno>
#include <cstring>

#include "common/system_error.h"
#include "common/text.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#define QV_POLL WSAPoll
#define QV_CLOSE closesocket
#define QV_ERRNO WSAGetLastError()
// On Winsock a pending non-blocking connect reports WSAEWOULDBLOCK, so it serves as "in progress"
// there.
#define QV_INPROGRESS WSAEWOULDBLOCK
#define QV_WOULDBLOCK WSAEWOULDBLOCK
#define QV_REFUSED WSAECONNREFUSED
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#define QV_POLL poll
#define QV_CLOSE ::close
#define QV_ERRNO errno
#define QV_INPROGRESS EINPROGRESS
#define QV_WOULDBLOCK EAGAIN
#define QV_REFUSED ECONNREFUSED
#endif

namespace quorvel::live {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A cancelled wait is noticed within this slice.
constexpr auto kCancelSlice = std::chrono::milliseconds(50);
// TCP flags and invented initial sequence numbers of the capture's segments.
constexpr std::uint8_t kFin = 0x01, kSyn = 0x02, kPsh = 0x08, kAck = 0x10;
constexpr std::uint32_t kClientIsn = 1000, kServerIsn = 50000;

// TimeOut also stands for a cancel, so callers report both the same way.
enum class Wait { Ready, TimeOut, Error };

// Waits for `events` on fd until the deadline, in slices so cancel is seen.
Wait wait_for(std::intptr_t fd, short events, SteadyClock::time_point deadline, const std::atomic<bool>* cancel) {
    for (;;) {
        if (cancel && cancel->load()) return Wait::TimeOut;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return Wait::TimeOut;
        pollfd p{};
        p.fd = static_cast<decltype(p.fd)>(fd);
        p.events = events;
        const auto slice = std::min(left, std::chrono::milliseconds(kCancelSlice));
        const int rc = QV_POLL(&p, 1, static_cast<int>(std::max<long long>(1, slice.count())));
        // A return of 0 means the slice ran out; the loop then checks cancel and the deadline
        // again.
        if (rc > 0) return Wait::Ready;
        if (rc < 0 && QV_ERRNO != EINTR) return Wait::Error;
    }
}

}  // namespace

// Appends until kMaxFrames are held. After that it overwrites the oldest frame at first_ and
// advances first_: the first add past the limit replaces frame 0 and first_ becomes 1.
void Capture::add(FrameRecord r) {
    std::lock_guard lock(mutex_);
    if (frames_.size() < kMaxFrames) {
        frames_.push_back(std::move(r));
        return;
    }
    frames_[first_] = std::move(r);
    first_ = (first_ + 1) % kMaxFrames;
}

// Copies frames out in arrival order; frames from first_ to the end are older than those before
// first_. Before the ring fills, first_ is 0 and the copy keeps the stored order.
std::vector<FrameRecord> Capture::frames() const {
    std::lock_guard lock(mutex_);
    std::vector<FrameRecord> out(frames_.begin() + static_cast<std::ptrdiff_t>(first_), frames_.end());
    out.insert(out.end(), frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(first_));
    return out;
}

void Capture::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
    first_ = 0;
}

// No socket is opened here; transact connects on first use.
Link::Link(std::string ip, std::uint16_t port, Capture* capture) : ip_(std::move(ip)), port_(port), capture_(capture) {
    start_sockets();
}

Link::~Link() { close(); }

// Does nothing without an open socket, so the destructor and every failure path may call it. A
// FIN/ACK is recorded first to end the connection in the capture.
void Link::close() {
    if (fd_ < 0) return;
    record(true, {}, kFin | kAck);
    QV_CLOSE(static_cast<int>(fd_));
    fd_ = -1;
}

// Sequence numbers advance by the payload size, plus 1 for SYN or FIN. After connect, seq_out_ is
// kClientIsn + 1, and a 12-byte request moves it on by 12. Incoming records always ack seq_out_;
// outgoing ones ack only with the ACK flag. Without a capture nothing is recorded and the counters
// stay put.
void Link::record(bool outgoing, const std::vector<std::uint8_t>& bytes, std::uint8_t flags) {
    if (!capture_) return;
    FrameRecord r;
    r.time = std::chrono::system_clock::now();
    r.tcp_flags = flags;
    r.bytes = bytes;
    if (outgoing) {
        r.src_ip = local_ip_, r.dst_ip = remote_ip_, r.src_port = local_port_, r.dst_port = port_;
        r.seq = seq_out_, r.ack = (flags & kAck) ? seq_in_ : 0;
        seq_out_ += static_cast<std::uint32_t>(bytes.size()) + ((flags & (kSyn | kFin)) ? 1 : 0);
    } else {
        r.src_ip = remote_ip_, r.dst_ip = local_ip_, r.src_port = port_, r.dst_port = local_port_;
        r.seq = seq_in_, r.ack = seq_out_;
        seq_in_ += static_cast<std::uint32_t>(bytes.size()) + ((flags & (kSyn | kFin)) ? 1 : 0);
    }
    capture_->add(std::move(r));
}

RuleError Link::connect(SteadyClock::time_point deadline, const std::atomic<bool>* cancel) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    // Only a dotted IPv4 address is accepted; no name lookup is done.
    const auto octets = parse_dotted_ipv4(ip_);
    if (!octets) return {ErrorKind::Other, 0, "not an IPv4 address: " + ip_};
    std::memcpy(&a.sin_addr.s_addr, octets->data(), 4);
    const auto fd = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
    if (fd < 0) return {ErrorKind::Other, 0, socket_error_text(QV_ERRNO)};
#ifdef _WIN32
    u_long nb = 1;
    ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &nb);
#else
    // Non-blocking so that connect, send and recv can all be bounded by wait_for. FD_CLOEXEC keeps
    // the socket out of child processes.
    fcntl(static_cast<int>(fd), F_SETFL, fcntl(static_cast<int>(fd), F_GETFL) | O_NONBLOCK);
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
#endif
    // Requests are small and wait for their answer: send each at once.
    int one = 1;
    setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    int rc = ::connect(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (rc != 0) {
        const int err = QV_ERRNO;
        // Any error other than "in progress" closes the socket at once.
        if (err != QV_INPROGRESS && err != EINPROGRESS) {
            QV_CLOSE(static_cast<int>(fd));
            if (err == QV_REFUSED) return {ErrorKind::ConnectionRefused, 0, {}};
            return {ErrorKind::Other, 0, socket_error_text(err)};
        }
        // A pending connect finishes when the socket turns writable; SO_ERROR then tells whether
        // it succeeded.
        const Wait w = wait_for(fd, POLLOUT, deadline, cancel);
        int so_error = 0;
        socklen_t len = sizeof so_error;
        if (w == Wait::Ready)
            getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
        if (w != Wait::Ready || so_error != 0) {
            QV_CLOSE(static_cast<int>(fd));
            // A cancel also ends up here as ConnectTimeOut.
            if (w == Wait::TimeOut) return {ErrorKind::ConnectTimeOut, 0, {}};
            if (so_error == QV_REFUSED) return {ErrorKind::ConnectionRefused, 0, {}};
            // If poll itself failed, so_error is still 0, so the poll error is reported instead.
            return {ErrorKind::Other, 0, socket_error_text(so_error ? so_error : QV_ERRNO)};
        }
    }
    fd_ = fd;
    sockaddr_in local{};
    socklen_t llen = sizeof local;
    // The local address and port serve only the capture records.
    getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &llen);
    local_ip_ = ntohl(local.sin_addr.s_addr);
    local_port_ = ntohs(local.sin_port);
    remote_ip_ = ntohl(a.sin_addr.s_addr);
    seq_out_ = kClientIsn;
    seq_in_ = kServerIsn;
    // The handshake is recorded as three segments; each SYN advances its side's sequence number by
    // one.
    record(true, {}, kSyn);
    record(false, {}, kSyn | kAck);
    record(true, {}, kAck);
    return {};
}

RuleError Link::transact(const FrameRequest& request, std::chrono::milliseconds timeout, FrameAnswer& answer,
                         Exchange& exchange, const std::atomic<bool>* cancel) {
    // One deadline covers connect, send and receive together, so a slow connect leaves less time
    // for the answer.
    const auto deadline = SteadyClock::now() + timeout;
    encode_request(request, exchange.request);
    exchange.answer.clear();
    // A request that cannot be encoded is reported before any connect.
    if (exchange.request.empty()) return {ErrorKind::Other, 0, "request not encodable"};
    if (fd_ < 0) {
        RuleError e = connect(deadline, cancel);
        if (e.kind != ErrorKind::None) return e;
    }
    // On a transport failure the answer bytes received so far are recorded, then the socket is
    // closed.
    auto fail = [&](RuleError e) {
        if (!exchange.answer.empty()) record(false, exchange.answer, kPsh | kAck);
        close();
        return e;
    };
    // Send the whole request.
    std::size_t sent = 0;
    while (sent < exchange.request.size()) {
        const auto n = ::send(static_cast<int>(fd_), reinterpret_cast<const char*>(exchange.request.data() + sent),
                              static_cast<int>(exchange.request.size() - sent),
#ifdef MSG_NOSIGNAL
                              MSG_NOSIGNAL
#else
                              0
#endif
        );
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int err = QV_ERRNO;
        // A full send buffer or an interrupt waits for writability and retries. A send of 0 bytes
        // falls through to the error return.
        if (n < 0 && (err == QV_WOULDBLOCK || err == EAGAIN || err == EINTR)) {
            if (wait_for(fd_, POLLOUT, deadline, cancel) != Wait::Ready) return fail({ErrorKind::TimeOut, 0, {}});
            continue;
        }
        return fail({ErrorKind::Other, 0, socket_error_text(err)});
    }
    record(true, exchange.request, kPsh | kAck);
    // Read the header, check it, then read exactly the length it announces.
    // The rest of an answer usually came with its header: it is taken before
    // waiting again.
    std::size_t want = kMbapSize;
    // recv asks for at most want minus what is held, and want never exceeds kBeforeUnit +
    // kMaxMbapLength = 260, so buf fits any answer.
    std::uint8_t buf[kMaxAduSize];
    // After data arrives, recv is tried again without polling; only a would-block or error result
    // makes the next pass poll first.
    bool wait_first = true;
    while (exchange.answer.size() < want) {
        if (wait_first && wait_for(fd_, POLLIN, deadline, cancel) != Wait::Ready)
            return fail({ErrorKind::TimeOut, 0, {}});
        const auto n = ::recv(static_cast<int>(fd_), reinterpret_cast<char*>(buf),
                              static_cast<int>(want - exchange.answer.size()), 0);
        // A 0 from recv means the peer closed the connection.
        if (n == 0) return fail({ErrorKind::Closed, 0, {}});
        if (n < 0) {
            const int err = QV_ERRNO;
            wait_first = true;
            if (err == QV_WOULDBLOCK || err == EAGAIN || err == EINTR) continue;
            return fail({ErrorKind::Other, 0, socket_error_text(err)});
        }
        wait_first = false;
        exchange.answer.insert(exchange.answer.end(), buf, buf + n);
        // The header is checked exactly once, when the first kMbapSize bytes are in. want then
        // becomes the whole ADU size, e.g. 6 + 7 = 13 for an answer to a read of 2 registers.
        if (exchange.answer.size() == kMbapSize && want == kMbapSize) {
            std::string what;
            want = answer_size(request, exchange.answer, what);
            if (want == 0) return fail({ErrorKind::InvalidAnswer, 0, what});
        }
    }
    record(false, exchange.answer, kPsh | kAck);
    // decode_answer checks the header again along with the whole PDU.
    decode_answer(request, exchange.answer, answer);
    switch (answer.kind) {
        case AnswerKind::Data: return {};
        // A Modbus exception leaves the connection open; only an Invalid answer closes it.
        case AnswerKind::Exception: return {ErrorKind::Exception, answer.exception_number, {}};
        case AnswerKind::Invalid: close(); return {ErrorKind::InvalidAnswer, 0, answer.what};
    }
    // Reached only if kind holds a value outside the enum.
    return {};
}

}  // namespace quorvel::live
