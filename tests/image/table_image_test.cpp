// The table image (bank2.bin): the rule table and the OPC UA server section.
#include <gtest/gtest.h>

#include "image/image_compiler.h"
#include "image_test_support.h"

using namespace quorvel;
using namespace quorvel::image;
using namespace quorvel::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

// If the build fails, this records a failure with its message and returns an empty Images, so the
// caller's checks fail instead of dereferencing a failed result.
Images build(const TempProject& p) {
    auto images = Build_Images(p.dir());
    EXPECT_TRUE(images.ok()) << (images.ok() ? "" : images.message());
    return images.ok() ? *images : Images{};
}

// Attribute values are pasted in unescaped. Mnemonic is always "ignored", because no byte of the
// section below carries it.
std::string var_row(const char* enable, const char* type, const char* pos, const char* len, const char* name,
                    const char* rw) {
    return std::string("<row Enable=\"") + enable + "\" Type=\"" + type + "\" Position=\"" + pos +
           "\" Length=\"" + len + "\" Name=\"" + name + "\" ReadWrite=\"" + rw + "\" Mnemonic=\"ignored\"/>";
}

// Little-endian 16-bit read. at() throws instead of reading past the end.
std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// ---- OPC UA server section ----------------------------------------------------

TEST(OpcUaSection, NoVariableDocumentKeepsOneEmptyEntry) {
    TempProject p;
    const Images img = build(p);
    // bank2 holds the 32768-byte rule table (1024 entries of 32 bytes) and then the OPC UA section
    // at 0x8000. The empty section is 33 bytes: a 16-byte header, one 16-byte entry, and 1 byte of
    // empty text. Addresses are the bank2 offset plus 0x80000, so 0x88010 is offset 0x8010, the
    // first entry.
    ASSERT_EQ(img.bank2.size(), 32768u + 33u);
    for (std::size_t i = 0; i < 32768; ++i) ASSERT_EQ(img.bank2[i], 0) << "rule table byte " << i;
    EXPECT_EQ(slice(img.bank2, 0x8000, 33),
              (Bytes{
                  0xE8, 0x12,                                      // port 4840
                  0x00, 0x00,                                      // Num_Var 0
                  0x10, 0x80, 0x08, 0x00,                          // Add_Num_Var 0x88010
                  0x20, 0x80, 0x08, 0x00,                          // Add_NTP = shared empty text 0x88020
                  0x0A, 0x00, 0x00, 0x00,                          // NTP poll time 10 s
                  0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // the empty entry
                  0x20, 0x80, 0x08, 0x00,                          // its Add_Name: the shared empty text
                  0x00,                                            // the shared empty text
              }));
}

TEST(OpcUaSection, NamedAndUnnamedVariables) {
    TempProject p;
    // Each entry is 16 bytes: type, position, length, access and a name address. Only an Enable of
    // exactly "Y" enables a variable, and disabled rows leave no gap.
    p.variables(var_row("Y", "Int32", "10", "4", "Temp", "Read/Write") +
                var_row("N", "Double", "99", "8", "Skipped", "Read/Write") +  // disabled: no gap
                var_row("y", "Double", "99", "8", "Skipped", "Read/Write") +  // only "Y" enables
                var_row("Y", "Float", "14", "4", "", "Read Only"));
    const Images img = build(p);
    // 16 header bytes, plus 2 entries of 16, plus 1 byte of empty text, plus "Temp" with its
    // terminator (5 bytes), gives 54. Z = 0x80000 + 0x8000 + 16 + 32 = 0x88030.
    ASSERT_EQ(img.bank2.size(), 32768u + 54u);
    EXPECT_EQ(slice(img.bank2, 0x8000, 54),
              (Bytes{
                  0xE8, 0x12,              // port 4840
                  0x02, 0x00,              // Num_Var 2
                  0x10, 0x80, 0x08, 0x00,  // Add_Num_Var 0x88010
                  0x30, 0x80, 0x08, 0x00,  // Add_NTP = Z = 0x88030 (no NTP text)
                  0x0A, 0x00, 0x00, 0x00,  // NTP poll time 10 s
                  0x05, 0x00, 0x00, 0x00,  // Int32
                  0x0A, 0x00,              // position 10
                  0x04, 0x00,              // length 4
                  0x01, 0x00, 0x00, 0x00,  // Read/Write
                  0x31, 0x80, 0x08, 0x00,  // name at Z + 1
                  0x09, 0x00, 0x00, 0x00,  // Float
                  0x0E, 0x00,              // position 14
                  0x04, 0x00,              // length 4
                  0x00, 0x00, 0x00, 0x00,  // Read Only
                  0x30, 0x80, 0x08, 0x00,  // no name: Z
                  0x00,                    // Z, the shared empty text
                  'T',  'e',  'm',  'p',  0x00,
              }));
}

// When the document exists but no variable is enabled, no entry is written, unlike the case with
// no document. Z then follows the header at 0x88010, and the NTP text starts at Z + 1.
TEST(OpcUaSection, NtpTextWithoutEnabledVariables) {
    TempProject p;
    p.par_gen(key("NTP_Server_URL", "10.0.0.1"));
    p.variables(var_row("N", "Int32", "10", "4", "Off", "Read/Write"));
    const Images img = build(p);
    ASSERT_EQ(img.bank2.size(), 32768u + 26u);
    EXPECT_EQ(slice(img.bank2, 0x8000, 26), (Bytes{
                                                0xE8, 0x12,              // port 4840 (key missing)
                                                0x00, 0x00,              // Num_Var 0
                                                0x10, 0x80, 0x08, 0x00,  // Add_Num_Var 0x88010 = Z
                                                0x11, 0x80, 0x08, 0x00,  // Add_NTP 0x88011
                                                0xE8, 0x03, 0x00, 0x00,  // poll time 1000 s (key missing)
                                                0x00,                    // Z
                                                '1',  '0',  '.',  '0',  '.', '0', '.', '1', 0x00,
                                            }));
}

// All four values are read from the first entry at 0x8010. An unknown or wrongly cased type gives
// 0, missing Position and Length give 0, and 70000 keeps its low 16 bits: 70000 - 65536 = 4464.
TEST(OpcUaSection, AttributeConversions) {
    struct Case {
        std::string row;
        std::uint32_t type;
        std::uint16_t position, length;
    } cases[] = {
        {var_row("Y", "ByteString", "7", "32", "", ""), 14, 7, 32},
        {var_row("Y", "int32", "x", "abc", "", ""), 0, 0, 1},  // type compared exactly; not numbers
        {"<row Enable=\"Y\" Type=\"UInt64\"/>", 8, 0, 0},      // Position and Length missing
        {var_row("Y", "Boolean", "70000", "-1", "", ""), 0, 4464, 0xFFFF},  // low 16 bits
    };
    for (const Case& c : cases) {
        TempProject p;
        p.variables(c.row);
        const Images img = build(p);
        EXPECT_EQ(le32(img.bank2, 0x8010), c.type) << c.row;
        EXPECT_EQ(le16(img.bank2, 0x8014), c.position) << c.row;
        EXPECT_EQ(le16(img.bank2, 0x8016), c.length) << c.row;
        EXPECT_EQ(le32(img.bank2, 0x8018), 0u) << c.row;  // not "Read/Write"
    }
}

TEST(OpcUaSection, ImageLongerThanItsBufferIsRefused) {
    TempProject p;
    // 32768 + 16 + 16 + 1 + 100001 name bytes = 132802, which exceeds the 131072-byte buffer. The
    // message names both the limit and the variables document.
    p.variables(var_row("Y", "String", "0", "10", std::string(100000, 'n').c_str(), "Read Only"));
    auto images = Build_Images(p.dir());
    ASSERT_FALSE(images.ok());
    EXPECT_NE(images.message().find("131072"), std::string::npos) << images.message();
    EXPECT_NE(images.message().find("OPC_UA_Server.xml"), std::string::npos) << images.message();
}

// ---- Rule table -------------------------------------------------------------------

TEST(RuleTable, ReadAndWriteRuleEntries) {
    TempProject p;
    p.rules(kReadRow, kWriteRow);
    const Images img = build(p);
    // The enabled rule count is kept in bank1 at 0x048. The entries themselves are in bank2, 32
    // bytes each, read rules first.
    EXPECT_EQ(le32(img.bank1, 0x048), 2u);  // Modbus_Rule_Count
    EXPECT_EQ(slice(img.bank2, 0, 32), (Bytes{
                                           0x14, 0x00,              // Position 20
                                           0x00, 0x00,              // Bit 0
                                           0xE8, 0x03, 0x00, 0x00,  // PollTime 1000
                                           0x07,                    // Slave_ID 7
                                           0x03,                    // read holding registers
                                           0x64, 0x00,              // Address 100
                                           0x0A, 0x00,              // NPoint 10
                                           0xF7, 0x01,              // Port 503
                                           0x14, 0x01, 0xA8, 0xC0,  // 192.168.1.20
                                           0xFF, 0xFF,              // Index_Topic -1
                                           0x00, 0x00,              // reserved
                                           0x03, 0x00, 0x00, 0x00,  // MaxError 3
                                           0x00, 0x00,              // reserved
                                           0x14,                    // 20 data bytes
                                           0x00,                    // no flags
                                       }));
    EXPECT_EQ(slice(img.bank2, 32, 32), (Bytes{
                                            0x08, 0x00,              // Position 8
                                            0x03, 0x00,              // Bit 3
                                            0xF4, 0x01, 0x00, 0x00,  // PollTime 500
                                            0x02,                    // Slave_ID 2
                                            0x0F,                    // write multiple coils
                                            0x28, 0x00,              // Address 40
                                            0x10, 0x00,              // NPoint 16
                                            0xF6, 0x01,              // Port 502
                                            0x03, 0x02, 0x01, 0x0A,  // 10.1.2.3
                                            0x00, 0x00,              // Index_Topic always 0
                                            0x00, 0x00,              // reserved
                                            0x00, 0x00, 0x00, 0x00,  // MaxError 0
                                            0x00, 0x00,              // reserved
                                            0x02,                    // 2 data bytes
                                            0x01,                    // OnChange
                                        }));
    // Entries beyond the enabled rules stay all zero.
    for (std::size_t i = 64; i < 32768; ++i) ASSERT_EQ(img.bank2[i], 0) << "unused entry byte " << i;
}

// Type is matched without regard to case. Reads give codes 1 to 4. Writes give 5 or 6 for a single
// point and 15 or 16 for several. Registers count 2 bytes each and bits are rounded up to whole
// bytes (9 coils take 2 bytes). 200 registers make 400, and the low 8 bits of 400 are 144.
TEST(RuleTable, FunctionCodesAndByteCounts) {
    struct Case {
        bool write;
        const char* type;
        const char* npoint;
        std::uint8_t function_code, byte_count;
    } cases[] = {
        {false, "holding register", "10", 3, 20}, {false, "Coil Status", "9", 1, 2},
        {false, "Input Status", "8", 2, 1},       {false, "INPUT REGISTER", "2", 4, 4},
        {false, "Holding Register", "200", 3, 144},  // low 8 bits
        {true, "COIL STATUS", "1", 5, 1},         {true, "Coil Status", "16", 15, 2},
        {true, "Holding Register", "1", 6, 2},    {true, "Holding Register", "3", 16, 6},
    };
    for (const Case& c : cases) {
        TempProject p;
        const std::string row =
            with_attr(with_attr(c.write ? kWriteRow : kReadRow, "Type", c.type), "NPoint", c.npoint);
        c.write ? p.rules("", row) : p.rules(row, "");
        const Images img = build(p);
        EXPECT_EQ(img.bank2[0x09], c.function_code) << c.type << " " << c.npoint;
        EXPECT_EQ(img.bank2[0x1E], c.byte_count) << c.type << " " << c.npoint;
    }
}

// "Register" is not a read type, and a write cannot name input registers. The message gives the
// list, the row and the quoted value.
TEST(RuleTable, TypeNamingNoKindOfItsListIsRefused) {
    struct Case {
        bool write;
        const char* type;
    } cases[] = {{false, "Register"}, {true, "Input Register"}};
    for (const Case& c : cases) {
        TempProject p;
        const std::string row = with_attr(c.write ? kWriteRow : kReadRow, "Type", c.type);
        c.write ? p.rules("", row) : p.rules(row, "");
        auto images = Build_Images(p.dir());
        ASSERT_FALSE(images.ok()) << c.type;
        EXPECT_NE(images.message().find(std::string(c.write ? "Modbus_Write" : "Modbus_Read") +
                                        " row 1: attribute Type \"" + c.type + "\""),
                  std::string::npos)
            << images.message();
    }
}

// Adds 40 attributes the reader never asks for, so that a known name placed after them must still
// be found.
std::string with_many_unknown_attributes(std::string row) {
    for (int i = 0; i < 40; ++i) row = with_attr(row, "Note" + std::to_string(i), "x");
    return row;
}

// The flag byte at 0x1F is 0x01 OnChange, 0x04 Swap, 0x08 SwapWord and 0x10 OnCMD. Per the cases:
// read Swap needs "Y", read SwapWord and the write flags take either case, and read rules ignore
// OnChange. A missing or non-numeric Port gives 502. Missing Position, Bit, Index_Topic, or a
// write rule's PollTime and MaxError give 0. Numbers keep their low bits: 300 becomes 44, 2^32 + 1
// becomes 1, and -1 becomes FFFFFFFF.
TEST(RuleTable, FlagsAndOptionalAttributes) {
    const std::string quiet_write = with_attr(kWriteRow, "OnChange", "N");
    struct Case {
        const char* what;
        std::string read_row, write_row;
        std::size_t offset;
        Bytes bytes;
    } cases[] = {
        {"read Swap Y", with_attr(kReadRow, "Swap", "Y"), "", 0x1F, {0x04}},
        {"read Swap y is off", with_attr(kReadRow, "Swap", "y"), "", 0x1F, {0x00}},
        {"read SwapWord y", with_attr(kReadRow, "SwapWord", "y"), "", 0x1F, {0x08}},
        {"read rule ignores OnChange", with_attr(kReadRow, "OnChange", "Y"), "", 0x1F, {0x00}},
        {"write Swap y", "", with_attr(quiet_write, "Swap", "y"), 0x1F, {0x04}},
        {"write OnCMD y and SwapWord Y",
         "",
         with_attr(with_attr(quiet_write, "OnCMD", "y"), "SwapWord", "Y"),
         0x1F,
         {0x18}},
        {"write flags missing",
         "",
         with_attr(with_attr(kWriteRow, "OnChange", nullptr), "OnCMD", nullptr),
         0x1F,
         {0x00}},
        {"read Port missing", with_attr(kReadRow, "Port", nullptr), "", 0x0E, {0xF6, 0x01}},
        {"write Port not a number", "", with_attr(kWriteRow, "Port", "x"), 0x0E, {0xF6, 0x01}},
        {"read Position and Bit missing",
         with_attr(with_attr(kReadRow, "Position", nullptr), "Bit", nullptr),
         "",
         0x00,
         {0, 0, 0, 0}},
        {"read Index_Topic missing", with_attr(kReadRow, "Index_Topic", nullptr), "", 0x14, {0, 0}},
        {"write PollTime and MaxError missing",
         "",
         with_attr(with_attr(kWriteRow, "PollTime", nullptr), "MaxError", nullptr),
         0x04,
         {0, 0, 0, 0}},
        {"Slave_ID 300 keeps low bits", with_attr(kReadRow, "Slave_ID", "300"), "", 0x08, {44}},
        {"PollTime is converted as 64 bits",
         with_attr(kReadRow, "PollTime", "4294967297"),
         "",
         0x04,
         {1, 0, 0, 0}},
        {"MaxError -1", with_attr(kReadRow, "MaxError", "-1"), "", 0x18, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"an attribute after many unknown ones",
         with_attr(with_many_unknown_attributes(kReadRow), "Slave_ID", "9"),
         "",
         0x08,
         {9}},
        {"address parts are trimmed",
         with_attr(kReadRow, "IP_Address", " 192 . 168 .1. 20 "),
         "",
         0x10,
         {20, 1, 168, 192}},
        {"address parts keep low bits",
         with_attr(kReadRow, "IP_Address", "300.0.0.1"),
         "",
         0x10,
         {1, 0, 0, 44}},
    };
    for (const Case& c : cases) {
        TempProject p;
        p.rules(c.read_row, c.write_row);
        const Images img = build(p);
        EXPECT_EQ(slice(img.bank2, c.offset, c.bytes.size()), c.bytes) << c.what;
    }
}

TEST(RuleTable, AnAttributeWrittenTwiceCountsAsFirstWritten) {
    // XML forbids it, the reader tolerates it: the first one counts, wherever
    // the second stands (the reader asks for Address after NPoint).
    std::string row = kReadRow;
    // The duplicates go after every original attribute, yet Address stays 100 and Port stays 503.
    row.insert(row.rfind("/>"), " Address=\"200\" Port=\"9\"");
    TempProject p;
    p.rules(row, "");
    const Images img = build(p);
    EXPECT_EQ(slice(img.bank2, 10, 2), (Bytes{0x64, 0x00}));  // Address 100
    EXPECT_EQ(slice(img.bank2, 14, 2), (Bytes{0xF7, 0x01}));  // Port 503
}

TEST(RuleTable, NamesCloseToTheOnesReadAreOtherAttributes) {
    // Written first, a look-alike taken for the real name would win its slot.
    std::string look_alikes;
    // For each name read from a rule, three near names are added with the value 9: the name minus
    // its last letter, the name plus X, and the name with a lowercase first letter.
    for (std::string name :
         {"Enable", "IP_Address", "Port", "Slave_ID", "Type", "Address", "NPoint", "PollTime", "MaxError",
          "Position", "Bit", "Swap", "SwapWord", "Index_Topic", "OnChange", "OnCMD"}) {
        // Lowercases the first letter by ASCII offset. Every listed name starts with an uppercase
        // letter.
        const std::string lower = static_cast<char>(name[0] - 'A' + 'a') + name.substr(1);
        for (const std::string& other : {name.substr(0, name.size() - 1), name + "X", lower})
            look_alikes += " " + other + "=\"9\"";
    }
    // Offset 4 is just after "<row", so the look-alikes come before every real attribute. The
    // image must still equal the plain one byte for byte.
    auto disguised = [&](std::string row) { return row.insert(4, look_alikes); };
    TempProject plain, disguised_rows;
    plain.rules(kReadRow, kWriteRow);
    disguised_rows.rules(disguised(kReadRow), disguised(kWriteRow));
    EXPECT_EQ(build(disguised_rows).bank2, build(plain).bank2);
}

TEST(RuleTable, EnabledRulesFillEntriesWithoutGaps) {
    TempProject p;
    // "N", "n" and "" disable a rule. " y " enables one once trimmed and matched in either case. A
    // missing Enable also enables.
    p.rules(with_attr(kReadRow, "Enable", "N") +
                with_attr(with_attr(kReadRow, "Enable", " y "), "Address", "1") +
                with_attr(kReadRow, "Enable", "") +  // emptied by a row operation: disabled
                with_attr(with_attr(kReadRow, "Enable", nullptr), "Address", "2"),
            with_attr(with_attr(kWriteRow, "Enable", "n"), "Address", "3") +
                with_attr(kWriteRow, "Address", "4"));
    const Images img = build(p);
    // Three enabled rules fill entries 0, 1 and 2 with Addresses 1, 2 and 4. Entry 3 keeps
    // function code 0.
    EXPECT_EQ(le32(img.bank1, 0x048), 3u);
    EXPECT_EQ(le16(img.bank2, 0 * 32 + 0x0A), 1);
    EXPECT_EQ(le16(img.bank2, 1 * 32 + 0x0A), 2);
    EXPECT_EQ(le16(img.bank2, 2 * 32 + 0x0A), 4);
    EXPECT_EQ(img.bank2[3 * 32 + 0x09], 0);
}

TEST(RuleTable, FullTableOf512ReadAnd512WriteRules) {
    std::string reads, writes;
    for (int i = 0; i < 512; ++i) {
        reads += with_attr(kReadRow, "Address", std::to_string(i).c_str());
        writes += with_attr(kWriteRow, "Address", std::to_string(1000 + i).c_str());
    }
    TempProject p;
    p.rules(reads, writes);
    const Images img = build(p);
    EXPECT_EQ(le32(img.bank1, 0x048), 1024u);
    // Entry n starts at n × 32: entry 511 is at 0x3FE0, entry 512 at 0x4000 and entry 1023 at
    // 0x7FE0. Function code 15 is the multiple-coil write.
    EXPECT_EQ(le16(img.bank2, 0x3FE0 + 0x0A), 511);   // last read rule, entry 511
    EXPECT_EQ(le16(img.bank2, 0x4000 + 0x0A), 1000);  // first write rule, entry 512
    EXPECT_EQ(le16(img.bank2, 0x7FE0 + 0x0A), 1511);  // entry 1023
    EXPECT_EQ(img.bank2[0x7FE0 + 0x09], 15);
    EXPECT_EQ(le16(img.bank2, 0x8000), 4840);  // the OPC UA section follows at once

    // One more enabled rule does not fit: the 1025th is the last write rule.
    p.rules(reads + kReadRow, writes);
    auto images = Build_Images(p.dir());
    ASSERT_FALSE(images.ok());
    EXPECT_NE(images.message().find("Modbus_Write row 512"), std::string::npos) << images.message();
    EXPECT_NE(images.message().find("1024"), std::string::npos) << images.message();
}

// ---- Errors -------------------------------------------------------------------------

struct ErrorCase {
    const char* what;
    const char* file;
    std::string text;
    // Besides these pieces, the test also requires the file name in the message.
    std::vector<std::string> named;  // pieces the message must hold
};

class BuildErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each case writes a single document, so the failure must come from that document.
TEST_P(BuildErrors, StopTheBuildNamingTheValue) {
    const ErrorCase& c = GetParam();
    TempProject p;
    p.write(c.file, c.text);
    auto images = Build_Images(p.dir());
    ASSERT_FALSE(images.ok()) << c.what;
    for (const auto& piece : c.named)
        EXPECT_NE(images.message().find(piece), std::string::npos) << c.what << ": " << images.message();
    EXPECT_NE(images.message().find(c.file), std::string::npos) << images.message();
}

// The root is named R. The cases below fail on rows, not on the root name, so the rules reader
// accepts this root. The variables document, by contrast, is refused under another root.
std::string rules_text(const std::string& read_rows, const std::string& write_rows = "") {
    return "<R><Modbus_Read>" + read_rows + "</Modbus_Read><Modbus_Write>" + write_rows +
           "</Modbus_Write></R>";
}

// Row numbers count disabled rows too: row 2 follows a disabled row 1. Numbers must be bare
// digits, so "12a", "1.5" and " 3" are refused. Characters a single byte cannot hold are refused,
// naming the key or attribute, the whole value and the character. When several attributes fail,
// IP_Address is named before Slave_ID.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildErrors,
    ::testing::Values(
        ErrorCase{"malformed parameters",
                  "ParGen.xml",
                  "<Par_Gen><A>1</B></Par_Gen>",
                  {"not well-formed", "line 1"}},
        ErrorCase{"empty parameter file", "ParGen.xml", "", {"not well-formed"}},
        ErrorCase{"malformed variables", "OPC_UA_Server.xml", "<OPC_UA_Server>", {"not well-formed"}},
        // Characters stored as a 0 byte would cut the text short on the device.
        ErrorCase{"device name with U+0100",
                  "ParGen.xml",
                  "<Par_Gen><Eth_Conn_Device_Name>gw&#x100;1</Eth_Conn_Device_Name></Par_Gen>",
                  {"Eth_Conn_Device_Name", "\"gw\xC4\x80" "1\"", "\"\xC4\x80\""}},
        ErrorCase{"NTP server with an emoji",
                  "ParGen.xml",
                  "<Par_Gen><NTP_Server_URL>ntp&#x1F600;</NTP_Server_URL></Par_Gen>",
                  {"NTP_Server_URL", "\"\xF0\x9F\x98\x80\""}},
        ErrorCase{"variable name with U+4E00",
                  "OPC_UA_Server.xml",
                  "<OPC_UA_Server><OPC_UA_Server_Variables>" + var_row("Y", "Int32", "0", "4", "a", "Read Only") +
                      var_row("N", "Int32", "4", "4", "b", "Read Only") +
                      var_row("Y", "Int32", "8", "4", "c&#x4E00;", "Read Only") +
                      "</OPC_UA_Server_Variables></OPC_UA_Server>",
                  {"row 3", "attribute Name", "\"c\xE4\xB8\x80\""}},
        ErrorCase{"variables under another root",
                  "OPC_UA_Server.xml",
                  "<Other><OPC_UA_Server_Variables/></Other>",
                  {"OPC_UA_Server"}},
        ErrorCase{"no variable list", "OPC_UA_Server.xml", "<OPC_UA_Server/>", {"OPC_UA_Server_Variables"}},
        ErrorCase{"malformed rules", "ModbusTCPM_SetAccess.xml", "<R><Modbus_Read>", {"not well-formed"}},
        ErrorCase{"no write list", "ModbusTCPM_SetAccess.xml", "<R><Modbus_Read/></R>", {"Modbus_Write"}},
        ErrorCase{"no read list", "ModbusTCPM_SetAccess.xml", "<R><Modbus_Write/></R>", {"Modbus_Read"}},
        ErrorCase{"three-part address",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "IP_Address", "10.0.0")),
                  {"Modbus_Read row 1", "IP_Address", "\"10.0.0\""}},
        ErrorCase{"five-part address",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text("", with_attr(kWriteRow, "IP_Address", "1.2.3.4.5")),
                  {"Modbus_Write row 1", "IP_Address", "\"1.2.3.4.5\""}},
        ErrorCase{"empty address part",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "IP_Address", "1..2.3")),
                  {"IP_Address", "\"1..2.3\""}},
        ErrorCase{"address missing",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "IP_Address", nullptr)),
                  {"IP_Address", "missing"}},
        ErrorCase{"read Slave_ID missing on row 2",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "Enable", "N") + with_attr(kReadRow, "Slave_ID", nullptr)),
                  {"Modbus_Read row 2", "Slave_ID", "missing"}},
        ErrorCase{"read Address not a number",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "Address", "12a")),
                  {"Address", "\"12a\"", "not a whole number"}},
        ErrorCase{"read PollTime empty",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "PollTime", "")),
                  {"PollTime", "\"\""}},
        ErrorCase{"read MaxError missing",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "MaxError", nullptr)),
                  {"MaxError", "missing"}},
        ErrorCase{"read Type missing",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(kReadRow, "Type", nullptr)),
                  {"Type", "missing"}},
        ErrorCase{"write NPoint not a number",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text("", with_attr(kWriteRow, "NPoint", "1.5")),
                  {"Modbus_Write row 1", "NPoint", "\"1.5\""}},
        ErrorCase{"write Position missing",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text("", with_attr(kWriteRow, "Position", nullptr)),
                  {"Position", "missing"}},
        ErrorCase{"write Bit not a number",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text("", with_attr(kWriteRow, "Bit", " 3")),
                  {"Bit", "\" 3\""}},
        ErrorCase{"the first failing attribute is named",
                  "ModbusTCPM_SetAccess.xml",
                  rules_text(with_attr(with_attr(kReadRow, "IP_Address", "x"), "Slave_ID", nullptr)),
                  {"IP_Address", "\"x\""}}));

// Building the same folder twice gives equal banks, so a build holds no per-run state.
TEST(BuildImages, TwiceGivesIdenticalImages) {
    TempProject p;
    p.par_gen(key("NTP_Server_URL", "pool.ntp.org") + key("Eth_Conn_Device_Name", "gw"));
    p.variables(var_row("Y", "Int32", "10", "4", "Temp", "Read/Write"));
    p.rules(kReadRow, kWriteRow);
    const Images first = build(p);
    const Images second = build(p);
    EXPECT_EQ(first.bank1, second.bank1);
    EXPECT_EQ(first.bank2, second.bank2);
    // One compiler reused starts from its defaults every time.
    ImageCompiler compiler;
    auto a = compiler.Build_Images(p.dir());
    TempProject empty;
    auto b = compiler.Build_Images(empty.dir());
    ASSERT_TRUE(a.ok() && b.ok());
    // These are the values an empty project gives, so the second build kept nothing from the first
    // project's parameters, variables or rules.
    EXPECT_EQ(b->checksum, 3602u);
    EXPECT_EQ(b->bank2.size(), 32768u + 33u);
}

}  // namespace

namespace {

TEST(ImageWriters, NeverPassTheEndOfTheirBuffer) {
    ImageCompiler c;
    // These three calls put the compiler into its defaults before any writer runs.
    c.Default_Par_Gen();
    c.Init_OPC_UA_Server();
    c.Clear_Modbus_Rules();
    std::vector<std::uint8_t> small(2047, 0xAA);
    // The parameter block needs 2048 bytes, so a 2047-byte buffer is refused.
    EXPECT_FALSE(c.Write_Par_Gen(small, 0).ok());
    std::vector<std::uint8_t> exact(2048 + 32768, 0xAA);
    // 32769 + 2048 passes the 34816-byte end.
    EXPECT_FALSE(c.Write_Par_Gen(exact, 32769).ok());
    // 2049 + 32768 = 34817, one byte past the end.
    EXPECT_FALSE(c.Write_Modbus_Rules(exact, 2049).ok());
    EXPECT_FALSE(c.Write_OPC_UA_Server(exact, exact.size() - 32).ok());  // the empty section needs 33
    // Every refused write left the buffer untouched, still all 0xAA.
    EXPECT_EQ(exact, std::vector<std::uint8_t>(exact.size(), 0xAA));     // refused writes change nothing
    // Each writer returns the offset just past what it wrote, which the next writer takes as its
    // start. Parameters followed by rules fill the 34816 bytes exactly.
    auto end = c.Write_Par_Gen(exact, 0);
    ASSERT_TRUE(end.ok());
    auto rules_end = c.Write_Modbus_Rules(exact, *end);
    ASSERT_TRUE(rules_end.ok());
    EXPECT_EQ(*rules_end, exact.size());
}

}  // namespace
