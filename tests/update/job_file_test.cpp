// The update job file: golden files per option, and the job verb of quorvel-cli.
#include "update/job_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cli_run.h"
#include "common/atomic_file.h"
#include "common/paths.h"
#include "update/update_job.h"
#include "update/updater_options.h"

using namespace quorvel;
namespace fs = std::filesystem;
using test::CliRun;
using test::run_cli;

namespace {

// Golden files are written with "/"; the writer uses the platform's separator in
// paths (not in the tags' "</" and "/>").
std::string golden(const char* name) {
    // The golden text is read from the folder named by QUORVEL_TEST_DATA and dereferenced at once,
    // so the golden file must exist.
    std::string text = *read_file_bytes(fs::path(QUORVEL_TEST_DATA) / name);
    // Starts at 1 and stops before the last character so both neighbours exist; a "/" right after
    // "<" (closing tag) or right before ">" (self-closing tag) is kept. Every other "/" becomes
    // the separator: "Quorvel/MASTER" turns into "Quorvel\MASTER" on Windows and stays as is where
    // the separator is already "/".
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '/' && text[i - 1] != '<' && text[i + 1] != '>')
            text[i] = static_cast<char>(fs::path::preferred_separator);
    return text;
}

// Only option and read-back vary between cases; the address and the two relative folders are
// fixed, so the golden files hold exactly these values.
JobFileInput settings(int option, bool read_back) {
    JobFileInput s;
    s.device_address = "192.168.1.50";
    s.option = option;
    s.read_back = read_back;
    s.master_folder = "Quorvel/MASTER";
    s.bin_folder = "Quorvel/PROJECTS/Plant/bin";
    return s;
}

// The whole generated text must equal the golden file byte for byte, one golden file per option.
TEST(JobFile, MatchesGoldenFilePerOption) {
    struct Case {
        int option;
        bool read_back;
        const char* file;
    } cases[] = {
        {0, true, "job_firmware_configuration.xml"},
        {1, false, "job_firmware_no_read_back.xml"},
        {2, true, "job_configuration.xml"},
    };
    for (const Case& c : cases) {
        // Streaming the file name makes a failure show which golden file differed.
        EXPECT_EQ(Compile_XML_Parameter_New_Boot(settings(c.option, c.read_back)), golden(c.file)) << c.file;
    }
}

// Options 3 and -1 must give the same text as option 0, so any value outside 0 to 2 falls back to
// the first option.
TEST(JobFile, UnknownOptionMeansTheFirstAndAddressStaysAsTyped) {
    const std::string full = Compile_XML_Parameter_New_Boot(settings(0, true));
    EXPECT_EQ(Compile_XML_Parameter_New_Boot(settings(3, true)), full);
    EXPECT_EQ(Compile_XML_Parameter_New_Boot(settings(-1, true)), full);
    JobFileInput s = settings(1, true);
    // The blanks around the address must reach the file unchanged; the job writer does no
    // trimming.
    s.device_address = " 10.0.0.7 ";
    const std::string xml = Compile_XML_Parameter_New_Boot(s);
    EXPECT_NE(xml.find("<IP_Address_Dev> 10.0.0.7 </IP_Address_Dev>"), std::string::npos) << xml;
}

class JobCli : public ::testing::Test {
protected:
    // The folder name joins the run's random seed and the test's name, so different tests and runs
    // do not share a folder; removing it first clears leftovers from an interrupted run.
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("quorvel_job_cli_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "PROJECTS" / "Plant");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(JobCli, WritesBesideTheExecutableByDefault) {
    const fs::path project = root / "PROJECTS" / "Plant";
    // With no --out, the job file is expected in root, the folder given as run_cli's last
    // argument.
    const CliRun r = run_cli("job", {"--device", "127.0.0.1", "--option", "2", project.string()}, root);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string xml = *read_file_bytes(root / "Ethernet_Update.xml");
    EXPECT_NE(xml.find("<IP_Address_Dev>127.0.0.1</IP_Address_Dev>"), std::string::npos);
    // Option 2 points at the project's bin/bank1.bin, and read-back is 1 when --no-read-back is
    // absent.
    EXPECT_NE(xml.find("<Ope_FileName>" + (project / "bin" / "bank1.bin").string() + "</Ope_FileName>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<Ope_Read_Back>1</Ope_Read_Back>"), std::string::npos);
    // Not built yet: the job is written, the missing images are pointed out.
    EXPECT_NE(r.err.find("bank1.bin\" is missing"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Vaz4A71D.sim"), std::string::npos) << r.err;

    // --device comes after --out here, so the named options are accepted in any order before the
    // project.
    const CliRun firmware = run_cli("job",
                                    {"--option", "1", "--no-read-back", "--out", (root / "j.xml").string(),
                                     "--device", "127.0.0.1", project.string()},
                                    root);
    ASSERT_EQ(firmware.code, 0) << firmware.err;
    const std::string fw = *read_file_bytes(root / "j.xml");
    // Option 1 takes its image from the MASTER folder under root, not from the project's bin.
    EXPECT_NE(fw.find("<Ope_FileName>" + (root / "MASTER" / "Vaz4A71D.sim").string() + "</Ope_FileName>"),
              std::string::npos)
        << fw;
    EXPECT_NE(fw.find("<Ope_Read_Back>0</Ope_Read_Back>"), std::string::npos);
}

TEST_F(JobCli, BadArgumentsPrintUsage) {
    const std::string project = (root / "PROJECTS" / "Plant").string();
    // Every argument list below must exit with code 2 and print the usage line; the last four are
    // addresses that match no single device: multicast, unspecified, broadcast and a three-part
    // address.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--option", "0", project},                           // no device
        {"--device", "127.0.0.1", project},                   // no option
        {"--device", "127.0.0.1", "--option", "3", project},  // option out of range
        {"--device", "127.0.0.1", "--option", "x", project},
        {"--device", "127.0.0.1", "--option", "0"},  // no project
        {"--device", "127.0.0.1", "--option", "0", "--bogus", project},
        {"--device", "127.0.0.1", "--option", "0", project, project},
        {"--device"},
        // What the updater would refuse: no one device's address.
        {"--device", "224.0.0.1", "--option", "0", project},
        {"--device", "0.0.0.0", "--option", "0", project},
        {"--device", "255.255.255.255", "--option", "0", project},
        {"--device", "192.168.2", "--option", "0", project},
    };
    for (const auto& args : bad) {
        const CliRun r = run_cli("job", args, root);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage: quorvel-cli job"), std::string::npos) << r.err;
    }
    // A project folder that does not exist is a different failure, code 1 rather than usage.
    const CliRun missing =
        run_cli("job", {"--device", "127.0.0.1", "--option", "0", (root / "none").string()}, root);
    EXPECT_EQ(missing.code, 1);
    // No job file is left behind by any of the failing runs above.
    EXPECT_FALSE(fs::exists(root / "Ethernet_Update.xml"));
}

// The job file names the images in UTF-8 and the updater finds them, in
// folders with letters beyond any one code page.
TEST(JobFile, TheUpdaterFindsTheImagesInAFolderOfAnyName) {
    const fs::path root = fs::temp_directory_path() / "quorvel_job_names";
    fs::remove_all(root);
    // Two folder names given as UTF-8 bytes and turned into paths through path_from_utf8.
    for (const char* name : {"Impianto Citt\xC3\xA0", "\xC5\x81\xC3\xB3" "d\xC5\xBA"}) {
        const fs::path project = root / path_from_utf8(name);
        fs::create_directories(project / "bin");
        ASSERT_TRUE(write_file_atomic(project / "bin" / "bank1.bin", "one"));
        ASSERT_TRUE(write_file_atomic(project / "bin" / "bank2.bin", "two"));
        JobFileInput s = settings(2, false);
        s.master_folder = root / "MASTER";
        s.bin_folder = project / "bin";
        const fs::path job_file = project / Job_File_Name;
        const Status written = write_job_file(job_file, s);
        ASSERT_TRUE(written) << written.message();
        // The name's UTF-8 bytes must appear as they are inside the job file.
        EXPECT_NE(read_file_bytes(job_file)->find(name), std::string::npos) << name;
        // The updater's own reader must parse the job and load both images, bank1 first and bank2
        // second, for option 2.
        auto job = update::read_update_job(job_file);
        ASSERT_TRUE(job) << job.error().message;
        auto files = update::load_operation_files(*job);
        ASSERT_TRUE(files) << files.error().message;
        ASSERT_EQ(files->size(), 2u);
        EXPECT_EQ(std::string((*files)[0].begin(), (*files)[0].end()), "one");
        EXPECT_EQ(std::string((*files)[1].begin(), (*files)[1].end()), "two");
    }
    fs::remove_all(root);
}

// The updater finds the job file an installed configurator names in the
// environment; --job still wins, and an empty variable counts as unset.
TEST(UpdaterJobFile, EnvironmentNamesTheJobFileAndArgumentWins) {
    // An empty value removes the variable: through unsetenv on POSIX, and through _putenv_s on
    // Windows, where an empty value deletes it.
    auto set_env = [](const char* value) {
#ifdef _WIN32
        _putenv_s(Job_File_Variable, value);
#else
        if (*value) setenv(Job_File_Variable, value, 1);
        else unsetenv(Job_File_Variable);
#endif
    };
    const fs::path exe = fs::path("prog");
    const fs::path data = fs::path("data") / "Ethernet_Update.xml";
    struct Case {
        const char* env;
        std::vector<std::string> args;
        fs::path expected;
    } cases[] = {
        {"", {}, exe / "Ethernet_Update.xml"},
        {"", {"--no-gui"}, exe / "Ethernet_Update.xml"},
        {"x", {}, data},  // replaced below: the variable's value
        {"x", {"--job", "mine.xml", "--no-gui"}, "mine.xml"},
    };
    for (Case& c : cases) {
        // Cases marked "x" put the data path into the variable; all other cases leave it unset.
        const std::string value = std::string(c.env) == "x" ? data.string() : "";
        set_env(value.c_str());
        // With no variable the job file is the given folder joined with the job name, a set
        // variable names it instead, and --job wins over both.
        auto o = update::parse_updater_arguments(c.args, exe);
        ASSERT_TRUE(o) << o.error().message;
        EXPECT_EQ(o->job_file, c.expected) << value;
    }
    // The variable is cleared so that later tests start without it.
    set_env("");
}

}  // namespace
