// Every registered style at default settings with the embedded pictures: its preview at 220 x 220 as the
// panel calls it, and its full-size run on a 4000 x 3000 picture through the dispatcher.
// Run by hand: build/bench/styles_bench [--benchmark_filter=Preview]
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "assets/repository.h"
#include "bench/bench_support.h"
#include "conversion/dispatcher.h"
#include "styles/start_state.h"
#include "toolkit/median.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace {

// Built on the first call and shared by every Run.
assets::Repository& repository() {
    static assets::Repository repo;
    return repo;
}

// Only the width picks the picture: 220 gives the small one, and any other width gives the 4000 x
// 3000 one. Both are built once, on the first call.
const toolkit::Bitmap& photo(int w, int /*h*/) {
    static const toolkit::Bitmap full = bench::MakePhotoLike(4000, 3000);
    static const toolkit::Bitmap small = bench::MakePhotoLike(220, 220);
    return w == 220 ? small : full;
}

// The state a run starts from: the style current at its defaults, the main window's pictures ready.
struct Run {
    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    toolkit::ProgressSink sink;
    toolkit::Views views;
    // Refers to the members declared above it, so it must stay declared after them.
    toolkit::StyleContext ctx{panel, main, flags, repository(), sink, views};
    // The start state comes first, then the style is made current over it, then the pictures. The
    // seed is reset last, so each Run starts identically.
    Run(const styles::StyleRow& row, bool preview, int w, int h) {
        styles::PrepareStartState(ctx);
        panel.Visible = preview;
        styles::MakeStyleCurrent(panel, flags, row.index);
        main.Image1.assign(photo(w, h));
        main.Image2.assign(photo(w, h));
        toolkit::SetRandSeed(1);
    }
};

void BM_Preview(benchmark::State& state) {
    const styles::StyleRow& row = styles::StyleRegistry()[size_t(state.range(0))];
    state.SetLabel(row.name);
    Run run(row, true, 220, 220);
    for (auto _ : state) {
        toolkit::Bitmap crop, dst;
        // A fresh copy each iteration, so every call gets the same input.
        crop.assign(photo(220, 220));
        row.preview(run.ctx, crop, dst);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
}

// Timer1Timer runs nothing and returns false while AbortRequested is raised or PreviewStyle is not
// 0. The start state must leave both clear, or the case times an empty tick.
void BM_FullSizeRun(benchmark::State& state) {
    const styles::StyleRow& row = styles::StyleRegistry()[size_t(state.range(0))];
    state.SetLabel(row.name);
    for (auto _ : state) {
        state.PauseTiming();
        Run run(row, false, 4000, 3000);
        conversion::ConversionHost host(run.ctx);
        state.ResumeTiming();
        conversion::Timer1Timer(run.ctx, host);
        benchmark::DoNotOptimize(run.main.Image2.scanLine(0));
    }
}

// Cases are registered at run time from the registry. Rows with no preview slot get no Preview
// case, and rows with no full run get no FullSizeRun case.
void registerRuns() {
    for (const styles::StyleRow& row : styles::StyleRegistry())
        if (row.preview) benchmark::RegisterBenchmark("Preview", BM_Preview)->Arg(row.index)->Unit(benchmark::kMillisecond);
    for (const styles::StyleRow& row : styles::StyleRegistry())
        if (row.fullRun)
            benchmark::RegisterBenchmark("FullSizeRun", BM_FullSizeRun)
                ->Arg(row.index)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Set up once for the whole program, before any case runs.
    toolkit::InitEmptyHistogram();
    toolkit::FillAngleTable();
    registerRuns();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
