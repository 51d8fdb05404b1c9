// Writing the two image files as one pair: both are staged beside their
// targets before either target changes, so a failure never leaves a new
// bank1.bin beside an old bank2.bin.
#include <optional>
#include <span>
#include <system_error>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "image/image_compiler.h"
#include "image/image_records.h"

namespace quorvel::image {
namespace fs = std::filesystem;

namespace {

std::span<const char> as_chars(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<StagingFile> stage(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    auto staged = StagingFile::create(target);
    if (!staged) return staged.error();
    if (auto s = staged->write(as_chars(bytes)); !s) return s.error();
    if (auto s = staged->finish(); !s) return s.error();
    return staged;
}

}  // namespace

Status Save_Images(const fs::path& bin_folder, const Images& images) {
    std::error_code ec;
    fs::create_directories(bin_folder, ec);
    if (ec) return Error{"Cannot create the folder \"" + utf8_of(bin_folder) + "\": " + ec.message(), Error::Kind::Io};

    const fs::path bank1 = bin_folder / Bank1_File_Name;
    const fs::path bank2 = bin_folder / Bank2_File_Name;

    // Staged files are removed by their destructors on every way out below
    // unless they were moved into place.
    auto staged1 = stage(bank1, images.bank1);
    if (!staged1) return staged1.error();
    auto staged2 = stage(bank2, images.bank2);
    if (!staged2) return staged2.error();

    // Keep the earlier bank1.bin reachable until bank2.bin is in place too,
    // under a fresh name of its own: a name left by an earlier failure is
    // never reused or removed.
    std::optional<fs::path> backup;
    if (fs::is_regular_file(bank1, ec)) {
        auto kept = keep_copy(bank1, ".old~", kTableImageCapacity);
        if (!kept) return kept.error().within("Cannot keep a copy of \"" + utf8_of(bank1) + "\": ");
        backup = *kept;
    }
    auto drop_backup = [&] {
        if (backup) fs::remove(*backup, ec);
    };

    if (auto s = replace_file(staged1->path(), bank1); !s) {
        drop_backup();
        return s;
    }
    staged1->keep();
    if (auto s = replace_file(staged2->path(), bank2); !s) {
        Status undo = success();
        if (backup) {
            undo = replace_file(*backup, bank1);
        } else {
            std::error_code removed;
            fs::remove(bank1, removed);
            if (removed) undo = Error{removed.message(), Error::Kind::Io};
        }
        if (undo) return s;
        std::string message = s.message() + "; the new \"" + utf8_of(bank1) +
                              "\" could not be taken back (" + undo.message() + ")";
        if (backup) message += "; the earlier bank1.bin is kept as \"" + utf8_of(*backup) + "\"";
        return Error{message, Error::Kind::Io};
    }
    staged2->keep();
    drop_backup();
    return success();
}

}  // namespace quorvel::image
