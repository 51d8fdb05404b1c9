/*
 * Tests the Modbus rule document. parse_modbus_text and read_modbus_file turn XML into ModbusRules
 * with a Read and a Write list, and modbus_to_xml and write_modbus_file turn them back. The tests
 * cover byte-exact round trips against golden files, defaults for missing optional attributes,
 * attribute lookup by name, and mapping Topic to and from an index. They also cover where each
 * list ends when written, refusals that name the file and the problem, the rule_enabled predicate,
 * and every truncated prefix of a sample document.
 */
#include "tables/modbus_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_test_support.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// Folder of golden XML files, taken from the QUORVEL_TEST_DATA macro.
const fs::path kData = QUORVEL_TEST_DATA;
// What two empty lists serialise to: both list elements, empty, followed by the version comment.
const std::string kEmptyDocument =
    "<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read/><Modbus_Write/></"
    "PROFINET_Master_to_Modbus_TCP_Master>"
    "<!--SW_VERSION = 1.001-->";

// A parse failure is recorded against the test and empty rules are returned, so the caller can go
// on without a dereference.
ModbusRules parsed(const std::string& xml, const std::vector<std::string>& topics = {}) {
    auto r = parse_modbus_text(xml, "ModbusTCPM_SetAccess.xml", topics);
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? *r : ModbusRules{};
}

ModbusReadRule read_rule(const char* ip) {
    ModbusReadRule r;
    r.IP_Address = ip;
    return r;
}
ModbusWriteRule write_rule(const char* ip) {
    ModbusWriteRule r;
    r.IP_Address = ip;
    return r;
}

// Every required attribute is present; Swap, SwapWord and Index_Topic are absent and take their
// defaults.
const char* kFullReadRow =
    "<row Enable=\"Y\" IP_Address=\"1.2.3.4\" Port=\"502\" Slave_ID=\"1\" Type=\"Input Register\" "
    "Address=\"0\" "
    "NPoint=\"1\" PollTime=\"100\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Mnemonic=\"\"/>";

}  // namespace

class ModbusFiles : public ScratchFolder {};

TEST_F(ModbusFiles, MissingFileIsTwoEmptyListsThatSaveAsBothElements) {
    // A file that does not exist reads as success with two empty lists, not as an error.
    auto r = read_modbus_file(file("ModbusTCPM_SetAccess.xml"));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->Read.empty() && r->Write.empty());
    EXPECT_EQ(modbus_to_xml(*r), kEmptyDocument);
}

TEST_F(ModbusFiles, GoldenDocumentReadsAndWritesBackByteForByte) {
    const fs::path golden = kData / "modbus_sample.xml";
    auto r = read_modbus_file(golden);
    ASSERT_TRUE(r.ok()) << r.message();
    ASSERT_EQ(r->Read.size(), 2u);
    ASSERT_EQ(r->Write.size(), 1u);
    EXPECT_EQ(r->Read[0].Mnemonic, "meter & pump");
    EXPECT_EQ(r->Read[0].SwapWord, "Y");
    EXPECT_EQ(r->Read[0].Topic, "");
    // Disabled rules keep whatever they hold, empty check-box cells included.
    EXPECT_EQ(r->Read[1].Port, "abc");
    EXPECT_EQ(r->Read[1].Swap, "");
    EXPECT_EQ(r->Write[0].OnChange, "Y");
    EXPECT_EQ(r->Write[0].Mnemonic, " valve ");

    const fs::path out = file("ModbusTCPM_SetAccess.xml");
    ASSERT_TRUE(write_modbus_file(out, *r).ok());
    EXPECT_EQ(bytes_of(out), bytes_of(golden));
    // Reading the written file and writing it again must give the same bytes, so the output is a
    // fixed point of read then write.
    ASSERT_TRUE(write_modbus_file(out, *read_modbus_file(out)).ok());
    EXPECT_EQ(bytes_of(out), bytes_of(golden));
}

TEST(ModbusRead, MissingOptionalAttributesTakeDefaultsAndAreWrittenInFull) {
    auto r = read_modbus_file(kData / "modbus_optional_missing.xml");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->Read[0].Enable, "Y");
    EXPECT_EQ(r->Read[0].Swap, "N");
    EXPECT_EQ(r->Read[0].SwapWord, "N");
    EXPECT_EQ(r->Read[0].Topic, "");
    EXPECT_EQ(r->Write[0].OnCMD, "N");
    EXPECT_EQ(r->Write[0].Swap, "N");
    EXPECT_EQ(r->Write[0].SwapWord, "N");
    // Defaults filled in on reading are written out in full, so the output matches the filled
    // golden file rather than the input.
    EXPECT_EQ(modbus_to_xml(*r), bytes_of(kData / "modbus_optional_filled.xml"));
}

// Attributes in any order, missing, doubled or unknown: each column takes the
// first attribute of its name.
TEST(ModbusRead, AttributesAreFoundByNameWhateverTheirOrder) {
    // Only the first spelling of each attribute counts: Port 502 beats the later 9, and Enable N
    // beats the later Y.
    const char* rows[] = {
        // as written
        R"(<row Enable="N" IP_Address="10.0.0.1" Port="502" Slave_ID="1" Type="3" Address="7" NPoint="2" )"
        R"(PollTime="100" MaxError="3" Position="4" Bit="0" Swap="Y" SwapWord="N" Index_Topic="-1" Mnemonic="m"/>)",
        // reversed, with an unknown one in between
        R"(<row Mnemonic="m" Index_Topic="-1" SwapWord="N" Swap="Y" Bit="0" Position="4" X="1" MaxError="3" )"
        R"(PollTime="100" NPoint="2" Address="7" Type="3" Slave_ID="1" Port="502" IP_Address="10.0.0.1" Enable="N"/>)",
        // in order but for a doubled Port: the first one counts
        R"(<row Enable="N" IP_Address="10.0.0.1" Port="502" Port="9" Slave_ID="1" Type="3" Address="7" NPoint="2" )"
        R"(PollTime="100" MaxError="3" Position="4" Bit="0" Swap="Y" SwapWord="N" Index_Topic="-1" Mnemonic="m"/>)",
        // a doubled Enable after the rest were in order
        R"(<row Enable="N" IP_Address="10.0.0.1" Port="502" Slave_ID="1" Type="3" Address="7" NPoint="2" )"
        R"(PollTime="100" MaxError="3" Position="4" Bit="0" Swap="Y" SwapWord="N" Index_Topic="-1" Mnemonic="m" Enable="Y"/>)",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const ModbusRules r = parsed(std::string("<R><Modbus_Read>") + row + "</Modbus_Read><Modbus_Write/></R>");
        ASSERT_EQ(r.Read.size(), 1u);
        const ModbusReadRule& x = r.Read[0];
        EXPECT_EQ(x.Enable, "N");
        EXPECT_EQ(x.IP_Address, "10.0.0.1");
        EXPECT_EQ(x.Port, "502");
        EXPECT_EQ(x.Address, "7");
        EXPECT_EQ(x.Swap, "Y");
        EXPECT_EQ(x.Mnemonic, "m");
    }
    // A required attribute missing out of order is still named.
    auto r = parse_modbus_text(R"(<R><Modbus_Read><row Enable="Y" Port="502"/></Modbus_Read><Modbus_Write/></R>)",
                               "ModbusTCPM_SetAccess.xml");
    ASSERT_FALSE(r.ok());
    // The error names the missing IP_Address even though the rule's attributes are out of order.
    EXPECT_NE(r.message().find("has no IP_Address attribute"), std::string::npos) << r.message();
}

TEST(ModbusRead, RootNameAndRowNamesAreNotCheckedCommentsAreNoRules) {
    // kFullReadRow + 4 skips "<row", so the element is named rule. With root Other and
    // Modbus_Write first, the lists are still found by their element names.
    const ModbusRules r = parsed(std::string("<Other><Modbus_Write/><Modbus_Read><!--c--><rule") +
                                 (kFullReadRow + 4) + "</Modbus_Read></Other>");
    ASSERT_EQ(r.Read.size(), 1u);
    EXPECT_EQ(r.Read[0].IP_Address, "1.2.3.4");
    EXPECT_TRUE(r.Write.empty());
}

TEST(ModbusTopics, IndexAndTopicLookUps) {
    const std::vector<std::string> topics = {"a", "b", "a"};
    // With duplicate topics the first index is returned.
    EXPECT_EQ(Get_Index_From_Topic(topics, "a"), 0);
    EXPECT_EQ(Get_Index_From_Topic(topics, "b"), 1);
    EXPECT_EQ(Get_Index_From_Topic(topics, "c"), -1);
    EXPECT_EQ(Get_Index_From_Topic({}, ""), -1);
    EXPECT_EQ(Get_Topic_From_Index(topics, 1), "b");
    // -2147483647 - 1 spells the smallest int without an integer literal that lies outside int's
    // range.
    for (int bad : {-1, 3, -2147483647 - 1}) EXPECT_EQ(Get_Topic_From_Index(topics, bad), "") << bad;

    // With a topic list the column travels as its index; without one it is always -1.
    ModbusRules rules;
    rules.Read.push_back(read_rule("1.2.3.4"));
    rules.Read[0].Topic = "b";
    // Written with a topic list, Topic is stored as its index, so b becomes 1; without a list
    // Index_Topic is -1.
    EXPECT_NE(modbus_to_xml(rules, topics).find("Index_Topic=\"1\""), std::string::npos);
    EXPECT_NE(modbus_to_xml(rules).find("Index_Topic=\"-1\""), std::string::npos);
    // Reading back with the same list turns 1 into b again, while a row without Index_Topic gets
    // an empty Topic.
    EXPECT_EQ(parsed(modbus_to_xml(rules, topics), topics).Read[0].Topic, "b");
    EXPECT_EQ(
        parsed(std::string("<R><Modbus_Read>") + kFullReadRow + "</Modbus_Read><Modbus_Write/></R>", topics)
            .Read[0]
            .Topic,
        "");
}

TEST(ModbusWrite, TheFirstRuleWithoutAddressEndsEachList) {
    ModbusRules rules;
    rules.Read = {read_rule("1.1.1.1"), read_rule("1.1.1.2"), read_rule("1.1.1.3"), read_rule("  "),
                  read_rule("1.1.1.5")};
    rules.Write = {write_rule(""), write_rule("2.2.2.2")};
    rules.Read[2].Enable = "";  // as a deleted row leaves it
    // Writing stops at the first rule whose address is empty or blank: Read[3] is "  ", so three
    // read rules and no write rules come back.
    const ModbusRules back = parsed(modbus_to_xml(rules));
    ASSERT_EQ(back.Read.size(), 3u);
    // Enable is written as it stands, even when empty.
    EXPECT_EQ(back.Read[2].Enable, "");
    EXPECT_TRUE(back.Write.empty());

    // Longer lists are cut to 512 rules when written.
    rules.Read.assign(600, read_rule("1.1.1.1"));
    rules.Write.assign(513, write_rule("1.1.1.1"));
    const ModbusRules full = parsed(modbus_to_xml(rules));
    EXPECT_EQ(full.Read.size(), 512u);
    EXPECT_EQ(full.Write.size(), 512u);
}

TEST_F(ModbusFiles, UnusableDocumentsAreErrorsThatNameFileAndProblem) {
    std::string rows_513;
    for (int i = 0; i < 513; ++i) rows_513 += kFullReadRow;
    // Removes the 11 characters of Port="502" and the blank after it.
    const std::string no_port =
        std::string(kFullReadRow).replace(std::string(kFullReadRow).find("Port"), 11, "");
    struct Case {
        std::string text;
        const char* problem;
    } cases[] = {
        {"<R><Modbus_Read>", "not well-formed"},
        {"<?xml version=\"1.0\"?><R><Modbus_Read/><Modbus_Write/></R>", "XML declaration"},
        {"<!--c--><R><Modbus_Read/><Modbus_Write/></R>", "comment"},
        {"<R><Modbus_Read/></R>", "<Modbus_Write>"},
        {"<R><Modbus_Write/></R>", "<Modbus_Read>"},
        {"<R><Modbus_Read>" + rows_513 + "</Modbus_Read><Modbus_Write/></R>", "more than 512"},
        {"<R><Modbus_Read>" + std::string(kFullReadRow) + no_port + "</Modbus_Read><Modbus_Write/></R>",
         "rule 2 of <Modbus_Read> has no Port attribute"},
    };
    const fs::path f = file("ModbusTCPM_SetAccess.xml");
    for (const Case& c : cases) {
        auto r = read_modbus_file(put("ModbusTCPM_SetAccess.xml", c.text));
        ASSERT_FALSE(r.ok()) << c.problem;
        // Each message carries the full path and a phrase naming the problem.
        EXPECT_NE(r.message().find(f.string()), std::string::npos) << r.message();
        EXPECT_NE(r.message().find(c.problem), std::string::npos) << r.message();
    }
    // Dropping one of the 513 rows leaves exactly 512, the largest count that reads without error.
    rows_513.erase(0, std::string(kFullReadRow).size());
    auto full = read_modbus_file(
        put("ModbusTCPM_SetAccess.xml", "<R><Modbus_Read>" + rows_513 + "</Modbus_Read><Modbus_Write/></R>"));
    ASSERT_TRUE(full.ok()) << full.message();
    EXPECT_EQ(full->Read.size(), 512u);
}

TEST(ModbusEnable, OnePredicateForCheckAndImage) {
    struct Case {
        const char* enable;
        bool enabled;
    } cases[] = {{"Y", true},  {"y", true}, {" Y ", true},  {"\ty", true}, {nullptr, true},
                 {"N", false}, {"", false}, {"YES", false}, {"1", false},  {" ", false}};
    // Enabled means Y in either case after trimming, or a missing attribute (nullptr); anything
    // else, including blank and YES, is disabled.
    for (const Case& c : cases)
        EXPECT_EQ(rule_enabled(c.enable), c.enabled) << (c.enable ? c.enable : "(missing)");
}

TEST(ModbusRead, EveryTruncationOfADocumentIsReadOrRefusedWithoutHarm) {
    const std::string full = bytes_of(kData / "modbus_sample.xml");
    // Every prefix from empty up to one byte short is parsed. A prefix may parse, but when it is
    // refused the message must still name the file.
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto r = parse_modbus_text(full.substr(0, n), "ModbusTCPM_SetAccess.xml");
        if (!r.ok()) {
            EXPECT_NE(r.message().find("ModbusTCPM_SetAccess.xml"), std::string::npos) << n;
        }
    }
}
