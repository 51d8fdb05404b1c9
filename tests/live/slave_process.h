#pragma once
// Starts the Modbus TCP slave of tests/live/peer (modbus-serial's ServerTCP
// under node) on loopback and reads what it prints. Header-only so the core
// and the window tests share it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::testing {

class SlaveProcess {
public:
    SlaveProcess() = default;
    SlaveProcess(const SlaveProcess&) = delete;
    SlaveProcess& operator=(const SlaveProcess&) = delete;
    ~SlaveProcess() { stop(); }

    // Starts the slave over `json` (tables holding, input, coils, discrete).
    // False with skip_reason() when node or modbus-serial is missing or the
    // slave does not come up.
    bool start(const std::string& json) {
        namespace fs = std::filesystem;
        const fs::path peer = QUORVEL_PEER_DIR;
        if (!fs::exists(peer / "node_modules" / "modbus-serial")) {
            reason_ = "modbus-serial is not installed in " + peer.string() + " (scripts/setup.sh runs npm ci there)";
            return false;
        }
        const std::string node = find_node();
        if (node.empty()) {
            reason_ = "node is not on PATH";
            return false;
        }
        char dir_template[] = "/tmp/quorvel-slave-XXXXXX";
        if (!mkdtemp(dir_template)) {
            reason_ = "no temporary folder";
            return false;
        }
        dir_ = dir_template;
        const std::string data = (fs::path(dir_) / "data.json").string();
        std::ofstream(data) << json;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            reason_ = "no pipe";
            return false;
        }
        const std::string script = (peer / "slave.js").string();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            execl(node.c_str(), node.c_str(), script.c_str(), data.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        const auto line = read_line(std::chrono::seconds(15));
        if (!line || line->rfind("LISTENING ", 0) != 0) {
            reason_ = "the Modbus TCP slave did not start (node " + node + ", " + script + ")";
            stop();
            return false;
        }
        port_ = static_cast<std::uint16_t>(std::stoi(line->substr(10)));
        return true;
    }

    std::uint16_t port() const { return port_; }
    const std::string& skip_reason() const { return reason_; }

    // Lines printed since the last call (writes are printed as "WRITE ...").
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        while (auto l = read_line(std::chrono::milliseconds(50))) out.push_back(*l);
        return out;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0) close(out_), out_ = -1;
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

private:
    static std::string find_node() {
        const char* path = std::getenv("PATH");
        std::string p = path ? path : "";
        p += ":/usr/bin:/usr/local/bin";
        std::size_t from = 0;
        while (from <= p.size()) {
            const auto colon = p.find(':', from);
            const std::string dir = p.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            if (!dir.empty() && access((dir + "/node").c_str(), X_OK) == 0) return dir + "/node";
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
        return {};
    }

    std::optional<std::string> read_line(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[512];
            const auto n = read(out_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::uint16_t port_ = 0;
    std::string reason_;
    std::string dir_;
    std::string buffer_;
};

// A slave that never answers: a loopback socket that listens but is never
// read, so connections complete and requests wait for ever.
class SilentSlave {
public:
    SilentSlave() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~SilentSlave() {
        if (fd_ >= 0) close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A loopback port where nothing listens (bound, then closed).
inline std::uint16_t closed_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace quorvel::testing
