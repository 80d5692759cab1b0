// Painting 2, 3, 9, 10 and 11 (styles 5, 6, 27, 28, 30) at preview size (220 x 220) and full size
// (4000 x 3000), through their rows as the preview and the dispatcher call them, at default settings
// with the built-in brushes and textures. Run by hand, e.g.
// build/bench/painting3_bench --benchmark_filter=Preview
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "assets/repository.h"
#include "bench/bench_support.h"
#include "styles/painting/painting11.h"
#include "styles/registry.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

using namespace toolkit;

namespace {

// Built on the first call and shared by every benchmark in the process.
assets::Repository& repository() {
    static assets::Repository repo;
    return repo;
}

// Each run gets its own copy of every named bitmap the repository holds. Names it lacks are
// skipped. The first five sliders take the row's defaults.
void prepare(bench::BenchContext& b, const styles::StyleRow& row) {
    assets::Repository& repo = repository();
    for (const QString& name : assets::Repository::names())
        if (const Bitmap* p = repo.find(name.toStdString())) {
            Bitmap copy;
            copy.assign(*p);
            b.assets.add(name, std::move(copy));
        }
    assets::PrepareMainWindowPictures(repo, b.main);
    LoadTextureTables(b.ctx);
    b.panel.StyleIndex = row.index;
    for (int k = 0; k < 5; ++k) b.panel.sliders[size_t(k)].position = row.defaults[size_t(k)];
    b.main.EraseBackground = true;  // "Draw!" with the keep-background box unticked
    // Reset on every prepare, so each run starts from the same seed.
    styles::SetPainting11Seed(1);
}

// The context is built once, outside the loop, so any state a preview call leaves in it carries
// into the next iteration. The crop is copied from the photo each time, so every call gets the
// same input.
void preview(benchmark::State& state, int style) {
    FillAngleTable();
    const styles::StyleRow& row = *styles::FindStyle(style);
    bench::BenchContext b(true);
    prepare(b, row);
    const Bitmap photo = bench::MakePhotoLike(220, 220);
    b.main.Image1 = photo;
    b.main.Image2 = photo;
    for (auto _ : state) {
        Bitmap crop = photo, dst;
        row.preview(b.ctx, crop, dst);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    // 220 x 220 = 48,400 pixels = 0.0484 megapixels per iteration. kIsRate divides the total by
    // elapsed seconds, which gives MP/s.
    state.counters["MP/s"] = benchmark::Counter(0.0484 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Only fullRun is timed. Building the context, preparing it and copying the 12-megapixel photo
// happen with timing paused, fresh each iteration.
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
        state.ResumeTiming();
        row.fullRun(b.ctx, host);
        benchmark::DoNotOptimize(b.main.Image2.scanLine(0));
    }
    // 4000 x 3000 = 12 megapixels per run.
    state.counters["MP/s"] = benchmark::Counter(12.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(preview, Painting2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preview, Painting3, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preview, Painting9, 27)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preview, Painting10, 28)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(preview, Painting11, 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullSize, Painting2, 5)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(fullSize, Painting3, 6)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(fullSize, Painting9, 27)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(fullSize, Painting10, 28)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(fullSize, Painting11, 30)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    // Constructed before any benchmark runs and kept alive until main returns.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
