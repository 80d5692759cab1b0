// Pencil sketches 1 to 3, vivify, merge and pen & ink 2 at preview size (220 x 220) and full size
// (4000 x 3000), through their rows as the preview and the dispatcher call them, at default settings.
// Run by hand, e.g. build/bench/sketch1_bench --benchmark_filter=Preview
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "styles/registry.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"

using namespace toolkit;

namespace {

// A pencil texture of the real one's size: hatching from dark at the left to white at the right.
Bitmap pencilTexture() {
    Bitmap t(512, 166);
    for (int y = 0; y < 166; ++y)
        for (int x = 0; x < 512; ++x) {
            const int hatch = ((x + y) % 7 == 0 || (x - y + 700) % 9 == 0) ? 60 : 0;
            const int v = std::clamp(x / 2 - hatch * (511 - x) / 511, 0, 255);
            setPixel24(t.scanLine(y), x, Rgb{uint8_t(v), uint8_t(v), uint8_t(v)});
        }
    return t;
}

void prepare(bench::BenchContext& b, const styles::StyleRow& row) {
    b.panel.StyleIndex = row.index;
    for (int k = 0; k < 5; ++k) b.panel.sliders[size_t(k)].position = row.defaults[size_t(k)];
    b.main.Image3 = pencilTexture();
}

void preview(benchmark::State& state, int style) {
    FillAngleTable();
    const styles::StyleRow& row = *styles::FindStyle(style);
    bench::BenchContext b(true);
    prepare(b, row);
    const Bitmap photo = bench::MakePhotoLike(220, 220);
    b.main.Image1 = photo;
    b.main.Image2 = photo;
    for (auto _ : state) {
        SetRandSeed(1);
        Bitmap crop = photo, dst;
        row.preview(b.ctx, crop, dst);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    state.counters["MP/s"] = benchmark::Counter(0.0484 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void fullSize(benchmark::State& state, int style) {
    FillAngleTable();
    const styles::StyleRow& row = *styles::FindStyle(style);
    const Bitmap photo = bench::MakePhotoLike(4000, 3000);
    for (auto _ : state) {
        state.PauseTiming();
        bench::BenchContext b(false);
        prepare(b, row);
        b.main.Image1 = photo;
        b.main.Image2 = photo;
        styles::RunHost host;
        SetRandSeed(1);
        state.ResumeTiming();
        row.fullRun(b.ctx, host);
        benchmark::DoNotOptimize(b.main.Image2.scanLine(0));
    }
    state.counters["MP/s"] = benchmark::Counter(12.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

#define SKETCH_BENCH(style)                                                                                   \
    BENCHMARK_CAPTURE(preview, Style##style, style)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK_CAPTURE(fullSize, Style##style, style)->Unit(benchmark::kMillisecond)->Iterations(1)

SKETCH_BENCH(0);
SKETCH_BENCH(1);
SKETCH_BENCH(2);
SKETCH_BENCH(12);
SKETCH_BENCH(13);
SKETCH_BENCH(21);

BENCHMARK_MAIN();
