/*
 * Tests the XML form of the OPC UA server variable list. parse_opcua_text and read_opcua_file turn
 * a document into OpcUaVariable rows; opcua_to_xml and write_opcua_file turn rows back into text;
 * VarSetLength applies the per-type Length, read-only and ReadWrite rule. Reading refuses unusable
 * documents with a message naming the file. Writing stops at the first row without a type and at
 * 250 rows. A sample in the test data folder must survive reading and writing byte for byte.
 */
#include "tables/opcua_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_test_support.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// QUORVEL_TEST_DATA is a path given to the build, and the sample document lives there.
const fs::path kData = QUORVEL_TEST_DATA;
// Exactly what writing an empty list produces, trailing comment included; tests compare whole
// strings against it.
const std::string kEmptyDocument =
    "<OPC_UA_Server><OPC_UA_Server_Variables/></OPC_UA_Server><!--SW_VERSION = 1.001-->";

// A parse failure is reported through EXPECT_TRUE, and the caller then gets an empty vector
// instead of dereferencing a failed result.
std::vector<OpcUaVariable> parsed(const std::string& xml) {
    auto r = parse_opcua_text(xml, "OPC_UA_Server.xml");
    EXPECT_TRUE(r.ok()) << r.message();
    return r.ok() ? *r : std::vector<OpcUaVariable>{};
}

// Wraps row elements in the root and list elements that a readable document needs.
std::string list_of(const std::string& rows) {
    return "<OPC_UA_Server><OPC_UA_Server_Variables>" + rows + "</OPC_UA_Server_Variables></OPC_UA_Server>";
}

// Sets the type through VarSetLength, so Length, its read-only flag and ReadWrite are what
// choosing that type gives.
OpcUaVariable variable(const char* type) {
    OpcUaVariable v;
    v.Type = type;
    VarSetLength(type, v);
    return v;
}

}  // namespace

class OpcUaFiles : public ScratchFolder {};

// A missing file is not an error: it reads as no rows, and no rows write out as kEmptyDocument.
TEST_F(OpcUaFiles, MissingFileIsAnEmptyListAndSavesAsEmptyList) {
    auto r = read_opcua_file(file("OPC_UA_Server.xml"));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(opcua_to_xml(*r), kEmptyDocument);
}

TEST_F(OpcUaFiles, GoldenDocumentReadsAndWritesBackByteForByte) {
    const fs::path golden = kData / "opcua_sample.xml";
    auto r = read_opcua_file(golden);
    ASSERT_TRUE(r.ok()) << r.message();
    // Three rows: a checked row whose Length follows its type, an unchecked one with an editable
    // Length of 32, and a third row with its own Length.
    ASSERT_EQ(r->size(), 3u);
    const OpcUaVariable& counter = (*r)[0];
    EXPECT_TRUE(counter.Enable);
    EXPECT_EQ(counter.Name, "Counter");
    EXPECT_TRUE(counter.Length_Read_Only);
    const OpcUaVariable& label = (*r)[1];
    EXPECT_FALSE(label.Enable);
    // The name holds characters that XML must encode. They come back decoded here and must be
    // re-encoded the same way for the byte comparison below to hold.
    EXPECT_EQ(label.Name, "Label & <unit> \"x\"");
    EXPECT_EQ(label.Length, "32");
    EXPECT_FALSE(label.Length_Read_Only);
    // The document's Length wins over the type's, and stays read-only.
    const OpcUaVariable& odd = (*r)[2];
    EXPECT_EQ(odd.Length, "6");
    EXPECT_TRUE(odd.Length_Read_Only);
    // An absent ReadWrite stays empty and Mnemonic keeps its outer spaces, so nothing is trimmed
    // on reading.
    EXPECT_EQ(odd.ReadWrite, "");
    EXPECT_EQ(odd.Mnemonic, " spaced ");

    // The rows are written to the scratch folder and compared with the sample. The written file is
    // then read and written again, and that second pass must also leave every byte unchanged.
    ASSERT_TRUE(write_opcua_file(file("OPC_UA_Server.xml"), *r).ok());
    EXPECT_EQ(bytes_of(file("OPC_UA_Server.xml")), bytes_of(golden));
    ASSERT_TRUE(
        write_opcua_file(file("OPC_UA_Server.xml"), *read_opcua_file(file("OPC_UA_Server.xml"))).ok());
    EXPECT_EQ(bytes_of(file("OPC_UA_Server.xml")), bytes_of(golden));
}

TEST(OpcUaRead, AttributesAndTheirDefaults) {
    const auto rows = parsed(
        "<Any><OPC_UA_Server_Variables>"
        "<row/>"
        "<row Enable=\"n\" Type=\"Double\"/>"
        "<other Enable=\"N\" Type=\"Int16\" ReadWrite=\"Read Only\" Length=\"\"/>"
        "<!-- not a row -->"
        "<row Enable=\" N\" Type=\"Bogus\" Length=\"3\"/>"
        "</OPC_UA_Server_Variables></Any>");
    // Four rows: the element named other counts, the comment does not.
    ASSERT_EQ(rows.size(), 4u);
    // Nothing given: unchecked (the image leaves such a variable out), everything else empty.
    OpcUaVariable unchecked;
    unchecked.Enable = false;
    EXPECT_EQ(rows[0], unchecked);
    // Only "Y" checks, as the image compiler decides; missing Length and
    // ReadWrite stay empty after the type rule.
    EXPECT_FALSE(rows[1].Enable);
    EXPECT_EQ(rows[1].Length, "");
    EXPECT_TRUE(rows[1].Length_Read_Only);
    EXPECT_EQ(rows[1].ReadWrite, "");
    // The element's name is not checked.
    EXPECT_FALSE(rows[2].Enable);
    EXPECT_EQ(rows[2].Type, "Int16");
    EXPECT_EQ(rows[2].ReadWrite, "Read Only");
    // " N" with its leading space is not "Y", so it also reads unchecked. The unknown type Bogus
    // leaves the flag off and keeps the given Length "3".
    EXPECT_FALSE(rows[3].Enable);
    EXPECT_EQ(rows[3].Length, "3");
    EXPECT_FALSE(rows[3].Length_Read_Only);

    // "n" reads as unchecked and is written back as "N".
    EXPECT_NE(
        opcua_to_xml({rows[1]}).find("<row Enable=\"N\" Type=\"Double\" Position=\"\" Length=\"\" Name=\"\" "
                                     "ReadWrite=\"\" Mnemonic=\"\"/>"),
        std::string::npos);
}

TEST(OpcUaTypeRule, LengthAndReadOnlyPerType) {
    struct Case {
        const char* type;
        const char* length;
        bool read_only;
    } cases[] = {{"Boolean", "1", true},     {"Signed Byte", "1", true}, {"Byte", "1", true},
                 {"Int16", "2", true},       {"UInt16", "2", true},      {"Int32", "4", true},
                 {"UInt32", "4", true},      {"Int64", "8", true},       {"UInt64", "8", true},
                 {"Float", "4", true},       {"Double", "8", true},      {"String", "10", false},
                 {"ByteString", "10", false}};
    // var_types lists exactly these types in this order, so every type in the list is covered.
    ASSERT_EQ(var_types().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_STREQ(var_types()[i].name, cases[i].type);
        OpcUaVariable v;
        v.Length = "77";
        // Length starts at "77" so each type is seen to overwrite it, String and ByteString
        // included, where the result stays editable.
        VarSetLength(cases[i].type, v);
        EXPECT_EQ(v.Length, cases[i].length) << cases[i].type;
        EXPECT_EQ(v.Length_Read_Only, cases[i].read_only) << cases[i].type;
        // The fresh row's ReadWrite is empty, and the rule fills it with "Read/Write".
        EXPECT_EQ(v.ReadWrite, "Read/Write");
    }
    // Choosing a string type again resets a changed Length; an unknown text
    // leaves Length and flag alone; a set R/W stays.
    OpcUaVariable v = variable("String");
    v.Length = "32";
    v.ReadWrite = "Read Only";
    VarSetLength("String", v);
    EXPECT_EQ(v.Length, "10");
    EXPECT_EQ(v.ReadWrite, "Read Only");
    // Type names match by exact text, so "int32" counts as unknown here.
    VarSetLength("int32", v);
    EXPECT_EQ(v.Length, "10");
    EXPECT_FALSE(v.Length_Read_Only);
}

TEST(OpcUaWrite, TheFirstRowWithoutTypeEndsTheList) {
    std::vector<OpcUaVariable> rows = {variable("Int32"), variable("Byte"), variable("Float"),
                                       variable(" \t "), variable("Int16")};
    // " \t " counts as no type, so the list ends at 3 and the Int16 after it is neither counted
    // nor written.
    EXPECT_EQ(opcua_list_length(rows), 3u);
    const auto back = parsed(opcua_to_xml(rows));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].Type, "Float");

    // Never more rows than the grid holds.
    rows.assign(300, variable("Byte"));
    // 300 rows are written as 250 and read back as 250.
    EXPECT_EQ(parsed(opcua_to_xml(rows)).size(), 250u);
    EXPECT_EQ(opcua_to_xml({}), kEmptyDocument);
}

// Each refusal must name the file's path and a phrase for the problem: unclosed elements, an XML
// declaration or a comment before the root, a root without the list element, and a list of 251
// rows.
TEST_F(OpcUaFiles, UnusableDocumentsAreErrorsThatNameFileAndProblem) {
    std::string rows_251;
    for (int i = 0; i < 251; ++i) rows_251 += "<row Type=\"Byte\"/>";
    struct Case {
        std::string text;
        const char* problem;
    } cases[] = {
        {"<OPC_UA_Server><OPC_UA_Server_Variables>", "not well-formed"},
        {"<?xml version=\"1.0\"?>" + list_of(""), "XML declaration"},
        {"<!--c-->" + list_of(""), "comment"},
        {"<OPC_UA_Server><Variables/></OPC_UA_Server>", "<OPC_UA_Server_Variables>"},
        {list_of(rows_251), "more than 250"},
    };
    for (const Case& c : cases) {
        auto r = read_opcua_file(put("OPC_UA_Server.xml", c.text));
        ASSERT_FALSE(r.ok()) << c.problem;
        EXPECT_NE(r.message().find(file("OPC_UA_Server.xml").string()), std::string::npos) << r.message();
        EXPECT_NE(r.message().find(c.problem), std::string::npos) << r.message();
    }
    // Removing one row element leaves exactly 250, which still reads.
    rows_251.erase(0, std::string("<row Type=\"Byte\"/>").size());
    auto full = read_opcua_file(put("OPC_UA_Server.xml", list_of(rows_251)));
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->size(), 250u);
}

TEST(OpcUaRead, EveryTruncationOfADocumentIsReadOrRefusedWithoutHarm) {
    const std::string full = bytes_of(kData / "opcua_sample.xml");
    // n starts at 0, so the empty text is tried too, and stops before the whole text. Prefixes
    // that parse are not inspected; a refused one must name the file given to parse_opcua_text.
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto r = parse_opcua_text(full.substr(0, n), "OPC_UA_Server.xml");
        if (!r.ok()) {
            EXPECT_NE(r.message().find("OPC_UA_Server.xml"), std::string::npos) << n;
        }
    }
}
