// Earlier versions of the documents: kept at every save, bounded, listed, restored.
#include "params/document_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../image/image_test_support.h"
#include "common/bounded_read.h"
#include "image/project_diff.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {
// Returns the whole file as one string, so documents and their kept copies can be compared byte
// for byte.
std::string text_of(const fs::path& p) { return *read_file_bytes(p); }

// An otherwise default record that differs only in the time-out, so each distinct value gives a
// distinct document text and a save that really changes something.
ParGenRecord with_timeout(int ms) {
    ParGenRecord r;
    r.Modbus_TCP_Master_TimeOut = std::to_string(ms);
    return r;
}
}  // namespace

// The first save creates the file and the second is identical, so neither leaves a copy; only the
// changing saves that follow push the version they replace into the history.
TEST(DocumentHistory, EverySaveKeepsThePreviousVersionAndTheLastTwentyStay) {
    test::TempProject p;
    const fs::path doc = p.dir() / ParGen_File_Name;
    ASSERT_TRUE(write_pargen_file(doc, with_timeout(1000)).ok());
    EXPECT_TRUE(document_history(doc).empty()) << "a first save replaces nothing";
    ASSERT_TRUE(write_pargen_file(doc, with_timeout(1000)).ok());
    EXPECT_TRUE(document_history(doc).empty()) << "an unchanged save keeps no copy";
    // The 25 changing saves replace the versions 1000 through 1024, 25 in all; keeping the newest
    // History_Versions_Kept of them leaves 1024 down to 1005, which is twenty.
    for (int ms = 1001; ms <= 1025; ++ms) ASSERT_TRUE(write_pargen_file(doc, with_timeout(ms)).ok());
    const auto kept = document_history(doc);
    ASSERT_EQ(kept.size(), History_Versions_Kept);
    // Newest first: the version before the current 1025 is 1024; the oldest kept is 1005.
    EXPECT_EQ(read_pargen_file(kept.front().file)->Modbus_TCP_Master_TimeOut, "1024");
    EXPECT_EQ(read_pargen_file(kept.back().file)->Modbus_TCP_Master_TimeOut, "1005");
    // saved_at is a string (it is searched for " UTC"), so newest-first is checked by string
    // comparison, and equal stamps from saves in quick succession pass.
    for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_GE(kept[i - 1].saved_at, kept[i].saved_at);
    EXPECT_NE(kept.front().saved_at.find(" UTC"), std::string::npos);

    // The other documents' saves go through the history as well, each in its own list.
    const fs::path vars = p.dir() / OPC_UA_Server_File_Name;
    const fs::path rules = p.dir() / ModbusTCPM_SetAccess_File_Name;
    ASSERT_TRUE(
        write_opcua_file(vars, {OpcUaVariable{true, "Int16", "0", "1", "a", "Read Only", "", false}}).ok());
    ASSERT_TRUE(
        write_opcua_file(vars, {OpcUaVariable{true, "Int16", "0", "1", "b", "Read Only", "", false}}).ok());
    ModbusRules r;
    ASSERT_TRUE(write_modbus_file(rules, r).ok());
    r.Read.push_back(ModbusReadRule{});
    r.Read.back().IP_Address = "10.0.0.1";
    ASSERT_TRUE(write_modbus_file(rules, r).ok());
    // Each of the other documents had one changing save, so each list holds one copy, and their
    // saves leave the twenty ParGen copies untouched.
    EXPECT_EQ(document_history(vars).size(), 1u);
    EXPECT_EQ(document_history(rules).size(), 1u);
    EXPECT_EQ(document_history(doc).size(), History_Versions_Kept);
}

TEST(DocumentHistory, RestoreMakesAVersionCurrentAndKeepsTheOneItReplaces) {
    test::TempProject p;
    const fs::path doc = p.dir() / ParGen_File_Name;
    ASSERT_TRUE(write_pargen_file(doc, with_timeout(100)).ok());
    ASSERT_TRUE(write_pargen_file(doc, with_timeout(200)).ok());
    const std::string current = text_of(doc);
    auto kept = document_history(doc);
    // Two saves with different values leave exactly one kept copy: the version with 100.
    ASSERT_EQ(kept.size(), 1u);

    // The difference to the current one, through the one comparison.
    test::TempProject shown;
    // The kept copy is put alone into a second project folder, so compare_projects reports the
    // single field that differs from the current document, from 100 to 200.
    fs::copy_file(kept[0].file, shown.dir() / ParGen_File_Name);
    auto d = image::compare_projects(shown.dir(), p.dir());
    ASSERT_TRUE(d.ok());
    ASSERT_EQ(d->size(), 1u);
    EXPECT_EQ(d->at(0), (image::Difference{"ParGen.xml", "", "Modbus_TCP_Master_TimeOut", "100", "200"}));

    // Restoring makes the kept 100 version current; the replaced 200 version is kept first, so the
    // list grows from one to two and its newest entry holds the text read before the restore.
    ASSERT_TRUE(restore_version(doc, kept[0]).ok());
    EXPECT_EQ(read_pargen_file(doc)->Modbus_TCP_Master_TimeOut, "100");
    kept = document_history(doc);
    ASSERT_EQ(kept.size(), 2u) << "nothing is lost: the replaced one is kept, the restored one stays";
    EXPECT_EQ(text_of(kept.front().file), current);
}

TEST(DocumentHistory, TheHistoryFolderIsNoDocumentAndAFailureToKeepStopsTheSave) {
    test::TempProject p;
    const fs::path doc = p.dir() / ParGen_File_Name;
    ASSERT_TRUE(write_pargen_file(doc, with_timeout(100)).ok());
    ASSERT_TRUE(write_pargen_file(doc, with_timeout(200)).ok());
    // Readers look at the documents by name; the kept copies are beneath the hidden folder.
    EXPECT_TRUE(fs::is_directory(p.dir() / History_Folder_Name / ParGen_File_Name));
    EXPECT_EQ(read_pargen_file(doc)->Modbus_TCP_Master_TimeOut, "200");

    // A history folder that cannot be made (a file in its place): the document stays as it was.
    test::TempProject q;
    const fs::path doc2 = q.dir() / ParGen_File_Name;
    ASSERT_TRUE(write_pargen_file(doc2, with_timeout(100)).ok());
    // A plain file where the history folder should be makes keeping the previous version fail; the
    // save must then fail with a message saying so and leave the document's bytes as they were.
    std::ofstream(q.dir() / History_Folder_Name) << "in the way";
    const std::string before = text_of(doc2);
    const Status s = write_pargen_file(doc2, with_timeout(300));
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("could not be kept"), std::string::npos) << s.message();
    EXPECT_EQ(text_of(doc2), before);
}
