// Colour, neighbourhood and median filters on a 4000 x 3000 photo-like picture, one core.
// Run by hand, e.g. build/bench/filters_bench --benchmark_filter=Median
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"

using namespace toolkit;

namespace {

constexpr int kW = 4000, kH = 3000;

// Built on first use and shared by every benchmark. Each iteration works on a copy, so no
// benchmark sees another's changes.
const Bitmap& Photo() {
    static const Bitmap photo = bench::MakePhotoLike(kW, kH);
    return photo;
}

// Runs `op` on a fresh copy of the photo each iteration; the copy is not timed.
template <class Op>
void RunInPlace(benchmark::State& state, Op op) {
    for (auto _ : state) {
        state.PauseTiming();
        Bitmap b(kW, kH);
        b.assign(Photo());
        b.scanLine(0);  // take its own pixels before the clock runs
        state.ResumeTiming();
        op(b);
        // Touching the result keeps the filter's work from being optimised away.
        benchmark::DoNotOptimize(b.scanLine(0));
    }
    // A rate counter: 12 megapixels per iteration, summed and divided by the timed seconds. For
    // example, 10 iterations in 1 s read 120 MP/s.
    state.counters["MP/s"] =
        benchmark::Counter(double(kW) * kH / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

static void BM_InvertBitmap(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { InvertBitmap(b); }); }
static void BM_AdjustBrightness(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { AdjustBrightness(b, 30); }); }
static void BM_AdjustContrast(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { AdjustContrast(b, 128, 40); }); }
// Filters that take a context get a full-size-mode BenchContext. It is built once outside the loop
// and reused by every iteration.
static void BM_AdjustSaturation(benchmark::State& s) {
    bench::BenchContext c;
    RunInPlace(s, [&](Bitmap& b) { AdjustSaturation(c.ctx, b, 40); });
}
static void BM_SoftenBitmap(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { SoftenBitmap(b); }); }
static void BM_BoxBlur3x3(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { BoxBlur3x3(b); }); }
static void BM_Sharpen3x3(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { Sharpen3x3(b); }); }
static void BM_EnhanceLocalContrast(benchmark::State& s) {
    bench::BenchContext c;
    RunInPlace(s, [&](Bitmap& b) { EnhanceLocalContrast(c.ctx, b, 50); });
}
static void BM_LocalContrastTiles(benchmark::State& s) {
    bench::BenchContext c;
    RunInPlace(s, [&](Bitmap& b) { LocalContrastTiles(c.ctx, b, 20); });
}
static void BM_LocalContrastSharpen(benchmark::State& s) {
    // Source and destination are the same bitmap in this call.
    RunInPlace(s, [](Bitmap& b) { LocalContrastSharpen(b, b, 25); });
}
static void BM_ApplyVibrance(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { ApplyVibrance(b, b, 55); }); }
static void BM_BoostColoursHLS(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { BoostColoursHLS(b, b); }); }
static void BM_EqualizeHistogram(benchmark::State& s) { RunInPlace(s, [](Bitmap& b) { EqualizeHistogram(b, 0.2f); }); }
// Reads the untouched shared photo and writes into the fresh copy. The window size comes from the
// Arg list of its registration: 3, 5 or 11.
static void BM_MedianFilterHist(benchmark::State& s) {
    bench::BenchContext c;
    const int size = int(s.range(0));
    RunInPlace(s, [&](Bitmap& b) { MedianFilterHist(c.ctx, Photo(), b, size, 1, 1); });
}
static void BM_MedianFilter3(benchmark::State& s) {
    bench::BenchContext c;
    // MedianFilter returns a new bitmap; touching its first row keeps that result from being
    // discarded.
    RunInPlace(s, [&](Bitmap& b) { benchmark::DoNotOptimize(MedianFilter(c.ctx, b, 3).scanLine(0)); });
}

BENCHMARK(BM_InvertBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustBrightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustSaturation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftenBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxBlur3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnhanceLocalContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalContrastTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalContrastSharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyVibrance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostColoursHLS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualizeHistogram)->Unit(benchmark::kMillisecond);
// Registers three cases, one per window size, each read back as s.range(0).
BENCHMARK(BM_MedianFilterHist)->Arg(3)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);
// Iterations(1) fixes a single timed run instead of letting the library repeat until it reaches
// its time target.
BENCHMARK(BM_MedianFilter3)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
