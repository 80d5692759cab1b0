#include "styles/painting/painting2.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

// The byte loops below run on rows of a few hundred bytes and are vectorised by the compiler; built
// also for the wider vector units, the one the processor has is picked at load time (integer arithmetic
// only, so every build gives the same bytes).
#if defined(__x86_64__) && defined(__GNUC__)
#define ARTEMOR_WIDE_LOOP gnu::target_clones("arch=skylake-avx512", "avx2", "default")
#else
#define ARTEMOR_WIDE_LOOP
#endif

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::Random;
using toolkit::RandomFloat;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};
constexpr int kCell = 40;           // first-pass cell side on the half canvas
constexpr int kCycles = 500;        // second-pass cycles 0..500

// A brush picture split into its shape (alpha, never changed) and its tint (overwritten per stroke).
// The alpha is kept once per colour byte, so a stamp row is one run of bytes.
struct Brush {
    int w = 0, h = 0;
    std::vector<uint8_t> alpha;   // w x h x 3, each pixel's alpha three times
    std::vector<uint8_t> colour;  // w x h x (blue, green, red)
    std::vector<uint16_t> clear;  // per alpha byte, 255 - alpha
    // Per row, the columns first..last-1 that hold every pixel with alpha above 0: a clear pixel mixes to
    // the canvas itself, so a stamp leaves the columns outside as they are without touching them.
    std::vector<int> first, last;
};

// A tint loop's draws on a local seed. Same sequence as Random: each step the seed becomes
// seed * kA + 1 and a draw of N is (N * seed) >> 32. Per pixel: Random(n); when that is a multiple of 3,
// Random(low) (the jitter is then minus it, otherwise `high`); and with `far`, Random(farN) after them.
// The planner only walks the seeds to find where the loop leaves the sequence and which pixels took
// the second draw; the draws' values are made again from the same start when the stroke is laid.
class TintDraws {
public:
    explicit TintDraws(uint32_t seed) : last_(seed), next_(seed * kA + 1u) {}
    // The seed after the draws so far, as Random would have left it.
    uint32_t seed() const { return last_; }

    // One pixel's steps of the sequence without the values of its later draws; true when its first
    // draw is a multiple of 3 (it takes the extra draw).
    template <bool far>
    bool skip(uint32_t n) {
        const bool third = uint32_t((uint64_t(n) * next_) >> 32) % 3 == 0;
        step<far>(third);
        return third;
    }

    // One pixel's jitter (and with `far` its last draw), for a pixel whose first draw is known to be a
    // multiple of 3 or not: the seeds then follow one another without waiting for a draw.
    template <bool far>
    int known(bool third, uint32_t low, int high, uint32_t farN, uint32_t& farDraw) {
        const uint32_t s2 = next_ * kA + 1u;
        const int j = third ? -int(uint32_t((uint64_t(low) * s2) >> 32)) : high;
        if constexpr (far) farDraw = uint32_t((uint64_t(farN) * (third ? s2 * kA + 1u : s2)) >> 32);
        step<far>(third);
        return j;
    }

private:
    template <bool far>
    void step(bool third) {
        const uint32_t s1 = next_;
        if constexpr (far) {
            last_ = third ? s1 * kA2 + kC2 : s1 * kA + 1u;
            next_ = third ? s1 * kA3 + kC3 : s1 * kA2 + kC2;
        } else {
            last_ = third ? s1 * kA + 1u : s1;
            next_ = third ? s1 * kA2 + kC2 : s1 * kA + 1u;
        }
    }

    static constexpr uint32_t kA = 134775813u, kA2 = kA * kA, kC2 = kA + 1u, kA3 = kA2 * kA, kC3 = kA2 + kA + 1u;
    uint32_t last_, next_;
};

// Where a tint loop over brush pixels bx0..bx1-1 of rows by0..by1-1 (row by row, Random(bx + by) first
// for each) leaves the sequence that starts at `seed`, one pixel after the other; per pixel in that
// order, `extra` gets 1 where the first draw is a multiple of 3, otherwise 0.
template <bool far>
uint32_t skipTintDrawsPlain(uint32_t seed, int bx0, int bx1, int by0, int by1, uint8_t* extra) {
    TintDraws draw(seed);
    for (int by = by0; by < by1; ++by)
        for (int bx = bx0; bx < bx1; ++bx) *extra++ = uint8_t(draw.skip<far>(uint32_t(bx + by)));
    return draw.seed();
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same walk, 48 pixels ahead at a time. A pixel takes kStep draws, or one more when its first draw
// is a multiple of 3, so pixel i of a run starts kStep * i + d draws on, d being how many of the pixels
// before it took the extra draw: about i / 3. For the kWindow values of d from low(i) on, every pixel's
// first draw is worked out at once, side by side; then one pass over the pixels follows the d they
// really take. A run ends early where d leaves the window.
template <int kStep>
struct SkipTables {
    static constexpr uint32_t kA = 134775813u;
    static constexpr int kWindow = 7, kGroups = 3, kPixels = 16 * kGroups;
    static constexpr int low(int i) { return std::max(0, i / 3 - kWindow / 2); }
    // A pixel's step is one 64-bit word, a byte per window place and one more for "outside", which
    // leads to itself: byte e holds 8 x the next pixel's place (bits 0..5, so that the word shifted by
    // it has the next step in its low byte) and, in bit 6, whether the pixel took the extra draw there.
    static constexpr int kOutside = 8 * kWindow, kExtra = 64;
    static constexpr int kLast = kStep * kPixels + low(kPixels) + kWindow;
    // Seed o draws on from s: s * powMul[o] + powAdd[o]; per group, window place e and pixel of the
    // group, those of pixel i's first draw when d is low(i) + e.
    alignas(64) uint32_t mul[kGroups][kWindow][16], add[kGroups][kWindow][16];
    // Per pixel, its step before the draws are known: byte e holds 8 (e - (low(i + 1) - low(i))), the
    // next pixel's place when this one takes no extra draw (a place below 0 wraps above kOutside); the
    // last byte is outside.
    alignas(64) uint8_t step[kPixels][8];
    uint32_t powMul[kLast + 1], powAdd[kLast + 1];
    SkipTables() {
        uint32_t m = 1, a = 0;
        for (int o = 0; o <= kLast; ++o) {
            powMul[o] = m, powAdd[o] = a;
            m *= kA, a = a * kA + 1u;
        }
        for (int g = 0; g < kGroups; ++g)
            for (int e = 0; e < kWindow; ++e)
                for (int l = 0; l < 16; ++l) {
                    const int i = 16 * g + l, o = kStep * i + low(i) + e;
                    mul[g][e][l] = powMul[o], add[g][e][l] = powAdd[o];
                }
        for (int i = 0; i < kPixels; ++i) {
            const int shift = low(i + 1) - low(i);
            for (int e = 0; e < kWindow; ++e) step[i][e] = uint8_t(8 * (e - shift));
            step[i][kWindow] = uint8_t(kOutside);
        }
    }
};

constexpr uint32_t inverseOf(uint32_t a) {
    uint32_t x = a;  // right to 3 bits for odd a; each step doubles the bits
    for (int k = 0; k < 5; ++k) x *= 2u - a * x;
    return x;
}

#define ARTEMOR_SKIP_WIDE gnu::target("avx512f,avx512bw,avx512vl,bmi2")
// One pixel of the pass: the step word shifted by the place (the shift takes the count's low six bits
// only, so the bits above the place need no clearing), its low byte kept. Written out so that the word
// is read from memory and the bytes are stored one by one: left to itself the compiler takes the words
// out of the vector registers and gathers the bytes into vectors, which holds up every pixel.
// Every pixel's bx + by of a wide walk's box in loop order, in both halves of its lane, with `past`
// zeros after the end for a run's reads; kept while the box repeats, one for each thread.
inline const std::vector<uint32_t>& boxSums(int bx0, int bx1, int by0, int by1, int past) {
    thread_local std::vector<uint32_t> sums;
    thread_local std::array<int, 5> box{-1, -1, -1, -1, -1};
    if (box != std::array<int, 5>{bx0, bx1, by0, by1, past}) {
        sums.assign(size_t(bx1 - bx0) * size_t(by1 - by0) + size_t(past), 0);
        size_t q = 0;
        for (int by = by0; by < by1; ++by)
            for (int bx = bx0; bx < bx1; ++bx) sums[q++] = uint32_t(bx + by) * 0x10001u;
        box = {bx0, bx1, by0, by1, past};
    }
    return sums;
}

[[gnu::target("bmi2"), gnu::always_inline]] inline void skipStep(uint64_t& place, const uint64_t& step, uint8_t* out) {
    asm("shrx %1, %2, %0" : "=r"(place) : "r"(place), "m"(step));
    asm volatile("movb %b1, %0" : "=m"(*out) : "r"(place));
}

// The pass of the wide walks over one run's k pixels: one shift per pixel, each pixel's byte straight
// into `out` (those from where the run leaves the window on are the next run's to write). Outside
// leads to itself, so it is looked for every few pixels. Moves s1 on past the pixels done and gives
// their count.
template <int kStep>
[[gnu::target("bmi2"), gnu::always_inline]] inline int skipPass(const SkipTables<kStep>& tables, const uint64_t* steps,
                                                                int k, uint8_t* out, uint32_t& s1) {
    using Tables = SkipTables<kStep>;
    constexpr int kWindow = Tables::kWindow;
    constexpr uint64_t kOutside = Tables::kOutside;
    uint64_t place = 0;
    int j = 0;
    bool left = false;
    for (; j + 4 <= k; j += 4) {
        skipStep(place, steps[j], out + j);
        skipStep(place, steps[j + 1], out + j + 1);
        skipStep(place, steps[j + 2], out + j + 2);
        skipStep(place, steps[j + 3], out + j + 3);
        if ((place & 63) == kOutside) {
            left = true;
            break;
        }
    }
    for (; !left && j < k; ++j) {
        skipStep(place, steps[j], out + j);
        left = (place & 63) == kOutside;
    }
    // Pixels 0..i-1 are done; d at pixel i is low(i) + e.
    int i = k, e = int(place & 63) / 8;
    if (left) {
        int last = std::max(0, j - 3);  // the first pixel whose step leads outside is among the last four
        while ((out[last] & 63) != kOutside) ++last;
        i = last + 1;
        // Outside below the window from its first place, above it from its last.
        e = (last == 0 ? 0 : (out[last - 1] & 63)) == 0 ? -1 : kWindow;
    }
    const int o = kStep * i + Tables::low(i) + e;
    s1 = s1 * tables.powMul[o] + tables.powAdd[o];
    return i;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // the compiler's own vector headers, not this code
// Needs bx1 + by1 <= 65536: every first draw is below bx + by, so it fits 16 bits.
template <int kStep>
[[ARTEMOR_SKIP_WIDE]] uint32_t skipTintDrawsAvx512(uint32_t seed, int bx0, int bx1, int by0, int by1,
                                                    uint8_t* extra) {
    using Tables = SkipTables<kStep>;
    static const Tables tables;
    constexpr int kWindow = Tables::kWindow, kGroups = Tables::kGroups, kPixels = Tables::kPixels;
    constexpr uint64_t kOutside = Tables::kOutside;
    if (bx0 >= bx1 || by0 >= by1) return seed;
    const int N = (bx1 - bx0) * (by1 - by0);
    const std::vector<uint32_t>& sums = boxSums(bx0, bx1, by0, by1, kPixels);
    // A draw of n from seed s is the high half of n * s. With n in both 16-bit halves of a lane and s
    // split into its halves, n * s = (H << 32) + ((L + H2) << 16) + L2, H and L being the high and low
    // halves of n * s_high and H2 the high half of n * s_low; the draw is H plus the carry of L + H2,
    // which the high half of (H2 + (H << 16)) + L takes up. A 16-bit r is a multiple of 3 exactly when
    // r * 0xAAAB (mod 2^16) <= 0x5555: with r in the high half the lane is then at most 0x5555FFFF.
    const __m512i inverse3 = _mm512_set1_epi32(int(0xAAAB0000u)), third = _mm512_set1_epi32(0x5555FFFF);
    const __m512i eight = _mm512_set1_epi8(8), outside = _mm512_set1_epi8(char(kOutside));
    const __m512i extraBit = _mm512_set1_epi8(char(Tables::kExtra));
    alignas(64) uint64_t steps[kPixels];
    uint32_t s1 = seed * Tables::kA + 1u;  // the seed of the next draw
    for (int q = 0; q < N;) {
        const __m512i start = _mm512_set1_epi32(int(s1));
#pragma GCC unroll 4
        for (int g = 0; g < kGroups; ++g) {
            const __m512i n = _mm512_loadu_si512(sums.data() + q + 16 * g);
            __m512i bits = _mm512_setzero_si512();  // per pixel, bit e: a multiple of 3 at window place e
#pragma GCC unroll 8
            for (int e = 0; e < kWindow; ++e) {
                const __m512i s = _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(tables.mul[g][e])),
                                                   _mm512_load_si512(tables.add[g][e]));
                const __m512i r = _mm512_add_epi32(_mm512_mulhi_epu16(n, s), _mm512_srli_epi32(_mm512_mullo_epi16(n, s), 16));
                const __mmask16 hit = _mm512_cmple_epu32_mask(_mm512_mullo_epi16(r, inverse3), third);
                bits = _mm512_mask_or_epi32(bits, hit, bits, _mm512_set1_epi32(1 << e));
            }
            // One byte of bits per pixel, one bit per byte of its step: the extra draw moves the next
            // place up by one (8) and marks the byte (64); a place left at 8 x kWindow or wrapped below
            // 0 is outside.
            const __m128i packed = _mm512_cvtepi32_epi8(bits);
            const __mmask64 first = _cvtu64_mask64(uint64_t(_mm_cvtsi128_si64(packed)));
            const __mmask64 second = _cvtu64_mask64(uint64_t(_mm_extract_epi64(packed, 1)));
            const __m512i t0 = _mm512_load_si512(tables.step[16 * g]), t1 = _mm512_load_si512(tables.step[16 * g + 8]);
            const __m512i u0 = _mm512_min_epu8(_mm512_mask_add_epi8(t0, first, t0, eight), outside);
            const __m512i u1 = _mm512_min_epu8(_mm512_mask_add_epi8(t1, second, t1, eight), outside);
            _mm512_store_si512(steps + 16 * g, _mm512_mask_add_epi8(u0, first, u0, extraBit));
            _mm512_store_si512(steps + 16 * g + 8, _mm512_mask_add_epi8(u1, second, u1, extraBit));
        }
        q += skipPass(tables, steps, std::min(kPixels, N - q), extra + q, s1);
    }
    // Each pixel's byte down to its mark.
    for (int j = 0; j < N; j += 64) {
        const __mmask64 m = N - j >= 64 ? ~__mmask64(0) : (__mmask64(1) << (N - j)) - 1;
        const __m512i marked = _mm512_and_si512(_mm512_maskz_loadu_epi8(m, extra + j), extraBit);
        _mm512_mask_storeu_epi8(extra + j, m, _mm512_srli_epi16(marked, 6));
    }
    return (s1 - 1u) * inverseOf(Tables::kA);
}
#pragma GCC diagnostic pop
#undef ARTEMOR_SKIP_WIDE

#define ARTEMOR_SKIP_AVX2 gnu::target("avx2,bmi2")

// The AVX-512 walk done 8 pixels a register: the same tables, draws and pass. A lane's test for a
// multiple of 3 is an unsigned compare by a minimum; the window places' masks, narrowed to bytes and
// turned from place by place to pixel by pixel, give the steps' bytes.
template <int kStep>
[[ARTEMOR_SKIP_AVX2]] uint32_t skipTintDrawsAvx2(uint32_t seed, int bx0, int bx1, int by0, int by1, uint8_t* extra) {
    using Tables = SkipTables<kStep>;
    static const Tables tables;
    constexpr int kWindow = Tables::kWindow, kPixels = Tables::kPixels;
    constexpr uint64_t kOutside = Tables::kOutside;
    if (bx0 >= bx1 || by0 >= by1) return seed;
    const int N = (bx1 - bx0) * (by1 - by0);
    const std::vector<uint32_t>& sums = boxSums(bx0, bx1, by0, by1, kPixels);
    const __m256i inverse3 = _mm256_set1_epi32(int(0xAAAB0000u)), third = _mm256_set1_epi32(0x5555FFFF);
    const __m256i eight = _mm256_set1_epi8(8), outside = _mm256_set1_epi8(char(kOutside));
    const __m256i extraBit = _mm256_set1_epi8(char(Tables::kExtra));
    // In each half, four bytes of each of four window places to four bytes of each of four pixels.
    const __m256i byPixel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    alignas(64) uint64_t steps[kPixels];
    uint32_t s1 = seed * Tables::kA + 1u;
    for (int q = 0; q < N;) {
        const __m256i start = _mm256_set1_epi32(int(s1));
#pragma GCC unroll 6
        for (int h = 0; h < kPixels / 8; ++h) {
            const int g = h / 2, l = 8 * (h % 2);
            const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums.data() + q + 8 * h));
            __m256i hits[kWindow + 1];  // per window place, all ones in the lanes of a multiple of 3
#pragma GCC unroll 8
            for (int e = 0; e < kWindow; ++e) {
                const __m256i m = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.mul[g][e] + l));
                const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.add[g][e] + l));
                const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(start, m), a);
                const __m256i r =
                    _mm256_add_epi32(_mm256_mulhi_epu16(n, s), _mm256_srli_epi32(_mm256_mullo_epi16(n, s), 16));
                const __m256i v = _mm256_mullo_epi16(r, inverse3);
                hits[e] = _mm256_cmpeq_epi32(_mm256_min_epu32(v, third), v);
            }
            hits[kWindow] = _mm256_setzero_si256();
            // The masks turned to bytes, window place by window place and four pixels a row in each half,
            // then pixel by pixel: a byte per window place for pixels 0, 1 and 4, 5, and for 2, 3 and 6, 7.
            const __m256i x = _mm256_shuffle_epi8(_mm256_packs_epi16(_mm256_packs_epi32(hits[0], hits[1]),
                                                                     _mm256_packs_epi32(hits[2], hits[3])),
                                                  byPixel);
            const __m256i y = _mm256_shuffle_epi8(_mm256_packs_epi16(_mm256_packs_epi32(hits[4], hits[5]),
                                                                     _mm256_packs_epi32(hits[6], hits[7])),
                                                  byPixel);
            const __m256i lo = _mm256_unpacklo_epi32(x, y), hi = _mm256_unpackhi_epi32(x, y);
            for (int part = 0; part < 2; ++part) {
                const __m256i on = part == 0 ? _mm256_permute2x128_si256(lo, hi, 0x20)
                                             : _mm256_permute2x128_si256(lo, hi, 0x31);
                const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.step[8 * h + 4 * part]));
                const __m256i u = _mm256_min_epu8(_mm256_add_epi8(t, _mm256_and_si256(on, eight)), outside);
                _mm256_store_si256(reinterpret_cast<__m256i*>(steps + 8 * h + 4 * part),
                                   _mm256_add_epi8(u, _mm256_and_si256(on, extraBit)));
            }
        }
        q += skipPass(tables, steps, std::min(kPixels, N - q), extra + q, s1);
    }
    int j = 0;
    for (; j + 32 <= N; j += 32) {
        __m256i* at = reinterpret_cast<__m256i*>(extra + j);
        _mm256_storeu_si256(at, _mm256_srli_epi16(_mm256_and_si256(_mm256_loadu_si256(at), extraBit), 6));
    }
    for (; j < N; ++j) extra[j] = uint8_t((extra[j] & Tables::kExtra) >> 6);
    return (s1 - 1u) * inverseOf(Tables::kA);
}
#undef ARTEMOR_SKIP_AVX2
#endif

using SkipLoop = uint32_t (*)(uint32_t, int, int, int, int, uint8_t*);
SkipLoop skipLoopOf(int kind, bool far) {
    if (!detail::SkipTintDrawsAvailable(kind)) return nullptr;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1) return far ? skipTintDrawsAvx512<2> : skipTintDrawsAvx512<1>;
    if (kind == 2) return far ? skipTintDrawsAvx2<2> : skipTintDrawsAvx2<1>;
#endif
    return far ? skipTintDrawsPlain<true> : skipTintDrawsPlain<false>;
}
SkipLoop pickSkip(bool far) {
    for (int kind : {1, 2})
        if (SkipLoop loop = skipLoopOf(kind, far)) return loop;
    return far ? skipTintDrawsPlain<true> : skipTintDrawsPlain<false>;
}
const SkipLoop skipFar = pickSkip(true);
const SkipLoop skipNear = pickSkip(false);

// Where a tint loop over brush pixels bx0..bx1-1 of rows by0..by1-1 (row by row, Random(bx + by) first
// for each) leaves the sequence that starts at `seed`; `extra` as for skipTintDrawsPlain.
template <bool far>
uint32_t skipTintDraws(uint32_t seed, int bx0, int bx1, int by0, int by1, uint8_t* extra) {
    if (int64_t(bx1) + by1 > 65536) return skipTintDrawsPlain<far>(seed, bx0, bx1, by0, by1, extra);
    return (far ? skipFar : skipNear)(seed, bx0, bx1, by0, by1, extra);
}

// What a tint's draws give each tinted brush pixel, one code per pixel in loop order: the jitter (0x7F
// for +high, otherwise minus the code) and, in 0x80, whether the pixel takes the centre's colour. The
// draws start at `seed`; extra[i] tells whether pixel i's first draw was a multiple of 3, which the
// planner found out, so the seeds follow one another without waiting for a draw.
struct CodeSpec {
    uint32_t seed = 0;
    bool far = false;
    uint32_t low = 0, farN = 0;
    int high = 0, mode = 0, flat = 0;
};

void tintCodesPlain(const CodeSpec& c, const uint8_t* extra, int n, uint8_t* code) {
    TintDraws draw(c.seed);
    for (int i = 0; i < n; ++i) {
        uint32_t pick = 0;
        const bool third = extra[i] != 0;
        const int jitter = c.far ? draw.known<true>(third, c.low, c.high, c.farN, pick)
                                 : draw.known<false>(third, c.low, c.high, 0, pick);
        const bool centre = !c.far || int(pick) + c.mode < c.flat;
        code[i] = uint8_t((jitter > 0 ? 0x7F : -jitter) | (centre ? 0x80 : 0));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ARTEMOR_CODES_WIDE gnu::target("avx512f,avx512bw,avx512vl,popcnt")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // the compiler's own vector headers, not this code
// (x * y) >> 32 per 32-bit lane, y the same in every lane.
[[ARTEMOR_CODES_WIDE, gnu::always_inline]] inline __m512i mulHigh(__m512i x, __m512i y) {
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(x, y), 32);
    return _mm512_mask_blend_epi32(0xAAAA, even, _mm512_mul_epu32(_mm512_srli_epi64(x, 32), y));
}
// The same 16 pixels at a time: a pixel's first draw is kStep draws after the one before, or one more
// after an extra draw, so the running count of extra draws gives each pixel's seed from a table of the
// generator's powers. Needs high > 0.
template <int kStep>
[[ARTEMOR_CODES_WIDE]] void tintCodesAvx512(const CodeSpec& c, const uint8_t* extra, int n, uint8_t* code) {
    static constexpr uint32_t kA = 134775813u;
    struct Powers {
        alignas(64) uint32_t mul[64], add[64];  // o draws on from s: s * mul[o] + add[o]
        Powers() {
            uint32_t m = 1, a = 0;
            for (int o = 0; o < 64; ++o) mul[o] = m, add[o] = a, m *= kA, a = a * kA + 1u;
        }
    };
    static const Powers pw;
    const __m512i mul0 = _mm512_load_si512(pw.mul), mul1 = _mm512_load_si512(pw.mul + 16);
    const __m512i mul2 = _mm512_load_si512(pw.mul + 32), mul3 = _mm512_load_si512(pw.mul + 48);
    const __m512i add0 = _mm512_load_si512(pw.add), add1 = _mm512_load_si512(pw.add + 16);
    const __m512i add2 = _mm512_load_si512(pw.add + 32), add3 = _mm512_load_si512(pw.add + 48);
    const __m512i steps = _mm512_mullo_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                                             _mm512_set1_epi32(kStep));
    const __m512i a = _mm512_set1_epi32(int(kA)), one = _mm512_set1_epi32(1), zero = _mm512_setzero_si512();
    const __m512i low = _mm512_set1_epi32(int(c.low)), farN = _mm512_set1_epi32(int(c.farN));
    const __m512i mode = _mm512_set1_epi32(c.mode), flat = _mm512_set1_epi32(c.flat);
    const __m512i plus = _mm512_set1_epi32(0x7F), centre = _mm512_set1_epi32(0x80);
    uint32_t s1 = c.seed * kA + 1u;  // the seed of the group's first draw
    for (int i = 0; i < n; i += 16) {
        const int k = std::min(16, n - i);
        const __mmask16 lanes = __mmask16((1u << k) - 1u);
        const __m512i b = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, extra + i));
        // Extra draws before each pixel of the group: an exclusive running sum.
        __m512i before = _mm512_alignr_epi32(b, zero, 15);
        before = _mm512_add_epi32(before, _mm512_alignr_epi32(before, zero, 15));
        before = _mm512_add_epi32(before, _mm512_alignr_epi32(before, zero, 14));
        before = _mm512_add_epi32(before, _mm512_alignr_epi32(before, zero, 12));
        before = _mm512_add_epi32(before, _mm512_alignr_epi32(before, zero, 8));
        const __m512i o = _mm512_add_epi32(steps, before);
        const __mmask16 high = _mm512_cmpge_epi32_mask(o, _mm512_set1_epi32(32));
        const __m512i m = _mm512_mask_blend_epi32(high, _mm512_permutex2var_epi32(mul0, o, mul1),
                                                  _mm512_permutex2var_epi32(mul2, o, mul3));
        const __m512i ad = _mm512_mask_blend_epi32(high, _mm512_permutex2var_epi32(add0, o, add1),
                                                   _mm512_permutex2var_epi32(add2, o, add3));
        const __m512i first = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_set1_epi32(int(s1)), m), ad);
        const __m512i second = _mm512_add_epi32(_mm512_mullo_epi32(first, a), one);
        const __mmask16 third = _mm512_test_epi32_mask(b, b);
        __m512i out = _mm512_mask_blend_epi32(third, plus, mulHigh(second, low));
        if constexpr (kStep == 2) {
            const __m512i after = _mm512_add_epi32(_mm512_mullo_epi32(second, a), one);
            const __m512i pick = mulHigh(_mm512_mask_blend_epi32(third, second, after), farN);
            const __mmask16 mid = _mm512_cmplt_epi32_mask(_mm512_add_epi32(pick, mode), flat);
            out = _mm512_mask_or_epi32(out, mid, out, centre);
        } else {
            out = _mm512_or_si512(out, centre);
        }
        _mm_mask_storeu_epi8(code + i, lanes, _mm512_cvtepi32_epi8(out));
        const int o16 = kStep * k + __builtin_popcount(uint32_t(third) & lanes);
        s1 = s1 * pw.mul[o16] + pw.add[o16];
    }
}
#pragma GCC diagnostic pop
#undef ARTEMOR_CODES_WIDE

#define ARTEMOR_CODES_AVX2 gnu::target("avx2,popcnt")
// (x * y) >> 32 per 32-bit lane, y the same in every lane.
[[ARTEMOR_CODES_AVX2, gnu::always_inline]] inline __m256i mulHigh(__m256i x, __m256i y) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, y), 32);
    return _mm256_blend_epi32(even, _mm256_mul_epu32(_mm256_srli_epi64(x, 32), y), 0xAA);
}
// s * m + a where the lane's top bit of `where` is set, otherwise s.
[[ARTEMOR_CODES_AVX2, gnu::always_inline]] inline __m256i drawsOnWhere(__m256i s, __m256i where, __m256i m, __m256i a) {
    const __m256i on = _mm256_add_epi32(_mm256_mullo_epi32(s, m), a);
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(s), _mm256_castsi256_ps(on), _mm256_castsi256_ps(where)));
}
// The same 8 pixels at a time. The extra draws before each pixel of the group, at most 7, come from a
// multiply of its eight extra bytes (made 0 or 1); a pixel's seed is then kStep * lane draws on from the
// group's first, then 1, 2 and 4 more where that count has those bits. Needs high > 0.
template <int kStep>
[[ARTEMOR_CODES_AVX2]] void tintCodesAvx2(const CodeSpec& c, const uint8_t* extra, int n, uint8_t* code) {
    static constexpr uint32_t kA = 134775813u;
    struct Powers {
        uint32_t mul[32], add[32];  // o draws on from s: s * mul[o] + add[o]
        Powers() {
            uint32_t m = 1, a = 0;
            for (int o = 0; o < 32; ++o) mul[o] = m, add[o] = a, m *= kA, a = a * kA + 1u;
        }
    };
    static const Powers pw;
    const __m256i laneMul = _mm256_setr_epi32(int(pw.mul[0]), int(pw.mul[kStep]), int(pw.mul[2 * kStep]),
                                              int(pw.mul[3 * kStep]), int(pw.mul[4 * kStep]), int(pw.mul[5 * kStep]),
                                              int(pw.mul[6 * kStep]), int(pw.mul[7 * kStep]));
    const __m256i laneAdd = _mm256_setr_epi32(int(pw.add[0]), int(pw.add[kStep]), int(pw.add[2 * kStep]),
                                              int(pw.add[3 * kStep]), int(pw.add[4 * kStep]), int(pw.add[5 * kStep]),
                                              int(pw.add[6 * kStep]), int(pw.add[7 * kStep]));
    const __m256i mul1 = _mm256_set1_epi32(int(pw.mul[1])), add1 = _mm256_set1_epi32(int(pw.add[1]));
    const __m256i mul2 = _mm256_set1_epi32(int(pw.mul[2])), add2 = _mm256_set1_epi32(int(pw.add[2]));
    const __m256i mul4 = _mm256_set1_epi32(int(pw.mul[4])), add4 = _mm256_set1_epi32(int(pw.add[4]));
    const __m256i low = _mm256_set1_epi32(int(c.low)), farN = _mm256_set1_epi32(int(c.farN));
    const __m256i mode = _mm256_set1_epi32(c.mode), flat = _mm256_set1_epi32(c.flat);
    const __m256i plus = _mm256_set1_epi32(0x7F), centre = _mm256_set1_epi32(0x80);
    const __m256i zero = _mm256_setzero_si256();
    // The low byte of each lane into the first four bytes of its half.
    const __m256i toBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                             0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    uint32_t s1 = c.seed * kA + 1u;  // the seed of the group's first draw
    for (int i = 0; i < n; i += 8) {
        const int k = std::min(8, n - i);
        uint64_t bytes = 0;
        std::memcpy(&bytes, extra + i, size_t(k));
        bytes = ((((bytes & kLow7) + kLow7) | bytes) >> 7) & kOnes;  // 1 where the byte is not 0
        const uint64_t before = (bytes << 8) * kOnes;  // per byte, the ones in the bytes below it
        const __m256i d = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(before)));
        __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(int(s1)), laneMul), laneAdd);
        s = drawsOnWhere(s, _mm256_slli_epi32(d, 31), mul1, add1);
        s = drawsOnWhere(s, _mm256_slli_epi32(d, 30), mul2, add2);
        const __m256i first = drawsOnWhere(s, _mm256_slli_epi32(d, 29), mul4, add4);
        const __m256i second = _mm256_add_epi32(_mm256_mullo_epi32(first, mul1), add1);
        const __m256i third = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(bytes))), zero);
        __m256i out = _mm256_blendv_epi8(plus, mulHigh(second, low), third);
        if constexpr (kStep == 2) {
            const __m256i after = _mm256_add_epi32(_mm256_mullo_epi32(second, mul1), add1);
            const __m256i pick = mulHigh(_mm256_blendv_epi8(second, after, third), farN);
            const __m256i mid = _mm256_cmpgt_epi32(flat, _mm256_add_epi32(pick, mode));
            out = _mm256_or_si256(out, _mm256_and_si256(mid, centre));
        } else {
            out = _mm256_or_si256(out, centre);
        }
        const __m256i packed = _mm256_shuffle_epi8(out, toBytes);
        const uint64_t made = uint64_t(uint32_t(_mm256_cvtsi256_si32(packed))) |
                              uint64_t(uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)))) << 32;
        if (k == 8)
            std::memcpy(code + i, &made, 8);
        else
            std::memcpy(code + i, &made, size_t(k));
        const int o8 = kStep * k + __builtin_popcountll(bytes);
        s1 = s1 * pw.mul[o8] + pw.add[o8];
    }
}
#undef ARTEMOR_CODES_AVX2
#endif

using CodesLoop = void (*)(const CodeSpec&, const uint8_t*, int, uint8_t*);
CodesLoop codesLoopOf(int kind, bool far) {
    if (!detail::TintCodesAvailable(kind)) return nullptr;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1) return far ? tintCodesAvx512<2> : tintCodesAvx512<1>;
    if (kind == 2) return far ? tintCodesAvx2<2> : tintCodesAvx2<1>;
#endif
    return tintCodesPlain;
}
CodesLoop pickCodes(bool far) {
    for (int kind : {1, 2})
        if (CodesLoop loop = codesLoopOf(kind, far)) return loop;
    return tintCodesPlain;
}
const CodesLoop codesFar = pickCodes(true);
const CodesLoop codesNear = pickCodes(false);

void tintCodes(const CodeSpec& c, const uint8_t* extra, int n, uint8_t* code) {
    if (c.high <= 0) return tintCodesPlain(c, extra, n, code);
    (c.far ? codesFar : codesNear)(c, extra, n, code);
}

// The repository's brush as a 32-bit picture; without one, a clear brush of the nominal size, which
// paints nothing.
Brush loadBrush(StyleContext& ctx, std::string_view name, int w, int h) {
    Brush b;
    const Bitmap* pic = ctx.assets.find(name);
    Bitmap holder;
    if (pic && !pic->isEmpty()) {
        holder.assign(*pic);
        holder.setPixelFormat(PixelFormat::pf32bit);
        w = holder.width(), h = holder.height();
    }
    b.w = w, b.h = h;
    b.alpha.assign(size_t(w) * h * 3, 0);
    b.colour.assign(size_t(w) * h * 3, 0);
    if (!holder.isEmpty())
        for (int y = 0; y < h; ++y) {
            const uint8_t* r = holder.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                b.alpha[3 * i] = b.alpha[3 * i + 1] = b.alpha[3 * i + 2] = r[4 * x + 3];
                b.colour[3 * i] = r[4 * x];
                b.colour[3 * i + 1] = r[4 * x + 1];
                b.colour[3 * i + 2] = r[4 * x + 2];
            }
        }
    b.clear.resize(b.alpha.size());
    for (size_t i = 0; i < b.alpha.size(); ++i) b.clear[i] = uint16_t(255 - b.alpha[i]);
    b.first.assign(size_t(h), 0);
    b.last.assign(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = b.alpha.data() + size_t(y) * w * 3;
        int x0 = 0, x1 = w;
        while (x0 < w && a[3 * x0] == 0) ++x0;
        while (x1 > x0 && a[3 * (x1 - 1)] == 0) --x1;
        b.first[size_t(y)] = x0, b.last[size_t(y)] = x1;
    }
    return b;
}

// One stamp row: each byte mixes the canvas with the tint by the brush's alpha, then blends the mix in at
// opacity o. A clear brush byte (alpha 0) mixes to the canvas itself and so leaves it as it was.
[[ARTEMOR_WIDE_LOOP]] void stampRowPlain(uint8_t* __restrict row, const uint8_t* __restrict alpha,
                                         const uint8_t* __restrict tint, int n, uint32_t o) {
    // Every numerator is a weighted sum of bytes with weights adding up to 255, so at most 65025; for
    // those, (x + 1 + (x >> 8)) >> 8 is x div 255 and nothing leaves 16 bits.
    const uint16_t op = uint16_t(o), keep = uint16_t(255 - o);
    auto div255 = [](uint16_t x) { return uint16_t(uint16_t(x + 1 + (x >> 8)) >> 8); };
    for (int i = 0; i < n; ++i) {
        const uint16_t C = row[i], A = alpha[i];
        const uint16_t m = div255(uint16_t(C * uint16_t(255 - A) + tint[i] * A));
        row[i] = uint8_t(div255(uint16_t(C * keep + m * op)));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same 32 bytes at a time in 16-bit lanes of 512-bit registers, from the brush's 255 - alpha and the
// stroke's tint x alpha worked out once per stroke (each numerator is then one multiply and one add). A
// division by 255 of a numerator x up to 65535 is (x * 0x8081) >> 23, the high half of the 16-bit product
// shifted by 7. The last bytes by masked loads and a masked store, which touch nothing past them.
#define ARTEMOR_AVX512 gnu::target("avx512f,avx512bw,avx512vl")
[[ARTEMOR_AVX512, gnu::always_inline]] inline __m512i div255Lanes(__m512i x) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(short(0x8081))), 7);
}
[[ARTEMOR_AVX512, gnu::always_inline]] inline void stamp32(uint8_t* row, const uint16_t* clear,
                                                          const uint16_t* tintAlpha, __mmask32 m, __m512i op,
                                                          __m512i keep) {
    const __m512i C = _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(m, row));
    const __m512i mix = div255Lanes(_mm512_add_epi16(_mm512_mullo_epi16(C, _mm512_maskz_loadu_epi16(m, clear)),
                                                     _mm512_maskz_loadu_epi16(m, tintAlpha)));
    const __m512i out = div255Lanes(_mm512_add_epi16(_mm512_mullo_epi16(C, keep), _mm512_mullo_epi16(mix, op)));
    _mm512_mask_cvtepi16_storeu_epi8(row, m, out);
}
[[ARTEMOR_AVX512]] void stampRowAvx512(uint8_t* row, const uint16_t* clear, const uint16_t* tintAlpha, int n,
                                       uint32_t o) {
    const __m512i op = _mm512_set1_epi16(short(o)), keep = _mm512_set1_epi16(short(255 - o));
    int i = 0;
    for (; i + 32 <= n; i += 32) stamp32(row + i, clear + i, tintAlpha + i, ~__mmask32(0), op, keep);
    if (i < n) stamp32(row + i, clear + i, tintAlpha + i, __mmask32((1u << (n - i)) - 1), op, keep);
}
#undef ARTEMOR_AVX512

// The same 16 bytes at a time in 256-bit registers, then 8 in 128-bit ones, and the last few one by one
// with the same division (a byte is written only once, so a block may not reach past the row).
#define ARTEMOR_AVX2 gnu::target("avx2")
[[ARTEMOR_AVX2, gnu::always_inline]] inline __m256i div255Lanes(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}
[[ARTEMOR_AVX2, gnu::always_inline]] inline __m128i div255Lanes(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(0x8081))), 7);
}
[[ARTEMOR_AVX2]] void stampRowAvx2(uint8_t* row, const uint16_t* clear, const uint16_t* tintAlpha, int n,
                                   uint32_t o) {
    const __m256i op = _mm256_set1_epi16(short(o)), keep = _mm256_set1_epi16(short(255 - o));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i C = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)));
        const __m256i cl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clear + i));
        const __m256i ta = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tintAlpha + i));
        const __m256i mix = div255Lanes(_mm256_add_epi16(_mm256_mullo_epi16(C, cl), ta));
        const __m256i out = div255Lanes(_mm256_add_epi16(_mm256_mullo_epi16(C, keep), _mm256_mullo_epi16(mix, op)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                         _mm_packus_epi16(_mm256_castsi256_si128(out), _mm256_extracti128_si256(out, 1)));
    }
    if (i + 8 <= n) {
        const __m128i C = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i)));
        const __m128i cl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clear + i));
        const __m128i ta = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tintAlpha + i));
        const __m128i mix = div255Lanes(_mm_add_epi16(_mm_mullo_epi16(C, cl), ta));
        const __m128i out = div255Lanes(_mm_add_epi16(_mm_mullo_epi16(C, _mm256_castsi256_si128(keep)),
                                                      _mm_mullo_epi16(mix, _mm256_castsi256_si128(op))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(out, out));
        i += 8;
    }
    for (; i < n; ++i) {
        const uint32_t C = row[i], mix = ((C * clear[i] + tintAlpha[i]) * 0x8081u) >> 23;
        row[i] = uint8_t(((C * (255 - o) + mix * o) * 0x8081u) >> 23);
    }
}
#undef ARTEMOR_AVX2
#endif

using StampRowLoop = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int, uint32_t);
using StampWideLoop = void (*)(uint8_t*, const uint16_t*, const uint16_t*, int, uint32_t);
StampWideLoop stampWideOf() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (detail::StampRowAvailable(1)) return stampRowAvx512;
    if (detail::StampRowAvailable(2)) return stampRowAvx2;
#endif
    return nullptr;
}
const StampWideLoop stampWide = stampWideOf();

// One row of a stroke's tint: each brush pixel's colour (the centre's where its code has 0x80, otherwise
// the source pixel under it; `source` may be null only when every code has it) plus its jitter, clamped.
[[ARTEMOR_WIDE_LOOP]] void tintRowPlain(uint8_t* __restrict out, const uint8_t* __restrict source,
                                   const uint8_t* __restrict code, int n, const uint8_t* centre, int high) {
    const int c0 = centre[0], c1 = centre[1], c2 = centre[2];
    using toolkit::clampByte;
    if (!source) {
        for (int i = 0; i < n; ++i) {
            const int c = code[i], j = (c & 0x7F) == 0x7F ? high : -(c & 0x7F);
            out[3 * i] = clampByte(c0 + j), out[3 * i + 1] = clampByte(c1 + j), out[3 * i + 2] = clampByte(c2 + j);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int c = code[i], j = (c & 0x7F) == 0x7F ? high : -(c & 0x7F);
        const bool mid = c & 0x80;
        out[3 * i] = clampByte((mid ? c0 : source[3 * i]) + j);
        out[3 * i + 1] = clampByte((mid ? c1 : source[3 * i + 1]) + j);
        out[3 * i + 2] = clampByte((mid ? c2 : source[3 * i + 2]) + j);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ARTEMOR_TINT_WIDE gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // the compiler's own vector headers, not this code
#pragma GCC diagnostic ignored "-Wuninitialized"
// The same 16 pixels (48 bytes) at a time: each code spread over its pixel's three bytes, the centre's
// colours as a repeating pattern, and the jitter by saturating adds and subtracts (a jitter of +high
// adds high, minus the code subtracts it; both clamp at the ends as the rule does). Needs 0 <= high.
[[ARTEMOR_TINT_WIDE]] void tintRowAvx512(uint8_t* out, const uint8_t* source, const uint8_t* code, int n,
                                         const uint8_t* centre, int high) {
    struct Spread {
        alignas(64) uint8_t pixel[64], channel[64];  // byte k of 16 pixels: pixel k / 3, channel k % 3
        Spread() {
            for (int k = 0; k < 64; ++k) pixel[k] = uint8_t(std::min(k / 3, 15)), channel[k] = uint8_t(k % 3);
        }
    };
    static const Spread spread;
    const __m512i toBytes = _mm512_load_si512(spread.pixel);
    const __m512i colours = _mm512_permutexvar_epi8(_mm512_load_si512(spread.channel),
                                                    _mm512_zextsi128_si512(_mm_maskz_loadu_epi8(0x7, centre)));
    const __m512i seven = _mm512_set1_epi8(0x7F), up = _mm512_set1_epi8(char(std::min(high, 255)));
    const __m512i mid = _mm512_set1_epi8(char(0x80));
    for (int i = 0; i < n; i += 16) {
        const int k = std::min(16, n - i);
        const __mmask64 bytes = k == 16 ? __mmask64(0xFFFFFFFFFFFFull) : (__mmask64(1) << (3 * k)) - 1;
        const __m512i c = _mm512_permutexvar_epi8(toBytes, _mm512_zextsi128_si512(_mm_maskz_loadu_epi8(
                                                               __mmask16((1u << k) - 1u), code + i)));
        const __m512i jitter = _mm512_and_si512(c, seven);
        const __mmask64 centreOnes = _mm512_test_epi8_mask(c, mid);
        const __m512i base = source ? _mm512_mask_blend_epi8(centreOnes, _mm512_maskz_loadu_epi8(bytes, source + 3 * i),
                                                             colours)
                                    : colours;
        const __mmask64 plus = _mm512_cmpeq_epi8_mask(jitter, seven);
        const __m512i tinted = _mm512_mask_blend_epi8(plus, _mm512_subs_epu8(base, jitter), _mm512_adds_epu8(base, up));
        _mm512_mask_storeu_epi8(out + 3 * i, bytes, tinted);
    }
}
#pragma GCC diagnostic pop
#undef ARTEMOR_TINT_WIDE

// The same 16 pixels at a time with byte shuffles, which stay inside 128-bit halves: the codes in both
// halves, spread over the first 32 bytes by one shuffle and over the last 16 by another; the centre's
// colours as patterns starting at channels 0, 1 and 2. The last pixels by the compiler's loop.
[[gnu::target("avx2")]] void tintRowAvx2(uint8_t* out, const uint8_t* source, const uint8_t* code, int n,
                                         const uint8_t* centre, int high) {
    alignas(32) uint8_t spread[48], colour[48];  // byte k of 16 pixels: pixel k / 3, channel k % 3
    for (int k = 0; k < 48; ++k) spread[k] = uint8_t(k / 3), colour[k] = centre[k % 3];
    const __m256i toBytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(spread));
    const __m128i toBytes2 = _mm_load_si128(reinterpret_cast<const __m128i*>(spread + 32));
    const __m256i colours = _mm256_load_si256(reinterpret_cast<const __m256i*>(colour));
    const __m128i colours2 = _mm_load_si128(reinterpret_cast<const __m128i*>(colour + 32));
    const __m256i seven = _mm256_set1_epi8(0x7F), up = _mm256_set1_epi8(char(std::min(high, 255)));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code + i));
        const __m256i c = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(c16), toBytes);
        const __m128i c2 = _mm_shuffle_epi8(c16, toBytes2);
        __m256i base = colours;
        __m128i base2 = colours2;
        if (source) {  // the top bit of a code picks the centre
            base = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 3 * i)), colours, c);
            base2 = _mm_blendv_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * i + 32)), colours2, c2);
        }
        const __m256i jitter = _mm256_and_si256(c, seven);
        const __m128i jitter2 = _mm_and_si128(c2, _mm256_castsi256_si128(seven));
        const __m256i tinted = _mm256_blendv_epi8(_mm256_subs_epu8(base, jitter), _mm256_adds_epu8(base, up),
                                                  _mm256_cmpeq_epi8(jitter, seven));
        const __m128i tinted2 = _mm_blendv_epi8(_mm_subs_epu8(base2, jitter2), _mm_adds_epu8(base2, _mm256_castsi256_si128(up)),
                                                _mm_cmpeq_epi8(jitter2, _mm256_castsi256_si128(seven)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * i), tinted);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 32), tinted2);
    }
    if (i < n) tintRowPlain(out + 3 * i, source ? source + 3 * i : nullptr, code + i, n - i, centre, high);
}
#endif

using TintRowLoop = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int, const uint8_t*, int);
TintRowLoop tintRowOf(int kind) {
    if (!detail::TintRowAvailable(kind)) return nullptr;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1) return tintRowAvx512;
    if (kind == 2) return tintRowAvx2;
#endif
    return tintRowPlain;
}
const TintRowLoop tintRowWide = tintRowOf(1) ? tintRowOf(1) : tintRowOf(2);

void tintRow(uint8_t* out, const uint8_t* source, const uint8_t* code, int n, const uint8_t* centre, int high) {
    if (tintRowWide && high >= 0) return tintRowWide(out, source, code, n, centre, high);
    tintRowPlain(out, source, code, n, centre, high);
}

// A 24-bit picture's rows as plain memory, taken on the calling thread (a non-const scanLine may copy a
// shared picture, which is not safe on the pool).
struct Plane {
    uint8_t* base = nullptr;
    qsizetype stride = 0;
    uint8_t* row(int y) const { return base + y * stride; }
};

Plane planeOf(Bitmap& b) { return Plane{b.height() > 0 ? b.scanLine(0) : nullptr, b.bytesPerLine()}; }

// Lays the brush (shape `alpha`, colours `tint`) with its top-left corner at (px, py), clipped to the
// canvas and to its rows y0..y1-1, at opacity o (0..255).
// With the wide loop, `tintAlpha` holds the tint times the alpha per byte.
void stamp(const Plane& canvas, int W, const Brush& b, const uint8_t* tint, const uint16_t* tintAlpha, int px,
           int py, int o, int y0, int y1) {
    const int by0 = std::max(0, y0 - py), by1 = std::min(b.h, y1 - py);
    const int bx0 = std::max(0, -px), bx1 = std::min(b.w, W - px);
    if (by0 >= by1 || bx0 >= bx1) return;
    o = std::clamp(o, 0, 255);
    for (int by = by0; by < by1; ++by) {
        const int from = std::max(bx0, b.first[size_t(by)]), to = std::min(bx1, b.last[size_t(by)]);
        if (from >= to) continue;
        const size_t first = (size_t(by) * b.w + from) * 3;
        uint8_t* row = canvas.row(py + by) + 3 * (px + from);
        if (stampWide)
            stampWide(row, b.clear.data() + first, tintAlpha + first, 3 * (to - from), uint32_t(o));
        else
            stampRowPlain(row, b.alpha.data() + first, tint + first, 3 * (to - from), uint32_t(o));
    }
}

// The places of a stroke: the brush is dragged from (x0, y0) for L + 1 steps, bending by the curvature;
// curvature changes when the step's draw exceeds `limit`. Only draws; nothing is painted yet.
void strokePlaces(std::vector<std::pair<int, int>>& places, int x0, int y0, float theta, float kappa, int64_t L,
                  int limit, double e) {
    for (int64_t l = 0; l <= L; ++l) {
        const int px = x0 + int(toolkit::Floor(double(l) * std::cos(double(theta))));
        const int py = y0 + int(toolkit::Floor(double(l) * std::sin(double(theta))));
        if (RandomInt(100) > limit) kappa = float(double(kappa) + RandomFloat() * 2.0 * e - e);
        theta = float(double(theta) + double(kappa));
        places.emplace_back(px, py);
    }
}

// Sum of |a[i] - s[i]| over n bytes.
int byteErrorPlain(const uint8_t* p, const uint8_t* q, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i) sum += std::abs(int(p[i]) - int(q[i]));
    return sum;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with sums of absolute differences, 64 bytes at a time; the last bytes by a masked load,
// which reads nothing past them.
[[gnu::target("avx512f,avx512bw")]] int byteErrorAvx512(const uint8_t* p, const uint8_t* q, int n) {
    __m512i acc = _mm512_setzero_si512();
    int i = 0;
    for (; i + 64 <= n; i += 64)
        acc = _mm512_add_epi64(acc, _mm512_sad_epu8(_mm512_loadu_si512(p + i), _mm512_loadu_si512(q + i)));
    if (i < n) {
        const __mmask64 m = ~__mmask64(0) >> (64 - (n - i));
        acc = _mm512_add_epi64(acc, _mm512_sad_epu8(_mm512_maskz_loadu_epi8(m, p + i), _mm512_maskz_loadu_epi8(m, q + i)));
    }
    alignas(64) int64_t lanes[8];
    _mm512_store_si512(lanes, acc);
    int64_t sum = 0;
    for (const int64_t v : lanes) sum += v;
    return int(sum);
}

[[gnu::target("avx2")]] int byteErrorAvx2(const uint8_t* p, const uint8_t* q, int n) {
    __m256i acc = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= n; i += 32)
        acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)),
                                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i))));
    __m128i acc2 = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    for (; i + 8 <= n; i += 8)
        acc2 = _mm_add_epi64(acc2, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + i))));
    const int64_t sum = _mm_cvtsi128_si64(acc2) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc2, acc2));
    return int(sum) + byteErrorPlain(p + i, q + i, n - i);
}
#endif

using ByteErrorLoop = int (*)(const uint8_t*, const uint8_t*, int);
ByteErrorLoop byteErrorOf(int kind) {
    if (!detail::ByteErrorAvailable(kind)) return nullptr;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 2) return byteErrorAvx512;
    if (kind == 1) return byteErrorAvx2;
#endif
    return byteErrorPlain;
}
ByteErrorLoop pickByteError() {
    for (int kind = 2; kind > 0; --kind)
        if (ByteErrorLoop loop = byteErrorOf(kind)) return loop;
    return byteErrorPlain;
}
const ByteErrorLoop byteError = pickByteError();

// Sum of |a - s| over the three channels of columns x0..x1-1 of one row.
int rowError(const uint8_t* a, const uint8_t* s, int x0, int x1) {
    return x1 > x0 ? byteError(a + 3 * x0, s + 3 * x0, 3 * (x1 - x0)) : 0;
}

// |a - s| over the three channels of pixel x.
inline int pixelError(const uint8_t* a, const uint8_t* s, int x) {
    return std::abs(int(a[3 * x]) - int(s[3 * x])) + std::abs(int(a[3 * x + 1]) - int(s[3 * x + 1])) +
           std::abs(int(a[3 * x + 2]) - int(s[3 * x + 2]));
}

// What the tried strokes of the second pass judge by, kept as they are laid: per tile of kSum x kSum
// pixels the destination's difference from the source summed over the tile, and per tile of kMark x kMark
// pixels whether the work copy may differ from the destination anywhere in it. A box is far larger than
// its stroke, and reading the destination, the source and the work copy over all of it was most of a
// stroke's memory traffic; with these a stroke reads and writes little more than its footprint:
// - the work copy is refreshed only in the tiles marked;
// - the box's last column and row, which keep what the work copy had, differ from the destination only
//   in tiles marked;
// - a stroke that does not lower the footprint's difference is dropped whatever the box's sum, and for
//   the others the sums of the tiles inside and around the box nearly always settle the judgement.
// Strokes laid side by side have regions apart, but a tile may reach into two of them: a stroke changes
// the tiles it shares by atomic adds and marks, and clears only those wholly its own. A sum read while
// another stroke adds to it is a sum of pixels that all were so at some time, so still a bound.
struct Judge {
    static constexpr int kSum = 16, kMark = 8;
    int W = 0, H = 0, sumCols = 0, markCols = 0;  // tiles per row of tiles
    std::unique_ptr<uint32_t[]> sums;
    std::unique_ptr<uint8_t[]> marks;
    std::atomic_ref<uint32_t> sum(int tx, int ty) const {
        return std::atomic_ref<uint32_t>(sums[size_t(ty) * size_t(sumCols) + size_t(tx)]);
    }
    std::atomic_ref<uint8_t> mark(int tx, int ty) const {
        return std::atomic_ref<uint8_t>(marks[size_t(ty) * size_t(markCols) + size_t(tx)]);
    }
    // The tiles of side t that reach into a..b-1: first, last + 1.
    static std::pair<int, int> tiles(int t, int a, int b) { return {a / t, b > a ? (b - 1) / t + 1 : a / t}; }
    // Calls f(first, last + 1) for every run of marked tiles side by side in tx0..tx1-1 of row ty.
    template <typename F>
    void eachMarkedRun(int tx0, int tx1, int ty, F&& f) const {
        for (int tx = tx0; tx < tx1;) {
            if (!mark(tx, ty).load(std::memory_order_relaxed)) {
                ++tx;
                continue;
            }
            const int run = tx;
            while (tx < tx1 && mark(tx, ty).load(std::memory_order_relaxed)) ++tx;
            f(run, tx);
        }
    }
};

// A byte buffer that grows without clearing what it adds: every byte of it is written before it is read.
class Bytes {
public:
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Room for n bytes, made at once: grown step by step, a large buffer would be copied (and its new
    // pages first touched) on the thread that fills it, several times over.
    void reserve(size_t n) {
        if (n > capacity_) grow(n);
    }
    void resize(size_t n) {
        if (n > capacity_) grow(std::max(n, 2 * capacity_));
        size_ = n;
    }

private:
    void grow(size_t capacity) {
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }

    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// Strokes are planned in order (every draw on the calling thread) and queued; the queue lays
// them. A stroke reads and writes only inside its region (its stamps and, when tried, its box), so
// strokes whose regions are apart give the same bytes in any order: in a batch a stroke goes after
// every earlier stroke of the batch it overlaps, and strokes that wait for none are laid side by side on
// the pool. With more than one thread a full batch is laid by a thread of the queue's own while the
// next one is planned; batches are laid one after the other, in order.
class StrokeQueue {
public:
    struct Target {
        Bitmap* canvas = nullptr;  // the stamped picture: the destination, the half canvas or the work copy
        Bitmap* dst = nullptr;     // tried strokes: the destination the box is judged on and copied back to
        const Bitmap* src = nullptr;  // the source the tints are taken from
        double ratio = 1.0;
        Judge* judge = nullptr;  // tried strokes: the sums and marks of the destination and the work copy
    };

    // The brush's colours as the strokes laid so far left them; shared by the queues of both passes.
    struct Carry {
        const Brush* brush = nullptr;  // none yet: a brush starts with its picture's colours
        std::vector<uint8_t> colour;
    };

    // How a stroke tints the brush before it is laid. The planner keeps where the tint's draws start
    // and steps the sequence past them; when the batch is laid the draws are made again from there and
    // give, per tinted brush pixel, its jitter (minus Random(low) when Random(bx + by) is a multiple of
    // 3, otherwise +high) and whether it takes the centre's colour rather than the source pixel under it
    // (always without `far`; with it, when Random(farN) + mode < flat). Brush pixels outside
    // bx0..bx1 x by0..by1 keep the colours the stroke before left them.
    struct Tint {
        bool tinted = false;
        bool centreOnly = false;  // every pixel takes the centre's colour
        bool far = false;
        int ox = 0, oy = 0;  // the source pixel under brush pixel (0, 0)
        int bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
        uint8_t centre[3] = {0, 0, 0};
        uint32_t seed = 0;  // the process-wide seed before the tint's draws
        int low = 0, high = 0;
        uint32_t farN = 0;
        int mode = 0, flat = 0;
    };

    // The pool's size is taken once: asking for it may ask the system, and the planner asks per try.
    explicit StrokeQueue(Carry& carry) : carry_(carry), threads_(std::max(1, toolkit::ThreadCount())) {}
    StrokeQueue(const StrokeQueue&) = delete;
    StrokeQueue& operator=(const StrokeQueue&) = delete;
    ~StrokeQueue() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // The planner appends a stroke's places here, then calls add.
    std::vector<std::pair<int, int>>& places() { return planning_.places; }
    // Room for the next stroke's tint, one byte per tinted pixel in loop order: 1 where its first draw is
    // a multiple of 3.
    uint8_t* extras(size_t n) {
        Bytes& e = planning_.extras;
        e.reserve(kBatch * n);
        e.resize(planning_.extraPending + n);
        return e.data() + planning_.extraPending;
    }
    // Queues a stroke of brush `b` whose colours are b.colour now, at the places appended since the last
    // add. A tried stroke carries its box (left, top, right, bottom, clamped to the W x H picture).
    void add(const Brush& b, const Tint& tint, int o, bool trial, int left, int top, int right, int bottom, int W,
             int H) {
        Batch& q = planning_;
        const size_t tintBytes = size_t(b.w) * size_t(b.h) * 3;
        // The first strokes have the largest brush: room for a batch of them is room for most batches.
        q.tints.reserve(kBatch * tintBytes);
        Job j;
        j.brush = &b;
        j.tintSpec = tint;
        j.o = o;
        j.trial = trial;
        j.left = left, j.top = top, j.right = right, j.bottom = bottom;
        j.place0 = q.pending;
        j.placeN = q.places.size();
        q.pending = q.places.size();
        j.extra = q.extraPending;
        q.extraPending = q.extras.size();
        int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (size_t i = j.place0; i < j.placeN; ++i) {
            minX = std::min(minX, q.places[i].first), maxX = std::max(maxX, q.places[i].first);
            minY = std::min(minY, q.places[i].second), maxY = std::max(maxY, q.places[i].second);
        }
        j.x0 = std::max(minX, 0), j.x1 = int(std::min(int64_t(maxX) + b.w, int64_t(W)));
        j.y0 = std::max(minY, 0), j.y1 = int(std::min(int64_t(maxY) + b.h, int64_t(H)));
        if (j.x0 >= j.x1 || j.y0 >= j.y1) {
            // Paints nothing (a tried stroke still refreshes and judges its box); its tint still counts.
            j.x0 = j.x1 = left, j.y0 = j.y1 = top;
        }
        j.rx0 = j.x0, j.rx1 = j.x1, j.ry0 = j.y0, j.ry1 = j.y1;
        if (trial) {
            j.rx0 = std::min(j.rx0, left), j.rx1 = std::max(j.rx1, right + 1);
            j.ry0 = std::min(j.ry0, top), j.ry1 = std::max(j.ry1, bottom + 1);
        }
        j.tint = q.tints.size();
        q.tints.resize(q.tints.size() + tintBytes);
        q.jobs.push_back(j);
    }

    // Waits, on leaving a scope, until no batch is being laid (a failure stays for the next call).
    class Settle {
    public:
        explicit Settle(StrokeQueue& q) : q_(q) {}
        Settle(const Settle&) = delete;
        Settle& operator=(const Settle&) = delete;
        ~Settle() {
            std::unique_lock<std::mutex> lock(q_.mutex_);
            q_.idle_.wait(lock, [&] { return !q_.busy_; });
        }

    private:
        StrokeQueue& q_;
    };

    // Hands a full batch over to be laid onto the target; the target's pixels may be read again only
    // after flush. While the batch before is still being laid, the planner goes on adding to this one
    // rather than wait, up to kLongest strokes or kRoom bytes of tints: a longer batch is laid with
    // fewer waits for its last strokes, and the planner's time is not lost.
    void next(const Target& t) {
        if (planning_.jobs.size() < kBatch) return;
        if (threads_ <= 1) return flush(t);
        // Read without the lock: the planner asks on every try while the batch before is laid.
        if (planning_.jobs.size() < kLongest && planning_.tints.size() < kRoom &&
            busy_.load(std::memory_order_acquire))
            return;
        waitIdle();
        applyingPlanes_ = planesOf(t);
        std::swap(planning_, applying_);
        planning_.clear();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = true;
        }
        if (!thread_.joinable()) thread_ = std::thread([this] { applyLoop(); });
        wake_.notify_all();
    }

    // Lays every queued stroke onto the target and returns when they are all laid.
    void flush(const Target& t) {
        waitIdle();
        if (!planning_.jobs.empty()) lay(planning_, planesOf(t), carry_, threads_);
        planning_.clear();
    }

private:
    static constexpr size_t kBatch = 512;
    static constexpr size_t kLongest = 4 * kBatch;
    // Below what a batch of the largest brush (the first) takes, so the room that batch made is enough.
    static constexpr size_t kRoom = size_t(9) << 20;
    static constexpr int kGridCell = 256;  // side of the grid's cells that find the strokes' overlaps
    static constexpr int kFetchRows = 4;  // rows read ahead of a box or tint

    struct Job {
        const Brush* brush = nullptr;
        int o = 0;
        bool trial = false;
        int left = 0, top = 0, right = 0, bottom = 0;
        size_t place0 = 0, placeN = 0, tint = 0, extra = 0;
        Tint tintSpec;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;      // rows and columns the stamps reach
        int rx0 = 0, rx1 = 0, ry0 = 0, ry1 = 0;  // all the stroke reads or writes
    };

    struct Batch {
        std::vector<Job> jobs;
        Bytes tints, extras;
        std::vector<std::pair<int, int>> places;
        std::vector<int> order;               // strokes free to start, in the order they became so
        std::vector<int> pendingCount;        // per stroke, earlier strokes it still waits for
        std::vector<std::vector<int>> after;  // per stroke, the later strokes that wait for it
        std::vector<std::vector<int>> cells;  // per cell of the grid, the strokes whose regions reach it
        std::vector<int> met;                 // per stroke, the last stroke that found it
        size_t pending = 0, extraPending = 0;
        void clear() {
            jobs.clear();
            tints.clear();
            extras.clear();
            extraPending = 0;
            places.clear();
            pending = 0;
        }
    };

    struct Planes {
        Plane canvas, dst, src;
        int W = 0;
        double ratio = 1.0;
        Judge* judge = nullptr;
    };

    // Row pointers of the target, taken on the planning thread while nothing is being laid.
    static Planes planesOf(const Target& t) {
        Planes p;
        p.canvas = planeOf(*t.canvas);
        p.W = t.canvas->width();
        if (t.dst) p.dst = planeOf(*t.dst);
        if (t.src && t.src->height() > 0)
            p.src = Plane{const_cast<uint8_t*>(t.src->scanLine(0)), t.src->bytesPerLine()};
        p.ratio = t.ratio;
        p.judge = t.judge;
        return p;
    }

    void waitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return !busy_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

    void applyLoop() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return busy_ || quit_; });
                if (!busy_) return;
            }
            std::exception_ptr error;
            try {
                // One processor is left to the planner, which the strokes wait for: a layer more than
                // the processors would share them with it and hold up every batch after.
                lay(applying_, applyingPlanes_, carry_, threads_ - 1);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                busy_ = false;
                if (error) error_ = error;
            }
            idle_.notify_all();
        }
    }

    // The tinted pixels of a stroke's brush colours.
    static void tintOne(Batch& q, const Job& j, const Planes& p) {
        const Tint& t = j.tintSpec;
        if (!t.tinted) return;
        const int w = j.brush->w;
        if (t.bx0 >= t.bx1 || t.by0 >= t.by1) return;
        const int rowN = t.bx1 - t.bx0, n = rowN * (t.by1 - t.by0);
        thread_local std::vector<uint8_t> codes;
        if (codes.size() < size_t(n)) codes.resize(size_t(n));
        const CodeSpec spec{t.seed, t.far, uint32_t(t.low), t.farN, t.high, t.mode, t.flat};
        tintCodes(spec, q.extras.data() + j.extra, n, codes.data());
        const uint8_t* code = codes.data();
        for (int by = t.by0; by < t.by1; ++by, code += rowN) {
            const uint8_t* srow = t.centreOnly ? nullptr : p.src.row(t.oy + by);
            if (srow && by + kFetchRows < t.by1)
                for (int x = 3 * (t.ox + t.bx0); x < 3 * (t.ox + t.bx1); x += 64)
                    __builtin_prefetch(p.src.row(t.oy + by + kFetchRows) + x);
            uint8_t* out = q.tints.data() + j.tint + size_t(by) * w * 3;
            tintRow(out + 3 * t.bx0, srow ? srow + 3 * (t.ox + t.bx0) : nullptr, code, rowN, t.centre, t.high);
        }
    }

    // Whether a stroke leaves brush pixels as the stroke before left them.
    static bool carries(const Job& j) {
        const Tint& t = j.tintSpec;
        return !t.tinted || t.bx0 > 0 || t.bx1 < j.brush->w || t.by0 > 0 || t.by1 < j.brush->h;
    }

    // The untinted pixels of job i's brush colours, from the stroke before (whole by now).
    static void carryOne(Batch& q, size_t i, const Carry& carry) {
        const Job& j = q.jobs[i];
        const Brush& b = *j.brush;
        const Brush* prevBrush = i > 0 ? q.jobs[i - 1].brush : carry.brush;
        const uint8_t* prev = i > 0 ? q.tints.data() + q.jobs[i - 1].tint : carry.colour.data();
        if (prevBrush != &b) prev = b.colour.data();  // a new brush starts with its picture's colours
        uint8_t* out = q.tints.data() + j.tint;
        const Tint& t = j.tintSpec;
        const size_t row = size_t(b.w) * 3;
        if (!t.tinted || t.by0 >= t.by1 || t.bx0 >= t.bx1) {
            std::memcpy(out, prev, row * size_t(b.h));
            return;
        }
        for (int by = 0; by < b.h; ++by) {
            const size_t at = size_t(by) * row;
            if (by < t.by0 || by >= t.by1) {
                std::memcpy(out + at, prev + at, row);
                continue;
            }
            std::memcpy(out + at, prev + at, size_t(t.bx0) * 3);
            std::memcpy(out + at + size_t(t.bx1) * 3, prev + at + size_t(t.bx1) * 3, size_t(b.w - t.bx1) * 3);
        }
    }

    // Lays a batch: a stroke may start once every earlier stroke of the batch it overlaps is done (and,
    // when it keeps some brush colours of the stroke before, that one too); the pool's threads take
    // strokes as they become free, so a thread held up elsewhere holds up only what waits for it.
    // `layers` threads take the strokes.
    static void lay(Batch& q, const Planes& p, Carry& carry, int layers) {
        const size_t count = q.jobs.size();
        q.pendingCount.assign(count, 0);
        if (q.after.size() < count) q.after.resize(count);
        for (size_t i = 0; i < count; ++i) q.after[i].clear();
        // Only strokes that share a cell of a coarse grid can overlap: each stroke is listed in the
        // cells its region covers (a region without width or height in the cell of its corner) and
        // meets the earlier strokes of those cells, each once. The edges are those of every pair.
        int cols = 1, rows = 1;
        auto span = [](int a0, int a1) {
            return std::pair<int, int>{a0 / kGridCell, (std::max(a1, a0 + 1) - 1) / kGridCell};
        };
        for (const Job& a : q.jobs)
            cols = std::max(cols, span(a.rx0, a.rx1).second + 1), rows = std::max(rows, span(a.ry0, a.ry1).second + 1);
        q.cells.resize(size_t(cols) * size_t(rows));
        for (auto& c : q.cells) c.clear();
        q.met.assign(count, -1);
        for (size_t i = 0; i < count; ++i) {
            const Job& a = q.jobs[i];
            auto edge = [&](size_t k) {
                if (q.met[k] == int(i)) return;
                q.met[k] = int(i);
                q.after[k].push_back(int(i));
                ++q.pendingCount[i];
            };
            const auto [cx0, cx1] = span(a.rx0, a.rx1);
            const auto [cy0, cy1] = span(a.ry0, a.ry1);
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx) {
                    std::vector<int>& cell = q.cells[size_t(cy) * cols + cx];
                    for (const int k : cell) {
                        const Job& b = q.jobs[size_t(k)];
                        if (a.rx0 < b.rx1 && b.rx0 < a.rx1 && a.ry0 < b.ry1 && b.ry0 < a.ry1) edge(size_t(k));
                    }
                    cell.push_back(int(i));
                }
            if (i > 0 && carries(a)) edge(i - 1);
        }
        q.order.clear();
        for (size_t i = 0; i < count; ++i)
            if (q.pendingCount[i] == 0) q.order.push_back(int(i));
        size_t head = 0, done = 0;
        std::mutex m;
        std::condition_variable cv;
        auto worker = [&](int, int) {
            std::unique_lock<std::mutex> lock(m);
            for (;;) {
                cv.wait(lock, [&] { return head < q.order.size() || done == count; });
                if (head == q.order.size()) return;
                const size_t i = size_t(q.order[head++]);
                lock.unlock();
                Job& j = q.jobs[i];
                if (j.trial) fetchTrial(j, p);
                tintOne(q, j, p);
                if (carries(j)) carryOne(q, i, carry);
                layOne(q, j, p);
                lock.lock();
                ++done;
                int woken = 0;
                for (int k : q.after[i])
                    if (--q.pendingCount[size_t(k)] == 0) q.order.push_back(k), ++woken;
                if (done == count)
                    cv.notify_all();
                else
                    for (int w = 1; w < woken; ++w) cv.notify_one();  // this thread takes one itself
            }
        };
        toolkit::ParallelFor(0, std::max(1, layers), 1, worker);
        const Job& last = q.jobs[count - 1];
        carry.brush = last.brush;
        const uint8_t* lastTint = q.tints.data() + last.tint;
        carry.colour.assign(lastTint, lastTint + size_t(last.brush->w) * last.brush->h * 3);
    }

    // A tried stroke reads and writes only a little of its box, at a random place: what it will, the
    // tiles it refreshes and its stamps' rows, is fetched before its tint is made, which takes long
    // enough for them to come.
    static void fetchTrial(const Job& j, const Planes& p) {
        const Judge& judge = *p.judge;
        constexpr int M = Judge::kMark;
        auto segment = [](const uint8_t* row, int a, int b, bool write) {
            for (int x = 3 * a; x < 3 * b + 63; x += 64) {
                const uint8_t* at = row + std::min(x, 3 * b - 1);
                if (write)
                    __builtin_prefetch(at, 1);
                else
                    __builtin_prefetch(at);
            }
        };
        const int left = j.left, top = j.top, right = j.right, bottom = j.bottom;
        const auto [tx0, tx1] = Judge::tiles(M, left, right);
        const auto [ty0, ty1] = Judge::tiles(M, top, bottom);
        for (int ty = ty0; ty < ty1; ++ty)
            judge.eachMarkedRun(tx0, tx1, ty, [&](int run, int end) {
                const int a = std::max(left, M * run), b = std::min(right, M * end);
                for (int y = std::max(top, M * ty); y < std::min(bottom, M * ty + M); ++y) {
                    segment(p.dst.row(y), a, b, false);
                    segment(p.canvas.row(y), a, b, true);
                }
            });
        if (j.x0 < j.x1)
            for (int y = j.y0; y < j.y1; ++y) {
                segment(p.canvas.row(y), j.x0, j.x1, true);
                segment(p.dst.row(y), j.x0, j.x1, false);
                segment(p.src.row(y), j.x0, j.x1, false);
            }
    }

    // One stroke, as it would be laid alone, on the calling thread.
    static void layOne(const Batch& q, const Job& j, const Planes& p) {
        const Brush& b = *j.brush;
        const uint8_t* tint = q.tints.data() + j.tint;
        const auto* first = q.places.data() + j.place0;
        const auto* last = q.places.data() + j.placeN;
        auto stroke = [&] {
            if (j.x0 >= j.x1) return;
            thread_local std::vector<uint16_t> tintAlpha;
            if (stampWide) {
                const size_t n = b.alpha.size();
                if (tintAlpha.size() < n) tintAlpha.resize(n);
                const uint8_t* a = b.alpha.data();
                uint16_t* ta = tintAlpha.data();
                for (size_t i = 0; i < n; ++i) ta[i] = uint16_t(tint[i] * a[i]);
            }
            for (auto* s = first; s != last; ++s)
                stamp(p.canvas, p.W, b, tint, tintAlpha.data(), s->first, s->second, j.o, j.y0, j.y1);
        };
        if (!j.trial) return stroke();
        // The box's columns left..right-1 and rows top..bottom-1 of the work copy are refreshed from the
        // destination; its last column and row keep what the work copy had. The stroke is kept when the
        // box's difference from the source before (on the destination) is above `ratio` times the one
        // after (on the work copy). The two differ only in the footprint and where the last column and
        // row keep a work copy that differs from the destination: after = before + change.
        const Judge& judge = *p.judge;
        constexpr int M = Judge::kMark, S = Judge::kSum;
        const int left = j.left, top = j.top, right = j.right, bottom = j.bottom;
        const int fx0 = std::max(j.x0, left), fx1 = std::min(j.x1, right + 1);
        const int fy0 = std::max(j.y0, top), fy1 = std::min(j.y1, bottom + 1);
        const bool footprint = fx0 < fx1 && fy0 < fy1;
        {
            // The refresh, in the tiles marked; a tile wholly inside is then the destination again.
            const auto [tx0, tx1] = Judge::tiles(M, left, right);
            const auto [ty0, ty1] = Judge::tiles(M, top, bottom);
            for (int ty = ty0; ty < ty1; ++ty) {
                const int c = std::max(top, M * ty), e = std::min(bottom, M * ty + M);
                const bool whole = c == M * ty && e == std::min(judge.H, M * ty + M);
                // Runs of marked tiles side by side are copied a row at a time.
                judge.eachMarkedRun(tx0, tx1, ty, [&](int run, int end) {
                    const int a = std::max(left, M * run), b = std::min(right, M * end);
                    for (int y = c; y < e; ++y)
                        std::memcpy(p.canvas.row(y) + 3 * a, p.dst.row(y) + 3 * a, size_t(b - a) * 3);
                    if (whole)
                        for (int k = run; k < end; ++k)
                            if (M * k >= left && std::min(judge.W, M * k + M) <= right)
                                judge.mark(k, ty).store(0, std::memory_order_relaxed);
                });
            }
        }
        // What the last column and row keep, against the destination, outside the footprint (which the
        // stamps change): only in tiles marked.
        int64_t change = 0;
        {
            const auto [ty0, ty1] = Judge::tiles(M, top, bottom);
            for (int ty = ty0; ty < ty1; ++ty) {
                if (!judge.mark(right / M, ty).load(std::memory_order_relaxed)) continue;
                for (int y = std::max(top, M * ty); y < std::min(bottom, M * ty + M); ++y)
                    if (!(right >= fx0 && right < fx1 && y >= fy0 && y < fy1))
                        change += pixelError(p.canvas.row(y), p.src.row(y), right) -
                                  pixelError(p.dst.row(y), p.src.row(y), right);
            }
            const auto [tx0, tx1] = Judge::tiles(M, left, right + 1);
            const uint8_t* w = p.canvas.row(bottom);
            const uint8_t* d = p.dst.row(bottom);
            const uint8_t* s = p.src.row(bottom);
            auto part = [&](int u, int v) {
                if (u < v) change += rowError(w, s, u, v) - rowError(d, s, u, v);
            };
            for (int tx = tx0; tx < tx1; ++tx) {
                if (!judge.mark(tx, bottom / M).load(std::memory_order_relaxed)) continue;
                const int a = std::max(left, M * tx), b = std::min(right + 1, M * tx + M);
                if (bottom >= fy0 && bottom < fy1) {
                    part(a, std::min(b, fx0));
                    part(std::max(a, fx1), b);
                } else {
                    part(a, b);
                }
            }
        }
        stroke();
        if (footprint)
            for (int y = fy0; y < fy1; ++y)
                change += rowError(p.canvas.row(y), p.src.row(y), fx0, fx1) -
                          rowError(p.dst.row(y), p.src.row(y), fx0, fx1);
        bool kept = false;
        auto keeps = [&](int64_t before) { return double(before) > double(before + change) * p.ratio; };
        if (!footprint || (p.ratio >= 1.0 && change >= 0)) {
            // With ratio >= 1 a stroke that does not lower the difference is never kept.
        } else if (p.ratio == 1.0 || p.ratio >= 1.0 + 1.0 / 8192) {
            // As `before` grows the judgement turns at most once, from kept to not (however the product
            // rounds, the two sides cross by far less than one between whole numbers; with a ratio of 1
            // it never turns), so a sum below `before` that is not kept or one above it that is settles
            // it: the tiles inside the box, and those that reach into it.
            const auto [tx0, tx1] = Judge::tiles(S, left, right + 1);
            const auto [ty0, ty1] = Judge::tiles(S, top, bottom + 1);
            int64_t low = 0, high = 0;
            for (int ty = ty0; ty < ty1; ++ty) {
                const bool rowInside = S * ty >= top && std::min(judge.H, S * ty + S) <= bottom + 1;
                for (int tx = tx0; tx < tx1; ++tx) {
                    const int64_t v = judge.sum(tx, ty).load(std::memory_order_relaxed);
                    high += v;
                    if (rowInside && S * tx >= left && std::min(judge.W, S * tx + S) <= right + 1) low += v;
                }
            }
            if (high < (int64_t(1) << 34) && keeps(high))
                kept = true;
            else if (high < (int64_t(1) << 34) && !keeps(low))
                kept = false;
            else
                kept = keeps(boxError(p, left, top, right, bottom));
        } else {
            kept = keeps(boxError(p, left, top, right, bottom));
        }
        // Only the footprint inside the refreshed part is copied back; the destination's sums follow.
        const int cx1 = std::min(fx1, right), cy1 = std::min(fy1, bottom);
        if (kept && fx0 < cx1)
            for (int y = fy0; y < cy1; ++y) {
                uint8_t* d = p.dst.row(y);
                const uint8_t* s = p.src.row(y);
                const uint8_t* w = p.canvas.row(y);
                for (int tx = fx0 / S; tx * S < cx1; ++tx) {
                    const int a = std::max(fx0, S * tx), b = std::min(cx1, S * tx + S);
                    const int delta = rowError(w, s, a, b) - rowError(d, s, a, b);
                    std::memcpy(d + 3 * a, w + 3 * a, size_t(b - a) * 3);
                    if (delta != 0) judge.sum(tx, y / S).fetch_add(uint32_t(delta), std::memory_order_relaxed);
                }
            }
        // The stamps' tiles may now hold a work copy that differs from the destination, but for the part
        // copied back.
        if (j.x0 < j.x1) {
            const auto [tx0, tx1] = Judge::tiles(M, j.x0, j.x1);
            const auto [ty0, ty1] = Judge::tiles(M, j.y0, j.y1);
            for (int ty = ty0; ty < ty1; ++ty)
                for (int tx = tx0; tx < tx1; ++tx) {
                    const int a = std::max(j.x0, M * tx), b = std::min(j.x1, M * tx + M);
                    const int c = std::max(j.y0, M * ty), e = std::min(j.y1, M * ty + M);
                    const bool copied = kept && a >= fx0 && b <= cx1 && c >= fy0 && e <= cy1;
                    if (!copied) judge.mark(tx, ty).store(1, std::memory_order_relaxed);
                }
        }
    }

    // The destination's difference from the source over columns left..right and rows top..bottom.
    static int64_t boxError(const Planes& p, int left, int top, int right, int bottom) {
        int64_t sum = 0;
        for (int y = top; y <= bottom; ++y) {
            if (y + kFetchRows <= bottom)
                for (int x = 3 * left; x < 3 * (right + 1); x += 64) {
                    __builtin_prefetch(p.dst.row(y + kFetchRows) + x);
                    __builtin_prefetch(p.src.row(y + kFetchRows) + x);
                }
            sum += rowError(p.dst.row(y), p.src.row(y), left, right + 1);
        }
        return sum;
    }

    Carry& carry_;
    const int threads_;
    Batch planning_, applying_;
    Planes applyingPlanes_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::atomic<bool> busy_{false};  // written under the mutex
    bool quit_ = false;
    std::exception_ptr error_;
};

// The sums and marks of a Judge from the pictures as they are: per tile the destination's difference
// from the source, and whether the work copy differs from the destination in it. Rows of tiles on the pool.
void startJudging(Judge& judge, Bitmap& dst, Bitmap& work, const Bitmap& src) {
    constexpr int S = Judge::kSum, M = Judge::kMark;
    static_assert(S % M == 0, "a row of sum tiles is whole rows of mark tiles");
    const int W = dst.width(), H = dst.height(), rows = (H + S - 1) / S;
    judge.W = W, judge.H = H;
    judge.sumCols = (W + S - 1) / S, judge.markCols = (W + M - 1) / M;
    judge.sums.reset(new uint32_t[size_t(judge.sumCols) * size_t(rows)]);
    judge.marks.reset(new uint8_t[size_t(judge.markCols) * size_t((H + M - 1) / M)]);
    const Plane d = planeOf(dst), w = planeOf(work);
    const Plane s{const_cast<uint8_t*>(src.scanLine(0)), src.bytesPerLine()};
    toolkit::ParallelFor(0, rows, 1, [&](int ta, int tb) {
        for (int ty = ta; ty < tb; ++ty) {
            for (int tx = 0; tx < judge.sumCols; ++tx) {
                const int a = S * tx, b = std::min(W, a + S);
                uint32_t sum = 0;
                for (int y = S * ty; y < std::min(H, S * ty + S); ++y)
                    sum += uint32_t(rowError(d.row(y), s.row(y), a, b));
                judge.sums[size_t(ty) * size_t(judge.sumCols) + size_t(tx)] = sum;
            }
            for (int my = S / M * ty; my < std::min((H + M - 1) / M, S / M * (ty + 1)); ++my)
                for (int tx = 0; tx < judge.markCols; ++tx) {
                    const int a = M * tx, b = std::min(W, a + M);
                    bool differs = false;
                    for (int y = M * my; y < std::min(H, M * my + M) && !differs; ++y)
                        differs = std::memcmp(d.row(y) + 3 * a, w.row(y) + 3 * a, size_t(b - a) * 3) != 0;
                    judge.marks[size_t(my) * size_t(judge.markCols) + size_t(tx)] = differs;
                }
        }
    });
}

}  // namespace

namespace {

// The orientation field kept small: per pixel the two gradients (4 bytes instead of 8), the direction
// worked out only where a stroke asks for it. A pixel whose magnitude is 0 keeps its drawn direction
// (in thousandths) in gx and kFlat in gy; the border keeps 0 and kFlat.
class CompactField {
public:
    static constexpr int16_t kFlat = INT16_MIN;

    explicit CompactField(const Bitmap& source) : W_(source.width()) {
        const int W = source.width(), H = source.height();
        // Left as they come and written once each, the interior's rows on the pool (the border here):
        // a plain fill first would be a pass over a large picture on this thread alone.
        const size_t n = size_t(W) * size_t(H);
        cells_.reset(new Cell[n]);
        mags_.reset(new uint8_t[n]);
        auto border = [&](int y) {
            std::fill_n(cells_.get() + size_t(y) * W, W, Cell{0, kFlat});
            std::fill_n(mags_.get() + size_t(y) * W, W, uint8_t(0));
        };
        if (W < 3 || H < 3) {
            for (int y = 0; y < H; ++y) border(y);
            return;
        }
        border(0);
        border(H - 1);
        std::vector<const uint8_t*> rows(static_cast<size_t>(H));
        for (int y = 0; y < H; ++y) rows[size_t(y)] = source.scanLine(y);
        // The gradients of each row are independent; the directions of flat pixels are drawn after,
        // in scan order: each row counts its flat pixels, so where its draws start in the sequence is
        // known ahead and the rows draw side by side on copies of the seed.
        std::vector<uint32_t> flats(size_t(H), 0);
        toolkit::ParallelFor(1, H - 1, toolkit::GrainFor(H - 2), [&](int ya, int yb) {
            for (int y = ya; y < yb; ++y) {
                const uint8_t* up = rows[size_t(y - 1)];
                const uint8_t* mid = rows[size_t(y)];
                const uint8_t* dn = rows[size_t(y + 1)];
                Cell* out = cells_.get() + size_t(y) * W;
                uint8_t* mag = mags_.get() + size_t(y) * W;
                out[0] = out[W - 1] = Cell{0, kFlat};
                mag[0] = mag[W - 1] = 0;
                for (int x = 1; x <= W - 2; ++x) {
                    int GY = INT32_MIN, GX = INT32_MIN;
                    for (int c = 2; c >= 0; --c) {  // red, green, blue
                        const int l = 3 * (x - 1) + c, m = 3 * x + c, r = 3 * (x + 1) + c;
                        const int gy = 3 * up[l] + 10 * up[m] + 3 * up[r] - 3 * dn[l] - 10 * dn[m] - 3 * dn[r];
                        const int gx = 3 * up[l] + 10 * mid[l] + 3 * dn[l] - 3 * up[r] - 10 * mid[r] - 3 * dn[r];
                        GY = std::max(GY, gy);
                        GX = std::max(GX, gx);
                    }
                    if ((std::abs(GX) + std::abs(GY)) / 32 >= 1) {
                        out[x] = Cell{int16_t(GX), int16_t(GY)};  // each within +-16 x 255
                        mag[x] = uint8_t((std::abs(GX) + std::abs(GY)) / 32);  // at most 2 x 16 x 255 / 32
                    } else {
                        out[x] = Cell{0, kFlat};
                        mag[x] = 0;
                        ++flats[size_t(y)];
                    }
                }
            }
        });
        std::vector<uint32_t> first(size_t(H), 0);  // the seed before row y's first draw
        uint32_t seed = toolkit::RandSeed;
        for (int y = 1; y <= H - 2; ++y) first[size_t(y)] = seed, seed = stepsOn(seed, flats[size_t(y)]);
        toolkit::ParallelFor(1, H - 1, toolkit::GrainFor(H - 2), [&](int ya, int yb) {
            for (int y = ya; y < yb; ++y) {
                Cell* row = cells_.get() + size_t(y) * W;
                uint32_t s = first[size_t(y)];
                for (int x = 1; x <= W - 2; ++x)
                    if (row[x].gy == kFlat) {
                        s = s * kA + 1u;  // Random(628)
                        row[x].gx = int16_t((uint64_t(628u) * s) >> 32);
                    }
            }
        });
        toolkit::RandSeed = seed;
    }

    // Kept apart from the gradients, a byte a pixel: most strokes that ask for it ask nothing else, at a
    // random place, and a picture's bytes are more often at hand than four times as many.
    int32_t magnitude(int x, int y) const { return mags_[size_t(y) * W_ + x]; }
    // Fetches what a stroke at (x, y) would read: its magnitude, and with `angle` its gradients too.
    void fetch(int x, int y, bool angle) const {
        __builtin_prefetch(mags_.get() + size_t(y) * W_ + x);
        if (angle) __builtin_prefetch(cells_.get() + size_t(y) * W_ + x);
    }
    float angle(int x, int y) const {
        const Cell c = cells_[size_t(y) * W_ + x];
        if (c.gy == kFlat) return float(double(c.gx) / 1000.0);
        return float(std::atan2(double(float(c.gy)), double(float(c.gx))) + 1.5707);
    }

private:
    struct Cell {
        int16_t gx, gy;
    };
    static constexpr uint32_t kA = 134775813u;

    // The seed k draws on from `seed`: the step s * kA + 1 taken k times, by squaring.
    static uint32_t stepsOn(uint32_t seed, uint32_t k) {
        uint32_t mul = kA, add = 1u;  // one step, then 2, 4, ... steps: s * mul + add
        for (; k > 0; k >>= 1) {
            if (k & 1u) seed = seed * mul + add;
            add = add * mul + add, mul *= mul;
        }
        return seed;
    }
    int W_;
    std::unique_ptr<Cell[]> cells_;
    std::unique_ptr<uint8_t[]> mags_;
};

}  // namespace

namespace detail {

std::vector<OrientationEntry> OrientationField(const Bitmap& source) {
    const int W = source.width(), H = source.height();
    const CompactField compact(source);
    std::vector<OrientationEntry> field(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) field[size_t(y) * W + x] = OrientationEntry{compact.magnitude(x, y), compact.angle(x, y)};
    return field;
}

}  // namespace detail

namespace detail {

// Row y from row y * hh / H, column x from x * hw / W; rows on the pool.
void StretchHalf(const Bitmap& half, Bitmap& dst) {
    const int W = dst.width(), H = dst.height(), hw = half.width(), hh = half.height();
    if (half.isEmpty() || dst.isEmpty()) return;
    std::vector<int> from(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) from[size_t(x)] = 3 * int((int64_t(x) * hw) / W);
    const toolkit::ReadRows in(half);
    const toolkit::WritableRows out(dst);
    toolkit::ParallelFor(0, H, toolkit::RowGrain(H, W), [&](int ya, int yb) {
        for (int y = ya; y < yb; ++y) {
            const uint8_t* s = in[int((int64_t(y) * hh) / H)];
            uint8_t* d = out[y];
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = s + from[size_t(x)];
                d[3 * x] = p[0], d[3 * x + 1] = p[1], d[3 * x + 2] = p[2];
            }
        }
    });
}

}  // namespace detail

void PaintPainting2(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                    int P5) {
    toolkit::SetRandSeed(1969);
    const int D = 28 - P1 / 10;
    const int margin = P1 / 4;
    const int skip = 255 - P2;
    const int density = P2 / 25 + 1;
    const float ratio = float(P3 / 4000.0 + 1.0);
    const bool preview = ctx.previewMode();
    toolkit::MainState& main = ctx.main;

    if (preview) {
        Bitmap& img = ctx.panel.PreviewImage;
        img.canvasState().pen.color = kPreviewPen;
        Canvas c(img);
        c.brush().color = toolkit::kWhite;
        c.brush().style = toolkit::BrushStyle::Solid;
        c.fillRect(Rect{0, 0, 220, 220});
        ctx.processMessages();
    } else {
        ReportProgress(ctx, 0, 100, 1, 1);
    }

    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H);
    Destination.setPixelFormat(PixelFormat::pf24bit);
    if (Destination.width() != W || Destination.height() != H) Destination.setSize(W, H);
    {
        // White paper, by rows on the pool: the destination often shares the source's pixels, and
        // copying them first only to paint them over would cost the planning thread a picture's copy.
        toolkit::OwnPixels(Destination, false);
        const toolkit::WritableRows rows(Destination);
        const size_t stride = size_t(Destination.bytesPerLine());  // the rows' padding too
        toolkit::ParallelFor(0, H, toolkit::RowGrain(H, W), [&](int ya, int yb) {
            for (int y = ya; y < yb; ++y) std::memset(rows[y], 0xFF, stride);
        });
    }
    if (W == 0 || H == 0) {
        if (!preview) ReportProgress(ctx, 101, 100, 1, 1);
        return;
    }
    Bitmap srcPixels;
    srcPixels.assign(Source);
    srcPixels.setPixelFormat(PixelFormat::pf24bit);
    // Only ever read: a picture that shares the source's pixels keeps sharing them (a writable row
    // would copy them all first).
    const Bitmap& src = srcPixels;

    const CompactField field(src);
    auto stopped = [&] {
        ReportProgress(ctx, 101, 100, 1, 1);
    };

    // First pass: the underpainting, one stroke per cell of the half canvas. The brush keeps its tint
    // into the second pass (brush pixels a stroke there does not tint keep these colours).
    std::array<Brush, 3> brushes;
    brushes[0] = loadBrush(ctx, "PaintBrushSim", 80, 80);
    Brush* brush = &brushes[0];
    StrokeQueue::Carry carry;
    // One queue for both passes: the second takes over the room the first made its batches in. It is
    // flushed before anything it lays onto goes.
    Bitmap work;  // the second pass's work copy, made before the queue so that it goes after it
    Judge judge;  // what its tried strokes are judged by, likewise
    StrokeQueue queue(carry);
    {
        const int hw = W / 2, hh = H / 2;
        Bitmap half(hw, hh);
        const StrokeQueue::Settle settle(queue);  // however the pass ends, nothing is laid on `half` after
        const StrokeQueue::Target onHalf{&half, nullptr, &src, 1.0};
        for (int j = 0; j <= hh / kCell; ++j) {
            if (!preview && j % 4 == 0) {
                // The growing underpainting goes to the result only where a window shows it.
                if (j % 8 == 0 && main.Busy && !main.ManualBrushActive && ctx.views.showsWork()) {
                    queue.flush(onHalf);
                    Canvas(main.Image2).stretchDraw(Rect{0, 0, W, H}, half);
                    ctx.views.refreshResult();
                }
                ctx.processMessages();
            }
            for (int k = 0; k <= hw / kCell; ++k) {
                if (ctx.flags.AbortRequested) return stopped();
                const int cellX = kCell * k, cellY = kCell * j;
                const int cx = cellX + brush->w / 2, cy = cellY + brush->h / 2;
                StrokeQueue::Tint tint;
                if (cx <= hw - 1 && cy <= hh - 1) {
                    const uint8_t* s = src.scanLine(2 * cy) + 3 * (2 * cx);
                    tint.tinted = tint.centreOnly = true;
                    tint.bx1 = brush->w, tint.by1 = brush->h;
                    std::memcpy(tint.centre, s, 3);
                    tint.seed = toolkit::RandSeed;
                    tint.low = 10, tint.high = 15;
                    toolkit::RandSeed = skipTintDraws<false>(tint.seed, 0, brush->w, 0, brush->h,
                                                             queue.extras(size_t(brush->w) * brush->h));
                }
                float theta;
                if (1 < cx && cx < hw - 1 && 1 < cy && cy < hh - 1)
                    theta = field.angle(2 * cx, 2 * cy);
                else
                    theta = float(RandomFloat() * 6.28);
                const float kappa = float(RandomFloat() * 0.005 - 0.0025);
                const int o = RandomInt(P5 / 10) + 15;
                const int L1 = RandomInt((hw + hh) / 128);
                const int L2 = RandomInt(20);
                strokePlaces(queue.places(), cellX, cellY, theta, kappa, int64_t(L1) + L2 + 10, 74, 0.0015);
                queue.add(*brush, tint, o, false, 0, 0, 0, 0, hw, hh);
                queue.next(onHalf);
                ctx.processMessages();
            }
        }
        queue.flush(onHalf);
        detail::StretchHalf(half, Destination);
        if (!preview) {
            ctx.showWork(Destination);
            ctx.processMessages();
        }
    }

    // Second pass: 501 cycles of random strokes on the full-size canvas.
    work.assign(Destination);
    toolkit::OwnPixels(work);  // by rows on the pool, not on the first write of the tried strokes
    const StrokeQueue::Target onDestination{&Destination, nullptr, &src, 1.0};
    const StrokeQueue::Target onWork{&work, &Destination, &src, double(ratio), &judge};
    // The source's rows as plain memory: a stroke's centre colour is read at a random place per stroke.
    const uint8_t* const srcBase = src.scanLine(0);
    const qsizetype srcStride = src.bytesPerLine();
    auto srcPixel = [&](int x, int y) { return srcBase + y * srcStride + 3 * x; };
    int64_t multiplier = 1;
    bool trial = false;
    constexpr int kLookAhead = 8;
    uint32_t aheadSeed = 0;
    int64_t aheadTry = -1;  // the next try looked at, from aheadSeed
    bool aheadOpen = false;
    auto flush = [&] { queue.flush(trial ? onWork : onDestination); };
    for (int n = 0; n <= kCycles; ++n) {
        const int64_t count = (int64_t(density) * W * H) / 40000 * multiplier;
        for (int64_t s = 0; s <= count; ++s) {
            if (s % 25 == 0) ctx.processMessages();
            if (s == 0) {
                if (n == 15) {
                    flush();  // the strokes so far went straight onto the destination
                    startJudging(judge, Destination, work, src);
                    trial = true;
                }
                if (n == 50) {
                    brushes[1] = loadBrush(ctx, "PaintBrushSim2", 54, 56);
                    brush = &brushes[1];
                }
                if (n == 400) {
                    multiplier = 8;
                    brushes[2] = loadBrush(ctx, "PaintBrushSim3", 38, 39);
                    brush = &brushes[2];
                }
            }
            const int bw = brush->w, bh = brush->h;
            // The field is read at a random place per try, most tries painting nothing: the places of
            // the next tries are worked out from the seed as if none of them painted, and fetched, so
            // that a try seldom waits for its byte. A try that paints starts the look again.
            if (s == 0) aheadTry = -1;
            if (aheadTry < s) aheadSeed = toolkit::RandSeed, aheadTry = s, aheadOpen = true;
            while (aheadOpen && aheadTry <= std::min<int64_t>(count, s + kLookAhead)) {
                const int ax = int(toolkit::RandomAhead(aheadSeed, uint32_t(W - 1)));
                const int ay = int(toolkit::RandomAhead(aheadSeed, uint32_t(H - 1)));
                ++aheadTry;
                if (int(toolkit::RandomAhead(aheadSeed, 290)) < skip) continue;
                // Past cycle 50 few tries pass the magnitude test: their gradients are not fetched ahead,
                // which would only fill the caches and the address translations with what is not read.
                field.fetch(ax, ay, n <= 50);
                if (n <= 50) __builtin_prefetch(srcPixel(ax, ay));  // the centre colour it will take
                if (n > 50)
                    toolkit::RandomAhead(aheadSeed, uint32_t(n / 4));  // as if the magnitude test fails
                else
                    aheadOpen = false;  // it paints: what follows is not known
            }
            const int x0 = RandomInt(W - 1) - bw / 2;
            const int y0 = RandomInt(H - 1) - bh / 2;
            const int xc = x0 + bw / 2, yc = y0 + bh / 2;
            bool painted = false;
            do {
                if (RandomInt(290) < skip) break;
                const int32_t magnitude = field.magnitude(xc, yc);
                if (n > 50 && int64_t(magnitude) < int64_t(Random(uint32_t(n / 4)))) break;
                const float theta = field.angle(xc, yc);
                const int mode = RandomInt(100) < 70 ? -50 : 100;
                const int flat = P3 / 5 + 80;
                StrokeQueue::Tint tint;
                tint.tinted = true;
                tint.ox = x0, tint.oy = y0;
                tint.bx0 = std::max(0, -x0), tint.bx1 = std::min(bw, W - x0);
                tint.by0 = std::max(0, -y0), tint.by1 = std::min(bh, H - y0);
                std::memcpy(tint.centre, srcPixel(xc, yc), 3);
                tint.far = true;
                tint.seed = toolkit::RandSeed;
                tint.low = 20, tint.high = 25, tint.farN = 150;
                tint.mode = mode, tint.flat = flat;
                toolkit::RandSeed =
                    skipTintDraws<true>(tint.seed, tint.bx0, tint.bx1, tint.by0, tint.by1,
                                        queue.extras(size_t(std::max(0, tint.bx1 - tint.bx0)) *
                                                     size_t(std::max(0, tint.by1 - tint.by0))));
                const float kappa = float(RandomFloat() * 0.009 - 0.0045);
                int64_t L = int64_t(magnitude) * 2 / D + std::min<int64_t>(Random(uint32_t((kCycles - n) / D)), 150);
                if (L < 10) L = 10;
                int left = 0, top = 0, right = 0, bottom = 0;
                if (trial) {
                    const int ex = x0 + int(toolkit::Floor(double(L) * std::cos(double(theta))));
                    const int ey = y0 + int(toolkit::Floor(double(L) * std::sin(double(theta))));
                    left = std::clamp(std::min(x0, ex) - bw - margin, 0, W - 1);
                    right = std::clamp(std::max(x0, ex) + bw + margin, 0, W - 1);
                    top = std::clamp(std::min(y0, ey) - bh - margin, 0, H - 1);
                    bottom = std::clamp(std::max(y0, ey) + bh + margin, 0, H - 1);
                }
                const int o = RandomInt(P5 / 4 + n / 30) + P5 / 25;
                if (trial)
                    strokePlaces(queue.places(), x0, y0, theta, kappa, L, 80, 0.0015);
                else
                    strokePlaces(queue.places(), x0, y0, theta, kappa, L, 85, 0.001);
                queue.add(*brush, tint, o, trial, left, top, right, bottom, W, H);
                painted = true;
            } while (false);
            if (painted) aheadTry = -1;
            if (painted && ctx.flags.AbortRequested) {
                flush();
                return stopped();
            }
            queue.next(trial ? onWork : onDestination);
            if (s == 0 && (n < 5 || n % 5 == 0)) {
                if (preview) {
                    if (n % 10 == 0) {
                        flush();
                        toolkit::ShowPreviewProgress(ctx, Destination, -1);
                    }
                } else {
                    if (n < 5 || n % 10 == 0) {
                        if (ctx.showGrowingWork() && ctx.views.showsWork()) flush();
                        ctx.showWork(Destination);
                    }
                    ReportProgress(ctx, n, kCycles, 1, 1);
                }
                ctx.processMessages();
            }
        }
    }
    flush();

    toolkit::Sharpen3x3(Destination);
    toolkit::AdjustSaturation(ctx, Destination, (P4 - 128) * 100 / 128);
    if (!preview) ReportProgress(ctx, 101, 100, 1, 1);
}

namespace {

void previewPainting2(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    PaintPainting2(ctx, crop, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchPainting2(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintPainting2(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

}  // namespace

void ProcessPainting2(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap second = SourceCopy(ctx);
    PaintPainting2(ctx, copy, second, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    EndRun(ctx, host, &second);
}

void FillPainting2Rows(StyleRow& row) {
    if (row.index != 5) return;
    row.fullRun = ProcessPainting2;
    row.preview = previewPainting2;
    row.retouch = retouchPainting2;
}

namespace detail {

bool ByteErrorAvailable(int kind) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 2) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx512);
    if (kind == 1) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
#endif
    return kind == 0;
}

int ByteError(int kind, const uint8_t* a, const uint8_t* b, int n) { return byteErrorOf(kind)(a, b, n); }

bool StampRowAvailable(int kind) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl);
    if (kind == 2) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
#endif
    return kind == 0;
}

void StampRow(int kind, uint8_t* row, const uint8_t* alpha, const uint8_t* tint, int n, uint32_t o) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1 || kind == 2) {
        std::vector<uint16_t> clear(size_t(std::max(n, 0))), tintAlpha(clear.size());
        for (size_t i = 0; i < clear.size(); ++i)
            clear[i] = uint16_t(255 - alpha[i]), tintAlpha[i] = uint16_t(tint[i] * alpha[i]);
        return (kind == 1 ? stampRowAvx512 : stampRowAvx2)(row, clear.data(), tintAlpha.data(), n, o);
    }
#endif
    stampRowPlain(row, alpha, tint, n, o);
}

bool SkipTintDrawsAvailable(int kind) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl | toolkit::kBmi2);
    if (kind == 2) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2, toolkit::kBmi2);
#endif
    return kind == 0;
}

uint32_t SkipTintDraws(int kind, bool far, uint32_t seed, int bx0, int bx1, int by0, int by1, uint8_t* extra) {
    return skipLoopOf(kind, far)(seed, bx0, bx1, by0, by1, extra);
}

bool TintRowAvailable(int kind) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1)
        return toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl | toolkit::kAvx512Vbmi);
    if (kind == 2) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
#endif
    return kind == 0;
}

void TintRow(int kind, uint8_t* out, const uint8_t* source, const uint8_t* code, int n, const uint8_t* centre,
             int high) {
    tintRowOf(kind)(out, source, code, n, centre, high);
}

bool TintCodesAvailable(int kind) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kind == 1) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl | toolkit::kPopcnt);
    if (kind == 2) return toolkit::CanUseVectors(toolkit::VectorLevel::Avx2, toolkit::kPopcnt);
#endif
    return kind == 0;
}

void TintCodes(int kind, bool far, uint32_t seed, const uint8_t* extra, int n, uint32_t low, int high, uint32_t farN,
               int mode, int flat, uint8_t* code) {
    codesLoopOf(kind, far)(CodeSpec{seed, far, low, farN, high, mode, flat}, extra, n, code);
}

}  // namespace detail

}  // namespace styles
