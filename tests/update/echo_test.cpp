// The echo check: address parsing, the request series of Send_Ping, and the
// system client against loopback and against a network namespace of our own.
// No packet ever leaves 127.0.0.0/8 or the test's own namespace.
#include "update/echo.h"

#include <gtest/gtest.h>

#include "common/text.h"
#ifndef _WIN32
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>

namespace quorvel {
namespace {

TEST(ParseDottedIpv4, AcceptsOnlyFourDecimalOctets) {
    struct Case {
        const char* text;
        bool ok;
        std::array<std::uint8_t, 4> octets;
    };
    const Case cases[] = {
        {"192.168.1.50", true, {192, 168, 1, 50}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"192.168.010.002", true, {192, 168, 10, 2}},  // leading zeros are decimal, never octal
        {"256.1.1.1", false, {}},
        {"192.168.2", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1..2.3", false, {}},
        {"1.2.3.", false, {}},
        {" 1.2.3.4", false, {}},
        {"1.2.3.4 ", false, {}},
        {"1.2.3.0004", false, {}},
        {"-1.2.3.4", false, {}},
        {"device.local", false, {}},  // never a name look-up
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parse_dotted_ipv4(c.text);
        ASSERT_EQ(got.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*got, c.octets);
        }
    }
}

// Answers from a script; each time-out takes the full request time on a fake clock.
class ScriptedEcho : public EchoClient {
public:
    std::deque<EchoStatus> script;
    EchoStatus after_script = EchoStatus::Timeout;
    std::int64_t clock = 0;
    std::vector<std::string> payloads;
    int idle_calls = 0;

    EchoResult echo(const std::string&, std::string_view payload, int timeout_ms,
                    const IdleFn& idle) override {
        payloads.emplace_back(payload);
        if (idle) {
            idle();
            ++idle_calls;
        }
        EchoStatus s = after_script;
        if (!script.empty()) {
            s = script.front();
            script.pop_front();
        }
        clock += s == EchoStatus::Timeout ? timeout_ms : 1;
        return {s, s == EchoStatus::Error ? "boom" : ""};
    }
};

TEST(SendPing, LastRequestDecides) {
    using S = EchoStatus;
    struct Case {
        const char* name;
        std::deque<S> script;
        S after;
        bool answered;
        int ping_res;
        int requests;  // -1: runs until the total time is up
    };
    const Case cases[] = {
        {"answers at once", {}, S::Reply, true, 1, 2},
        {"one loss, then answers", {S::Timeout}, S::Reply, true, 1, 3},
        {"answers only the first request", {S::Reply}, S::Timeout, false, 2, -1},
        {"never answers", {}, S::Timeout, false, 2, -1},
        {"cannot send", {}, S::Error, false, 0, 1},
        {"error after a reply", {S::Reply}, S::Error, false, 1, 2},
        {"error after a time-out", {S::Timeout}, S::Error, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEcho fake;
        fake.script = c.script;
        fake.after_script = c.after;
        int idles = 0;
        PingOutcome r = Send_Ping(
            fake, "10.1.2.3", [&] { ++idles; }, [&] { return fake.clock; });
        EXPECT_EQ(r.answered, c.answered);
        EXPECT_EQ(r.ping_res, c.ping_res);
        if (c.requests >= 0) {
            EXPECT_EQ(r.requests, c.requests);
        } else {
            // Gives up once more than 5 s have passed, not earlier, not much later.
            EXPECT_GT(fake.clock, kEchoTotalTimeMs);
            EXPECT_LE(fake.clock, kEchoTotalTimeMs + 2 * kEchoRequestTimeoutMs);
        }
        EXPECT_EQ(idles, fake.idle_calls);
        for (const auto& p : fake.payloads) EXPECT_EQ(p, "10.1.2.3");  // the address text as data
    }
}

TEST(SystemEcho, RefusesAnAddressItCannotUseWithoutSending) {
    auto client = make_system_echo_client();
    for (const char* bad : {"300.1.1.1", "some.host.name.example", "1.2.3"}) {
        SCOPED_TRACE(bad);
        EchoResult r = client->echo(bad, "x", kEchoRequestTimeoutMs, {});
        EXPECT_EQ(r.status, EchoStatus::Error);
    }
}

bool icmp_unavailable(const EchoResult& r) {
    return r.status == EchoStatus::Error && r.detail.find("cannot open") != std::string::npos;
}

TEST(SystemEcho, LoopbackAnswers) {
    auto client = make_system_echo_client();
    EchoResult first = client->echo("127.0.0.1", "127.0.0.1", kEchoRequestTimeoutMs, {});
    if (icmp_unavailable(first)) GTEST_SKIP() << first.detail;
    EXPECT_EQ(first.status, EchoStatus::Reply) << first.detail;

    PingOutcome r = Send_Ping(*client, "127.0.0.1", {});
    EXPECT_TRUE(r.answered) << r.detail;
    EXPECT_EQ(r.ping_res, 1);
    EXPECT_EQ(r.requests, 2);
}

#ifndef _WIN32
// Network namespaces are Linux's: on Windows the loopback test above covers the system client.

// Runs `body` in a child process inside a fresh network namespace and returns
// its exit code; 77 means the namespace could not be made (no privilege).
int in_own_network_namespace(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

bool bring_loopback_up() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    return ok;
}

bool write_proc(const char* path, const char* text) {
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    const bool ok = std::fputs(text, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The kernel of the namespace stays silent to echo requests: a device that is there but mute.
bool ignore_echo_requests() { return write_proc("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"); }

constexpr int kSkip = 77;
constexpr int kSetupFailed = 78;

TEST(SystemEcho, MuteDeviceTimesOutInOwnNamespace) {
    const int rc = in_own_network_namespace([] {
        if (!bring_loopback_up() || !ignore_echo_requests()) return kSetupFailed;
        auto client = make_system_echo_client();
        EchoResult r = client->echo("127.0.0.1", "127.0.0.1", kEchoRequestTimeoutMs, {});
        if (icmp_unavailable(r)) return kSkip;
        return r.status == EchoStatus::Timeout ? 0 : 10 + static_cast<int>(r.status);
    });
    if (rc == kSkip) GTEST_SKIP() << "no network namespace or ICMP socket here";
    EXPECT_EQ(rc, 0);
}

// Both sockets, each with its own reply layout: the datagram one where the
// process's group may use it, else the raw one.
TEST(SystemEcho, EachSocketKindFindsItsReply) {
    struct Case {
        const char* ping_group_range;
        EchoSocket expected;
    };
    for (const Case& c : {Case{"0 2147483647", EchoSocket::Datagram}, Case{"1 0", EchoSocket::Raw}}) {
        SCOPED_TRACE(c.ping_group_range);
        const int rc = in_own_network_namespace([&] {
            if (!bring_loopback_up() ||
                !write_proc("/proc/sys/net/ipv4/ping_group_range", c.ping_group_range))
                return kSetupFailed;
            auto client = make_system_echo_client();
            EchoResult r = client->echo("127.0.0.1", "127.0.0.1", kEchoRequestTimeoutMs, {});
            if (icmp_unavailable(r)) return kSkip;
            if (r.socket != c.expected) return 20;
            return r.status == EchoStatus::Reply ? 0 : 10 + static_cast<int>(r.status);
        });
        if (rc == kSkip) GTEST_SKIP() << "no network namespace or ICMP socket here";
        EXPECT_EQ(rc, 0);
    }
}

TEST(SystemEcho, UnreachableNetworkIsAnErrorNotATimeOut) {
    // In a fresh namespace even loopback is down, so the request cannot be sent.
    const int rc = in_own_network_namespace([] {
        auto client = make_system_echo_client();
        int idles = 0;
        PingOutcome r = Send_Ping(*client, "127.0.0.1", [&] { ++idles; });
        if (icmp_unavailable({EchoStatus::Error, r.detail})) return kSkip;
        return !r.answered && r.ping_res == 0 && r.requests == 1 ? 0 : 1;
    });
    if (rc == kSkip) GTEST_SKIP() << "no network namespace or ICMP socket here";
    EXPECT_EQ(rc, 0);
}
#endif

}  // namespace
}  // namespace quorvel
