#include "common/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "common/paths.h"
#include "common/system_error.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace fs = std::filesystem;

namespace file_seams {
std::function<std::string()> name_tag;
std::function<bool(const fs::path&, const fs::path&)> fail_replace;
std::function<void(const fs::path&)> folder_synced;
}  // namespace file_seams

namespace {

// Fresh names collide only with something planted or left under that very
// name; a few more draws get past it, endless ones would hide a real fault.
constexpr int kNameAttempts = 16;

std::string quoted_path(const fs::path& file) { return "\"" + utf8_of(file) + "\""; }

#ifndef _WIN32
Error io_error(const char* what, const fs::path& file, int err) {
    return Error{std::string("Cannot ") + what + " " + quoted_path(file) + ": " + std::strerror(err),
                 err == ENOENT || err == ENOTDIR ? Error::Kind::NotFound : Error::Kind::Io};
}
#endif

std::string random_tag() {
    if (file_seams::name_tag) return file_seams::name_tag();
    // Seeded once per thread, then stepped (splitmix64): opening a random
    // device cost more than the rest of naming a file, and a save names three.
    thread_local std::uint64_t state = [] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }();
    std::uint64_t v = state += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    v ^= v >> 31;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

fs::path fresh_name(const fs::path& target, std::string_view suffix) {
    fs::path p = target;
    p += "." + random_tag() + std::string(suffix);
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Staging files

StagingFile::StagingFile(StagingFile&& other) noexcept
    : path_(std::move(other.path_)),
#ifdef _WIN32
      handle_(other.handle_),
#else
      fd_(other.fd_),
#endif
      keep_(other.keep_) {
#ifdef _WIN32
    other.handle_ = nullptr;
#else
    other.fd_ = -1;
#endif
    other.keep_ = true;  // the moved-from object owns nothing any more
}

StagingFile::~StagingFile() {
    close_quietly();
    if (!keep_ && !path_.empty()) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
}

void StagingFile::close_quietly() {
#ifdef _WIN32
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

#ifdef _WIN32

namespace {
Error win_error(const char* what, const fs::path& file, DWORD err) {
    return Error{std::string("Cannot ") + what + " " + quoted_path(file) + ": " + windows_error_text(err),
                 err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? Error::Kind::NotFound
                                                                            : Error::Kind::Io};
}
}  // namespace

Result<StagingFile> StagingFile::create(const fs::path& target, std::string_view suffix) {
    StagingFile f;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = fresh_name(target, suffix);
        // CREATE_NEW fails on any existing name, a link included.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            f.path_ = name;
            f.handle_ = h;
            return f;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return win_error("create", name, err);
    }
    return Error{"Cannot create a file beside " + quoted_path(target) + ": every fresh name was taken", Error::Kind::Io};
}

Status StagingFile::write(std::span<const char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data() + done, chunk, &n, nullptr))
            return win_error("write", path_, GetLastError());
        done += n;
    }
    return success();
}

Status StagingFile::finish() {
    HANDLE h = static_cast<HANDLE>(handle_);
    handle_ = nullptr;
    const bool flushed = FlushFileBuffers(h);
    const DWORD err = flushed ? 0 : GetLastError();
    if (!CloseHandle(h) && flushed) return win_error("write", path_, GetLastError());
    if (!flushed) return win_error("write", path_, err);
    return success();
}

#else

Result<StagingFile> StagingFile::create(const fs::path& target, std::string_view suffix) {
    StagingFile f;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = fresh_name(target, suffix);
        // O_EXCL with O_CREAT never follows a link at the name; O_NOFOLLOW says so twice.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            f.path_ = name;
            f.fd_ = fd;
            return f;
        }
        if (errno != EEXIST) return io_error("create", name, errno);
    }
    return Error{"Cannot create a file beside " + quoted_path(target) + ": every fresh name was taken", Error::Kind::Io};
}

Status StagingFile::write(std::span<const char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error("write", path_, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return success();
}

Status StagingFile::finish() {
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return io_error("write", path_, err);
    }
    if (::close(fd) != 0) return io_error("write", path_, errno);
    return success();
}

#endif

// ---------------------------------------------------------------------------
// Replacing and keeping

namespace {
// The rename lives in the folder's entries: until they reach the disk, a power
// cut can bring the old file back after the user was told "saved".
Status sync_folder_of(const fs::path& file) {
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return success();  // a folder we may not open still holds the new file
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder (EINVAL); only a failing disk is an error.
    if (rc != 0 && err == EIO) return io_error("write", folder, err);
#endif
    // Windows has no call that flushes a folder; its file system logs the rename itself.
    if (file_seams::folder_synced) file_seams::folder_synced(folder);
    return success();
}
}  // namespace
#ifdef _WIN32
namespace {
// Windows refuses to replace a file that another program holds open (an editor, a
// viewer, a virus scanner for a moment). The old file stays whole; the caller keeps
// the new content and the user is told what to do.
Status replace_held_file(const fs::path& from, const fs::path& to) {
    constexpr int kAttempts = 5;  // a scanner lets go within moments; an editor does not
    DWORD err = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return success();
        err = GetLastError();
        if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION && err != ERROR_ACCESS_DENIED &&
            err != ERROR_USER_MAPPED_FILE)
            break;
        Sleep(100);
    }
    std::string why = windows_error_text(err);
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION || err == ERROR_USER_MAPPED_FILE)
        why += "; another program holds it open: close it there and try again (nothing was changed)";
    else if (err == ERROR_ACCESS_DENIED)
        why += "; it may be write-protected or open in another program (nothing was changed)";
    return Error{"Cannot replace " + quoted_path(to) + ": " + why, Error::Kind::Io};
}
}  // namespace
#endif

Status replace_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (file_seams::fail_replace && file_seams::fail_replace(from, to))
        ec = std::make_error_code(std::errc::io_error);
    else {
#ifdef _WIN32
        if (Status moved = replace_held_file(from, to); !moved) return moved;
        return sync_folder_of(to);
#else
        fs::rename(from, to, ec);
#endif
    }
    if (ec) return Error{"Cannot replace " + quoted_path(to) + ": " + ec.message(), Error::Kind::Io};
    return sync_folder_of(to);
}

Status write_file_atomic(const fs::path& target, std::string_view bytes) {
    auto staged = StagingFile::create(target);
    if (!staged) return staged.error();
    if (auto s = staged->write(bytes); !s) return s;
    if (auto s = staged->finish(); !s) return s;
    if (auto s = replace_file(staged->path(), target); !s) return s;
    staged->keep();
    return success();
}

Status write_document_atomic(const fs::path& target, std::string_view bytes, std::uintmax_t max_bytes) {
    if (bytes.size() > max_bytes)
        return Error{"Cannot write " + quoted_path(target) + ": it would be " + std::to_string(bytes.size()) +
                     " bytes, larger than the " + std::to_string(max_bytes) +
                     " bytes it may hold to be read again; nothing was written"};
    return write_file_atomic(target, bytes);
}

Result<fs::path> keep_copy(const fs::path& file, std::string_view suffix, std::uintmax_t max_bytes) {
#ifndef _WIN32
    std::error_code ec;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = fresh_name(file, suffix);
        // A hard link never writes through an existing name: it fails on it.
        fs::create_hard_link(file, name, ec);
        if (!ec) return name;
        if (ec != std::errc::file_exists) break;
    }
#endif
    // No hard links here (or only taken names): an exclusive copy instead. On
    // Windows always a copy: a hard link shares the file's open state, so while
    // another program holds the file the link could not be removed again.
    auto bytes = read_file_bytes(file, max_bytes);
    if (!bytes) return bytes.error();
    auto copy = StagingFile::create(file, suffix);
    if (!copy) return copy.error();
    if (auto s = copy->write(*bytes); !s) return s.error();
    if (auto s = copy->finish(); !s) return s.error();
    copy->keep();
    return copy->path();
}

}  // namespace quorvel
