// The graphic styles (pixelation, coloured dots, vintage, both emergences, linear halftoning, abstract)
// at preview size (220 x 220, cut from a 4000 x 3000 picture, as the panel crops the source) and at full
// size (4000 x 3000), through their rows as the preview and the dispatcher call them, at default
// settings. Run by hand, e.g. build/bench/graphic_bench --benchmark_filter=Preview
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "bench/bench_support.h"
#include "styles/registry.h"
#include "styles/sketch/vintage.h"
#include "toolkit/colour.h"
#include "toolkit/random.h"

using namespace toolkit;

namespace {

const Bitmap& photo() {
    static const Bitmap p = bench::MakePhotoLike(4000, 3000);
    return p;
}

// An old paper of the real one's size: light grey, mottled, with a few darker stains.
Bitmap oldPaper() {
    Bitmap p(1452, 1032);
    uint32_t n = 99;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            n = n * 1103515245u + 12345u;
            int v = 200 + int((n >> 24) % 21) - 10 + ((x / 97 + y / 61) % 3) * 6;
            if ((x - 500) * (x - 500) + (y - 400) * (y - 400) < 120 * 120) v -= 35;
            const uint8_t g = uint8_t(std::clamp(v, 0, 255));
            setPixel24(p.scanLine(y), x, Rgb{g, g, g});
        }
    return p;
}

void prepare(bench::BenchContext& b, const styles::StyleRow& row) {
    b.panel.StyleIndex = row.index;
    if (row.index == 26) b.panel.sliders[TrackBar2].max = 360;
    for (int k = 0; k < 5; ++k) b.panel.sliders[size_t(k)].position = row.defaults[size_t(k)];
    b.assets.add(QString::fromLatin1(styles::kOldPaperPicture), oldPaper());
    b.main.Image1 = photo();
    b.main.Image2 = photo();
    ComputeMeanColour(b.ctx, photo());
}

void preview(benchmark::State& state, int style) {
    const styles::StyleRow& row = *styles::FindStyle(style);
    bench::BenchContext b(true);
    prepare(b, row);
    Bitmap crop0(220, 220);
    for (int y = 0; y < 220; ++y) std::memcpy(crop0.scanLine(y), photo().scanLine(1400 + y) + 3 * 1900, 660);
    for (auto _ : state) {
        SetRandSeed(1);
        b.flags.AbortRequested = false;
        Bitmap crop = crop0, dst;
        row.preview(b.ctx, crop, dst);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    state.counters["MP/s"] = benchmark::Counter(0.0484 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void fullSize(benchmark::State& state, int style) {
    const styles::StyleRow& row = *styles::FindStyle(style);
    for (auto _ : state) {
        state.PauseTiming();
        bench::BenchContext b(false);
        prepare(b, row);
        styles::RunHost host;
        SetRandSeed(1);
        state.ResumeTiming();
        row.fullRun(b.ctx, host);
        benchmark::DoNotOptimize(b.main.Image2.scanLine(0));
    }
    state.counters["MP/s"] = benchmark::Counter(12.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

#define GRAPHIC_BENCH(style)                                                                                  \
    BENCHMARK_CAPTURE(preview, Style##style, style)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK_CAPTURE(fullSize, Style##style, style)->Unit(benchmark::kMillisecond)->Iterations(1)

GRAPHIC_BENCH(10);
GRAPHIC_BENCH(11);
GRAPHIC_BENCH(19);
GRAPHIC_BENCH(22);
GRAPHIC_BENCH(25);
GRAPHIC_BENCH(26);
GRAPHIC_BENCH(29);

BENCHMARK_MAIN();
