// The translators' checker: each small language file below carries one mistake and must give
// exactly that finding, on its line; the files the program ships must lint clean.
#include "i18n/language_lint.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/cli.h"
#include "common/bounded_read.h"
#include "i18n/language_file.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

StringTable english() {
    StringTable t;
    t.build_defaults();
    return t;
}

// The English template's lines without the entries in `drop`, plus `extra` lines at the end;
// the extra lines start at the returned number.
struct Built {
    std::string bytes;
    int first_extra_line;
};

Built template_with(std::vector<int> drop, const std::vector<std::string>& extra, bool windows_1252 = false) {
    std::string text = language_template(english());
    text = text.substr(3);  // the BOM goes back on below, unless Windows-1252 is wanted
    std::string out = windows_1252 ? "" : "\xEF\xBB\xBF";
    int lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        bool dropped = false;
        for (int n : drop)
            if (line.rfind("STR" + std::to_string(n) + " = ", 0) == 0) dropped = true;
        if (dropped) continue;
        if (windows_1252)  // the pilcrow is byte 0xB6 there
            for (std::size_t p; (p = line.find("\xC2\xB6")) != std::string::npos;) line.replace(p, 2, "\xB6");
        out += line + "\n";
        ++lines;
    }
    for (const auto& e : extra) out += e + "\r\n";
    return {out, lines + 1};
}

std::vector<LintFinding> lint(const std::string& bytes) {
    auto r = lint_language_bytes(bytes, english());
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.message());
    return r.ok() ? *r : std::vector<LintFinding>{};
}

struct Case {
    const char* name;
    std::vector<int> drop;
    std::vector<std::string> extra;
    LintFinding::Kind kind;
    int extra_line;  // which extra line the finding is on (0-based), -1: no line
    int entry;       // -1: none
    const char* says;
    bool windows_1252 = false;
};

const Case kCases[] = {
    {"lowercase_str", {}, {"str12 = Information"}, LintFinding::Skipped, 0, -1, "capital letters \"STR\""},
    {"no_equals", {}, {"STR12 Information"}, LintFinding::Skipped, 0, -1, "no \"=\""},
    {"no_index", {}, {"STR5=Text"}, LintFinding::Skipped, 0, -1, "no index"},
    {"index_not_a_number", {}, {"STR1x2 = Text"}, LintFinding::Skipped, 0, -1, "\"1x2\" is not a whole number"},
    {"index_past_the_table", {}, {"STR4200 = Text"}, LintFinding::Skipped, 0, 4200, "outside 0 to 4199"},
    {"negative_index", {}, {"STR-1 = Text"}, LintFinding::Skipped, 0, -1, "outside 0 to 4199"},
    {"empty_text", {}, {"STR12 =   "}, LintFinding::Skipped, 0, -1, "no text"},
    {"only_a_note", {}, {"STR12 = /#/ to do"}, LintFinding::Skipped, 0, -1, "only a \"/#/\" note"},
    {"digit_before_equals", {}, {"STR1999=Text"}, LintFinding::Index, 0, 199, "sets STR199, not STR1999"},
    {"entry_left_out", {12}, {}, LintFinding::Missing, -1, 12, "English \"Information\""},
    {"placeholder_lost", {1428}, {"STR1428 = Eliminare la riga?"}, LintFinding::Placeholder, 0, 1428,
     "placeholders none where English has %d"},
    {"placeholder_changed", {1428}, {"STR1428 = Zeile %s l\xC3\xB6schen?"}, LintFinding::Placeholder, 0, 1428,
     "placeholders %s where English has %d"},
    {"placeholder_added", {1427}, {"STR1427 = Zeile %d: Position %d bis %d"}, LintFinding::Placeholder, 0, 1427,
     "%d %d %d where English has %d %d"},
    {"trailing_blank_lost", {9}, {"STR9 = Nessuna configurazione aperta"}, LintFinding::Blank, 0, 9,
     "trailing blank"},
    {"leading_blank_lost", {317}, {"STR317 = bis \xC2\xB6"}, LintFinding::Blank, 0, 317, "lost the leading blank"},
    {"set_twice", {}, {"STR12 = Informazioni"}, LintFinding::Duplicate, 0, 12, "first on line"},
    {"utf8_in_a_windows_1252_file", {14}, {"STR14 = Schlie\xC3\x9F" "en"}, LintFinding::Encoding, 0, -1,
     "reads it as Windows-1252 (\"STR14 = Schlie\xC3\x83\xC5\xB8" "en\")", true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LintCase : public ::testing::TestWithParam<Case> {};

TEST_P(LintCase, GivesExactlyItsFinding) {
    const Case& c = GetParam();
    const Built file = template_with(c.drop, c.extra, c.windows_1252);
    const auto found = lint(file.bytes);
    ASSERT_EQ(found.size(), 1u) << [&] {
        std::string all;
        for (const auto& f : found) all += format_finding("f", f) + "\n";
        return all;
    }();
    const LintFinding& f = found[0];
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.line, c.extra_line < 0 ? 0 : file.first_extra_line + c.extra_line);
    if (c.entry >= 0) {
        EXPECT_EQ(f.entry, c.entry);
    }
    EXPECT_NE(f.message.find(c.says), std::string::npos) << f.message;
}

INSTANTIATE_TEST_SUITE_P(OneMistakeEach, LintCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageLint, DuplicateNamesTheLineThatWins) {
    const auto found = lint("\xEF\xBB\xBFSTR12 = A\nSTR12 = B\nSTR12 = C\n");
    std::vector<std::string> dup;
    for (const auto& f : found)
        if (f.kind == LintFinding::Duplicate) dup.push_back(std::to_string(f.line) + ":" + f.message);
    ASSERT_EQ(dup.size(), 2u);
    EXPECT_NE(dup[1].find("3:STR12 is set again (first on line 2); this later line wins"), std::string::npos);
}

TEST(LanguageLint, CharacterWindows1252CannotHoldInAFileWithoutMark) {
    // Whether the loader reads a file without mark as UTF-8 or as Windows-1252, a
    // character outside Windows-1252 needs the mark to arrive: the line is reported.
    const auto found = lint("STR12 = \xE2\x89\xA5 10\r\n");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].kind, LintFinding::Encoding);
    EXPECT_EQ(found[0].line, 1);
    // With the mark the same text is fine.
    for (const auto& f : lint("\xEF\xBB\xBFSTR12 = \xE2\x89\xA5 10\r\n")) EXPECT_NE(f.kind, LintFinding::Encoding);
    // Windows-1252 bytes that are not UTF-8 are read as meant.
    for (const auto& f : lint("STR12 = Schlie\xDF" "en\r\n")) EXPECT_NE(f.kind, LintFinding::Encoding);
}

TEST(LanguageLint, NamesEachCharacterWindows1252CannotHold) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> named;  // the start of each encoding finding, in order
    } cases[] = {
        // The euro sign is in Windows-1252; a 3- and a 4-byte character are not.
        {"each by its bytes and code point",
         "STR12 = \xE2\x89\xA5 \xE2\x82\xAC \xF0\x9F\x98\x80",
         {"\"\xE2\x89\xA5\" (U+2265)", "\"\xF0\x9F\x98\x80\" (U+1F600)"}},
        // One byte that is not UTF-8 makes the whole line Windows-1252, read as meant.
        {"a line UTF-8 only in part", "STR12 = \xE2\x89\xA5 gro\xDF", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> named;
        for (const auto& f : lint(c.line + "\r\n"))
            if (f.kind == LintFinding::Encoding)
                named.push_back(f.message.substr(0, f.message.find(')') + 1));
        EXPECT_EQ(named, c.named) << c.name;
    }
}

TEST(LanguageLint, PlaceholdersAreReadLikePrintf) {
    EXPECT_EQ(placeholders_of("100%% of %d, %s and %i"), (std::vector<std::string>{"%d", "%s", "%i"}));
    EXPECT_TRUE(placeholders_of("50% done").empty());
    // Numbered ones may change places, the others may not.
    EXPECT_TRUE(same_placeholders("%1 and %2 overlap in %3", "in %3 si sovrappongono %2 e %1"));
    EXPECT_FALSE(same_placeholders("%1 and %2", "%1 e %1"));
    EXPECT_FALSE(same_placeholders("row %d of %s", "%s: riga %d"));
}

TEST(LanguageLint, UndecodableFileFails) {
    EXPECT_FALSE(lint_language_bytes("\xEF\xBB\xBFSTR12 = \xC3\x28\n", english()).ok());
}

// quorvel-cli language-lint: exit codes and the shipped files.
struct CliRun {
    int code;
    std::string out, err;
};

CliRun lint_cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    // No fit program beside this folder: the verb says so and lints the rest.
    cli::Context c{std::move(args), out, err, fs::temp_directory_path() / "no-such-folder"};
    const int code = cli::run_verb("language-lint", c);
    return {code, out.str(), err.str()};
}

fs::path temp_file(const std::string& name, const std::string& bytes) {
    const fs::path p = fs::temp_directory_path() / ("quorvel-lint-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

TEST(LanguageLintCli, ExitCodes) {
    const fs::path clean = temp_file("clean.lng", template_with({}, {}).bytes);
    const fs::path faulty = temp_file("faulty.lng", template_with({12}, {"STR9 = Nessuna"}).bytes);
    const fs::path broken = temp_file("broken.lng", "\xEF\xBB\xBFSTR12 = \xFF\n");

    CliRun r = lint_cli({clean.string()});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // Without the fit program beside it, the verb says the texts were not measured.
    EXPECT_NE(r.out.find("texts were not measured"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(clean.string() + ": clean"), std::string::npos) << r.out;

    r = lint_cli({faulty.string(), "--no-fit"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(faulty.string() + ": missing: STR12 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 findings (1 blank, 1 duplicate, 1 missing)"), std::string::npos) << r.out;

    EXPECT_EQ(lint_cli({broken.string()}).code, 2);
    EXPECT_EQ(lint_cli({(fs::temp_directory_path() / "no-such.lng").string()}).code, 2);
    EXPECT_EQ(lint_cli({}).code, 2);
    // Against a reference file: its texts are the ones compared.
    const fs::path ref = temp_file("ref.lng", "\xEF\xBB\xBFSTR12 = Info %d\n");
    r = lint_cli({clean.string(), "--against", ref.string(), "--no-fit"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("STR12 has placeholders none where English has %d"), std::string::npos) << r.out;
    for (const auto& p : {clean, faulty, broken, ref}) fs::remove(p);
}

// The shipped translations hold every entry of the product and nothing to report. Texts
// that later features add (2500 and up) fall back to English until they are translated,
// so a feature landing with new texts is not held up by the translations.
TEST(LanguageLint, ShippedFilesAreClean) {
    std::vector<fs::path> files{QUORVEL_ENGLISH_LNG};
    for (const auto& e : fs::directory_iterator(QUORVEL_SHIPPED_LANGUAGES))
        if (e.path().extension() == ".lng") files.push_back(e.path());
    ASSERT_GE(files.size(), 3u);
    for (const auto& f : files) {
        const auto bytes = read_file_bytes(f);
        ASSERT_TRUE(bytes.ok()) << f;
        for (const auto& finding : lint(*bytes)) {
            if (finding.kind == LintFinding::Missing && finding.entry >= 2500) {
                std::cout << "note: " << format_finding(f.filename().string(), finding) << "\n";
                continue;
            }
            ADD_FAILURE() << format_finding(f.string(), finding);
        }
    }
}

}  // namespace
