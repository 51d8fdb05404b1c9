/*
 * Tests how translators' language files are read. decode_language_bytes turns a file's bytes into
 * UTF-8 whatever its mark, and apply_language_text parses each STR<index> = <text> line into a
 * StringTable. load_language_file reads, decodes and applies one path, while load_language takes
 * the chosen file, else English.lng, else the built-in texts. Most checks compare two tables with
 * changed_entries, so a line proves both that it set its entry and that it touched nothing else.
 * Each file-based test gets its own temporary folder from TempFolder.
 */
#include "i18n/language_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/atomic_file.h"

using namespace quorvel;
using namespace std::string_literals;  // byte strings below hold NUL bytes
namespace fs = std::filesystem;

namespace {

// The pilcrow as UTF-8 bytes; in a language file it fences a text so that leading and trailing
// blanks survive trimming.
const std::string kPilcrow = "\xC2\xB6";

// A table in which every entry reads "old", so any change a line makes shows.
StringTable marked_table() {
    StringTable t;
    t.build_defaults();
    // Setting every entry to the same marker makes any write visible, even one that writes a
    // default text back.
    for (int n = 0; n < t.size(); ++n) t.set(n, "old");
    return t;
}

StringTable defaults() {
    StringTable t;
    t.build_defaults();
    return t;
}

// Indices whose text differs between the two tables.
std::vector<int> changed_entries(const StringTable& a, const StringTable& b) {
    std::vector<int> changed;
    for (int n = 0; n < String_Table_Size; ++n)
        if (a[n] != b[n]) changed.push_back(n);
    return changed;
}

// UTF-16 bytes of an ASCII/Latin-1 text or of explicit code units.
std::string utf16(std::u16string_view units, bool big_endian) {
    // Starts with the UTF-16 byte-order mark for the chosen order, then writes each code unit as
    // two bytes.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
        // Splits a unit into high and low byte: u'A' (0x0041) gives hi 0x00 and lo 0x41, written
        // as 41 00 little-endian and 00 41 big-endian.
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep the folders of different tests and of separate runs
        // apart.
        dir_ = fs::temp_directory_path() /
               ("quorvel-i18n-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        // EXPECT rather than ASSERT because this helper returns a value; a failed write is
        // recorded and the path is still returned.
        EXPECT_TRUE(write_file_atomic(p, bytes).ok());
        return p;
    }
    fs::path dir_;
};

}  // namespace

// One line at a time against a table where every entry is "old": the line
// changes exactly the expected entry, or nothing (expect_index -1).
TEST(LanguageLine, Rules) {
    struct Case {
        std::string line;
        int expect_index;
        std::string expect_text;
    };
    const Case cases[] = {
        {"STR12 = Information", 12, "Information"},
        {"   STR  12   =    Information   ", 12, "Information"},
        {"\t STR12 = Information\t\x01", 12, "Information"},
        {"STR12\t= Information", 12, "Information"},
        // The one character in front of "=" never belongs to the index.
        {"STR12= Information", 1, "Information"},
        {"STR12=Information", 1, "Information"},
        {"STR5=Text", -1, ""},
        {"STR= Text", -1, ""},
        {"STR=Text", -1, ""},
        {"STR 1 2 = Text", -1, ""},
        {"str12 = Information", -1, ""},
        {"Str12 = Information", -1, ""},
        {"xSTR12 = Information", -1, ""},
        {"# STR12 = Information", -1, ""},
        {"STR12 Information", -1, ""},
        // Index bounds and numbers.
        {"STR0 = First", 0, "First"},
        {"STR4199 = Last", 4199, "Last"},
        {"STR4200 = Beyond", -1, ""},
        {"STR-1 = Negative", -1, ""},
        {"STRabc = Word", -1, ""},
        {"STR99999999999 = Huge", -1, ""},
        {"STR012 = Leading zero", 12, "Leading zero"},
        // The text: after the first "=", trimmed; further "=" belong to it.
        {"STR3 = a = b", 3, "a = b"},
        {"STR3 ==b", 3, "=b"},
        {"STR12 =", -1, ""},
        {"STR12 =    \t ", -1, ""},
        {"STR12 = Caf\xC3\xA9 \xE2\x82\xAC 10", 12, "Caf\xC3\xA9 \xE2\x82\xAC 10"},
        // Notes after "/#/".
        {"STR12 = Text /#/ translator's note", 12, "Text"},
        {"STR12 = Text/#/a/#/b", 12, "Text"},
        {"STR12 = /#/ only a note", -1, ""},
        {"STR12 =/#/", -1, ""},
        // Pilcrows keep blanks.
        {"STR9 = " + kPilcrow + "None Configuration Opened " + kPilcrow, 9, "None Configuration Opened "},
        {"STR12 = " + kPilcrow + " Text " + kPilcrow + "/#/ note", 12, " Text "},
        {"STR12 = " + kPilcrow + " Text " + kPilcrow + " /#/ note", 12, " Text "},
        {"STR12 = " + kPilcrow + kPilcrow, 12, ""},
        {"STR12 = " + kPilcrow, 12, ""},
        {"STR12 = " + kPilcrow + "abc", 12, "abc"},
        {"STR12 = ab" + kPilcrow + "cd" + kPilcrow, 12, "ab"},
        {"STR12 = " + kPilcrow + "a/#/b" + kPilcrow, 12, "a"},
    };
    for (const auto& c : cases) {
        StringTable table = marked_table();
        const StringTable before = table;
        // Each line runs against a fresh marked table, so no case sees changes made by an earlier
        // one.
        apply_language_text(table, c.line);
        const auto changed = changed_entries(before, table);
        if (c.expect_index < 0) {
            // The streamed message is evaluated only when the expectation fails, that is when
            // changed is non-empty, so front() has an element to read.
            EXPECT_TRUE(changed.empty()) << "line \"" << c.line << "\" changed entry " << changed.front();
            continue;
        }
        // ASSERT ends the whole test at the first case that changes no entry or several, because
        // front() and the checks below need exactly one.
        ASSERT_EQ(changed.size(), 1u) << "line \"" << c.line << "\"";
        EXPECT_EQ(changed.front(), c.expect_index) << "line \"" << c.line << "\"";
        EXPECT_EQ(table[c.expect_index], c.expect_text) << "line \"" << c.line << "\"";
    }
}

TEST(LanguageText, LineEndsAndOrder) {
    // The same three entries with CRLF, with bare LF and no final line end, with bare CR, and with
    // a mix that includes empty lines; each must give a, b, c and leave entry 4 alone.
    const char* texts[] = {
        "STR1 = a\r\nSTR2 = b\r\nSTR3 = c\r\n",
        "STR1 = a\nSTR2 = b\nSTR3 = c",
        "STR1 = a\rSTR2 = b\rSTR3 = c\r",
        "\r\n\nSTR1 = a\r\r\nSTR2 = b\n\rSTR3 = c",
    };
    for (const char* text : texts) {
        StringTable table = marked_table();
        apply_language_text(table, text);
        EXPECT_EQ(table[1], "a") << text;
        EXPECT_EQ(table[2], "b") << text;
        EXPECT_EQ(table[3], "c") << text;
        EXPECT_EQ(table[4], "old") << text;
    }
    StringTable table = marked_table();
    // The heading line between entries must neither stop the parse nor change anything; entry 8
    // after it still loads.
    apply_language_text(table, "STR7 = first\nheading line\nSTR7 = second\nSTR7 =\nSTR8 = kept");
    EXPECT_EQ(table[7], "second");  // a later line wins; an empty text changes nothing
    EXPECT_EQ(table[8], "kept");
}

TEST(LanguageDecode, Encodings) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string utf8;
    };
    // Without a mark, valid UTF-8 is kept as UTF-8, while a truncated sequence or a stray high
    // byte makes each byte map as Windows-1252. With a UTF-8 or UTF-16 mark, the mark is dropped
    // and the rest is decoded in that encoding.
    const Case cases[] = {
        {"no BOM, ASCII", "STR1 = a\r\n", "STR1 = a\r\n"},
        {"no BOM is Windows-1252", "\xE8\x80\xB6\x8A\x9F\xA0\xFF",
         "\xC3\xA8\xE2\x82\xAC\xC2\xB6\xC5\xA0\xC5\xB8\xC2\xA0\xC3\xBF"},
        {"undefined Windows-1252 bytes stay C1 controls", "\x81\x8D\x8F\x90\x9D",
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        // What Linux editors write: valid UTF-8 with a non-ASCII byte is UTF-8.
        {"no BOM, valid UTF-8", "STR1 = Gr\xC3\xB6\xC3\x9F""e \xE2\x82\xAC", "STR1 = Gr\xC3\xB6\xC3\x9F""e \xE2\x82\xAC"},
        {"no BOM, UTF-8 cut short is Windows-1252", "Gr\xC3", "Gr\xC3\x83"},
        {"no BOM, one stray high byte is Windows-1252", "Gr\xF6\xDF""e", "Gr\xC3\xB6\xC3\x9F""e"},
        {"UTF-8 BOM", "\xEF\xBB\xBFSTR1 = \xC3\xA8 \xF0\x9F\x98\x80", "STR1 = \xC3\xA8 \xF0\x9F\x98\x80"},
        {"UTF-8 BOM only", "\xEF\xBB\xBF", ""},
        {"UTF-16 LE", utf16(u"STR1 = \u00E8\u20AC\r\n", false), "STR1 = \xC3\xA8\xE2\x82\xAC\r\n"},
        {"UTF-16 BE", utf16(u"STR1 = \u00E8\u20AC\r\n", true), "STR1 = \xC3\xA8\xE2\x82\xAC\r\n"},
        {"UTF-16 LE surrogate pair", utf16(u"\U0001F600", false), "\xF0\x9F\x98\x80"},
        {"UTF-16 BE surrogate pair", utf16(u"\U0001F600", true), "\xF0\x9F\x98\x80"},
        {"UTF-16 BOM only", "\xFF\xFE", ""},
    };
    for (const auto& c : cases) {
        const auto r = decode_language_bytes(c.bytes);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message();
        EXPECT_EQ(*r, c.utf8) << c.name;
    }
}

TEST(LanguageDecode, Failures) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Each array ends with 0, so it converts to a u16string_view that stops there; the 0 itself is
    // not encoded.
    const char16_t lone_high[] = {u'A', 0xD83D, u'B', 0};
    const char16_t lone_low[] = {u'A', 0xDE00, 0};
    const char16_t high_at_end[] = {u'A', 0xD83D, 0};
    // Byte positions in the reasons count from the start of the file, mark included: three mark
    // bytes plus seven for "STR1 = " put the cut-short byte at 10.
    const Case cases[] = {
        {"UTF-8 truncated sequence", "\xEF\xBB\xBFSTR1 = \xC3", "invalid UTF-8 at byte 10"},
        {"UTF-8 stray continuation", "\xEF\xBB\xBF\x80", "invalid UTF-8 at byte 3"},
        {"UTF-8 overlong", "\xEF\xBB\xBF\xC0\xAF", "invalid UTF-8"},
        {"UTF-8 encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", "invalid UTF-8"},
        {"UTF-8 beyond U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", "invalid UTF-8"},
        {"Windows-1252 bytes after a UTF-8 BOM", "\xEF\xBB\xBFSTR1 = \xE8", "invalid UTF-8"},
        {"UTF-16 LE odd length",
         "\xFF\xFE"
         "A\x00"
         "B"s,
         "odd number of bytes"},
        {"UTF-16 BE odd length", "\xFE\xFF\x00"s, "odd number of bytes"},
        {"UTF-16 lone high surrogate", utf16(lone_high, false), "unpaired UTF-16 surrogate"},
        {"UTF-16 lone low surrogate", utf16(lone_low, true), "unpaired UTF-16 surrogate"},
        {"UTF-16 high surrogate at the end", utf16(high_at_end, false), "unpaired UTF-16 surrogate"},
    };
    for (const auto& c : cases) {
        const auto r = decode_language_bytes(c.bytes);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.message().find(c.reason), std::string::npos) << c.name << ": " << r.message();
    }
}

using LanguageFile = TempFolder;

// The same entries written in each encoding a translator's editor may save.
TEST_F(LanguageFile, LoadsEveryEncoding) {
    // The same content three ways: UTF-16 code units, UTF-8 with LF, and single Windows-1252 bytes
    // with bare CR. The first line is only a /#/ note and must set nothing.
    const std::u16string text16 =
        u"/#/ Italiano\r\nSTR12 = Informazioni\r\nSTR9 = \u00B6Nessuna configurazione aperta \u00B6\r\n"
        u"STR1 = Passo 1 \u00E8 \u20AC\r\n";
    const std::string utf8 =
        "/#/ Italiano\nSTR12 = Informazioni\nSTR9 = \xC2\xB6Nessuna configurazione aperta \xC2\xB6\n"
        "STR1 = Passo 1 \xC3\xA8 \xE2\x82\xAC\n";
    const std::string cp1252 =
        "/#/ Italiano\rSTR12 = Informazioni\rSTR9 = \xB6Nessuna configurazione aperta \xB6\r"
        "STR1 = Passo 1 \xE8 \x80\r";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf8.lng", "\xEF\xBB\xBF" + utf8},
        {"utf16le.lng", utf16(text16, false)},
        {"utf16be.lng", utf16(text16, true)},
        {"cp1252.lng", cp1252},
        {"utf8-no-bom.lng", utf8},  // the pilcrow rule must not cut inside a character
    };
    for (const auto& c : cases) {
        StringTable table = defaults();
        const Status s = load_language_file(table, write(c.name, c.bytes));
        ASSERT_TRUE(s.ok()) << c.name << ": " << s.message();
        EXPECT_EQ(table[12], "Informazioni") << c.name;
        EXPECT_EQ(table[9], "Nessuna configurazione aperta ") << c.name;
        EXPECT_EQ(table[1], "Passo 1 \xC3\xA8 \xE2\x82\xAC") << c.name;
        // Exactly three differences from the defaults show that the note line and the line ends
        // set no entry.
        EXPECT_EQ(changed_entries(defaults(), table).size(), 3u) << c.name;
    }
}

TEST_F(LanguageFile, UnreadableFileLeavesTableAndNamesFile) {
    StringTable table = defaults();
    // An earlier successful load is part of the state that a failed load must keep.
    apply_language_text(table, "STR12 = Loaded before");
    const StringTable before = table;

    // Nine bytes: a UTF-16 mark, three whole code units and one leftover byte, so decoding fails
    // on the odd length.
    const fs::path bad = write("Broken.lng",
                               "\xFF\xFE"
                               "S\x00T\x00R\x00"
                               "1"s);
    const Status s = load_language_file(table, bad);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find(bad.string()), std::string::npos) << s.message();
    EXPECT_NE(s.message().find("odd number of bytes"), std::string::npos) << s.message();
    // load_language_file applies nothing when decoding fails, and it does not reset to the
    // defaults either, so the earlier entry 12 stays.
    EXPECT_TRUE(changed_entries(before, table).empty());

    const fs::path missing = dir_ / "Missing.lng";
    // A missing path is an error here too, with the path in the message; falling back to English
    // happens only in load_language.
    const Status m = load_language_file(table, missing);
    ASSERT_FALSE(m.ok());
    EXPECT_NE(m.message().find(missing.string()), std::string::npos) << m.message();
    EXPECT_TRUE(changed_entries(before, table).empty());
}

using LoadLanguage = TempFolder;

TEST_F(LoadLanguage, ChosenFileThenEnglishThenBuiltIn) {
    StringTable table;
    std::string name = "Italiano";

    // No folder, no files: built-in English and the name falls back.
    ASSERT_TRUE(load_language(table, name, dir_ / "absent").ok());
    EXPECT_EQ(name, "English");
    EXPECT_TRUE(changed_entries(defaults(), table).empty());
    EXPECT_EQ(table.size(), String_Table_Size);

    write("Italiano.lng", "STR12 = Informazioni\r\nSTR13 = Opzioni\r\n");
    name = "Italiano";
    ASSERT_TRUE(load_language(table, name, dir_).ok());
    EXPECT_EQ(name, "Italiano");
    EXPECT_EQ(table[12], "Informazioni");
    EXPECT_EQ(table[13], "Opzioni");

    // A file that sets only some entries: the rest are English again, not Italian.
    write("Partial.lng", "STR12 = Info\r\n");
    name = "Partial";
    ASSERT_TRUE(load_language(table, name, dir_).ok());
    EXPECT_EQ(table[12], "Info");
    EXPECT_EQ(table[13], "Options");
    EXPECT_EQ(changed_entries(defaults(), table), std::vector<int>{12});

    // Missing file with an English.lng present: that one is applied.
    write("English.lng", "STR13 = Settings\r\n");
    // A name that reaches outside the folder counts as missing too.
    fs::create_directories(dir_ / "sub");
    write("sub/Outside.lng", "STR12 = Outside\r\n");
    // No such file, an empty name, and a path into a subfolder with either separator: all four
    // give the English file and the name English.
    for (std::string missing : {"Deutsch", "", "sub/Outside", "sub\\Outside"}) {
        name = missing;
        ASSERT_TRUE(load_language(table, name, dir_).ok());
        EXPECT_EQ(name, "English");
        EXPECT_EQ(table[13], "Settings");
        // Only entry 13 differs, so English.lng was applied over the defaults and the Outside
        // entry 12 never arrived.
        EXPECT_EQ(changed_entries(defaults(), table), std::vector<int>{13});
    }

    // A folder named like a language file is not a language file.
    fs::create_directories(dir_ / "Folder.lng");
    name = "Folder";
    // A directory carrying the .lng name is passed over, the fallback runs, and the call still
    // succeeds.
    ASSERT_TRUE(load_language(table, name, dir_).ok());
    EXPECT_EQ(name, "English");
}

TEST_F(LoadLanguage, UndecodableFileKeepsDefaultsAndReportsIt) {
    write("Italiano.lng", "STR12 = Informazioni\r\n");
    StringTable table;
    std::string name = "Italiano";
    // A good load comes first, so the check below shows that a failed load also drops the Italian
    // entries.
    ASSERT_TRUE(load_language(table, name, dir_).ok());

    // After the UTF-8 mark the text holds a byte that is not valid UTF-8, so the decoder rejects
    // the file.
    const fs::path bad = write("Broken.lng", "\xEF\xBB\xBFSTR12 = Caf\xE9\r\n");
    name = "Broken";
    const Status s = load_language(table, name, dir_);
    // Unlike a missing file, a file that exists but does not decode is reported as an error, and
    // the name does not switch to English.
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find(bad.string()), std::string::npos) << s.message();
    EXPECT_EQ(name, "Broken");  // the file exists; only its content failed
    // The table is left at the defaults: the reset happens before the failed decode, and nothing
    // from the file is applied.
    EXPECT_TRUE(changed_entries(defaults(), table).empty());
}
