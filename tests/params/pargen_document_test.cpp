/*
 * Tests reading, parsing and writing the parameter document. read_pargen_file and
 * parse_pargen_text turn XML into a ParGenRecord, and pargen_to_xml and write_pargen_file turn it
 * back into XML. A fixture gives each test its own temporary folder, and golden files in the test
 * data folder pin exact bytes. The tests check that values are kept verbatim, that flags are on
 * only for "1", and that keys are found by name under the first node. They also check that
 * earlier-layout DNS keys override and are dropped on save, and that broken or truncated input
 * gives errors naming the file.
 */
#include "params/pargen_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/atomic_file.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// The folder holding the golden documents, set at build time by the QUORVEL_TEST_DATA macro.
const fs::path kData = QUORVEL_TEST_DATA;

class ParGenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the current test's name so tests never share files; remove_all
        // first clears anything left by a run that stopped before TearDown.
        dir_ = fs::temp_directory_path() /
               ("quorvel_pargen_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Only builds a path inside the test's folder; nothing exists there until put or a write
    // creates it.
    fs::path file(const char* name = "ParGen.xml") const { return dir_ / name; }
    // A failed write is a non-fatal failure, and the path is still returned so the following read
    // shows what happened.
    fs::path put(const std::string& text, const char* name = "ParGen.xml") const {
        EXPECT_TRUE(write_file_atomic(file(name), text).ok());
        return file(name);
    }
    fs::path dir_;
};

// Dereferences the read result unchecked, so it is only for files that must exist.
std::string bytes_of(const fs::path& f) { return *read_file_bytes(f); }

// On a parse error this records a failure and returns a default record, letting the test continue
// to its other checks.
ParGenRecord parsed(const std::string& xml) {
    auto r = parse_pargen_text(xml, "ParGen.xml");
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? *r : ParGenRecord{};
}

}  // namespace

// A missing file is not an error: reading it yields the editor defaults.
TEST_F(ParGenFiles, MissingFileGivesEditorDefaultsAndTheirDocumentIsTheGoldenOne) {
    auto r = read_pargen_file(file());
    ASSERT_TRUE(r.ok());
    const ParGenRecord& d = *r;
    EXPECT_EQ(d.Eth_Conn_Device_Name, "");
    EXPECT_FALSE(d.Eth_Conn_DHCP_Cable || d.Eth_Conn_DHCP_WiFi || d.Eth_Conn_Enable_DNS);
    EXPECT_FALSE(d.OPC_UA_Server_EN_GAT || d.Modbus_TCP_Master_EN_GAT);
    EXPECT_EQ(d.OPC_UA_Server_Port, "4840");
    EXPECT_EQ(d.NTP_Poll_Time, "");
    // Every other default is pinned by the golden document, typed by hand.
    EXPECT_EQ(pargen_to_xml(d), bytes_of(kData / "pargen_defaults.xml"));
    // The golden defaults parse back to a default record, so defaults and document agree in both
    // directions.
    EXPECT_EQ(parsed(bytes_of(kData / "pargen_defaults.xml")), ParGenRecord{});
}

TEST_F(ParGenFiles, ValuesAreKeptExactlyAsTypedAndSavingIsStable) {
    ParGenRecord r;
    // XML special characters, a two-byte UTF-8 letter and a trailing space must all return
    // unchanged, so the writer must escape and the reader must not trim.
    r.Eth_Conn_Device_Name = "Gate <A> & \"B\" \xC3\xA8 ";
    r.Eth_Conn_DHCP_Cable = true;
    r.Eth_Conn_Enable_DNS = true;
    // Addresses are plain text: the leading zero in "0192" and the space in " 168" survive a save
    // and read.
    r.OPC_UA_Server_IP1 = "0192";
    r.OPC_UA_Server_IP2 = " 168";
    r.OPC_UA_Server_EN_GAT = true;
    r.Modbus_TCP_Master_GAT4 = "";
    r.Modbus_TCP_Master_TimeOut = "abc";
    r.NTP_Server_URL = "pool.ntp.org\r\nx\ty";
    r.NTP_Poll_Time = "   ";
    ASSERT_TRUE(write_pargen_file(file(), r).ok());
    const std::string first = bytes_of(file());
    EXPECT_NE(first.find("<OPC_UA_Server_IP1>0192</OPC_UA_Server_IP1>"), std::string::npos);
    // An empty value is written as a self-closing element.
    EXPECT_NE(first.find("<Modbus_TCP_Master_GAT4/>"), std::string::npos);

    auto back = read_pargen_file(file());
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, r);
    // Writing the read-back record must reproduce the first file byte for byte.
    ASSERT_TRUE(write_pargen_file(file(), *back).ok());
    EXPECT_EQ(bytes_of(file()), first);
}

TEST(ParGenRead, FlagsAreOnOnlyForExactlyOne) {
    struct Case {
        const char* text;
        bool on;
    } cases[] = {{"1", true},   {"0", false},  {"true", false}, {"01", false},
                 {" 1", false}, {"1 ", false}, {"", false},     {"Y", false}};
    for (const Case& c : cases) {
        const std::string xml = std::string("<Par_Gen><Eth_Conn_DHCP_Cable>") + c.text +
                                "</Eth_Conn_DHCP_Cable><OPC_UA_Server_EN_GAT>" + c.text +
                                "</OPC_UA_Server_EN_GAT></Par_Gen>";
        const ParGenRecord r = parsed(xml);
        EXPECT_EQ(r.Eth_Conn_DHCP_Cable, c.on) << '"' << c.text << '"';
        EXPECT_EQ(r.OPC_UA_Server_EN_GAT, c.on) << '"' << c.text << '"';
    }
}

TEST(ParGenRead, KeysAreFoundByNameUnderWhateverComesFirst) {
    // Another root name, keys out of order, a duplicate (the first counts), an
    // unknown key, an empty key (empty text, not the default).
    const ParGenRecord r = parsed(
        "<Other><NTP_Poll_Time>60</NTP_Poll_Time><Unknown>x</Unknown><OPC_UA_Server_Port>1</"
        "OPC_UA_Server_Port>"
        "<OPC_UA_Server_Port>2</OPC_UA_Server_Port><Modbus_TCP_Master_Cyclic></Modbus_TCP_Master_Cyclic></"
        "Other>");
    EXPECT_EQ(r.NTP_Poll_Time, "60");
    EXPECT_EQ(r.OPC_UA_Server_Port, "1");
    EXPECT_EQ(r.Modbus_TCP_Master_Cyclic, "");
    // TimeOut was absent, so it keeps its default "1000", unlike Cyclic, which was present but
    // empty and so reads as "".
    EXPECT_EQ(r.Modbus_TCP_Master_TimeOut, "1000");

    // Anything before the parameter element hides every key.
    const std::string body = "<Par_Gen><OPC_UA_Server_Port>1</OPC_UA_Server_Port></Par_Gen>";
    // A declaration or comment makes the first node something other than the parameter element, so
    // no key is found, yet this is not an error and the record stays at defaults.
    EXPECT_EQ(parsed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body), ParGenRecord{});
    EXPECT_EQ(parsed("<!--note-->" + body), ParGenRecord{});
    // A byte-order mark is not a node.
    EXPECT_EQ(parsed("\xEF\xBB\xBF" + body).OPC_UA_Server_Port, "1");
}

TEST_F(ParGenFiles, EarlierLayoutDnsOverridesAndIsReplacedByTheNextSave) {
    // This golden file stores DNS under the earlier OPC_UA_Server keys, whose values override the
    // current Eth_Conn ones.
    auto r = read_pargen_file(kData / "pargen_earlier_layout.xml");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(r->Eth_Conn_Enable_DNS);
    for (const std::string* o : {&r->Eth_Conn_Primary_DNS1, &r->Eth_Conn_Primary_DNS2,
                                 &r->Eth_Conn_Primary_DNS3, &r->Eth_Conn_Primary_DNS4})
        EXPECT_EQ(*o, "1");
    EXPECT_EQ(r->OPC_UA_Server_Port, "4841");

    // Saving writes only the current layout, so the earlier keys vanish and their values appear
    // under Eth_Conn_Enable_DNS and Eth_Conn_Primary_DNS1 onward.
    ASSERT_TRUE(write_pargen_file(file(), *r).ok());
    const std::string saved = bytes_of(file());
    EXPECT_EQ(saved.find("OPC_UA_Server_DNS"), std::string::npos);
    EXPECT_EQ(saved.find("OPC_UA_Server_EN_DNS"), std::string::npos);
    EXPECT_NE(saved.find("<Eth_Conn_Enable_DNS>1</Eth_Conn_Enable_DNS><Eth_Conn_Primary_DNS1>1<"),
              std::string::npos);

    // An earlier-layout flag other than "1" turns DNS off even if the new key says on.
    EXPECT_FALSE(parsed("<P><Eth_Conn_Enable_DNS>1</Eth_Conn_Enable_DNS><OPC_UA_Server_EN_DNS>0</"
                        "OPC_UA_Server_EN_DNS></P>")
                     .Eth_Conn_Enable_DNS);
}

TEST(ParGenRead, WifiDhcpIsNeitherShownNorKept) {
    // A stored "1" is not read into the WiFi flag.
    ParGenRecord r = parsed("<Par_Gen><Eth_Conn_DHCP_WiFi>1</Eth_Conn_DHCP_WiFi></Par_Gen>");
    EXPECT_FALSE(r.Eth_Conn_DHCP_WiFi);
    // Even when set in memory, the writer emits "0" for this flag.
    r.Eth_Conn_DHCP_WiFi = true;
    EXPECT_NE(pargen_to_xml(r).find("<Eth_Conn_DHCP_WiFi>0</Eth_Conn_DHCP_WiFi>"), std::string::npos);
}

TEST_F(ParGenFiles, BrokenDocumentsAreErrorsThatNameTheFile) {
    // An unclosed element, empty text, non-XML text and a comment-only document are all errors,
    // unlike a missing file.
    for (const char* text :
         {"<Par_Gen><OPC_UA_Server_Port>1</Par_Gen>", "", "not xml", "<!--only a comment-->"}) {
        const fs::path f = put(text);
        auto r = read_pargen_file(f);
        ASSERT_FALSE(r.ok()) << '"' << text << '"';
        EXPECT_NE(r.message().find(f.string()), std::string::npos) << r.message();
    }
    auto r = read_pargen_file(put("<Par_Gen>\n<A>\n</Par_Gen>"));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("line 3"), std::string::npos) << r.message();

    // A folder in the place of the file cannot be read.
    fs::create_directories(file("Folder.xml"));
    // The path exists but is a folder, so unlike a missing file this is an error.
    EXPECT_FALSE(read_pargen_file(file("Folder.xml")).ok());
}

// Each text key of this document holds its own name, each flag "1": a key bound
// to the wrong member shows at once, and writing it back gives the same bytes.
TEST_F(ParGenFiles, EveryKeyIsBoundToItsMember) {
    const fs::path golden = kData / "pargen_every_key.xml";
    auto r = read_pargen_file(golden);
    ASSERT_TRUE(r.ok()) << r.message();
#define KEY_HOLDS_ITS_NAME(member) EXPECT_EQ(r->member, #member)
    KEY_HOLDS_ITS_NAME(Eth_Conn_Device_Name);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Primary_DNS1);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Primary_DNS2);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Primary_DNS3);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Primary_DNS4);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Secondary_DNS1);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Secondary_DNS2);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Secondary_DNS3);
    KEY_HOLDS_ITS_NAME(Eth_Conn_Secondary_DNS4);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_IP1);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_IP2);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_IP3);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_IP4);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_SM1);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_SM2);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_SM3);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_SM4);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_GAT1);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_GAT2);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_GAT3);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_GAT4);
    KEY_HOLDS_ITS_NAME(OPC_UA_Server_Port);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_IP1);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_IP2);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_IP3);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_IP4);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_SM1);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_SM2);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_SM3);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_SM4);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_GAT1);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_GAT2);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_GAT3);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_GAT4);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_TimeOut);
    KEY_HOLDS_ITS_NAME(Modbus_TCP_Master_Cyclic);
    KEY_HOLDS_ITS_NAME(NTP_Server_URL);
    KEY_HOLDS_ITS_NAME(NTP_Poll_Time);
#undef KEY_HOLDS_ITS_NAME
    EXPECT_TRUE(r->Eth_Conn_DHCP_Cable && r->Eth_Conn_Enable_DNS && r->OPC_UA_Server_EN_GAT &&
                r->Modbus_TCP_Master_EN_GAT);
    // 43 keys: the 38 text keys checked above plus five flags, counting the WiFi DHCP flag that is
    // written but never read.
    EXPECT_EQ(pargen_keys().size(), 43u);
    EXPECT_EQ(pargen_to_xml(*r), bytes_of(golden));
}

TEST(ParGenRead, EveryTruncationOfADocumentIsReadOrRefusedWithoutHarm) {
    const std::string full = bytes_of(kData / "pargen_every_key.xml");
    // Each proper prefix, from empty up to one byte short, must either parse or fail with a
    // message naming the file; neither outcome may crash.
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto r = parse_pargen_text(full.substr(0, n), "ParGen.xml");
        if (!r.ok()) {
            EXPECT_NE(r.message().find("ParGen.xml"), std::string::npos) << n;
        }
    }
}

TEST(ParGenRead, ValueTextIncludesNestedTextAndSurvivesDeepNesting) {
    // The value is the text of the element and all its descendants in document order, with CDATA
    // taken literally: "a" + "<b>" + "c" + "d" + "e" gives "a<b>cde".
    EXPECT_EQ(
        parsed("<P><NTP_Server_URL>a<![CDATA[<b>]]><i>c<i>d</i></i>e</NTP_Server_URL></P>").NTP_Server_URL,
        "a<b>cde");
    // 200000 nested elements inside one key must still be read, with the innermost "7" found as
    // its text.
    const int depth = 200000;
    std::string deep = "<P><NTP_Poll_Time>";
    for (int i = 0; i < depth; ++i) deep += "<a>";
    deep += "7";
    for (int i = 0; i < depth; ++i) deep += "</a>";
    deep += "</NTP_Poll_Time></P>";
    EXPECT_EQ(parsed(deep).NTP_Poll_Time, "7");
}
