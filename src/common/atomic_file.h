#pragma once
// Files are replaced atomically: written beside the target, then renamed over
// it, so a failed save never leaves a truncated document or image.
//
// The file written beside the target gets a name nobody can guess and is
// created exclusively, never through an existing name or link: a link planted
// in the folder cannot redirect a save elsewhere.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/bounded_read.h"
#include "common/result.h"

namespace quorvel {

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// A file that our own readers read back (documents, settings, CSV): refused,
// with nothing written, when it is larger than they take (`max_bytes`), so a
// save can never lock the project out of its own documents.
Status write_document_atomic(const std::filesystem::path& target, std::string_view bytes,
                             std::uintmax_t max_bytes = kMaxDocumentBytes);

// A new, empty file beside `target`, named "<target name>.<random><suffix>",
// created exclusively. It is removed when the object goes away unless
// `keep()` was called (after it has been renamed into place).
class StagingFile {
public:
    static Result<StagingFile> create(const std::filesystem::path& target, std::string_view suffix = ".tmp~");
    StagingFile(StagingFile&& other) noexcept;
    StagingFile& operator=(StagingFile&&) = delete;
    ~StagingFile();

    const std::filesystem::path& path() const { return path_; }
    Status write(std::span<const char> bytes);
    // Flushes to the disk and closes; the data must be there before a rename
    // makes it the document.
    Status finish();
    // The file was moved into place (or is to be kept): it is not removed.
    void keep() { keep_ = true; }

private:
    StagingFile() = default;
    void close_quietly();
    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    bool keep_ = false;
};

// A hard link (or, where the file system has none, an exclusive copy) of
// `file` under a fresh name "<file name>.<random><suffix>" beside it.
Result<std::filesystem::path> keep_copy(const std::filesystem::path& file, std::string_view suffix,
                                        std::uintmax_t max_bytes);

// Renames `from` over `to`, then flushes the folder's entry to the disk, so a
// power cut after the rename cannot bring the old file back; an error names `to`.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Seams for tests: the random part of fresh names, and failures of replace_file.
namespace file_seams {
extern std::function<std::string()> name_tag;
extern std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> fail_replace;
// Called with each folder flushed after a rename.
extern std::function<void(const std::filesystem::path& folder)> folder_synced;
}  // namespace file_seams

}  // namespace quorvel
