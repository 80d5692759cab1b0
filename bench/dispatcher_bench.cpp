// Every registered style's full-size run on a 4000 x 3000 picture through the dispatcher, with the
// embedded pictures, at default settings. Run by hand: build/bench/dispatcher_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "assets/repository.h"
#include "bench/bench_support.h"
#include "mainwindow/dispatcher.h"
#include "toolkit/median.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace {

// One repository shared by every run, so each embedded picture is decoded once and found in the
// cache afterwards.
assets::Repository& repository() {
    static assets::Repository repo;
    return repo;
}

const toolkit::Bitmap& photo() {
    static const toolkit::Bitmap b = bench::MakePhotoLike(4000, 3000);
    return b;
}

// Each iteration builds fresh state, settings and pictures with the clock paused, then times only
// Timer1Timer on the 4000 x 3000 photo.
void BM_FullSizeRun(benchmark::State& state) {
    const styles::StyleRow& row = styles::StyleRegistry()[size_t(state.range(0))];
    state.SetLabel(row.name);
    for (auto _ : state) {
        state.PauseTiming();
        toolkit::PanelState panel;
        toolkit::MainState main;
        toolkit::RunFlags flags;
        toolkit::ProgressSink sink;
        toolkit::Views views;
        toolkit::StyleContext ctx(panel, main, flags, repository(), sink, views);
        assets::PrepareMainWindowPictures(repository(), main);
        toolkit::LoadTextureTables(ctx);
        panel.StyleIndex = row.index;
        // Each of the style's five defaults goes both into the stored parameter values and onto
        // the slider through SetSliderPositionQuiet.
        for (int k = 0; k < 5; ++k) {
            panel.ParamValues[size_t(row.index)][size_t(k)] = row.defaults[size_t(k)];
            toolkit::SetSliderPositionQuiet(panel, toolkit::Slider(k), row.defaults[size_t(k)]);
        }
        main.Image1.assign(photo());
        main.Image2.assign(photo());
        mainwindow::ConversionHost host(ctx);
        // A fixed seed gives every run the same random sequence, so timings stay comparable from
        // run to run.
        toolkit::SetRandSeed(1);
        state.ResumeTiming();
        mainwindow::Timer1Timer(ctx, host);
        // Touching the result keeps the compiler from discarding the run's work.
        benchmark::DoNotOptimize(main.Image2.scanLine(0));
    }
}

// Registers only styles that have a full-size run. Each gets a single iteration, reported in
// seconds.
void registerRuns() {
    for (const styles::StyleRow& row : styles::StyleRegistry())
        if (row.fullRun)
            benchmark::RegisterBenchmark("FullSizeRun", BM_FullSizeRun)
                ->Arg(row.index)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
}

}  // namespace

int main(int argc, char** argv) {
    // Selects the offscreen platform unless one is already set, so the benchmark runs without a
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The histogram and angle tables are filled once here, before any benchmark is registered or
    // run.
    toolkit::InitEmptyHistogram();
    toolkit::FillAngleTable();
    registerRuns();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
