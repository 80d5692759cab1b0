#include "styles/painting/painting9.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/row_access.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::Point;
using toolkit::Random;
using toolkit::RandomInt;
using toolkit::Rect;
using toolkit::ReportProgress;
using toolkit::Rgb;

namespace {

constexpr Rgb kPreviewPen{0x80, 0xBE, 0xFF};
constexpr int kRays = 150;

inline bool pureWhite(const uint8_t* p) { return p[0] + p[1] + p[2] >= 765; }
inline int l1(const uint8_t* p, Rgb c) { return std::abs(p[2] - c.r) + std::abs(p[1] - c.g) + std::abs(p[0] - c.b); }

void setPreviewPen(StyleContext& ctx, Rgb colour, int x, int y) {
    toolkit::CanvasState& st = ctx.panel.PreviewImage.canvasState();
    st.pen.color = colour;
    st.penX = x, st.penY = y;
}

// A ray's cost at a pixel: how far the source is from c, less a 19th of how far the destination is.
#if defined(__SSE2__)
using PackedColour = __m128i;
inline PackedColour Pack(Rgb c) {
    return _mm_set1_epi64x(int64_t(c.b) | int64_t(c.g) << 8 | int64_t(c.r) << 16);
}
inline uint32_t Load3(const uint8_t* p) {
    uint16_t low;
    std::memcpy(&low, p, 2);
    return uint32_t(low) | uint32_t(p[2]) << 16;
}
inline int Distance(const uint8_t* s, const uint8_t* d, PackedColour cc, Rgb) {
    // both sums of absolute differences at once, one per half
    const __m128i v = _mm_unpacklo_epi64(_mm_cvtsi32_si128(int(Load3(s))), _mm_cvtsi32_si128(int(Load3(d))));
    const __m128i sad = _mm_sad_epu8(v, cc);
    return _mm_cvtsi128_si32(sad) - _mm_extract_epi16(sad, 4) / 19;
}
// The same from four bytes at each place, the fourth ignored.
inline int Distance4(const uint8_t* s, const uint8_t* d, PackedColour cc, Rgb) {
    int32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, d, 4);
    const __m128i v = _mm_and_si128(_mm_unpacklo_epi64(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)),
                                    _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF));
    const __m128i sad = _mm_sad_epu8(v, cc);
    return _mm_cvtsi128_si32(sad) - _mm_extract_epi16(sad, 4) / 19;
}
#else
using PackedColour = int;
inline PackedColour Pack(Rgb) { return 0; }
inline int Distance(const uint8_t* s, const uint8_t* d, PackedColour, Rgb c) { return l1(s, c) - l1(d, c) / 19; }
inline int Distance4(const uint8_t* s, const uint8_t* d, PackedColour, Rgb c) { return l1(s, c) - l1(d, c) / 19; }
#endif

// A ray step's cost: larger differences count two or four times.
inline int64_t weighted(int64_t e) { return e > 300 ? 4 * e : e > 120 ? 2 * e : e; }

// Where a ray stopped (reach: the r it stopped at; its points were r = 1 .. reach - 1) and the box of
// its points (when it has any).
struct RayWalk {
    int reach = 1;
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct RayFan {
    const detail::RaySteps* steps;
    toolkit::ReadRows src;
    toolkit::WritableRows dst;
    int W, H, x, y;
    Rgb c;
    int budget, v;
    RayWalk* out;
    const ptrdiff_t* offsets;  // per point, dy x row length + 3 dx; null when the two row lengths differ

    // Rays grow until their budget is spent on unlike colours or they leave the picture. A ray's
    // points move monotonically away from the centre, so its first and last point bound what it covers.
    void walk(int i0, int i1) const {
        const int W_ = W, H_ = H, x_ = x, y_ = y, v_ = v;
        const Rgb c_ = c;
        const PackedColour cc = Pack(c_);
        const int safe = std::min({x_, y_, W_ - 2 - x_, H_ - 2 - y_});
        for (int i = i0; i < i1; ++i) {
            const int* const first = steps->ray(i);
            const int* o = first;
            int r = 1;
            int64_t b = budget;
            if (offsets) {
                // A point r steps out lies within r pixels of the centre on both axes, so up to `safe` steps
                // it is inside the picture and short of its last column and row (a pixel's four bytes
                // stay within its row).
                const ptrdiff_t* off = offsets + (first - steps->cells.data()) / 2;
                const uint8_t* const sc = src[y_] + 3 * x_;
                const uint8_t* const dc = dst[y_] + 3 * x_;
                while (b > 0 && r <= safe) {
                    b -= weighted(Distance4(sc + off[r - 1], dc + off[r - 1], cc, c_)) * v_;
                    ++r;
                }
                o = first + 2 * (r - 1);
            }
            while (b > 0) {
                const int px = x_ + o[0], py = y_ + o[1];
                if (unsigned(px) >= unsigned(W_) || unsigned(py) >= unsigned(H_)) break;
                b -= weighted(Distance(src[py] + 3 * px, dst[py] + 3 * px, cc, c_)) * v_;
                ++r;
                o += 2;
            }
            RayWalk& w = out[i];
            w.reach = r;
            if (r > 1) {
                const int* last = o - 2;
                w.left = x_ + std::min(first[0], last[0]), w.right = x_ + std::max(first[0], last[0]);
                w.top = y_ + std::min(first[1], last[1]), w.bottom = y_ + std::max(first[1], last[1]);
            }
        }
    }
};

// Where a blend's sweep along a row stands: the pixel, its mask byte, its draw's state, and its offset
// from the centre with the ring it lies in.
struct RowWalk {
    uint8_t* q;
    const uint8_t* m;
    uint32_t sd;
    int dx, n, ring;
    int64_t inner, outer;
};

// Blends `count` pixels of a row on from `walk`; with kGrain the blot's colour at each pixel is
// grained[3 x (shift + 64)], otherwise `grained` is the colour itself.
template <bool kGrain>
inline void blendSpan(RowWalk& walk, int count, const int8_t* shift, const uint8_t* grained, uint8_t cb, uint8_t cg,
                      uint8_t cr, int a, detail::RandomJump col) {
    uint8_t* q = walk.q;
    const uint8_t* m = walk.m;
    uint32_t sd = walk.sd;
    int dx = walk.dx, n = walk.n, ring = walk.ring;
    int64_t inner = walk.inner, outer = walk.outer;
    for (int i = 0; i < count; ++i, q += 3, sd = col.apply(sd), n += 2 * dx + 1, ++dx) {
        if (m[i] == 0 && (!kGrain || q[0] != cb || q[1] != cg || q[2] != cr)) continue;  // left as it is
        const uint8_t* s = kGrain ? grained + 3 * (shift[i] + 64) : grained;
        while (n < inner) {
            --ring;
            outer = inner;
            inner = 36 * int64_t(ring) * ring;
        }
        while (n >= outer) {
            ++ring;
            inner = outer;
            outer = 36 * int64_t(ring + 1) * (ring + 1);
        }
        int w = a + ring + int((uint64_t(5) * sd) >> 32);
        w = std::clamp(w, 0, 90);
        const int q0 = q[0], q1 = q[1], q2 = q[2];
        q[0] = uint8_t((w * q0 + (100 - w) * s[0]) / 100);
        q[1] = uint8_t((w * q1 + (100 - w) * s[1]) / 100);
        q[2] = uint8_t((w * q2 + (100 - w) * s[2]) / 100);
    }
    walk.q = q, walk.m = m + count, walk.sd = sd;
    walk.dx = dx, walk.n = n, walk.ring = ring, walk.inner = inner, walk.outer = outer;
}

// One blot's blend into the destination: w = a + floor(distance) div 6 + the pixel's Random(5) draw,
// clamped to 0..90, between the destination and the blot's colour (grained on boxes large enough)
// where the blot covers the pixel or the pixel already holds that colour.
struct BlotBlend {
    toolkit::WritableRows dst;
    const detail::BlotMask* mask;
    const int8_t* shifts;  // the grain, or null
    int x, y, left, right, top, a;
    Rgb c;
    uint32_t seed0;  // the generator's state before the box's draws
    detail::RandomJump column;  // from one column's draw to the next column's

    void rows(int y0, int y1) const {
        const int x_ = x, y_ = y, left_ = left, right_ = right, top_ = top, a_ = a;
        const uint8_t cb = c.b, cg = c.g, cr = c.r;
        const detail::RandomJump col = column;
        const int8_t* const grain = shifts;
        const int bw = right_ - left_ + 1;
        // The blot's colour grained by each shift -64..64, blue, green, red.
        std::array<uint8_t, 3 * 129> grained;
        for (int g = -64; g <= 64; ++g) {
            grained[size_t(3 * (g + 64))] = toolkit::clampByte(cb + g);
            grained[size_t(3 * (g + 64) + 1)] = toolkit::clampByte(cg + g);
            grained[size_t(3 * (g + 64) + 2)] = toolkit::clampByte(cr + g);
        }
        const uint8_t plain[3] = {cb, cg, cr};
        uint32_t rowSeed = detail::RandomJumpBy(uint64_t(y0 - top_) + 1).apply(seed0);
        for (int yy = y0; yy < y1; ++yy, rowSeed = rowSeed * 134775813u + 1u) {
            const int dy = yy - y_;
            // ring = floor(sqrt(n)) div 6 for n = dx^2 + dy^2, followed along the row: the largest k with
            // 36 k^2 <= n, kept with the bounds of its ring
            RowWalk walk;
            walk.q = dst[yy] + 3 * left_;
            walk.m = mask->row(yy - top_);
            walk.sd = rowSeed;
            walk.dx = left_ - x_;
            walk.n = walk.dx * walk.dx + dy * dy;
            walk.ring = int(std::sqrt(double(walk.n))) / 6;
            walk.inner = 36 * int64_t(walk.ring) * walk.ring;
            walk.outer = 36 * int64_t(walk.ring + 1) * (walk.ring + 1);
            if (!grain) {
                blendSpan<false>(walk, bw, nullptr, plain, cb, cg, cr, a_, col);
                continue;
            }
            // the paper's cells run on from (left + c's red) mod 1023, back to 0 after cell 1022
            const int8_t* shiftRow = grain + size_t(yy % 767) * 1023;
            int cell = (left_ + cr) % 1023;
            for (int done = 0; done < bw;) {
                const int count = std::min(bw - done, 1023 - cell);
                blendSpan<true>(walk, count, shiftRow + cell, grained.data(), cb, cg, cr, a_, col);
                done += count;
                cell = 0;
            }
        }
    }
};

}  // namespace

namespace detail {

Painting9Setup Painting9Numbers(int width, int height, int P1, int P2) {
    Painting9Setup s;
    s.rayCost = (255 - P2) / 20 + 1;
    s.blotSteps = int(std::clamp<int64_t>(int64_t(width) * height / 40000, 1, 100));
    s.iterations = 75 * P1 + 1;
    return s;
}

std::vector<int8_t> WatercolorShifts(int mean) {
    std::vector<int8_t> shifts(size_t(1023) * 767);
    for (int y = 0; y < 767; ++y)
        for (int x = 0; x < 1023; ++x)
            shifts[size_t(y) * 1023 + size_t(x)] = int8_t((mean - toolkit::WatercolorTexture(x, y)) * 64 / 255);
    return shifts;
}

RaySteps MakeRaySteps(const float* cosT, const float* sinT, int rays, int width, int height) {
    RaySteps s;
    s.start.resize(size_t(std::max(rays, 0)));
    for (int i = 0; i < rays; ++i) {
        s.start[size_t(i)] = s.cells.size();
        const double cs = double(cosT[i]), sn = double(sinT[i]);
        for (int r = 1;; ++r) {
            const int dx = int(std::floor(cs * r)), dy = int(std::floor(sn * r));
            s.cells.push_back(dx);
            s.cells.push_back(dy);
            if (std::abs(dx) >= width || std::abs(dy) >= height) break;
        }
    }
    return s;
}

void BlotMask::trace(const std::vector<Point>& pts, Rect box) {
    width_ = std::max(box.width(), 0);
    const int h = std::max(box.height(), 0);
    cells_.assign(size_t(width_) * size_t(h), 0);
    if (width_ == 0 || h == 0) return;
    auto mark = [&](int y, int x0, int x1) {  // x1 excluded
        x0 = std::max(x0, box.left);
        x1 = std::min(x1, box.right);
        if (x0 < x1) std::memset(cells_.data() + size_t(y - box.top) * size_t(width_) + (x0 - box.left), 1, size_t(x1 - x0));
    };

    // Interior: an edge from a to b crosses the rows y with min(a.y, b.y) <= y < max(a.y, b.y) at their
    // centre line y + 0.5; each row's crossings, in edge order, are sorted and taken in pairs.
    const size_t n = pts.size();
    if (n >= 3) {
        rowStart_.assign(size_t(h) + 1, 0);
        auto rowsOf = [&](const Point& a, const Point& b, int& r0, int& r1) {
            r0 = std::max(std::min(a.y, b.y), box.top);
            r1 = std::min(std::max(a.y, b.y), box.bottom);
        };
        for (size_t i = 0; i < n; ++i) {
            const Point& a = pts[i];
            const Point& b = pts[i + 1 == n ? 0 : i + 1];
            if (a.y == b.y) continue;
            int r0, r1;
            rowsOf(a, b, r0, r1);
            for (int y = r0; y < r1; ++y) ++rowStart_[size_t(y - box.top) + 1];
        }
        for (int r = 0; r < h; ++r) rowStart_[size_t(r) + 1] += rowStart_[size_t(r)];
        crossings_.resize(size_t(rowStart_[size_t(h)]));
        rowFill_.assign(rowStart_.begin(), rowStart_.end() - 1);
        for (size_t i = 0; i < n; ++i) {
            const Point& a = pts[i];
            const Point& b = pts[i + 1 == n ? 0 : i + 1];
            if (a.y == b.y) continue;
            int r0, r1;
            rowsOf(a, b, r0, r1);
            for (int y = r0; y < r1; ++y) {
                const double ys = y + 0.5;
                const double x = a.x + (ys - a.y) * double(b.x - a.x) / double(b.y - a.y);
                crossings_[size_t(rowFill_[size_t(y - box.top)]++)] = x;
            }
        }
        for (int r = 0; r < h; ++r) {
            double* xs = crossings_.data() + rowStart_[size_t(r)];
            const int count = rowStart_[size_t(r) + 1] - rowStart_[size_t(r)];
            for (int i = 1; i < count; ++i)
                for (int j = i; j > 0 && xs[j] < xs[j - 1]; --j) std::swap(xs[j], xs[j - 1]);
            // pixels whose centre lies in [xl, xr)
            for (int i = 0; i + 1 < count; i += 2)
                mark(box.top + r, int(std::ceil(xs[i] - 0.5)), int(std::ceil(xs[i + 1] - 0.5)));
        }
    }

    // Outline: each line from the previous point (the last one for the first) to the next, its end left
    // to the line that starts there.
    if (n == 0) return;
    Point from = pts.back();
    for (const Point& to : pts) {
        toolkit::WalkLine(from.x, from.y, to.x, to.y, [&](int x, int y) {
            if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                cells_[size_t(y - box.top) * size_t(width_) + size_t(x - box.left)] = 1;
        });
        from = to;
    }
}

}  // namespace detail

void PaintPainting9(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                    int P5) {
    toolkit::MainState& main = ctx.main;
    const bool preview = ctx.previewMode();
    const int W = Source.width(), H = Source.height();
    toolkit::checkLimits(W, H);
    const detail::Painting9Setup setup = detail::Painting9Numbers(W, H, P1, P2);
    const int v = setup.rayCost;
    ctx.panel.StyleIndex = 27;
    const bool erase = main.EraseBackground;
    FitToSize(Destination, W, H, erase);
    if (erase) Destination.fill(toolkit::kWhite);

    setPreviewPen(ctx, kPreviewPen, 0, 200);
    ctx.panel.PreviewImage.canvasState().brush.color = toolkit::kWhite;
    if (preview) {
        Canvas(ctx.panel.PreviewImage).fillRect(Rect{0, 0, 220, 220});
        ctx.processMessages();
    }

    toolkit::SetRandSeed(1969);
    std::array<float, kRays> cosT{}, sinT{};
    for (int i = 0; i < kRays; ++i) {
        cosT[size_t(i)] = float(std::cos(i * 0.0419));
        sinT[size_t(i)] = float(std::sin(i * 0.0419));
    }

    Bitmap src;
    src.assign(Source);
    src.setPixelFormat(PixelFormat::pf24bit);
    ReportProgress(ctx, 0, 100, 1, 2);
    Bitmap edges(W, H);
    if (P4 > 0 && W > 0 && H > 0) toolkit::DrawSobelStrokes(ctx, src, edges, 50 - P4 / 8, 210, 15);
    ctx.processMessages();
    if (W == 0 || H == 0) {
        ReportProgress(ctx, 101, 100, 2, 2);
        return;
    }

    const int mean = toolkit::WatercolorMean();
    std::vector<Point> polygon(kRays);
    detail::BlotMask mask;
    std::vector<RayWalk> walks(kRays);
    std::vector<int8_t> grainShift;  // filled the first time a blot is grained
    const detail::RaySteps steps = detail::MakeRaySteps(cosT.data(), sinT.data(), kRays, W, H);
    std::vector<ptrdiff_t> stepOffsets;
    if (src.bytesPerLine() == Destination.bytesPerLine()) {
        stepOffsets.resize(steps.cells.size() / 2);
        for (size_t n = 0; n < stepOffsets.size(); ++n)
            stepOffsets[n] = ptrdiff_t(steps.cells[2 * n + 1]) * src.bytesPerLine() + 3 * ptrdiff_t(steps.cells[2 * n]);
    }
    const toolkit::ReadRows srcRows(src);
    toolkit::WritableRows dstRows(Destination);  // taken again after each pump or show: both may share it

    for (int k = 0; k <= 75 * P1; ++k) {
        for (int step = 0; step <= setup.blotSteps; ++step) {
            const int t = RandomInt((105 - P3) * 6) + (105 - P3) * 2;
            int x = 0, y = 0, d = 0;
            Rgb c;
            bool taken = false;
            for (int tries = 0;;) {
                x = RandomInt(W - 1);
                y = RandomInt(H - 1);
                if (k < 12 * P1)
                    for (int extra = 0; extra < 4 && !pureWhite(dstRows[y] + 3 * x); ++extra) {
                        x = RandomInt(W - 1);
                        y = RandomInt(H - 1);
                    }
                c = toolkit::pixel24(srcRows[y], x);
                const uint8_t* dp = dstRows[y] + 3 * x;
                d = l1(dp, c);
                if (pureWhite(dp) && c.r + c.g + c.b < 700) {
                    taken = true;
                    break;
                }
                if (++tries >= 10) break;
                if (d > t) {
                    taken = true;
                    break;
                }
            }

            if (taken) {
                // Rays: each grows until its budget is spent on unlike colours or it leaves the picture.
                // A ray's points move monotonically away from the centre, so its first and last point
                // bound what it covers.
                const int budget = (185000 - 2 * k) / 100;
                const RayFan fan{&steps, srcRows, dstRows, W, H, x, y, c, budget, v, walks.data(),
                                 stepOffsets.empty() ? nullptr : stepOffsets.data()};
                fan.walk(0, kRays);
                int left = x, right = x, top = y, bottom = y;
                int p = 0;
                for (int i = 0; i < kRays; ++i) {
                    const RayWalk& walk = walks[size_t(i)];
                    int r = walk.reach;
                    if (r > 1) {
                        left = std::min(left, walk.left), right = std::max(right, walk.right);
                        top = std::min(top, walk.top), bottom = std::max(bottom, walk.bottom);
                    }
                    if (p > 0) r = (r * 4 + p * 7) / 11;
                    r = r * (100 - RandomInt(6)) / 100;
                    p = r;
                    const double cs = double(cosT[size_t(i)]), sn = double(sinT[size_t(i)]);
                    polygon[size_t(i)] = Point{x + int(std::floor(cs * r)), y + int(std::floor(sn * r))};
                }

                // The blot: the polygon, filled and outlined in c, over the destination, within the box.
                const Rect box{left, top, right + 1, bottom + 1};
                mask.trace(polygon, box);

                // Blend, transparent toward the rim. The Random(5) draws go column by column; the pixels
                // are visited row by row, each with the state its draw would have seen (the generator
                // steps ahead by the box's height from one column to the next).
                const int a = RandomInt(30 - d * 30 / 765) + 5;
                const int bw = right - left + 1, bh = bottom - top + 1;
                const uint32_t seed0 = toolkit::RandSeed;
                toolkit::RandSeed = detail::RandomJumpBy(uint64_t(bw) * uint64_t(bh)).apply(seed0);
                const bool grain = (right - left) + (bottom - top) >= 20;
                if (grain && grainShift.empty()) grainShift = detail::WatercolorShifts(mean);
                const BlotBlend blend{dstRows, &mask,   grain ? grainShift.data() : nullptr,
                                      x,       y,       left,
                                      right,   top,     a,
                                      c,       seed0,   detail::RandomJumpBy(uint64_t(bh))};
                blend.rows(top, bottom + 1);
            }

            if (k % 25 == 0) {
                ReportProgress(ctx, k, 100 * P1, 2, 2);
                ctx.processMessages();
                // The growing painting is shown once in such an iteration (at its last step), not after
                // each of its steps: a full-size copy per step would cost more than the painting.
                if (k % 50 == 0 && step == setup.blotSteps && !main.ManualBrushActive) {
                    if (!preview) {
                        if (main.Busy) ctx.showWork(Destination);
                        ctx.views.refreshResult();
                    } else {
                        toolkit::ShowPreviewProgress(ctx, Destination, -1);
                        setPreviewPen(ctx, toolkit::kBlack, 1, 1);
                    }
                }
                dstRows = toolkit::WritableRows(Destination);
            }
            if (ctx.flags.AbortRequested) {
                ReportProgress(ctx, 101, 100, 2, 2);
                return;
            }
        }
    }

    if (!erase) {
        for (int yy = 0; yy < H; ++yy) {
            uint8_t* q = Destination.scanLine(yy);
            for (int xx = 0; xx < W; ++xx, q += 3) {
                uint16_t hue, lum, sat;
                toolkit::ColorRGBToHLS(Rgb{q[2], q[1], q[0]}, hue, lum, sat);
                if (P5 > 0) {
                    int g = ((240 - sat) * 2 + (lum - 128) / 2) * 255 / ((255 - P5) * 32 + 2);
                    g = std::max(g, 0);
                    lum = uint16_t(std::min(lum + g, 240));
                }
                const Rgb back = toolkit::ColorHLSToRGB(hue, lum, sat);
                q[0] = toolkit::clampByte(back.b + P5 / 5);
                q[1] = toolkit::clampByte(back.g + P5 / 5);
                q[2] = toolkit::clampByte(back.r + P5 / 5);
            }
        }
    }

    for (int yy = 0; yy <= H - 2; ++yy) {
        uint8_t* q = Destination.scanLine(yy);
        const uint8_t* e = edges.scanLine(yy);
        for (int xx = 0; xx <= W - 2; ++xx, q += 3, e += 3) {
            const int ev = (std::max<int>(e[2], 20) + std::max<int>(e[1], 20) + std::max<int>(e[0], 20)) / 3;
            for (int ch = 0; ch < 3; ++ch) q[ch] = uint8_t((q[ch] * (255 - P4) + (q[ch] * ev / 255) * P4) / 255);
        }
    }
    ReportProgress(ctx, 101, 100, 2, 2);
    ctx.views.refreshResult();
}

namespace {

void previewPainting9(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a;
    a.assign(crop);
    Bitmap b(crop.width(), crop.height());
    if (ctx.main.EraseBackground) {
        b.assign(crop);
    } else {
        // While it paints, the preview shows the same part of the current result.
        const toolkit::PanelState& p = ctx.panel;
        Canvas(crop).copyRect(Rect{0, 0, crop.width(), crop.height()}, ctx.main.Image2,
                              Rect{p.CropLeft, p.CropTop, p.CropLeft + crop.width(), p.CropTop + crop.height()});
        Bitmap& img = ctx.panel.PreviewImage;
        Canvas(img).stretchDraw(Rect{0, 0, img.width(), img.height()}, crop);
        ctx.views.refreshPreview();
    }
    if (toolkit::BitmapsEqual(ctx.main.Image1, ctx.main.Image2)) ctx.panel.EraseBkCheckBox = false;
    PaintPainting9(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, b, dst);
}

void retouchPainting9(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    dst.setPixelFormat(PixelFormat::pf24bit);
    dst.setSize(patch.width(), patch.height());
    dst.fill(toolkit::kWhite);
    PaintPainting9(ctx, patch, dst, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessPainting9(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, true});
    toolkit::MainState& main = ctx.main;
    Bitmap copy = SourceCopy(ctx);
    // The canvas holds the current result at the source's size. A result of another size (framed or
    // re-rendered) is resampled rather than laid at (0, 0), so the blots meet the picture they belong to.
    Bitmap canvas = SourceBlank(ctx);
    if (main.Image2.isEmpty()) {
        canvas.assign(copy);
    } else if (main.Image2.width() == canvas.width() && main.Image2.height() == canvas.height()) {
        canvas.assign(main.Image2);
        canvas.setPixelFormat(PixelFormat::pf24bit);
    } else if (!canvas.isEmpty()) {
        Bitmap result;
        result.assign(main.Image2);
        result.setPixelFormat(PixelFormat::pf24bit);
        toolkit::SmoothResize(result, canvas);
    }
    ReportProgress(ctx, 0, 100, 1, 1);
    PaintPainting9(ctx, copy, canvas, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    toolkit::ApplySoftenAndTexture(ctx, canvas, copy);
    main.Image2.assign(copy);
    ReportProgress(ctx, 101, 100, 1, 1);
    EndRun(ctx, host, nullptr);
}

void FillPainting9Rows(StyleRow& row) {
    if (row.index != 27) return;
    row.fullRun = ProcessPainting9;
    row.preview = previewPainting9;
    row.retouch = retouchPainting9;
}

}  // namespace styles
