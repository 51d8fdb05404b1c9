// The main of the benchmarks that build windows: offscreen unless told
// otherwise, with a QApplication for the widgets and the editors' tool windows
// wired as the configurator wires them.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/tool_windows.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quorvel::wire_tool_windows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
