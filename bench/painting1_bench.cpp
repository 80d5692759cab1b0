// Painting 1's walk on its own: the style painted straight onto a photo-like picture without its shade
// layer, at a 1-megapixel size (which the caches hold) and at 4000 x 3000, with 1 and 11 sweeps. The
// difference of the two counts is the walk's ten sweeps alone; the ns_per_step counter spreads the whole
// wall time over every step, so it reads a little high by the copy and the finish it includes.
// Run by hand: build/bench/painting1_bench
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>

#include "bench/bench_support.h"
#include "styles/painting/painting1.h"
#include "styles/registry.h"
#include "toolkit/random.h"

namespace {

const toolkit::Bitmap& photo(int w, int h) {
    static const toolkit::Bitmap small = bench::MakePhotoLike(1000, 1000);
    static const toolkit::Bitmap full = bench::MakePhotoLike(4000, 3000);
    return w == 1000 && h == 1000 ? small : full;
}

void BM_Painting1Walk(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), sweeps = int(state.range(2));
    const toolkit::Bitmap& source = photo(w, h);
    bench::BenchContext run;
    const styles::StyleRow* row = styles::FindStyle(4);
    run.panel.StyleIndex = 4;
    for (int k = 0; k < 5; ++k) run.panel.sliders[size_t(k)].position = row->defaults[size_t(k)];
    run.panel.sliders[1].position = 0;  // no shade layer
    run.panel.sliders[2].position = sweeps - 1;
    double seconds = 0;
    for (auto _ : state) {
        toolkit::Bitmap dst;
        toolkit::SetRandSeed(1);
        const auto start = std::chrono::steady_clock::now();
        styles::PaintPainting1(run.ctx, source, dst);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    const double steps = double(sweeps) * (double(w) * h + 1) * double(state.iterations());
    state.counters["ns_per_step"] = seconds * 1e9 / steps;
}

}  // namespace

BENCHMARK(BM_Painting1Walk)->Args({1000, 1000, 1})->Args({1000, 1000, 11})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Painting1Walk)
    ->Args({4000, 3000, 1})
    ->Args({4000, 3000, 11})
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
