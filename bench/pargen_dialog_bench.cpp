// Cost of the communication parameters editor: building the form at start-up,
// and what every opening pays (reading ParGen.xml into the controls) and every
// confirmed save pays (check and document write).
#include <benchmark/benchmark.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>

#include "state/app_state.h"
#include "common/recording_messenger.h"
#include "params/pargen_dialog.h"

using namespace quorvel;

namespace {

struct Project {
    QTemporaryDir dir;
    AppState state;
    RecordingMessenger messenger;
    Project() {
        state.String_Table.build_defaults();
        state.Project_Name = "P";
        state.Project_Folder = dir.path().toStdString();
        state.ParGen_File = state.Project_Folder / "ParGen.xml";
        ParGenRecord r;
        r.NTP_Poll_Time = "60";
        (void)write_pargen_file(state.ParGen_File, r);
    }
};

void BM_CreateForm(benchmark::State& st) {
    Project p;
    for (auto _ : st) {
        TFParGen dialog(p.state, p.messenger);
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_CreateForm)->Unit(benchmark::kMillisecond);

void BM_ReadDocumentIntoControls(benchmark::State& st) {
    Project p;
    TFParGen dialog(p.state, p.messenger);
    for (auto _ : st) dialog.FormShow();
}
BENCHMARK(BM_ReadDocumentIntoControls)->Unit(benchmark::kMicrosecond);

void BM_ConfirmedSave(benchmark::State& st) {
    Project p;
    TFParGen dialog(p.state, p.messenger);
    dialog.FormShow();
    auto* ok = dialog.findChild<QPushButton*>("Btn_OK");
    for (auto _ : st) ok->click();
    if (!p.messenger.shown.empty()) st.SkipWithError(p.messenger.last().c_str());
}
BENCHMARK(BM_ConfirmedSave)->Unit(benchmark::kMicrosecond);

}  // namespace
