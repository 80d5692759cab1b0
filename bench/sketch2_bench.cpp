// Pen & ink 1, cartoon 2 and pencil sketches 4 and 5 at preview size (220 x 220) and full size
// (4000 x 3000), through their rows as the preview and the dispatcher call them, at default settings,
// with the embedded hatching sheet and pencil strokes. The stroke tiles of pencil sketch 4 are built
// before the timed runs (once per program, as in use); their building is timed on its own.
// Run by hand, e.g. build/bench/sketch2_bench --benchmark_filter=Preview
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "assets/repository.h"
#include "bench/bench_support.h"
#include "styles/registry.h"
#include "styles/sketch/new_pencil_sketch.h"
#include "toolkit/random.h"

using namespace toolkit;

namespace {

const assets::Repository& repository() {
    static const assets::Repository repo;
    return repo;
}

void prepare(bench::BenchContext& b, const styles::StyleRow& row) {
    b.panel.StyleIndex = row.index;
    for (int k = 0; k < 5; ++k) b.panel.sliders[size_t(k)].position = row.defaults[size_t(k)];
    for (const char* name : {"Form1ImageList1", "PencilStroke", "PencilStroke2"})
        if (const Bitmap* p = repository().find(name)) b.assets.add(QString::fromLatin1(name), *p);
    assets::PrepareMainWindowPictures(repository(), b.main);
}

void warmStrokeCache() {
    bench::BenchContext b(true);
    prepare(b, *styles::FindStyle(23));
    Bitmap src(8, 8), dst;
    styles::DrawNewPencilSketch(b.ctx, src, dst, 0, 1, 0, 0, 0);
}

void preview(benchmark::State& state, int style) {
    warmStrokeCache();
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
    warmStrokeCache();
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

// The first run of pencil sketch 4 after the program starts turns all 360 stroke tiles.
void strokeCacheBuild(benchmark::State& state) {
    bench::BenchContext b(true);
    prepare(b, *styles::FindStyle(23));
    for (auto _ : state) {
        for (Bitmap& t : styles::RotatedPencilStrokes) t = Bitmap();
        Bitmap src(8, 8), dst;
        styles::DrawNewPencilSketch(b.ctx, src, dst, 0, 1, 0, 0, 0);
        benchmark::DoNotOptimize(styles::RotatedPencilStrokes[359].scanLine(0));
    }
}

}  // namespace

#define SKETCH2_BENCH(style)                                                                                  \
    BENCHMARK_CAPTURE(preview, Style##style, style)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK_CAPTURE(fullSize, Style##style, style)->Unit(benchmark::kMillisecond)->Iterations(1)

SKETCH2_BENCH(3);
SKETCH2_BENCH(18);
SKETCH2_BENCH(23);
SKETCH2_BENCH(24);
BENCHMARK(strokeCacheBuild)->Unit(benchmark::kMillisecond);

// The stroke-cache build and the preview write text with a font, which needs the application object.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
