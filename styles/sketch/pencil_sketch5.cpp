#include "styles/sketch/pencil_sketch5.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/large_pages.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

namespace styles {

using namespace toolkit;

namespace {

constexpr int kMaxSteps = 5000;
constexpr int kProgressStrokes = 7500;
// Refused start points in a row after which the picture is taken to offer none (it is white, or all
// but white): the run then stops laying strokes. Normal pictures accept a point within a few tries.
constexpr int kMaxRefusedStarts = 1 << 22;
constexpr int kRefusedPump = 1 << 16;
constexpr int kCandidates = 16;
// Strokes are walked and laid in batches of about this many steps (when nothing needs the drawing
// sooner).
constexpr int64_t kBatchSteps = int64_t(6) << 20;
// Strokes are walked and laid by blocks of at least this many rows of their starts, made high
// enough that blocks this many apart never meet.
constexpr int kBlockRows = 32;
constexpr int kMostBlocksApart = 8;
// Strokes walked and not darkened yet, while their greys are fetched.
constexpr int kDarkenBehind = 8;
// Strokes whose start is fetched before they are walked.
constexpr int kWalkAhead = 3;
// Steps ahead along theta whose entries a searching walk asks for.
constexpr double kSearchAhead = 8;
// Start points whose pixels are fetched before they are tried.
constexpr int kFetchAhead = 4;
// Scouts: segments of the generator's sequence searched ahead on the pool, and how many tries a
// scout gives a start point before it leaves the rest of its segment to the run (far below the
// refusals after which the run pumps).
constexpr int kScoutSegments = 128;
constexpr int kScoutTries = 1024;
// Segments one scout task takes in turn.
constexpr int kChainsTogether = 4;
// Strokes ahead whose notes (the scouts', or the batch's to be written) are asked for.
constexpr size_t kNotesAhead = 16;
static_assert(kScoutTries < kRefusedPump);

// Round (nearest, halves to even) for the small values of this style (far below 2^51): adding and
// taking away 1.5 x 2^52 leaves the rounded value, as the hardware rounds the sum that way.
inline int nearest(double v) {
    constexpr double kShift = 6755399441055744.0;
    return int((v + kShift) - kShift);
}

// A search step's candidates near the picture's edge: the sums of those on inner pixels, and the
// sums less the tolerance, so that the choice only compares; the others are never taken.
inline void edgeCandidateSums(const int* cxs, const int* cys, const uint16_t* sum, int w, int h, int tolerance,
                              int* sumOf, int* lowered) {
    constexpr int kSumBits = 0x3FF, kNever = 1 << 20;
    for (int c = 0; c < kCandidates; ++c) {
        const int cx = cxs[c], cy = cys[c];
        const bool on = unsigned(cx - 1) <= unsigned(w - 3) && unsigned(cy - 1) <= unsigned(h - 3);
        sumOf[c] = on ? sum[size_t(cy) * size_t(w) + size_t(cx)] & kSumBits : 0;
        lowered[c] = on ? sumOf[c] - tolerance : kNever;
    }
}

// The candidate taken, in order: the last one whose sum less the tolerance lies below the best
// sum so far; -1 for none.
inline int darkestCandidate(const int* sumOf, const int* lowered) {
    int best = 768, chosen = -1;
    for (int c = 0; c < kCandidates; ++c) {
        const bool darker = lowered[c] < best;
        best = darker ? sumOf[c] : best;
        chosen = darker ? c : chosen;
    }
    return chosen;
}

// A search step's end: to the chosen candidate's own sums, rounded as they were, or straight on
// along theta, where the rounding's distance from halfway is checked when asked for.
inline void searchStepTo(int chosen, double sx, double sy, const double* cosT, const double* sinT, double cosTheta,
                         double sinTheta, bool check, double& x, double& y, int& px, int& py, double& farthestStep) {
    if (chosen >= 0) {
        x = sx + cosT[chosen];
        y = sy + sinT[chosen];
    } else {
        x = sx + cosTheta;
        y = sy + sinTheta;
    }
    px = nearest(x);
    py = nearest(y);
    if (chosen < 0 && check) farthestStep = std::max({farthestStep, std::abs(x - px), std::abs(y - py)});
}

// A searching stroke goes on along theta, more or less: the entries of the four rows around the
// place a few steps further on that way are asked for before the walk gets there.
inline void prefetchAhead(const uint16_t* sum, int w, int h, double sx, double sy, double cosTheta, double sinTheta) {
    const int ax = std::clamp(int(sx + kSearchAhead * cosTheta) - 1, 0, w - 1);
    const int ay = std::clamp(int(sy + kSearchAhead * sinTheta) - 1, 0, h - 4);
    const uint16_t* const p = sum + size_t(ay) * size_t(w) + size_t(ax);
    for (int r = 0; r < 4; ++r) __builtin_prefetch(p + size_t(r) * size_t(w));
}

// The turns tried by the darkness search, -1.2 upward in sevenths of 1.2, summed step by step.
const std::array<double, kCandidates>& candidateTurns() {
    static const std::array<double, kCandidates> turns = [] {
        std::array<double, kCandidates> t{};
        double a = -1.2;
        for (int k = 0; k < kCandidates; ++k, a += 0.17142857142857143) t[size_t(k)] = a;
        return t;
    }();
    return turns;
}

// The cosines and sines of the search's turns, for the candidates' directions worked out from theta's.
struct TurnTable {
    std::array<double, kCandidates> cos{}, sin{};
};
const TurnTable& turnTable() {
    static const TurnTable t = [] {
        TurnTable r;
        const auto& turns = candidateTurns();
        for (int c = 0; c < kCandidates; ++c) {
            r.cos[size_t(c)] = std::cos(turns[size_t(c)]);
            r.sin[size_t(c)] = std::sin(turns[size_t(c)]);
        }
        return r;
    }();
    return t;
}

// Theta's cosine and sine for a wobbling stroke: those of the four slants are kept.
void slantCosSin(double theta, double& cosTheta, double& sinTheta) {
    static const std::array<std::array<double, 3>, 4> slants = [] {
        std::array<std::array<double, 3>, 4> t{};
        const double theta[4] = {0.670795, 3.812385, -0.4, 2.74159};
        for (int i = 0; i < 4; ++i) t[size_t(i)] = {theta[i], std::cos(theta[i]), std::sin(theta[i])};
        return t;
    }();
    for (const auto& slant : slants)
        if (slant[0] == theta) {
            cosTheta = slant[1], sinTheta = slant[2];
            return;
        }
    cosTheta = std::cos(theta), sinTheta = std::sin(theta);
}

std::atomic<bool> takeVectors{true}, takeWidest{true}, walkAgain{false};

#if defined(__x86_64__)
bool haveAvx2() {
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    return avx2 && takeVectors.load(std::memory_order_relaxed);
}

// A wobbling walk's first way (see there), its turns four steps at a time: a step's turn depends
// only on its draws, and the four steps' states come from the first by the generator's jumps. The
// same operations in the same order as one step at a time, so the same sums.
__attribute__((target("avx2"))) int wobbleWalkAvx2(double x, double y, int px, int py, int inkSteps, uint32_t& seed,
                                                   int32_t* out, double cosTheta, double sinTheta, int w, int h) {
    constexpr double kStepError = 2e-11;
    // The generator after 2, 4, 6 and 8 draws: seed * mul + add.
    static const std::array<toolkit::SeedJump, 4> jumps = {toolkit::SeedJump::by(2), toolkit::SeedJump::by(4),
                                                           toolkit::SeedJump::by(6), toolkit::SeedJump::by(8)};
    __m128i mul, add;
    {
        alignas(16) uint32_t m[4], a[4];
        for (int i = 0; i < 4; ++i) m[i] = jumps[size_t(i)].mul, a[i] = jumps[size_t(i)].add;
        mul = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        add = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
    }
    const __m128i flip = _mm_set1_epi32(int(0x80000000u));
    const __m256d half32 = _mm256_set1_pd(2147483648.0), scale = _mm256_set1_pd(1.0 / 4294967296.0);
    const __m256d k03 = _mm256_set1_pd(0.3), k015 = _mm256_set1_pd(0.15);
    const __m256d s1 = _mm256_set1_pd(-1.0 / 6), s2 = _mm256_set1_pd(1.0 / 120), s3 = _mm256_set1_pd(-1.0 / 5040),
                  s4 = _mm256_set1_pd(1.0 / 362880);
    const __m256d c1 = _mm256_set1_pd(-0.5), c2 = _mm256_set1_pd(1.0 / 24), c3 = _mm256_set1_pd(-1.0 / 720),
                  c4 = _mm256_set1_pd(1.0 / 40320), c5 = _mm256_set1_pd(-1.0 / 3628800), one = _mm256_set1_pd(1.0);
    const __m256d ct = _mm256_set1_pd(cosTheta), st = _mm256_set1_pd(sinTheta);
    uint32_t s = seed;
    int steps = 0;
    for (;;) {
        const __m128i states = _mm_add_epi32(_mm_mullo_epi32(_mm_set1_epi32(int(s)), mul), add);
        const __m256d d = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(states, flip)), half32);
        const __m256d turn = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(d, scale), k03), k015);
        const __m256d t2 = _mm256_mul_pd(turn, turn);
        const __m256d sp = _mm256_add_pd(s1, _mm256_mul_pd(t2, _mm256_add_pd(s2, _mm256_mul_pd(t2, _mm256_add_pd(s3, _mm256_mul_pd(t2, s4))))));
        const __m256d sinTurn = _mm256_add_pd(turn, _mm256_mul_pd(_mm256_mul_pd(turn, t2), sp));
        const __m256d cp = _mm256_add_pd(c1, _mm256_mul_pd(t2, _mm256_add_pd(c2, _mm256_mul_pd(t2, _mm256_add_pd(c3, _mm256_mul_pd(t2, _mm256_add_pd(c4, _mm256_mul_pd(t2, c5))))))));
        const __m256d cosTurn = _mm256_add_pd(one, _mm256_mul_pd(t2, cp));
        alignas(32) double dx[4], dy[4];
        alignas(16) uint32_t st4[4];
        _mm256_store_pd(dx, _mm256_sub_pd(_mm256_mul_pd(ct, cosTurn), _mm256_mul_pd(st, sinTurn)));
        _mm256_store_pd(dy, _mm256_add_pd(_mm256_mul_pd(st, cosTurn), _mm256_mul_pd(ct, sinTurn)));
        _mm_store_si128(reinterpret_cast<__m128i*>(st4), states);
        for (int i = 0; i < 4; ++i) {
            out[steps] = int32_t(py << 15 | px);
            x = x + dx[i];
            y = y + dy[i];
            px = nearest(x);
            py = nearest(y);
            ++steps;
            const double margin = kStepError * steps;
            if (0.5 - std::abs(x - px) <= margin || 0.5 - std::abs(y - py) <= margin) return -1;
            if (steps >= inkSteps || steps >= kMaxSteps || px < 0 || py < 0 || px >= w || py >= h) {
                seed = st4[i];
                return steps;
            }
        }
        s = st4[3];
    }
}

// A searching walk as the walk's own (see there), four candidates to a vector and their sums
// gathered eight at a time. Same steps, same draws, the same check; -1 for walking again.
__attribute__((target("avx2"))) int searchWalkAvx2(double x, double y, int px, int py, int inkSteps,
                                                   uint32_t& seed, int32_t* out, double cosTheta, double sinTheta,
                                                   const double* cosT, const double* sinT, const uint16_t* sum,
                                                   int w, int h, int tolerance, bool check) {
    constexpr double kStepError = 2e-11;
    constexpr int kSumBits = 0x3FF;
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256i width = _mm256_set1_epi32(w), sumBits = _mm256_set1_epi32(kSumBits);
    const __m256i tol = _mm256_set1_epi32(tolerance);
    __m256d farthest = _mm256_setzero_pd();
    double farthestStep = 0;
    uint32_t s = seed;
    int steps = 0;
    while (steps < kMaxSteps) {
        out[steps] = int32_t(py << 15 | px);
        const double sx = x, sy = y;
        int chosen = -1;
        s = s * 134775813u + 1u;
        if (uint32_t((uint64_t(100) * s) >> 32) >= 25) {
            const __m256d vx = _mm256_set1_pd(sx), vy = _mm256_set1_pd(sy);
            __m128i cx[4], cy[4];
            for (int g = 0; g < 4; ++g) {
                const __m256d ax = _mm256_add_pd(vx, _mm256_load_pd(cosT + 4 * g));
                const __m256d ay = _mm256_add_pd(vy, _mm256_load_pd(sinT + 4 * g));
                cx[g] = _mm256_cvtpd_epi32(ax);
                cy[g] = _mm256_cvtpd_epi32(ay);
                if (check) {
                    const __m256d dx = _mm256_and_pd(_mm256_sub_pd(ax, _mm256_cvtepi32_pd(cx[g])), absMask);
                    const __m256d dy = _mm256_and_pd(_mm256_sub_pd(ay, _mm256_cvtepi32_pd(cy[g])), absMask);
                    farthest = _mm256_max_pd(farthest, _mm256_max_pd(dx, dy));
                }
            }
            // The sums, and the sums less the tolerance (off the inner pixels: never taken).
            alignas(32) int sumOf[kCandidates], lowered[kCandidates];
            if (sx >= 2.5 && sy >= 2.5 && sx <= w - 3.5 && sy <= h - 3.5) {
                // Well inside, all are inner pixels.
                prefetchAhead(sum, w, h, sx, sy, cosTheta, sinTheta);
                for (int half = 0; half < 2; ++half) {
                    const __m256i X = _mm256_inserti128_si256(_mm256_castsi128_si256(cx[2 * half]), cx[2 * half + 1], 1);
                    const __m256i Y = _mm256_inserti128_si256(_mm256_castsi128_si256(cy[2 * half]), cy[2 * half + 1], 1);
                    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(Y, width), X);
                    const __m256i v = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(sum), at, 2), sumBits);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(sumOf + 8 * half), v);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(lowered + 8 * half), _mm256_sub_epi32(v, tol));
                }
            } else {
                alignas(16) int cxs[kCandidates], cys[kCandidates];
                for (int g = 0; g < 4; ++g) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(cxs + 4 * g), cx[g]);
                    _mm_store_si128(reinterpret_cast<__m128i*>(cys + 4 * g), cy[g]);
                }
                edgeCandidateSums(cxs, cys, sum, w, h, tolerance, sumOf, lowered);
            }
            chosen = darkestCandidate(sumOf, lowered);
        }
        searchStepTo(chosen, sx, sy, cosT, sinT, cosTheta, sinTheta, check, x, y, px, py, farthestStep);
        ++steps;
        if (steps >= inkSteps || px < 0 || py < 0 || px >= w || py >= h) break;
    }
    if (check) {
        alignas(32) double f[4];
        _mm256_store_pd(f, farthest);
        farthestStep = std::max({farthestStep, f[0], f[1], f[2], f[3]});
        if (0.5 - farthestStep <= kStepError * (steps + 1)) return -1;
    }
    seed = s;
    return steps;
}

bool haveAvx512() {
    static const bool avx512 =
        toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Dq | toolkit::kAvx512Vl);
    return avx512 && takeVectors.load(std::memory_order_relaxed) && takeWidest.load(std::memory_order_relaxed);
}

// A searching stroke well inside the picture, for the walk of many at once: its start, theta's
// cosine and sine and its candidates' directions (worked out as the walk of one does), and where
// its steps go.
struct LaneStroke {
    double x, y;
    int px, py, inkSteps;
    uint32_t seed;
    double cosTheta, sinTheta;
    alignas(64) double cosT[kCandidates], sinT[kCandidates];
    int steps;   // the steps walked, or -1 for walking again the library's way
    int owner;   // the stroke's place in its batch
};
constexpr int kLanes = 16;

// Searching walks of strokes well inside the picture (no candidate of theirs can leave the inner
// pixels, and each walks all its ink's steps), sixteen at a time, one to a lane: each lane takes
// its stroke's own steps with the same operations in the same order as the walk of one, so the
// candidates' sums come eight at a time across strokes instead of sixteen gathered per stroke,
// and the choice compares lanes instead of branching on each candidate. A lane whose stroke ends
// takes the next one. The check is the walk of one's, over every candidate's and every step's
// rounding (searched or not), so it never passes where that one would not. `room` gives each
// stroke as it is taken the place for its steps, and `walked` is told of each stroke and that place
// as it ends, while its steps are at hand.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // the compiler's own vector headers, not this code
template <typename Room, typename Walked>
__attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl"))) void walkLanesAvx512(LaneStroke* strokes, int n,
                                                                                          const uint16_t* sum, int w,
                                                                                          int tolerance, Room&& room,
                                                                                          Walked&& walked) {
    constexpr double kStepError = 2e-11;
    constexpr int kStraight = kCandidates;  // the choice of a step that goes on along theta
    alignas(64) double cx[kCandidates][kLanes], cy[kCandidates][kLanes];
    alignas(64) double tx[kLanes], ty[kLanes], xs[kLanes], ys[kLanes], farthest[kLanes];
    alignas(64) int32_t at[kLanes];
    alignas(64) uint32_t seeds[kLanes];
    alignas(64) int stepsOf[kLanes], inkOf[kLanes];
    int32_t* outs[kLanes];
    LaneStroke* whose[kLanes];
    int next = 0;
    uint32_t live = 0;
    auto take = [&](int l) __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl"))) {
        if (next >= n) {
            // An idle lane walks nowhere, in the picture's first inner rows.
            for (int c = 0; c < kCandidates; ++c) cx[c][l] = cy[c][l] = 0;
            tx[l] = ty[l] = 0, xs[l] = ys[l] = 1, farthest[l] = 0, seeds[l] = 0, at[l] = 1 << 15 | 1;
            stepsOf[l] = 0, inkOf[l] = 1 << 30;
            live &= ~(1u << l);
            return;
        }
        LaneStroke& k = strokes[next++];
        for (int c = 0; c < kCandidates; ++c) cx[c][l] = k.cosT[c], cy[c][l] = k.sinT[c];
        tx[l] = k.cosTheta, ty[l] = k.sinTheta, xs[l] = k.x, ys[l] = k.y, farthest[l] = 0, seeds[l] = k.seed;
        at[l] = k.py << 15 | k.px;
        stepsOf[l] = 0, inkOf[l] = k.inkSteps;
        outs[l] = room(), whose[l] = &k;
        live |= 1u << l;
    };
    for (int l = 0; l < kLanes; ++l) take(l);
    const __m512i width = _mm512_set1_epi32(w), sumBits = _mm512_set1_epi32(0x3FF), tol = _mm512_set1_epi32(tolerance);
    // The three rows' sums around each lane's pixel, three to a 32-bit lane (ten bits each, the
    // column left of the pixel lowest), and the shift that brings a column's down, by its offset
    // from the pixel plus one.
    const __m512i xy = _mm512_set1_epi32(0x7FFF), oneRow = _mm512_set1_epi32(w);
    const __m512i keep0 = _mm512_set1_epi64(0x3FF), keep1 = _mm512_set1_epi64(0x3FF << 10),
                  keep2 = _mm512_set1_epi64(0x3FFll << 20);
    const __m512i columnShift = _mm512_setr_epi32(0, 10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i up = _mm512_set1_epi32(-1);
    const __m512i mul = _mm512_set1_epi32(134775813), one = _mm512_set1_epi32(1);
    // A step searches when its draw (100 x seed) >> 32 is 25 or more: when the seed is 2^30 or more.
    const __m512i searchFrom = _mm512_set1_epi32(int(1u << 30));
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i straight = _mm512_set1_epi32(kStraight), lastCandidate = _mm512_set1_epi32(kCandidates - 1);
    const __m512i lanes = _mm512_set1_epi32(kLanes);
    constexpr int kMaxAbs = 11;  // range: the larger magnitude, sign cleared
    while (live) {
        for (uint32_t m = live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            outs[l][stepsOf[l]] = at[l];
        }
        __m512d x0 = _mm512_load_pd(xs), x1 = _mm512_load_pd(xs + 8), y0 = _mm512_load_pd(ys), y1 = _mm512_load_pd(ys + 8);
        const __m512i s = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_load_si512(seeds), mul), one);
        _mm512_store_si512(seeds, s);
        const __mmask16 search = _mm512_cmpge_epu32_mask(s, searchFrom);
        __m512d f0 = _mm512_load_pd(farthest), f1 = _mm512_load_pd(farthest + 8);
        __m512i best = _mm512_set1_epi32(768), chosen = straight;
        // Every candidate lies within one pixel of the step's pixel either way (where it does not,
        // its rounding lay on halfway and the walk is taken again): its sum comes from the rows
        // around the pixel, read eight bytes a row and lane.
        const __m512i here = _mm512_load_si512(at);
        const __m512i hx = _mm512_and_si512(here, xy), hy = _mm512_srli_epi32(here, 15);
        const __m512i left = _mm512_sub_epi32(hx, one);
        __m512i rows[3];
        {
            const __m512i first = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(hy, one), width), left);
            for (int r = 0; r < 3; ++r) {
                const __m512i row = _mm512_add_epi32(first, _mm512_mullo_epi32(_mm512_set1_epi32(r), oneRow));
                __m256i packed[2];
                for (int half = 0; half < 2; ++half) {
                    const __m256i index = half ? _mm512_extracti64x4_epi64(row, 1) : _mm512_castsi512_si256(row);
                    const __m512i q = _mm512_i32gather_epi64(index, reinterpret_cast<const long long*>(sum), 2);
                    __m512i t = _mm512_and_si512(q, keep0);
                    t = _mm512_ternarylogic_epi64(t, _mm512_srli_epi64(q, 6), keep1, 0xF8);
                    t = _mm512_ternarylogic_epi64(t, _mm512_srli_epi64(q, 12), keep2, 0xF8);
                    packed[half] = _mm512_cvtepi64_epi32(t);
                }
                rows[r] = _mm512_inserti64x4(_mm512_castsi256_si512(packed[0]), packed[1], 1);
            }
        }
        for (int c = 0; c < kCandidates; ++c) {
            const __m512d ax0 = _mm512_add_pd(x0, _mm512_load_pd(cx[c])), ax1 = _mm512_add_pd(x1, _mm512_load_pd(cx[c] + 8));
            const __m512d ay0 = _mm512_add_pd(y0, _mm512_load_pd(cy[c])), ay1 = _mm512_add_pd(y1, _mm512_load_pd(cy[c] + 8));
            const __m512i X = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtpd_epi32(ax0)), _mm512_cvtpd_epi32(ax1), 1);
            const __m512i Y = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtpd_epi32(ay0)), _mm512_cvtpd_epi32(ay1), 1);
            f0 = _mm512_range_pd(f0, _mm512_range_pd(_mm512_reduce_pd(ax0, 0), _mm512_reduce_pd(ay0, 0), kMaxAbs), kMaxAbs);
            f1 = _mm512_range_pd(f1, _mm512_range_pd(_mm512_reduce_pd(ax1, 0), _mm512_reduce_pd(ay1, 0), kMaxAbs), kMaxAbs);
            const __m512i dy = _mm512_sub_epi32(Y, hy);
            __m512i row = _mm512_mask_mov_epi32(rows[1], _mm512_cmpeq_epi32_mask(dy, up), rows[0]);
            row = _mm512_mask_mov_epi32(row, _mm512_cmpeq_epi32_mask(dy, one), rows[2]);
            const __m512i shift = _mm512_permutexvar_epi32(_mm512_sub_epi32(X, left), columnShift);
            const __m512i v = _mm512_and_si512(_mm512_srlv_epi32(row, shift), sumBits);
            const __mmask16 darker = _mm512_cmplt_epi32_mask(_mm512_sub_epi32(v, tol), best);
            best = _mm512_mask_mov_epi32(best, darker, v);
            chosen = _mm512_mask_mov_epi32(chosen, darker, _mm512_set1_epi32(c));
        }
        chosen = _mm512_mask_mov_epi32(straight, search, chosen);
        // Each lane's step from its own table of directions, or along its theta.
        const __mmask16 onTheta = _mm512_cmpeq_epi32_mask(chosen, straight);
        const __m512i entry = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_min_epi32(chosen, lastCandidate), lanes), lane);
        const __m256i e0 = _mm512_castsi512_si256(entry), e1 = _mm512_extracti64x4_epi64(entry, 1);
        const __m512d dx0 = _mm512_mask_mov_pd(_mm512_i32gather_pd(e0, &cx[0][0], 8), __mmask8(onTheta), _mm512_load_pd(tx));
        const __m512d dx1 = _mm512_mask_mov_pd(_mm512_i32gather_pd(e1, &cx[0][0], 8), __mmask8(onTheta >> 8), _mm512_load_pd(tx + 8));
        const __m512d dy0 = _mm512_mask_mov_pd(_mm512_i32gather_pd(e0, &cy[0][0], 8), __mmask8(onTheta), _mm512_load_pd(ty));
        const __m512d dy1 = _mm512_mask_mov_pd(_mm512_i32gather_pd(e1, &cy[0][0], 8), __mmask8(onTheta >> 8), _mm512_load_pd(ty + 8));
        x0 = _mm512_add_pd(x0, dx0), x1 = _mm512_add_pd(x1, dx1), y0 = _mm512_add_pd(y0, dy0), y1 = _mm512_add_pd(y1, dy1);
        f0 = _mm512_range_pd(f0, _mm512_range_pd(_mm512_reduce_pd(x0, 0), _mm512_reduce_pd(y0, 0), kMaxAbs), kMaxAbs);
        f1 = _mm512_range_pd(f1, _mm512_range_pd(_mm512_reduce_pd(x1, 0), _mm512_reduce_pd(y1, 0), kMaxAbs), kMaxAbs);
        const __m512i PX = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtpd_epi32(x0)), _mm512_cvtpd_epi32(x1), 1);
        const __m512i PY = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtpd_epi32(y0)), _mm512_cvtpd_epi32(y1), 1);
        _mm512_store_si512(at, _mm512_or_si512(_mm512_slli_epi32(PY, 15), PX));
        _mm512_store_pd(xs, x0), _mm512_store_pd(xs + 8, x1), _mm512_store_pd(ys, y0), _mm512_store_pd(ys + 8, y1);
        _mm512_store_pd(farthest, f0), _mm512_store_pd(farthest + 8, f1);
        const __m512i stepped = _mm512_add_epi32(_mm512_load_si512(stepsOf), one);
        _mm512_store_si512(stepsOf, stepped);
        for (uint32_t m = _mm512_cmpge_epi32_mask(stepped, _mm512_load_si512(inkOf)) & live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            whose[l]->steps = 0.5 - farthest[l] <= kStepError * (stepsOf[l] + 1) ? -1 : stepsOf[l];
            walked(*whose[l], outs[l]);
            take(l);
        }
    }
}

// A wobbling stroke well inside the picture, for the wobbling walks of many at once.
struct LaneWobble {
    double x, y;
    int px, py, inkSteps;
    uint32_t seed;
    double cosTheta, sinTheta;
    int steps;   // the steps walked, or -1 for walking again the library's way
    int owner;   // the stroke's place in its batch
};

// Wobbling walks of strokes well inside the picture (no step can leave it, and each walks all its
// ink's steps), sixteen at a time, one to a lane: each lane takes its stroke's steps with the same
// operations in the same order as the wobbling walk of one (the turn from its two draws, the short
// series, the same check), so a lane gives the same pixels where that walk does and fails where it
// fails. `room` and `walked` as in the searching walks of many. Products are never fused with the
// sums that follow them (the walk of one rounds each), so that the lanes' sums are the same.
template <typename Room, typename Walked>
__attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl"), optimize("fp-contract=off"))) void
wobbleLanesAvx512(LaneWobble* strokes, int n, Room&& room, Walked&& walked) {
    constexpr double kStepError = 2e-11;
    alignas(64) double xs[kLanes], ys[kLanes], cts[kLanes], sts[kLanes];
    alignas(64) int32_t at[kLanes];
    alignas(64) uint32_t seeds[kLanes];
    alignas(64) int stepsOf[kLanes], inkOf[kLanes];
    int32_t* outs[kLanes];
    LaneWobble* whose[kLanes];
    int next = 0;
    uint32_t live = 0;
    auto take = [&](int l) __attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl"))) {
        if (next >= n) {
            // An idle lane stays where it is.
            xs[l] = ys[l] = 1, cts[l] = sts[l] = 0, seeds[l] = 0, at[l] = 1 << 15 | 1;
            stepsOf[l] = 0, inkOf[l] = 1 << 30;
            live &= ~(1u << l);
            return;
        }
        LaneWobble& k = strokes[next++];
        xs[l] = k.x, ys[l] = k.y, cts[l] = k.cosTheta, sts[l] = k.sinTheta, seeds[l] = k.seed;
        at[l] = k.py << 15 | k.px;
        stepsOf[l] = 0, inkOf[l] = k.inkSteps;
        outs[l] = room(), whose[l] = &k;
        live |= 1u << l;
    };
    for (int l = 0; l < kLanes; ++l) take(l);
    // Two draws a step: the search's number, of no use here, then the turn's.
    const __m512i mul = _mm512_set1_epi32(int(134775813u * 134775813u)), add = _mm512_set1_epi32(int(134775813u + 1u));
    const __m512d scale = _mm512_set1_pd(1.0 / 4294967296.0), k03 = _mm512_set1_pd(0.3), k015 = _mm512_set1_pd(0.15);
    const __m512d s1 = _mm512_set1_pd(-1.0 / 6), s2 = _mm512_set1_pd(1.0 / 120), s3 = _mm512_set1_pd(-1.0 / 5040),
                  s4 = _mm512_set1_pd(1.0 / 362880);
    const __m512d c1 = _mm512_set1_pd(-0.5), c2 = _mm512_set1_pd(1.0 / 24), c3 = _mm512_set1_pd(-1.0 / 720),
                  c4 = _mm512_set1_pd(1.0 / 40320), c5 = _mm512_set1_pd(-1.0 / 3628800), one = _mm512_set1_pd(1.0);
    const __m512d half = _mm512_set1_pd(0.5), stepError = _mm512_set1_pd(kStepError);
    const __m512i oneStep = _mm512_set1_epi32(1);
    constexpr int kMaxAbs = 11;  // range: the larger magnitude, sign cleared
    while (live) {
        for (uint32_t m = live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            outs[l][stepsOf[l]] = at[l];
        }
        const __m512i s = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_load_si512(seeds), mul), add);
        _mm512_store_si512(seeds, s);
        const __m512i stepped = _mm512_add_epi32(_mm512_load_si512(stepsOf), oneStep);
        _mm512_store_si512(stepsOf, stepped);
        __m256i pxs[2], pys[2];
        __mmask8 near[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i sh = h ? _mm512_extracti64x4_epi64(s, 1) : _mm512_castsi512_si256(s);
            const __m512d d = _mm512_cvtepu32_pd(sh);
            const __m512d turn = _mm512_sub_pd(_mm512_mul_pd(_mm512_mul_pd(d, scale), k03), k015);
            const __m512d t2 = _mm512_mul_pd(turn, turn);
            const __m512d sp = _mm512_add_pd(s1, _mm512_mul_pd(t2, _mm512_add_pd(s2, _mm512_mul_pd(t2, _mm512_add_pd(s3, _mm512_mul_pd(t2, s4))))));
            const __m512d sinTurn = _mm512_add_pd(turn, _mm512_mul_pd(_mm512_mul_pd(turn, t2), sp));
            const __m512d cp = _mm512_add_pd(c1, _mm512_mul_pd(t2, _mm512_add_pd(c2, _mm512_mul_pd(t2, _mm512_add_pd(c3, _mm512_mul_pd(t2, _mm512_add_pd(c4, _mm512_mul_pd(t2, c5))))))));
            const __m512d cosTurn = _mm512_add_pd(one, _mm512_mul_pd(t2, cp));
            const __m512d ct = _mm512_load_pd(cts + 8 * h), st = _mm512_load_pd(sts + 8 * h);
            const __m512d x = _mm512_add_pd(_mm512_load_pd(xs + 8 * h), _mm512_sub_pd(_mm512_mul_pd(ct, cosTurn), _mm512_mul_pd(st, sinTurn)));
            const __m512d y = _mm512_add_pd(_mm512_load_pd(ys + 8 * h), _mm512_add_pd(_mm512_mul_pd(st, cosTurn), _mm512_mul_pd(ct, sinTurn)));
            _mm512_store_pd(xs + 8 * h, x), _mm512_store_pd(ys + 8 * h, y);
            pxs[h] = _mm512_cvtpd_epi32(x), pys[h] = _mm512_cvtpd_epi32(y);
            // Too near halfway: 0.5 less the larger distance from the pixel, against the steps' margin.
            const __m512d far = _mm512_range_pd(_mm512_reduce_pd(x, 0), _mm512_reduce_pd(y, 0), kMaxAbs);
            const __m256i sth = h ? _mm512_extracti64x4_epi64(stepped, 1) : _mm512_castsi512_si256(stepped);
            const __m512d margin = _mm512_mul_pd(stepError, _mm512_cvtepi32_pd(sth));
            near[h] = _mm512_cmp_pd_mask(_mm512_sub_pd(half, far), margin, _CMP_LE_OQ);
        }
        const __m512i PX = _mm512_inserti64x4(_mm512_castsi256_si512(pxs[0]), pxs[1], 1);
        const __m512i PY = _mm512_inserti64x4(_mm512_castsi256_si512(pys[0]), pys[1], 1);
        _mm512_store_si512(at, _mm512_or_si512(_mm512_slli_epi32(PY, 15), PX));
        const uint32_t fails = uint32_t(near[0]) | uint32_t(near[1]) << 8;
        const uint32_t ends = uint32_t(_mm512_cmpge_epi32_mask(stepped, _mm512_load_si512(inkOf)));
        for (uint32_t m = (fails | ends) & live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            whose[l]->steps = fails >> l & 1 ? -1 : stepsOf[l];
            walked(*whose[l], outs[l]);
            take(l);
        }
    }
}

// Two quads of 64-bit lanes' low halves, in order, as one octet of 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i lowHalves(__m256i a, __m256i b) {
    const __m256 ab = _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_permute4x64_epi64(_mm256_castps_si256(ab), _MM_SHUFFLE(3, 1, 2, 0));
}
__attribute__((target("avx2"))) inline __m256i joined(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}
// Where the 32-bit lanes of `mask` are set, b's lanes, elsewhere a's (without the byte blend,
// whose mask the compiler would compare once more).
__attribute__((target("avx2"))) inline __m256i select32(__m256i a, __m256i b, __m256i mask) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(mask)));
}

// The searching walks of many at once (see walkLanesAvx512) for processors without the wider
// vectors: the same lanes, the same operations in the same order, four doubles or eight integers
// to a vector.
template <typename Room, typename Walked>
__attribute__((target("avx2"), optimize("fp-contract=off"))) void walkLanesAvx2(LaneStroke* strokes, int n,
                                                                               const uint16_t* sum, int w,
                                                                               int tolerance, Room&& room,
                                                                               Walked&& walked) {
    constexpr double kStepError = 2e-11;
    constexpr int kStraight = kCandidates;  // the choice of a step that goes on along theta
    alignas(64) double cx[kCandidates][kLanes], cy[kCandidates][kLanes];
    alignas(64) double tx[kLanes], ty[kLanes], xs[kLanes], ys[kLanes], farthest[kLanes];
    alignas(64) int32_t at[kLanes];
    alignas(64) uint32_t seeds[kLanes];
    alignas(64) int stepsOf[kLanes], inkOf[kLanes];
    int32_t* outs[kLanes];
    LaneStroke* whose[kLanes];
    int next = 0;
    uint32_t live = 0;
    auto take = [&](int l) __attribute__((target("avx2"))) {
        if (next >= n) {
            // An idle lane walks nowhere, in the picture's first inner rows.
            for (int c = 0; c < kCandidates; ++c) cx[c][l] = cy[c][l] = 0;
            tx[l] = ty[l] = 0, xs[l] = ys[l] = 1, farthest[l] = 0, seeds[l] = 0, at[l] = 1 << 15 | 1;
            stepsOf[l] = 0, inkOf[l] = 1 << 30;
            live &= ~(1u << l);
            return;
        }
        LaneStroke& k = strokes[next++];
        for (int c = 0; c < kCandidates; ++c) cx[c][l] = k.cosT[c], cy[c][l] = k.sinT[c];
        tx[l] = k.cosTheta, ty[l] = k.sinTheta, xs[l] = k.x, ys[l] = k.y, farthest[l] = 0, seeds[l] = k.seed;
        at[l] = k.py << 15 | k.px;
        stepsOf[l] = 0, inkOf[l] = k.inkSteps;
        outs[l] = room(), whose[l] = &k;
        live |= 1u << l;
    };
    for (int l = 0; l < kLanes; ++l) take(l);
    constexpr int kOctets = kLanes / 8;
    constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256i width = _mm256_set1_epi32(w), sumBits = _mm256_set1_epi32(0x3FF), tol = _mm256_set1_epi32(tolerance);
    // The three rows' sums around each lane's pixel, three to a 32-bit lane (ten bits each, the
    // column left of the pixel lowest), and the shift that brings a column's down, by its offset
    // from the pixel plus one.
    const __m256i xy = _mm256_set1_epi32(0x7FFF);
    const __m256i keep0 = _mm256_set1_epi64x(0x3FF), keep1 = _mm256_set1_epi64x(0x3FF << 10),
                  keep2 = _mm256_set1_epi64x(0x3FFll << 20);
    const __m256i columnShift = _mm256_setr_epi32(0, 10, 20, 0, 0, 0, 0, 0);
    const __m256i up = _mm256_set1_epi32(-1), one = _mm256_set1_epi32(1);
    const __m256i mul = _mm256_set1_epi32(134775813);
    const __m256i straight = _mm256_set1_epi32(kStraight), lastCandidate = _mm256_set1_epi32(kCandidates - 1);
    const __m256i lanes = _mm256_set1_epi32(kLanes), eight = _mm256_set1_epi32(8);
    const __m256i lane0 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // The larger distance of x and y from their nearest whole numbers, and the greater of that and f.
    auto farther = [&](__m256d f, __m256d x, __m256d y) __attribute__((target("avx2"))) {
        const __m256d dx = _mm256_and_pd(_mm256_sub_pd(x, _mm256_round_pd(x, kNearest)), absMask);
        const __m256d dy = _mm256_and_pd(_mm256_sub_pd(y, _mm256_round_pd(y, kNearest)), absMask);
        return _mm256_max_pd(f, _mm256_max_pd(dx, dy));
    };
    while (live) {
        for (uint32_t m = live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            outs[l][stepsOf[l]] = at[l];
        }
        // The two octets of lanes take their steps apart, each in its own few registers.
        uint32_t ends = 0;
        for (int o = 0; o < kOctets; ++o) {
            __m256d x[2], y[2], f[2];
            for (int half = 0; half < 2; ++half) {
                const int q = 2 * o + half;
                x[half] = _mm256_load_pd(xs + 4 * q), y[half] = _mm256_load_pd(ys + 4 * q);
                f[half] = _mm256_load_pd(farthest + 4 * q);
            }
            __m256i* const seedAt = reinterpret_cast<__m256i*>(seeds + 8 * o);
            const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_load_si256(seedAt), mul), one);
            _mm256_store_si256(seedAt, s);
            // A step searches when its draw (100 x seed) >> 32 is 25 or more: when the seed is 2^30 or more.
            const __m256i search = _mm256_cmpgt_epi32(_mm256_srli_epi32(s, 30), _mm256_setzero_si256());
            __m256i best = _mm256_set1_epi32(768), chosen = straight;
            // Every candidate lies within one pixel of the step's pixel either way (where it does
            // not, its rounding lay on halfway and the walk is taken again): its sum comes from the
            // rows around the pixel, read eight bytes a row and lane.
            const __m256i here = _mm256_load_si256(reinterpret_cast<const __m256i*>(at + 8 * o));
            const __m256i hy = _mm256_srli_epi32(here, 15);
            const __m256i left = _mm256_sub_epi32(_mm256_and_si256(here, xy), one);
            __m256i rows[3];
            __m256i row = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(hy, one), width), left);
            for (int r = 0; r < 3; ++r, row = _mm256_add_epi32(row, width)) {
                __m256i packed[2];
                for (int half = 0; half < 2; ++half) {
                    const __m128i index = half ? _mm256_extracti128_si256(row, 1) : _mm256_castsi256_si128(row);
                    const __m256i g = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(sum), index, 2);
                    __m256i t = _mm256_and_si256(g, keep0);
                    t = _mm256_or_si256(t, _mm256_and_si256(_mm256_srli_epi64(g, 6), keep1));
                    packed[half] = _mm256_or_si256(t, _mm256_and_si256(_mm256_srli_epi64(g, 12), keep2));
                }
                rows[r] = lowHalves(packed[0], packed[1]);
            }
            for (int c = 0; c < kCandidates; ++c) {
                __m128i X[2], Y[2];
                for (int half = 0; half < 2; ++half) {
                    const int q = 2 * o + half;
                    const __m256d ax = _mm256_add_pd(x[half], _mm256_load_pd(cx[c] + 4 * q));
                    const __m256d ay = _mm256_add_pd(y[half], _mm256_load_pd(cy[c] + 4 * q));
                    X[half] = _mm256_cvtpd_epi32(ax), Y[half] = _mm256_cvtpd_epi32(ay);
                    f[half] = farther(f[half], ax, ay);
                }
                const __m256i dy = _mm256_sub_epi32(joined(Y[0], Y[1]), hy);
                __m256i v = select32(rows[1], rows[0], _mm256_cmpeq_epi32(dy, up));
                v = select32(v, rows[2], _mm256_cmpeq_epi32(dy, one));
                const __m256i shift = _mm256_permutevar8x32_epi32(columnShift, _mm256_sub_epi32(joined(X[0], X[1]), left));
                v = _mm256_and_si256(_mm256_srlv_epi32(v, shift), sumBits);
                const __m256i darker = _mm256_cmpgt_epi32(best, _mm256_sub_epi32(v, tol));
                best = select32(best, v, darker);
                chosen = select32(chosen, _mm256_set1_epi32(c), darker);
            }
            const __m256i pick = select32(straight, chosen, search);
            // Each lane's step from its own table of directions, or along its theta.
            const __m256i onTheta = _mm256_cmpeq_epi32(pick, straight);
            const __m256i entry = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_min_epi32(pick, lastCandidate), lanes),
                                                   _mm256_add_epi32(lane0, _mm256_mullo_epi32(_mm256_set1_epi32(o), eight)));
            __m128i PX[2], PY[2];
            for (int half = 0; half < 2; ++half) {
                const int q = 2 * o + half;
                const __m128i e = half ? _mm256_extracti128_si256(entry, 1) : _mm256_castsi256_si128(entry);
                const __m256d theta = _mm256_castsi256_pd(
                    _mm256_cvtepi32_epi64(half ? _mm256_extracti128_si256(onTheta, 1) : _mm256_castsi256_si128(onTheta)));
                const __m256d dx = _mm256_blendv_pd(_mm256_i32gather_pd(&cx[0][0], e, 8), _mm256_load_pd(tx + 4 * q), theta);
                const __m256d dy = _mm256_blendv_pd(_mm256_i32gather_pd(&cy[0][0], e, 8), _mm256_load_pd(ty + 4 * q), theta);
                x[half] = _mm256_add_pd(x[half], dx), y[half] = _mm256_add_pd(y[half], dy);
                f[half] = farther(f[half], x[half], y[half]);
                PX[half] = _mm256_cvtpd_epi32(x[half]), PY[half] = _mm256_cvtpd_epi32(y[half]);
                _mm256_store_pd(xs + 4 * q, x[half]), _mm256_store_pd(ys + 4 * q, y[half]);
                _mm256_store_pd(farthest + 4 * q, f[half]);
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(at + 8 * o),
                               _mm256_or_si256(_mm256_slli_epi32(joined(PY[0], PY[1]), 15), joined(PX[0], PX[1])));
            __m256i* const stepsAt = reinterpret_cast<__m256i*>(stepsOf + 8 * o);
            const __m256i stepped = _mm256_add_epi32(_mm256_load_si256(stepsAt), one);
            _mm256_store_si256(stepsAt, stepped);
            const __m256i short_ = _mm256_cmpgt_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(inkOf + 8 * o)), stepped);
            ends |= uint32_t(~_mm256_movemask_ps(_mm256_castsi256_ps(short_)) & 0xFF) << (8 * o);
        }
        for (uint32_t m = ends & live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            whose[l]->steps = 0.5 - farthest[l] <= kStepError * (stepsOf[l] + 1) ? -1 : stepsOf[l];
            walked(*whose[l], outs[l]);
            take(l);
        }
    }
}

// The wobbling walks of many at once (see wobbleLanesAvx512) for processors without the wider
// vectors: the same lanes, the same operations in the same order, four doubles or eight integers
// to a vector; products never fused.
template <typename Room, typename Walked>
__attribute__((target("avx2"), optimize("fp-contract=off"))) void wobbleLanesAvx2(LaneWobble* strokes, int n,
                                                                                 Room&& room, Walked&& walked) {
    constexpr double kStepError = 2e-11;
    alignas(64) double xs[kLanes], ys[kLanes], cts[kLanes], sts[kLanes];
    alignas(64) int32_t at[kLanes];
    alignas(64) uint32_t seeds[kLanes];
    alignas(64) int stepsOf[kLanes], inkOf[kLanes];
    int32_t* outs[kLanes];
    LaneWobble* whose[kLanes];
    int next = 0;
    uint32_t live = 0;
    auto take = [&](int l) __attribute__((target("avx2"))) {
        if (next >= n) {
            // An idle lane stays where it is.
            xs[l] = ys[l] = 1, cts[l] = sts[l] = 0, seeds[l] = 0, at[l] = 1 << 15 | 1;
            stepsOf[l] = 0, inkOf[l] = 1 << 30;
            live &= ~(1u << l);
            return;
        }
        LaneWobble& k = strokes[next++];
        xs[l] = k.x, ys[l] = k.y, cts[l] = k.cosTheta, sts[l] = k.sinTheta, seeds[l] = k.seed;
        at[l] = k.py << 15 | k.px;
        stepsOf[l] = 0, inkOf[l] = k.inkSteps;
        outs[l] = room(), whose[l] = &k;
        live |= 1u << l;
    };
    for (int l = 0; l < kLanes; ++l) take(l);
    constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    // Two draws a step: the search's number, of no use here, then the turn's.
    const __m256i mul = _mm256_set1_epi32(int(134775813u * 134775813u)), add = _mm256_set1_epi32(int(134775813u + 1u));
    const __m128i flip = _mm_set1_epi32(int(0x80000000u));
    const __m256d half32 = _mm256_set1_pd(2147483648.0);
    const __m256d scale = _mm256_set1_pd(1.0 / 4294967296.0), k03 = _mm256_set1_pd(0.3), k015 = _mm256_set1_pd(0.15);
    const __m256d s1 = _mm256_set1_pd(-1.0 / 6), s2 = _mm256_set1_pd(1.0 / 120), s3 = _mm256_set1_pd(-1.0 / 5040),
                  s4 = _mm256_set1_pd(1.0 / 362880);
    const __m256d c1 = _mm256_set1_pd(-0.5), c2 = _mm256_set1_pd(1.0 / 24), c3 = _mm256_set1_pd(-1.0 / 720),
                  c4 = _mm256_set1_pd(1.0 / 40320), c5 = _mm256_set1_pd(-1.0 / 3628800), one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5), stepError = _mm256_set1_pd(kStepError);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256i oneStep = _mm256_set1_epi32(1);
    while (live) {
        for (uint32_t m = live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            outs[l][stepsOf[l]] = at[l];
        }
        uint32_t fails = 0, ends = 0;
        for (int o = 0; o < kLanes / 8; ++o) {
            __m256i* const seedAt = reinterpret_cast<__m256i*>(seeds + 8 * o);
            const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_load_si256(seedAt), mul), add);
            _mm256_store_si256(seedAt, s);
            __m256i* const stepsAt = reinterpret_cast<__m256i*>(stepsOf + 8 * o);
            const __m256i stepped = _mm256_add_epi32(_mm256_load_si256(stepsAt), oneStep);
            _mm256_store_si256(stepsAt, stepped);
            __m128i pxs[2], pys[2];
            for (int h = 0; h < 2; ++h) {
                const int q = 2 * o + h;
                const __m128i sh = h ? _mm256_extracti128_si256(s, 1) : _mm256_castsi256_si128(s);
                // The draw as a double: exact either way.
                const __m256d d = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(sh, flip)), half32);
                const __m256d turn = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(d, scale), k03), k015);
                const __m256d t2 = _mm256_mul_pd(turn, turn);
                const __m256d sp = _mm256_add_pd(s1, _mm256_mul_pd(t2, _mm256_add_pd(s2, _mm256_mul_pd(t2, _mm256_add_pd(s3, _mm256_mul_pd(t2, s4))))));
                const __m256d sinTurn = _mm256_add_pd(turn, _mm256_mul_pd(_mm256_mul_pd(turn, t2), sp));
                const __m256d cp = _mm256_add_pd(c1, _mm256_mul_pd(t2, _mm256_add_pd(c2, _mm256_mul_pd(t2, _mm256_add_pd(c3, _mm256_mul_pd(t2, _mm256_add_pd(c4, _mm256_mul_pd(t2, c5))))))));
                const __m256d cosTurn = _mm256_add_pd(one, _mm256_mul_pd(t2, cp));
                const __m256d ct = _mm256_load_pd(cts + 4 * q), st = _mm256_load_pd(sts + 4 * q);
                const __m256d x = _mm256_add_pd(_mm256_load_pd(xs + 4 * q), _mm256_sub_pd(_mm256_mul_pd(ct, cosTurn), _mm256_mul_pd(st, sinTurn)));
                const __m256d y = _mm256_add_pd(_mm256_load_pd(ys + 4 * q), _mm256_add_pd(_mm256_mul_pd(st, cosTurn), _mm256_mul_pd(ct, sinTurn)));
                _mm256_store_pd(xs + 4 * q, x), _mm256_store_pd(ys + 4 * q, y);
                pxs[h] = _mm256_cvtpd_epi32(x), pys[h] = _mm256_cvtpd_epi32(y);
                // Too near halfway: 0.5 less the larger distance from the pixel, against the steps' margin.
                const __m256d dx = _mm256_and_pd(_mm256_sub_pd(x, _mm256_round_pd(x, kNearest)), absMask);
                const __m256d dy = _mm256_and_pd(_mm256_sub_pd(y, _mm256_round_pd(y, kNearest)), absMask);
                const __m128i sth = h ? _mm256_extracti128_si256(stepped, 1) : _mm256_castsi256_si128(stepped);
                const __m256d margin = _mm256_mul_pd(stepError, _mm256_cvtepi32_pd(sth));
                const __m256d near = _mm256_cmp_pd(_mm256_sub_pd(half, _mm256_max_pd(dx, dy)), margin, _CMP_LE_OQ);
                fails |= uint32_t(_mm256_movemask_pd(near)) << (4 * q);
            }
            const __m256i PX = _mm256_inserti128_si256(_mm256_castsi128_si256(pxs[0]), pxs[1], 1);
            const __m256i PY = _mm256_inserti128_si256(_mm256_castsi128_si256(pys[0]), pys[1], 1);
            _mm256_store_si256(reinterpret_cast<__m256i*>(at + 8 * o), _mm256_or_si256(_mm256_slli_epi32(PY, 15), PX));
            const __m256i short_ = _mm256_cmpgt_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(inkOf + 8 * o)), stepped);
            ends |= uint32_t(~_mm256_movemask_ps(_mm256_castsi256_ps(short_)) & 0xFF) << (8 * o);
        }
        for (uint32_t m = (fails | ends) & live; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            whose[l]->steps = fails >> l & 1 ? -1 : stepsOf[l];
            walked(*whose[l], outs[l]);
            take(l);
        }
    }
}
#pragma GCC diagnostic pop
#endif

void runPencilSketch5(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap resultCopy;
    resultCopy.assign(ctx.main.Image2);
    resultCopy.setPixelFormat(PixelFormat::pf24bit);
    DrawPencilSketch5(ctx, copy, resultCopy, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    ctx.main.Image2.assign(resultCopy);
    EndRun(ctx, host, &ctx.main.Image2);
}

void previewPencilSketch5(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    DrawPencilSketch5(ctx, crop, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchPencilSketch5(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    DrawPencilSketch5(ctx, region, target, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
}

// Tints the grey drawing with the (contrast-enhanced) source, merges the two (mix P5, multiply layer
// P5 / 4, lightening 50) and boosts the colours (vibrance 55). Every pixel depends only on itself, so
// the three are taken in one go, by rows on the pool, reading the drawing's plane of greys and the
// source's pixels and writing the destination's rows (of the source's size), without a copy.
void colourPass(const Bitmap& source, const uint8_t* drawing, uint8_t* const* dstRows, int P5) {
    const int W = source.width(), H = source.height();
    const ReadRows from(source);
    const int mix = P5, multiplyWeight = P5 / 4;
    constexpr int kDivisor = 455 - 4 * 50;
    constexpr int kVibrance = 55, kDamped = kVibrance * 3 / 5;
    // The tint and the merge of one channel depend only on the grey and the channel: worked out
    // once for every pair.
    std::vector<uint8_t> merged(size_t(256) * 256);
    ParallelFor(0, 256, 16, [&](int a0, int a1) {
        for (int av = a0; av < a1; ++av) {
            const double grey = av;
            const double keep = 1.0 - grey / 255.0;
            for (int v = 0; v < 256; ++v) {
                const int bv = clampByteD(double(v) * keep + grey);
                const int mixed = (bv * mix) / 255 + (av * (255 - mix)) / 255;
                int dd = (av * bv) / kDivisor;
                if (dd > 255) dd = 255;
                merged[size_t(av) * 256 + size_t(v)] =
                    clampByte((dd * multiplyWeight) / 255 + (mixed * (255 - multiplyWeight)) / 255);
            }
        }
    });
    ParallelFor(0, H, GrainFor(H), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* g = drawing + size_t(y) * size_t(W);
            const uint8_t* t = from[y];
            uint8_t* o = dstRows[y];
            for (int x = 0; x < W; ++x) {
                const uint8_t* of = merged.data() + size_t(g[x]) * 256;
                const uint8_t m[3] = {of[t[3 * x]], of[t[3 * x + 1]], of[t[3 * x + 2]]};
                toolkit::VibrancePixel(m, o + 3 * x, kVibrance, kDamped);
            }
        }
    });
}

}  // namespace

PencilSketch5Blocks PencilSketch5BlocksFor(int reach) {
    // The rows of a block and the reaches on either side: (apart - 1) x rows >= 2 x reach.
    const int rows = std::max(kBlockRows, (2 * reach + kMostBlocksApart - 2) / (kMostBlocksApart - 1));
    return {rows, (2 * reach + rows - 1) / rows + 1};
}

int PencilSketch5StrokeCount(int width, int height, int p1) {
    const double fw = std::min(double(width) / 200.0, 35.0);
    const double fh = std::min(double(height) / 200.0, 35.0);
    return int(Round(double(p1 * 100 + 1000) * fw * fh));
}

void DrawPencilSketch5(StyleContext& ctx, Bitmap& source, Bitmap& destination, int P1, int P2, int P3, int P4,
                       int P5, PencilSketch5Stats* stats) {
    PencilSketch5Stats local;
    PencilSketch5Stats& st = stats ? *stats : local;
    st = PencilSketch5Stats{};

    source.setPixelFormat(PixelFormat::pf24bit);
    const int SW = source.width(), SH = source.height();
    checkLimits(SW, SH);
    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.setBrushColor(kWhite);
    if (destination.width() != SW || destination.height() != SH) {
        destination.setSize(SW, SH);  // white
    } else if (!destination.isEmpty()) {
        // Pixels of its own without copying the ones about to be whitened, whitened by rows on the pool.
        OwnPixels(destination, false);
        const WritableRows rows(destination);
        ParallelFor(0, SH, RowGrain(SH, SW), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memset(rows[y], 255, size_t(SW) * 3);
        });
    }

    EnhanceLocalContrast(ctx, source, P4);

    const int W = destination.width(), H = destination.height();
    std::vector<const uint8_t*> srcRows(static_cast<size_t>(H));
    std::vector<uint8_t*> dstRows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) {
        srcRows[size_t(y)] = std::as_const(source).scanLine(y);
        dstRows[size_t(y)] = destination.scanLine(y);
    }
    // For every source pixel, the sum of its three channels (low ten bits), which the start points,
    // the darkness search and the darkening read, and (above them) how a stroke starting there
    // goes: kEdge along the gradient, kHatch on a hatching slant, kWobble on one with a wobble.
    // Worked out beforehand on the pool, so that finding the strokes in order reads one entry a
    // point.
    constexpr int kSumBits = 0x3FF, kWobble = 0, kHatch = 1, kEdge = 2;
    const int edgeLimit = P3 + 1;
    auto gradients = [&](int px, int py, int& G1, int& G2) {
        const uint8_t* up = srcRows[size_t(py - 1)] + 3 * px;
        const uint8_t* mid = srcRows[size_t(py)] + 3 * px;
        const uint8_t* dn = srcRows[size_t(py + 1)] + 3 * px;
        // The 3-10-3 gradients, the largest (signed) over the channels.
        for (int c = 0; c < 3; ++c) {
            const int v = 3 * up[c - 3] + 10 * up[c] + 3 * up[c + 3] - 3 * dn[c - 3] - 10 * dn[c] - 3 * dn[c + 3];
            const int h = 3 * up[c - 3] + 10 * mid[c - 3] + 3 * dn[c - 3] - 3 * up[c + 3] - 10 * mid[c + 3] - 3 * dn[c + 3];
            if (c == 0 || v > G1) G1 = v;
            if (c == 0 || h > G2) G2 = h;
        }
    };
    auto edgeTheta = [&](int px, int py) {
        int G1 = 0, G2 = 0;
        gradients(px, py, G1, G2);
        return double(std::atan2(float(G1), float(G2))) + 1.5707;
    };
    toolkit::LargePageBuffer sumMemory(size_t(W) * size_t(H) * sizeof(uint16_t));
    uint16_t* const sums = sumMemory.as<uint16_t>();
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* q = srcRows[size_t(y)];
            uint16_t* o = sums + size_t(y) * size_t(W);
            for (int x = 0; x < W; ++x) o[x] = uint16_t(q[3 * x] + q[3 * x + 1] + q[3 * x + 2]);
            if (y < 1 || y > H - 2) continue;
            for (int x = 1; x < W - 1; ++x) {
                int G1 = 0, G2 = 0;
                gradients(x, y, G1, G2);
                const int m = std::abs(G1) + std::abs(G2);
                const int kind = m > edgeLimit ? kEdge : m == edgeLimit ? kHatch : kWobble;
                o[x] = uint16_t(o[x] | kind << 10);
            }
        }
    });
    // The paper stays grey (its channels alike) while the strokes darken it, so it is drawn as one
    // plane of greys and only copied into the destination when that is shown or done.
    toolkit::LargePageBuffer drawingMemory(size_t(W) * size_t(H));
    uint8_t* const drawing = drawingMemory.as<uint8_t>();
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        std::fill(drawing + size_t(y0) * size_t(W), drawing + size_t(y1) * size_t(W), uint8_t(255));
    });
    auto publish = [&] {
        ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* g = drawing + size_t(y) * size_t(W);
                uint8_t* d = dstRows[size_t(y)];
                for (int x = 0; x < W; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = g[x];
            }
        });
    };
    ReportProgress(ctx, 0, 100, 1, 1);

    const int N = PencilSketch5StrokeCount(SW, SH, P1);
    const double decay = double(P2) / 2000.0 + 0.7;
    const int darkDivisor = (255 - P2) / 8 + 8;
    const int searchTolerance = P3 / 3;
    // The darkening for each difference -765..765 between the paper and the source (channel sums),
    // and the grey that replaces paper much darker than the source, by the source's red.
    std::array<int, 1531> darkeningOf{};
    for (int e = -765; e <= 765; ++e) darkeningOf[size_t(e + 765)] = e / darkDivisor;
    std::array<uint8_t, 256> greyOf{};
    for (int v = 0; v < 256; ++v) greyOf[size_t(v)] = uint8_t(std::min(nearest(v * 1.1), 255));
    const auto& turns = candidateTurns();
    const bool preview = ctx.previewMode();


    // A stroke's path depends only on the source and its own draws; the destination only takes the
    // darkening along it. So the strokes are found in order (their starts and the random state each
    // walk begins with), their walks run on several threads, and the darkening is laid along them
    // by blocks of rows (see `lay`). A walk that cannot leave the picture makes a known number of
    // draws, which are skipped at once; one that might leave it walks here, in order, before the
    // next start is drawn.
    struct Stroke {
        double x, y, theta;
        int px, py;
        bool wobble;
        bool edge;         // along the gradient, theta not worked out yet
        uint32_t seed;     // the random state at the walk's start
        int inkSteps;      // steps until the ink runs out
        int steps;         // steps walked (-1: not walked yet)
        size_t path;       // walked when found: first entry of the stroke's pixels in `walkedPath`
    };
    // Strokes found but not laid yet.
    struct Batch {
        std::vector<Stroke> strokes;
        // y << 15 | x of every step of the strokes walked as they were found (those that may leave
        // the picture), stroke after stroke. The others are walked as they are laid, their steps
        // kept only until they are darkened.
        std::vector<int32_t> walkedPath;
        int64_t steps = 0;  // steps of the batch's strokes at most
        int longest = 0;    // most steps of one of its strokes, see `order`
        std::vector<int> walkOrder, byColumn;
        std::vector<int32_t> walkAt;  // in walk order: the start, y << 15 | x, and 1 << 30 along an edge
        std::vector<int32_t> startAt, byColumnAt;  // the same, in the order noted and by column
        std::vector<int> columnStart, blockStart;
        int apart = 0;  // blocks fewer than this many apart are never laid at once, see `order`
        std::vector<int> blockList;
        std::vector<PencilSketch5Stats> blockStats;  // each block's strokes' figures
    };
    Batch batches[2];
    Batch* cur = &batches[0];  // the batch the strokes are added to
    // The generator after k draws: seed * mul[k] + add[k], for every count a stroke can make (two
    // hatching draws and two draws a step).
    constexpr int kMostDraws = 2 + 2 * kMaxSteps;
    std::vector<toolkit::SeedJump> skips(size_t(kMostDraws) + 1);
    for (int k = 1; k <= kMostDraws; ++k) skips[size_t(k)] = toolkit::SeedJump::by(uint64_t(k));
    auto skip = [&](uint32_t seed, int k) { return skips[size_t(k)].apply(seed); };

    // A wobbling walk needs its steps' sums only to round them to the pixels it darkens. So it
    // first goes with each step's cosine and sine worked out from theta's and the small turn's
    // (short series), which differ from the library's by far less than 1e-14; the sums of the two
    // ways then part by less than 2e-11 a step (the rounding of the sums included). Where every
    // step's sums lie further than that from halfway between two pixels, both ways round to the
    // same pixels and the walk stands; otherwise (hardly ever) it is walked again the library's
    // way. Returns the steps, or -1 for walking again; `seed` is left after the draws on success.
    auto wobbleWalk = [&](const Stroke& k, uint32_t& seed, int32_t* out) {
        constexpr double kStepError = 2e-11;
        const int w = W, h = H;
        double cosTheta = 0, sinTheta = 0;
        slantCosSin(k.theta, cosTheta, sinTheta);
#if defined(__x86_64__)
        if (haveAvx2()) return wobbleWalkAvx2(k.x, k.y, k.px, k.py, k.inkSteps, seed, out, cosTheta, sinTheta, w, h);
#endif
        uint32_t s = seed;
        double x = k.x, y = k.y;
        int px = k.px, py = k.py;
        int steps = 0;
        while (steps < kMaxSteps) {
            out[steps] = int32_t(py << 15 | px);
            s = s * 134775813u + 1u;  // the search's number, of no use here
            s = s * 134775813u + 1u;
            const double turn = double(s) * (1.0 / 4294967296.0) * 0.3 - 0.15;
            const double t2 = turn * turn;
            const double sinTurn = turn + turn * t2 * (-1.0 / 6 + t2 * (1.0 / 120 + t2 * (-1.0 / 5040 + t2 * (1.0 / 362880))));
            const double cosTurn = 1.0 + t2 * (-0.5 + t2 * (1.0 / 24 + t2 * (-1.0 / 720 + t2 * (1.0 / 40320 + t2 * (-1.0 / 3628800)))));
            x = x + (cosTheta * cosTurn - sinTheta * sinTurn);
            y = y + (sinTheta * cosTurn + cosTheta * sinTurn);
            px = nearest(x);
            py = nearest(y);
            ++steps;
            const double margin = kStepError * steps;
            if (0.5 - std::abs(x - px) <= margin || 0.5 - std::abs(y - py) <= margin) return -1;
            if (steps >= k.inkSteps || px < 0 || py < 0 || px >= w || py >= h) break;
        }
        seed = s;
        return steps;
    };

    // A searching walk (along an edge or a hatching slant) with the candidates' directions given.
    // The candidates' directions only decide, through the rounding of their sums, which pixels a
    // stroke takes. With `check`, the directions are taken to lie within 2e-15 of the library's cosines and
    // sines of theta plus each turn, and the walk returns -1 (walk again the library's way) unless
    // every rounded value lay further from halfway between two pixels than the two ways' sums can
    // part (as in the wobbling walk). `seed` is left after the draws on success.
    auto searchWalk = [&](const Stroke& k, uint32_t& seed, int32_t* out, double cosTheta, double sinTheta,
                          const double* cosT, const double* sinT, bool check) {
        constexpr double kStepError = 2e-11;
#if defined(__x86_64__)
        if (haveAvx2())
            return searchWalkAvx2(k.x, k.y, k.px, k.py, k.inkSteps, seed, out, cosTheta, sinTheta, cosT, sinT, sums, W,
                                  H, searchTolerance, check);
#endif
        // Held here, not read through the captures again at every candidate.
        const int w = W, h = H, tolerance = searchTolerance;
        const uint16_t* const sum = sums;
        uint32_t s = seed;
        double x = k.x, y = k.y;
        int px = k.px, py = k.py;
        int steps = 0;
        // The largest distance of a rounded value from its pixel.
#if defined(__SSE2__)
        const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        __m128d farthest = _mm_setzero_pd();
#endif
        double farthestStep = 0;
        while (steps < kMaxSteps) {
            out[steps] = int32_t(py << 15 | px);
            const double sx = x, sy = y;
            int chosen = -1;  // the candidate turn taken; none: straight on along theta
            s = s * 134775813u + 1u;
            if (uint32_t((uint64_t(100) * s) >> 32) >= 25) {
                // The candidates' pixels first (independent of each other), then the choice in order.
                alignas(16) int cxs[kCandidates], cys[kCandidates];
#if defined(__SSE2__)
                // Two at a time, converted in the hardware's rounding: nearest, halves to even, as
                // `nearest` rounds.
                const __m128d vx = _mm_set1_pd(sx), vy = _mm_set1_pd(sy);
                for (int c = 0; c < kCandidates; c += 4) {
                    const __m128d ax01 = _mm_add_pd(vx, _mm_load_pd(cosT + c)), ax23 = _mm_add_pd(vx, _mm_load_pd(cosT + c + 2));
                    const __m128d ay01 = _mm_add_pd(vy, _mm_load_pd(sinT + c)), ay23 = _mm_add_pd(vy, _mm_load_pd(sinT + c + 2));
                    const __m128i x01 = _mm_cvtpd_epi32(ax01), x23 = _mm_cvtpd_epi32(ax23);
                    const __m128i y01 = _mm_cvtpd_epi32(ay01), y23 = _mm_cvtpd_epi32(ay23);
                    _mm_store_si128(reinterpret_cast<__m128i*>(cxs + c), _mm_unpacklo_epi64(x01, x23));
                    _mm_store_si128(reinterpret_cast<__m128i*>(cys + c), _mm_unpacklo_epi64(y01, y23));
                    if (check) {
                        const __m128d dx = _mm_max_pd(_mm_and_pd(_mm_sub_pd(ax01, _mm_cvtepi32_pd(x01)), absMask),
                                                      _mm_and_pd(_mm_sub_pd(ax23, _mm_cvtepi32_pd(x23)), absMask));
                        const __m128d dy = _mm_max_pd(_mm_and_pd(_mm_sub_pd(ay01, _mm_cvtepi32_pd(y01)), absMask),
                                                      _mm_and_pd(_mm_sub_pd(ay23, _mm_cvtepi32_pd(y23)), absMask));
                        farthest = _mm_max_pd(farthest, _mm_max_pd(dx, dy));
                    }
                }
#else
                for (int c = 0; c < kCandidates; ++c) {
                    const double ax = sx + cosT[c], ay = sy + sinT[c];
                    cxs[c] = nearest(ax);
                    cys[c] = nearest(ay);
                    if (check) farthestStep = std::max({farthestStep, std::abs(ax - cxs[c]), std::abs(ay - cys[c])});
                }
#endif
                // A candidate is darker when its sum less the tolerance is below the best so far:
                // the sums less the tolerance come first, so that the choice in order only compares.
                int sumOf[kCandidates], lowered[kCandidates];
                // Each candidate lies within 1.5 of the step's start: well inside, all are inner pixels.
                if (sx >= 2.5 && sy >= 2.5 && sx <= w - 3.5 && sy <= h - 3.5) {
                    prefetchAhead(sum, w, h, sx, sy, cosTheta, sinTheta);
                    for (int c = 0; c < kCandidates; ++c) {
                        sumOf[c] = sum[size_t(cys[c]) * size_t(w) + size_t(cxs[c])] & kSumBits;
                        lowered[c] = sumOf[c] - tolerance;
                    }
                } else {
                    edgeCandidateSums(cxs, cys, sum, w, h, tolerance, sumOf, lowered);
                }
                chosen = darkestCandidate(sumOf, lowered);
            }
            searchStepTo(chosen, sx, sy, cosT, sinT, cosTheta, sinTheta, check, x, y, px, py, farthestStep);
            ++steps;
            if (steps >= k.inkSteps || px < 0 || py < 0 || px >= w || py >= h) break;
        }
        if (check) {
#if defined(__SSE2__)
            farthestStep = std::max({farthestStep, _mm_cvtsd_f64(farthest), _mm_cvtsd_f64(_mm_unpackhi_pd(farthest, farthest))});
#endif
            if (0.5 - farthestStep <= kStepError * (steps + 1)) return -1;
        }
        seed = s;
        return steps;
    };

    // The walk of one stroke from its start, with its own copy of the generator; records the pixels
    // it darkens and returns the number of steps. Reads only the source.
    auto walk = [&](const Stroke& k, uint32_t& seed, int32_t* out) {
        if (!k.wobble) {
            // The candidates' directions from theta's cosine and sine and the turns' (one pair of
            // library calls instead of sixteen); walked again with the library's where too near.
            const TurnTable& tt = turnTable();
            const double c0 = std::cos(k.theta), s0 = std::sin(k.theta);
            alignas(32) double cosT[kCandidates], sinT[kCandidates];
            if (!walkAgain.load(std::memory_order_relaxed)) {
                for (int c = 0; c < kCandidates; ++c) {
                    cosT[c] = c0 * tt.cos[size_t(c)] - s0 * tt.sin[size_t(c)];
                    sinT[c] = s0 * tt.cos[size_t(c)] + c0 * tt.sin[size_t(c)];
                }
                const int steps = searchWalk(k, seed, out, c0, s0, cosT, sinT, true);
                if (steps >= 0) return steps;
            }
            for (int c = 0; c < kCandidates; ++c) {
                cosT[c] = std::cos(k.theta + turns[size_t(c)]);
                sinT[c] = std::sin(k.theta + turns[size_t(c)]);
            }
            return searchWalk(k, seed, out, c0, s0, cosT, sinT, false);
        }
        if (!walkAgain.load(std::memory_order_relaxed)) {
            const int quick = wobbleWalk(k, seed, out);
            if (quick >= 0) return quick;
        }
        // The library's way: the search's number is drawn and left, then the wobble's turn.
        const double theta = k.theta;
        const int w = W, h = H;
        double x = k.x, y = k.y;
        int px = k.px, py = k.py;
        int steps = 0;
        while (steps < kMaxSteps) {
            out[steps] = int32_t(py << 15 | px);
            seed = seed * 134775813u + 1u;
            seed = seed * 134775813u + 1u;
            const double turn = double(seed) * (1.0 / 4294967296.0) * 0.3 - 0.15;
            x = x + std::cos(theta + turn);
            y = y + std::sin(theta + turn);
            px = nearest(x);
            py = nearest(y);
            ++steps;
            if (steps >= k.inkSteps || px < 0 || py < 0 || px >= w || py >= h) break;
        }
        return steps;
    };

    // The order the strokes of a batch are walked in: by blocks of rows of their starts, and across
    // each block by the starts' columns, so that walks that run together read the same few rows'
    // entries, which stay at hand. A stroke's steps lie within its most steps plus one rows of its
    // start's (each step moves by at most one row, and the start's row may be its drawn place's
    // raised or lowered by one): the blocks are laid so far apart that their strokes never meet.
    auto order = [&](Batch& batch) {
        const std::vector<Stroke>& pending = batch.strokes;
        const int n = int(pending.size());
        // One pass over the notes: the reach, and the starts, which the sorting below then reads
        // instead of the notes (going through them in sorted order would miss the cache at every one).
        std::vector<int32_t>& startAt = batch.startAt;
        startAt.resize(size_t(n));
        int reach = 0;
        for (int i = 0; i < n; ++i) {
            const Stroke& k = pending[size_t(i)];
            reach = std::max(reach, k.inkSteps + 1);
            startAt[size_t(i)] = k.py << 15 | k.px | (k.edge ? 1 << 30 : 0);
        }
        batch.longest = reach - 1;
        const PencilSketch5Blocks blocks = PencilSketch5BlocksFor(reach);
        const int B = blocks.rows;
        batch.apart = blocks.apart;
        const int rowBlocks = H / B + 1;
        std::vector<int>& columnStart = batch.columnStart;
        std::vector<int>& blockStart = batch.blockStart;
        columnStart.assign(size_t(W) + 1, 0);
        blockStart.assign(size_t(rowBlocks) + 1, 0);
        auto columnOf = [](int32_t at) { return at & 0x7FFF; };
        auto rowOf = [](int32_t at) { return (at >> 15) & 0x7FFF; };
        for (const int32_t a : startAt) ++columnStart[size_t(columnOf(a)) + 1], ++blockStart[size_t(rowOf(a) / B) + 1];
        for (int x = 0; x < W; ++x) columnStart[size_t(x) + 1] += columnStart[size_t(x)];
        for (int b = 0; b < rowBlocks; ++b) blockStart[size_t(b) + 1] += blockStart[size_t(b)];
        batch.byColumn.resize(size_t(n));
        batch.byColumnAt.resize(size_t(n));
        batch.walkOrder.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const int32_t a = startAt[size_t(i)];
            const int slot = columnStart[size_t(columnOf(a))]++;
            batch.byColumn[size_t(slot)] = i;
            batch.byColumnAt[size_t(slot)] = a;
        }
        batch.walkAt.resize(size_t(n));
        for (int j = 0; j < n; ++j) {
            const int32_t a = batch.byColumnAt[size_t(j)];
            const int slot = blockStart[size_t(rowOf(a) / B)]++;
            batch.walkOrder[size_t(slot)] = batch.byColumn[size_t(j)];
            batch.walkAt[size_t(slot)] = a;
        }
        // Back to each block's first stroke.
        for (int b = rowBlocks; b > 0; --b) blockStart[size_t(b)] = blockStart[size_t(b) - 1];
        blockStart[0] = 0;
    };

    // A round of scouts (see `sendScouts`): its tasks are taken one at a time by the pool's threads
    // and by the threads laying a batch, which look for them between blocks; otherwise the scouts
    // would wait until the laying let go of the pool.
    struct ScoutRound {
        std::mutex m;
        std::condition_variable over;
        int tasks = 0, next = 0, done = 0;
        std::function<void(int)> run;
        std::atomic<bool> wanted{false};
    } round;
    // Runs one task of the round; false when none is left.
    auto helpScout = [&round] {
        int t = 0;
        {
            std::lock_guard<std::mutex> lock(round.m);
            if (round.next >= round.tasks) return false;
            t = round.next++;
        }
        round.run(t);
        std::lock_guard<std::mutex> lock(round.m);
        if (++round.done == round.tasks) round.over.notify_all();
        return true;
    };

    // Walks the strokes of a batch not walked yet and darkens along every stroke, and empties the
    // batch. A pixel's darkening depends only on its own grey and its own source pixel, so its
    // grey after a batch depends only on how many of the batch's steps fall on it, not on their
    // order. So each thread walks and darkens the strokes of a block of rows at once, while the
    // steps' pixels and sums are at hand; no two blocks whose strokes could meet are laid at the
    // same time.
    // (`ordered`: the batch's order was taken already.)
    auto lay = [&](Batch& batch, bool ordered) {
        std::vector<Stroke>& pending = batch.strokes;
        const int n = int(pending.size());
        if (n == 0) return;
        if (!ordered) order(batch);
        const std::vector<int>& walkOrder = batch.walkOrder;
        const std::vector<int32_t>& walkAt = batch.walkAt;
        const std::vector<int>& blockStart = batch.blockStart;
        const int rowBlocks = int(blockStart.size()) - 1;
        batch.blockStats.assign(size_t(rowBlocks), PencilSketch5Stats{});
        auto layBlock = [&](int block) {
            // Held here: the writes into the plane of greys could otherwise be any of them.
            uint8_t* const plane = drawing;
            const uint16_t* const sumPlane = sums;
            const size_t w = size_t(W);
            const int* const darkening = darkeningOf.data() + 765;
            const uint8_t* const greys = greyOf.data();
            const uint8_t* const* const sourceRows = srcRows.data();
            PencilSketch5Stats counted;
            // The steps of a stroke walked here are kept only until they are darkened, in a few
            // places of the thread's own, which stay at hand in the cache: one for each lane and each
            // stroke waiting to be darkened, and one to spare.
            constexpr int kRooms = kLanes + kDarkenBehind + 1;
            const size_t roomSize = size_t(std::max(batch.longest, 1));
            thread_local std::vector<int32_t> rooms;
            thread_local std::vector<int32_t*> freeRooms;
            if (rooms.size() < kRooms * roomSize) rooms.resize(kRooms * roomSize);
            freeRooms.clear();
            for (int r = kRooms - 1; r >= 0; --r) freeRooms.push_back(rooms.data() + size_t(r) * roomSize);
            auto room = [&] {
                int32_t* const r = freeRooms.back();
                freeRooms.pop_back();
                return r;
            };
            const uintptr_t roomsFrom = reinterpret_cast<uintptr_t>(rooms.data());
            const uintptr_t roomsEnd = roomsFrom + kRooms * roomSize * sizeof(int32_t);
            // Done with a stroke's steps: its place is free again, unless they lie in the batch.
            auto leave = [&](const int32_t* at) {
                const uintptr_t a = reinterpret_cast<uintptr_t>(at);
                if (a >= roomsFrom && a < roomsEnd) freeRooms.push_back(const_cast<int32_t*>(at));
            };
            auto darkenSteps = [&](const int32_t* at, int steps) {
                for (int m = 0; m < steps; ++m) {
                    const int py = at[m] >> 15, px = at[m] & 0x7FFF;
                    const size_t p = size_t(py) * w + size_t(px);
                    const int g = plane[p];
                    const int dd = darkening[3 * g - (sumPlane[p] & kSumBits)];
                    if (dd >= -4)
                        plane[p] = uint8_t((g * (255 - std::max(dd, 0))) / 256);
                    else
                        plane[p] = greys[sourceRows[py][3 * px + 2]];
                }
            };
            // The strokes walked last, not darkened yet: each stroke's greys (and where its walk did not
            // read them, its sums) are asked for as its walk ends, and darkened only after a few
            // more strokes' walks, when they have arrived.
            const int32_t* behind[kDarkenBehind];
            int behindSteps[kDarkenBehind];
            int waiting = 0, oldest = 0;
            auto darkenOldest = [&] {
                darkenSteps(behind[oldest], behindSteps[oldest]);
                leave(behind[oldest]);
                oldest = (oldest + 1) % kDarkenBehind;
                --waiting;
            };
            auto darkenLater = [&](const int32_t* at, int steps, bool sumsRead) {
                for (int m = 0; m < steps; ++m) {
                    const size_t p = size_t(at[m] >> 15) * w + size_t(at[m] & 0x7FFF);
                    __builtin_prefetch(plane + p, 1);
                    if (!sumsRead) __builtin_prefetch(sumPlane + p);
                }
                if (waiting == kDarkenBehind) darkenOldest();
                const int slot = (oldest + waiting) % kDarkenBehind;
                behind[slot] = at, behindSteps[slot] = steps;
                ++waiting;
            };
            auto darkenAll = [&] {
                while (waiting > 0) darkenOldest();
            };
            const int e = blockStart[size_t(block) + 1];
#if defined(__x86_64__)
            const bool widest = haveAvx512();
            if ((widest || haveAvx2()) && !walkAgain.load(std::memory_order_relaxed)) {
                // The strokes well inside are walked sixteen at a time, searching and wobbling ones
                // apart, the others one by one.
                auto walked = [&](const int32_t* at, int steps, bool wobbled) {
                    ++counted.strokes;
                    counted.steps += steps;
                    counted.longestWalk = std::max(counted.longestWalk, steps);
                    darkenLater(at, steps, !wobbled);
                };
                thread_local std::vector<LaneStroke> together;
                thread_local std::vector<LaneWobble> wobbling;
                together.clear();
                wobbling.clear();
                const TurnTable& tt = turnTable();
                for (int j = blockStart[size_t(block)]; j < e; ++j) {
                    if (j + 2 * kWalkAhead < e) {
                        const Stroke* a = pending.data() + walkOrder[size_t(j + 2 * kWalkAhead)];
                        __builtin_prefetch(a);
                        __builtin_prefetch(reinterpret_cast<const char*>(a + 1) - 1);
                    }
                    if (j + kWalkAhead < e) {
                        const int32_t a = walkAt[size_t(j + kWalkAhead)];
                        const int ax = a & 0x7FFF, ay = (a >> 15) & 0x7FFF;
                        for (int r = -1; r <= 1; ++r) __builtin_prefetch(sums + size_t(ay + r) * size_t(W) + size_t(ax));
                        if (a >> 30)
                            for (int r = -1; r <= 1; ++r) __builtin_prefetch(srcRows[size_t(ay + r)] + 3 * ax);
                    }
                    Stroke& k = pending[size_t(walkOrder[size_t(j)])];
                    const int32_t* at = batch.walkedPath.data() + k.path;
                    if (k.steps < 0) {
                        if (k.edge) k.theta = edgeTheta(k.px, k.py), k.edge = false;
                        // No candidate of a stroke this far inside leaves the inner pixels, nor does
                        // a step leave the picture: each step moves by at most one pixel either way.
                        const int ink = k.inkSteps;
                        if (!k.wobble && k.x - ink >= 3 && k.y - ink >= 3 && k.x + ink <= W - 4 && k.y + ink <= H - 4) {
                            LaneStroke& l = together.emplace_back();
                            l.x = k.x, l.y = k.y, l.px = k.px, l.py = k.py, l.inkSteps = ink, l.seed = k.seed;
                            l.cosTheta = std::cos(k.theta), l.sinTheta = std::sin(k.theta);
                            for (int c = 0; c < kCandidates; ++c) {
                                l.cosT[c] = l.cosTheta * tt.cos[size_t(c)] - l.sinTheta * tt.sin[size_t(c)];
                                l.sinT[c] = l.sinTheta * tt.cos[size_t(c)] + l.cosTheta * tt.sin[size_t(c)];
                            }
                            l.owner = walkOrder[size_t(j)];
                            continue;
                        }
                        if (k.wobble && k.x - ink >= 3 && k.y - ink >= 3 && k.x + ink <= W - 4 && k.y + ink <= H - 4) {
                            LaneWobble& l = wobbling.emplace_back();
                            l.x = k.x, l.y = k.y, l.px = k.px, l.py = k.py, l.inkSteps = ink, l.seed = k.seed;
                            slantCosSin(k.theta, l.cosTheta, l.sinTheta);
                            l.owner = walkOrder[size_t(j)];
                            continue;
                        }
                        int32_t* const into = room();
                        uint32_t seed = k.seed;
                        k.steps = walk(k, seed, into);
                        at = into;
                    }
                    walked(at, k.steps, k.wobble);
                }
                auto searched = [&](const LaneStroke& l, int32_t* out) {
                    if (l.steps >= 0)
                        walked(out, l.steps, false);
                    else
                        leave(out);
                };
                auto wobbled = [&](const LaneWobble& l, int32_t* out) {
                    if (l.steps >= 0)
                        walked(out, l.steps, true);
                    else
                        leave(out);
                };
                if (widest) {
                    walkLanesAvx512(together.data(), int(together.size()), sums, W, searchTolerance, room, searched);
                    wobbleLanesAvx512(wobbling.data(), int(wobbling.size()), room, wobbled);
                } else {
                    walkLanesAvx2(together.data(), int(together.size()), sums, W, searchTolerance, room, searched);
                    wobbleLanesAvx2(wobbling.data(), int(wobbling.size()), room, wobbled);
                }
                // Too near halfway somewhere: walked again, the library's way where need be.
                auto walkAgainAt = [&](int owner) {
                    Stroke& k = pending[size_t(owner)];
                    int32_t* const into = room();
                    uint32_t seed = k.seed;
                    k.steps = walk(k, seed, into);
                    walked(into, k.steps, k.wobble);
                };
                for (const LaneStroke& l : together)
                    if (l.steps < 0) walkAgainAt(l.owner);
                for (const LaneWobble& l : wobbling)
                    if (l.steps < 0) walkAgainAt(l.owner);
                darkenAll();
                batch.blockStats[size_t(block)] = counted;
                return;
            }
#endif
            for (int j = blockStart[size_t(block)]; j < e; ++j) {
                // The notes of a stroke further ahead, and the start of one a few ahead, are asked
                // for now, to arrive when they come.
                if (j + 2 * kWalkAhead < e) {
                    const Stroke* a = pending.data() + walkOrder[size_t(j + 2 * kWalkAhead)];
                    __builtin_prefetch(a);
                    __builtin_prefetch(reinterpret_cast<const char*>(a + 1) - 1);
                }
                if (j + kWalkAhead < e) {
                    const int32_t a = walkAt[size_t(j + kWalkAhead)];
                    const int ax = a & 0x7FFF, ay = (a >> 15) & 0x7FFF;
                    for (int r = -1; r <= 1; ++r) __builtin_prefetch(sums + size_t(ay + r) * size_t(W) + size_t(ax));
                    if (a >> 30)
                        for (int r = -1; r <= 1; ++r) __builtin_prefetch(srcRows[size_t(ay + r)] + 3 * ax);
                }
                Stroke& k = pending[size_t(walkOrder[size_t(j)])];
                const int32_t* at = batch.walkedPath.data() + k.path;
                if (k.steps < 0) {
                    if (k.edge) k.theta = edgeTheta(k.px, k.py), k.edge = false;
                    int32_t* const into = room();
                    uint32_t seed = k.seed;
                    k.steps = walk(k, seed, into);
                    at = into;
                }
                ++counted.strokes;
                counted.steps += k.steps;
                counted.longestWalk = std::max(counted.longestWalk, k.steps);
                darkenLater(at, k.steps, !k.wobble);
            }
            darkenAll();
            batch.blockStats[size_t(block)] = counted;
        };
        // Each thread takes the block with the most strokes left whose strokes can meet none of
        // those being laid (none closer than `apart` blocks), until all are taken, so that the
        // batch ends with small ones on every thread.
        std::vector<int>& list = batch.blockList;
        auto strokesOf = [&](int b) { return blockStart[size_t(b) + 1] - blockStart[size_t(b)]; };
        list.clear();
        for (int b = 0; b < rowBlocks; ++b)
            if (strokesOf(b) > 0) list.push_back(b);
        std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return strokesOf(a) > strokesOf(b); });
        const int apart = batch.apart;
        std::vector<char> running(size_t(rowBlocks), 0), taken(list.size(), 0);
        std::mutex claiming;
        std::condition_variable freed;  // a block was laid
        size_t open = 0;  // the first block of the list not taken yet
        auto layBlocks = [&] {
            std::unique_lock<std::mutex> lock(claiming);
            for (;;) {
                if (round.wanted.load(std::memory_order_relaxed)) {
                    lock.unlock();
                    while (helpScout()) {
                    }
                    lock.lock();
                }
                int block = -1;
                for (size_t t = open; t < list.size() && block < 0; ++t) {
                    if (taken[t]) continue;
                    const int b = list[t];
                    bool clear = true;
                    for (int d = std::max(0, b - apart + 1); d <= std::min(rowBlocks - 1, b + apart - 1); ++d)
                        clear = clear && !running[size_t(d)];
                    if (clear) taken[t] = 1, running[size_t(b)] = 1, block = b;
                }
                while (open < list.size() && taken[open]) ++open;
                if (block >= 0) {
                    lock.unlock();
                    layBlock(block);
                    lock.lock();
                    running[size_t(block)] = 0;
                    freed.notify_all();
                } else if (open == list.size()) {
                    return;
                } else {
                    freed.wait(lock);
                }
            }
        };
        ParallelFor(0, ThreadCount(), 1, [&](int b, int e) {
            for (int t = b; t < e; ++t) layBlocks();
        });
        for (const PencilSketch5Stats& counted : batch.blockStats) {
            st.strokes += counted.strokes;
            st.steps += counted.steps;
            st.longestWalk = std::max(st.longestWalk, counted.longestWalk);
        }
        pending.clear();
        batch.walkedPath.clear();
        batch.steps = 0;
    };

    // While a batch is laid on the pool, the next one is found here: finding reads only the
    // source. Batches are laid one after the other; two take turns, one filled, one laid.
    std::shared_future<void> laid[2];  // each batch's last laying
    std::shared_future<void> last;     // the laying of the batch handed off last, which ends after all others
    auto settle = [&] {
        if (last.valid()) last.get();
    };
    auto flush = [&] {
        settle();
        lay(*cur, false);
    };
    auto handOff = [&] {
        Batch* full = cur;
        const int slot = int(full - batches);
        if (ThreadCount() > 1) {
            const std::shared_future<void> before = last;
            // The batch is put in order while the one before is still being laid.
            last = std::async(std::launch::async, [&lay, &order, full, before] {
                order(*full);
                if (before.valid()) before.get();
                lay(*full, true);
            }).share();
            laid[slot] = last;
        } else {
            lay(*full, false);
        }
        cur = &batches[(slot + 1) % 2];
        // Filled again only when its last laying is over.
        if (laid[(slot + 1) % 2].valid()) laid[(slot + 1) % 2].get();
    };

    // A stopped run keeps the strokes laid so far, the pending ones included.
    auto stopped = [&] {
        if (!ctx.flags.AbortRequested) return false;
        flush();
        publish();
        ReportProgress(ctx, 101, 100, 1, 1);
        return true;
    };

    // The steps until the ink runs out, as the walk counts them, for each starting ink 0..12.
    std::array<int, 13> inkStepsOf{};
    for (int start = 0; start < 13; ++start) {
        double ink = start;
        int n = 0;
        do {
            ++n;
            ink *= decay;
        } while (!(ink < 0.01) && n < kMaxSteps);
        inkStepsOf[size_t(start)] = n;
    }

    // Fetches the pixels around the start point that the generator would give next, and returns
    // the generator after its three draws.
    auto prefetchStart = [&](uint32_t seed) {
        const uint32_t sx = seed * 134775813u + 1u, sy = sx * 134775813u + 1u;
        const int ax = std::clamp(int((uint64_t(uint32_t(W)) * sx) >> 32), 1, W - 2);
        const int ay = std::clamp(int((uint64_t(uint32_t(H)) * sy) >> 32), 1, H - 2);
        __builtin_prefetch(sums + size_t(ay) * size_t(W) + size_t(ax));
        return sy * 134775813u + 1u;
    };

    // Whether a stroke near the picture's edge surely stays on it for all its steps: each step turns
    // from theta by a wobble of at most 0.15 either way, or by one of the search's turns (or none),
    // so its two components keep within the bounds of cos and sin over that range of angles. The
    // bounds are widened far beyond the rounding of the steps and of their sums.
    auto keepsInside = [&](double x0, double y0, double theta, bool wobbles, int steps) {
        constexpr double kTwoPi = 6.283185307179586, kHalfPi = 1.5707963267948966, kPi = 3.141592653589793;
        const double a = theta + (wobbles ? -0.15 : turns[0] - 1e-9);
        const double b = theta + (wobbles ? 0.15 : turns[kCandidates - 1] + 1e-9);
        // Whether [a, b] (widened a little) holds the angle phi plus a whole number of turns.
        auto holds = [&](double phi) {
            const double k = std::ceil((a - 1e-6 - phi) / kTwoPi);
            return phi + k * kTwoPi <= b + 1e-6;
        };
        const double ca = std::cos(a), cb = std::cos(b), sa = std::sin(a), sb = std::sin(b);
        const double cosLow = holds(kPi) ? -1.0 : std::min(ca, cb), cosHigh = holds(0.0) ? 1.0 : std::max(ca, cb);
        const double sinLow = holds(-kHalfPi) ? -1.0 : std::min(sa, sb), sinHigh = holds(kHalfPi) ? 1.0 : std::max(sa, sb);
        const double margin = 1e-6 * (steps + 1);
        const double n = steps;
        return x0 + n * std::min(cosLow, 0.0) - margin >= 0 && x0 + n * std::max(cosHigh, 0.0) + margin <= W - 1 &&
               y0 + n * std::min(sinLow, 0.0) - margin >= 0 && y0 + n * std::max(sinHigh, 0.0) + margin <= H - 1;
    };


    // Finding a stroke depends only on the generator's state at its first try: from any state the
    // same tries, the same start, the same draws follow. So scouts search segments of the sequence
    // ahead, each from the first draw of its segment as if a stroke began there, on the pool. A
    // scout's strokes soon try a point the run itself tries (the run passes each segment's start
    // and then meets one of its tries); from there on the run's strokes are the scout's, and the run
    // takes them as they are noted, without fetching their points again. Positions count the draws
    // since the first stroke; the run's position and a scout's are the same place in the sequence,
    // so equal positions mean equal states. The run still reports, shows, polls and pumps as it
    // did; a meeting whose skipped refusals would have passed a pump is not taken, and a scout
    // leaves a start point with many refusals to the run. Segments are short for small pictures,
    // so that even those are found by many scouts.
    struct Found {
        int64_t first;     // position of the first try
        int64_t end;       // position after the stroke's walk
        uint32_t endSeed;  // the state there
        int32_t tries;     // tries up to and including the accepted one
        uint16_t code;     // the accepted point's entry
    };
    std::vector<std::vector<Found>> scouted(static_cast<size_t>(kScoutSegments));
    std::vector<int64_t> segmentStart(static_cast<size_t>(kScoutSegments));
    std::vector<uint32_t> segmentSeed(static_cast<size_t>(kScoutSegments));
    const bool scouting = ThreadCount() > 1;
    const int64_t segmentDraws = std::clamp<int64_t>((int64_t(N) + 1) * 48 / 256, 512, 65536);
    int segments = 0;   // segments of the last scouting
    int segment = 0;    // the segment the run follows or looks in
    size_t entry = 0;   // the stroke of that segment the run follows or looks at
    bool following = false;
    auto acceptedAt = [](const Found& f) { return f.first + 3 * int64_t(f.tries - 1); };

    // A scout: the strokes from its segment's first draw until past the segment's end. Each task
    // takes a few segments and goes from one to the next after every try, so that the points each
    // asks for next arrive while the others try theirs.
    struct Chain {
        std::vector<Found>* out;
        uint32_t seed;          // the generator at the next try
        int64_t at, boundary;   // `at`: the position of the stroke's first try
        uint32_t ahead;         // the generator after the points asked for ahead
        int tries;              // the stroke's tries so far
    };
    // One try of a chain's stroke, and the rest of the stroke when it is accepted; false when the
    // chain is done.
    auto scoutTry = [&](Chain& ch, int32_t* scratch) {
        if (ch.tries == 0 && ch.at >= ch.boundary) return false;
        uint32_t seed = ch.seed;
        auto next = [&seed](uint32_t n) {
            seed = seed * 134775813u + 1u;
            return uint32_t((uint64_t(n) * seed) >> 32);
        };
        ch.ahead = prefetchStart(ch.ahead);
        const int tries = ++ch.tries;
        const double x = next(uint32_t(W));
        const double y = next(uint32_t(H));
        const int px = std::clamp(int(x), 1, W - 2);
        const int py = std::clamp(int(y), 1, H - 2);
        const int code = sums[size_t(py) * size_t(W) + size_t(px)];
        if (int(next(255)) <= (code & kSumBits) / 3) {
            ch.seed = seed;
            return tries < kScoutTries;
        }
        Found f{};
        f.first = ch.at;
        int64_t at = ch.at + 3 * int64_t(tries);
        const int inkSteps = inkStepsOf[size_t((768 - (code & kSumBits)) / 64)];
        const int kind = code >> 10;
        double theta = 0;
        if (kind != kEdge) {
            if (next(100) < 27)
                theta = next(100) > 50 ? 0.670795 : 3.812385;
            else
                theta = next(100) > 50 ? -0.4 : 2.74159;
            at += 2;
        }
        const bool wobble = kind == kWobble;
        const int perStep = wobble ? 2 : 1;
        const bool inside = x - inkSteps >= 1 && x + inkSteps <= W - 2 && y - inkSteps >= 1 && y + inkSteps <= H - 2;
        if (kind == kEdge && !inside) theta = edgeTheta(px, py);
        if (inside || keepsInside(x, y, theta, wobble, inkSteps)) {
            seed = skip(seed, inkSteps * perStep);
            at += int64_t(inkSteps) * perStep;
        } else {
            Stroke k{};
            k.x = x, k.y = y, k.theta = theta, k.px = px, k.py = py, k.wobble = wobble, k.inkSteps = inkSteps;
            at += int64_t(walk(k, seed, scratch)) * perStep;
        }
        // The next stroke's first points, asked for before the other chains take their turn.
        uint32_t ahead = seed;
        for (int k = 0; k < kFetchAhead; ++k) ahead = prefetchStart(ahead);
        f.end = at, f.endSeed = seed, f.tries = tries, f.code = uint16_t(code);
        ch.out->push_back(f);
        ch.seed = seed, ch.at = at, ch.ahead = ahead, ch.tries = 0;
        return true;
    };
    auto scout = [&](int j0, int j1) {
        thread_local std::vector<int32_t> scratch(static_cast<size_t>(kMaxSteps));
        Chain chains[kChainsTogether];
        bool going[kChainsTogether] = {};
        int count = 0;
        for (int j = j0; j < j1; ++j, ++count) {
            scouted[size_t(j)].clear();
            uint32_t ahead = segmentSeed[size_t(j)];
            for (int k = 0; k < kFetchAhead; ++k) ahead = prefetchStart(ahead);
            chains[count] = Chain{&scouted[size_t(j)], segmentSeed[size_t(j)], segmentStart[size_t(j)],
                                  segmentStart[size_t(j)] + segmentDraws, ahead, 0};
            going[count] = true;
        }
        for (int left = count; left > 0;)
            for (int c = 0; c < count; ++c)
                if (going[c] && !scoutTry(chains[c], scratch.data())) going[c] = false, --left;
    };
    round.run = [&](int t) { scout(t * kChainsTogether, std::min(segments, (t + 1) * kChainsTogether)); };
    // Sends scouts over the segments ahead of the run's position `at` (a stroke's first draw), as
    // many as the strokes left are likely to need.
    auto sendScouts = [&](int64_t at, int done) {
        const double perStroke = done > 0 ? double(at) / done : 48.0;
        const double wanted = (double(N) - done + 1) * perStroke * 1.02 + 64;
        segments = int(std::clamp(std::ceil(wanted / double(segmentDraws)), 1.0, double(kScoutSegments)));
        uint32_t seed = RandSeed;
        const toolkit::SeedJump stride = toolkit::SeedJump::by(uint64_t(segmentDraws));
        for (int j = 0; j < segments; ++j) {
            segmentStart[size_t(j)] = at + j * segmentDraws;
            segmentSeed[size_t(j)] = seed;
            seed = stride.apply(seed);
        }
        const int tasks = (segments + kChainsTogether - 1) / kChainsTogether;
        {
            std::lock_guard<std::mutex> lock(round.m);
            round.tasks = tasks, round.next = 0, round.done = 0;
        }
        round.wanted.store(true, std::memory_order_relaxed);
        ParallelFor(0, tasks, 1, [&](int, int) {
            while (helpScout()) {
            }
        });
        {
            std::unique_lock<std::mutex> lock(round.m);
            round.over.wait(lock, [&] { return round.done == round.tasks; });
        }
        round.wanted.store(false, std::memory_order_relaxed);
        segment = 0, entry = 0;
        following = !scouted[0].empty();
    };
    // Whether the run, about to try at position `at`, meets a scout's try there; moves the segment
    // and stroke looked at on past the scouts' strokes that lie behind.
    auto meets = [&](int64_t at) {
        while (segment < segments) {
            const std::vector<Found>& list = scouted[size_t(segment)];
            while (entry < list.size() && acceptedAt(list[entry]) < at) ++entry;
            if (entry < list.size()) break;
            ++segment, entry = 0;
        }
        if (segment >= segments) return false;
        const Found& f = scouted[size_t(segment)][entry];
        return f.first <= at && (at - f.first) % 3 == 0;
    };

    // A picture without inner pixels has nowhere to start a stroke.
    const bool strokes = W >= 3 && H >= 3;
    int64_t at = 0;                 // the run's position
    for (int i = 0; strokes && i <= N; ++i) {
        if (scouting && !following && segment >= segments) sendScouts(at, i);
        // The start: a random point, accepted the more often the darker the source is there.
        double x = 0, y = 0;
        int px = 0, py = 0;
        int refused = 0;
        int code = 0;
        bool met = following;  // the accepted try is a scout's
        if (following) {
            // The scouts noted their strokes on other cores: the ones to come are fetched ahead.
            const std::vector<Found>& list = scouted[size_t(segment)];
            if (entry + kNotesAhead < list.size()) __builtin_prefetch(&list[entry + kNotesAhead]);
            const Found& f = list[entry];
            refused = f.tries - 1;
            RandSeed = skip(RandSeed, 3 * refused);
            at += 3 * int64_t(refused);
        } else {
            // The points to come are known from the generator alone: their entries are fetched ahead,
            // so that their loads overlap.
            uint32_t ahead = RandSeed;
            auto fetchAhead = [&] { ahead = prefetchStart(ahead); };
            for (int k = 0; k < kFetchAhead; ++k) fetchAhead();
            for (;;) {
                if (segment < segments && meets(at)) {
                    const Found& f = scouted[size_t(segment)][entry];
                    const int skipped = int((acceptedAt(f) - at) / 3);
                    // Only where the skipped refusals pass no pump.
                    if (refused / kRefusedPump == (refused + skipped) / kRefusedPump) {
                        refused += skipped;
                        RandSeed = skip(RandSeed, 3 * skipped);
                        at += 3 * int64_t(skipped);
                        met = following = true;
                        break;
                    }
                }
                fetchAhead();
                x = Random(uint32_t(W));
                y = Random(uint32_t(H));
                px = int(x), py = int(y);
                if (px < 1) px = 1;
                if (px >= W - 1) px = W - 2;
                if (py < 1) py = 1;
                if (py >= H - 1) py = H - 2;
                code = sums[size_t(py) * size_t(W) + size_t(px)];
                at += 3;
                if (int(Random(255)) > (code & kSumBits) / 3) break;
                if (++refused % kRefusedPump == 0) {
                    flush();
                    const uint32_t before = RandSeed;
                    ctx.processMessages();
                    // Anything else drawing from the generator moves the run off the scouts' way.
                    if (RandSeed != before) segments = 0, following = false;
                    if (stopped()) return;
                    if (refused >= kMaxRefusedStarts) break;
                }
            }
            if (refused >= kMaxRefusedStarts) {
                st.startsRunOut = true;
                break;
            }
        }
        const Found* found = met ? &scouted[size_t(segment)][entry] : nullptr;
        if (found) {
            // The accepted try, its entry as the scout read it.
            x = Random(uint32_t(W));
            y = Random(uint32_t(H));
            px = std::clamp(int(x), 1, W - 2);
            py = std::clamp(int(y), 1, H - 2);
            code = found->code;
            Random(255);
            at += 3;
            if (++entry == scouted[size_t(segment)].size()) ++segment, entry = 0, following = false;
        }

        const int ink = (768 - (code & kSumBits)) / 64;  // 0..12
        const int inkSteps = inkStepsOf[size_t(ink)];
        const int kind = code >> 10;
        // Direction: along the edge (worked out with the walk), or a hatching slant from two draws.
        double theta = 0;
        if (kind != kEdge) {
            if (Random(100) < 27)
                theta = Random(100) > 50 ? 0.670795 : 3.812385;
            else
                theta = Random(100) > 50 ? -0.4 : 2.74159;
            at += 2;
        }
        const bool wobble = kind == kWobble;
        const int perStep = wobble ? 2 : 1;
        // Each step moves by at most one pixel either way.
        const bool inside = x - inkSteps >= 1 && x + inkSteps <= W - 2 && y - inkSteps >= 1 && y + inkSteps <= H - 2;
        // The next stroke's first start points, when this one stays inside: fetched now, they
        // arrive while this stroke is noted.
        if (inside && !following) prefetchStart(prefetchStart(skip(RandSeed, inkSteps * perStep)));
        const uint32_t walkSeed = RandSeed;

        // The strokes before this one are laid when the drawing is shown, or when the run stops.
        if (i % kProgressStrokes == 0) {
            ReportProgress(ctx, int(Round(i * 0.95)), N, 1, 1);
            if (!ctx.main.ManualBrushActive) {
                if (preview) {
                    flush();
                    publish();
                    ShowPreviewProgress(ctx, destination, N > 0 ? int(int64_t(i) * 100 / N) : 0);
                } else if (destination.width() == ctx.main.Image2.width() && ctx.views.showsWork()) {
                    flush();
                    publish();
                    Canvas(ctx.main.Image2).draw(0, 0, destination);
                    ctx.views.refreshResult();
                }
            }
            ctx.processMessages();
        }
        // The walk polls the stop request at its first step; nothing in between can raise it.
        if (stopped()) return;
        if (cur->steps >= kBatchSteps) handOff();

        // Room for the notes of a batch of strokes of 16 steps on average (photographs take about
        // 28), so that they are hardly ever moved while the batch fills.
        if (cur->strokes.capacity() == 0) {
            cur->strokes.reserve(size_t(std::min(int64_t(N) + 1, kBatchSteps / 16)));
            toolkit::PreferLargePagesWhenTouched(cur->strokes.data(), cur->strokes.capacity() * sizeof(Stroke));
        }
        // The walkers wrote into this batch's notes when it was laid last: the places of the
        // strokes to come are asked back ahead.
        if (cur->strokes.size() + kNotesAhead < cur->strokes.capacity())
            __builtin_prefetch(cur->strokes.data() + cur->strokes.size() + kNotesAhead, 1);
        Stroke& k = cur->strokes.emplace_back();
        k.x = x, k.y = y, k.theta = theta, k.px = px, k.py = py, k.wobble = wobble, k.edge = kind == kEdge;
        k.seed = RandSeed, k.inkSteps = inkSteps, k.steps = -1, k.path = 0;
        cur->steps += inkSteps;
        if (RandSeed != walkSeed) found = nullptr, segments = 0, following = false;  // drawn from meanwhile
        bool staysIn = inside;
        if (!inside && !found) {
            if (k.edge) k.theta = edgeTheta(px, py), k.edge = false;
            staysIn = keepsInside(x, y, k.theta, wobble, inkSteps);
        }
        if (found && !inside) {
            // The scout walked it to know its draws; the walkers walk it again.
            RandSeed = found->endSeed;
            at = found->end;
        } else if (staysIn) {
            RandSeed = skip(RandSeed, inkSteps * perStep);
            at += int64_t(inkSteps) * perStep;
        } else {
            uint32_t seed = RandSeed;
            k.path = cur->walkedPath.size();
            cur->walkedPath.resize(k.path + size_t(inkSteps));
            k.steps = walk(k, seed, cur->walkedPath.data() + k.path);
            RandSeed = seed;
            at += int64_t(k.steps) * perStep;
        }
    }
    flush();
    sumMemory.release();
    // The colour pass reads the plane of greys and replaces the destination's picture.
    if (P5 <= 0) publish();
    if (P5 > 0) colourPass(source, drawing, dstRows.data(), P5);
    drawingMemory.release();

    ctx.views.refreshResult();
    ctx.processMessages();
    ReportProgress(ctx, 101, 100, 1, 1);
    ctx.main.Busy = false;
}

void SetPencilSketch5Walks(bool vectors, bool libraryWay, bool widest) {
    takeVectors.store(vectors, std::memory_order_relaxed);
    takeWidest.store(widest, std::memory_order_relaxed);
    walkAgain.store(libraryWay, std::memory_order_relaxed);
}

void FillPencilSketch5Rows(StyleRow& row) {
    if (row.index != 24) return;
    row.fullRun = runPencilSketch5;
    row.preview = previewPencilSketch5;
    row.retouch = retouchPencilSketch5;
}

}  // namespace styles
