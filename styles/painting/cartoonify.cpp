#include "styles/painting/cartoonify.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "styles/painting/region_growing.h"
#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/texture.h"

namespace styles {

using toolkit::Canvas;
using toolkit::PixelFormat;
using toolkit::ReportProgress;
using toolkit::Rect;

namespace {

std::vector<uint8_t*> rowTable(Bitmap& b) {
    std::vector<uint8_t*> rows(size_t(b.height()));
    for (int y = 0; y < b.height(); ++y) rows[size_t(y)] = b.scanLine(y);
    return rows;
}

}  // namespace

void MergeCartoonBlock(uint8_t* p00, uint8_t* p01, uint8_t* p10, uint8_t* p11) {
    uint8_t* nb[3] = {p01, p10, p11};
    int d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = std::max({2 * std::abs(nb[k][2] - p00[2]), std::abs(nb[k][1] - p00[1]), std::abs(nb[k][0] - p00[0])});
    const int T = (p00[0] + p00[1] + p00[2]) / 30 + 15;
    int n = 1;
    int sum[3] = {p00[0], p00[1], p00[2]};
    bool merged[3] = {false, false, false};
    for (int k = 0; k < 3; ++k)
        if (d[k] < T) {
            for (int c = 0; c < 3; ++c) sum[c] += nb[k][c];
            ++n;
            merged[k] = true;
        }
    if (n == 1) return;
    uint8_t mean[3];
    for (int c = 0; c < 3; ++c) {
        int m = sum[c] / n + (sum[c] % n > (n >> 1) ? 1 : 0);
        mean[c] = uint8_t(std::min(m, 255));
    }
    for (int c = 0; c < 3; ++c) p00[c] = mean[c];
    for (int k = 0; k < 3; ++k)
        if (merged[k])
            for (int c = 0; c < 3; ++c) nb[k][c] = mean[c];
}

void PaintCartoonify(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination) {
    toolkit::MainState& main = ctx.main;
    auto hidden = [&] { return !ctx.panel.Visible; };
    auto showing = [&] { return main.Busy && hidden() && !main.ManualBrushActive; };
    auto progress = [&](int current, int total, int pass, int passes) {
        if (hidden()) ReportProgress(ctx, current, total, pass, passes);
    };
    auto copyToResult = [&] {
        CopyPictureRect(main.Image2, Destination, Destination.width(), Destination.height());
        ctx.views.refreshResult();
    };

    Bitmap source24;
    const Bitmap& src = toolkit::As24bit(Source, source24);
    const int W = src.width(), H = src.height();
    toolkit::checkLimits(W, H);

    Bitmap mark(W, H);
    if (showing()) {
        Canvas(main.Image2).fillRect(Rect{0, 0, main.Image2.width(), main.Image2.height()});
        ctx.views.refreshResult();
    }
    Destination.setPixelFormat(PixelFormat::pf24bit);
    Destination.canvasState().pen.color = toolkit::kWhite;
    Destination.setBrushColor(toolkit::kWhite);
    Destination.setSize(W, H);
    Destination.fill(toolkit::kWhite);
    if (Destination.isEmpty()) return;
    mark.fill(toolkit::kWhite);
    progress(0, 85, 1, 3);

    // Pass 1: regions in their plain mean colour.
    RegionGrowingMode mode;
    mode.cartoon = true;
    if (!GrowAndPaintRegions(ctx, src, Destination, mark, mode)) return;
    progress(100, 100, 1, 3);

    const std::vector<uint8_t*> d = rowTable(Destination);
    for (int y = 0; y < H; ++y) {
        uint8_t* p = d[size_t(y)];
        for (int i = 0; i < 3 * W; ++i) p[i] = uint8_t(PosteriseCartoon(p[i]));
    }
    progress(0, 35, 2, 3);
    if (ctx.flags.AbortRequested) return;

    // Pass 2: 36 sweeps of block merging, the grid moving by a pixel each sweep.
    for (int L = 0; L <= 35; ++L) {
        progress(L, 35, 2, 3);
        const int o = L % 2;
        for (int y = 0; y <= (H >> 1) - 2; ++y) {
            uint8_t* r0 = d[size_t(2 * y + o)];
            uint8_t* r1 = d[size_t(2 * y + o + 1)];
            ctx.processMessages();
            for (int x = 0; x <= (W >> 1) - 2; ++x) {
                const int c = 3 * (2 * x + o);
                MergeCartoonBlock(r0 + c, r0 + c + 3, r1 + c, r1 + c + 3);
            }
        }
        if (ctx.flags.AbortRequested) {
            progress(101, 100, 3, 3);
            return;
        }
    }
    progress(100, 100, 2, 3);

    const int s = (ctx.P(3) - 50) * 2;
    for (int y = 0; y < H; ++y) {
        uint8_t* p = d[size_t(y)];
        for (int i = 0; i < 3 * W; ++i) {
            const int c = p[i];
            p[i] = toolkit::clampByte(s > 0 ? c + ((255 - c) * s) / 100 : c + (s * c) / 100);
        }
    }

    // Pass 3: darken where a blurred copy of the source has edges. The blur works in place, so the
    // pixels above and to the left of each window are already blurred.
    Canvas(mark).draw(0, 0, src);
    const std::vector<uint8_t*> b = rowTable(mark);
    for (int y = 1; y <= mark.height() - 2; ++y)
        for (int x = 1; x <= mark.width() - 2; ++x)
            for (int c : {2, 1, 0}) {
                int sum = 0;
                for (int v = y - 1; v <= y + 1; ++v)
                    for (int u = x - 1; u <= x + 1; ++u) sum += b[size_t(v)][3 * u + c];
                b[size_t(y)][3 * x + c] = uint8_t(sum / 9);
            }
    progress(0, W, 3, 3);
    if (ctx.flags.AbortRequested) {
        progress(101, 100, 3, 3);
        return;
    }
    for (int x = 1; x <= W - 2; ++x) {
        if (hidden()) {
            ReportProgress(ctx, x, W, 3, 3);
            ctx.processMessages();
        }
        const int threshold = 255 - ctx.P(4);
        for (int y = 1; y <= H - 2; ++y) {
            const uint8_t* up = b[size_t(y - 1)] + 3 * x;
            const uint8_t* down = b[size_t(y + 1)] + 3 * x;
            const uint8_t* left = b[size_t(y)] + 3 * (x - 1);
            const uint8_t* right = b[size_t(y)] + 3 * (x + 1);
            int e = 0;
            for (int c = 0; c < 3; ++c) e += std::abs(up[c] - down[c]) + std::abs(left[c] - right[c]);
            const int E = std::min(255, e / 3);
            if (E <= threshold) continue;
            uint8_t* p = d[size_t(y)] + 3 * x;
            for (int c = 0; c < 3; ++c) p[c] = toolkit::clampByte(p[c] + 1 - 2 * E);
        }
        if (x % 25 == 0 && showing()) copyToResult();
        if (ctx.flags.AbortRequested) {
            progress(101, 100, 3, 3);
            return;
        }
    }
    if (showing()) copyToResult();

    // What is still exactly white takes the source colour, capped at 254.
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            uint8_t* p = d[size_t(y)] + 3 * x;
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) continue;
            const uint8_t* q = src.scanLine(y) + 3 * x;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min<int>(q[c], 254));
        }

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
    if (showing()) {
        Canvas(main.Image2).draw(0, 0, Destination);
        ctx.views.refreshResult();
    }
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
