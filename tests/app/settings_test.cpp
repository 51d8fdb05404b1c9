/*
 * Checks the settings round trip: parse_settings turns XML text into a WorkspaceSettings,
 * settings_to_xml writes one back, and write_settings and read_settings carry it through a file.
 * The cases fix when parsing falls back to defaults, field by field or for the whole document, and
 * which flag text counts as true. They also fix how line ends and entities survive a round trip,
 * and the exact element order that is written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/settings.h"
#include "common/atomic_file.h"

using namespace quorvel;

// Each case is one bad or partial input. A field whose group or child element is absent keeps its
// default, so an expected value differs from d only in the fields the XML actually sets. A
// document that is not well-formed, or that is empty, gives d as a whole, even when part of a
// group is present.
TEST(Settings, DefaultsPerGroup) {
    struct Case {
        const char* name;
        const char* xml;
        WorkspaceSettings expected;
    };
    WorkspaceSettings d;  // all defaults
    // An older file has no Double_Click_Auto_Size element, so that flag keeps its default while
    // the three flags given as 1 read true.
    WorkspaceSettings older = d;
    older.Project_Name = "P";
    older.Enable_Internet = older.Enable_Update = older.Enable_Jump_Field_Tables = true;
    // The root element's name is not checked: a root called Other still yields the language it
    // holds.
    WorkspaceSettings other_root = d;
    other_root.Language_Name = "Italiano";
    // A child element that is present but empty gives an empty string, not the default. This
    // differs from the lastipadd group with no child, or a lang child in place of language, which
    // leave the defaults.
    WorkspaceSettings empty_values = d;
    empty_values.Last_IP_Address = "";
    empty_values.Language_Name = "";
    // When the first node is a declaration, a processing instruction or a document type, the
    // language is not read even though it is present, so those rows expect d. Only "1" is true for
    // a flag: "true" and " 1" with a leading blank both leave the default.
    const Case cases[] = {
        {"not well-formed", "<Conf_Settings><lastproj>", d},
        {"empty text", "", d},
        {"older file without Double_Click_Auto_Size",
         "<Conf_Settings><lastproj><projectname>P</projectname></lastproj><lastinternet>"
         "<enable_internet>1</enable_internet><enable_update>1</enable_update>"
         "<enable_jump_field_tables>1</enable_jump_field_tables></lastinternet></Conf_Settings>",
         older},
        {"only \"1\" is true",
         "<Conf_Settings><lastinternet><enable_internet>true</enable_internet>"
         "<enable_update> 1</enable_update></lastinternet></Conf_Settings>",
         d},
        {"other root name", "<Other><lastlang><language>Italiano</language></lastlang></Other>", other_root},
        {"declaration is the first node",
         "<?xml version=\"1.0\"?><Conf_Settings><lastlang><language>Italiano</language></lastlang></Conf_Settings>",
         d},
        {"processing instruction is the first node",
         "<?xml-stylesheet href=\"a.xsl\"?><Conf_Settings><lastlang><language>Italiano</language></lastlang></Conf_Settings>",
         d},
        {"document type is the first node",
         "<!DOCTYPE Conf_Settings><Conf_Settings><lastlang><language>Italiano</language></lastlang></Conf_Settings>",
         d},
        {"group without its child",
         "<Conf_Settings><lastipadd/><lastlang><lang>x</lang></lastlang></Conf_Settings>", d},
        {"empty elements give empty values",
         "<Conf_Settings><lastipadd><ipaddress/></lastipadd><lastlang><language></language></lastlang></Conf_Settings>",
         empty_values},
    };
    // The case name goes into the failure message, so a mismatch names its input.
    for (const auto& c : cases) EXPECT_EQ(parse_settings(c.xml), c.expected) << c.name;
}

TEST(Settings, ValuesWithLineEndsReadBackAsWritten) {
    WorkspaceSettings s;
    // A bare \r, a \r\n and a bare \n must all come back unchanged after a write and a read.
    s.Project_Name = "a\rb\r\nc\n";
    s.Language_Name = "&#13;";
    EXPECT_EQ(parse_settings(settings_to_xml(s)), s);
    EXPECT_EQ(parse_settings("<C><lastlang><language>x&#13;y</language></lastlang></C>").Language_Name, "x\ry");
}

TEST(Settings, WrittenInTableOrderAndReadBack) {
    WorkspaceSettings s;
    s.Project_Name = "A & B <1>";
    s.Last_IP_Address = "10.0.0.1";
    s.Language_Name = "Deutsch";
    s.Enable_Update = true;
    s.Double_Click_Auto_Size = true;
    // The expected string shows &, < and > escaped, and every boolean written as 0 or 1, including
    // those left false.
    const std::string xml = settings_to_xml(s);
    EXPECT_EQ(xml,
              "<Conf_Settings><lastproj><projectname>A &amp; B &lt;1&gt;</projectname></lastproj>"
              "<lastipadd><ipaddress>10.0.0.1</ipaddress></lastipadd>"
              "<lastlang><language>Deutsch</language></lastlang>"
              "<lastinternet><enable_internet>0</enable_internet><enable_update>1</enable_update>"
              "<enable_jump_field_tables>0</enable_jump_field_tables>"
              "<Double_Click_Auto_Size>1</Double_Click_Auto_Size></lastinternet></Conf_Settings>");
    EXPECT_EQ(parse_settings(xml), s);

    // The process id in the file name keeps runs in parallel from sharing one file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("quorvel_settings_test_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(write_settings(file, s).ok());
    EXPECT_EQ(read_settings(file), s);
    std::filesystem::remove(file);
    // A path that does not exist reads back as a default-constructed WorkspaceSettings rather than
    // failing.
    EXPECT_EQ(read_settings(file), WorkspaceSettings{});  // missing file: defaults
}
