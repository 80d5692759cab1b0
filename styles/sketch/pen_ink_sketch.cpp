#include "styles/sketch/pen_ink_sketch.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "styles/run_common.h"
#include "styles/sketch/hatching.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/row_access.h"

namespace styles {

using namespace toolkit;

namespace {

// The two tiles each tone band blends, tile A (weight 26 - f) and tile B (weight f); 9 stands for white.
// Bands 7 and 8 both start from tile 7, so the lightest tile only enters from tone 208.
constexpr int kWhiteTile = kHatchTileCount;
constexpr std::array<std::array<int, 2>, 10> kBands = {
    {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 7}, {7, 8}, {8, kWhiteTile}}};

// Gives each pixel the hue and saturation of the source at the drawing's luminance, weighted by P5.
// Each pixel depends on its own two pixels only, so the rows run on the pool.
void colourPass(const Bitmap& source, Bitmap& d, int P5) {
    const int W = d.width(), H = d.height();
    const ReadRows sourceRows(source);
    const WritableRows outRows(d);
    ParallelFor(0, H, RowGrain(H, W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = sourceRows[y];
            uint8_t* o = outRows[y];
            for (int x = 0; x < W; ++x) {
                uint16_t hs, ls, ss, hd, ld, sd;
                ColorRGBToHLS(pixel24(s, x), hs, ls, ss);
                int sat = (ss * 9) / 10;
                if (ls < 30) sat = (sat * ls) / 30;
                uint8_t* p = o + 3 * x;
                ColorRGBToHLS(pixel24(o, x), hd, ld, sd);
                const int lum = std::min(ld + sat / 10, 240);
                const Rgb k = ColorHLSToRGB(hs, uint16_t(lum), uint16_t(sat));
                p[0] = clampByte(((255 - P5) * p[0] + P5 * k.b) / 255);
                p[1] = clampByte(((255 - P5) * p[1] + P5 * k.g) / 255);
                p[2] = clampByte(((255 - P5) * p[2] + P5 * k.r) / 255);
            }
        }
    });
}

void runPenAndInkSketch(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host, RunStart{false, true});
    Bitmap copy = SourceCopy(ctx);
    Bitmap blank = SourceBlank(ctx);
    DrawPenAndInkSketch(ctx, copy, blank);
    // The drawing already carries its own soften and texture passes.
    ctx.main.Image2.assign(blank);
    EndRun(ctx, host, nullptr);
}

void previewPenAndInkSketch(StyleContext& ctx, Bitmap& crop, Bitmap& dst) { DrawPenAndInkSketch(ctx, crop, dst); }

}  // namespace

void DrawPenAndInkSketch(StyleContext& ctx, Bitmap& source, Bitmap& destination) {
    source.setPixelFormat(PixelFormat::pf24bit);
    const int W = source.width(), H = source.height();
    // No row table here: only the column addressing limits the picture.
    if (W > kMaxColumns) throw RangeError();

    SetRandSeed(1969);
    ReportProgress(ctx, 0, 1, 1, 3);
    const int P3 = ctx.P(3);
    if (P3 >= 1) LocalContrastTiles(ctx, source, unsigned(P3));
    ReportProgress(ctx, 0, 1, 2, 3);

    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.canvasState().pen.color = kWhite;
    destination.setBrushColor(kWhite);
    destination.setSize(W, H);
    destination.fill(kWhite);

    const HatchingTiles tiles = MakeHatchingTiles(ctx);
    const int TW = tiles[0].width(), TH = tiles[0].height();
    // White as a tile row, so the lightest band blends like the others.
    std::vector<uint8_t> whiteRow(size_t(3 * TW), 255);

    const int P1 = ctx.P(1), P2 = ctx.P(2), P4 = ctx.P(4);
    const int toneShift = P4 - 128;

    const ReadRows sourceRows(source);
    const WritableRows outRows(destination);
    std::array<ReadRows, kHatchTileCount> tileRows{ReadRows(tiles[0]), ReadRows(tiles[1]), ReadRows(tiles[2]),
                                                   ReadRows(tiles[3]), ReadRows(tiles[4]), ReadRows(tiles[5]),
                                                   ReadRows(tiles[6]), ReadRows(tiles[7]), ReadRows(tiles[8])};
    // One row of the drawing: reads two source rows and the tiles, writes only its own row.
    auto drawRow = [&](int y) {
        const uint8_t* up = sourceRows[y > 0 ? y - 1 : 0];
        const uint8_t* cur = sourceRows[y];
        uint8_t* out = outRows[y];
        std::array<const uint8_t*, kHatchTileCount + 1> line;
        for (int k = 0; k < kHatchTileCount; ++k) line[size_t(k)] = tileRows[size_t(k)][y % TH];
        line[kWhiteTile] = whiteRow.data();

        int tx = 0;  // 3 x (x mod TW)
        for (int x = 0; x < W; ++x) {
            const uint8_t* c = cur + 3 * x;
            int e = 0;
            if (x > 0) {
                const uint8_t* a = up + 3 * x;
                const uint8_t* l = c - 3;
                e = (std::abs(a[2] - c[2]) + std::abs(a[1] - c[1]) + std::abs(a[0] - c[0]) + std::abs(l[2] - c[2]) +
                     std::abs(l[1] - c[1]) + std::abs(l[0] - c[0])) /
                    2;
            }
            if (e < P1) e = 0;
            const int t = clampByte((c[0] + c[1] + c[2]) / 3 - (e * P2) / 128 + toneShift);
            const int L = t / 26;
            const int f = t - 26 * L;
            const uint8_t* a = line[size_t(kBands[size_t(L)][0])] + tx;
            const uint8_t* b = line[size_t(kBands[size_t(L)][1])] + tx;
            uint8_t* o = out + 3 * x;
            for (int ch = 0; ch < 3; ++ch) o[ch] = clampByte((b[ch] * f) / 26 + ((26 - f) * a[ch]) / 26);
            tx += 3;
            if (tx == 3 * TW) tx = 0;
        }
    };

    // The rows go in bands: the calling thread first makes each row's progress call, pump and stop check
    // in row order, then the band's rows are drawn on the pool. A stop at row y leaves rows y and below
    // white, as when the rows are drawn one after the other.
    const int band = RowGrain(H, W) * 8;
    for (int y0 = 0; y0 < H; y0 += band) {
        const int y1 = std::min(H, y0 + band);
        int end = y1;
        for (int y = y0; y < y1; ++y) {
            ReportProgress(ctx, y - 1, H - 2, 3, 3);
            if (!ctx.previewMode()) ctx.processMessages();
            if (ctx.flags.AbortRequested) {
                end = y;
                break;
            }
        }
        ParallelFor(y0, end, RowGrain(end - y0, W, 4), [&](int first, int last) {
            for (int y = first; y < last; ++y) drawRow(y);
        });
        if (end < y1) return;
    }

    const int P5 = ctx.P(5);
    if (P5 >= 1) colourPass(source, destination, P5);
    if (ctx.panel.CheckBox2) SoftenBitmap(destination);
    PressHatchingPaper(ctx, destination, HatchingPaperStrength(ctx.panel.TextureListIndex, {128, 200, 400}),
                       ctx.panel.CheckBox3);
}

void FillPenInkSketchRows(StyleRow& row) {
    if (row.index != 3) return;
    row.fullRun = runPenAndInkSketch;
    row.preview = previewPenAndInkSketch;
    row.retouch = RetouchPenAndInkHatching;
}

}  // namespace styles
