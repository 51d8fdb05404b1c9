// Every writer that replaces a file and every reader of a document, settings,
// language or image file, against what a hostile or broken folder holds:
// links planted where the writer stages its file, FIFOs, devices and files far
// larger than any real one where a reader looks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/settings.h"
#include "common/atomic_file.h"
#include "i18n/language_file.h"
#include "i18n/string_table.h"
#include "image/image_compiler.h"
#include "image/image_records.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"
#include "update/job_file.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// A static counter makes each folder name unique within one process, and the process id keeps
// names apart across processes. "project" and "outside" are siblings, so a planted link can point
// out of the project.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("quorvel_safety_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "project");
        fs::create_directories(dir_ / "outside");
    }
    // remove_all is given an error_code so that cleanup never throws from the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path project() const { return dir_ / "project"; }
    fs::path outside() const { return dir_ / "outside"; }

private:
    fs::path dir_;
};

std::string bytes_of(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fresh names come from a counter while a test runs, so the test knows which
// names the writer will try first and can plant links there.
struct CountedNames {
    int next = 0;
    // The seam hands out the fresh names t0, t1, t2 and so on, in order, for as long as this
    // object lives.
    CountedNames() {
        file_seams::name_tag = [this] { return "t" + std::to_string(next++); };
    }
    // The destructor clears the seam, so later tests get the writers' normal naming again.
    ~CountedNames() { file_seams::name_tag = nullptr; }
};

struct Writer {
    const char* what;
    // Some writers replace more than one file; the images writer replaces both bank files.
    std::vector<const char*> targets;  // relative to the project folder
    std::function<Status(const fs::path& project)> write;
};

std::vector<Writer> writers() {
    return {
        {"images", {"bin/bank1.bin", "bin/bank2.bin"},
         [](const fs::path& p) {
             image::Images i;
             i.bank1.assign(2048, 1);
             i.bank2.assign(32801, 2);
             return image::Save_Images(p / "bin", i);
         }},
        {"ParGen.xml", {"ParGen.xml"},
         [](const fs::path& p) { return write_pargen_file(p / "ParGen.xml", ParGenRecord{}); }},
        {"OPC_UA_Server.xml", {"OPC_UA_Server.xml"},
         [](const fs::path& p) { return write_opcua_file(p / "OPC_UA_Server.xml", {}); }},
        {"ModbusTCPM_SetAccess.xml", {"ModbusTCPM_SetAccess.xml"},
         [](const fs::path& p) { return write_modbus_file(p / "ModbusTCPM_SetAccess.xml", {}); }},
        {"settings", {"Quorvel.xml"},
         [](const fs::path& p) { return write_settings(p / "Quorvel.xml", WorkspaceSettings{}); }},
        {"job file", {"Ethernet_Update.xml"},
         [](const fs::path& p) {
             JobFileInput in;
             in.device_address = "192.168.1.50";
             in.master_folder = p / "MASTER";
             in.bin_folder = p / "bin";
             return write_job_file(p / "Ethernet_Update.xml", in);
         }},
    };
}

// For every writer, a link is planted at each name it could open. The test checks that none of the
// link targets changes and that each target ends up as a regular file.
TEST(FileSafety, LinksPlantedAtEveryNameAWriterUsesAreNotFollowed) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.what);
        TempDir d;
        CountedNames names;
        fs::create_directories(d.project() / "bin");
        // Every name the writer may use: the target, the fixed names earlier
        // versions staged under, and the first fresh names it will draw.
        std::vector<fs::path> planted;
        // Each target gets 15 links: the target itself, its .tmp~ and .old~ names, and .t0 to .t5
        // before each of those two suffixes (1 + 2 × 7). The two image targets therefore get 30
        // links.
        for (const char* t : w.targets) {
            const fs::path target = d.project() / t;
            planted.push_back(target);
            for (const char* suffix : {".tmp~", ".old~"}) {
                planted.push_back(fs::path(target.string() + suffix));
                for (int n = 0; n < 6; ++n)
                    planted.push_back(fs::path(target.string() + ".t" + std::to_string(n) + suffix));
            }
        }
        std::vector<fs::path> victims;
        // Each link points to its own victim file with its own content, so a write through any one
        // link shows up in that victim.
        for (std::size_t i = 0; i < planted.size(); ++i) {
            victims.push_back(d.outside() / ("victim" + std::to_string(i)));
            std::ofstream(victims.back()) << "victim " << i;
            fs::create_symlink(victims.back(), planted[i]);
        }
        // Twice: once over links at the targets, once over the files the first write left.
        for (int round = 0; round < 2; ++round) {
            const Status s = w.write(d.project());
            ASSERT_TRUE(s.ok()) << s.message();
            for (std::size_t i = 0; i < victims.size(); ++i)
                EXPECT_EQ(bytes_of(victims[i]), "victim " + std::to_string(i)) << planted[i];
            for (const char* t : w.targets) {
                const fs::path target = d.project() / t;
                // symlink_status looks at the target itself, so a link to a regular file does not
                // pass.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << target;
                // The target must resolve inside its own folder, not to a file elsewhere.
                EXPECT_EQ(fs::canonical(target).parent_path(), fs::canonical(target.parent_path()));
            }
        }
        // Nothing staged is left behind: only the targets and the planted links.
        std::size_t regular = 0;
        for (const auto& e : fs::recursive_directory_iterator(d.project()))
            if (fs::is_regular_file(e.symlink_status())) ++regular;
        EXPECT_EQ(regular, w.targets.size());
    }
}

// The seam returns "taken" every time, so each fresh name is target.taken.tmp~ or
// target.taken.old~. Both are occupied by links to a victim that does not exist. The writer must
// fail, name the project folder in its message, not create the victim, and leave the earlier
// content in place.
TEST(FileSafety, WriterWhoseEveryFreshNameIsTakenFailsAndChangesNothing) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.what);
        TempDir d;
        fs::create_directories(d.project() / "bin");
        ASSERT_TRUE(w.write(d.project()).ok());
        std::vector<std::string> before;
        for (const char* t : w.targets) before.push_back(bytes_of(d.project() / t));
        file_seams::name_tag = [] { return std::string("taken"); };
        for (const char* t : w.targets)
            for (const char* suffix : {".taken.tmp~", ".taken.old~"})
                fs::create_symlink(d.outside() / "victim", d.project() / (std::string(t) + suffix));
        const Status s = w.write(d.project());
        // The seam is cleared before the asserts, so a failing ASSERT cannot leave it set for
        // later tests.
        file_seams::name_tag = nullptr;
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message().find(d.project().string()), std::string::npos) << s.message();
        EXPECT_FALSE(fs::exists(d.outside() / "victim"));
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(bytes_of(d.project() / w.targets[i]), before[i]);
    }
}

// ---------------------------------------------------------------------------

struct Reader {
    const char* what;
    const char* file;  // relative to the project folder
    // The largest size this reader accepts. An obstacle makes a file one byte larger than this.
    std::uintmax_t bound;
    // Runs the reader; the error message, or "" when it succeeded.
    std::function<std::string(const fs::path& project)> read;
};

// Works with any result that converts to bool and has message(). It returns an empty string on
// success.
template <class R>
std::string message_of(const R& r) {
    return r ? std::string() : r.message();
}

// The build entries run a whole build in which only the named file is bad. The inspection entry
// runs the CLI verb on a bank file, and its message is whatever that verb wrote to stderr.
std::vector<Reader> readers() {
    return {
        {"parameters document", "ParGen.xml", kMaxDocumentBytes,
         [](const fs::path& p) { return message_of(read_pargen_file(p / "ParGen.xml")); }},
        {"variables document", "OPC_UA_Server.xml", kMaxDocumentBytes,
         [](const fs::path& p) { return message_of(read_opcua_file(p / "OPC_UA_Server.xml")); }},
        {"rules document", "ModbusTCPM_SetAccess.xml", kMaxDocumentBytes,
         [](const fs::path& p) { return message_of(read_modbus_file(p / "ModbusTCPM_SetAccess.xml")); }},
        {"build: parameters", "ParGen.xml", kMaxDocumentBytes,
         [](const fs::path& p) { return message_of(image::Build_Images(p)); }},
        {"build: variables", "OPC_UA_Server.xml", kMaxDocumentBytes,
         [](const fs::path& p) { return message_of(image::Build_Images(p)); }},
        {"build: rules", "ModbusTCPM_SetAccess.xml", kMaxDocumentBytes,
         [](const fs::path& p) { return message_of(image::Build_Images(p)); }},
        {"settings", "Quorvel.xml", kMaxDocumentBytes,
         [](const fs::path& p) { return message_of(load_settings(p / "Quorvel.xml")); }},
        {"language file", "Deutsch.lng", kMaxLanguageFileBytes,
         [](const fs::path& p) {
             StringTable table;
             table.build_defaults();
             return message_of(load_language_file(table, p / "Deutsch.lng"));
         }},
        {"image inspection", "bank2.bin", image::kTableImageCapacity,
         [](const fs::path& p) {
             std::ostringstream out, err;
             cli::Context c{{(p / "bank2.bin").string()}, out, err, p};
             return cli::run_verb("inspect", c) == 0 ? std::string() : err.str();
         }},
    };
}

// Each obstacle takes the place of the reader's file, and its reason is the word that the refusal
// must contain.
struct Obstacle {
    const char* what;
    const char* reason;  // what the message must say
    void (*make)(const fs::path& file, std::uintmax_t bound);
};

// ASSERT_EQ inside the lambda returns only from the lambda, so a failed mkfifo shows up as a
// failure but the test goes on.
const Obstacle kObstacles[] = {
    {"FIFO", "FIFO", [](const fs::path& f, std::uintmax_t) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
    {"link to /dev/zero", "device",
     [](const fs::path& f, std::uintmax_t) { fs::create_symlink("/dev/zero", f); }},
    {"one byte over the bound", "larger than",
     [](const fs::path& f, std::uintmax_t bound) {
         // The file gets a first byte and is then extended to bound + 1 bytes.
         std::ofstream(f) << "<";
         fs::resize_file(f, bound + 1);  // sparse: costs no disk
     }},
};

TEST(FileSafety, ReadersRefuseFifosDevicesAndHugeFilesPromptly) {
    for (const Reader& r : readers()) {
        for (const Obstacle& o : kObstacles) {
            SCOPED_TRACE(std::string(r.what) + " / " + o.what);
            TempDir d;
            const fs::path file = d.project() / r.file;
            o.make(file, r.bound);
            // The read runs on its own thread, so opening a FIFO with no writer, or reading an
            // endless device, cannot stall the test thread.
            auto pending = std::async(std::launch::async, r.read, d.project());
            if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                // A reader that hangs cannot be joined; stop here with the reason.
                std::fprintf(stderr, "FAILED: %s / %s did not return within 10 s\n", r.what, o.what);
                // The future from std::async would block in its destructor to join the hung
                // thread. _Exit ends the process without running destructors.
                std::_Exit(1);
            }
            const std::string message = pending.get();
            // Each refusal must name the file and say why it was refused.
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(o.reason), std::string::npos) << message;
        }
    }
}

}  // namespace
