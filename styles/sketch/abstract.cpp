#include "styles/sketch/abstract.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

void DrawAbstract(StyleContext& ctx, const Bitmap& source, Bitmap& destination, int P1, int P2, int /*P3*/,
                  int /*P4*/, int /*P5*/) {
    const int W = destination.width(), H = destination.height();
    checkLimits(W, H);
    if (source.width() < W || source.height() < H) throw RangeError();
    // 16-bit sums hold at most 257 layers of 255.
    if (P2 < 0 || P2 > 256) throw RangeError();

    SetRandSeed(uint32_t(P1 + P2));
    const double D = double(int64_t(P1 + 1) * ctx.main.Image1.width()) / 314.0;
    const int64_t baseSize = Floor(D);

    const size_t cells = size_t(W) * size_t(H);
    std::vector<uint16_t> sumR(cells, 0), sumG(cells, 0), sumB(cells, 0);
    Bitmap work(W, H, PixelFormat::pf24bit, kWhite);
    work.canvasState().pen = Pen{};
    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.fill(kWhite);
    ReportProgress(ctx, 0, 100, 1, 3);

    const int shapes = std::min((W / 40) * (H / 40), 100);
    int laid = 0;
    for (int j = 0; j <= P2; ++j) {
        work.fill(kWhite);
        Canvas c(work);
        for (int k = 0; k <= shapes; ++k) {
            const int size = int(Random(uint32_t(baseSize + int64_t(P2 - j) * 4)));
            const int x = int(Random(uint32_t(W)));
            const int y = int(Random(uint32_t(H)));
            const Rgb colour = pixel24(source.scanLine(y), x);
            c.pen().color = colour;
            c.brush().color = colour;
            c.brush().style = BrushStyle::Solid;
            const int h = size / 2;
            const Rect box{x - h, y - h, x + h, y + h};
            if (k % 4 == 0)
                c.fillRect(box);
            else
                c.ellipse(box);
            if (k % 50 == 0) ctx.processMessages();
        }
        for (int y = 0; y < H; ++y) {
            const uint8_t* row = work.scanLine(y);
            const size_t base = size_t(y) * size_t(W);
            for (int x = 0; x < W; ++x) {
                sumB[base + size_t(x)] = uint16_t(sumB[base + size_t(x)] + row[3 * x]);
                sumG[base + size_t(x)] = uint16_t(sumG[base + size_t(x)] + row[3 * x + 1]);
                sumR[base + size_t(x)] = uint16_t(sumR[base + size_t(x)] + row[3 * x + 2]);
            }
        }
        ++laid;
        ctx.processMessages();
        ReportProgress(ctx, j, P2, 1, 3);
        if (ctx.aborted()) break;
    }

    const int shift = ctx.panel.position(TrackBar3) - 127;
    std::vector<uint8_t> average(65536);
    for (int v = 0; v < 65536; ++v) average[size_t(v)] = clampByte(v / laid + shift);
    for (int y = 0; y < H; ++y) {
        uint8_t* row = destination.scanLine(y);
        const size_t base = size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            row[3 * x] = average[sumB[base + size_t(x)]];
            row[3 * x + 1] = average[sumG[base + size_t(x)]];
            row[3 * x + 2] = average[sumR[base + size_t(x)]];
        }
    }
    // One progress step per column, as a column-by-column sweep reports them.
    for (int x = 0; x < W; ++x) ReportProgress(ctx, x, W - 1, 2, 3);

    work = Bitmap();
    ReportProgress(ctx, 33, 100, 3, 3);
    EnhanceLocalContrast(ctx, destination, ctx.panel.position(TrackBar4) / 2);
    ReportProgress(ctx, 67, 100, 3, 3);
    AdjustSaturation(ctx, destination, (ctx.panel.position(TrackBar5) - 50) * 2);
    ReportProgress(ctx, 101, 100, 3, 3);
}

void RunAbstract(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    ctx.main.Busy = true;
    DrawAbstract(ctx, copy, blank, ctx.P(1), ctx.P(2) + 1, ctx.P(3), ctx.P(4), ctx.P(5));
    EndRun(ctx, host, &blank);
}

void PreviewAbstract(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    Bitmap a, b;
    a.assign(crop);
    b.assign(crop);
    DrawAbstract(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    ApplySoftenAndTexture(ctx, b, dst);
}

void RetouchAbstract(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    DrawAbstract(ctx, region, target, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5));
    region.assign(target);
    ApplySoftenAndTexture(ctx, region, target);
}

}  // namespace styles
