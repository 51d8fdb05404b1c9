// Reading, writing and checking the three project documents at their largest.
#include <benchmark/benchmark.h>

#include "good_modbus_rules.h"
#include "params/pargen_check.h"
#include "params/pargen_document.h"
#include "tables/modbus_check.h"
#include "tables/modbus_document.h"
#include "tables/opcua_check.h"
#include "tables/opcua_document.h"

using namespace quorvel;

namespace {

// Fills both tables to Max_Modbus_Rules copies of one valid rule with a long Mnemonic, so every
// benchmark below works on the largest table the document can hold.
ModbusRules full_rules() {
    ModbusRules rules;
    ModbusReadRule r = test::good_read();
    r.Mnemonic = "a rule of the full table";
    rules.Read.assign(Max_Modbus_Rules, r);
    ModbusWriteRule w = test::good_write("Coil Status");
    w.Mnemonic = "a rule of the full table";
    rules.Write.assign(Max_Modbus_Rules, w);
    return rules;
}

std::vector<OpcUaVariable> full_variables() {
    OpcUaVariable v;
    v.Type = "Int32";
    VarSetLength(v.Type, v);
    v.Position = "1000";
    v.Name = "Variable_Name";
    v.Mnemonic = "a variable of the full list";
    // All Max_OPC_UA_Variables rows are copies of one Int32 variable, with VarSetLength applied
    // once before copying so every copy carries what it set.
    return std::vector<OpcUaVariable>(Max_OPC_UA_Variables, v);
}

// The XML is built once outside the loop so only parsing is timed; bytes processed is iterations
// times the text's size, giving a parse throughput.
void BM_ModbusRead(benchmark::State& state) {
    const std::string xml = modbus_to_xml(full_rules());
    // DoNotOptimize keeps each parse result alive so the call is not optimized away.
    for (auto _ : state) benchmark::DoNotOptimize(parse_modbus_text(xml, "m.xml"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
void BM_ModbusWrite(benchmark::State& state) {
    const ModbusRules rules = full_rules();
    for (auto _ : state) benchmark::DoNotOptimize(modbus_to_xml(rules));
}
// Times only the check of the full rule set; the rules are built before the loop.
void BM_ModbusCheck(benchmark::State& state) {
    const ModbusRules rules = full_rules();
    for (auto _ : state) benchmark::DoNotOptimize(Controllo_dati(rules));
}
void BM_OpcUaRead(benchmark::State& state) {
    const std::string xml = opcua_to_xml(full_variables());
    for (auto _ : state) benchmark::DoNotOptimize(parse_opcua_text(xml, "o.xml"));
}
void BM_OpcUaWrite(benchmark::State& state) {
    const auto rows = full_variables();
    for (auto _ : state) benchmark::DoNotOptimize(opcua_to_xml(rows));
}
// One iteration is a full round trip: parse the text, check the record, and write it back to XML.
void BM_ParGenReadWriteCheck(benchmark::State& state) {
    ParGenRecord r;
    r.NTP_Poll_Time = "3600";
    const std::string xml = pargen_to_xml(r);
    for (auto _ : state) {
        auto back = parse_pargen_text(xml, "p.xml");
        // The text comes from pargen_to_xml, so each iteration dereferences the parse result
        // without testing it.
        benchmark::DoNotOptimize(Controllo_Dati(*back));
        benchmark::DoNotOptimize(pargen_to_xml(*back));
    }
}

}  // namespace

// Units are display only: the Modbus read and write report milliseconds, the rest microseconds.
BENCHMARK(BM_ModbusRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModbusWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModbusCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpcUaRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpcUaWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParGenReadWriteCheck)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
