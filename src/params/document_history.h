#pragma once
// Earlier versions of a project's documents. Every save keeps the version it
// replaces in the project's hidden history folder, the last 20 per document;
// nothing there is read as a document. Restoring a version saves it as the
// document, so the one it replaces is kept in turn.
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorvel {

inline constexpr const char* History_Folder_Name = ".history";
inline constexpr std::size_t History_Versions_Kept = 20;

struct HistoryEntry {
    std::filesystem::path file;  // the kept version
    std::string saved_at;        // when it was replaced, "2026-12-13 16:15:00.123 UTC"
};

// Keeps `document` as it is now before it is replaced by `new_bytes`: nothing
// is kept when there is no document yet or when its bytes do not change.
// The oldest versions beyond History_Versions_Kept are removed.
// `current`, when given, is the document as the caller read it: it is not
// read again, and the kept version is linked rather than copied where the
// file system allows.
Status keep_previous_version(const std::filesystem::path& document, std::string_view new_bytes,
                             const std::string* current = nullptr);

// The kept versions of `document` (a path in the project folder), newest first.
std::vector<HistoryEntry> document_history(const std::filesystem::path& document);

// Makes `version` the document again; the document it replaces is kept.
Status restore_version(const std::filesystem::path& document, const HistoryEntry& version);

// Writes `bytes` as `document` through the history: the one way every
// project document is saved.
// `current` as for keep_previous_version.
Status save_document(const std::filesystem::path& document, std::string_view bytes,
                     const std::string* current = nullptr);

}  // namespace quorvel
