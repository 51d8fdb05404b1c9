// Cost of the two table editors at their largest: opening the rule editor on
// 512 read and 512 write rules (reading the document into the grids and the
// first paint) and the confirmed save (check of all 1024 rules and the write);
// the same for the variable list with 250 variables.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "state/app_state.h"
#include "common/recording_messenger.h"
#include "tables/modbus_dialog.h"
#include "tables/modbus_document.h"
#include "tables/opcua_dialog.h"
#include "tables/opcua_document.h"

using namespace quorvel;

namespace {

// A temporary project holding both table documents filled to their maximum sizes, so both editors
// open on the largest tables.
struct Project {
    QTemporaryDir dir;
    AppState state;
    RecordingMessenger messenger;
    Project() {
        state.String_Table.build_defaults();
        state.Project_Name = "P";
        state.Project_Folder = dir.path().toStdString();
        // The writes below use these paths, so they are set first.
        state.OPC_UA_Server_File = state.Project_Folder / OPC_UA_Server_File_Name;
        state.ModbusTCPM_SetAccess_File = state.Project_Folder / ModbusTCPM_SetAccess_File_Name;

        ModbusRules rules;
        for (int i = 0; i < Max_Modbus_Rules; ++i) {
            const std::string n = std::to_string(i);
            ModbusReadRule r;
            r.IP_Address = "192.168.1." + std::to_string(1 + i % 250);
            r.Port = "502", r.Slave_ID = "1", r.Type = "Holding Register", r.Address = n;
            // Read rule positions step by 2 (0, 2, 4 ...), write rule positions by 1.
            r.NPoint = "1", r.PollTime = "100", r.MaxError = "0", r.Position = std::to_string(i * 2);
            r.Bit = "0", r.Swap = "N", r.SwapWord = "N", r.Mnemonic = "read rule " + n;
            rules.Read.push_back(r);
            ModbusWriteRule w;
            w.IP_Address = r.IP_Address, w.Port = "502", w.Slave_ID = "2", w.Type = "Coil Status";
            w.Address = n, w.NPoint = "8", w.PollTime = "0", w.OnChange = "Y", w.OnCMD = "N";
            w.MaxError = "0", w.Position = std::to_string(i), w.Bit = "0", w.Swap = "N", w.SwapWord = "N";
            w.Mnemonic = "write rule " + n;
            rules.Write.push_back(w);
        }
        (void)write_modbus_file(state.ModbusTCPM_SetAccess_File, rules);

        std::vector<OpcUaVariable> vars(Max_OPC_UA_Variables);
        // Variable i sits at position 4i with length 4, so the variables lie end to end: variable
        // 3 covers 12 to 15.
        for (int i = 0; i < Max_OPC_UA_Variables; ++i) {
            auto& v = vars[static_cast<std::size_t>(i)];
            v.Type = "Int32", v.Position = std::to_string(i * 4), v.Length = "4";
            v.Name = "Variable_" + std::to_string(i), v.ReadWrite = "Read/Write", v.Mnemonic = "m";
        }
        (void)write_opcua_file(state.OPC_UA_Server_File, vars);
    }
};

template <class Dialog>
void open_editor(benchmark::State& st) {
    Project p;
    // Built once outside the loop; hiding at the end of each iteration lets the next show open it
    // afresh.
    Dialog dialog(p.state, p.messenger);
    for (auto _ : st) {
        dialog.show();                  // reads the document
        QApplication::processEvents();  // lays out and paints the grid
        dialog.hide();
    }
    // Any message the editor showed during the run turns it into an error carrying the last
    // message.
    if (!p.messenger.shown.empty()) st.SkipWithError(p.messenger.last().c_str());
}

template <class Dialog>
void confirmed_save(benchmark::State& st) {
    Project p;
    Dialog dialog(p.state, p.messenger);
    // Shown and painted once before the loop so the grids hold the document; each save then checks
    // and writes the same rules again.
    dialog.show();
    QApplication::processEvents();
    for (auto _ : st) dialog.Btn_OKClick();  // check and write
    if (!p.messenger.shown.empty()) st.SkipWithError(p.messenger.last().c_str());
}

// Both templates are instantiated for the rule editor and the variable editor, giving the four
// timed cases.
void BM_OpenRuleEditor_512_512(benchmark::State& st) { open_editor<TFModbus_TCP_Master_Set_Access>(st); }
void BM_SaveRules_512_512(benchmark::State& st) { confirmed_save<TFModbus_TCP_Master_Set_Access>(st); }
void BM_OpenVariableEditor_250(benchmark::State& st) { open_editor<TFOPC_UA_Server_Access>(st); }
void BM_SaveVariables_250(benchmark::State& st) { confirmed_save<TFOPC_UA_Server_Access>(st); }
BENCHMARK(BM_OpenRuleEditor_512_512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRules_512_512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVariableEditor_250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVariables_250)->Unit(benchmark::kMillisecond);

// Never shown, so this times only constructing and destroying the rule editor, without the
// document read that show performs.
void BM_CreateRuleEditor(benchmark::State& st) {
    Project p;
    for (auto _ : st) {
        TFModbus_TCP_Master_Set_Access dialog(p.state, p.messenger);
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_CreateRuleEditor)->Unit(benchmark::kMillisecond);

}  // namespace
