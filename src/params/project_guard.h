#pragma once
// Two writers on one project: what an editor read (so a change on disk since
// is seen before it is overwritten) and the lock file that marks a project
// being edited, for other configurators and the command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

struct AppState;
class Messenger;
class StringTable;

// What a document was when it was read: whether it existed, its size, its
// modification time and a hash of its bytes (a same-size rewrite within the
// clock's resolution is still seen).
struct FileFingerprint {
    bool exists = false;
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileFingerprint&) const = default;
};
FileFingerprint fingerprint_of(const std::filesystem::path& file);

// Before an editor saves `file`: when it changed on disk since `read`, asks
// overwrite / reload (the editor's changes are lost) / go back; Enter goes back.
enum class DiskChoice { Save, Reload, GoBack };
DiskChoice ask_if_changed_on_disk(const std::filesystem::path& file, const FileFingerprint& read, AppState& state,
                                  Messenger& messenger);

// The lock file in a project folder while an editor has it open. A dot-file:
// the project list and the documents' readers never see it.
inline constexpr const char* Project_Lock_File_Name = ".quorvel.lock";

struct LockHolder {
    long pid = 0;
    std::string host;
    std::string program;
};

// Takes the lock of `project` for this process (again, when it holds it
// already: each take is matched by a release). A lock whose process is gone on
// this host is stale and taken over. Returns the live holder when another
// process has it; nothing when it is ours now (or the folder does not allow a
// lock file at all: the lock only warns, it never blocks work on a read-only share).
std::optional<LockHolder> take_project_lock(const std::filesystem::path& project, const std::string& program);
// Gives back one take; the file goes with the last one, and only if it is ours.
void release_project_lock(const std::filesystem::path& project);
// The live holder of `project`'s lock other than this process, if any.
std::optional<LockHolder> project_lock_holder(const std::filesystem::path& project);

// An editor's hold on the active project while it is shown: the lock, or,
// when another process holds it, read-only viewing if the user wants it.
class EditorLock {
public:
    EditorLock() = default;
    EditorLock(const EditorLock&) = delete;
    EditorLock& operator=(const EditorLock&) = delete;
    ~EditorLock() { release(); }
    // False when another process holds the project and the user declined
    // read-only viewing: the editor closes again.
    bool take(AppState& state, Messenger& messenger);
    void release();
    bool read_only() const { return read_only_; }

private:
    std::filesystem::path held_;
    bool read_only_ = false;
};

// "quorvel (process 1234 on host)".
std::string describe_lock_holder(const LockHolder& holder);

// The string-table entries of the two-writer questions.
namespace guard_entry {
inline constexpr int Changed_On_Disk = 2951;
inline constexpr int Overwrite = 2952;
inline constexpr int Reload = 2953;
inline constexpr int Go_Back = 2954;
inline constexpr int Locked_View_Read_Only = 2955;
inline constexpr int Read_Only_Title = 2956;
}  // namespace guard_entry

}  // namespace quorvel
