// The data map's findings: each case is a small project, mapped once from the
// editors' rows and once from its saved documents; both must give exactly the
// expected findings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/cli.h"
#include "common/atomic_file.h"
#include "i18n/string_table.h"
#include "largest_project.h"
#include "map/data_map.h"
#include "map/map_text.h"
#include "params/pargen_document.h"

using namespace quorvel;
using namespace quorvel::map;
namespace fs = std::filesystem;

namespace {

ModbusReadRule R(int position, const char* type, int npoint, int bit = 0, const char* enable = "Y") {
    ModbusReadRule r;
    r.Enable = enable;
    r.IP_Address = "10.0.0.1";
    r.Port = "502";
    r.Slave_ID = "1";
    r.Type = type;
    r.Address = "0";
    r.NPoint = std::to_string(npoint);
    r.PollTime = "100";
    r.MaxError = "0";
    r.Position = std::to_string(position);
    r.Bit = std::to_string(bit);
    // The chained assignment sets both swap flags to "N".
    r.Swap = r.SwapWord = "N";
    return r;
}

// Same as R for a write rule, on another device and with PollTime "0". OnChange, OnCMD and both
// swaps are all "N". No Enable is assigned here.
ModbusWriteRule W(int position, const char* type, int npoint, int bit = 0) {
    ModbusWriteRule w;
    w.IP_Address = "10.0.0.2";
    w.Port = "502";
    w.Slave_ID = "1";
    w.Type = type;
    w.Address = "0";
    w.NPoint = std::to_string(npoint);
    w.PollTime = "0";
    w.OnChange = w.OnCMD = w.Swap = w.SwapWord = "N";
    w.MaxError = "0";
    w.Position = std::to_string(position);
    w.Bit = std::to_string(bit);
    return w;
}

// Builds a variable whose Length comes from VarSetLength for its Type. An explicit length is
// assigned after that call, so it replaces whatever the call put in Length. This lets cases give
// odd or bad lengths such as "-3", "abc" or "".
OpcUaVariable V(int position, const char* type, const char* name = "", bool enable = true,
                const char* length = nullptr) {
    OpcUaVariable v;
    v.Enable = enable;
    v.Type = type;
    VarSetLength(type, v);
    if (length) v.Length = length;
    v.Position = std::to_string(position);
    v.Name = name;
    return v;
}

// Owners count rows from 1: r(1) is the first read rule, w(1) the first write rule and v(1) the
// first variable, as the expected findings below use them.
constexpr Owner r(int row) { return {OwnerKind::ReadRule, row}; }
constexpr Owner w(int row) { return {OwnerKind::WriteRule, row}; }
constexpr Owner v(int row) { return {OwnerKind::Variable, row}; }

// Takes the severity from severity_of, so an expected finding can never disagree with the severity
// table. The empty member is the file name, which only the document tests fill in. first and last
// stay -1 for findings that name no bytes, such as DuplicateName and VariableLength.
Finding F(Kind kind, std::vector<Owner> rows, int first = -1, int last = -1, std::string detail = {}) {
    return Finding{kind, severity_of(kind), std::move(rows), first, last, {}, std::move(detail)};
}

// One parameter of MapCases: rules and variables in, and the exact findings out, in the order the
// map gives them.
struct Case {
    const char* name;
    ModbusRules rules;
    std::vector<OpcUaVariable> variables;
    std::vector<Finding> expected;
};

// Turns findings into readable lines (kind and default-language text) for failure messages, so a
// mismatch shows what was found and not raw structs.
std::string describe(const std::vector<Finding>& findings) {
    StringTable t;
    t.build_defaults();
    std::string s;
    for (const Finding& f : findings) s += std::string(kind_name(f.kind)) + ": " + finding_text(t, f) + "\n";
    return s;
}

// Empties and recreates a folder under the system temp directory, so documents left by an earlier
// run cannot add to what map_project reads.
fs::path scratch(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("quorvel_map_" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::vector<Case> cases() {
    // Two identical rules that would overlap at bytes 0-1.
    ModbusRules gap{{R(0, "Holding Register", 1), R(0, "Holding Register", 1)}, {}};
    // An empty row goes between the two rules, so the second sits below the gap. The case
    // "RowsBelowAGap" expects no findings, which holds only if the map stops at the empty row.
    // Without the gap the pair would give a ReadOverlap and a VariableTorn.
    gap.Read.insert(gap.Read.begin() + 1, ModbusReadRule{});  // a row without address ends the list
    // Bytes are area positions; a register fills two bytes and bits run on from Bit across bytes.
    // In RegistersOverlap, two holding registers at 0 fill bytes 0-3 and one input register at 2
    // fills 2-3, hence overlap 2-3. In BitsFromStartBitRunIntoTheNextBytes, ten coils from byte 10
    // bit 7 reach byte 12 bit 0, overlapping the register at 12.
    return {
        {"RegistersOverlap",
         {{R(0, "Holding Register", 2), R(2, "Input Register", 1)}, {}},
         {V(0, "String")},
         {F(Kind::ReadOverlap, {r(1), r(2)}, 2, 3), F(Kind::VariableTorn, {r(1), r(2), v(1)}, 0, 9)}},
        {"BitsShareAByteButNoBit",
         {{R(10, "Coil Status", 4, 0), R(10, "Input Status", 4, 4)}, {}},
         {V(10, "Byte")},
         {F(Kind::VariableTorn, {r(1), r(2), v(1)}, 10, 10)}},
        {"BitsShareABit",
         {{R(10, "Coil Status", 5, 0), R(10, "input status", 4, 4)}, {}},
         {V(10, "Byte")},
         {F(Kind::ReadOverlap, {r(1), r(2)}, 10, 10), F(Kind::VariableTorn, {r(1), r(2), v(1)}, 10, 10)}},
        {"BitsFromStartBitRunIntoTheNextBytes",
         {{R(10, "Coil Status", 10, 7), R(12, "Holding Register", 1)}, {}},
         {V(10, "String")},
         {F(Kind::ReadOverlap, {r(1), r(2)}, 12, 12), F(Kind::VariableTorn, {r(1), r(2), v(1)}, 10, 19)}},
        {"RulesAtTheEndOfTheArea",
         {{R(1498, "Holding Register", 1), R(1499, "Coil Status", 1, 7)}, {}},
         {V(1498, "Int16")},
         {F(Kind::ReadOverlap, {r(1), r(2)}, 1499, 1499), F(Kind::VariableTorn, {r(1), r(2), v(1)}, 1498, 1499)}},
        {"ThreeRulesOnTheSameBytesGiveEachPair",
         {{R(0, "Holding Register", 1), R(0, "Holding Register", 1), R(1, "Coil Status", 1, 7)}, {}},
         {V(0, "Int16")},
         {F(Kind::ReadOverlap, {r(1), r(2)}, 0, 1), F(Kind::ReadOverlap, {r(1), r(3)}, 1, 1),
          F(Kind::ReadOverlap, {r(2), r(3)}, 1, 1), F(Kind::VariableTorn, {r(1), r(2), r(3), v(1)}, 0, 1)}},
        {"WriteSourcesOverlapAsANote",
         {{}, {W(0, "Holding Register", 2), W(3, "Holding Register", 1), W(6, "Coil Status", 8)}},
         {},
         {F(Kind::WriteOverlap, {w(1), w(2)}, 3, 3)}},
        {"VariablesOfEachSizeClassOverlap",
         {{R(0, "Holding Register", 125), R(250, "Holding Register", 125)}, {}},
         {V(0, "Int16"), V(1, "Int32"), V(100, "Int64"), V(104, "Double"), V(200, "String"),
          V(209, "Boolean"), V(300, "Byte"), V(300, "Signed Byte")},
         {F(Kind::VariableOverlap, {v(1), v(2)}, 1, 1), F(Kind::VariableOverlap, {v(3), v(4)}, 104, 107),
          F(Kind::VariableOverlap, {v(5), v(6)}, 209, 209), F(Kind::VariableAlias, {v(7), v(8)}, 300, 300)}},
        {"EqualAliasesNeedTheSameSize",
         {{R(0, "Holding Register", 125)}, {}},
         {V(0, "Float"), V(0, "Int32"), V(20, "String"), V(20, "ByteString"), V(40, "String", "", true, "12"),
          V(40, "String")},
         {F(Kind::VariableAlias, {v(1), v(2)}, 0, 3), F(Kind::VariableAlias, {v(3), v(4)}, 20, 29),
          F(Kind::VariableOverlap, {v(5), v(6)}, 40, 49)}},
        {"DuplicateNames",
         {{R(0, "Holding Register", 125)}, {}},
         {V(0, "Int32", "Temp"), V(4, "Int32", "Temp"), V(8, "Int32", "temp"), V(12, "Int32", "Temp", false),
          V(16, "Int32"), V(20, "Int32"), V(24, "Int32", "Temp")},
         {F(Kind::DuplicateName, {v(1), v(2), v(7)}, -1, -1, "Temp")}},
        {"DisabledRowsAndRowsBelowAGapAreIgnored",
         {{R(0, "Holding Register", 1), R(0, "Holding Register", 1, 0, "N"),
           R(0, "Coil Status", 1, 0, " y ")},
          {}},
         {V(0, "Int16"), V(0, "Int32", "", false)},
         {F(Kind::ReadOverlap, {r(1), r(3)}, 0, 0), F(Kind::VariableTorn, {r(1), r(3), v(1)}, 0, 1)}},
        {"RowsBelowAGap", gap, {V(0, "Int16")}, {}},
        {"VariableWithoutSource",
         {{R(0, "Holding Register", 2)}, {}},
         {V(0, "Int32"), V(2, "Int32"), V(50, "Int16"), V(1600, "Double")},
         {F(Kind::VariableOverlap, {v(1), v(2)}, 2, 3), F(Kind::VariableWithoutSource, {v(3)}, 50, 51),
          F(Kind::VariableWithoutSource, {v(4)}, 1600, 1607)}},
        {"VariableLengthsTheImageCannotCarry",
         {{R(0, "Holding Register", 125)}, {}},
         {V(0, "String", "", true, "-3"), V(10, "String", "", true, "abc"), V(20, "String", "", true, "0"),
          V(30, "String", "", true, ""), V(100, "String", "", true, "70000"),
          V(40, "String", "", false, "abc"), V(50, "String", "", true, "65535")},
         {F(Kind::VariableOverlap, {v(5), v(7)}, 100, 1999), F(Kind::VariableLength, {v(1)}, -1, -1, "-3"),
          F(Kind::VariableLength, {v(2)}, -1, -1, "abc"), F(Kind::VariableLength, {v(3)}, -1, -1, "0"),
          F(Kind::VariableLength, {v(4)}, -1, -1, ""), F(Kind::VariableLength, {v(5)}, -1, -1, "70000"),
          F(Kind::VariablePastEnd, {v(7)}, 50, 65584)}},
        {"LengthFindingsComeBeforePastTheEnd",
         {{}, {}},
         {V(1999, "Int16"), V(10, "String", "", true, "0")},
         {F(Kind::VariableLength, {v(2)}, -1, -1, "0"), F(Kind::VariablePastEnd, {v(1)}, 1999, 2000),
          F(Kind::VariableWithoutSource, {v(1)}, 1999, 1999)}},
        {"AVariableMayEndOnTheLastByteOfTheArea",
         {{}, {}},
         {V(1990, "String")},
         {F(Kind::VariableWithoutSource, {v(1)}, 1990, 1999)}},
        {"AVariableOneBytePastTheEnd",
         {{}, {}},
         {V(1999, "Int16")},
         {F(Kind::VariablePastEnd, {v(1)}, 1999, 2000), F(Kind::VariableWithoutSource, {v(1)}, 1999, 1999)}},
        {"AVariableFromTwoRulesCanMixTwoAnswers",
         {{R(0, "Holding Register", 1), R(2, "Holding Register", 1), R(20, "Holding Register", 2)}, {}},
         {V(0, "Int32"), V(20, "Int32")},
         {F(Kind::VariableTorn, {r(1), r(2), v(1)}, 0, 3)}},
        {"RuleThatNoVariableShows",
         {{R(0, "Holding Register", 1), R(100, "Input Status", 3, 2)}, {W(0, "Holding Register", 1)}},
         {V(0, "UInt16")},
         {F(Kind::RuleNotShown, {r(2)}, 100, 100)}},
    };
}

// Lets gtest print a Case by its name instead of dumping its bytes in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

TEST(DataMap, SeveritiesAreAsPromised) {
    // Overlaps the device resolves silently and names it cannot publish twice
    // are warnings; what may be intended is a note.
    const std::pair<Kind, Severity> table[] = {
        {Kind::DocumentFirstNode, Severity::Warning},  {Kind::ReadOverlap, Severity::Warning},
        {Kind::WriteOverlap, Severity::Note},          {Kind::VariableOverlap, Severity::Warning},
        {Kind::VariableAlias, Severity::Note},         {Kind::DuplicateName, Severity::Warning},
        {Kind::VariableWithoutSource, Severity::Note}, {Kind::RuleNotShown, Severity::Note},
        {Kind::VariableLength, Severity::Warning},     {Kind::VariablePastEnd, Severity::Warning},
        {Kind::VariableTorn, Severity::Warning},
    };
    // kind_name is added to the message so a failing row of the table names its kind.
    for (const auto& [kind, severity] : table) EXPECT_EQ(severity_of(kind), severity) << kind_name(kind);
}

class MapCases : public ::testing::TestWithParam<Case> {};

// Each case is checked twice: straight from the in-memory rows, and after writing both documents
// and reading the folder back. Both must give the same expected list.
TEST_P(MapCases, FindingsFromRowsAndFromDocuments) {
    const Case& c = GetParam();
    const DataMap from_rows = build_map(c.rules, c.variables);
    EXPECT_EQ(from_rows.findings, c.expected) << describe(from_rows.findings);

    const fs::path dir = scratch(c.name);
    // write_modbus_file and write_opcua_file write what the editors would save. map_project then
    // reads those documents back, so any place where the documents read differently from the rows
    // fails here.
    ASSERT_TRUE(write_modbus_file(dir / ModbusTCPM_SetAccess_File_Name, c.rules).ok());
    ASSERT_TRUE(write_opcua_file(dir / OPC_UA_Server_File_Name, c.variables).ok());
    const auto from_documents = map_project(dir);
    ASSERT_TRUE(from_documents.ok()) << from_documents.message();
    EXPECT_EQ(from_documents->findings, c.expected) << describe(from_documents->findings);
    fs::remove_all(dir);
}

// Each case's name becomes its test name, so names must stay valid gtest identifiers and unique.
INSTANTIATE_TEST_SUITE_P(DataMap, MapCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataMap, RangesFollowRowsPositionsAndBits) {
    // The read rules are 3 registers at byte 4 and 10 coils from byte 10 bit 7. The write rule is
    // 2 registers at 1499, whose bytes run past the 1500-byte output area.
    const DataMap m = build_map({{R(4, "Holding Register", 3), R(10, "Coil Status", 10, 7)}, {W(1499, "Holding Register", 2)}},
                                {V(1999, "Double"), V(-1, "Int16"), V(5, "Int32", "", true, "abc")});
    ASSERT_EQ(m.input.size(), 2u);
    // Byte 4 gives first bit 32; three registers fill bytes 4-9, so the last bit is 79.
    EXPECT_EQ(m.input[0].first_bit, 4 * 8);
    EXPECT_EQ(m.input[0].last_bit, 10 * 8 - 1);
    EXPECT_FALSE(m.input[0].bits);
    // Bit 7 of byte 10 is bit 87, and ten bits end at bit 96.
    EXPECT_EQ(m.input[1].first_bit, 10 * 8 + 7);
    EXPECT_EQ(m.input[1].last_bit, 10 * 8 + 16);  // byte 12, bit 0
    EXPECT_TRUE(m.input[1].bits);
    // Past the end of its area a range is cut there; the data check reports it.
    ASSERT_EQ(m.output.size(), 1u);
    // The write rule's bytes 1499-1502 are cut at the area's last byte.
    EXPECT_EQ(m.output[0].last_byte(), 1499);
    // A position or length that is not a whole number places nothing.
    ASSERT_EQ(m.variables.size(), 1u);
    // Only the Double at 1999 is placed, cut at 1999 like the write rule. The variable at -1 and
    // the one with Length "abc" place nothing.
    EXPECT_EQ(m.variables[0].owner, v(1));
    EXPECT_EQ(m.variables[0].last_byte(), 1999);
}

class ProjectFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so each test of this fixture has its own
        // folder.
        dir_ = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes through write_file_atomic, as the program saves documents. An ASSERT failure here
    // ends only put, though gtest still records it as a failure.
    void put(const char* name, const std::string& text) {
        ASSERT_TRUE(write_file_atomic(dir_ / name, text).ok());
    }
    fs::path dir_;
};

// Three identical rows at position 0 named "A". Only the first, with Enable exactly "Y", counts,
// so no alias or duplicate-name finding appears. The comment after the root must not disturb
// reading.
constexpr const char* kVariables =
    R"(<OPC_UA_Server><OPC_UA_Server_Variables>)"
    R"(<row Enable="Y" Type="Int32" Position="0" Length="4" Name="A"/>)"
    R"(<row Enable="y" Type="Int32" Position="0" Length="4" Name="A"/>)"
    R"(<row Type="Int32" Position="0" Length="4" Name="A"/>)"
    R"(</OPC_UA_Server_Variables></OPC_UA_Server><!--SW_VERSION = 1.001-->)";
// A rule row with no Enable, Port, Slave_ID or PollTime. Two registers fill bytes 0-3, exactly
// what the Int32 at 0 shows, so no finding is expected.
constexpr const char* kRules =
    R"(<PROFINET_Master_to_Modbus_TCP_Master><Modbus_Read>)"
    R"(<row IP_Address="10.0.0.1" Type="Holding Register" NPoint="2" Position="0" Bit="0"/>)"
    R"(</Modbus_Read><Modbus_Write/></PROFINET_Master_to_Modbus_TCP_Master>)";

TEST_F(ProjectFolder, DocumentsAreReadAsTheImageCompilerReadsThem) {
    // Variables: only Enable exactly "Y"; rules: a missing Enable is enabled.
    put(OPC_UA_Server_File_Name, kVariables);
    put(ModbusTCPM_SetAccess_File_Name, kRules);
    const auto m = map_project(dir_);
    ASSERT_TRUE(m.ok()) << m.message();
    EXPECT_EQ(m->variables.size(), 1u);
    EXPECT_EQ(m->input.size(), 1u);
    EXPECT_TRUE(m->findings.empty()) << describe(m->findings);
}

TEST_F(ProjectFolder, ANodeBeforeTheRootIsAWarningNamingFileAndNode) {
    put(ParGen_File_Name, "<!-- edited by hand --><Par_Gen/>");
    // An XML declaration before the root counts as a first node too.
    put(OPC_UA_Server_File_Name, std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)") + kVariables);
    // The stylesheet instruction before the root makes the rule readers find no rules, so the
    // variable at 0-3 has no source.
    put(ModbusTCPM_SetAccess_File_Name, std::string("<?stylesheet x?>") + kRules);
    const auto m = map_project(dir_);
    ASSERT_TRUE(m.ok()) << m.message();
    const auto first_node = [](const char* file, const char* node) {
        Finding f = F(Kind::DocumentFirstNode, {}, -1, -1, node);
        f.file = file;
        return f;
    };
    const std::vector<Finding> expected = {
        first_node("ParGen.xml", "<!-- edited by hand -->"),
        first_node("OPC_UA_Server.xml", R"(<?xml version="1.0" encoding="UTF-8"?>)"),
        first_node("ModbusTCPM_SetAccess.xml", "<?stylesheet x?>"),
        // The compiler finds the variables by the root's name; the rules' readers
        // take the first node as the root and find no rules.
        F(Kind::VariableWithoutSource, {v(1)}, 0, 3),
    };
    EXPECT_EQ(m->findings, expected) << describe(m->findings);
    // With no rules read, the input area holds no range.
    EXPECT_TRUE(m->input.empty());

    StringTable t;
    t.build_defaults();
    EXPECT_EQ(finding_text(t, m->findings[0]),
              "ParGen.xml does not begin with its root element but with <!-- edited by hand -->; readers that "
              "take the first node as the root ignore the whole document");
}

TEST_F(ProjectFolder, UnreadableDocumentsAreErrorsNamingTheFile) {
    // A document cut off inside its root cannot be read; the error must name the file.
    put(OPC_UA_Server_File_Name, "<OPC_UA_Server><OPC_UA_Server_Variables>");
    auto m = map_project(dir_);
    ASSERT_FALSE(m.ok());
    EXPECT_NE(m.message().find("OPC_UA_Server.xml"), std::string::npos) << m.message();

    put(OPC_UA_Server_File_Name, kVariables);
    // A rules root without Modbus_Write is refused, naming both the file and the missing element.
    put(ModbusTCPM_SetAccess_File_Name, "<Root><Modbus_Read/></Root>");
    m = map_project(dir_);
    ASSERT_FALSE(m.ok());
    EXPECT_NE(m.message().find("ModbusTCPM_SetAccess.xml"), std::string::npos) << m.message();
    EXPECT_NE(m.message().find("Modbus_Write"), std::string::npos) << m.message();
}

TEST(DataMapText, FindingsComposeFromTheTableAtTheMomentOfUse) {
    StringTable t;
    t.build_defaults();
    // Rule numbers, byte ranges and the trailing clause all come from the default table.
    const Finding overlap = F(Kind::ReadOverlap, {r(3), r(7)}, 10, 11);
    EXPECT_EQ(finding_text(t, overlap),
              "read rule 3 and read rule 7 fill the same bytes 10-11; whichever answer comes last stays there");
    EXPECT_EQ(finding_text(t, F(Kind::DuplicateName, {v(1), v(4)}, -1, -1, "Temp")),
              "The name \"Temp\" is used by variable 1, variable 4");
    EXPECT_EQ(finding_text(t, F(Kind::VariableLength, {v(2)}, -1, -1, "-3")),
              "variable 2 has the Length \"-3\"; the device needs a whole number from 1 to 65535");
    EXPECT_EQ(finding_text(t, F(Kind::VariablePastEnd, {v(5)}, 1996, 2003)),
              "variable 5 runs past the end of its area, byte 1999: bytes 1996-2003");
    // A translation may order the place holders freely; a stray '%' stays.
    t.set(2720, "%3 %% %2/%1 %9");
    t.set(2713, "B%1");
    EXPECT_EQ(finding_text(t, F(Kind::ReadOverlap, {r(3), r(7)}, 5, 5)), "B5 %% read rule 7/read rule 3 %9");
}

TEST(DataMapText, ALongBitRangeStaysApartFromItsOwner) {
    StringTable t;
    t.build_defaults();
    DataMap m;
    // A bit range covering 1253.0 to 1498.7, whose text is longer than the column that short
    // ranges are padded to.
    m.input = {Range{{OwnerKind::ReadRule, 4}, 1253 * 8, 1498 * 8 + 7, true}};
    // At least one space must still separate the range text from its owner.
    EXPECT_NE(map_as_text(t, m).find("\n  1253.0-1498.7 read rule 4\n"), std::string::npos)
        << map_as_text(t, m);
}

// ---- quorvel-cli map ----

struct CliRun {
    int code;
    std::string out, err;
};

// Runs the "map" verb in process, with its output and error streams captured as strings.
CliRun cli_map(std::vector<std::string> args) {
    std::ostringstream out, err;
    cli::Context c{std::move(args), out, err, fs::temp_directory_path()};
    const int code = cli::run_verb("map", c);
    return {code, out.str(), err.str()};
}

TEST_F(ProjectFolder, CliPrintsAreasAndFindingsAndExitsByStrictness) {
    // The root is named "R": the rule readers take the first node as the root whatever its name.
    // Rule 2's three coils from byte 3 bit 6 end at byte 4 bit 0, sharing byte 3 with rule 1's
    // bytes 0-3.
    put(ModbusTCPM_SetAccess_File_Name,
        R"(<R><Modbus_Read>)"
        R"(<row IP_Address="10.0.0.1" Type="Holding Register" NPoint="2" Position="0" Bit="0"/>)"
        R"(<row IP_Address="10.0.0.1" Type="Coil Status" NPoint="3" Position="3" Bit="6"/>)"
        R"(</Modbus_Read><Modbus_Write/></R>)");
    // With no variables document, each rule gets a rule-not-shown note. The one warning alone does
    // not change the exit code.
    CliRun run = cli_map({dir_.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "input area: 1500 bytes, 2 ranges\n"
              "  0-3         read rule 1\n"
              "  3.6-4.0     read rule 2\n"
              "output area: 1500 bytes, 0 ranges\n"
              "variables area: 2000 bytes, 0 ranges\n"
              "findings: 1 warning, 2 notes\n"
              "  warning read-overlap: read rule 1 and read rule 2 fill the same byte 3; whichever answer comes "
              "last stays there\n"
              "  note rule-not-shown: No enabled variable shows bytes 0-3 that read rule 1 fills\n"
              "  note rule-not-shown: No enabled variable shows bytes 3-4 that read rule 2 fills\n");
    // --strict turns any warning into exit code 1.
    EXPECT_EQ(cli_map({"--strict", dir_.string()}).code, 1);

    // An unreadable document gives exit code 2 with the file named. A missing folder argument, an
    // unknown option or a missing folder also give 2.
    put(OPC_UA_Server_File_Name, "<OPC_UA_Server>");
    run = cli_map({dir_.string(), "--json"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("OPC_UA_Server.xml"), std::string::npos) << run.err;
    EXPECT_EQ(cli_map({}).code, 2);
    EXPECT_EQ(cli_map({dir_.string(), "--bogus"}).code, 2);
    EXPECT_EQ(cli_map({(dir_ / "missing").string()}).code, 2);
}

// kRules alone gives only a rule-not-shown note, since no variable shows its bytes, and notes do
// not fail --strict.
TEST_F(ProjectFolder, CliStrictPassesWithNotesOnly) {
    put(ModbusTCPM_SetAccess_File_Name, kRules);
    EXPECT_EQ(cli_map({dir_.string(), "--strict"}).code, 0);
}

TEST_F(ProjectFolder, JsonOfTheLargestProjectParsesWithAStandardParser) {
    // The check runs under an outside Python, so the test is skipped where Python is missing.
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    test::write_largest_project(dir_);
    // A name that needs escaping, so the parser sees quotes, backslashes and non-ASCII text.
    auto vars = test::largest_variables();
    // The name mixes quotes, a backslash, a non-ASCII letter and XML special characters. Giving it
    // to two variables makes a duplicate-name finding whose detail carries it into the JSON.
    vars[0].Name = "\"quoted\" back\\slash \xC3\xA9 <&>";
    vars[1].Name = vars[0].Name;
    ASSERT_TRUE(write_opcua_file(dir_ / OPC_UA_Server_File_Name, vars).ok());
    // A comment holding quotes before the root makes the first finding a document-first-node,
    // whose detail must be escaped too.
    put(ParGen_File_Name, "<!--\"x\"--><Par_Gen/>");

    const CliRun run = cli_map({dir_.string(), "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The JSON goes to a file so the script reads it as UTF-8 and not through a shell argument.
    const fs::path json = dir_ / "map.json";
    {
        std::ofstream f(json, std::ios::binary);
        f << run.out;
    }
    // The parser checks what the map holds, so a wrong structure fails as surely as bad syntax.
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "a={x['name']:x for x in d['areas']}\n"
        "assert [len(a[n]['ranges']) for n in ('input','output','variables')]==[512,512,250], 'ranges'\n"
        "assert a['input']['size']==1500 and a['variables']['size']==2000\n"
        "k=[f['kind'] for f in d['findings']]\n"
        "assert k[0]=='document-first-node' and d['findings'][0]['detail']=='<!--\"x\"-->', k[0]\n"
        "dup=[f for f in d['findings'] if f['kind']=='duplicate-name']\n"
        "assert dup[0]['detail']=='\"quoted\" back\\\\slash \\u00e9 <&>', dup[0]['detail']\n"
        "assert d['warnings']==sum(f['severity']=='warning' for f in d['findings'])\n";
    const fs::path py = dir_ / "check.py";
    {
        std::ofstream f(py, std::ios::binary);
        f << script;
    }
    const std::string command = "python3 " + py.string() + " " + json.string();
    // A non-zero status means a failed assertion or a parse error. The failure message shows the
    // first 2000 characters of the JSON.
    EXPECT_EQ(std::system(command.c_str()), 0) << run.out.substr(0, 2000);
}

}  // namespace
