#include "common/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace fs = std::filesystem;

namespace {
Error io_error(const char* what, const fs::path& file, int err) {
    return Error{std::string("Cannot ") + what + " \"" + file.string() + "\": " + std::strerror(err)};
}
}  // namespace

Status write_file_atomic(const fs::path& target, std::string_view bytes) {
    fs::path temp = target;
    temp += ".tmp~";
#ifndef _WIN32
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return io_error("create", temp, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return io_error("write", temp, err);
        }
        done += static_cast<std::size_t>(n);
    }
    // Data must be on disk before the rename makes it the document.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return io_error("write", temp, err);
    }
#else
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return io_error("create", temp, errno);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return io_error("write", temp, errno);
        }
    }
#endif
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return Error{"Cannot replace \"" + target.string() + "\": " + ec.message()};
    }
    return success();
}

Result<std::string> read_file_bytes(const fs::path& file) {
    std::error_code ec;
    // A folder opens as a stream on some platforms and then throws on reading.
    if (fs::is_directory(file, ec)) return io_error("read", file, EISDIR);
    std::ifstream in(file, std::ios::binary);
    if (!in) return io_error("open", file, errno);
    // Bulk copy through the stream buffer: a character-by-character copy costs
    // more than parsing the largest document.
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad() || data.bad()) return io_error("read", file, errno);
    return std::move(data).str();
}

}  // namespace quorvel
