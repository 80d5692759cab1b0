// Painting 4 (style 7), Painting 5 and 6 (styles 8, 9) and Cartoon 1 (style 17) at preview size
// (220 x 220) and full size (4000 x 3000), through their rows as the preview and the dispatcher call
// them, at default settings. Run by hand, e.g. build/bench/painting1_bench --benchmark_filter=Preview
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>

#include "bench/bench_support.h"
#include "styles/registry.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

using namespace toolkit;

namespace {

// Black brushes of the built-in brushes' sizes, their shape in the alpha channel with a bristle
// pattern, so the stamps cost what the real ones cost.
Bitmap brush(int w, int h) {
    Bitmap b(w, h, PixelFormat::pf32bit, kBlack);
    for (int y = 0; y < h; ++y) {
        uint8_t* r = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
            const bool in = dx * dx + dy * dy <= 0.25;
            r[4 * x + 3] = in ? uint8_t(180 + 75 * ((y * 7) % 5) / 4) : 0;
        }
    }
    return b;
}

void fillTextures() {
    uint32_t n = 99;
    for (int x = 0; x < 1024; ++x)
        for (int y = 0; y < 768; ++y) {
            n = n * 1103515245u + 12345u;
            WatercolorTexture(x, y) = uint8_t(100 + ((n >> 24) & 63));
            ImpastoTexture(x, y) = uint8_t(90 + ((n >> 20) & 127));
        }
    WatercolorTexture(1024, 768) = 131;
    ImpastoTexture(1024, 768) = 153;
}

void prepare(bench::BenchContext& b, const styles::StyleRow& row) {
    b.panel.StyleIndex = row.index;
    for (int k = 0; k < 5; ++k) b.panel.sliders[size_t(k)].position = row.defaults[size_t(k)];
    b.assets.add(QStringLiteral("Painting4Brush1"), brush(255, 180));
    b.assets.add(QStringLiteral("Painting4Brush2"), brush(354, 114));
    b.assets.add(QStringLiteral("Painting4Brush3"), brush(300, 126));
    b.assets.add(QStringLiteral("Painting4Brush4"), brush(223, 115));
    b.main.EraseBackground = true;  // "Draw!" with the keep-background box unticked
}

void preview(benchmark::State& state, int style) {
    fillTextures();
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
    fillTextures();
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

#define PAINTING_BENCH(style)                                                                                 \
    BENCHMARK_CAPTURE(preview, Style##style, style)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK_CAPTURE(fullSize, Style##style, style)->Unit(benchmark::kMillisecond)->Iterations(1)

PAINTING_BENCH(7);
PAINTING_BENCH(8);
PAINTING_BENCH(9);
PAINTING_BENCH(17);

// The preview writes its percentage with a font, which needs the application object.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
