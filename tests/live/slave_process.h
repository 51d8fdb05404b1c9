#pragma once
// Starts the Modbus TCP slave of tests/live/peer (modbus-serial's ServerTCP
// under node) on loopback and reads what it prints. Header-only so the core
// and the window tests share it.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback.h"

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
        const std::string script = (peer / "slave.js").string();
        if (!child_.start({node, script, data})) {
            reason_ = "cannot start node";
            return false;
        }
        const auto line = child_.read_line(std::chrono::seconds(15));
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
        while (auto l = child_.read_line(std::chrono::milliseconds(50))) out.push_back(*l);
        return out;
    }

    void stop() {
        child_.stop();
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

    ChildProcess child_;
    std::uint16_t port_ = 0;
    std::string reason_;
    std::string dir_;
};

// A slave that never answers: a loopback socket that listens but is never
// read, so connections complete and requests wait for ever.
class SilentSlave {
public:
    SilentSlave() { fd_ = listen_on_loopback(port_); }
    ~SilentSlave() {
        if (fd_ >= 0) close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace quorvel::testing
