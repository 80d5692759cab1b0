#include "styles/painting/cartoonify.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "styles/painting/region_growing.h"
#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::ReportProgress;
using toolkit::ParallelFor;
using toolkit::ReadRows;
using toolkit::Rect;
using toolkit::RowGrain;
using toolkit::WritableRows;

namespace {

// The mean of n (2 to 4) byte sums with an exact half rounding down; constant divisors keep the
// division cheap.
inline uint8_t blockMean(int sum, int n) {
    int q, r, half;
    switch (n) {
        case 2: q = sum / 2, r = sum % 2, half = 1; break;
        case 3: q = sum / 3, r = sum % 3, half = 1; break;
        default: q = sum / 4, r = sum % 4, half = 2; break;
    }
    return uint8_t(std::min(q + (r > half ? 1 : 0), 255));
}

inline void mergeBlock(uint8_t* p00, uint8_t* p01, uint8_t* p10, uint8_t* p11) {
    // A block of one colour takes its own mean: nothing changes.
    if (std::memcmp(p00, p01, 3) == 0 && std::memcmp(p00, p10, 3) == 0 && std::memcmp(p00, p11, 3) == 0) return;
    uint8_t* nb[3] = {p01, p10, p11};
    const int T = (p00[0] + p00[1] + p00[2]) / 30 + 15;
    int n = 1;
    int sum[3] = {p00[0], p00[1], p00[2]};
    bool merged[3];
    for (int k = 0; k < 3; ++k) {
        const int d = std::max({2 * std::abs(nb[k][2] - p00[2]), std::abs(nb[k][1] - p00[1]), std::abs(nb[k][0] - p00[0])});
        merged[k] = d < T;
        if (merged[k]) {
            for (int c = 0; c < 3; ++c) sum[c] += nb[k][c];
            ++n;
        }
    }
    if (n == 1) return;
    uint8_t mean[3];
    for (int c = 0; c < 3; ++c) mean[c] = blockMean(sum[c], n);
    for (int c = 0; c < 3; ++c) p00[c] = mean[c];
    for (int k = 0; k < 3; ++k)
        if (merged[k])
            for (int c = 0; c < 3; ++c) nb[k][c] = mean[c];
}

// Maps every byte of a 24-bit picture through a table, rows on the pool.
void mapBytes(Bitmap& b, const uint8_t (&table)[256]) {
    const int W = b.width(), H = b.height();
    const WritableRows rows(b);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = rows[y];
            for (int i = 0; i < 3 * W; ++i) p[i] = table[p[i]];
        }
    });
}

// The in-place 3 x 3 box blur of the edge pass: each window already holds the blurred values above
// it and to its left. Row y takes the blurred row above and the untouched row below; their column
// sums are independent, and only the left neighbour in the row itself is a running value.
void blurInPlace(Bitmap& b) {
    const int W = b.width(), H = b.height();
    if (W < 3 || H < 3) return;
    const WritableRows rows(b);
    std::vector<int> outer(size_t(3) * size_t(W));
    for (int y = 1; y <= H - 2; ++y) {
        const uint8_t* up = rows[y - 1];
        uint8_t* m = rows[y];
        const uint8_t* down = rows[y + 1];
        for (int i = 0; i < 3 * W; ++i) outer[size_t(i)] = up[i] + down[i];
        const int* o = outer.data();
        int left[3] = {m[0], m[1], m[2]};
        for (int x = 1; x <= W - 2; ++x) {
            uint8_t* q = m + 3 * x;
            const int* v = o + 3 * x;
            for (int c = 0; c < 3; ++c) {
                const int sum = v[c - 3] + v[c] + v[c + 3] + left[c] + q[c] + q[c + 3];
                left[c] = sum / 9;
                q[c] = uint8_t(left[c]);
            }
        }
    }
}

}  // namespace

void MergeCartoonBlock(uint8_t* p00, uint8_t* p01, uint8_t* p10, uint8_t* p11) { mergeBlock(p00, p01, p10, p11); }

void PaintCartoonify(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination) {
    toolkit::MainState& main = ctx.main;
    auto hidden = [&] { return !ctx.panel.Visible; };
    auto showing = [&] { return main.Busy && hidden() && !main.ManualBrushActive; };
    auto progress = [&](int current, int total, int pass, int passes) {
        if (hidden()) ReportProgress(ctx, current, total, pass, passes);
    };

    Bitmap source24;
    const Bitmap& src = toolkit::As24bit(Source, source24);
    const int W = src.width(), H = src.height();
    toolkit::checkLimits(W, H);

    Bitmap mark(W, H);
    if (showing() && ctx.views.showsWork()) {
        Canvas(main.Image2).fillRect(Rect{0, 0, main.Image2.width(), main.Image2.height()});
        ctx.views.refreshResult();
    }
    Destination.setPixelFormat(PixelFormat::pf24bit);
    Destination.canvasState().pen.color = toolkit::kWhite;
    Destination.setBrushColor(toolkit::kWhite);
    // A new size comes filled with the brush's white; a picture of the right size is whitened in place,
    // which spares a fresh buffer. The new mark picture is white already.
    if (Destination.width() == W && Destination.height() == H)
        Destination.fill(toolkit::kWhite);
    else
        Destination.setSize(W, H);
    if (Destination.isEmpty()) return;
    progress(0, 85, 1, 3);

    // Pass 1: regions in their plain mean colour.
    RegionGrowingMode mode;
    mode.cartoon = true;
    if (!GrowAndPaintRegions(ctx, src, Destination, mark, mode)) return;
    progress(100, 100, 1, 3);

    uint8_t table[256];
    for (int c = 0; c < 256; ++c) table[c] = uint8_t(PosteriseCartoon(c));
    mapBytes(Destination, table);
    progress(0, 35, 2, 3);
    if (ctx.flags.AbortRequested) return;

    // Pass 2: 36 sweeps of block merging, the grid moving by a pixel each sweep. The blocks of one
    // sweep do not overlap, so their rows run on the pool; the sweeps run in order.
    const WritableRows d(Destination);
    const int blockRows = (H >> 1) - 1, blockColumns = (W >> 1) - 1;
    for (int L = 0; L <= 35; ++L) {
        progress(L, 35, 2, 3);
        ctx.processMessages();
        const int o = L % 2;
        if (blockRows > 0 && blockColumns > 0)
            ParallelFor(0, blockRows, RowGrain(blockRows, 2 * W, 4), [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    uint8_t* r0 = d[2 * y + o] + 3 * o;
                    uint8_t* r1 = d[2 * y + o + 1] + 3 * o;
                    for (int x = 0; x < blockColumns; ++x, r0 += 6, r1 += 6) mergeBlock(r0, r0 + 3, r1, r1 + 3);
                }
            });
        if (ctx.flags.AbortRequested) {
            progress(101, 100, 3, 3);
            return;
        }
    }
    progress(100, 100, 2, 3);

    const int s = (ctx.P(3) - 50) * 2;
    for (int c = 0; c < 256; ++c) table[c] = toolkit::clampByte(s > 0 ? c + ((255 - c) * s) / 100 : c + (s * c) / 100);
    mapBytes(Destination, table);

    // Pass 3: darken where a blurred copy of the source has edges.
    Canvas(mark).draw(0, 0, src);
    blurInPlace(mark);
    const ReadRows b(mark);
    progress(0, W, 3, 3);
    if (ctx.flags.AbortRequested) {
        progress(101, 100, 3, 3);
        return;
    }
    // Columns go in batches: the progress (and a stop it may raise) is reported column by column
    // first, then the batch's columns up to the one that saw the stop are darkened, rows on the pool.
    constexpr int kBatch = 512;
    for (int x0 = 1; x0 <= W - 2; x0 += kBatch) {
        const int last = std::min(W - 2, x0 + kBatch - 1);
        int x1 = last;
        for (int x = x0; x <= last; ++x) {
            if (hidden()) {
                ReportProgress(ctx, x, W, 3, 3);
                ctx.processMessages();
            }
            if (ctx.flags.AbortRequested) {
                x1 = x;
                break;
            }
        }
        const int threshold = 255 - ctx.P(4);
        ParallelFor(1, H - 1, RowGrain(H - 2, x1 - x0 + 1, 64), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* up = b[y - 1];
                const uint8_t* mid = b[y];
                const uint8_t* down = b[y + 1];
                uint8_t* p = d[y];
                for (int x = x0; x <= x1; ++x) {
                    const int i = 3 * x;
                    int e = 0;
                    for (int c = 0; c < 3; ++c)
                        e += std::abs(up[i + c] - down[i + c]) + std::abs(mid[i - 3 + c] - mid[i + 3 + c]);
                    const int E = std::min(255, e / 3);
                    if (E <= threshold) continue;
                    for (int c = 0; c < 3; ++c) p[i + c] = toolkit::clampByte(p[i + c] + 1 - 2 * E);
                }
            }
        });
        if (x1 / 25 != (x0 - 1) / 25) ctx.showWork(Destination);
        if (ctx.flags.AbortRequested) {
            progress(101, 100, 3, 3);
            return;
        }
    }
    ctx.showWork(Destination);

    // What is still exactly white takes the source colour, capped at 254.
    const ReadRows q(src);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = d[y];
            const uint8_t* from = q[y];
            for (int i = 0; i < 3 * W; i += 3)
                if (p[i] == 255 && p[i + 1] == 255 && p[i + 2] == 255)
                    for (int c = 0; c < 3; ++c) p[i + c] = std::min<uint8_t>(from[i + c], 254);
        }
    });

    if (ctx.flags.AbortRequested) {
        progress(101, 100, 3, 3);
        return;
    }
    toolkit::LocalContrastTiles(ctx, Destination, 50);
    if (!ctx.flags.AbortRequested) toolkit::AdjustSaturation(ctx, Destination, ((ctx.P(5) - 127) * 100) / 127);
    if (ctx.flags.AbortRequested) {
        progress(101, 100, 3, 3);
        return;
    }
    progress(101, 100, 3, 3);
    ctx.showWork(Destination);
    ctx.views.setCursor(toolkit::CursorShape::Default);
    main.Busy = false;
}

namespace {

void previewCartoonify(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    ctx.main.Busy = true;
    PaintCartoonify(ctx, crop, dst);
    toolkit::ApplySoftenAndTexture(ctx, dst, dst);
    ctx.main.Busy = false;
}

void retouchCartoonify(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    PaintCartoonify(ctx, patch, dst);
    Canvas(patch).draw(0, 0, dst);
    toolkit::ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void ProcessCartoonify(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    PaintCartoonify(ctx, copy, blank);
    EndRun(ctx, host, &blank);
}

void FillCartoonifyRows(StyleRow& row) {
    if (row.index != 17) return;
    row.fullRun = ProcessCartoonify;
    row.preview = previewCartoonify;
    row.retouch = retouchCartoonify;
}

}  // namespace styles
