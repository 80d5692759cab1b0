#include "styles/sketch/colour_ink.h"

#include <algorithm>
#include <climits>
#include <array>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"
#include "toolkit/vector_level.h"

namespace styles {

using namespace toolkit;

namespace {

// The smoothing passes work on rows split into their three channels ("planar" rows): plane p of a
// row holds channel p of every pixel, with two more pixels on each side that repeat the outer pixel,
// so that a pixel's ring reads its neighbours at plain offsets of one and two bytes, the outer pixels
// included, and the largest channel difference of a pixel is a maximum over three planes at one index.
// Plane p of a row starts at p * stride; pixel x of it is byte x + 2.
inline size_t planarStride(int W) { return (size_t(W) + 4 + 63) & ~size_t(63); }

// Channel p of pixel x of an interleaved row into the planar row, with AdjustBrightness by 25
// percent (c + (25 (255 - c)) div 100) when `brighten`, and the repeated outer pixels.
[[gnu::always_inline]] inline void toPlanarBody(const uint8_t* __restrict in, uint8_t* __restrict out, int W,
                                                size_t stride, bool brighten) {
    uint8_t* __restrict o0 = out + 2;
    uint8_t* __restrict o1 = out + stride + 2;
    uint8_t* __restrict o2 = out + 2 * stride + 2;
    if (brighten) {
        auto b = [](uint8_t c) { return uint8_t(c + uint16_t(uint16_t(255 - c) * 25) / 100); };
        for (int x = 0; x < W; ++x) o0[x] = b(in[3 * x]), o1[x] = b(in[3 * x + 1]), o2[x] = b(in[3 * x + 2]);
    } else {
        for (int x = 0; x < W; ++x) o0[x] = in[3 * x], o1[x] = in[3 * x + 1], o2[x] = in[3 * x + 2];
    }
    for (uint8_t* o : {o0, o1, o2}) o[-2] = o[-1] = o[0], o[W] = o[W + 1] = o[W - 1];
}

[[gnu::always_inline]] inline void fromPlanarBody(const uint8_t* __restrict in, uint8_t* __restrict out, int W,
                                                  size_t stride) {
    const uint8_t* __restrict i0 = in + 2;
    const uint8_t* __restrict i1 = in + stride + 2;
    const uint8_t* __restrict i2 = in + 2 * stride + 2;
    for (int x = 0; x < W; ++x) out[3 * x] = i0[x], out[3 * x + 1] = i1[x], out[3 * x + 2] = i2[x];
}

// Work rows for smoothing one row, kept per chunk of rows.
struct SmoothScratch {
    static constexpr int kStretch = 512;  // pixels a stretch of a row takes through all the steps
    std::vector<uint16_t> sums = std::vector<uint16_t>(3 * (kStretch + 4));
};

// Smooths one planar row of W >= 1 pixels into `out`, from the planar rows above, at and below it (at
// the picture's top and bottom the row itself stands for the missing one, as the nearest pixels) and
// its planar `keep` row. The ring of a pixel is the five pixels above, the five below and the two on
// each side, the nearest pixel of the picture standing for one that sticks out; its mean (the ring's
// sum div 14) replaces the pixel unless some channel differs from it by more than `limit`, in which
// case the pixel of `keep` is taken. The outer rows and columns are smoothed too: left as the
// unprepared keep copy, they would be a frame of other colours, and the passes would carry it inward
// as a dark rim on flat parts.
[[gnu::always_inline]] inline void smoothRowBody(const uint8_t* __restrict up, const uint8_t* __restrict c,
                                                 const uint8_t* __restrict dn, const uint8_t* __restrict k,
                                                 uint8_t* __restrict out, int W, size_t stride, int limit,
                                                 SmoothScratch& scratch) {
    // Byte by byte in 16 bits (a ring sums to at most 14 x 255), so the sums, means, differences and
    // the choice all vectorise. The row goes in stretches, each through all the steps, so that the
    // work rows of a stretch are still in the core's nearest cache when the next step reads them.
    constexpr int S = SmoothScratch::kStretch;
    const bool keepAll = limit < 0;  // every difference exceeds it
    const uint8_t lim = uint8_t(std::clamp(limit, 0, 255));
    uint16_t* __restrict v = scratch.sums.data();
    for (int x0 = 0; x0 < W; x0 += S) {
        const int len = std::min(S, W - x0);
        // The three rows' sums per pixel of each plane; byte j of a plane's stretch is pixel x0 + j - 2.
        for (int p = 0; p < 3; ++p) {
            const size_t at = size_t(p) * stride + size_t(x0);
            const uint8_t* __restrict u = up + at;
            const uint8_t* __restrict cc = c + at;
            const uint8_t* __restrict d = dn + at;
            uint16_t* __restrict vp = v + p * (S + 4);
            for (int j = 0; j < len + 4; ++j) vp[j] = uint16_t(u[j] + cc[j] + d[j]);
        }
        // A pixel's ring in each plane is the five-pixel sum of its sums less the centre; the largest
        // channel difference from the means chooses the means or the keep row's pixel.
        const size_t at = size_t(x0) + 2;
        const uint8_t* __restrict c0 = c + at;
        const uint8_t* __restrict c1 = c + stride + at;
        const uint8_t* __restrict c2 = c + 2 * stride + at;
        const uint16_t* __restrict v0 = v;
        const uint16_t* __restrict v1 = v + (S + 4);
        const uint16_t* __restrict v2 = v + 2 * (S + 4);
        uint8_t* __restrict o0 = out + at;
        uint8_t* __restrict o1 = out + stride + at;
        uint8_t* __restrict o2 = out + 2 * stride + at;
        const uint8_t* __restrict k0 = k + at;
        const uint8_t* __restrict k1 = k + stride + at;
        const uint8_t* __restrict k2 = k + 2 * stride + at;
        // ring div 14, as (ring 4682) >> 16, which holds for every ring below 5473.
        auto mean = [](const uint16_t* vv, int j, uint8_t centre) {
            const uint16_t ring = uint16_t(vv[j] + vv[j + 1] + vv[j + 2] + vv[j + 3] + vv[j + 4] - centre);
            return uint8_t((uint32_t(ring) * 4682u) >> 16);
        };
        auto diff = [](uint8_t a, uint8_t b) { return uint8_t(a > b ? a - b : b - a); };
        for (int j = 0; j < len; ++j) {
            const uint8_t m0 = mean(v0, j, c0[j]), m1 = mean(v1, j, c1[j]), m2 = mean(v2, j, c2[j]);
            const uint8_t g = std::max(diff(m0, c0[j]), std::max(diff(m1, c1[j]), diff(m2, c2[j])));
            const uint8_t take = (keepAll || g > lim) ? 0xFF : 0;
            o0[j] = uint8_t((k0[j] & take) | (m0 & ~take));
            o1[j] = uint8_t((k1[j] & take) | (m1 & ~take));
            o2[j] = uint8_t((k2[j] & take) | (m2 & ~take));
        }
    }
    for (int p = 0; p < 3; ++p) {
        uint8_t* o = out + size_t(p) * stride + 2;
        o[-2] = o[-1] = o[0], o[W] = o[W + 1] = o[W - 1];
    }
}

// The row loops compiled for processors with 512-bit vectors, with 256-bit vectors, and for the rest,
// and chosen by the processor.
struct SmoothLoops {
    void (*smooth)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, size_t, int,
                   SmoothScratch&);
    void (*toPlanar)(const uint8_t*, uint8_t*, int, size_t, bool);
    void (*fromPlanar)(const uint8_t*, uint8_t*, int, size_t);
};

#define ARTEMOR_SMOOTH_LOOPS(NAME, TARGET)                                                                      \
    TARGET void smoothRow##NAME(const uint8_t* up, const uint8_t* c, const uint8_t* dn, const uint8_t* k,      \
                                uint8_t* out, int W, size_t stride, int limit, SmoothScratch& scratch) {       \
        smoothRowBody(up, c, dn, k, out, W, stride, limit, scratch);                                            \
    }                                                                                                           \
    TARGET void toPlanar##NAME(const uint8_t* in, uint8_t* out, int W, size_t stride, bool brighten) {         \
        toPlanarBody(in, out, W, stride, brighten);                                                             \
    }                                                                                                           \
    TARGET void fromPlanar##NAME(const uint8_t* in, uint8_t* out, int W, size_t stride) {                      \
        fromPlanarBody(in, out, W, stride);                                                                     \
    }
ARTEMOR_SMOOTH_LOOPS(Avx512, [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")]])
ARTEMOR_SMOOTH_LOOPS(Avx2, [[gnu::target("avx2")]])
ARTEMOR_SMOOTH_LOOPS(Plain, )
#undef ARTEMOR_SMOOTH_LOOPS

const SmoothLoops& smoothLoops() {
    static const SmoothLoops loops = [] {
        if (toolkit::CanUseVectors(toolkit::VectorLevel::Avx512, toolkit::kAvx512Vl | toolkit::kAvx512Vbmi))
            return SmoothLoops{smoothRowAvx512, toPlanarAvx512, fromPlanarAvx512};
        if (toolkit::CanUseVectors(toolkit::VectorLevel::Avx2))
            return SmoothLoops{smoothRowAvx2, toPlanarAvx2, fromPlanarAvx2};
        return SmoothLoops{smoothRowPlain, toPlanarPlain, fromPlanarPlain};
    }();
    return loops;
}

// `passes` smoothing passes, each from the one before, from a into b (a picture other than a) on a
// picture of at least 5 x 4 pixels; the passes in between are never whole pictures. A row of a pass
// needs only the rows above, at and below it of the pass before, so each chunk of rows runs all the
// passes itself: pass t for rows reaching passes - t rows beyond the chunk, one row behind pass t - 1,
// in a ring of four planar rows per pass. The rows beyond the chunk are worked twice, by both
// neighbours, which costs less than reading and writing whole pictures between the passes.
// With `brighten`, the passes start from a brightened by 25 percent (AdjustBrightness), each row of a
// brightened as it is split into planes, instead of a pass of its own over the whole picture.
void smoothPasses(const Bitmap& a, const Bitmap& keep, Bitmap& b, int limit, int passes, bool brighten = false) {
    const int W = a.width(), H = a.height();
    const ReadRows inRows(a);
    const ReadRows keepRows(keep);
    OwnPixels(b, false);  // every pixel of b is written: pixels it shares are not copied first
    const WritableRows outRows(b);
    const int T = passes;
    const size_t stride = planarStride(W);
    const size_t n = 3 * stride;  // one planar row
    // The planar keep rows a chunk holds: row q is split when the first pass comes to it and last read
    // by the last pass, T - 1 rows later.
    size_t keepSlots = 1;
    while (keepSlots < size_t(T)) keepSlots *= 2;
    const SmoothLoops& loops = smoothLoops();
    // Chunks of up to 128 rows on large pictures, so that the rows worked twice stay few next to
    // the rows of the chunk.
    const int grain = std::max(RowGrain(H, W), std::min(128, H / 24));
    ParallelFor(0, H, grain, [&](int y0, int y1) {
        SmoothScratch scratch;
        // Four rows for a and for each pass before the last, the keep rows, and the last pass's row.
        std::vector<uint8_t> ring((size_t(T) * 4 + keepSlots + 1) * n);
        auto slot = [&](int t, int q) { return ring.data() + (size_t(t) * 4 + size_t(q & 3)) * n; };
        auto keepSlot = [&](int q) { return ring.data() + (size_t(T) * 4 + (size_t(q) & (keepSlots - 1))) * n; };
        uint8_t* last = ring.data() + (size_t(T) * 4 + keepSlots) * n;
        // Row q of pass t (0: a), the nearest row of the picture for one outside it.
        auto rowOf = [&](int t, int q) -> const uint8_t* { return slot(t, std::clamp(q, 0, H - 1)); };
        int split = -1;  // the last row of a split into its slot
        const int firstStep = std::max(0, y0 - (T - 1));
        for (int r = firstStep; r < y1 + 2 * T; ++r) {
            bool any = false;
            for (int t = 1; t <= T; ++t) {
                const int q = r - (t - 1);
                if (q < std::max(0, y0 - (T - t)) || q >= std::min(H, y1 + (T - t))) continue;
                any = true;
                if (t == 1) {
                    if (split < 0) split = std::max(0, q - 1) - 1;
                    for (const int end = std::min(H - 1, q + 1); split < end;) {
                        ++split;
                        loops.toPlanar(inRows[split], slot(0, split), W, stride, brighten);
                    }
                    loops.toPlanar(keepRows[q], keepSlot(q), W, stride, false);
                }
                uint8_t* out = t == T ? last : slot(t, q);
                loops.smooth(rowOf(t - 1, q - 1), rowOf(t - 1, q), rowOf(t - 1, q + 1), keepSlot(q), out, W, stride,
                             limit, scratch);
                if (t == T) loops.fromPlanar(last, outRows[q], W, stride);
            }
            if (!any && r >= y1) break;
        }
    });
}

// Flat pixels of row `out` get `shift`; where the softened row `cur` changes by `limit` or more toward
// the left neighbour or the softened row above (`up`), the pixel takes 98 percent of `cur`'s. The
// first row and column, which have no neighbour on that side, compare with themselves there, so they
// are lightened or darkened like the rest.
// Pixel by pixel the flat-or-edge choice as a byte mask beside each channel, then byte by byte the
// shifted and the darkened value, in stretches of 128 pixels, so that both loops vectorise.
[[gnu::always_inline]] inline void edgeRowBody(const uint8_t* __restrict up, const uint8_t* __restrict cur,
                                               uint8_t* __restrict out, int W, int limit, int shift) {
    constexpr int kStretch = 128;
    alignas(32) uint8_t flat[3 * kStretch];
    const int16_t sh = int16_t(shift);
    for (int x0 = 0; x0 < W; x0 += kStretch) {
        const int x1 = std::min(W, x0 + kStretch);
        int x = x0;
        if (x == 0) {  // no left neighbour: h is 0
            const int v = std::abs(cur[0] - up[0]) + std::abs(cur[1] - up[1]) + std::abs(cur[2] - up[2]);
            flat[0] = flat[1] = flat[2] = v < limit ? 0xFF : 0;
            ++x;
        }
        for (; x < x1; ++x) {
            const uint8_t* p = cur + 3 * x;
            const uint8_t* u = up + 3 * x;
            const int h = std::abs(p[-3] - p[0]) + std::abs(p[-2] - p[1]) + std::abs(p[-1] - p[2]);
            const int v = std::abs(p[0] - u[0]) + std::abs(p[1] - u[1]) + std::abs(p[2] - u[2]);
            const uint8_t m = (h < limit && v < limit) ? 0xFF : 0;
            uint8_t* f = flat + 3 * (x - x0);
            f[0] = f[1] = f[2] = m;
        }
        const int i0 = 3 * x0;
        for (int i = i0, end = 3 * x1; i < end; ++i) {
            int16_t a = int16_t(out[i] + sh);
            a = a < 0 ? 0 : (a > 255 ? 255 : a);
            const uint8_t dark = uint8_t(uint16_t(uint16_t(cur[i]) * 98) / 100);
            const uint8_t m = flat[i - i0];
            out[i] = uint8_t((uint8_t(a) & m) | (dark & ~m));
        }
    }
}

[[gnu::target("avx2")]] void edgeRowAvx2(const uint8_t* up, const uint8_t* cur, uint8_t* out, int W, int limit,
                                         int shift) {
    edgeRowBody(up, cur, out, W, limit, shift);
}
void edgeRowPlain(const uint8_t* up, const uint8_t* cur, uint8_t* out, int W, int limit, int shift) {
    edgeRowBody(up, cur, out, W, limit, shift);
}

void edgeRow(const uint8_t* up, const uint8_t* cur, uint8_t* out, int W, int limit, int shift) {
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    (avx2 ? edgeRowAvx2 : edgeRowPlain)(up, cur, out, W, limit, shift);
}

// Row y of SoftenBitmap of a picture of at least 3 x 3 pixels, from its rows y - 1, y and y + 1
// (`outer` for the top and bottom rows, which only c is read for): inside, the mean of the pixel and
// its 3 x 3 block's mean; along the top and bottom the mean of the pixel and its two neighbours in the
// row, along the sides the mean of the pixel and the two in its column; the corners stay.
[[gnu::always_inline]] inline void softenRowBody(const uint8_t* __restrict up, const uint8_t* __restrict c,
                                                 const uint8_t* __restrict dn, uint16_t* __restrict cs,
                                                 uint8_t* __restrict out, int W, bool outer) {
    const int n = 3 * W;
    if (outer) {
        for (int i = 3; i < n - 3; ++i) out[i] = uint8_t((c[i - 3] + c[i] + c[i + 3]) / 3);
        for (int i = 0; i < 3; ++i) out[i] = c[i], out[n - 3 + i] = c[n - 3 + i];
        return;
    }
    for (int i = 0; i < n; ++i) cs[i] = uint16_t(up[i] + c[i] + dn[i]);
    // A block's sum s <= 2295 div 9 is (s 7282) >> 16.
    for (int i = 3; i < n - 3; ++i)
        out[i] = uint8_t((uint32_t(c[i]) + ((uint32_t(uint16_t(cs[i - 3] + cs[i] + cs[i + 3])) * 7282u) >> 16)) >> 1);
    for (int i = 0; i < 3; ++i) out[i] = uint8_t(cs[i] / 3), out[n - 3 + i] = uint8_t(cs[n - 3 + i] / 3);
}

[[gnu::target("avx2")]] void softenRowAvx2(const uint8_t* up, const uint8_t* c, const uint8_t* dn, uint16_t* cs,
                                           uint8_t* out, int W, bool outer) {
    softenRowBody(up, c, dn, cs, out, W, outer);
}
void softenRowPlain(const uint8_t* up, const uint8_t* c, const uint8_t* dn, uint16_t* cs, uint8_t* out, int W,
                    bool outer) {
    softenRowBody(up, c, dn, cs, out, W, outer);
}

// SoftenBitmap of b, its rows softened on the pool from the picture as it was into a picture of b's
// own (with everything else b's image carries), instead of in place after b's shared pixels are
// copied; `then(y, row)` finishes each row as soon as it is softened.
template <class Then>
void softenInto(Bitmap& b, Then then) {
    checkLimits(b.width(), b.height(), INT_MAX);
    const int W = b.width(), H = b.height();
    if (W < 3 || H < 3) {
        SoftenBitmap(b);
        const WritableRows rows(b);
        for (int y = 0; y < H; ++y) then(y, rows[y]);
        return;
    }
    Bitmap out;
    out.assign(b);
    OwnPixels(out, false);  // every row is written whole
    const ReadRows in(std::as_const(b));
    const WritableRows rows(out);
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        std::vector<uint16_t> sums(size_t(3 * W));
        for (int y = y0; y < y1; ++y) {
            const uint8_t* up = in[std::max(y - 1, 0)];
            const uint8_t* dn = in[std::min(y + 1, H - 1)];
            (avx2 ? softenRowAvx2 : softenRowPlain)(up, in[y], dn, sums.data(), rows[y], W, y == 0 || y == H - 1);
            then(y, rows[y]);
        }
    });
    b.assign(out);
}

void softenInto(Bitmap& b) {
    softenInto(b, [](int, uint8_t*) {});
}

// The edge pass over b from SoftenBitmap of k (at least 3 x 3 pixels), its rows softened as the pass
// comes to them instead of in a softened copy of the whole picture.
void softenedEdgePass(const Bitmap& k, Bitmap& b, int limit, int shift) {
    const int W = k.width(), H = k.height();
    const size_t n = static_cast<size_t>(3 * W);
    const ReadRows in(k);
    const WritableRows outRows(b);
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        std::vector<uint8_t> pair(2 * n);
        std::vector<uint16_t> sums(n);
        auto soften = [&](int y, uint8_t* out) {
            const uint8_t* up = in[std::max(y - 1, 0)];
            const uint8_t* dn = in[std::min(y + 1, H - 1)];
            (avx2 ? softenRowAvx2 : softenRowPlain)(up, in[y], dn, sums.data(), out, W, y == 0 || y == H - 1);
        };
        uint8_t* above = pair.data();
        uint8_t* cur = pair.data() + n;
        if (y0 > 0) soften(y0 - 1, above);
        for (int y = y0; y < y1; ++y) {
            soften(y, cur);
            edgeRow(y > 0 ? above : cur, cur, outRows[y], W, limit, shift);
            std::swap(above, cur);
        }
    });
}

// The edge pass over b from the softened picture a.
void edgePass(const Bitmap& a, Bitmap& b, int limit, int shift) {
    const int W = a.width(), H = a.height();
    const ReadRows in(a);
    const WritableRows outRows(b);
    ParallelFor(0, H, GrainFor(H), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) edgeRow(in[std::max(y - 1, 0)], in[y], outRows[y], W, limit, shift);
    });
}

// The flattening's edge pass over b from its softened source k.
void edgeFrom(const Bitmap& k, Bitmap& b, int limit, int shift) {
    if (k.width() >= 3 && k.height() >= 3) {
        softenedEdgePass(k, b, limit, shift);
        return;
    }
    Bitmap a;
    a.assign(k);
    SoftenBitmap(a);
    edgePass(std::as_const(a), b, limit, shift);
}

void pressPaper(StyleContext& ctx, Bitmap& b) {
    if (ctx.panel.CheckBox3) ApplyPaperTexture(b, ctx.main.Image4, TextureStrength(ctx.panel.TextureListIndex));
}

// The re-lit colour of a pixel: its luminance lowered by a tenth of its saturation, plus 25.
inline Rgb relit(Rgb c) {
    uint16_t h, l, sat;
    ColorRGBToHLS(c, h, l, sat);
    const int lum = std::clamp(l - sat / 10 + 25, 10, 255);
    return ColorHLSToRGB(h, uint16_t(lum), sat);
}

// Remembers colours already re-lit, in a table indexed by a hash of the colour: the flattened picture
// repeats its colours, and the conversions through hue, luminance and saturation are the costly part.
// For a large chunk of a photo's rows 32768 places instead of 4096 took about 40 percent off the
// conversions; small pictures keep 4096, quicker to clear.
class RelightMemo {
public:
    // For `pixels` pixels; no 24-bit colour is all ones.
    explicit RelightMemo(int64_t pixels)
        : bits_(pixels >= (int64_t(1) << 16) ? 15 : 12), keys_(size_t(1) << bits_, 0xFFFFFFFFu), values_(size_t(1) << bits_) {}
    Rgb operator()(Rgb c) {
        const uint32_t k = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        const size_t slot = (k * 2654435761u) >> (32 - bits_);
        if (keys_[slot] != k) {
            keys_[slot] = k;
            values_[slot] = relit(c);
        }
        return values_[slot];
    }

private:
    int bits_;
    std::vector<uint32_t> keys_;
    std::vector<Rgb> values_;
};

// Inks one pixel of d black when the filter's channel mean `sum` div 3 is below `inkLimit`, or re-lights
// it through hue, luminance and saturation.
// A pixel re-lit is first brightened through `bright`, a map of the channel values.
inline void inkOrRelight(uint8_t* out, int x, int sum, int inkLimit, RelightMemo& memo, const uint8_t* bright) {
    uint8_t* o = out + 3 * x;
    if (sum / 3 < inkLimit) {
        o[0] = o[1] = o[2] = 0;
        return;
    }
    o[0] = bright[o[0]], o[1] = bright[o[1]], o[2] = bright[o[2]];
    setPixel24(out, x, memo(pixel24(out, x)));
}

// The ink pass: a 5 x 5 detail filter over the softened source s (weight 30 at the centre, -5 two rows
// below it, -1 elsewhere) inks d black where its channel mean is below `inkLimit`; other pixels of d are
// re-lit through hue, luminance and saturation. The two outer rows and columns on each side get the
// same treatment, the filter reading the nearest pixel of the picture where its 5 x 5 block sticks out,
// so the drawing has no unlit frame; the pixels inside never read beyond the picture.
// Before either, d is brightened by `percent` (AdjustBrightness), in the same pass. With an `edge`
// (the flattening's end), d first goes through the flattening's edge pass and last softening, each
// row as the pass comes to it.
struct FlatteningEnd {
    const Bitmap* keep;  // the softened source the edge pass softens again
    int limit, shift;
};

// The detail filter's share of each byte of a row of n >= 15 bytes from its five block rows
// (`rows`, the centre third): 31 times the centre, less 4 times the byte two rows below, less the sum
// of the 5 x 5 block's bytes of its channel, for bytes 6 .. n - 7; a pixel's response is the sum of
// its three. A block sums to at most 6375, so everything holds in 16 bits and vectorises.
[[gnu::always_inline]] inline void detailTermsBody(const uint8_t* const* rows, int16_t* __restrict col,
                                                   int16_t* __restrict term, int n) {
    const uint8_t* __restrict r0 = rows[0];
    const uint8_t* __restrict r1 = rows[1];
    const uint8_t* __restrict r2 = rows[2];
    const uint8_t* __restrict r3 = rows[3];
    const uint8_t* __restrict r4 = rows[4];
    for (int i = 0; i < n; ++i) col[i] = int16_t(r0[i] + r1[i] + r2[i] + r3[i] + r4[i]);
    for (int i = 6; i < n - 6; ++i)
        term[i] = int16_t(31 * r2[i] - 4 * r4[i] - (col[i - 6] + col[i - 3] + col[i] + col[i + 3] + col[i + 6]));
}

[[gnu::target("avx2")]] void detailTermsAvx2(const uint8_t* const* rows, int16_t* col, int16_t* term, int n) {
    detailTermsBody(rows, col, term, n);
}
void detailTermsPlain(const uint8_t* const* rows, int16_t* col, int16_t* term, int n) {
    detailTermsBody(rows, col, term, n);
}

void inkPass(const Bitmap& s, Bitmap& d, int inkLimit, int percent, const FlatteningEnd* edge = nullptr) {
    const int W = s.width(), H = s.height();
    if (W < 5 || H < 5) {
        if (edge) {
            edgeFrom(*edge->keep, d, edge->limit, edge->shift);
            SoftenBitmap(d);
        }
        AdjustBrightness(d, percent);
        return;
    }
    const bool soften = edge != nullptr;
    // AdjustBrightness's map: toward black c + (percent c) div 100, toward white
    // c + (percent (255 - c)) div 100.
    std::array<uint8_t, 256> bright{};
    const int pivot = percent <= 0 ? 0 : 255, k = percent <= 0 ? percent : -percent;
    for (int v = 0; v < 256; ++v) bright[size_t(v)] = clampByte(v + ((v - pivot) * k) / 100);
    const ReadRows inRows(s);
    const WritableRows outRows(d);
    auto clampedSum = [&](int x, int y) {
        auto px = [&](int dx, int dy) { return inRows[std::clamp(y + dy, 0, H - 1)] + 3 * std::clamp(x + dx, 0, W - 1); };
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int weight = dx == 0 && dy == 0 ? 30 : (dx == 0 && dy == 2 ? -5 : -1);
                const uint8_t* p = px(dx, dy);
                sum += weight * (p[0] + p[1] + p[2]);
            }
        return sum;
    };
    // Rows are independent. The two outer rows on each side read their block's rows outside the
    // picture as the nearest row, which is what the nearest pixel is there; only the two outer columns
    // on each side take the pixel-by-pixel form.
    const int grain = RowGrain(H, W);
    const size_t bytes = static_cast<size_t>(3 * W);
    // Softening reads the rows above and below as they were: the rows on each side of a chunk's first
    // row are kept before any chunk writes them.
    std::vector<uint8_t> edges(soften ? size_t((H + grain - 1) / grain) * 2 * bytes : 0);
    if (soften)
        for (int k = 0, first = 0; first < H; ++k, first += grain) {
            std::memcpy(&edges[size_t(2 * k) * bytes], outRows[std::max(first - 1, 0)], bytes);
            std::memcpy(&edges[size_t(2 * k + 1) * bytes], outRows[first], bytes);
        }
    static const bool avx2 = toolkit::CanUseVectors(toolkit::VectorLevel::Avx2);
    std::optional<ReadRows> keepRowsStore;
    if (soften) keepRowsStore.emplace(*edge->keep);
    const ReadRows* keepRows = soften ? &*keepRowsStore : nullptr;
    ParallelFor(0, H, grain, [&](int first, int last) {
        const int n = 3 * W;
        std::vector<int16_t> columns(static_cast<size_t>(n)), terms(static_cast<size_t>(n));
        RelightMemo memo(int64_t(last - first) * W);
        // d's rows above, at and below the row after the edge pass, the column sums of softening, and
        // the softened source's rows q - 1 and q for the edge pass of row q.
        std::vector<uint8_t> rings(soften ? 5 * bytes : 0);
        std::vector<uint16_t> sums(soften ? bytes : 0);
        uint8_t* above = rings.data();
        uint8_t* at = above + bytes;
        uint8_t* next = at + bytes;
        uint8_t* keepAbove = next + bytes;
        uint8_t* keepAt = keepAbove + bytes;
        int keepRow = -1;  // the row in keepAt
        const int chunk = first / grain;
        auto softenRow = [&](const uint8_t* up, const uint8_t* c, const uint8_t* dn, uint8_t* out, bool outer) {
            (avx2 ? softenRowAvx2 : softenRowPlain)(up, c, dn, sums.data(), out, W, outer);
        };
        // Row q of d after the edge pass, from the row as it was; rows come one after another.
        auto edged = [&](int q, const uint8_t* was, uint8_t* into) {
            if (keepRow != q) {
                const ReadRows& k = *keepRows;
                auto keepSoftened = [&](int r, uint8_t* out) {
                    softenRow(k[std::max(r - 1, 0)], k[r], k[std::min(r + 1, H - 1)], out, r == 0 || r == H - 1);
                };
                if (keepRow != q - 1 && q > 0) keepSoftened(q - 1, keepAt);
                std::swap(keepAbove, keepAt);
                keepSoftened(q, keepAt);
                keepRow = q;
            }
            std::memcpy(into, was, bytes);
            edgeRow(q > 0 ? keepAbove : keepAt, keepAt, into, W, edge->limit, edge->shift);
        };
        if (soften) {
            edged(std::max(first - 1, 0), &edges[size_t(2 * chunk) * bytes], above);
            edged(first, &edges[size_t(2 * chunk + 1) * bytes], at);
        }
        for (int y = first; y < last; ++y) {
            const uint8_t* rows[5];
            for (int k = 0; k < 5; ++k) rows[k] = inRows[std::clamp(y - 2 + k, 0, H - 1)];
            (avx2 ? detailTermsAvx2 : detailTermsPlain)(rows, columns.data(), terms.data(), n);
            const int16_t* term = terms.data();
            uint8_t* out = outRows[y];
            if (soften) {
                // The row below as it was: the next chunk's first row is written by that chunk.
                if (y + 1 < H) edged(y + 1, y + 1 == last ? &edges[size_t(2 * (chunk + 1) + 1) * bytes] : outRows[y + 1], next);
                softenRow(above, at, y + 1 < H ? next : at, out, y == 0 || y == H - 1);
                uint8_t* spare = above;
                above = at, at = next, next = spare;
            }
            for (int x = 2; x <= W - 3; ++x) {
                const int sum = term[3 * x] + term[3 * x + 1] + term[3 * x + 2];
                inkOrRelight(out, x, sum, inkLimit, memo, bright.data());
            }
            for (const int x : {0, 1, W - 2, W - 1}) inkOrRelight(out, x, clampedSum(x, y), inkLimit, memo, bright.data());
        }
    });
}

// DrawColourInk; with `releaseSource`, the softened source's pixels are freed with the work pictures'.
void drawColourInk(StyleContext& ctx, Bitmap& S, Bitmap& D, bool releaseSource);

void runColourInk(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, true});
    Bitmap copy = SourceCopy(ctx);
    // The drawing's target: its pixels are never read, since the drawing starts as a copy of the
    // softened source, so no white picture is made for it.
    Bitmap drawing;
    drawColourInk(ctx, copy, drawing, true);  // the copy is not used after the drawing
    // The drawing carries its own texture; no soften-and-texture step follows.
    ctx.main.Image2.assign(drawing);
    EndRun(ctx, host, nullptr);
}

void previewColourInk(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    // The preview runs this style with Busy set, as a full-size run would.
    ctx.main.Busy = true;
    DrawColourInk(ctx, crop, dst);
    ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchColourInk(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    DrawColourInk(ctx, region, target);
    region.assign(target);
    ApplySoftenAndTexture(ctx, region, target);
}

}  // namespace

namespace {

// SelectiveBlurInk; with `keepOut`, without its edge pass, last softening and paper, which the caller
// then does with the softened source put into keepOut. True when the passes ran to their end, false
// when a stop ended them.
bool blurInk(StyleContext& ctx, Bitmap& A, Bitmap& B, Bitmap* keepOut) {
    A.setPixelFormat(PixelFormat::pf24bit);
    if (A.width() > kMaxColumns) throw RangeError();
    SetRandSeed(1969);

    softenInto(A);
    Bitmap K;
    K.assign(A);

    B.setPixelFormat(PixelFormat::pf24bit);
    B.canvasState().pen.color = kWhite;
    B.setBrushColor(kWhite);
    B.assign(A);

    // Softened once more and AdjustSaturation by 15 twice, in one pass: the pumps and stop checks of
    // both saturation changes come first, in their order (one per row unless the panel is visible),
    // and a stop leaves the rows each would have changed, changed.
    const int H = A.height();
    int saturated[2] = {H - 1, H - 1};  // the last row each saturation change reaches
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < H; ++y) {
            if (!ctx.panel.Visible) ctx.processMessages();
            if (ctx.flags.AbortRequested) {
                saturated[pass] = y;
                break;
            }
        }
    softenInto(A, [&, W = A.width()](int y, uint8_t* row) {
        int16_t grey[3 * 256];
        for (int pass = 0; pass < 2; ++pass) {
            if (y > saturated[pass]) continue;
            // In stretches, so that the work row stays small.
            for (int x = 0; x < W; x += 256) SaturateRow(row + 3 * x, grey, std::min(256, W - x), 15);
        }
    });
    EnhanceLocalContrast(ctx, A, 100);
    const int P1 = ctx.P(1), P3 = ctx.P(3);
    // Each pass smooths the one before. A pass writes every pixel of its target (on pictures of at
    // least 5 x 4), so the two pictures take turns instead of the result being copied each time.
    const bool turns = A.width() >= 5 && A.height() >= 4;
    // A brightened is read only by the first pass, which brightens it as it reads it; the smaller
    // pictures copy their passes and never read it.
    if (!turns) AdjustBrightness(A, 25);
    Bitmap* from = &A;
    Bitmap* to = &B;
    Bitmap* latest = &B;  // what B holds when the passes end
    // The passes run in groups that smooth together (see smoothPasses); each pass's progress call, pump
    // and stop check come first, in order, and a stop leaves the passes before it done. Groups of 16
    // read, split into planes and write back the whole pictures half as often as groups of eight, and
    // wait for the slowest chunk of rows half as often, for more rows worked twice (about 12 percent
    // of a group's rows against 6); on a 12 MP photo that took about 5 percent off the smoothing on
    // one thread and about 15 on eight.
    constexpr int kGroup = 16;
    for (int i = 0; i <= P3;) {
        int count = 0;
        bool stop = false;
        while (count < kGroup && i + count <= P3) {
            if (!ctx.previewMode()) {
                ReportProgress(ctx, i + count, P3, 1, 1);
                ctx.processMessages();
            }
            if (ctx.flags.AbortRequested) {
                stop = true;
                break;
            }
            ++count;
        }
        if (count > 0) {
            if (turns) {
                smoothPasses(std::as_const(*from), std::as_const(K), *to, P1 / 2, count, i == 0);
                latest = to;
                std::swap(from, to);
            } else {
                for (int k = 0; k < count; ++k) A.assign(B);  // too small to smooth: each pass copies
            }
        }
        i += count;
        if (stop) {
            if (latest != &B) B.assign(*latest);
            return false;
        }
    }
    if (latest != &B) B.assign(*latest);

    if (keepOut) {
        keepOut->assign(K);
        return true;
    }
    edgeFrom(std::as_const(K), B, 255 - ctx.P(2), ctx.P(4) - 127);
    SoftenBitmap(B);
    pressPaper(ctx, B);
    return true;
}

// Frees the pixels of the pictures side by side on the pool when they are large: freeing a large
// picture is mostly the kernel's work of taking back its pages, which runs at once for separate
// pictures instead of one after another on the calling thread.
void releaseTogether(std::initializer_list<Bitmap*> pictures) {
    std::vector<QImage> images;
    for (Bitmap* b : pictures) {
        if (b->image().sizeInBytes() >= (qsizetype(1) << 22) && b->image().isDetached()) images.push_back(std::move(b->image()));
        b->image() = QImage();
    }
    if (images.size() > 1)
        ParallelFor(0, int(images.size()), 1, [&](int i0, int i1) {
            for (int i = i0; i < i1; ++i) images[size_t(i)] = QImage();
        });
}

}  // namespace

void SelectiveBlurInk(StyleContext& ctx, Bitmap& A, Bitmap& B) { blurInk(ctx, A, B, nullptr); }

void DrawColourInk(StyleContext& ctx, Bitmap& S, Bitmap& D) { drawColourInk(ctx, S, D, false); }

namespace {

void drawColourInk(StyleContext& ctx, Bitmap& S, Bitmap& D, bool releaseSource) {
    S.setPixelFormat(PixelFormat::pf24bit);
    checkLimits(S.width(), S.height());
    SetRandSeed(1969);
    softenInto(S);

    Bitmap work;
    work.assign(S);
    D.setPixelFormat(PixelFormat::pf24bit);
    D.assign(S);
    // Without the paper between them, the flattening's edge pass and last softening are done by the
    // ink pass, row by row.
    Bitmap keep;
    const bool fused = !ctx.panel.CheckBox3;
    const bool ended = blurInk(ctx, work, D, fused ? &keep : nullptr);
    const FlatteningEnd end{&keep, 255 - ctx.P(2), ctx.P(4) - 127};

    // D is brightened in the ink pass, before the pass looks at its pixels; brightening D in place gives
    // the pixels of brightening a copy of it and drawing that back.
    inkPass(std::as_const(S), D, ctx.P(2) - 64, ctx.P(4) - 127, fused && ended ? &end : nullptr);
    pressPaper(ctx, D);
    if (releaseSource)
        releaseTogether({&work, &keep, &S});
    else
        releaseTogether({&work, &keep});
}

}  // namespace

void FillColourInkRows(StyleRow& row) {
    if (row.index != 18) return;
    row.fullRun = runColourInk;
    row.preview = previewColourInk;
    row.retouch = retouchColourInk;
}

}  // namespace styles
