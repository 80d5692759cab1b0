// Painting 2's tint kernels by kind (0: plain, 1: AVX-512, 2: AVX2), on brush-sized work; kinds this
// processor lacks are skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "styles/painting/painting2.h"

namespace {

using namespace styles;

// Each of the six cases from ArgsProduct (three kinds, far off and on) feeds the returned seed
// into the next call, so successive iterations draw from a moving seed rather than repeating one.
// The buffer holds 6400 bytes for the 80 x 80 box plus 64 more.
void BM_SkipTintDraws(benchmark::State& state) {
    const int kind = int(state.range(0));
    const bool far = state.range(1) != 0;
    // Returning before the loop leaves the case marked as skipped, with the message shown in its
    // row.
    if (!detail::SkipTintDrawsAvailable(kind)) return state.SkipWithError("not on this processor");
    std::vector<uint8_t> extra(80 * 80 + 64);
    uint32_t seed = 1969;
    for (auto _ : state) {
        seed = detail::SkipTintDraws(kind, far, seed, 0, 80, 0, 80, extra.data());
        benchmark::DoNotOptimize(extra.data());
    }
    // Each iteration covers the 80 x 80 box, so 6400 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * 6400);
}
BENCHMARK(BM_SkipTintDraws)->ArgsProduct({{0, 1, 2}, {0, 1}});

void BM_TintCodes(benchmark::State& state) {
    const int kind = int(state.range(0));
    if (!detail::TintCodesAvailable(kind)) return state.SkipWithError("not on this processor");
    std::vector<uint8_t> extra(6400), code(6400);
    // One untimed plain-kind call fills the input, so every kind reads the same bytes.
    detail::SkipTintDraws(0, true, 1969, 0, 80, 0, 80, extra.data());
    for (auto _ : state) {
        // The fixed seed gives every iteration identical work.
        detail::TintCodes(kind, true, 1969, extra.data(), 6400, 20, 25, 150, 100, 90, code.data());
        benchmark::DoNotOptimize(code.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 6400);
}
BENCHMARK(BM_TintCodes)->DenseRange(0, 2);

void BM_TintRow(benchmark::State& state) {
    const int kind = int(state.range(0));
    if (!detail::TintRowAvailable(kind)) return state.SkipWithError("not on this processor");
    std::vector<uint8_t> source(240), code(80), out(240);
    // The sizes pair three source bytes with each of the 80 code entries. The values wrap at 256:
    // i = 40 gives 280, stored as 24.
    for (int i = 0; i < 240; ++i) source[size_t(i)] = uint8_t(i * 7);
    // i = 7 gives 259, stored as 3, so the codes spread over the whole byte range.
    for (int i = 0; i < 80; ++i) code[size_t(i)] = uint8_t(i * 37);
    const uint8_t centre[3] = {10, 200, 90};
    for (auto _ : state) {
        detail::TintRow(kind, out.data(), source.data(), code.data(), 80, centre, 25);
        benchmark::DoNotOptimize(out.data());
    }
    // One item per code entry.
    state.SetItemsProcessed(int64_t(state.iterations()) * 80);
}
BENCHMARK(BM_TintRow)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
