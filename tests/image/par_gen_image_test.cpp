// The parameter block (bank1.bin): base values, the compiler's per-key
// defaults, conversions and the checksum.
#include <gtest/gtest.h>

#include "image/image_compiler.h"
#include "image_test_support.h"

using namespace quorvel;
using namespace quorvel::image;
using namespace quorvel::test;

namespace {

// If the build fails, this records a test failure without stopping the test and returns empty
// images, so the caller's size checks then fail as well.
Images build(const TempProject& p) {
    auto images = Build_Images(p.dir());
    EXPECT_TRUE(images.ok()) << (images.ok() ? "" : images.message());
    return images.ok() ? *images : Images{};
}

// With no ParGen.xml only the base values below are set and every other byte is 0. The checksum is
// their byte sum: 355 + 355 + 165 + 567 + 765 + 1020 + 55 + 56 + 56 + 8 + 64 + 136 = 3602, stored
// little-endian at 0x7FC.
TEST(ParGenImage, NoDocumentGivesBaseValuesOnly) {
    TempProject p;
    const Images img = build(p);
    ASSERT_EQ(img.bank1.size(), 2048u);
    EXPECT_EQ(img.checksum, 3602u);

    std::vector<std::uint8_t> expected(2048, 0);
    // Writes the listed bytes one after another, starting at offset at.
    auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        for (auto b : bytes) expected[at++] = b;
    };
    put(0x000, {0x90, 0xD0, 0x03, 0x00});  // fixed 250000
    put(0x004, {0x90, 0xD0, 0x03, 0x00});  // fixed 250000
    put(0x00C, {0x80, 0x25, 0x00, 0x00});  // fixed 9600
    put(0x028, {192, 168, 2, 205});        // Modbus master IP base value
    put(0x02C, {255, 255, 255, 0});        // Modbus master subnet mask
    put(0x030, {255, 255, 255, 255});      // no Modbus master gateway
    put(0x034, {0x10, 0x27});              // fixed 10000
    put(0x036, {0x11, 0x27});              // fixed 10001
    put(0x038, {0x11, 0x27});              // fixed 10001
    put(0x0C4, {0x00, 0x00, 0x08, 0x00});  // rule table at 0x80000
    put(0x1B4, {8, 8, 8, 8, 8, 8, 8, 8});  // fixed eights
    put(0x620, {0x00, 0x80, 0x08, 0x00});  // OPC UA section at 0x88000
    put(0x7FC, {0x12, 0x0E, 0x00, 0x00});  // checksum 3602
    EXPECT_EQ(img.bank1, expected);
}

TEST(ParGenImage, EmptyParameterElementTakesEveryKeyDefault) {
    TempProject p;
    p.par_gen("");
    const Images img = build(p);
    EXPECT_EQ(img.checksum, 6130u);
    EXPECT_EQ(slice(img.bank1, 0x020, 8), (std::vector<std::uint8_t>{
                                              0xE8, 0x03, 0x00, 0x00,  // time-out 1000 ms
                                              0x64, 0x00, 0x00, 0x00,  // cyclic delay 100 ms
                                          }));
    EXPECT_EQ(slice(img.bank1, 0x028, 12), (std::vector<std::uint8_t>{
                                               192, 168, 0, 5,      // master IP
                                               255, 255, 255, 0,    // master mask
                                               255, 255, 255, 255,  // gateway flag missing
                                           }));
    EXPECT_EQ(slice(img.bank1, 0x184, 12), (std::vector<std::uint8_t>{
                                               192, 168, 0, 10,     // server IP
                                               255, 255, 255, 0,    // server mask
                                               255, 255, 255, 255,  // gateway flag missing
                                           }));
    EXPECT_EQ(slice(img.bank1, 0x66C, 8), (std::vector<std::uint8_t>{'1', '.', '0', '0', '1', 0, 0, 0}));
    EXPECT_EQ(le32(img.bank1, 0x53C), 0u);  // DNS off: both servers 0
    EXPECT_EQ(le32(img.bank1, 0x58C), 0u);
}

// One key check: what labels the case, keys is the text placed inside Par_Gen, and bytes must
// appear in bank1 starting at offset.
struct KeyCase {
    const char* what;
    std::string keys;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

class ParGenKeys : public ::testing::TestWithParam<KeyCase> {};

// The checksum check runs for every case, so each conversion must also keep 0x7FC equal to
// par_gen_checksum.
TEST_P(ParGenKeys, StoresBytesAtOffset) {
    const KeyCase& c = GetParam();
    TempProject p;
    p.par_gen(c.keys);
    const Images img = build(p);
    ASSERT_EQ(img.bank1.size(), 2048u);
    EXPECT_EQ(slice(img.bank1, c.offset, c.bytes.size()), c.bytes) << c.what;
    // Whatever the keys, the checksum covers exactly the bytes before it.
    EXPECT_EQ(le32(img.bank1, 0x7FC), par_gen_checksum(img.bank1));
}

// Gateway octets 10.0.0.254. They are written to 0x030 only when Modbus_TCP_Master_EN_GAT is 1;
// with 0 the four bytes are 255.
const std::string kGatKeys = key("Modbus_TCP_Master_GAT1", "10") + key("Modbus_TCP_Master_GAT2", "0") +
                             key("Modbus_TCP_Master_GAT3", "0") + key("Modbus_TCP_Master_GAT4", "254");
const std::string kDnsKeys = key("Eth_Conn_Primary_DNS1", "1") + key("Eth_Conn_Primary_DNS2", "1") +
                             key("Eth_Conn_Primary_DNS3", "1") + key("Eth_Conn_Primary_DNS4", "1") +
                             key("Eth_Conn_Secondary_DNS1", "9") + key("Eth_Conn_Secondary_DNS2", "9") +
                             key("Eth_Conn_Secondary_DNS3", "9") + key("Eth_Conn_Secondary_DNS4", "9");

INSTANTIATE_TEST_SUITE_P(
    Cases, ParGenKeys,
    ::testing::Values(
        KeyCase{"gateway used", kGatKeys + key("Modbus_TCP_Master_EN_GAT", "1"), 0x030, {10, 0, 0, 254}},
        KeyCase{
            "gateway not used", kGatKeys + key("Modbus_TCP_Master_EN_GAT", "0"), 0x030, {255, 255, 255, 255}},
        KeyCase{"gateway used, octets missing", key("OPC_UA_Server_EN_GAT", "1"), 0x18C, {192, 168, 0, 1}},
        KeyCase{"DNS off keeps keys out", kDnsKeys + key("Eth_Conn_Enable_DNS", "0"), 0x53C, {0, 0, 0, 0}},
        KeyCase{"DNS off keeps keys out (primary)",
                kDnsKeys + key("Eth_Conn_Enable_DNS", "0"),
                0x58C,
                {0, 0, 0, 0}},
        KeyCase{"DNS on reads keys", kDnsKeys + key("Eth_Conn_Enable_DNS", "1"), 0x58C, {1, 1, 1, 1}},
        KeyCase{"DNS on, no keys: primary", key("Eth_Conn_Enable_DNS", "1"), 0x58C, {8, 8, 8, 8}},
        KeyCase{"DNS on, no keys: secondary", key("Eth_Conn_Enable_DNS", "1"), 0x53C, {8, 8, 4, 4}},
        KeyCase{"DHCP cable and Wi-Fi",
                key("Eth_Conn_DHCP_Cable", "1") + key("Eth_Conn_DHCP_WiFi", "1"),
                0x4E8,
                {0x03, 0x00}},
        KeyCase{"a flag written as true is off", key("Eth_Conn_DHCP_Cable", "true"), 0x4E8, {0x00, 0x00}},
        KeyCase{"a flag with a blank is off", key("Eth_Conn_DHCP_Cable", " 1"), 0x4E8, {0x00, 0x00}},
        KeyCase{"octet 256 keeps low bits", key("OPC_UA_Server_IP1", "256"), 0x184, {0, 168, 0, 10}},
        KeyCase{"octet 300 and -1",
                key("OPC_UA_Server_SM1", "300") + key("OPC_UA_Server_SM4", "-1"),
                0x188,
                {44, 255, 255, 255}},
        KeyCase{"octet empty takes default", key("Modbus_TCP_Master_IP4", ""), 0x028, {192, 168, 0, 5}},
        KeyCase{"time-out not a number", key("Modbus_TCP_Master_TimeOut", "abc"), 0x020, {0xE8, 0x03, 0, 0}},
        KeyCase{
            "time-out 100000", key("Modbus_TCP_Master_TimeOut", "100000"), 0x020, {0xA0, 0x86, 0x01, 0x00}},
        KeyCase{"cyclic -1 keeps 32 bits",
                key("Modbus_TCP_Master_Cyclic", "-1"),
                0x024,
                {0xFF, 0xFF, 0xFF, 0xFF}},
        KeyCase{"device name", key("Eth_Conn_Device_Name", "gw-01"), 0x514, {'g', 'w', '-', '0', '1', 0}},
        KeyCase{"device name: low byte of each character",
                key("Eth_Conn_Device_Name", "G\xC3\xA9\xE2\x82\xAC"),
                0x514,
                {'G', 0xE9, 0xAC, 0}},
        KeyCase{"40-character device name keeps 31",
                key("Eth_Conn_Device_Name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"),
                0x532,
                {'4', 0}},
        KeyCase{"a character stored as 0 past the 31st is cut away",
                key("Eth_Conn_Device_Name", std::string(31, 'A') + "&#x100;"),
                0x532,
                {'A', 0}}));

TEST(ParGenImage, PortAndNtpSettingsGoToTheTableImage) {
    // Port and NTP settings land in bank2. 70000 is 0x11170, so the port at 0x8000 stores 0x1170
    // as bytes 70 11. The poll time is a 32-bit value at 0x800C, and the URL starts at 0x8021 with
    // its blanks kept and a closing 0.
    TempProject p;
    p.par_gen(key("OPC_UA_Server_Port", "70000") + key("NTP_Server_URL", " pool.ntp ") +
              key("NTP_Poll_Time", "64"));
    const Images img = build(p);
    // 70000 keeps its low 16 bits; the NTP text is stored untrimmed.
    EXPECT_EQ(slice(img.bank2, 0x8000, 2), (std::vector<std::uint8_t>{0x70, 0x11}));
    EXPECT_EQ(le32(img.bank2, 0x800C), 64u);
    EXPECT_EQ(slice(img.bank2, 0x8021, 11),
              (std::vector<std::uint8_t>{' ', 'p', 'o', 'o', 'l', '.', 'n', 't', 'p', ' ', 0}));
}

TEST(ParGenImage, AnyFirstTopLevelNodeIsTheParameterElement) {
    // The first top-level node is taken as the parameter element whatever its name. When that node
    // is a comment it holds no keys, so the result matches the empty-element case: time-out 1000
    // and checksum 6130.
    TempProject p;
    // Another root name still holds the keys.
    p.write("ParGen.xml", "<Other>" + key("Modbus_TCP_Master_TimeOut", "5") + "</Other>");
    EXPECT_EQ(le32(build(p).bank1, 0x020), 5u);
    // A comment first makes every key missing: the per-key defaults apply.
    p.write("ParGen.xml", "<!--x--><Par_Gen>" + key("Modbus_TCP_Master_TimeOut", "5") + "</Par_Gen>");
    const Images img = build(p);
    EXPECT_EQ(le32(img.bank1, 0x020), 1000u);
    EXPECT_EQ(img.checksum, 6130u);
}

}  // namespace
