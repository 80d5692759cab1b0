// Toolkit benchmarks: run by hand, e.g. build/bench/toolkit_bench --benchmark_filter=Canvas
#include <benchmark/benchmark.h>

#include "toolkit/canvas.h"

using namespace toolkit;

// Each iteration fills the whole 4000 x 3000 bitmap, 12 megapixels, which the counter reports as
// MP/s.
static void BM_CanvasFillRect(benchmark::State& state) {
    Bitmap b(4000, 3000);
    Canvas c(b);
    c.brush().color = Rgb{10, 200, 30};
    for (auto _ : state) {
        c.fillRect(Rect{0, 0, 4000, 3000});
        benchmark::DoNotOptimize(b.scanLine(0));
    }
    state.counters["MP/s"] = benchmark::Counter(12.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasFillRect)->Unit(benchmark::kMillisecond);

static void BM_CanvasPolygon(benchmark::State& state) {
    Bitmap b(4000, 3000);
    Canvas c(b);
    // The clear pen leaves only the brush fill, so the time is that of the four-corner fill alone.
    c.pen().style = PenStyle::Clear;
    c.brush().color = Rgb{200, 30, 30};
    for (auto _ : state) c.polygon({{100, 50}, {3900, 400}, {3000, 2900}, {200, 2500}});
    state.counters["MP/s"] = benchmark::Counter(12.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasPolygon)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
