/*
 * Reads a whole file into a string under a byte bound, with one implementation per platform. Both
 * refuse folders and non-regular files and reject a file whose recorded size is over the bound
 * before reading. They still count bytes while reading, since a file can grow or report no size.
 * Errors carry the quoted file name and a reason.
 */
#include "common/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/paths.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace fs = std::filesystem;

namespace {

std::string quoted_path(const fs::path& file) { return "\"" + utf8_of(file) + "\""; }

// Turns an errno into an error: ENOENT and ENOTDIR (a part of the path is a file) become NotFound,
// and every other value becomes Io.
Error io_error(const char* what, const fs::path& file, int err) {
    return Error{std::string("Cannot ") + what + " " + quoted_path(file) + ": " + std::strerror(err),
                 err == ENOENT || err == ENOTDIR ? Error::Kind::NotFound : Error::Kind::Io};
}

Error too_large(const fs::path& file, std::uintmax_t max_bytes) {
    return Error{"Cannot read " + quoted_path(file) + ": it is larger than " + std::to_string(max_bytes) +
                 " bytes, more than such a file ever holds"};
}

}  // namespace

#ifdef _WIN32

Result<std::string> read_file_bytes(const fs::path& file, std::uintmax_t max_bytes) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);  // follows links
    if (ec)
        return Error{"Cannot open " + quoted_path(file) + ": " + ec.message(),
                     ec == std::errc::no_such_file_or_directory ? Error::Kind::NotFound : Error::Kind::Io};
    if (fs::is_directory(st)) return Error{"Cannot read " + quoted_path(file) + ": it is a folder"};
    // A missing path gives status no error code, only a not-found type, so exists() separates
    // NotFound from entries of other kinds.
    if (!fs::is_regular_file(st))
        return Error{"Cannot read " + quoted_path(file) + ": it is not a regular file",
                     fs::exists(st) ? Error::Kind::RefusedInput : Error::Kind::NotFound};
    const std::uintmax_t size = fs::file_size(file, ec);
    // A size that cannot be read is not an error here; the loop below still enforces the bound.
    if (!ec && size > max_bytes) return too_large(file, max_bytes);
    std::ifstream in(file, std::ios::binary);
    if (!in) return io_error("open", file, errno);
    std::string data;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        data.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Checked after each 64 KiB chunk, so at most one chunk beyond the bound is held before
        // the file is refused.
        if (data.size() > max_bytes) return too_large(file, max_bytes);
    }
    if (in.bad()) return io_error("read", file, errno);
    return data;
}

#else

namespace {
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}
}  // namespace

Result<std::string> read_file_bytes(const fs::path& file, std::uintmax_t max_bytes) {
    // Non-blocking open: opening a FIFO for reading would otherwise wait for a
    // writer forever. The file type is checked on the open descriptor, so the
    // name cannot be swapped between the check and the read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return io_error("open", file, errno);
    // Closes the descriptor on every return below, error or not.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return io_error("read", file, errno);
    if (S_ISDIR(st.st_mode)) return Error{"Cannot read " + quoted_path(file) + ": it is a folder"};
    if (!S_ISREG(st.st_mode))
        return Error{"Cannot read " + quoted_path(file) + ": it is " + kind_of(st.st_mode) +
                     ", not a regular file"};
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large(file, max_bytes);
    // One byte beyond the size (and the bound) is asked for, so the end, or a
    // file that grew, is seen without growing the buffer for a file as it was.
    const std::size_t limit = static_cast<std::size_t>(max_bytes) + 1;
    std::string data;
    // For a 1000-byte file and the 8 MiB default the buffer is 1001 bytes: the first read returns
    // 1000, and the next one asks for 1 and returns 0, with no growth.
    data.resize(std::min(limit, static_cast<std::size_t>(st.st_size) + 1));
    std::size_t have = 0;
    for (;;) {
        // Growth doubles with a 4096-byte floor and stops at the bound plus one; a file reported
        // as 0 bytes, as files under /proc are, starts at 1 byte and grows to 4096.
        if (have == data.size()) data.resize(std::min(limit, std::max<std::size_t>(data.size() * 2, 4096)));
        const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
        if (n < 0) {
            // An interrupted read is retried rather than reported.
            if (errno == EINTR) continue;
            return io_error("read", file, errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        // Holding the bound plus one byte means the file is too large, whatever size it reported.
        if (have > max_bytes) return too_large(file, max_bytes);
    }
    // Drops the unfilled tail of the buffer.
    data.resize(have);
    return data;
}

#endif

}  // namespace quorvel
