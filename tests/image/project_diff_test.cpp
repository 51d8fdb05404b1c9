// Comparing projects and images, and making a project from images alone.
#include "image/project_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "app/cli.h"
#include "common/cli.h"
#include "image/image_compiler.h"
#include "image/project_from_images.h"
#include "image_test_support.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"

using namespace quorvel;
using namespace quorvel::image;
namespace fs = std::filesystem;
using test::key;
using test::kReadRow;
using test::kWriteRow;
using test::with_attr;

namespace {

const std::string kVariable =
    R"(<row Enable="Y" Type="Int16" Position="0" Length="1" Name="Temperature" ReadWrite="Read Only" Mnemonic="t1"/>)";

// Both projects in a comparison start from this, so the only differences are the ones a case adds.
// It writes all three documents: a ParGen document with two keys, a variables document with one
// row, and a rules document with one read row and one write row.
void base_project(const test::TempProject& p) {
    p.par_gen(key("Modbus_TCP_Master_TimeOut", "500") + key("Eth_Conn_Device_Name", "Boiler room"));
    p.variables(kVariable);
    p.rules(kReadRow, kWriteRow);
}

// The name feeds SCOPED_TRACE. The change is applied to the second project only. The expected list
// must match in full and in order.
struct DocumentCase {
    const char* name;
    std::function<void(const test::TempProject&)> change;
    std::vector<Difference> expected;
};

}  // namespace

// Each case builds two equal projects, changes the second, and expects exactly the listed
// differences. A ParGen key has an empty row label. Document rows are labelled by list name and a
// count that starts at 1.
TEST(ProjectDiff, DocumentsRowByRowFieldByField) {
    const DocumentCase cases[] = {
        {"nothing changed", [](const test::TempProject&) {}, {}},
        {"a key",
         [](const test::TempProject& p) {
             p.par_gen(key("Modbus_TCP_Master_TimeOut", "700") + key("Eth_Conn_Device_Name", "Boiler room"));
         },
         {{"ParGen.xml", "", "Modbus_TCP_Master_TimeOut", "500", "700"}}},
        {"a variable's name and mnemonic",
         [](const test::TempProject& p) {
             // Changing two attributes of one row gives two entries, Name before Mnemonic, as the
             // expected list orders them.
             p.variables(with_attr(with_attr(kVariable, "Name", "Pressure"), "Mnemonic", ""));
         },
         {{"OPC_UA_Server.xml", "OPC_UA_Server_Variables row 1", "Name", "Temperature", "Pressure"},
          {"OPC_UA_Server.xml", "OPC_UA_Server_Variables row 1", "Mnemonic", "t1", ""}}},
        {"a rule switched off",
         [](const test::TempProject& p) { p.rules(with_attr(kReadRow, "Enable", "N"), kWriteRow); },
         {{"ModbusTCPM_SetAccess.xml", "Modbus_Read row 1", "Enable", "Y", "N"}}},
    };
    // Fresh TempProjects for every case, so no case sees files written by another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProject a, b;
        base_project(a);
        base_project(b);
        c.change(b);
        // The first folder is the old side and the second the new one, which decides old_value and
        // new_value.
        auto d = compare_projects(a.dir(), b.dir());
        ASSERT_TRUE(d.ok()) << d.message();
        EXPECT_EQ(*d, c.expected);
    }
}

TEST(ProjectDiff, AddedRowsAndMissingDocumentsShowAsAbsent) {
    test::TempProject a, b;
    base_project(a);
    base_project(b);
    // The second write row is a copy of the first with Address changed, so the second project has
    // two write rows.
    b.rules(kReadRow, kWriteRow + with_attr(kWriteRow, "Address", "41"));
    fs::remove(b.dir() / "OPC_UA_Server.xml");
    auto d = compare_projects(a.dir(), b.dir());
    ASSERT_TRUE(d.ok()) << d.message();
    // The variable document: its presence and each field of its one row.
    EXPECT_EQ(d->at(0), (Difference{"OPC_UA_Server.xml", "", "(document)", "present", kAbsent}));
    EXPECT_EQ(d->at(1),
              (Difference{"OPC_UA_Server.xml", "OPC_UA_Server_Variables row 1", "Enable", "Y", kAbsent}));
    // The added write rule comes after, every field from absent.
    const auto added = std::count_if(d->begin(), d->end(), [](const Difference& x) {
        return x.row == "Modbus_Write row 2" && x.old_value == kAbsent;
    });
    EXPECT_EQ(added, 16);
    // 1 entry for the removed document, 7 for the attributes of kVariable (Enable, Type, Position,
    // Length, Name, ReadWrite, Mnemonic), and the 16 counted above for the added write row.
    EXPECT_EQ(d->size(), 1u + 7u + 16u);
}

// compare_images decodes both banks into named fields and compares those, not raw bytes, except
// for the consistency entry checked below.
TEST(ProjectDiff, ImagesFieldByFieldThroughTheDecoder) {
    test::TempProject a, b;
    base_project(a);
    base_project(b);
    b.par_gen(key("Modbus_TCP_Master_TimeOut", "700") + key("Eth_Conn_Device_Name", "Boiler room"));
    b.rules(with_attr(kReadRow, "NPoint", "12"), kWriteRow);
    auto ia = Build_Images(a.dir());
    auto ib = Build_Images(b.dir());
    ASSERT_TRUE(ia.ok() && ib.ok());

    auto d1 = compare_images(ia->bank1, ib->bank1, "bank1.bin");
    ASSERT_TRUE(d1.ok());
    // Changing only the timeout in bank1 gives two entries: the key itself and the Checksum field,
    // whose value changes with it.
    ASSERT_EQ(d1->size(), 2u);
    EXPECT_EQ(d1->at(0), (Difference{"bank1.bin", "", "Modbus_TCP_Master_TimeOut", "500", "700"}));
    EXPECT_EQ(d1->at(1).field, "Checksum");

    auto d2 = compare_images(ia->bank2, ib->bank2, "bank2.bin");
    ASSERT_TRUE(d2.ok());
    // Image rows are labelled "rule 0", counting from 0, unlike document rows. NPoint 10 to 12
    // also moves Byte_Count from 20 to 24, since holding registers take 2 bytes each.
    EXPECT_EQ(*d2, (std::vector<Difference>{{"bank2.bin", "rule 0", "NPoint", "10", "12"},
                                            {"bank2.bin", "rule 0", "Byte_Count", "20", "24"}}));

    // A byte no field holds still shows: equal fields never hide a changed image.
    auto changed = ia->bank2;
    // Offset 0x16 lies in the reserved pair at bytes 0x16 and 0x17 of the first 32-byte entry.
    // Every decoded field stays equal, so the change shows only as one "consistent" entry going
    // from yes to no.
    changed[0x16] = 1;  // a reserved byte of rule 0
    auto d3 = compare_images(ia->bank2, changed, "bank2.bin");
    ASSERT_TRUE(d3.ok());
    EXPECT_EQ(*d3, (std::vector<Difference>{{"bank2.bin", "", "consistent", "yes", "no"}}));
    auto tail = ia->bank1;
    // Raising the byte at 0x7FC moves the stored checksum along with the changed byte. Only the
    // presence of differences is asserted, not which fields they are.
    tail[0x7F0] = 1;  // outside every field, inside the checksum: the checksum changes too
    tail[0x7FC] = static_cast<std::uint8_t>(tail[0x7FC] + 1);
    auto d4 = compare_images(ia->bank1, tail, "bank1.bin");
    ASSERT_TRUE(d4.ok());
    ASSERT_FALSE(d4->empty());
    // An image compared with itself gives an empty list.
    EXPECT_TRUE(compare_images(ia->bank1, ia->bank1, "bank1.bin")->empty());

    // A parameter image against a table image is an error, not a list of differences.
    EXPECT_FALSE(compare_images(ia->bank1, ia->bank2, "x").ok()) << "two kinds of image are not compared";
}

TEST(ProjectDiff, TextAndJsonForms) {
    const std::vector<Difference> d = {
        {"ParGen.xml", "", "Modbus_TCP_Master_TimeOut", "500", "700"},
        {"ModbusTCPM_SetAccess.xml", "Modbus_Write row 2", "Address", kAbsent, "4\x01"}};
    EXPECT_EQ(differences_text(d),
              "ParGen.xml: Modbus_TCP_Master_TimeOut: \"500\" -> \"700\"\n"
              "ModbusTCPM_SetAccess.xml: Modbus_Write row 2: Address: (absent) -> \"4\\x01\"\n"
              "2 difference(s)\n");
    EXPECT_EQ(
        differences_json(d),
        "{\"same\": false, \"differences\": [\n"
        "  {\"document\": \"ParGen.xml\", \"row\": \"\", \"field\": \"Modbus_TCP_Master_TimeOut\", \"old\": "
        "\"500\", \"new\": \"700\"},\n"
        "  {\"document\": \"ModbusTCPM_SetAccess.xml\", \"row\": \"Modbus_Write row 2\", \"field\": "
        "\"Address\", "
        "\"old\": null, \"new\": \"4\\u0001\"}\n"
        "]}\n");
    EXPECT_EQ(differences_text({}), "no differences\n");
    EXPECT_EQ(differences_json({}), "{\"same\": true, \"differences\": []}\n");
}

TEST(ProjectDiff, CommandExitCodes) {
    test::TempProject a, b;
    base_project(a);
    base_project(b);
    // Runs the "diff" verb with captured streams and returns its exit code. Output is copied out
    // only when a string is given.
    auto run = [](std::vector<std::string> args, std::string* out = nullptr) {
        std::ostringstream o, e;
        cli::Context c{std::move(args), o, e, {}};
        const int code = cli::run_verb("diff", c);
        if (out) *out = o.str();
        return code;
    };
    const std::string A = a.dir().string(), B = b.dir().string();
    // Exit code 0 means no differences, 1 means differences were found, and 2 means the input
    // cannot be compared.
    EXPECT_EQ(run({A, B}), 0);
    // This ParGen document holds only the timeout key, changed to 700, so the device name key is
    // gone as well.
    b.par_gen(key("Modbus_TCP_Master_TimeOut", "700"));
    std::string out;
    EXPECT_EQ(run({A, B, "--json"}, &out), 1);
    EXPECT_NE(out.find("\"same\": false"), std::string::npos);
    ASSERT_TRUE(Save_Images(a.bin(), *Build_Images(a.dir())).ok());
    ASSERT_TRUE(Save_Images(b.bin(), *Build_Images(b.dir())).ok());
    // Both bank2 images come from identical variables and rules, so they compare equal.
    EXPECT_EQ(run({(a.bin() / "bank2.bin").string(), (b.bin() / "bank2.bin").string()}), 0);
    EXPECT_EQ(run({(a.bin() / "bank1.bin").string(), (b.bin() / "bank1.bin").string()}, &out), 1);
    EXPECT_NE(out.find("bank1.bin: Modbus_TCP_Master_TimeOut"), std::string::npos) << out;
    // Unusable: a folder against a file, two kinds of image, a missing path, wrong arguments.
    EXPECT_EQ(run({A, (b.bin() / "bank1.bin").string()}), 2);
    EXPECT_EQ(run({(a.bin() / "bank1.bin").string(), (b.bin() / "bank2.bin").string()}), 2);
    EXPECT_EQ(run({A, (b.dir() / "nothing").string()}), 2);
    EXPECT_EQ(run({A}), 2);
    EXPECT_EQ(run({A, B, "--yaml"}), 2);
    // Two folders are still unusable when one document is not well-formed XML.
    b.write("ParGen.xml", "<Par_Gen><oops></Par_Gen>");
    EXPECT_EQ(run({A, B}), 2);
}

TEST(ProjectFromImages, DocumentsBuildTheSameImagesAndOnlyWhatIsNotCarriedDiffers) {
    test::TempProject original, pulled;
    // The project covers a non-ASCII device name, DNS keys, an NTP server and poll time, three
    // variables (one of them disabled), and two read rules (one with its own Index_Topic and
    // Swap).
    original.par_gen(key("Modbus_TCP_Master_TimeOut", "500") +
                     key("Eth_Conn_Device_Name", "Kessel \xC3\xA4") + key("Eth_Conn_Enable_DNS", "1") +
                     key("Eth_Conn_Primary_DNS1", "9") + key("OPC_UA_Server_EN_GAT", "1") +
                     key("NTP_Server_URL", "pool.ntp.org") + key("NTP_Poll_Time", "60"));
    original.variables(kVariable +
                       with_attr(with_attr(kVariable, "Name", "Flow"), "ReadWrite", "Read/Write") +
                       with_attr(kVariable, "Enable", "N"));
    original.rules(kReadRow + with_attr(with_attr(kReadRow, "Index_Topic", "2"), "Swap", "Y"), kWriteRow);
    // The editor writes every key; a project saved by it is the fair comparison.
    auto record = read_pargen_file(original.dir() / "ParGen.xml");
    ASSERT_TRUE(record.ok());
    ASSERT_TRUE(write_pargen_file(original.dir() / "ParGen.xml", *record).ok());
    auto images = Build_Images(original.dir());
    ASSERT_TRUE(images.ok()) << images.message();

    // The function writes documents and images into the pulled folder. identical and an empty
    // not_rebuilt mean the documents rebuild both banks exactly.
    auto rebuilt = write_project_from_images(pulled.dir(), images->bank1, images->bank2);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.message();
    EXPECT_TRUE(rebuilt->identical);
    EXPECT_TRUE(rebuilt->not_rebuilt.empty()) << rebuilt->not_rebuilt.front();
    // The bank2 file saved under the pulled folder is byte-equal to the built image.
    EXPECT_EQ(test::file_bytes(pulled.bin() / "bank2.bin"), images->bank2);
    // Building again from the pulled documents must reproduce both banks, which closes the round
    // trip.
    auto again = Build_Images(pulled.dir());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->bank1, images->bank1);
    EXPECT_EQ(again->bank2, images->bank2);

    // Only mnemonics and the disabled variable (the last row) differ.
    auto d = compare_projects(original.dir(), pulled.dir());
    ASSERT_TRUE(d.ok());
    for (const Difference& x : *d) {
        // Mnemonics are not in the images, so the pulled documents give them empty.
        const bool mnemonic = x.field == "Mnemonic" && x.new_value.empty();
        // A disabled variable has no entry in the image, so its row is absent from the pulled
        // document.
        const bool disabled_row = x.row == "OPC_UA_Server_Variables row 3" && x.new_value == kAbsent;
        EXPECT_TRUE(mnemonic || disabled_row) << differences_text({x});
    }
    // The loop would also pass on an empty list. This confirms the expected differences really
    // appear.
    EXPECT_FALSE(d->empty());
}

TEST(ProjectFromImages, WhatTheDocumentsCannotGiveBackIsSaid) {
    test::TempProject original, pulled, empty, pulled_empty;
    base_project(original);
    auto images = Build_Images(original.dir());
    ASSERT_TRUE(images.ok());
    auto bank1 = images->bank1;
    // Sets the Wi-Fi DHCP bit, which no document value can turn on.
    bank1[pargen::kDhcpOffset] |= pargen::kDhcpWiFiBit;  // no document sets it on
    std::uint32_t sum = 0;
    // The checksum is recomputed as the sum of every byte before kChecksumOffset and stored low
    // byte first in 4 bytes, so the bit is the only change from the built image.
    for (std::size_t i = 0; i < pargen::kChecksumOffset; ++i) sum += bank1[i];
    for (int i = 0; i < 4; ++i)
        bank1[pargen::kChecksumOffset + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    // The result says the image is not identical and gives one not_rebuilt message naming Wi-Fi.
    auto rebuilt = write_project_from_images(pulled.dir(), bank1, images->bank2);
    ASSERT_TRUE(rebuilt.ok());
    EXPECT_FALSE(rebuilt->identical);
    ASSERT_EQ(rebuilt->not_rebuilt.size(), 1u);
    EXPECT_NE(rebuilt->not_rebuilt[0].find("Wi-Fi"), std::string::npos);

    // A project with no documents at all gives back no documents.
    auto bare = Build_Images(empty.dir());
    ASSERT_TRUE(bare.ok());
    auto r2 = write_project_from_images(pulled_empty.dir(), bare->bank1, bare->bank2);
    ASSERT_TRUE(r2.ok());
    EXPECT_TRUE(r2->identical);
    EXPECT_FALSE(fs::exists(pulled_empty.dir() / "ParGen.xml"));
    EXPECT_FALSE(fs::exists(pulled_empty.dir() / "OPC_UA_Server.xml"));
    EXPECT_FALSE(fs::exists(pulled_empty.dir() / "ModbusTCPM_SetAccess.xml"));
}

// When bank2 is read back from the device, it is padded with 0xFF up to kTableImageCapacity.
// table_image_length recovers the built length from the content, and memory that is entirely 0xFF
// gives nullopt.
TEST(ProjectFromImages, TableImageLengthComesFromTheImageItself) {
    test::TempProject p;
    base_project(p);
    auto images = Build_Images(p.dir());
    ASSERT_TRUE(images.ok());
    auto read = images->bank2;
    read.resize(kTableImageCapacity, 0xFF);  // erased memory behind the image
    EXPECT_EQ(table_image_length(read), images->bank2.size());
    EXPECT_EQ(table_image_length(std::vector<std::uint8_t>(kTableImageCapacity, 0xFF)), std::nullopt);
    test::TempProject none;
    auto bare = Build_Images(none.dir());
    // The bank2 of the empty project, padded the same way, also gives back its built length.
    auto bare_read = bare->bank2;
    bare_read.resize(kTableImageCapacity, 0xFF);
    EXPECT_EQ(table_image_length(bare_read), bare->bank2.size());
}

TEST(ProjectFromImages, MoreRulesOfOneKindThanADocumentListHoldsAreSaid) {
    test::TempProject original, pulled;
    std::string rows;
    // 600 enabled read rules and no write rules fit within the 1024 table entries, so the build
    // succeeds.
    for (int i = 0; i < 600; ++i) rows += kReadRow;
    original.rules(rows, "");
    auto images = Build_Images(original.dir());
    ASSERT_TRUE(images.ok()) << images.message();
    auto rebuilt = write_project_from_images(pulled.dir(), images->bank1, images->bank2);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.message();
    EXPECT_FALSE(rebuilt->identical);
    // Rebuilding reports a single not_rebuilt message, which names the 600 read rules, and the
    // result is not identical.
    ASSERT_EQ(rebuilt->not_rebuilt.size(), 1u);
    EXPECT_NE(rebuilt->not_rebuilt[0].find("600 read"), std::string::npos) << rebuilt->not_rebuilt[0];
    // What was written is a document its reader takes.
    EXPECT_TRUE(read_modbus_file(pulled.dir() / ModbusTCPM_SetAccess_File_Name).ok());
}
