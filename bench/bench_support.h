#pragma once
// What several benchmarks share: starting a program with its output on
// /dev/null, the CPU time of finished children, and an update job on ports of
// the benchmark's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "update/job_file.h"
#include "update/update_job.h"

namespace quorvel::bench {

// Starts `argv` (looked up on PATH) with stdout and stderr on /dev/null; -1 when it cannot start.
inline pid_t spawn_quiet(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for `pid`; true when it exited with 0.
inline bool exited_well(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool run_quiet(const std::vector<std::string>& argv) { return exited_well(spawn_quiet(argv)); }

// User + system CPU of the finished children, in microseconds.
inline double children_cpu_us() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto us = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return us(u.ru_utime) + us(u.ru_stime);
}

// The job file of `in` with the application, boot and secondary boot ports
// moved to base_port, +1 and +2, so a gateway on the usual ones is not disturbed.
inline update::UpdateJob job_on_ports(const JobFileInput& in, const std::filesystem::path& job_file,
                                      std::uint16_t base_port) {
    std::string text = Compile_XML_Parameter_New_Boot(in);
    auto replace_all = [&](const std::string& from, const std::string& to) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replace_all(">10000<", ">" + std::to_string(base_port) + "<");
    replace_all(">2008<", ">" + std::to_string(base_port + 1) + "<");
    replace_all(">2007<", ">" + std::to_string(base_port + 2) + "<");
    return *update::parse_update_job(text, job_file);
}

}  // namespace quorvel::bench
