#include "styles/painting/painting1.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "styles/painting/expressive.h"
#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/large_pages.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::PixelFormat;
using toolkit::RandomInt;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr int kNone = -100;  // no direction

constexpr int absDiff(int a, int b) { return a > b ? a - b : b - a; }

// The generator's step, and the multiplier and increment that advance it by n steps at once.
constexpr uint32_t kRandMul = 134775813u;
struct Advance {
    uint32_t mul = 1, add = 0;
};
constexpr Advance advanceBy(uint64_t n) {
    Advance total, power{kRandMul, 1u};
    for (; n > 0; n >>= 1) {
        if (n & 1) total = Advance{total.mul * power.mul, total.add * power.mul + power.add};
        power = Advance{power.mul * power.mul, power.add * power.mul + power.add};
    }
    return total;
}
constexpr uint32_t advance(uint32_t seed, Advance a) { return seed * a.mul + a.add; }
inline uint32_t draw(uint32_t& seed, uint32_t n) {
    seed = seed * kRandMul + 1u;
    return uint32_t((uint64_t(n) * seed) >> 32);
}

// |a - b| for every two bytes, a row per a: three lookups give a neighbour's difference.
struct DistanceTable {
    uint8_t cells[256][256];
    constexpr DistanceTable() : cells{} {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) cells[a][b] = uint8_t(absDiff(a, b));
    }
    const uint8_t* row(int a) const { return cells[a]; }
};
constexpr DistanceTable kDistance{};

// The random walkers over the painting: one walker, carried from step to step and sweep to sweep.
// Every step reads what the earlier ones wrote, so the walk is one thread's work; it keeps the
// generator's seed in a local (written back around every pump and at the end).
class Walker {
public:
    Walker(Bitmap& dst, int P1, int P3)
        : W_(dst.width()), H_(dst.height()), P1_(P1), rows_(dst), stride_(dst.bytesPerLine()),
          period_(P3 / 2 + 210 - P1 / 2) {}

    // One sweep of W x H + 1 steps; false when a stop was requested (the step that saw it done).
    bool sweep(StyleContext& ctx);

private:
    // The same walk for tolerances below 420 (every slider setting), kept in registers: see there.
    bool sweepFast(StyleContext& ctx);

    uint8_t* at(int x, int y) const { return rows_[y] + 3 * x; }

    const int W_, H_, P1_;
    const toolkit::WritableRows rows_;
    const qsizetype stride_;
    const int64_t period_;  // the saturation raise's cadence in steps
    int x_ = 0, y_ = 0, dx_ = kNone, dy_ = kNone;
    int D_ = 10000;
};

// Every 100 steps the walk pumps events; the generator's seed, kept in a local during a sweep, is
// handed over and taken back around the pump.
inline void pumpEvery100(StyleContext& ctx, int& pumpIn, uint32_t& seed) {
    if (--pumpIn != 0) return;
    pumpIn = 100;
    toolkit::RandSeed = seed;
    ctx.processMessages();
    seed = toolkit::RandSeed;
}

bool Walker::sweep(StyleContext& ctx) {
    if (P1_ < 420 && period_ > 0) return sweepFast(ctx);
    const int64_t steps = int64_t(W_) * H_;
    const bool& stop = ctx.flags.AbortRequested;
    const int copyLimit = P1_ / 5 + 5, mixLimit = P1_ + 15;
    int64_t raiseIn = 0;  // steps to the next saturation raise (counter mod period = 0)
    int pumpIn = 100;
    uint32_t seed = toolkit::RandSeed;
    // The walker's state in locals for the sweep, kept back in the members when it ends.
    int x = x_, y = y_, dx = dx_, dy = dy_, D = D_;
    auto jump = [&] {
        x = int(draw(seed, uint32_t(W_ - 2))) + 1;
        y = int(draw(seed, uint32_t(H_ - 2))) + 1;
    };
    auto keep = [&] {
        x_ = x, y_ = y, dx_ = dx, dy_ = dy, D_ = D;
        toolkit::RandSeed = seed;
    };
    for (int64_t counter = 0; counter <= steps;) {
        if (D < P1_ && D > 3) {
            x += dx;
            y += dy;
        } else {
            jump();
        }
        if (x < 1 || x > W_ - 2 || y < 1 || y > H_ - 2) jump();

        uint8_t* here = at(x, y);
        // Three byte loads: a wider one over bytes the previous step stored one by one could not take
        // them from the store queue and would wait for the stores to land.
        const volatile uint8_t* hv = here;
        const int h0 = hv[0], h1 = hv[1], h2 = hv[2];
        int wr = h2, wg = h1, wb = h0;
        bool raise;
        if (period_ > 0) {
            raise = raiseIn == 0;
            if (raise) raiseIn = period_;
            --raiseIn;
        } else {
            raise = counter % period_ == 0;
        }
        if (raise) {
            uint16_t h = 0, l = 0, s = 0;
            toolkit::ColorRGBToHLS(Rgb{uint8_t(wr), uint8_t(wg), uint8_t(wb)}, h, l, s);
            s = uint16_t(std::min(s * 102 / 100, 240));
            const Rgb c = toolkit::ColorHLSToRGB(h, l, s);
            wr = c.r, wg = c.g, wb = c.b;
        }

        const uint8_t* t0 = kDistance.row(h0);
        const uint8_t* t1 = kDistance.row(h1);
        const uint8_t* t2 = kDistance.row(h2);
        D = 500, dx = kNone, dy = kNone;
        for (int i = -1; i <= 1; ++i) {
            const uint8_t* col = here + 3 * i;
            for (int j = -1; j <= 1; ++j) {
                if (i == 0 && j == 0) continue;
                const uint8_t* n = col + stride_ * j;
                int d = t0[n[0]] + t1[n[1]] + t2[n[2]];
                // A difference of 3 or less never counts; lifting it beyond any D instead of branching
                // on it keeps the processor from guessing an outcome that follows the picture's noise.
                d += int(d <= 3) << 10;
                const int r = int(draw(seed, 3));
                if (d <= D - r) {
                    D = d;
                    dx = i, dy = j;
                }
            }
        }

        if (D <= mixLimit) {  // a neighbour was chosen
            uint8_t* n = at(x + dx, y + dy);
            if (D <= copyLimit) {
                n[0] = uint8_t(wb), n[1] = uint8_t(wg), n[2] = uint8_t(wr);
            } else {
                const int lift = int(counter & 7) / 5;
                const int w[3] = {wb, wg, wr};
                for (int c = 0; c < 3; ++c) {
                    const uint8_t v = toolkit::clampByte((w[c] + n[c]) / 2 + lift);
                    here[c] = v;
                    n[c] = v;
                }
            }
        }
        if (stop) {
            keep();
            return false;
        }
        ++counter;
        pumpEvery100(ctx, pumpIn, seed);
    }
    keep();
    return true;
}

// The walk's steps form one chain (each reads what the one before painted), so its speed is the
// chain's latency. This form keeps the walk's decisions out of the memory system:
// - With a tolerance below 420 a step that moves on always painted its target (D < P1 <= P1 + 15,
//   and D is a real neighbour's difference as no unchosen 500 is below P1), and the target becomes
//   the next centre: its colour is the one just painted, so the next step takes it from registers
//   instead of reading back a store whose address was only just computed.
// - The copy, by far the commonest outcome, stores only the target; the mix (rare) stores both.
// - The eight Random(3) of a step come from the step's first seed by fixed multipliers, and the
//   choice among the neighbours is one comparison and two conditional moves per neighbour.
// - Differences are counted less 4 (D' = D - 4): a difference of 3 or less is then negative, and
//   read as an unsigned 32-bit number plus Random(3) it is beyond any D', so it is never chosen; the
//   key d' + r against the best D' so far is the rule d + r <= D.
// - The chosen neighbour travels as one number, its byte address times 16 plus (j + 1) * 4 + (i + 1),
//   so the next centre is one shift away and the column step one mask. The walker's row is checked by
//   its address (the rows are one block), its column by a count.
// - The neighbours are addressed from the centre and the rows above and below it, each a register
//   plus a small constant, and so are their numbers (each row's address times 16 once a step); the
//   picture's measures are copied into locals, since every byte the walk stores might, for all the
//   compiler knows, change the walker's members.
// - The rare outcomes (the saturation raise, the mix) are calls out of the loop, so the loop's own
//   values all stay in registers.

// The generator advanced by 1 .. 8 steps: a step's eight draws all follow from its first seed.
struct DrawTable {
    Advance steps[8];
    constexpr DrawTable() : steps{} {
        for (int k = 0; k < 8; ++k) steps[k] = advanceBy(uint64_t(k) + 1);
    }
    constexpr const Advance& operator[](int k) const { return steps[k]; }
};
constexpr DrawTable kDraws{};

// A step's eight Random(3), each (s x 3) div 2^32 for the seed s that draw sees. The products are
// made two at a time in the vector unit, away from the integer units that the rest of the step keeps
// busy; on a machine without it they are made one by one.
struct Draws3 {
    alignas(16) uint64_t r[8];
    uint64_t operator[](int k) const { return r[k]; }
};
inline Draws3 draws3(uint32_t first) {
    Draws3 out;
#if defined(__SSE2__)
    // Each pair's multipliers and increments in the low halves of two 64-bit lanes: a 32 x 32-bit
    // product's low half is the seed, and the seed's product with 3 has the draw in its high half.
    const __m128i f = _mm_set1_epi32(int(first)), three = _mm_set1_epi32(3);
    auto pair = [&](int k) {
        const __m128i mul = _mm_set_epi32(0, int(kDraws[k + 1].mul), 0, int(kDraws[k].mul));
        const __m128i add = _mm_set_epi32(0, int(kDraws[k + 1].add), 0, int(kDraws[k].add));
        const __m128i seeds = _mm_add_epi32(_mm_mul_epu32(f, mul), add);
        _mm_store_si128(reinterpret_cast<__m128i*>(out.r + k), _mm_srli_epi64(_mm_mul_epu32(seeds, three), 32));
    };
    pair(0), pair(2), pair(4), pair(6);
#else
    for (int k = 0; k < 8; ++k) out.r[k] = (uint64_t(first * kDraws[k].mul + kDraws[k].add) * 3u) >> 32;
#endif
    return out;
}

// |a - b| at index a - b + 255, and the same less 4 as a signed number.
struct AbsoluteTable {
    uint8_t cells[511];
    constexpr AbsoluteTable() : cells{} {
        for (int i = 0; i < 511; ++i) cells[i] = uint8_t(absDiff(i, 255));
    }
};
constexpr AbsoluteTable kAbsolute{};
struct AbsoluteLess4Table {
    int32_t cells[511];
    constexpr AbsoluteLess4Table() : cells{} {
        for (int i = 0; i < 511; ++i) cells[i] = absDiff(i, 255) - 4;
    }
};
constexpr AbsoluteLess4Table kAbsoluteLess4{};

// A hint to fetch the line at p + offset, which may lie off the picture (a hint never faults).
inline void prefetchNear(const uint8_t* p, qsizetype offset) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(offset)));
}

// The chosen neighbour (i, j) of the centre at `here`: its address times 16 and its code; code 5
// (the centre's own) means none.
constexpr uint64_t kNoChoice = 5;
constexpr uint64_t codeOf(int i, int j) { return uint64_t((j + 1) * 4 + (i + 1)); }
inline int codeI(uint64_t chosen) { return int(chosen & 3) - 1; }
inline int codeJ(uint64_t chosen) { return int((chosen >> 2) & 3) - 1; }
inline uint8_t* codeTarget(uint64_t chosen) { return reinterpret_cast<uint8_t*>(chosen >> 4); }

// if (key <= D) D = d, chosen = place; as conditional moves: the outcome follows the picture's noise,
// which no branch predictor guesses.
inline void keepIfNotAbove(uint64_t& D, uint64_t& chosen, uint64_t key, uint64_t d, uint64_t place) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm("cmp %[k], %[D]\n\tcmovae %[d], %[D]\n\tcmovae %[p], %[c]"
        : [D] "+r"(D), [c] "+r"(chosen)
        : [k] "r"(key), [d] "r"(d), [p] "r"(place)
        : "cc");
#else
    const bool keep = key <= D;
    D = keep ? d : D;
    chosen = keep ? place : chosen;
#endif
}

// Colours as b | g << 8 | r << 16.
[[gnu::noinline]] uint32_t raisedSaturation(uint32_t colour) {
    uint16_t h = 0, l = 0, s = 0;
    toolkit::ColorRGBToHLS(Rgb{uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)}, h, l, s);
    s = uint16_t(std::min(s * 102 / 100, 240));
    const Rgb c = toolkit::ColorHLSToRGB(h, l, s);
    return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16;
}

// Both pixels take the mean of the walker's colour and the target's, lifted; gives that colour.
[[gnu::noinline]] uint32_t mixInto(uint8_t* here, uint8_t* target, uint32_t colour, int lift) {
    uint32_t mixed = 0;
    for (int c = 0; c < 3; ++c) {
        const uint8_t v = toolkit::clampByte((int((colour >> (8 * c)) & 255) + target[c]) / 2 + lift);
        here[c] = v;
        target[c] = v;
        mixed |= uint32_t(v) << (8 * c);
    }
    return mixed;
}

bool Walker::sweepFast(StyleContext& ctx) {
    const int W = W_, H = H_;
    const qsizetype stride = stride_;
    const int64_t steps = int64_t(W) * H;
    const bool& stop = ctx.flags.AbortRequested;
    // Limits on D' = D - 4: a move needs 0 <= D' < P1 - 4, which one unsigned comparison tells.
    const uint64_t moveBelow = uint64_t(std::max(P1_ - 4, 0));
    const uint64_t copyLimit = uint64_t(P1_ / 5 + 5 - 4), mixLimit = uint64_t(P1_ + 15 - 4);
    const uintptr_t firstRow = uintptr_t(rows_[1]), rowsSpan = uintptr_t(stride) * uintptr_t(H - 2);
    uint32_t seed = toolkit::RandSeed;
    int column = x_ - 1;  // the walker's column less 1: in range when below W - 2 as an unsigned number
    uint8_t* here = at(x_, y_);
    uint64_t D = uint64_t(int64_t(D_) - 4);
    uint64_t chosen = dx_ == kNone ? kNoChoice : (uint64_t(here + 3 * dx_ + stride * dy_) << 4) | codeOf(dx_, dy_);
    auto jump = [&] {
        column = int(draw(seed, uint32_t(W - 2)));
        here = at(column + 1, int(draw(seed, uint32_t(H - 2))) + 1);
    };
    auto keep = [&] {
        x_ = column + 1, y_ = int((here - rows_[0]) / stride), D_ = int(int64_t(D) + 4);
        const bool any = (chosen & 15) != kNoChoice;
        dx_ = any ? codeI(chosen) : kNone, dy_ = any ? codeJ(chosen) : kNone;
        toolkit::RandSeed = seed;
    };
    const uint8_t* const distance = kAbsolute.cells + 255;
    const int32_t* const distanceLess4 = kAbsoluteLess4.cells + 255;
    uint32_t colour = 0;  // the centre's
    const uint8_t* previous = here;  // the centre of the step before
    // Each channel's distances to the centre's colour: one indexed load a channel. The colour seldom
    // changes (a read after a jump, the raised colour copied on, a mix), so the bases are set only then.
    const uint8_t* t0 = distance;
    const uint8_t* t1 = distance;
    const int32_t* t2 = distanceLess4;
    auto distancesTo = [&](uint32_t c) {
        t0 = distance - (c & 255);
        t1 = distance - ((c >> 8) & 255);
        t2 = distanceLess4 - (c >> 16);
    };
    // One step. `fresh` (the sweep's first) reads its centre from the picture; `raise` lifts the
    // saturation of what it paints. Both are constants where the step is written out.
    auto step = [&](const bool fresh, const bool raise, const int64_t counter) __attribute__((always_inline)) {
        if (D < moveBelow) {
            column += codeI(chosen);
            here = codeTarget(chosen);
            if (uint32_t(column) >= uint32_t(W - 2) || uintptr_t(here) - firstRow >= rowsSpan) {
                jump();
                goto read;
            }
            if (fresh) goto read;
        } else {
            jump();
        read:
            colour = uint32_t(here[0]) | uint32_t(here[1]) << 8 | uint32_t(here[2]) << 16;
            distancesTo(colour);
        }
        {
            const uint32_t paint = raise ? raisedSaturation(colour) : colour;

            // The rows three and four steps up or down may reach, on their way into the nearest cache
            // (the nearer rows were on their way when the walker was further off). A walker mostly
            // keeps to its course along an edge for many steps, and at 12 MP the rows it will reach on
            // that course are seldom in any cache: the rows above and below the place sixteen of its
            // last steps ahead are asked for too, early enough to come from memory (after a jump the
            // hints point anywhere, which costs nothing but the hints).
            prefetchNear(here, -3 * stride);
            prefetchNear(here, 3 * stride);
            prefetchNear(here, -4 * stride);
            prefetchNear(here, 4 * stride);
            const qsizetype ahead = (here - previous) * 16;
            prefetchNear(here, ahead - stride);
            prefetchNear(here, ahead + stride);
            previous = here;
            const uint32_t first = seed;
            const uint64_t hereTimes16 = uint64_t(here) << 4;
            D = 496;
            chosen = kNoChoice;
            const uint8_t* const above = here - stride;
            const uint8_t* const below = here + stride;
            const uint64_t aboveTimes16 = uint64_t(above) << 4, belowTimes16 = uint64_t(below) << 4;
            const Draws3 r = draws3(first);
            auto consider = [&](const uint8_t* n, uint64_t rowTimes16, int i, int j, auto index) {
                constexpr int k = decltype(index)::value;
                const uint64_t d = uint32_t(t0[n[0]]) + uint32_t(t1[n[1]]) + uint32_t(t2[n[2]]);
                keepIfNotAbove(D, chosen, d + r[k], d, rowTimes16 + ((uint64_t(3 * i) << 4) + codeOf(i, j)));
            };
            // The neighbours in the walk's order: columns left to right, in each the rows top to bottom.
            consider(above - 3, aboveTimes16, -1, -1, std::integral_constant<int, 0>{});
            consider(here - 3, hereTimes16, -1, 0, std::integral_constant<int, 1>{});
            consider(below - 3, belowTimes16, -1, 1, std::integral_constant<int, 2>{});
            consider(above, aboveTimes16, 0, -1, std::integral_constant<int, 3>{});
            consider(below, belowTimes16, 0, 1, std::integral_constant<int, 4>{});
            consider(above + 3, aboveTimes16, 1, -1, std::integral_constant<int, 5>{});
            consider(here + 3, hereTimes16, 1, 0, std::integral_constant<int, 6>{});
            consider(below + 3, belowTimes16, 1, 1, std::integral_constant<int, 7>{});
            seed = first * kDraws[7].mul + kDraws[7].add;

            if (D <= copyLimit) {
                uint8_t* n = codeTarget(chosen);
                n[0] = uint8_t(paint), n[1] = uint8_t(paint >> 8), n[2] = uint8_t(paint >> 16);
                if (raise && paint != colour) distancesTo(paint);
                colour = paint;
            } else if (D <= mixLimit) {
                colour = mixInto(here, codeTarget(chosen), paint, int(counter & 7) / 5);
                distancesTo(colour);
            }
        }
    };

    // The steps between events run as a plain count. The events: the saturation raise (at the steps a
    // multiple of the period into the sweep), the pump after every hundredth step, the last step, and
    // the stop. The stop flag changes only while events are pumped, so it is read at the sweep's start
    // and after each pump: a step that would have seen it is the first one after.
    bool last = stop;  // this step is the one that sees a stop
    int64_t nextRaise = 0;
    for (int64_t counter = 0;;) {
        const bool raise = counter == nextRaise;
        if (raise) nextRaise += period_;
        if (counter == 0)
            step(true, raise, counter);
        else if (raise)
            step(false, true, counter);
        else
            step(false, false, counter);
        if (last) {
            keep();
            return false;
        }
        ++counter;
        if (counter % 100 == 0) {
            toolkit::RandSeed = seed;
            ctx.processMessages();
            seed = toolkit::RandSeed;
            last = stop;
        }
        if (counter > steps) break;
        if (last) continue;
        // Plain steps up to the next raise, the next step a pump follows, and the last step.
        const int64_t runEnd = std::min({nextRaise, counter + 99 - (counter % 100), steps});
        for (; counter < runEnd; ++counter) step(false, false, counter);
    }
    keep();
    return true;
}

void movePreviewPen(StyleContext& ctx) {
    toolkit::CanvasState& pen = ctx.panel.PreviewImage.canvasState();
    pen.penX = 0, pen.penY = 198;
    pen.penX = 0, pen.penY = 199;
}

// The finishing steps after the walks.
void finish(StyleContext& ctx, Bitmap& dst, const Bitmap& shade, int P2, int P4, int P5) {
    const int W = dst.width(), H = dst.height();
    // The brightness change maps each byte c to c + (c - pivot) x k div 100, held to a byte (toward
    // black from 0, toward white from 255); it is taken from a table in the pass that lifts the
    // saturation.
    const int percent = (P4 - 127) / 3;
    const int pivot = percent <= 0 ? 0 : 255, k = percent <= 0 ? percent : -percent;
    std::array<uint8_t, 256> bright{};
    for (int v = 0; v < 256; ++v) bright[size_t(v)] = toolkit::clampByte64(v + ((int64_t(v) - pivot) * k) / 100);
    const int grain = toolkit::RowGrain(H, W);
    {
        const toolkit::WritableRows rows(dst);
        toolkit::ParallelFor(0, H, grain, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint8_t* p = rows[y];
                for (int x = 0; x < W; ++x, p += 3) {
                    const int b[3] = {bright[p[0]], bright[p[1]], bright[p[2]]};
                    const int grey = (b[0] + b[1] + b[2]) / 3;
                    for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(b[c] + (b[c] - grey) * 12 / 100);
                }
            }
        });
    }
    toolkit::EnhanceLocalContrast(ctx, dst, 25);
    const toolkit::WritableRows rows(dst);
    // The shade layer is multiplied in and the paper grain pressed in, pixel by pixel in one pass.
    // Each channel of each pixel takes two grain draws that give 0, so the generator ends where six
    // draws per pixel leave it, whatever the order of the pixels: it is advanced once, and the rows are
    // done on the pool.
    const bool shaded = P2 > 10;
    std::optional<toolkit::ReadRows> shades;
    if (shaded) shades.emplace(shade);
    toolkit::RandSeed = advance(toolkit::RandSeed, advanceBy(6 * uint64_t(W) * uint64_t(H)));
    const int mean = toolkit::WatercolorMean();
    toolkit::ParallelFor(0, H, grain, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = rows[y];
            const uint8_t* s = shaded ? (*shades)[y] : nullptr;
            const int ty = y % 767;
            for (int x = 0, tx = 0; x < W; ++x, p += 3) {
                if (shaded) {
                    if (s[2] < 254) {
                        for (int c = 0; c < 3; ++c) {
                            const int t = p[c] * s[c] / 255;
                            p[c] = uint8_t((p[c] * (255 - P2) + t * P2) / 255);
                        }
                    }
                    s += 3;
                }
                const int delta = (mean - toolkit::WatercolorTexture(tx, ty)) * P5 / 255;
                for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] + delta);
                if (++tx == 1023) tx = 0;
            }
        }
    });
}

void paint(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, std::optional<Bitmap>& shade) {
    toolkit::MainState& main = ctx.main;
    toolkit::PanelState& panel = ctx.panel;
    const int P1 = ctx.P(1), P2 = ctx.P(2), P3 = ctx.P(3), P4 = ctx.P(4), P5 = ctx.P(5);
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H, toolkit::kRowTable);

    ReportProgress(ctx, 0, 100, 1, 4);
    // The shade layer is used only with P2 above 10, and the edge strokes make the sketch's sheet
    // themselves: a white picture of 36 MB at 12 MP is not cleared for nothing.
    shade.emplace();
    // The walk reads only its own picture and starts from the generator where the shade layer's strokes
    // leave it, which their first scan decides. When no events are ever handled (so no stop can come
    // and nothing shows the work), the rest of the shade layer (its tile strokes, their painting and its
    // contrast) is done on a thread of its own while the walk runs, and waited for before the layer is
    // used or dropped.
    const bool alongside = !ctx.eventsHandled() && toolkit::ThreadCount() > 1;
    std::thread shadeRest;
    std::exception_ptr shadeFailure;
    struct Joiner {
        std::thread& t;
        ~Joiner() { join(); }
        void join() const {
            if (t.joinable()) t.join();
        }
    } joiner{shadeRest};
    // A layer that failed fails the painting as it would have before the walk began: with the
    // destination not yet holding the source.
    auto waitForShade = [&] {
        joiner.join();
        if (!shadeFailure) return;
        Destination = Bitmap();
        std::rethrow_exception(std::exchange(shadeFailure, nullptr));
    };
    {
        Bitmap sketch;
        if (P2 > 10) {
            shade.emplace(W, H);
            toolkit::DrawSobelStrokes(ctx, Source, sketch, 15, P2 / 20 + 180, P2 / 20 + 15);
            ctx.processMessages();
            toolkit::EnhanceLocalContrast(ctx, sketch, 35);
            ReportProgress(ctx, 100, 100, 2, 4);
            ctx.processMessages();
            if (alongside) {
                std::function<void()> rest = ExpressiveBrushStrokesSplit(ctx, sketch, *shade, 10, 100, 100, 2);
                shadeRest = std::thread([&ctx, &shade, &shadeFailure, rest = std::move(rest)] {
                    try {
                        rest();
                        toolkit::EnhanceLocalContrast(ctx, *shade, 35);
                    } catch (...) {
                        shadeFailure = std::current_exception();
                    }
                });
            } else {
                ExpressiveBrushStrokes(ctx, sketch, *shade, 10, 100, 100, 2);
                ctx.processMessages();
                toolkit::EnhanceLocalContrast(ctx, *shade, 35);
                ctx.processMessages();
            }
        }
    }
    Destination.setPixelFormat(PixelFormat::pf24bit);
    Destination.assign(Source);
    Destination.setPixelFormat(PixelFormat::pf24bit);

    // A picture narrower or lower than 3 pixels has no interior for the walkers to move in.
    const bool walkable = W >= 3 && H >= 3;
    Walker walker(Destination, P1, P3);  // takes the rows: the destination holds its own pixels now
    // The walk reads a few bytes here and there all over the picture, a row apart: on small pages
    // many of its steps wait for the processor to look up a page; on large ones hardly any do.
    if (walkable) toolkit::PreferLargePages(Destination.scanLine(0), size_t(Destination.bytesPerLine()) * size_t(H));
    for (int sweep = 0; walkable && sweep <= P3; ++sweep) {
        if (panel.Visible && P3 > 0) {
            toolkit::ShowPreviewProgress(ctx, Destination, -1);
            movePreviewPen(ctx);
        } else {
            ReportProgress(ctx, (P3 + sweep) / 2, P3, 4, 4);
        }
        ctx.processMessages();
        if (!walker.sweep(ctx)) {
            waitForShade();
            shade.reset();
            ReportProgress(ctx, 101, 100, 4, 4);
            return;
        }
        if (sweep >= 3 && !main.ManualBrushActive) {
            if (panel.Visible && !main.Busy) {
                toolkit::ShowPreviewProgress(ctx, Destination, -1);
            } else if (main.Busy && Destination.width() != 200 && Destination.height() != 200 &&
                       (panel.Visible || ctx.views.showsWork())) {
                // A full-size run's result view takes the finished picture at the end, so with no
                // window to show it the growing work is not copied there.
                toolkit::Canvas(main.Image2).draw(0, 0, Destination);
                ctx.views.refreshResult();
            }
            ctx.processMessages();
        }
    }

    waitForShade();
    finish(ctx, Destination, *shade, P2, P4, P5);
    ReportProgress(ctx, 101, 100, 4, 4);
    shade.reset();
    main.Busy = false;
}

}  // namespace

void PaintPainting1(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination) {
    toolkit::CanvasState& pen = ctx.panel.PreviewImage.canvasState();
    pen.penX = 0, pen.penY = 200, pen.pen.color = Rgb{0x80, 0xBE, 0xFF};
    std::optional<Bitmap> shade;
    try {
        paint(ctx, Source, Destination, shade);
    } catch (...) {
        shade.reset();
        ReportProgress(ctx, 101, 100, 4, 4);
        ctx.processMessages();
        ctx.views.showMessage(QString::fromUtf8(toolkit::kNotEnoughMemoryMessage));
        ctx.views.refreshResult();
    }
}

namespace {

void previewPainting1(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    PaintPainting1(ctx, crop, dst);
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchPainting1(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintPainting1(ctx, patch, dst);
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

}  // namespace

void ProcessPainting(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    // The painting overwrites its destination with a copy of the source before it paints, so the
    // white sheet is made only when the painting failed before that point; holding it from the start
    // would add a picture's worth of memory to the shade layer's busiest moment.
    Bitmap blank;
    PaintPainting1(ctx, copy, blank);
    if (blank.isEmpty()) blank = SourceBlank(ctx);
    EndRun(ctx, host, &blank);
}

void FillPainting1Rows(StyleRow& row) {
    if (row.index != 4) return;
    row.fullRun = ProcessPainting;
    row.preview = previewPainting1;
    row.retouch = retouchPainting1;
}

}  // namespace styles
