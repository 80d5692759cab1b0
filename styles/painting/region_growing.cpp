#include "styles/painting/region_growing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::Random;
using toolkit::ReportProgress;
using toolkit::Rect;
using toolkit::Rgb;
using toolkit::TextureTable;

namespace {

// The connected region of the current seed, after the flood fill.
constexpr Rgb kMarkColour{255, 127, 0};

inline bool isWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
inline bool isMark(const uint8_t* p) { return p[0] == kMarkColour.b && p[1] == kMarkColour.g && p[2] == kMarkColour.r; }

inline uint8_t clamp254(int v) { return uint8_t(v < 0 ? 0 : (v > 254 ? 254 : v)); }

// v + ((M - T) x 2 x P5) div 255: the paper grain of a colour value at one texture cell.
inline int grain(int v, int mean, int cell, int strength) { return v + ((mean - cell) * 2 * strength) / 255; }

std::vector<uint8_t*> rowTable(Bitmap& b) {
    std::vector<uint8_t*> rows(size_t(b.height()));
    for (int y = 0; y < b.height(); ++y) rows[size_t(y)] = b.scanLine(y);
    return rows;
}

std::vector<const uint8_t*> rowTable(const Bitmap& b) {
    std::vector<const uint8_t*> rows(size_t(b.height()));
    for (int y = 0; y < b.height(); ++y) rows[size_t(y)] = b.scanLine(y);
    return rows;
}

}  // namespace

void CopyPictureRect(Bitmap& dst, const Bitmap& src, int w, int h) {
    const int x1 = std::min({w, dst.width(), src.width()});
    const int y1 = std::min({h, dst.height(), src.height()});
    if (x1 <= 0 || dst.bytesPerPixel() != 3 || src.bytesPerPixel() != 3) return;
    for (int y = 0; y < y1; ++y) std::memcpy(dst.scanLine(y), src.scanLine(y), size_t(3) * x1);
}

bool GrowAndPaintRegions(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, Bitmap& Mark,
                         const RegionGrowingMode& mode) {
    const int W = Destination.width(), H = Destination.height();
    const std::vector<const uint8_t*> src = rowTable(Source);
    const std::vector<uint8_t*> dst = rowTable(Destination);
    const std::vector<uint8_t*> mark = rowTable(Mark);
    const bool cartoon = mode.cartoon;
    const TextureTable* tex = mode.texture;
    const int texMean = tex ? tex->mean() : 0;
    const int strength = mode.grainStrength;
    // Pictures of fewer than 140 (or 100) pixels would divide by zero here; they count by single pixels.
    const int coverageDivisor = std::max(1, W * H / 140);
    const int percentDivisor = std::max(1, W * H / 100);
    const int64_t lastSeed = int64_t(W + H) * 100;
    int K = 0;

    for (int64_t L = 0; L <= lastSeed; ++L) {
        int X = 0, Y = 0;
        bool seeded = false;
        for (int t = 0; t < 151 && !seeded; ++t) {
            X = int(Random(uint32_t(W - 1)));
            Y = int(Random(uint32_t(H - 1)));
            const uint8_t* s = src[size_t(Y)] + 3 * X;
            seeded = isWhite(dst[size_t(Y)] + 3 * X) && (s[0] < 250 || s[1] < 250 || s[2] < 250);
        }
        if (!seeded) break;
        if (K / coverageDivisor > (ctx.P(1) >> 1)) break;
        const uint8_t* sp = src[size_t(Y)] + 3 * X;
        const int Sb = sp[0], Sg = sp[1], Sr = sp[2];

        // Ring growth.
        const int R = std::max({X, W - X, Y, H - Y});
        const int P2 = ctx.P(2);
        const int64_t seeds = L * (P2 + 1);
        const int growth = int(ctx.main.Busy ? seeds >> 9 : seeds >> 5);
        int N = 1;
        for (; N <= R; ++N) {
            const int64_t tol = std::max(P2 - N, P2 >> 3) + 1 + int64_t(growth);
            int run = 0, longest = 0, sum = 0;
            auto visit = [&](int x, int y) {
                uint8_t* d = dst[size_t(y)] + 3 * x;
                if (!isWhite(d)) return;
                const uint8_t* s = src[size_t(y)] + 3 * x;
                const int diff = std::abs(s[2] - Sr) + std::abs(s[1] - Sg) + std::abs(s[0] - Sb);
                if (diff < tol) {
                    uint8_t* m = mark[size_t(y)] + 3 * x;
                    m[0] = uint8_t(Sb);
                    m[1] = uint8_t(Sg);
                    m[2] = uint8_t(Sr);
                    longest = std::max(longest, ++run);
                } else {
                    run = 0;
                }
            };
            auto side = [&] {
                sum += longest;
                run = longest = 0;
            };
            // Pixels outside the picture are skipped without touching the run, so the sides clip.
            const int xa = std::max(X - N, 0), xb = std::min(X + N, W - 1);
            const int ya = std::max(Y - N, 0), yb = std::min(Y + N, H - 1);
            if (Y - N >= 0)
                for (int x = xa; x <= xb; ++x) visit(x, Y - N);
            side();
            if (Y + N <= H - 1)
                for (int x = xa; x <= xb; ++x) visit(x, Y + N);
            side();
            if (X - N >= 0)
                for (int y = ya; y <= yb; ++y) visit(X - N, y);
            side();
            if (X + N <= W - 1)
                for (int y = ya; y <= yb; ++y) visit(X + N, y);
            side();
            if ((N < 20 && sum < 4) || (N >= 20 && sum < 11)) break;
        }

        if (!ctx.panel.Visible) ctx.processMessages();
        if (ctx.flags.AbortRequested) return false;

        if (N >= 4) {
            uint8_t* seedMark = mark[size_t(Y)] + 3 * X;
            seedMark[0] = uint8_t(Sb);
            seedMark[1] = uint8_t(Sg);
            seedMark[2] = uint8_t(Sr);
            Canvas marks(Mark);
            marks.brush().color = kMarkColour;
            marks.floodFill(X, Y, Rgb{uint8_t(Sr), uint8_t(Sg), uint8_t(Sb)}, toolkit::FloodFillStyle::Surface);

            const int x0 = std::max(X - N, 0), x1 = std::min(W - 1, X + N);
            const int y0 = std::max(Y - N, 0), y1 = std::min(H - 1, Y + N);
            int64_t sumR = 0, sumG = 0, sumB = 0, count = 1;
            int left = W, right = 1, top = H, bottom = 1;
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y) {
                    if (!isMark(mark[size_t(y)] + 3 * x)) continue;
                    const uint8_t* s = src[size_t(y)] + 3 * x;
                    sumR += s[2];
                    sumG += s[1];
                    sumB += s[0];
                    ++count;
                    if (x < left)
                        left = x;
                    else if (x > right)
                        right = x;
                    if (y < top)
                        top = y;
                    else if (y > bottom)
                        bottom = y;
                }
            int mr = int(sumR / count), mg = int(sumG / count), mb = int(sumB / count);
            if (tex) {
                const int j = int(Random(24)) - 8;
                mr = toolkit::clampByte(mr + j);
                mg = toolkit::clampByte(mg + j);
                mb = toolkit::clampByte(mb + j);
            }
            auto paint = [&](int x, int y) {
                uint8_t* d = dst[size_t(y)] + 3 * x;
                if (tex) {
                    const int cell = (*tex)((X + mr + x) % 1023, (Y + mr + y) % 767);
                    d[0] = clamp254(grain(mb, texMean, cell, strength));
                    d[1] = clamp254(grain(mg, texMean, cell, strength));
                    d[2] = clamp254(grain(mr, texMean, cell, strength));
                } else {
                    d[0] = clamp254(mb);
                    d[1] = clamp254(mg);
                    d[2] = clamp254(mr);
                }
            };
            for (int x = left; x <= right; ++x)
                for (int y = top; y <= bottom; ++y)
                    if (isMark(mark[size_t(y)] + 3 * x)) {
                        paint(x, y);
                        ++K;
                    }
            if (cartoon && ctx.flags.AbortRequested) return false;

            // Dilation: white mark pixels mostly surrounded by the region join its colour.
            for (int x = left + 2; x <= right - 2; ++x)
                for (int y = top + 2; y <= bottom - 2; ++y) {
                    if (!isWhite(mark[size_t(y)] + 3 * x)) continue;
                    int around = 0;
                    for (int u = x - 2; u <= x + 2; ++u)
                        for (int v = y - 2; v <= y + 2; ++v)
                            if (mark[size_t(v)][3 * u + 1] == 127) ++around;
                    if (around >= 8) paint(x, y);
                }

            marks.brush().color = toolkit::kWhite;
            marks.fillRect(Rect{X - N - 1, Y - N - 1, X + N + 1, Y + N + 1});
        }

        const bool hidden = !ctx.panel.Visible;
        if (L % 150 == 0 && ctx.main.Busy && !ctx.main.ManualBrushActive && (!cartoon || hidden)) {
            CopyPictureRect(ctx.main.Image2, Destination, W, H);
            ctx.views.refreshResult();
        }
        if (L % 33 == 0) {
            if (!cartoon)
                ReportProgress(ctx, K / percentDivisor, 85, 1, 1);
            else if (hidden)
                ReportProgress(ctx, K / percentDivisor, 85, 1, 3);
        }
    }
    return true;
}

void PaintByRegionGrowing(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, const QString& Kind) {
    const int P5 = ctx.P(5);
    const bool watercolor = Kind == QStringLiteral("Watercolor");
    const TextureTable& tex = watercolor ? toolkit::WatercolorTexture : toolkit::ImpastoTexture;
    const int texMean = tex.mean();

    Bitmap source24;
    const Bitmap& src = toolkit::As24bit(Source, source24);
    const int W = src.width(), H = src.height();
    toolkit::checkLimits(W, H);

    Bitmap mark(W, H);
    if (ctx.main.Busy && !ctx.main.ManualBrushActive) {
        Canvas(ctx.main.Image2).fillRect(Rect{0, 0, ctx.main.Image2.width(), ctx.main.Image2.height()});
        ctx.views.refreshResult();
    }
    Destination.setPixelFormat(PixelFormat::pf24bit);
    Destination.canvasState().pen.color = toolkit::kWhite;
    Destination.setBrushColor(toolkit::kWhite);
    Destination.setSize(W, H);
    Destination.fill(toolkit::kWhite);
    if (Destination.isEmpty()) return;
    mark.fill(toolkit::kWhite);
    ReportProgress(ctx, 0, 85, 1, 1);

    RegionGrowingMode mode;
    mode.texture = &tex;
    mode.grainStrength = P5;
    if (!GrowAndPaintRegions(ctx, src, Destination, mark, mode)) return;

    const std::vector<const uint8_t*> s = rowTable(src);
    const std::vector<uint8_t*> d = rowTable(Destination);

    // What the regions left white takes the source colour with grain.
    for (int x = 0; x < W; ++x) {
        const int tx = x % 1023;
        for (int y = 0; y < H; ++y) {
            uint8_t* p = d[size_t(y)] + 3 * x;
            if (!isWhite(p)) continue;
            const uint8_t* q = s[size_t(y)] + 3 * x;
            const int cell = tex(tx, y % 767);
            for (int c = 0; c < 3; ++c) p[c] = clamp254(grain(q[c], texMean, cell, P5));
        }
    }
    ReportProgress(ctx, 85, 85, 1, 1);

    // Lightening: one draw per pixel, columns outer, for both kinds.
    const int shift = 127 - ctx.P(4);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            uint8_t* p = d[size_t(y)] + 3 * x;
            int v = watercolor ? (p[0] + p[1] + p[2]) >> 5 : 0;
            v += int(Random(uint32_t(v >> 2)));
            for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] + v - shift);
        }

    // Darkening along the source's edges; the last column and row are left alone.
    for (int x = 0; x < W - 1; ++x)
        for (int y = 0; y < H - 1; ++y) {
            const uint8_t* a = s[size_t(y)] + 3 * x;
            const uint8_t* right = a + 3;
            const uint8_t* below = s[size_t(y + 1)] + 3 * x;
            int e = 0;
            for (int c = 0; c < 3; ++c) e += std::abs(a[c] - right[c]) + std::abs(a[c] - below[c]);
            e /= 4;
            const int lum = (a[0] + a[1] + a[2]) / 3;
            const int dark = std::min(65, e * (356 - lum) / 256);
            if (dark < 5) continue;
            uint8_t* p = d[size_t(y)] + 3 * x;
            for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] - dark);
        }

    toolkit::AdjustSaturation(ctx, Destination, (ctx.P(3) - 50) * 2);
    if (ctx.main.Busy && !ctx.main.ManualBrushActive) {
        Canvas(ctx.main.Image2).draw(0, 0, Destination);
        ctx.views.refreshResult();
    }
    ctx.views.setCursor(toolkit::CursorShape::Default);
    ctx.main.Busy = false;
}

namespace {

QString kindOf(int style) { return style == 8 ? QStringLiteral("Watercolor") : QStringLiteral("Impasto"); }

template <int Style>
void previewRegionGrowing(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    PaintByRegionGrowing(ctx, crop, dst, kindOf(Style));
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
}

template <int Style>
void retouchRegionGrowing(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintByRegionGrowing(ctx, patch, dst, kindOf(Style));
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessRegionGrowing(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    ctx.main.Busy = true;
    PaintByRegionGrowing(ctx, copy, blank, kindOf(ctx.panel.StyleIndex));
    EndRun(ctx, host, &blank);
}

void FillRegionGrowingRows(StyleRow& row) {
    if (row.index != 8 && row.index != 9) return;
    row.fullRun = ProcessRegionGrowing;
    row.preview = row.index == 8 ? previewRegionGrowing<8> : previewRegionGrowing<9>;
    row.retouch = row.index == 8 ? retouchRegionGrowing<8> : retouchRegionGrowing<9>;
}

}  // namespace styles
