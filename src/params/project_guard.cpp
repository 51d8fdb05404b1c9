/*
 * Guards a project folder against two things: another program editing it at the same time, and a
 * document that changed on disk after it was read. fingerprint_of records existence, size, write
 * time and a content hash, and ask_if_changed_on_disk compares a fresh fingerprint with the one
 * taken at read time before asking the user anything. The lock is a file in the project folder
 * holding pid, host and program lines, created exclusively. Under a mutex, take_project_lock
 * counts nested takes per canonical path, so only the first take creates the file and only the
 * last release_project_lock removes it. EditorLock ties one take to an editor and offers read-only
 * viewing when a live holder exists.
 */
#include "params/project_guard.h"

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "common/bounded_read.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/text.h"
#include "i18n/string_table.h"
#include "state/app_state.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quorvel {
namespace fs = std::filesystem;

FileFingerprint fingerprint_of(const fs::path& file) {
    FileFingerprint f;
    std::error_code ec;
    // A missing or non-regular path returns the default fingerprint with exists false.
    if (!fs::is_regular_file(file, ec)) return f;
    f.exists = true;
    f.size = fs::file_size(file, ec);
    const auto t = fs::last_write_time(file, ec);
    if (!ec) f.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // The content hash catches a rewrite that keeps the same size and write time; when the read
    // fails, the hash keeps its default.
    if (auto bytes = read_file_bytes(file)) {
        std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
        for (unsigned char c : *bytes) h = (h ^ c) * 0x100000001b3ull;
        f.hash = h;
    }
    return f;
}

DiskChoice ask_if_changed_on_disk(const fs::path& file, const FileFingerprint& read, AppState& state,
                                  Messenger& messenger) {
    // An unchanged file needs no question, so saving goes ahead.
    if (fingerprint_of(file) == read) return DiskChoice::Save;
    // Yes maps to overwrite and No to reload; any other answer, such as a closed dialog, goes
    // back.
    switch (messenger.ask_three_way(fill_in(state.str(guard_entry::Changed_On_Disk), {utf8_of(file)}),
                                    state.str(guard_entry::Overwrite), state.str(guard_entry::Reload),
                                    state.str(guard_entry::Go_Back))) {
        case MsgAnswer::Yes:
            return DiskChoice::Save;
        case MsgAnswer::No:
            return DiskChoice::Reload;
        default:
            return DiskChoice::GoBack;
    }
}

namespace {

long own_pid() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

std::string own_host() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD n = sizeof name;
    if (GetComputerNameA(name, &n)) return std::string(name, n);
    return "?";
#else
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0) return name;
    return "?";
#endif
}

bool process_alive(long pid) {
    // Zero and negative pids are excluded: on POSIX, kill with 0 or -1 targets a process group or
    // every process, which would make any lock look alive.
    if (pid <= 0) return false;
#ifdef _WIN32
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Access denied means the process exists but belongs to someone else, so it counts as alive.
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    // Signal 0 only checks for the process; EPERM means it exists but may not be signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

fs::path lock_file(const fs::path& project) { return project / Project_Lock_File_Name; }

// The lock as its file says, or nothing when there is none (or it says nothing usable).
std::optional<LockHolder> read_lock(const fs::path& project) {
    auto bytes = read_file_bytes(lock_file(project), 4096);
    if (!bytes) return std::nullopt;
    LockHolder h;
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
        // A trailing CR is stripped, so a lock file with CRLF line ends parses the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        // Lines without '=' are skipped, and a repeated key overwrites the value of an earlier
        // one.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // A pid that is not a number reads as 0, which process_alive treats as gone, so such a
        // lock counts as stale on this host.
        if (key == "pid") h.pid = whole_number_or(value, 0);
        if (key == "host") h.host = value;
        if (key == "program") h.program = value;
    }
    return h;
}

// Pid and host must both match, since the same pid on another host is another process. is_stale
// requires this host, so a lock from another host is never taken over.
bool is_ours(const LockHolder& h) { return h.pid == own_pid() && h.host == own_host(); }
// A holder on this host whose process is gone left the lock behind.
bool is_stale(const LockHolder& h) { return h.host == own_host() && !process_alive(h.pid); }

// Exists sends the caller to inspect the holder; Failed means no lock file can be made and work
// goes on unlocked.
enum class Created { Yes, Exists, Failed };

// Exclusive creation (CREATE_NEW, O_EXCL) makes check-and-create one step, so of two racing
// programs only one gets Yes; O_NOFOLLOW refuses a symlink at the lock path.
Created create_exclusively(const fs::path& file, const std::string& text) {
#ifdef _WIN32
    HANDLE h =
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS
                   ? Created::Exists
                   : Created::Failed;
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
    return Created::Yes;
#else
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? Created::Exists : Created::Failed;
    const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
    // A short write reports Failed.
    return n == static_cast<ssize_t>(text.size()) ? Created::Yes : Created::Failed;
#endif
}

// g_mutex guards the takes() map, which counts this process's takes per project.
std::mutex g_mutex;
std::map<fs::path, int>& takes() {
    // Function-local static, created on first use.
    static std::map<fs::path, int> m;
    return m;
}
fs::path key_of(const fs::path& project) {
    std::error_code ec;
    // Resolves the parts that exist and normalises the rest, so "proj" and "./proj" share one
    // count; on error the path as given is the key.
    fs::path k = fs::weakly_canonical(project, ec);
    return ec ? project : k;
}

}  // namespace

// Returns nothing when this process now holds the lock or none can be made, and returns the holder
// when another live program has it. Example: the first call creates the file and sets the count to
// 1; a second call in the same process raises it to 2 without touching the disk.
std::optional<LockHolder> take_project_lock(const fs::path& project, const std::string& program) {
    const std::lock_guard<std::mutex> guard(g_mutex);
    const fs::path key = key_of(project);
    if (int& n = takes()[key]; n > 0) {
        ++n;
        return std::nullopt;
    }
    const std::string text =
        "pid=" + std::to_string(own_pid()) + "\nhost=" + own_host() + "\nprogram=" + program + "\n";
    // Up to three rounds: each round that finds a stale or unreadable lock removes it and tries
    // the exclusive create again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (create_exclusively(lock_file(project), text)) {
            case Created::Yes:
                takes()[key] = 1;
                return std::nullopt;
            case Created::Failed:
                // The entry is erased so a later release finds nothing to count down.
                takes().erase(key);
                return std::nullopt;  // no lock possible here: work goes on
            case Created::Exists:
                break;
        }
        const std::optional<LockHolder> holder = read_lock(project);
        if (holder && is_ours(*holder)) {  // left by this process: ours again
            takes()[key] = 1;
            return std::nullopt;
        }
        // A live holder on this host, or any holder on another host, is returned with its file
        // untouched.
        if (holder && !is_stale(*holder)) return holder;
        std::error_code ec;
        fs::remove(lock_file(project), ec);  // stale (or unreadable and empty): taken over
    }
    takes().erase(key);
    return read_lock(project);
}

// An unknown key is ignored. The file is removed only when the count reaches zero and it still
// names this process, so a lock that another program took over stays in place.
void release_project_lock(const fs::path& project) {
    const std::lock_guard<std::mutex> guard(g_mutex);
    const fs::path key = key_of(project);
    auto it = takes().find(key);
    if (it == takes().end()) return;
    if (--it->second > 0) return;
    takes().erase(it);
    if (auto holder = read_lock(project); holder && is_ours(*holder)) {
        std::error_code ec;
        fs::remove(lock_file(project), ec);
    }
}

// Query only: nothing is created or removed, and a lock that is ours or stale counts as free.
std::optional<LockHolder> project_lock_holder(const fs::path& project) {
    auto holder = read_lock(project);
    if (!holder || is_ours(*holder) || is_stale(*holder)) return std::nullopt;
    return holder;
}

bool EditorLock::take(AppState& state, Messenger& messenger) {
    // Any earlier hold is released first, so one EditorLock holds at most one project.
    release();
    read_only_ = false;
    if (!state.project_active() || state.Project_Folder.empty()) return true;
    const auto holder = take_project_lock(state.Project_Folder, "quorvel");
    if (!holder) {
        // held_ is set only when no other holder was reported, so release() counts down only takes
        // this object made.
        held_ = state.Project_Folder;
        return true;
    }
    // Declining read-only viewing returns false; accepting sets read_only_ and holds no lock.
    if (!messenger.ask(
            fill_in(state.str(guard_entry::Locked_View_Read_Only),
                    {quote_value(holder->program), std::to_string(holder->pid), quote_value(holder->host)})))
        return false;
    read_only_ = true;
    return true;
}

void EditorLock::release() {
    // Calling again does nothing, because held_ is cleared after the first release.
    if (held_.empty()) return;
    release_project_lock(held_);
    held_.clear();
}

std::string describe_lock_holder(const LockHolder& h) {
    // Shows the same three fields as the read-only question, with program and host quoted.
    return quote_value(h.program) + " (process " + std::to_string(h.pid) + " on " + quote_value(h.host) + ")";
}

}  // namespace quorvel
