// The stamp-brush painter (15), the oil pastel sketch (16), Painting 8 (20) and Painting 1 (4) at
// preview size (220 x 220) and full size (4000 x 3000), through their rows as the preview and the
// dispatcher call them, at default settings, with the embedded brushes when the repository is built
// in and with plain synthetic ones otherwise.
// Run by hand, e.g. build/bench/painting2_bench --benchmark_filter=Preview
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_support.h"
#include "styles/registry.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

#if __has_include("assets/repository.h")
#include "assets/repository.h"
#endif

using namespace toolkit;

namespace {

// A soft round brush: dark in the middle, white at the rim.
Bitmap roundBrush(int side) {
    Bitmap b(side, side);
    const double c = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            const uint8_t v = uint8_t(r >= 1 ? 255 : 200 * r * r);
            setPixel24(b.scanLine(y), x, Rgb{v, v, v});
        }
    return b;
}

Bitmap brushSheet() {
    Bitmap sheet(1250, 2000);
    const Bitmap tile = roundBrush(250);
    for (int k = 0; k < 40; ++k)
        for (int y = 0; y < 250; ++y)
            std::copy_n(tile.scanLine(y), 750, sheet.scanLine((k / 5) * 250 + y) + 3 * 250 * (k % 5));
    return sheet;
}

void prepare(bench::BenchContext& b, const styles::StyleRow& row) {
    b.panel.StyleIndex = row.index;
    for (int k = 0; k < 5; ++k) {
        b.panel.sliders[size_t(k)].position = row.defaults[size_t(k)];
        b.panel.sliders[size_t(k)].caption = QString::number(row.defaults[size_t(k)]);
    }
    b.assets.add("Form1ImageList2", brushSheet());
    b.assets.add("CustomBrush", roundBrush(64));
    b.main.PencilImage = roundBrush(500);
#if __has_include("assets/repository.h")
    static assets::Repository repo;
    if (const Bitmap* sheet = repo.find("Form1ImageList2")) b.assets.add("Form1ImageList2", *sheet);
    if (const Bitmap* pencil = repo.find("Form1.PencilImage")) b.main.PencilImage = *pencil;
#endif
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
        b.panel.StyleIndex = style;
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

#define PAINTING2_BENCH(style)                                                                                \
    BENCHMARK_CAPTURE(preview, Style##style, style)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK_CAPTURE(fullSize, Style##style, style)->Unit(benchmark::kMillisecond)->Iterations(1)

PAINTING2_BENCH(15);
PAINTING2_BENCH(16);
PAINTING2_BENCH(20);
PAINTING2_BENCH(4);

BENCHMARK_MAIN();
