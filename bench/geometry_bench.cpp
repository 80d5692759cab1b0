// Resampling, rotation, soften-and-texture and edge-stroke benchmarks at full size (4000 x 3000).
// Run by hand, e.g. build/bench/geometry_bench; MP/s counts output megapixels.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

using namespace toolkit;

namespace {

const Bitmap& Photo() {
    static const Bitmap photo = bench::MakePhotoLike(4000, 3000);
    return photo;
}

// megapixels is one iteration's output size. The counter multiplies it by the iteration count and
// divides by the timed seconds.
void setRate(benchmark::State& state, double megapixels) {
    state.counters["MP/s"] = benchmark::Counter(megapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

static void BM_SmoothResizeHalf(benchmark::State& state) {
    Bitmap dst(2000, 1500);
    for (auto _ : state) {
        SmoothResize(Photo(), dst);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    // 3.0 is the output size: 2000 x 1500 pixels is 3 megapixels.
    setRate(state, 3.0);
}
BENCHMARK(BM_SmoothResizeHalf)->Unit(benchmark::kMillisecond);

static void BM_BilinearResizeHalf(benchmark::State& state) {
    Bitmap src = Photo();
    Bitmap dst(2000, 1500);
    for (auto _ : state) {
        BilinearResize(src, dst);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    setRate(state, 3.0);
}
BENCHMARK(BM_BilinearResizeHalf)->Unit(benchmark::kMillisecond);

static void BM_RotateBitmapByAngle30(benchmark::State& state) {
    bench::BenchContext b;
    Bitmap dst;
    for (auto _ : state) {
        RotateBitmapByAngle(b.ctx, Photo(), dst, 30);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    // The rotation sets dst's size itself, so the rate is taken from dst's final dimensions after
    // the loop.
    setRate(state, double(dst.width()) * dst.height() / 1e6);
}
BENCHMARK(BM_RotateBitmapByAngle30)->Unit(benchmark::kMillisecond);

static void BM_RotateBitmapPlgBlt30(benchmark::State& state) {
    Bitmap b;
    for (auto _ : state) {
        state.PauseTiming();
        // RotateBitmapPlgBlt changes b in place, so each iteration restores the photo while timing
        // is paused.
        b = Photo();
        state.ResumeTiming();
        RotateBitmapPlgBlt(b, 30.0f, true, kWhite);
        benchmark::DoNotOptimize(b.scanLine(0));
    }
    // The rate uses the rotated picture's size, which is read after the last iteration.
    setRate(state, double(b.width()) * b.height() / 1e6);
}
BENCHMARK(BM_RotateBitmapPlgBlt30)->Unit(benchmark::kMillisecond);

static void BM_ApplySoftenAndTextureStrong(benchmark::State& state) {
    bench::BenchContext b;
    // Both check boxes and texture entry 2 select what ApplySoftenAndTexture does. Image4 holds a
    // generated 256 x 256 picture instead of one read from a file.
    b.panel.CheckBox2 = true;
    b.panel.CheckBox3 = true;
    b.panel.TextureListIndex = 2;
    b.main.Image4 = bench::MakePhotoLike(256, 256);
    Bitmap dst;
    for (auto _ : state) {
        ApplySoftenAndTexture(b.ctx, Photo(), dst);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    // 12.0 is the 4000 x 3000 output size in megapixels.
    setRate(state, 12.0);
}
BENCHMARK(BM_ApplySoftenAndTextureStrong)->Unit(benchmark::kMillisecond);

static void BM_PaperTextureOnly(benchmark::State& state) {
    const Bitmap tile = bench::MakePhotoLike(256, 256);
    // dst is textured again every iteration without being restored, so later iterations work on
    // pixels that are already textured.
    Bitmap dst = Photo();
    for (auto _ : state) {
        ApplyPaperTexture(dst, tile, 256);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    setRate(state, 12.0);
}
BENCHMARK(BM_PaperTextureOnly)->Unit(benchmark::kMillisecond);

static void BM_DrawSobelStrokes(benchmark::State& state) {
    bench::BenchContext b;
    // The angle table is filled inside this benchmark, because BENCHMARK_MAIN does no setup of its
    // own.
    FillAngleTable();
    Bitmap dst;
    for (auto _ : state) {
        DrawSobelStrokes(b.ctx, Photo(), dst, 4, 180, 20);
        benchmark::DoNotOptimize(dst.scanLine(0));
    }
    setRate(state, 12.0);
}
BENCHMARK(BM_DrawSobelStrokes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
