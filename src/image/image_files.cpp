// Writing the two image files as one pair: both are staged beside their
// targets before either target changes, so a failure never leaves a new
// bank1.bin beside an old bank2.bin.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "image/image_compiler.h"

namespace quorvel::image {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStagedSuffix = ".tmp~";
constexpr const char* kBackupSuffix = ".old~";

fs::path with_suffix(fs::path p, const char* suffix) {
    p += suffix;
    return p;
}

Error io_error(const char* what, const fs::path& file, int err) {
    return Error{std::string("Cannot ") + what + " \"" + file.string() + "\": " + std::strerror(err)};
}

// Writes `bytes` to `file` and makes sure they reached the disk.
Status write_durably(const fs::path& file, std::span<const std::uint8_t> bytes) {
#ifndef _WIN32
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return io_error("create", file, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return io_error("write", file, err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return io_error("write", file, err);
    }
    if (::close(fd) != 0) return io_error("write", file, errno);
#else
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return io_error("create", file, errno);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return io_error("write", file, errno);
#endif
    return success();
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

}  // namespace

Status Save_Images(const fs::path& bin_folder, const Images& images) {
    std::error_code ec;
    fs::create_directories(bin_folder, ec);
    if (ec) return Error{"Cannot create the folder \"" + bin_folder.string() + "\": " + ec.message()};

    const fs::path bank1 = bin_folder / Bank1_File_Name;
    const fs::path bank2 = bin_folder / Bank2_File_Name;
    const fs::path staged1 = with_suffix(bank1, kStagedSuffix);
    const fs::path staged2 = with_suffix(bank2, kStagedSuffix);
    const fs::path backup1 = with_suffix(bank1, kBackupSuffix);

    auto drop_staged = [&] {
        remove_quietly(staged1);
        remove_quietly(staged2);
    };
    if (auto s = write_durably(staged1, images.bank1); !s) {
        drop_staged();
        return s;
    }
    if (auto s = write_durably(staged2, images.bank2); !s) {
        drop_staged();
        return s;
    }

    // Keep the earlier bank1.bin reachable until bank2.bin is in place too.
    remove_quietly(backup1);
    const bool had_bank1 = fs::is_regular_file(bank1, ec);
    if (had_bank1) {
        fs::create_hard_link(bank1, backup1, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(bank1, backup1, fs::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            drop_staged();
            return Error{"Cannot keep a copy of \"" + bank1.string() + "\": " + ec.message()};
        }
    }

    fs::rename(staged1, bank1, ec);
    if (ec) {
        drop_staged();
        remove_quietly(backup1);
        return Error{"Cannot replace \"" + bank1.string() + "\": " + ec.message()};
    }
    fs::rename(staged2, bank2, ec);
    if (ec) {
        const std::string why = ec.message();
        drop_staged();
        std::error_code undo;
        if (had_bank1)
            fs::rename(backup1, bank1, undo);
        else
            fs::remove(bank1, undo);
        std::string message = "Cannot replace \"" + bank2.string() + "\": " + why;
        if (undo)
            message += "; the new \"" + bank1.string() + "\" could not be taken back: " + undo.message();
        return Error{message};
    }
    remove_quietly(backup1);
    return success();
}

}  // namespace quorvel::image
