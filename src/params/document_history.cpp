#include "params/document_history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/atomic_file.h"
#include "common/paths.h"

namespace quorvel {
namespace fs = std::filesystem;

namespace {

fs::path history_folder(const fs::path& document) {
    return document.parent_path() / History_Folder_Name / document.filename();
}

// Names sort as time does: YYYYMMDD-HHMMSS.mmm-NNNN.xml in UTC, NNNN telling
// apart saves within one millisecond.
std::string stamp_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char b[40];
    std::snprintf(b, sizeof b, "%04d%02d%02d-%02d%02d%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return b;
}

std::string readable(const std::string& name) {
    // 20261213-161500.123-0000.xml -> 2026-12-13 16:15:00.123 UTC
    if (name.size() < 19) return name;
    return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " + name.substr(9, 2) +
           ":" + name.substr(11, 2) + ":" + name.substr(13, 2) + name.substr(15, 4) + " UTC";
}

std::vector<fs::path> kept_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        const std::string name = utf8_of(it->path().filename());
        if (it->is_regular_file(type_ec) && name.ends_with(".xml") && name.size() == 28)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

Status keep_previous_version(const fs::path& document, std::string_view new_bytes, const std::string* known) {
    std::error_code ec;
    // Only the document itself: a link planted in its place is replaced, and
    // what it points at is no version of the document.
    if (!fs::is_regular_file(fs::symlink_status(document, ec))) return success();
    Result<std::string> read = std::string{};
    if (!known) {
        read = read_file_bytes(document);
        if (!read) return read.error();
    }
    const std::string& current = known ? *known : *read;
    if (current == new_bytes) return success();
    const fs::path folder = history_folder(document);
    fs::create_directories(folder, ec);
    if (ec) return Error{"Cannot create the history folder \"" + utf8_of(folder) + "\": " + ec.message(), Error::Kind::Io};
#ifdef _WIN32
    // Hidden there as its leading dot hides it elsewhere.
    const fs::path top = document.parent_path() / History_Folder_Name;
    SetFileAttributesW(top.c_str(), GetFileAttributesW(top.c_str()) | FILE_ATTRIBUTE_HIDDEN);
#endif
    const std::string stamp = stamp_now();
    fs::path target;
    for (int n = 0;; ++n) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "-%04d.xml", n);
        target = folder / path_from_utf8(stamp + tail);
        if (!fs::exists(target, ec) || n == 9999) break;
    }
    bool linked = false;
#ifndef _WIN32
    // The document is replaced by a new file, so a second name for the one
    // there now keeps it without writing it again. (On Windows a link would
    // share the file's open state: a copy there.)
    if (known) {
        std::error_code link_ec;
        fs::create_hard_link(document, target, link_ec);
        linked = !link_ec;
    }
#endif
    if (!linked)
        if (auto s = write_file_atomic(target, current); !s) return s;
    auto files = kept_files(folder);
    for (std::size_t i = 0; i + History_Versions_Kept < files.size(); ++i) fs::remove(files[i], ec);
    return success();
}

std::vector<HistoryEntry> document_history(const fs::path& document) {
    std::vector<HistoryEntry> out;
    auto files = kept_files(history_folder(document));
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        out.push_back({*it, readable(utf8_of(it->filename()))});
    return out;
}

Status restore_version(const fs::path& document, const HistoryEntry& version) {
    auto bytes = read_file_bytes(version.file);
    if (!bytes) return bytes.error();
    return save_document(document, *bytes);
}

Status save_document(const fs::path& document, std::string_view bytes, const std::string* current) {
    // A document its readers would refuse is not written, and then nothing is kept either.
    if (bytes.size() > kMaxDocumentBytes) return write_document_atomic(document, bytes);
    if (auto kept = keep_previous_version(document, bytes, current); !kept)
        return Error{"The earlier version of \"" + utf8_of(document) +
                     "\" could not be kept, so it was not replaced: " + kept.message()};
    return write_document_atomic(document, bytes);
}

}  // namespace quorvel
