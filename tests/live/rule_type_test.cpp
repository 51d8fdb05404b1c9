// One Type spelling, one meaning: the data check, the image build, the image's
// reader, the data map and the Live Test's requests all read a rule's Type
// alike (blanks at both ends dropped, case ignored, inner blanks as listed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "i18n/string_table.h"
#include "image/image_compiler.h"
#include "image/image_decoder.h"
#include "live/live_poller.h"
#include "map/data_map.h"
#include "tables/modbus_check.h"
#include "tables/modbus_document.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

// A project folder holding only a rule document with one enabled rule.
class OneRuleProject {
public:
    OneRuleProject(bool write, const std::string& type, const std::string& npoint) {
        static int n = 0;
        dir_ = fs::temp_directory_path() / ("quorvel_rule_type_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(n++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string common = "<row Enable=\"Y\" IP_Address=\"127.0.0.1\" Port=\"502\" Slave_ID=\"1\" Type=\"" +
                                   type + "\" Address=\"0\" NPoint=\"" + npoint + "\" PollTime=\"1000\" ";
        const std::string row =
            common + (write ? "OnChange=\"N\" OnCMD=\"N\" MaxError=\"0\" Position=\"0\" Bit=\"0\" Swap=\"N\" "
                              "SwapWord=\"N\" Mnemonic=\"\"/>"
                            : "MaxError=\"0\" Position=\"0\" Bit=\"0\" Swap=\"N\" SwapWord=\"N\" "
                              "Index_Topic=\"-1\" Mnemonic=\"\"/>");
        std::ofstream(dir_ / ModbusTCPM_SetAccess_File_Name, std::ios::binary)
            << "<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read>" << (write ? "" : row)
            << "</Modbus_Read><Modbus_Write>" << (write ? row : "")
            << "</Modbus_Write></PROFINET_Master_to_Modbus_TCP_Master>";
    }
    ~OneRuleProject() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

TEST(RuleType, EveryReaderAgreesOnEachSpelling) {
    struct Case {
        bool write;
        const char* type;
        const char* npoint;
        std::uint8_t function_code;  // 0: names no kind of its list, refused everywhere
        bool bits;
    } cases[] = {
        {false, "Coil Status", "1", 1, true},
        {false, "Coil Status ", "1", 1, true},      // trailing blank
        {false, "  coil status", "1", 1, true},     // leading blanks, small letters
        {false, "INPUT STATUS", "1", 2, true},
        {false, "Holding Register ", "2", 3, false},
        {false, " input register", "2", 4, false},
        {false, "Coil  Status", "1", 0, false},     // doubled inner blank
        {false, "Register", "1", 0, false},
        {false, "", "1", 0, false},
        {true, "Coil Status ", "1", 5, true},
        {true, " coil status", "9", 15, true},
        {true, "HOLDING REGISTER ", "1", 6, false},
        {true, "holding  register", "2", 0, false},  // doubled inner blank
        {true, "Input Status", "1", 0, false},       // not a kind the write list holds
        {true, "Input Register", "1", 0, false},
    };
    StringTable texts;
    texts.build_defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.write ? "write " : "read ") + "\"" + c.type + "\"");
        const bool known = c.function_code != 0;
        OneRuleProject project(c.write, c.type, c.npoint);
        auto rules = read_modbus_file(project.dir() / ModbusTCPM_SetAccess_File_Name);
        ASSERT_TRUE(rules.ok()) << rules.message();

        // The data check refuses exactly the spellings that name no kind, at the Type.
        const auto failure = Controllo_dati(*rules);
        EXPECT_EQ(failure ? failure->entry : 0, known ? 0 : c.write ? 2353 : 2342);

        // The build writes the same function code, or refuses the rule; what it
        // writes, the image's reader calls consistent.
        auto images = image::Build_Images(project.dir());
        EXPECT_EQ(images.ok(), known);
        if (images.ok()) {
            EXPECT_EQ(images->bank2[image::rule::kFunctionCodeOffset], c.function_code);
            auto report = image::decode_tables(images->bank2);
            ASSERT_TRUE(report.ok());
            EXPECT_TRUE(report->problems.empty());
        } else {
            EXPECT_NE(images.message().find("attribute Type"), std::string::npos) << images.message();
        }

        // The data map places the rule as bits or registers, or not at all.
        auto map = map::map_project(project.dir());
        ASSERT_TRUE(map.ok());
        const map::Range* range =
            map->find({c.write ? map::OwnerKind::WriteRule : map::OwnerKind::ReadRule, 1});
        EXPECT_EQ(range != nullptr, known);
        if (range) {
            EXPECT_EQ(range->bits, c.bits);
        }

        // The Live Test sends the same function code, or never sends the rule.
        const live::LiveSetup setup = live::make_setup(*rules, {}, texts);
        const live::LiveRule& rule = c.write ? setup.write.at(0) : setup.read.at(0);
        EXPECT_EQ(rule.function_code, c.function_code);
        EXPECT_EQ(rule.problem.empty(), known) << rule.problem;
        if (known) {
            EXPECT_EQ(rule.bits(), c.bits);
        }
    }
}

TEST(RuleType, ImageReaderCallsAnEntryWithoutFunctionInconsistent) {
    OneRuleProject project(false, "Holding Register", "2");
    auto images = image::Build_Images(project.dir());
    ASSERT_TRUE(images.ok()) << images.message();
    for (std::uint8_t fc : {0, 7, 0x83}) {
        images->bank2[image::rule::kFunctionCodeOffset] = fc;
        auto report = image::decode_tables(images->bank2);
        ASSERT_TRUE(report.ok());
        ASSERT_EQ(report->problems.size(), 1u) << int(fc);
        EXPECT_NE(report->problems[0].find("Function code " + std::to_string(fc)), std::string::npos);
    }
}

}  // namespace
