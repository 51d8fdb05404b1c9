#include <gtest/gtest.h>

#include <sstream>

#include "app/cli.h"
#include "common/bounded_read.h"
#include "i18n/language_file.h"

using namespace quorvel;

namespace {

StringTable defaults() {
    StringTable t;
    t.build_defaults();
    return t;
}

// Loads template bytes the way a language file is loaded, over a table in
// which every entry reads "#", so entries the template misses stay visible.
StringTable load_over_marks(const std::string& bytes) {
    StringTable t;
    t.build_defaults();
    for (int n = 0; n < t.size(); ++n) t.set(n, "#");
    auto text = decode_language_bytes(bytes);
    EXPECT_TRUE(text.ok()) << text.message();
    if (text.ok()) apply_language_text(t, *text);
    return t;
}

void expect_round_trip(const StringTable& source, const std::string& bytes) {
    const StringTable loaded = load_over_marks(bytes);
    for (int n = 0; n < String_Table_Size; ++n) {
        if (source[n] == " ")
            EXPECT_EQ(loaded[n], "#") << "blank entry " << n << " must not be written";
        else
            EXPECT_EQ(loaded[n], source[n]) << "entry " << n;
    }
}

}  // namespace

TEST(LanguageTemplate, ReadsBackToTheDefaults) {
    const StringTable english = defaults();
    const std::string tpl = language_template(english);
    expect_round_trip(english, tpl);

    // Loaded as a file over the defaults it changes nothing at all.
    StringTable table = defaults();
    apply_language_text(table, *decode_language_bytes(tpl));
    for (int n = 0; n < String_Table_Size; ++n) ASSERT_EQ(table[n], english[n]) << "entry " << n;
}

TEST(LanguageTemplate, Layout) {
    const std::string tpl = language_template(defaults());
    ASSERT_EQ(tpl.substr(0, 3), "\xEF\xBB\xBF");  // the pilcrows need a Unicode file
    EXPECT_EQ(tpl[3], '#');
    EXPECT_NE(tpl.find("\r\nSTR0 = Begin\r\nSTR1 = Step 1\r\n"), std::string::npos);
    EXPECT_NE(tpl.find("\r\nSTR9 = \xC2\xB6None Configuration Opened \xC2\xB6\r\n"), std::string::npos);
    EXPECT_NE(tpl.find("\r\nSTR306 = \xC2\xB6 / \xC2\xB6\r\n"), std::string::npos);
    EXPECT_NE(tpl.find("\r\nSTR2401 = Swap Word\r\n"), std::string::npos);
    EXPECT_EQ(tpl.find("STR6 ="), std::string::npos);  // single-blank entries are left out
    EXPECT_EQ(tpl.substr(tpl.size() - 2), "\r\n");
}

// Texts a translated table may hold, and texts a line cannot carry.
TEST(LanguageTemplate, SpecialTexts) {
    StringTable table = defaults();
    table.set(1, "Caf\xC3\xA9 \xE2\x82\xAC");
    table.set(2, "");
    table.set(3, "\tTabbed");
    table.set(4, "a = b");
    table.set(5, "cut /#/ here");
    table.set(6, "x\xC2\xB6y");
    table.set(7, "two\nlines");
    const std::string tpl = language_template(table);
    EXPECT_NE(tpl.find("\r\n# STR5 is left out"), std::string::npos);
    EXPECT_NE(tpl.find("\r\n# STR6 is left out"), std::string::npos);
    EXPECT_NE(tpl.find("\r\n# STR7 is left out"), std::string::npos);

    const StringTable loaded = load_over_marks(tpl);
    EXPECT_EQ(loaded[1], table[1]);
    EXPECT_EQ(loaded[2], "");
    EXPECT_EQ(loaded[3], "\tTabbed");
    EXPECT_EQ(loaded[4], "a = b");
    for (int n : {5, 6, 7}) EXPECT_EQ(loaded[n], "#") << "entry " << n;
    EXPECT_EQ(loaded[12], "Information");
}

TEST(LanguageTemplate, CliVerb) {
    std::ostringstream out, err;
    cli::Context c{{}, out, err, {}};
    EXPECT_EQ(cli::run_verb("language-template", c), 0);
    EXPECT_EQ(out.str(), language_template(defaults()));
    EXPECT_EQ(err.str(), "");

    std::ostringstream out2, err2;
    cli::Context extra{{"English"}, out2, err2, {}};
    EXPECT_NE(cli::run_verb("language-template", extra), 0);
    EXPECT_EQ(out2.str(), "");
    EXPECT_NE(err2.str().find("usage"), std::string::npos);
}

// The build writes LANGUAGE/English.lng beside the programs from the same table.
TEST(LanguageTemplate, BuiltEnglishFile) {
    const auto bytes = read_file_bytes(QUORVEL_ENGLISH_LNG);
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    EXPECT_EQ(*bytes, language_template(defaults()));
}
