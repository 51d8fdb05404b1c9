// quorvel-cli refuses input it cannot turn into a sound file, with a short
// message, and writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Builds one Modbus_Read row in which every field is fixed except IP_Address. The 1 MB case passes
// a 1048576-character address through it, so the refusal can be checked for the field name and the
// length it reports.
std::string rule(const std::string& ip) {
    return "<Rule Enable=\"Y\" IP_Address=\"" + ip +
           "\" Port=\"502\" Slave_ID=\"1\" Type=\"Holding Register\" NPoint=\"1\" Address=\"0\" "
           "PollTime=\"100\" MaxError=\"3\" Position=\"0\" Bit=\"0\"/>";
}

// Writes in binary mode so that bytes which are not valid UTF-8 reach the CLI unchanged. The
// stream is a temporary, so it is flushed and closed before the function returns.
void write(const fs::path& f, const std::string& text) { std::ofstream(f, std::ios::binary) << text; }

TEST(CliRefusal, BadDeviceTextsPathsAndHugeValuesAreRefusedShortly) {
    // 1 << 20 is 1048576, the character count that the refusal for this address must print.
    const std::string huge_ip(1 << 20, '1');
    // A case holds the verb to run, what the project folder holds, the expected exit code, and the
    // fragments that stderr must contain. The job cases expect 2; the other cases expect 1.
    struct Case {
        const char* what;
        const char* verb;
        std::string device;          // for job
        const char* project_name;    // folder name, may hold bytes that are not UTF-8
        std::string par_gen;         // ParGen.xml body keys, for build
        std::string variables;       // OPC_UA_Server.xml rows, for build
        std::string rules;           // Modbus_Read rows, for build
        int exit_code;
        std::vector<std::string> said;  // each must appear on stderr
    } cases[] = {
        {"control character in --device", "job", "192.168.1.\x01" "5", "p", "", "", "", 2,
         {"--device", "control character", "byte 10", "\\x01"}},
        {"tab in --device", "job", "192.168.1.5\t", "p", "", "", "", 2, {"control character"}},
        {"invalid UTF-8 in --device", "job", "192.168.\xff.5", "p", "", "", "", 2,
         {"not valid UTF-8", "byte 8", "\\xFF"}},
        {"project path not UTF-8", "job", "192.168.1.5", "p\xfe", "", "", "", 1, {"not valid UTF-8", "\\xFE"}},
        {"1 MB IP_Address", "build", "", "p", "", "", rule(huge_ip), 1,
         {"ModbusTCPM_SetAccess.xml", "Modbus_Read row 1", "IP_Address", "(1048576 characters)"}},
        {"invalid UTF-8 device name", "build", "", "p", "<Eth_Conn_Device_Name>ab\xfd" "c</Eth_Conn_Device_Name>",
         "", "", 1, {"ParGen.xml", "Eth_Conn_Device_Name", "not valid UTF-8", "byte 2"}},
        {"invalid UTF-8 variable name", "build", "", "p", "",
         "<Var Enable=\"Y\" Name=\"ok\" Type=\"Int32\"/><Var Enable=\"Y\" Name=\"x\xc0\x80\" Type=\"Int32\"/>", "",
         1, {"OPC_UA_Server.xml", "row 2", "Name", "not valid UTF-8", "byte 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder name carries the process id so that concurrent runs of the test binary do not
        // share it. remove_all first clears anything an aborted earlier run left behind.
        const fs::path root = fs::temp_directory_path() / ("quorvel_cli_refusal_" + std::to_string(::getpid()));
        fs::remove_all(root);
        // project_name can be "p\xfe", which makes the folder's own name invalid UTF-8, so the job
        // verb is handed a path it must refuse.
        const fs::path project = root / c.project_name;
        fs::create_directories(project);
        // Only documents with a non-empty body are written, which lets the entry count further
        // down know exactly which files should exist.
        if (!c.par_gen.empty()) write(project / "ParGen.xml", "<Par_Gen>" + c.par_gen + "</Par_Gen>");
        if (!c.variables.empty())
            write(project / "OPC_UA_Server.xml",
                  "<OPC_UA_Server><OPC_UA_Server_Variables>" + c.variables +
                      "</OPC_UA_Server_Variables></OPC_UA_Server>");
        if (!c.rules.empty())
            write(project / "ModbusTCPM_SetAccess.xml",
                  "<R><Modbus_Read>" + c.rules + "</Modbus_Read><Modbus_Write/></R>");
        const fs::path job = root / "job.xml";
        std::vector<std::string> args;
        // The job verb gets --device, --option 2, --out and the project path. The build verb gets
        // only the project path.
        if (std::string(c.verb) == "job")
            args = {"--device", c.device, "--option", "2", "--out", job.string(), project.string()};
        else
            args = {project.string()};
        std::ostringstream out, err;
        cli::Context ctx{args, out, err, root};
        EXPECT_EQ(cli::run_verb(c.verb, ctx), c.exit_code);
        for (const std::string& s : c.said) EXPECT_NE(err.str().find(s), std::string::npos) << err.str();
        // The limit of 600 bytes means a refusal must name the field and the byte, never echo the
        // 1 MB value back.
        EXPECT_LT(err.str().size(), 600u);
        // Nothing written: no job file, no images, nothing staged beside them.
        EXPECT_FALSE(fs::exists(job));
        EXPECT_FALSE(fs::exists(project / "bin" / "bank1.bin"));
        std::size_t entries = 0;
        // The walk counts everything under root. That is the project folder plus one entry per
        // written document; for the 1 MB case this gives 1 + 1 = 2. Any job file, image or staged
        // file left behind would raise the count.
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(root)) ++entries;
        EXPECT_EQ(entries, 1u + (c.par_gen.empty() ? 0 : 1) + (c.variables.empty() ? 0 : 1) +
                               (c.rules.empty() ? 0 : 1));
        fs::remove_all(root);
    }
}

}  // namespace
