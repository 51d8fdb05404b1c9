// Building the images of the largest project the editors can save: 512 read
// and 512 write rules, 250 variables with 30-character names, an NTP server.
// Reports time per build and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/cli.h"
#include "image/image_compiler.h"
#include "params/pargen_document.h"
#include "tables/modbus_document.h"
#include "tables/opcua_document.h"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

fs::path largest_project() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("quorvel_image_bench_" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);

        ParGenRecord p;
        p.Eth_Conn_Device_Name = "gateway-hall-3-north";
        p.Eth_Conn_Enable_DNS = true;
        p.NTP_Server_URL = "ntp1.plant.example.org";
        p.NTP_Poll_Time = "3600";
        (void)write_pargen_file(d / ParGen_File_Name, p);

        std::vector<OpcUaVariable> vars(Max_OPC_UA_Variables);
        for (int i = 0; i < Max_OPC_UA_Variables; ++i) {
            OpcUaVariable& v = vars[i];
            v.Type = i % 2 ? "Float" : "Int32";
            VarSetLength(v.Type, v);
            v.Position = std::to_string(i * 4);
            std::string name = "Line_A_Station_" + std::to_string(1000 + i) + "_Temperature";
            name.resize(30, 'x');
            v.Name = name;
            v.ReadWrite = "Read/Write";
        }
        (void)write_opcua_file(d / OPC_UA_Server_File_Name, vars);

        ModbusRules rules;
        for (int i = 0; i < Max_Modbus_Rules; ++i) {
            ModbusReadRule r;
            r.IP_Address = "192.168.1." + std::to_string(1 + i % 200);
            r.Port = "502";
            r.Slave_ID = std::to_string(1 + i % 247);
            r.Type = "Holding Register";
            r.Address = std::to_string(i * 2);
            r.NPoint = "1";
            r.PollTime = "1000";
            r.MaxError = "0";
            r.Position = std::to_string(i * 2);
            r.Bit = "0";
            r.Swap = r.SwapWord = "N";
            r.Topic = "-1";
            rules.Read.push_back(r);
            ModbusWriteRule w;
            w.IP_Address = "192.168.2." + std::to_string(1 + i % 200);
            w.Port = "502";
            w.Slave_ID = std::to_string(1 + i % 247);
            w.Type = "Coil Status";
            w.Address = std::to_string(i);
            w.NPoint = "8";
            w.PollTime = "0";
            w.OnChange = "Y";
            w.OnCMD = "N";
            w.MaxError = "0";
            w.Position = std::to_string(i);
            w.Bit = "0";
            w.Swap = w.SwapWord = "N";
            rules.Write.push_back(w);
        }
        (void)write_modbus_file(d / ModbusTCPM_SetAccess_File_Name, rules);
        return d;
    }();
    return dir;
}

void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
}

// Reading the three documents and compiling both images, nothing written.
void BM_BuildImages(benchmark::State& state) {
    const fs::path project = largest_project();
    std::size_t bank2 = 0;
    for (auto _ : state) {
        auto images = image::Build_Images(project);
        if (!images) state.SkipWithError(images.message().c_str());
        bank2 = images->bank2.size();
        benchmark::DoNotOptimize(images);
    }
    state.counters["bank2_bytes"] = static_cast<double>(bank2);
    report_peak_memory(state);
}

// What `quorvel-cli build` does: build, then save the pair (with fsync).
void BM_CliBuild(benchmark::State& state) {
    const fs::path project = largest_project();
    for (auto _ : state) {
        std::ostringstream out, err;
        cli::Context c{{project.string()}, out, err, project};
        if (cli::run_verb("build", c) != 0) state.SkipWithError(err.str().c_str());
    }
    report_peak_memory(state);
}

}  // namespace

BENCHMARK(BM_BuildImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliBuild)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(largest_project());
    return 0;
}
