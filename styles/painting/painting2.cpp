#include "styles/painting/painting2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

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
};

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
    return b;
}

// One stamp row: each byte mixes the canvas with the tint by the brush's alpha, then blends the mix in at
// opacity o. A clear brush byte (alpha 0) mixes to the canvas itself and so leaves it as it was.
void stampRow(uint8_t* __restrict row, const uint8_t* __restrict alpha, const uint8_t* __restrict tint, int n,
              uint32_t o) {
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

// Lays the brush with its top-left corner at (px, py), clipped to the canvas and to its rows
// y0..y1-1, at opacity o (0..255). `base` is the canvas's first row, rows `stride` bytes apart.
void stamp(uint8_t* base, qsizetype stride, int W, const Brush& b, int px, int py, int o, int y0, int y1) {
    const int by0 = std::max(0, y0 - py), by1 = std::min(b.h, y1 - py);
    const int bx0 = std::max(0, -px), bx1 = std::min(b.w, W - px);
    if (by0 >= by1 || bx0 >= bx1) return;
    o = std::clamp(o, 0, 255);
    for (int by = by0; by < by1; ++by) {
        const size_t first = (size_t(by) * b.w + bx0) * 3;
        stampRow(base + (py + by) * stride + 3 * (px + bx0), b.alpha.data() + first, b.colour.data() + first,
                 3 * (bx1 - bx0), uint32_t(o));
    }
}

// Stamps of at least this many brush pixels in all are laid by bands of rows on the pool.
constexpr int64_t kPoolStampPixels = 1 << 19;

// Drags the brush from (x0, y0) for L + 1 steps, bending by the curvature; curvature changes when the
// step's draw exceeds `limit`. The places come first, with their draws in order; then the stamps are
// laid in order, by bands of rows when there are many: each pixel sees them in the same order.
void strokePath(Bitmap& canvas, const Brush& b, int x0, int y0, float theta, float kappa, int64_t L, int limit,
                double e, int o) {
    thread_local std::vector<std::pair<int, int>> kept;
    std::vector<std::pair<int, int>>& places = kept;  // the bands read this thread's list
    places.clear();
    int minY = INT32_MAX, maxY = INT32_MIN;
    for (int64_t l = 0; l <= L; ++l) {
        const int px = x0 + int(toolkit::Floor(double(l) * std::cos(double(theta))));
        const int py = y0 + int(toolkit::Floor(double(l) * std::sin(double(theta))));
        if (RandomInt(100) > limit) kappa = float(double(kappa) + RandomFloat() * 2.0 * e - e);
        theta = float(double(theta) + double(kappa));
        places.emplace_back(px, py);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    const int W = canvas.width(), H = canvas.height();
    if (W == 0 || H == 0) return;
    uint8_t* base = canvas.scanLine(0);
    const qsizetype stride = canvas.bytesPerLine();
    const int first = std::max(minY, 0), last = std::min(maxY + b.h, H);
    if (first >= last) return;
    auto lay = [&](int ya, int yb) {
        for (const auto& [px, py] : places) stamp(base, stride, W, b, px, py, o, ya, yb);
    };
    if (int64_t(places.size()) * b.w * b.h < kPoolStampPixels)
        lay(first, last);
    else
        toolkit::ParallelFor(first, last, 16, lay);
}

// Sum of |a - s| over the three channels, columns left..right and rows top..bottom both inclusive.
int64_t boxError(const Bitmap& a, const Bitmap& s, int left, int top, int right, int bottom) {
    int64_t sum = 0;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* p = a.scanLine(y) + 3 * left;
        const uint8_t* q = s.scanLine(y) + 3 * left;
        const int n = 3 * (right - left + 1);
        int rowSum = 0;
        for (int i = 0; i < n; ++i) rowSum += std::abs(int(p[i]) - int(q[i]));
        sum += rowSum;
    }
    return sum;
}

// Copies columns left..right-1 and rows top..bottom-1 of `from` onto `to`.
void copyBox(const Bitmap& from, Bitmap& to, int left, int top, int right, int bottom) {
    if (right <= left) return;
    for (int y = top; y < bottom; ++y)
        std::memcpy(to.scanLine(y) + 3 * left, from.scanLine(y) + 3 * left, size_t(right - left) * 3);
}

}  // namespace

namespace detail {

std::vector<OrientationEntry> OrientationField(const Bitmap& source) {
    const int W = source.width(), H = source.height();
    std::vector<OrientationEntry> field(size_t(W) * size_t(H));
    for (int y = 1; y <= H - 2; ++y) {
        const uint8_t* up = source.scanLine(y - 1);
        const uint8_t* mid = source.scanLine(y);
        const uint8_t* dn = source.scanLine(y + 1);
        for (int x = 1; x <= W - 2; ++x) {
            int GY = INT32_MIN, GX = INT32_MIN;
            for (int c = 2; c >= 0; --c) {  // red, green, blue
                const int l = 3 * (x - 1) + c, m = 3 * x + c, r = 3 * (x + 1) + c;
                const int gy = 3 * up[l] + 10 * up[m] + 3 * up[r] - 3 * dn[l] - 10 * dn[m] - 3 * dn[r];
                const int gx = 3 * up[l] + 10 * mid[l] + 3 * dn[l] - 3 * up[r] - 10 * mid[r] - 3 * dn[r];
                GY = std::max(GY, gy);
                GX = std::max(GX, gx);
            }
            OrientationEntry& e = field[size_t(y) * W + x];
            e.Magnitude = (std::abs(GX) + std::abs(GY)) / 32;
            if (e.Magnitude >= 1)
                e.Angle = float(std::atan2(double(float(GY)), double(float(GX))) + 1.5707);
            else
                e.Angle = float(double(Random(628)) / 1000.0);
        }
    }
    return field;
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
    Destination.fill(toolkit::kWhite);
    if (W == 0 || H == 0) {
        if (!preview) ReportProgress(ctx, 101, 100, 1, 1);
        return;
    }
    Bitmap src;
    src.assign(Source);
    src.setPixelFormat(PixelFormat::pf24bit);

    const std::vector<detail::OrientationEntry> field = detail::OrientationField(src);
    auto stopped = [&] {
        ReportProgress(ctx, 101, 100, 1, 1);
    };

    // First pass: the underpainting, one stroke per cell of the half canvas. The brush keeps its tint
    // into the second pass (brush pixels a stroke there does not tint keep these colours).
    Brush brush = loadBrush(ctx, "PaintBrushSim", 80, 80);
    {
        const int hw = W / 2, hh = H / 2;
        Bitmap half(hw, hh);
        for (int j = 0; j <= hh / kCell; ++j) {
            if (!preview && j % 4 == 0) {
                if (j % 8 == 0 && main.Busy && !main.ManualBrushActive) {
                    Canvas(main.Image2).stretchDraw(Rect{0, 0, W, H}, half);
                    ctx.views.refreshResult();
                }
                ctx.processMessages();
            }
            for (int k = 0; k <= hw / kCell; ++k) {
                if (ctx.flags.AbortRequested) return stopped();
                const int cellX = kCell * k, cellY = kCell * j;
                const int cx = cellX + brush.w / 2, cy = cellY + brush.h / 2;
                if (cx <= hw - 1 && cy <= hh - 1) {
                    const uint8_t* s = src.scanLine(2 * cy) + 3 * (2 * cx);
                    for (int by = 0; by < brush.h; ++by)
                        for (int bx = 0; bx < brush.w; ++bx) {
                            const int jitter = Random(uint32_t(bx + by)) % 3 != 0 ? 15 : -RandomInt(10);
                            uint8_t* t = brush.colour.data() + (size_t(by) * brush.w + bx) * 3;
                            for (int c = 0; c < 3; ++c) t[c] = toolkit::clampByte(s[c] + jitter);
                        }
                }
                float theta;
                if (1 < cx && cx < hw - 1 && 1 < cy && cy < hh - 1)
                    theta = field[size_t(2 * cy) * W + size_t(2 * cx)].Angle;
                else
                    theta = float(RandomFloat() * 6.28);
                const float kappa = float(RandomFloat() * 0.005 - 0.0025);
                const int o = RandomInt(P5 / 10) + 15;
                const int L1 = RandomInt((hw + hh) / 128);
                const int L2 = RandomInt(20);
                strokePath(half, brush, cellX, cellY, theta, kappa, int64_t(L1) + L2 + 10, 74, 0.0015, o);
                ctx.processMessages();
            }
        }
        Canvas(Destination).stretchDraw(Rect{0, 0, W, H}, half);
        if (!preview) {
            ctx.showWork(Destination);
            ctx.processMessages();
        }
    }

    // Second pass: 501 cycles of random strokes on the full-size canvas.
    Bitmap work;
    work.assign(Destination);
    int64_t multiplier = 1;
    bool trial = false;
    for (int n = 0; n <= kCycles; ++n) {
        const int64_t count = (int64_t(density) * W * H) / 40000 * multiplier;
        for (int64_t s = 0; s <= count; ++s) {
            if (s % 25 == 0) ctx.processMessages();
            if (s == 0) {
                if (n == 15) trial = true;
                if (n == 50) brush = loadBrush(ctx, "PaintBrushSim2", 54, 56);
                if (n == 400) {
                    multiplier = 8;
                    brush = loadBrush(ctx, "PaintBrushSim3", 38, 39);
                }
            }
            const int bw = brush.w, bh = brush.h;
            const int x0 = RandomInt(W - 1) - bw / 2;
            const int y0 = RandomInt(H - 1) - bh / 2;
            const int xc = x0 + bw / 2, yc = y0 + bh / 2;
            bool painted = false;
            do {
                if (RandomInt(290) < skip) break;
                const detail::OrientationEntry& f = field[size_t(yc) * W + xc];
                if (n > 50 && int64_t(f.Magnitude) < int64_t(Random(uint32_t(n / 4)))) break;
                const float theta = f.Angle;
                const int mode = RandomInt(100) < 70 ? -50 : 100;
                const int flat = P3 / 5 + 80;
                const uint8_t* centre = src.scanLine(yc) + 3 * xc;
                for (int by = 0; by < bh; ++by) {
                    const int ty = y0 + by;
                    if (ty < 0 || ty >= H) continue;
                    const uint8_t* srow = src.scanLine(ty);
                    for (int bx = 0; bx < bw; ++bx) {
                        const int tx = x0 + bx;
                        if (tx < 0 || tx >= W) continue;
                        const int jitter = Random(uint32_t(bx + by)) % 3 != 0 ? 25 : -RandomInt(20);
                        const uint8_t* from = RandomInt(150) + mode < flat ? centre : srow + 3 * tx;
                        uint8_t* t = brush.colour.data() + (size_t(by) * bw + bx) * 3;
                        for (int c = 0; c < 3; ++c) t[c] = toolkit::clampByte(from[c] + jitter);
                    }
                }
                const float kappa = float(RandomFloat() * 0.009 - 0.0045);
                int64_t L = int64_t(f.Magnitude) * 2 / D + std::min<int64_t>(Random(uint32_t((kCycles - n) / D)), 150);
                if (L < 10) L = 10;
                int left = 0, top = 0, right = 0, bottom = 0;
                int64_t before = 0;
                if (trial) {
                    const int ex = x0 + int(toolkit::Floor(double(L) * std::cos(double(theta))));
                    const int ey = y0 + int(toolkit::Floor(double(L) * std::sin(double(theta))));
                    left = std::clamp(std::min(x0, ex) - bw - margin, 0, W - 1);
                    right = std::clamp(std::max(x0, ex) + bw + margin, 0, W - 1);
                    top = std::clamp(std::min(y0, ey) - bh - margin, 0, H - 1);
                    bottom = std::clamp(std::max(y0, ey) + bh + margin, 0, H - 1);
                    copyBox(Destination, work, left, top, right, bottom);
                    before = boxError(Destination, src, left, top, right, bottom);
                }
                const int o = RandomInt(P5 / 4 + n / 30) + P5 / 25;
                if (trial) {
                    strokePath(work, brush, x0, y0, theta, kappa, L, 80, 0.0015, o);
                    const int64_t after = boxError(work, src, left, top, right, bottom);
                    if (double(before) > double(after) * double(ratio))
                        copyBox(work, Destination, left, top, right, bottom);
                } else {
                    strokePath(Destination, brush, x0, y0, theta, kappa, L, 85, 0.001, o);
                }
                painted = true;
            } while (false);
            if (painted && ctx.flags.AbortRequested) return stopped();
            if (s == 0 && (n < 5 || n % 5 == 0)) {
                if (preview) {
                    if (n % 10 == 0) toolkit::ShowPreviewProgress(ctx, Destination, -1);
                } else {
                    if (n < 5 || n % 10 == 0) ctx.showWork(Destination);
                    ReportProgress(ctx, n, kCycles, 1, 1);
                }
                ctx.processMessages();
            }
        }
    }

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

}  // namespace styles
