// The cost of a pump request through the window's progress sink: nearly every request returns at
// once (events are handled every 10 ms), so this is the price of one unit of a style's work's check.
// Run by hand: build/bench/event_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "mainwindow/application.h"

namespace {

void BM_PumpRequest(benchmark::State& state) {
    mainwindow::StatusBarSink sink;
    for (auto _ : state) sink.processMessages();
    state.counters["real pumps"] = double(sink.pumps());
}
BENCHMARK(BM_PumpRequest);

void BM_RealPump(benchmark::State& state) {
    for (auto _ : state) QCoreApplication::processEvents();
}
BENCHMARK(BM_RealPump);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
