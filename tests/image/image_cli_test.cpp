// quorvel-cli build and inspect: what build writes, inspect reads back.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "image/image_compiler.h"
#include "image/image_decoder.h"
#include "image_test_support.h"

using namespace quorvel;
using namespace quorvel::image;
using namespace quorvel::test;
namespace fs = std::filesystem;

namespace {

// Gives every document values away from the defaults: a device name ending in é (two UTF-8 bytes),
// DHCP on cable, DNS on, the server gateway on, server IP octet 1 set to 172, port 4841, a 2500 ms
// time-out and NTP settings. It also adds three variables, one with an empty name, and three
// rules.
void rich_project(const TempProject& p) {
    p.par_gen(key("Eth_Conn_Device_Name", "Kessel\xC3\xA9") + key("Eth_Conn_DHCP_Cable", "1") +
              key("Eth_Conn_Enable_DNS", "1") + key("OPC_UA_Server_IP1", "172") +
              key("OPC_UA_Server_EN_GAT", "1") + key("OPC_UA_Server_Port", "4841") +
              key("Modbus_TCP_Master_TimeOut", "2500") + key("NTP_Server_URL", "pool.ntp.org") +
              key("NTP_Poll_Time", "600"));
    p.variables(
        R"(<row Enable="Y" Type="Int32" Position="10" Length="4" Name="Temp" ReadWrite="Read/Write"/>)"
        R"(<row Enable="Y" Type="String" Position="20" Length="12" Name="" ReadWrite="Read Only"/>)"
        R"(<row Enable="Y" Type="ByteString" Position="40" Length="8" Name="Blob" ReadWrite="Read Only"/>)");
    // The plain read row comes first and a copy with Swap="Y" second, so inspect later shows rule
    // 1 with flags 0x04 (Swap) and the write row as rule 2.
    p.rules(kReadRow + with_attr(kReadRow, "Swap", "Y"), kWriteRow);
}

TEST(ImageCli, BuildWritesBothFilesAndReportsThem) {
    TempProject p;
    // No documents are written, so the build uses base values only. 3602 is 0x0E12, the same
    // checksum ParGenImage expects for that case.
    const CliRun r = run_cli("build", {p.dir().string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("bank1.bin: 2048 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bank2.bin: 32801 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("checksum: 3602 (0x00000E12)"), std::string::npos) << r.out;
    EXPECT_EQ(file_bytes(p.bin() / "bank1.bin").size(), 2048u);
}

TEST(ImageCli, FailedBuildLeavesEarlierImagesByteIdentical) {
    TempProject p;
    rich_project(p);
    ASSERT_EQ(run_cli("build", {p.dir().string()}).code, 0);
    const auto bank1 = file_bytes(p.bin() / "bank1.bin");
    const auto bank2 = file_bytes(p.bin() / "bank2.bin");

    // An IP address with only three octets makes the rules document fail. The message quotes the
    // bad value, the exit code is 1 and nothing goes to standard output.
    p.rules(with_attr(kReadRow, "IP_Address", "10.0.0"), "");
    p.par_gen(key("Modbus_TCP_Master_TimeOut", "1"));  // would change bank1 if anything were written
    const CliRun r = run_cli("build", {p.dir().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("\"10.0.0\""), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(file_bytes(p.bin() / "bank1.bin"), bank1);
    EXPECT_EQ(file_bytes(p.bin() / "bank2.bin"), bank2);
}

TEST(ImageCli, CheckPrintsEachFailureAsTheEditorWould) {
    TempProject p;
    // A project with no documents passes with exit 0, and the missing ParGen.xml is reported as
    // not saved yet rather than as an error.
    const CliRun fresh = run_cli("check", {p.dir().string()});
    EXPECT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_NE(fresh.out.find("ParGen.xml: not saved yet"), std::string::npos) << fresh.out;

    p.par_gen(key("Modbus_TCP_Master_TimeOut", "abc"));
    // The second variable, at position 2000, is the one reported, as row 2: rows are counted from
    // 1 in the messages.
    p.variables(
        R"(<row Enable="Y" Type="Int32" Position="1999" Length="4" Name="a" ReadWrite="Read Only"/>)"
        R"(<row Enable="Y" Type="Int32" Position="2000" Length="4" Name="b" ReadWrite="Read Only"/>)");
    p.rules(kReadRow, with_attr(kWriteRow, "IP_Address", "10.0.0"));
    const CliRun failing = run_cli("check", {p.dir().string()});
    EXPECT_EQ(failing.code, 1);
    for (const char* line : {"ParGen.xml: Error Modbus TCP Master!! TimeOut must be between 0 and 100000ms\n",
                             "OPC_UA_Server.xml: Error row 2!! Position Must be Between 0 and 2000\n",
                             "ModbusTCPM_SetAccess.xml: Error row 1!! [Modbus Write] Slave IP Address must "
                             "be a valid TCP IP Address"})
        EXPECT_NE(failing.out.find(line), std::string::npos) << line << "\n" << failing.out;

    p.rules(kReadRow, kWriteRow);
    // An unclosed root element makes the server document unreadable. It is named on standard
    // error, while the rules document still reports passes on standard output, and the exit code
    // is 1.
    p.write("OPC_UA_Server.xml", "<OPC_UA_Server>");
    const CliRun broken = run_cli("check", {p.dir().string()});
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.out.find("ModbusTCPM_SetAccess.xml: passes"), std::string::npos) << broken.out;
    EXPECT_NE(broken.err.find("OPC_UA_Server.xml"), std::string::npos) << broken.err;

    // A declaration before the parameters hides them: that is what is said.
    p.write("ParGen.xml", "<?xml version=\"1.0\"?><Par_Gen><NTP_Poll_Time>60</NTP_Poll_Time></Par_Gen>");
    // ParGen.xml is then named only on standard error, with the leading declaration quoted. It
    // does not appear in the per-document lines on standard output.
    const CliRun hidden = run_cli("check", {p.dir().string()});
    EXPECT_EQ(hidden.code, 1);
    EXPECT_NE(hidden.err.find("quorvel-cli: ParGen.xml does not begin with its root element but with <?xml "
                              "version=\"1.0\"?>"),
              std::string::npos)
        << hidden.err;
    EXPECT_EQ(hidden.out.find("ParGen.xml"), std::string::npos) << hidden.out;
}

// Wrong argument counts or an option-like argument give exit 2 and the verb's usage line. A
// missing folder or a 3-byte image gives exit 1, with the path or the size in the message.
TEST(ImageCli, BadArgumentsPrintUsage) {
    TempProject p;
    for (const auto& [verb, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"build", {}}, {"build", {"a", "b"}}, {"check", {}}, {"inspect", {}}, {"inspect", {"--x"}}}) {
        const CliRun r = run_cli(verb, args);
        EXPECT_EQ(r.code, 2) << verb;
        EXPECT_NE(r.err.find("usage: quorvel-cli " + verb), std::string::npos) << r.err;
    }
    const CliRun missing = run_cli("build", {(p.dir() / "nope").string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("nope"), std::string::npos);
    p.write("short.bin", "abc");
    const CliRun odd = run_cli("inspect", {(p.dir() / "short.bin").string()});
    EXPECT_EQ(odd.code, 1);
    EXPECT_NE(odd.err.find("3 bytes"), std::string::npos) << odd.err;
}

// Decoding gives back exactly the records the compiler wrote from.
TEST(ImageDecoder, RoundTripsTheCompilersRecords) {
    // Both an empty and a rich project are built. Each decoded block is compared with the records
    // the compiler object holds after Build_Images, and decoding must report no problems.
    for (bool rich : {false, true}) {
        TempProject p;
        if (rich) rich_project(p);
        ImageCompiler compiler;
        auto images = compiler.Build_Images(p.dir());
        ASSERT_TRUE(images.ok());
        auto par_gen = decode_par_gen(images->bank1);
        ASSERT_TRUE(par_gen.ok());
        EXPECT_EQ(par_gen->Par_Gen, compiler.Par_Gen);
        EXPECT_TRUE(par_gen->problems.empty()) << describe(*par_gen);
        auto tables = decode_tables(images->bank2);
        ASSERT_TRUE(tables.ok()) << tables.message();
        EXPECT_EQ(tables->Modbus_Rules, compiler.Modbus_Rules);
        EXPECT_EQ(tables->OPC_UA_Server, compiler.OPC_UA_Server);
        EXPECT_TRUE(tables->problems.empty()) << describe(*tables);
    }
}

TEST(ImageCli, InspectShowsTheDocumentsValues) {
    TempProject p;
    rich_project(p);
    ASSERT_EQ(run_cli("build", {p.dir().string()}).code, 0);
    const CliRun bank1 = run_cli("inspect", {(p.bin() / "bank1.bin").string()});
    ASSERT_EQ(bank1.code, 0) << bank1.err;
    for (const char* line :
         {"Modbus_TCP_Master_TimeOut  2500 ms", "OPC_UA_Server_IP           172.168.0.10",
          "OPC_UA_Server_GAT          192.168.0.1\n", "Eth_Conn_DHCP              1 (cable on",
          "Eth_Conn_Device_Name       \"Kessel\xC3\xA9\"", "Eth_Conn_Secondary_DNS     8.8.4.4",
          "Modbus_Rule_Count          3", "SW_VERSION                 \"1.001\"", "Consistent: checksum"})
        EXPECT_NE(bank1.out.find(line), std::string::npos) << line << "\n" << bank1.out;

    const CliRun bank2 = run_cli("inspect", {(p.bin() / "bank2.bin").string()});
    ASSERT_EQ(bank2.code, 0) << bank2.err;
    // Rule 0 is kReadRow: Holding Register gives function 3, and 10 points of two bytes give a
    // byte count of 20. The Coil Status write row gives function 15 with OnChange as flag 0x01.
    // Variable types print with their codes: Int32 5, String 11, ByteString 14.
    for (const char* line :
         {"3 of 1024 entries used",
          "rule 0: function 3 (read holding registers), slave 192.168.1.20 port 503 id 7, address 100, "
          "points 10, "
          "byte count 20, poll time 1000 ms, max error 3, position 20, bit 0, topic -1, flags 0x00 (none)",
          "rule 1: function 3", "flags 0x04 (Swap)",
          "rule 2: function 15 (write multiple coils), slave 10.1.2.3 port 502 id 2", "flags 0x01 (OnChange)",
          "Port         4841", "Num_Var      3", "\"pool.ntp.org\"", "NTP_Time     600 s",
          "variable 0: Int32 (5), position 10, length 4, Read/Write, name \"Temp\"",
          "variable 1: String (11), position 20, length 12, Read Only, name \"\"",
          "variable 2: ByteString (14), position 40, length 8, Read Only, name \"Blob\"",
          "Consistent: addresses"})
        EXPECT_NE(bank2.out.find(line), std::string::npos) << line << "\n" << bank2.out;
}

TEST(ImageCli, InspectReportsInconsistentImages) {
    TempProject p;
    rich_project(p);
    ASSERT_EQ(run_cli("build", {p.dir().string()}).code, 0);
    // Rewrites one byte of an image through the project folder, hence the bin/ prefix, and returns
    // what inspect prints for the changed file.
    auto corrupt = [&](const char* file, std::size_t offset, std::uint8_t value) {
        auto bytes = file_bytes(p.bin() / file);
        bytes.at(offset) = value;
        p.write(std::string("bin/") + file, std::string(bytes.begin(), bytes.end()));
        return run_cli("inspect", {(p.bin() / file).string()});
    };
    // 0x514 is the first byte of the device name, so the stored checksum no longer matches the
    // byte sum of the block.
    const CliRun name_byte = corrupt("bank1.bin", 0x514, 'X');
    EXPECT_EQ(name_byte.code, 1);
    EXPECT_NE(name_byte.out.find("does not match the byte sum"), std::string::npos) << name_byte.out;
    // Inspect prints NOT consistent on standard output and also reports the problem on standard
    // error, with exit code 1.
    const CliRun ntp = corrupt("bank2.bin", 0x8008, 0x40);  // Add_NTP points elsewhere
    EXPECT_EQ(ntp.code, 1);
    EXPECT_NE(ntp.out.find("NOT consistent"), std::string::npos) << ntp.out;
    EXPECT_NE(ntp.err.find("not consistent"), std::string::npos) << ntp.err;
}

}  // namespace
