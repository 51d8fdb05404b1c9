#pragma once
// The one way tests start a program and stop it again (POSIX): its output goes
// to a file, or its standard output to a pipe the test reads line by line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts argv[0] (a path) with stdout and stderr in `output`, in `dir` when given.
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& output,
                 const std::filesystem::path& dir = {}) {
        start(argv, output, dir);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Without `output`, stdout goes to a pipe (read_line) and stderr stays the test's.
    bool start(const std::vector<std::string>& argv, const std::filesystem::path& output = {},
               const std::filesystem::path& dir = {}) {
        int fds[2] = {-1, -1};
        if (output.empty() && pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            if (output.empty()) {
                dup2(fds[1], 1);
            } else {
                const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (output.empty()) {
            close(fds[1]);
            out_ = fds[0];
        }
        return pid_ > 0;
    }

    // The exit code, or -1 when it ran longer than `limit_ms` (then it is stopped).
    int wait(int limit_ms = 60000) {
        if (pid_ <= 0) return code_;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            if (std::chrono::steady_clock::now() >= end) {
                stop();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // SIGTERM, and waits for the end.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        if (out_ >= 0) close(out_), out_ = -1;
    }

    // The next line of the piped stdout, or nothing after `wait` or at its end.
    std::optional<std::string> read_line(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[512];
            const auto n = read(out_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int code_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace quorvel::testing
