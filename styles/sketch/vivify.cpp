/*
 * Makes a photograph livelier. Each pixel's colour-edge strength against its right and lower
 * neighbours, weighted toward dark areas, either darkens the pixel or gives it a brightness
 * offset, and P3 then changes the saturation. The three style-12 slots wrap DrawVivifyPhoto; the
 * full run sets Busy first, so the drawing clears and later fills the result view.
 */
#include "styles/sketch/vivify.h"

#include <algorithm>
#include <cstdlib>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

namespace {

bool fullSizeView(const StyleContext& ctx) { return ctx.main.Busy && !ctx.main.ManualBrushActive; }

void runVivify(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    // Setting Busy after BeginRun makes fullSizeView true inside the drawing, unless the retouch
    // brush is active.
    ctx.main.Busy = true;
    DrawVivifyPhoto(ctx, copy, blank);
    EndRun(ctx, host, &blank);
}

void previewVivify(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    DrawVivifyPhoto(ctx, crop, dst);
    ApplySoftenAndTexture(ctx, dst, dst);
}

void retouchVivify(StyleContext& ctx, Bitmap& patch, Bitmap& dst) {
    DrawVivifyPhoto(ctx, patch, dst);
    // Copying the drawn result onto the patch hands the soften-and-texture step the vivified
    // picture, not the raw patch.
    Canvas(patch).draw(0, 0, dst);
    ApplySoftenAndTexture(ctx, patch, dst);
}

}  // namespace

void DrawVivifyPhoto(StyleContext& ctx, Bitmap& source, Bitmap& destination) {
    if (fullSizeView(ctx)) {
        Bitmap& view = ctx.main.Image2;
        Canvas(view).fillRect(Rect{0, 0, view.width(), view.height()});
    }

    source.setPixelFormat(PixelFormat::pf24bit);
    const int W = source.width(), H = source.height();
    checkLimits(W, H);
    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.canvasState().pen.color = kWhite;
    destination.setBrushColor(kWhite);
    destination.setSize(W, H);
    destination.fill(kWhite);
    ReportProgress(ctx, 0, W, 1, 1);

    const int P1 = ctx.P(1), P3 = ctx.P(3), P4 = ctx.P(4), P5 = ctx.P(5);
    const int P2 = std::min(ctx.P(2), 255);  // the divisor 256 - P2 stays positive
    if (P5 > 1) EnhanceLocalContrast(ctx, source, P5 / 2);

    const int offset = P4 - 127;
    // Columns run outer in the procedure's order; each pixel depends only on the source, so the
    // columns between two progress reports (multiples of 20) are taken row by row.
    int x0 = 0;
    while (x0 <= W - 2) {
        // The first pass takes column 0 alone; later passes end at the next multiple of 20 or at W
        // - 2. With W = 50: 0, 1..20, 21..40, 41..48. Only ends at multiples of 20 are reported.
        const int x1 = x0 == 0 ? 0 : std::min(((x0 + 19) / 20) * 20, W - 2);
        for (int y = 0; y <= H - 2; ++y) {
            const uint8_t* s = source.scanLine(y);
            const uint8_t* below = source.scanLine(y + 1);
            uint8_t* d = destination.scanLine(y);
            for (int x = x0; x <= x1; ++x) {
                const uint8_t* p = s + 3 * x;
                const uint8_t* r = p + 3;
                const uint8_t* b = below + 3 * x;
                const int g = (std::abs(p[0] - r[0]) + std::abs(p[0] - b[0]) + std::abs(p[1] - r[1]) +
                               std::abs(p[1] - b[1]) + std::abs(p[2] - r[2]) + std::abs(p[2] - b[2])) /
                              4;
                const int m = (p[0] + p[1] + p[2]) / 3;
                // Darker pixels weigh more, and a larger P2 shrinks the divisor. For example, g =
                // 40, m = 128 and P2 = 128 give gw = 40.
                const int gw = (g * (256 - m)) / (256 - P2);
                uint8_t* o = d + 3 * x;
                if (gw >= P1) {
                    // An edge at or above P1 scales the pixel by (255 - gw) / 255, so gw of 255 or
                    // more gives black.
                    const int keep = std::max(0, 255 - gw);
                    for (int c = 0; c < 3; ++c) o[c] = clampByte((keep * p[c]) / 255);
                } else {
                    for (int c = 0; c < 3; ++c) o[c] = clampByte(p[c] + offset);
                }
            }
        }
        if (x1 % 20 == 0) ReportProgress(ctx, x1, W, 1, 1);
        x0 = x1 + 1;
    }

    // The last column, then the last row, only get the brightness offset.
    auto shift = [&](int x, int y) {
        const uint8_t* p = source.scanLine(y) + 3 * x;
        uint8_t* o = destination.scanLine(y) + 3 * x;
        for (int c = 0; c < 3; ++c) o[c] = clampByte(p[c] + offset);
    };
    for (int y = 0; y < H; ++y) shift(W - 1, y);
    for (int x = 0; x < W; ++x) shift(x, H - 1);

    // P3 = 50 leaves saturation unchanged, 80 gives +60 and 20 gives -60.
    AdjustSaturation(ctx, destination, 2 * (P3 - 50));
    if (P3 > 50) BoostColoursHLS(destination, destination);
    ReportProgress(ctx, 100, 100, 1, 1);

    if (fullSizeView(ctx)) {
        Canvas(ctx.main.Image2).draw(0, 0, destination);
        ctx.views.refreshResult();
    }
    ctx.views.setCursor(CursorShape::Default);
    ctx.main.Busy = false;
}

void FillVivifyRows(StyleRow& row) {
    // Only row 12 gets these slots.
    if (row.index != 12) return;
    row.fullRun = runVivify;
    row.preview = previewVivify;
    row.retouch = retouchVivify;
}

}  // namespace styles
