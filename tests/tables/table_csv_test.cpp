// CSV export and import of the tables: the reader and writer, round trips
// through quorvel-cli, a spreadsheet's file, and refused files that leave the
// document as it was.
#include "tables/table_csv.h"
#include "params/document_history.h"

#include <gtest/gtest.h>

#include "cli_run.h"
#include "document_test_support.h"
#include "i18n/string_table.h"
#include "largest_tables_csv.h"
#include "tables/csv.h"

using namespace quorvel;
namespace fs = std::filesystem;
using test::CliRun;
using test::run_cli;

namespace {

// The default English texts, built on first use and shared by every test that turns a problem into
// a message.
const StringTable& english() {
    static const StringTable t = [] {
        StringTable s;
        s.build_defaults();
        return s;
    }();
    return t;
}

// ---- reader and writer ----

TEST(Csv, WriterQuotesOnlyWhatNeedsIt) {
    std::string out;
    // With ',' as separator only "a,b", the quoted text and the line break need quotes. An inner
    // quote is doubled, the empty field is written as nothing, and ';' stays bare. Each record
    // ends in CRLF, even one whose field holds a lone LF.
    append_csv_record(out, {"plain", "a,b", "say \"hi\"", "two\nlines", "", "semi;colon"});
    EXPECT_EQ(out, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,semi;colon\r\n");
    out.clear();
    // With ';' as separator the roles swap: the semicolon field is quoted and "a,b" is not.
    append_csv_record(out, {"semi;colon", "a,b"}, ';');
    EXPECT_EQ(out, "\"semi;colon\";a,b\r\n");
}

TEST(Csv, ReaderTakesQuotingLineEndsAndSeparators) {
    struct Case {
        const char* name;
        std::string text;
        char separator;
        std::vector<std::vector<std::string>> rows;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"crlf", "a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"lf, no final break", "a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"bom and semicolons",
         "\xEF\xBB\xBF"
         "a;b\r\n\"x;y\";\"1,5\"\r\n",
         ';',
         {{"a", "b"}, {"x;y", "1,5"}},
         {1, 2}},
        {"a header comma in quotes does not decide",
         "\"a,b\";c;d\n1;2;3\n",
         ';',
         {{"a,b", "c", "d"}, {"1", "2", "3"}},
         {1, 2}},
        {"doubled quotes, empty fields",
         "a,b,c\n\"\"\"q\"\"\",,\n",
         ',',
         {{"a", "b", "c"}, {"\"q\"", "", ""}},
         {1, 2}},
        {"line break inside quotes",
         "a,b\n\"one\r\ntwo\",x\ny,z\n",
         ',',
         {{"a", "b"}, {"one\r\ntwo", "x"}, {"y", "z"}},
         {1, 2, 4}},
        {"blank lines at the end", "a\n1\n\n\r\n", ',', {{"a"}, {"1"}}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvParse p = parse_csv(c.text);
        // The streamed kind is evaluated only when the assertion fails, so p.error is read only on
        // that path.
        ASSERT_TRUE(p.document) << static_cast<int>(p.error->kind);
        EXPECT_EQ(p.document->separator, c.separator);
        ASSERT_EQ(p.document->records.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(p.document->records[i].fields, c.rows[i]);
            EXPECT_EQ(p.document->records[i].line, c.lines[i]);
        }
    }
}

TEST(Csv, ReaderNamesWhereTheTextIsBroken) {
    struct Case {
        std::string text;
        CsvSyntax kind;
        int line, column;
    };
    const Case cases[] = {
        {"a,b\n1,x\"y\n", CsvSyntax::QuoteInUnquotedField, 2, 2},
        {"a,b\n\"1\"x,2\n", CsvSyntax::TextAfterClosingQuote, 2, 1},
        {"a,b\n1,\"open\nstill open\n", CsvSyntax::UnclosedQuote, 2, 2},
        {"a,b\n1,2\n3,\xC3\x28\n", CsvSyntax::InvalidUtf8, 3, 2},
        {"a\n\xED\xA0\x80\n", CsvSyntax::InvalidUtf8, 2, 1},  // a surrogate
        {"a\n\xC0\xAF\n", CsvSyntax::InvalidUtf8, 2, 1},      // an overlong '/'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CsvParse p = parse_csv(c.text);
        ASSERT_TRUE(p.error);
        EXPECT_EQ(p.error->kind, c.kind);
        EXPECT_EQ(p.error->line, c.line);
        EXPECT_EQ(p.error->column, c.column);
    }
}

// ---- round trips through the command line ----

class TableCsv : public ScratchFolder {};

// Exports each table, imports the file back, and finally compares both documents with their bytes
// from before. The read and write tables share one rules document.
TEST_F(TableCsv, LargestProjectRoundTripsByteIdentical) {
    const fs::path project = dir_ / "big";
    test::write_largest_csv_project(project);
    const std::string vars_before = bytes_of(project / OPC_UA_Server_File_Name);
    const std::string rules_before = bytes_of(project / ModbusTCPM_SetAccess_File_Name);

    for (const char* table : {"variables", "read", "write"}) {
        SCOPED_TRACE(table);
        const fs::path csv = dir_ / (std::string(table) + ".csv");
        const CliRun ex = run_cli("export", {project.string(), "--table", table, "--out", csv.string()});
        ASSERT_EQ(ex.code, 0) << ex.err;
        // Start from an empty table so the import must rebuild everything.
        if (std::string(table) == "variables") {
            ASSERT_TRUE(write_opcua_file(project / OPC_UA_Server_File_Name, {}).ok());
        }
        const CliRun im = run_cli("import", {project.string(), "--table", table, csv.string()});
        ASSERT_EQ(im.code, 0) << im.err;
    }
    EXPECT_EQ(bytes_of(project / OPC_UA_Server_File_Name), vars_before);
    EXPECT_EQ(bytes_of(project / ModbusTCPM_SetAccess_File_Name), rules_before);

    // Export to standard output gives the same text as the file.
    const CliRun out = run_cli("export", {project.string(), "--table", "read"});
    EXPECT_EQ(out.out, bytes_of(dir_ / "read.csv"));
    // 513 line breaks: the header's plus one per exported record, so 512 read rules.
    EXPECT_EQ(std::count(out.out.begin(), out.out.end(), '\n'), 513);
}

// Each import that changes a document keeps the one it replaces, byte for
// byte, and a kept version stays as it was when the document is replaced again.
TEST_F(TableCsv, ImportsKeepEveryReplacedVersionUnchanged) {
    const fs::path project = dir_ / "p";
    test::write_largest_csv_project(project);
    const fs::path rules = project / ModbusTCPM_SetAccess_File_Name;
    // versions[0] is the document before any import; each pass adds the one it produces, so after
    // three passes versions holds four.
    std::vector<std::string> versions{bytes_of(rules)};
    ModbusRules changed = test::largest_csv_rules();
    for (const char* poll : {"1500", "2500", "3500"}) {
        changed.Read[0].PollTime = poll;
        put("r.csv", read_rules_to_csv(changed.Read));
        const CliRun im = run_cli("import", {project.string(), "--table", "read", file("r.csv").string()});
        ASSERT_EQ(im.code, 0) << im.err;
        versions.push_back(bytes_of(rules));
        // Each poll time differs from the last, so every import really changes the document and
        // must keep a copy of the previous one.
        ASSERT_NE(versions.back(), versions[versions.size() - 2]) << poll;
    }
    // Three copies are kept, newest first: kept[0] must equal versions[2], the document before the
    // third import, and kept[2] the original versions[0].
    const auto kept = document_history(rules);
    ASSERT_EQ(kept.size(), 3u);
    // Newest first: each kept version is the document one import before.
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(bytes_of(kept[i].file), versions[2 - i]) << i;
    EXPECT_EQ(bytes_of(rules), versions[3]);
}

TEST_F(TableCsv, ExportNeverReplacesAProjectDocument) {
    const fs::path project = dir_ / "p";
    test::write_largest_csv_project(project);
    // The second path reaches the variable document through a "." component. A symlink, where one
    // can be made, reaches the rules document by another name. Export must treat all of them as
    // project documents.
    std::vector<fs::path> targets = {project / ModbusTCPM_SetAccess_File_Name,
                                     project / "." / OPC_UA_Server_File_Name};
    std::error_code no_links;  // Windows may refuse to make one
    fs::create_symlink(project / ModbusTCPM_SetAccess_File_Name, dir_ / "link.xml", no_links);
    if (!no_links) targets.push_back(dir_ / "link.xml");
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        const std::string before = bytes_of(target);
        const CliRun r = run_cli("export", {project.string(), "--table", "read", "--out", target.string()});
        // Exit code 1 with the message, and the target's bytes stay the same.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("is one of the project's documents"), std::string::npos) << r.err;
        EXPECT_EQ(bytes_of(target), before);
    }
}

TEST_F(TableCsv, AppendKeepsTheTableAndAddsTheFile) {
    const fs::path project = dir_ / "p";
    fs::create_directories(project);
    const std::string csv =
        "Enable,Type,Position,Length,Name,ReadWrite,Mnemonic\r\n"
        "Y,Int32,0,4,A_1,Read Only,\r\n";
    put("v.csv", csv);
    // The first import fills an empty project with one row.
    ASSERT_EQ(run_cli("import", {project.string(), "--table", "variables", file("v.csv").string()}).code, 0);
    // Appending the same file adds its row after the one present, although it repeats Position 0;
    // the summary counts the whole table.
    const CliRun r =
        run_cli("import", {project.string(), "--table", "variables", file("v.csv").string(), "--append"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(": 2 variables in the table"), std::string::npos) << r.out;
    auto vars = read_opcua_file(project / OPC_UA_Server_File_Name);
    ASSERT_TRUE(vars.ok());
    ASSERT_EQ(vars->size(), 2u);
    EXPECT_EQ((*vars)[1].Name, "A_1");
}

TEST(TableCsvImport, SpreadsheetFileImportsAsExpected) {
    // Written as a European spreadsheet saves it: BOM, ';', CRLF, quoted
    // fields with separators and quotes, flags as 1/0 and TRUE, names in
    // other letter case, columns in another order.
    const std::string bytes = *read_file_bytes(fs::path(QUORVEL_TEST_DATA) / "spreadsheet_read_rules.csv");
    // The sample must begin with a BOM so that the reader's BOM handling is exercised.
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    // An empty current table and no append, so the rows come from the file alone.
    const auto in = import_read_rules_csv(bytes, {}, false);
    // The message is built only when the assertion fails, so in.problem is read only on that path.
    ASSERT_TRUE(in.ok()) << csv_problem_message(english(), *in.problem);
    ASSERT_EQ(in.rows.size(), 3u);
    const ModbusReadRule& a = in.rows[0];
    // Flags written as 1/0 or TRUE come back as "Y" and "N". Mnemonic keeps the separator, comma
    // and quotes that were quoted in the file.
    EXPECT_EQ(a.Enable, "Y");
    EXPECT_EQ(a.IP_Address, "192.168.10.20");
    EXPECT_EQ(a.Type, "Holding Register");
    EXPECT_EQ(a.Swap, "N");
    EXPECT_EQ(a.SwapWord, "Y");
    EXPECT_EQ(a.Topic, "");
    EXPECT_EQ(a.Mnemonic, "Boiler 1; flow, \"main\"");
    EXPECT_EQ(in.rows[1].Type, "Coil Status");
    EXPECT_EQ(in.rows[1].Bit, "3");
    EXPECT_EQ(in.rows[1].Enable, "N");
    EXPECT_EQ(in.rows[2].Mnemonic,
              "Druck \xC3\xBC"
              "ber 2,5 bar");
}

// ---- refused files ----

std::string variables_header() { return "Enable,Type,Position,Length,Name,ReadWrite,Mnemonic\r\n"; }
// The fifteen read-rule column names as one header line ending in CRLF.
std::string read_header() {
    return "Enable,IP_Address,Port,Slave_ID,Type,Address,NPoint,PollTime,MaxError,Position,Bit,Swap,SwapWord,"
           "Index_Topic,Mnemonic\r\n";
}
// A valid, enabled read rule numbered i: Address is i, Position is i % 700, Index_Topic is -1 and
// Mnemonic is "R" plus i. For i = 701, Position is 1.
std::string read_row(int i, const std::string& npoint = "1") {
    return "Y,10.0.0.1,502,1,Holding Register," + std::to_string(i) + "," + npoint + ",1000,0," +
           std::to_string(i % 700) + ",0,N,N,-1,R" + std::to_string(i) + "\r\n";
}
std::string read_rows(int n, int bad_row = 0) {
    std::string s = read_header();
    for (int i = 1; i <= n; ++i) s += read_row(i, i == bad_row ? "126" : "1");
    return s;
}

// Each case runs import through the command line. It must exit with 1, print the refusal prefix
// followed by the expected text, and leave both documents untouched.
TEST_F(TableCsv, RefusedFilesNameLineAndColumnAndChangeNothing) {
    struct Case {
        const char* name;
        const char* table;
        std::string csv;
        bool append;
        const char* expected;  // the message after the refusal prefix
    };
    const std::string var_row = "Y,Int32,0,4,A,Read Only,\r\n";
    const Case cases[] = {
        {"wrong header", "variables", "Enable,Typ,Position,Length,Name,ReadWrite,Mnemonic\r\n" + var_row,
         false,
         "line 1, column 2 (Typ): \"Typ\" is not a column of this table; the columns are Enable, Type, "
         "Position, "
         "Length, Name, ReadWrite, Mnemonic"},
        {"missing column", "variables", "Enable,Type,Position,Length,Name,ReadWrite\r\n", false,
         "line 1, column 7 (Mnemonic): the header lacks the column \"Mnemonic\""},
        {"column twice", "variables", "Enable,Type,type\r\n", false,
         "line 1, column 3 (Type): the column \"Type\" is named twice"},
        {"short row", "variables", variables_header() + var_row + "Y,Int32,4,4,B\r\n", false,
         "line 3, column 6 (-): the row has 5 fields, the header names 7"},
        {"unknown type", "variables", variables_header() + var_row + "Y,Int33,4,4,B,Read Only,\r\n", false,
         "line 3, column 2 (Type): \"Int33\" is not one of the column's choices (Boolean ... ByteString)"},
        {"flag", "variables", variables_header() + "maybe,Int32,0,4,A,Read Only,\r\n", false,
         "line 2, column 1 (Enable): \"maybe\" is not a check-box value (Y/N, 1/0, true/false)"},
        {"empty key", "read", read_header() + read_row(1) + ",,,,,,,,,,,,,-1,\r\n", false,
         "line 3, column 2 (IP_Address): empty: a row without IP_Address would end the table here"},
        {"failing check on line 300", "read", read_rows(400, 299), false,
         "line 300, column 7 (NPoint): Error row 299!! [Modbus Read] NPoint must be between 1 and 125"},
        {"variable position", "variables", variables_header() + "Y,Int32,2000,4,A,Read Only,\r\n", false,
         "line 2, column 3 (Position): Error row 1!! Position Must be Between 0 and 2000"},
        {"too many rows", "read", read_rows(513), false,
         "line 514, column 1 (-): the file holds 513 rows, more than the 512 the table holds"},
        {"too many rows appended", "read", read_rows(2), true,
         "line 3, column 1 (-): the file holds 2 rows and the table 511 already, together more than the 512 "
         "it "
         "holds"},
        {"invalid UTF-8", "read",
         read_header() + read_row(1) + "Y,10.0.0.1,502,1,Holding Register,0,1,1000,0,0,0,N,N,-1,\xC3\x28\r\n",
         false, "line 3, column 15 (-): the text is not valid UTF-8"},
        {"topic", "read", read_header() + "Y,10.0.0.1,502,1,Holding Register,0,1,1000,0,0,0,N,N,none,x\r\n",
         false, "line 2, column 14 (Index_Topic): \"none\" is not a whole number"},
        {"empty file", "write", "", false,
         "the file is empty; its first line must name the columns Enable, IP_Address, Port, Slave_ID, Type, "
         "Address, NPoint, PollTime, OnChange, OnCMD, MaxError, Position, Bit, Swap, SwapWord, Mnemonic"},
    };
    const fs::path project = dir_ / "p";
    fs::create_directories(project);
    ModbusRules rules;
    // 511 unchecked rules, so one more row fits the 512-row table and two do not. Each has an
    // IP_Address, since an empty one would end the table at that row.
    for (int i = 0; i < 511; ++i) {
        ModbusReadRule r;
        r.IP_Address = "10.0.0.9";
        r.Enable = "N";
        rules.Read.push_back(r);
    }
    ASSERT_TRUE(write_modbus_file(project / ModbusTCPM_SetAccess_File_Name, rules).ok());
    ASSERT_TRUE(write_opcua_file(project / OPC_UA_Server_File_Name, {}).ok());
    const std::string vars_before = bytes_of(project / OPC_UA_Server_File_Name);
    const std::string rules_before = bytes_of(project / ModbusTCPM_SetAccess_File_Name);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing refuses the same way as appending would, except for the count.
        if (!c.append) {
            ModbusRules empty;
            ASSERT_TRUE(write_modbus_file(project / ModbusTCPM_SetAccess_File_Name, empty).ok());
        }
        // Taken after any emptying, so the comparison below is against the document this import
        // actually saw.
        const std::string before = bytes_of(project / ModbusTCPM_SetAccess_File_Name);
        const fs::path csv = put("in.csv", c.csv);
        std::vector<std::string> args{project.string(), "--table", c.table, csv.string()};
        if (c.append) args.push_back("--append");
        const CliRun r = run_cli("import", args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(std::string("CSV import refused, nothing was changed: ") + c.expected),
                  std::string::npos)
            << r.err;
        // Even read and write imports must leave the variable document alone.
        EXPECT_EQ(bytes_of(project / OPC_UA_Server_File_Name), vars_before);
        EXPECT_EQ(bytes_of(project / ModbusTCPM_SetAccess_File_Name), before);
        // Puts the 511 rules back so the next append case finds them.
        ASSERT_TRUE(write_modbus_file(project / ModbusTCPM_SetAccess_File_Name, rules).ok());
    }
    // After the last restore the rules document matches its first write byte for byte, so writing
    // the same rules gives the same bytes.
    EXPECT_EQ(bytes_of(project / ModbusTCPM_SetAccess_File_Name), rules_before);
}

TEST(TableCsvImport, AppendedFileMeetsAFailingRowOfTheTable) {
    std::vector<OpcUaVariable> current(1);
    current[0].Type = "Int32";
    // Row 1 keeps its default Enable and has Position 5000. The check skips unchecked rows, so its
    // failure shows that default is checked; the appended file itself is valid.
    current[0].Position = "5000";
    const auto in = import_variables_csv(variables_header() + "Y,Int32,0,4,A,Read Only,\r\n", current, true);
    ASSERT_FALSE(in.ok());
    EXPECT_EQ(csv_problem_message(english(), *in.problem),
              "CSV import refused, nothing was changed: row 1, already in the table: Error row 1!! Position "
              "Must be "
              "Between 0 and 2000");
    // A refused import returns no rows at all.
    EXPECT_TRUE(in.rows.empty());
}

TEST(TableCsvImport, VariableRowsFollowTheTypeRule) {
    // An empty Length or R/W takes what choosing the type gives; a given one stays.
    const auto in = import_variables_csv(
        variables_header() + "1,int32,0,,A,,\r\n" + "false,String,8,32,B,read only,x\r\n", {}, false);
    ASSERT_TRUE(in.ok()) << csv_problem_message(english(), *in.problem);
    ASSERT_EQ(in.rows.size(), 2u);
    // On import "int32" is matched regardless of case and stored as "Int32". The flags "1" and
    // "false" read as checked and unchecked.
    EXPECT_EQ(in.rows[0].Type, "Int32");
    EXPECT_EQ(in.rows[0].Length, "4");
    EXPECT_TRUE(in.rows[0].Length_Read_Only);
    EXPECT_EQ(in.rows[0].ReadWrite, "Read/Write");
    EXPECT_FALSE(in.rows[1].Enable);
    // The String row keeps its given Length 32, still editable, and "read only" is stored as "Read
    // Only".
    EXPECT_EQ(in.rows[1].Length, "32");
    EXPECT_FALSE(in.rows[1].Length_Read_Only);
    EXPECT_EQ(in.rows[1].ReadWrite, "Read Only");
}

TEST_F(TableCsv, ImportWritesOnlyWhenTheWholeProjectPasses) {
    const fs::path project = dir_ / "p";
    fs::create_directories(project);
    // The saved variable list already fails its check: a rule import is refused.
    ASSERT_TRUE(
        quorvel::write_file_atomic(project / OPC_UA_Server_File_Name,
                                   "<OPC_UA_Server><OPC_UA_Server_Variables><row Enable=\"Y\" Type=\"Int32\" "
                                   "Position=\"9999\"/></OPC_UA_Server_Variables></OPC_UA_Server>")
            .ok());
    // The rules file is valid on its own. The refusal comes from checking the whole project, whose
    // variable row has Position 9999, and names that document.
    const fs::path csv = put("r.csv", read_rows(2));
    const CliRun r = run_cli("import", {project.string(), "--table", "read", csv.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("would not pass its check: OPC_UA_Server.xml: Error row 1"), std::string::npos)
        << r.err;
    // Refused before any write, so the rules document is never created.
    EXPECT_FALSE(fs::exists(project / ModbusTCPM_SetAccess_File_Name));
}

TEST_F(TableCsv, BadArgumentsShowUsage) {
    // Empty strings mark unused slots, and "PROJECT" becomes the scratch folder. The rows are an
    // unknown table, export without --table, import without a CSV file, and an unknown option.
    const char* const bad[][5] = {
        {"export", "--table", "other", "", ""},
        {"export", "PROJECT", "", "", ""},
        {"import", "PROJECT", "--table", "read", ""},
        {"import", "PROJECT", "--table", "read", "--force"},
    };
    for (const auto& row : bad) {
        std::vector<std::string> args;
        for (int i = 1; i < 5; ++i)
            if (*row[i]) args.push_back(std::string(row[i]) == "PROJECT" ? dir_.string() : row[i]);
        const CliRun r = run_cli(row[0], args);
        // Bad arguments exit with 2, unlike the 1 of a refused import, and print the command's
        // usage line.
        EXPECT_EQ(r.code, 2) << row[0];
        EXPECT_NE(r.err.find("usage: quorvel-cli " + std::string(row[0])), std::string::npos);
    }
}

}  // namespace

// ---- cells a spreadsheet would run, characters a document cannot hold ----

TEST(TableCsvGuard, FormulaCellsAreMarkedAndTheMarkComesOffExactly) {
    struct Case {
        const char* cell;
        const char* exported;
    };
    // A cell starting with =, +, @, tab or CR gets a leading apostrophe. "-" does too unless the
    // cell reads as a number, so "-5" and "+2.5" stay. A cell already starting with an apostrophe
    // gets another only when the rest would be marked: "'=x" becomes "''=x", while "'plain" and
    // "'" stay.
    const Case cases[] = {
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"+1+1", "'+1+1"},
        {"-2-3", "'-2-3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"\rCR", "'\rCR"},
        {"'=x", "''=x"},   // an apostrophe of the cell's own stays
        {"''@", "'''@"},
        {"-5", "-5"},      // a plain number is no formula: as a spreadsheet reads it
        {"+2.5", "+2.5"},
        {"-", "'-"},
        {"'plain", "'plain"},
        {"'", "'"},
        {"plain=1", "plain=1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(csv_guard_formula(c.cell), c.exported);
        // Unguarding removes exactly one apostrophe, and only from text that guarding could
        // produce. "'''@" gives "''@", while "'plain" stays whole, so each pair goes both ways.
        EXPECT_EQ(csv_unguard_formula(c.exported), c.cell);
    }
}

TEST_F(TableCsv, HostileCellsRoundTripByteForByteAndExportNothingRunnable) {
    const fs::path project = dir_ / "p";
    fs::create_directories(project);
    std::vector<OpcUaVariable> vars(4);
    // Each name needs different export handling: a formula, one already starting with an
    // apostrophe, a plain negative number and an @ cell. The mnemonics start with + or a tab.
    const char* names[] = {"=cmd|' /C calc'!A0", "'=already", "-5", "@x"};
    for (std::size_t i = 0; i < vars.size(); ++i) {
        vars[i].Type = "Int16";
        VarSetLength(vars[i].Type, vars[i]);
        // Positions 0, 2, 4, 6 step by the Int16 length of 2.
        vars[i].Position = std::to_string(2 * i);
        vars[i].Name = names[i];
        vars[i].Mnemonic = i == 0 ? "+SUM(1)" : "\tm";
    }
    ASSERT_TRUE(write_opcua_file(project / OPC_UA_Server_File_Name, vars).ok());
    const std::string before = bytes_of(project / OPC_UA_Server_File_Name);
    const CliRun ex = run_cli("export", {project.string(), "--table", "variables", "--out", file("v.csv").string()});
    ASSERT_EQ(ex.code, 0) << ex.err;
    // No field of the file begins with a character that starts a formula.
    const CsvParse parsed = parse_csv(bytes_of(file("v.csv")));
    ASSERT_TRUE(parsed.document);
    for (const CsvRecord& r : parsed.document->records)
        for (const std::string& f : r.fields)
            EXPECT_TRUE(f.empty() || std::string_view("=+@\t\r").find(f[0]) == std::string_view::npos ||
                        f == "-5")
                << f;
    // Emptied so the import must rebuild the list; equal bytes show every mark came off exactly.
    ASSERT_TRUE(write_opcua_file(project / OPC_UA_Server_File_Name, {}).ok());
    const CliRun im = run_cli("import", {project.string(), "--table", "variables", file("v.csv").string()});
    ASSERT_EQ(im.code, 0) << im.err;
    EXPECT_EQ(bytes_of(project / OPC_UA_Server_File_Name), before);
}

TEST_F(TableCsv, ControlCharactersAreRefusedWhereTheyAre) {
    const fs::path project = dir_ / "p";
    fs::create_directories(project);
    ASSERT_TRUE(write_opcua_file(project / OPC_UA_Server_File_Name, {}).ok());
    const std::string before = bytes_of(project / OPC_UA_Server_File_Name);
    struct Case {
        std::string name;
        const char* code;
    };
    // The length 5 keeps the NUL inside the name. Each name holds one character a document cannot
    // hold, paired with the code the message uses for it.
    const Case cases[] = {{std::string("ab\0cd", 5), "U+0000"}, {"a\x01", "U+0001"}, {"esc\x1b[0m", "U+001B"},
                          {"x\xEF\xBF\xBF", "U+FFFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        put("v.csv", "Enable,Type,Position,Length,Name,ReadWrite,Mnemonic\r\nY,Int16,0,2,ok,Read Only,\r\n"
                     "Y,Int16,2,2," + c.name + ",Read Only,\r\n");
        const CliRun r = run_cli("import", {project.string(), "--table", "variables", file("v.csv").string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("line 3, column 5 (Name)"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(fill_in(english()[2950], {c.code})), std::string::npos) << r.err;
        EXPECT_EQ(bytes_of(project / OPC_UA_Server_File_Name), before);
    }
}

// Two appends of a 5 MiB name would make a document no reader takes: the
// second is refused and the document stays readable.
TEST_F(TableCsv, NoDocumentLargerThanItsReadersTake) {
    const fs::path project = dir_ / "p";
    fs::create_directories(project);
    // 5u << 20 is 5242880 bytes of 'n', and importing that file alone succeeds.
    put("big.csv", "Enable,Type,Position,Length,Name,ReadWrite,Mnemonic\r\nY,Int16,0,2," +
                       std::string(5u << 20, 'n') + ",Read Only,\r\n");
    ASSERT_EQ(run_cli("import", {project.string(), "--table", "variables", file("big.csv").string()}).code, 0);
    const std::string before = bytes_of(project / OPC_UA_Server_File_Name);
    put("big2.csv", "Enable,Type,Position,Length,Name,ReadWrite,Mnemonic\r\nY,Int16,2,2," +
                        std::string(5u << 20, 'm') + ",Read Only,\r\n");
    const CliRun r =
        run_cli("import", {project.string(), "--table", "variables", file("big2.csv").string(), "--append"});
    EXPECT_EQ(r.code, 1);
    // The refusal must mention 8388608, which is 8 << 20. The two names alone come to 10485760
    // bytes.
    EXPECT_NE(r.err.find("8388608"), std::string::npos) << r.err;
    EXPECT_EQ(bytes_of(project / OPC_UA_Server_File_Name), before);
    // The refused append leaves the first document unchanged and still readable.
    EXPECT_TRUE(read_opcua_file(project / OPC_UA_Server_File_Name).ok());
}

// Paste and import read an empty Length of a fixed-size type alike: the type's.
TEST(TableCsvImport, EmptyDerivedCellTakesTheTypesValue) {
    // Eight columns, the first showing row numbers, with check boxes shown as text columns.
    std::vector<GridColumn> cols(8);
    cols[0].editor = CellEditor::RowNumber;
    Grid g(3, cols, CheckBoxStyle::TextColumns);
    g.set_text(4, 1, "4");
    // Cell (4, 1) holds "4" and is read-only, like the Length of a fixed-size type.
    g.cell(4, 1).read_only = true;
    // Empty text for that cell yields the cell's own value, with problem entry 0 for no problem.
    const CellValue empty = typed_cell_value(g, 4, 1, "");
    EXPECT_EQ(empty.problem_entry, 0);
    EXPECT_EQ(empty.value, "4");
    // Any other text for that cell is refused with Read_Only_Cell.
    EXPECT_EQ(typed_cell_value(g, 4, 1, "8").problem_entry, csv_entry::Read_Only_Cell);
    // Import must agree: a Float row with an empty Length gets "4".
    auto in = import_variables_csv("Enable,Type,Position,Length,Name,ReadWrite,Mnemonic\r\nY,Float,0,,f,,\r\n", {},
                                   false);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(in.rows[0].Length, "4");
}
