// main() for the view benchmarks: a QApplication on the offscreen platform
// (no display needed), then Google Benchmark as usual.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "ui/shared/QtMainThreadExecutor.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tarnwick::QtMainThreadExecutor mainThread;
    tarnwick::MainThreadExecutor::install(&mainThread);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tarnwick::MainThreadExecutor::install(nullptr);
    return 0;
}
