/*
 * Draws style 3's hatching-only variant by cutting the nine hatching tiles from the sheet, then,
 * row by row, marking sharp colour changes in ink and filling calmer pixels from the tile of their
 * tone level. The source is blurred, lightened and saturated in place before any pixel is read.
 * Softening and the paper texture run last, and only when no stop request cut the rows short.
 */
#include "styles/sketch/hatching.h"

#include <cstdlib>

#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"

namespace styles {

using namespace toolkit;

HatchingTiles MakeHatchingTiles(const StyleContext& ctx) {
    HatchingTiles tiles;
    const Bitmap* sheet = ctx.assets.find("Form1ImageList1");
    for (int k = 0; k < kHatchTileCount; ++k) {
        tiles[size_t(k)] = Bitmap(kHatchTileWidth, kHatchTileHeight);
        if (sheet) CopyImageTile(*sheet, tiles[size_t(k)], kHatchTileWidth, kHatchTileHeight, k % 3, k / 3);
    }
    return tiles;
}

int HatchingPaperStrength(int textureListRow, const std::array<int, 3>& strengths) {
    // Any row outside 0..2 counts as row 0, not only a missing selection.
    return strengths[size_t(textureListRow >= 0 && textureListRow <= 2 ? textureListRow : 0)];
}

void PressHatchingPaper(StyleContext& ctx, Bitmap& d, int strength, bool apply) {
    Bitmap& paper = ctx.main.Image4;
    paper.setPixelFormat(PixelFormat::pf24bit);
    if (!apply || paper.isEmpty()) return;
    // Example: strength 256 gives K = 20, so a channel becomes c + 256 - 2p, and a paper value of
    // 128 leaves c unchanged; strength 128 gives K = 10, so c + 128 - p.
    const int K = (strength * 10) / 128;
    const int pw = paper.width(), ph = paper.height();
    const int w = d.width(), h = d.height();
    for (int y = 1; y < h; ++y) {
        uint8_t* row = d.scanLine(y);
        const uint8_t* p = paper.scanLine(y % ph);
        for (int x = 1; x < w; ++x) {
            const uint8_t* pp = p + 3 * (x % pw);
            uint8_t* o = row + 3 * x;
            for (int c = 0; c < 3; ++c) o[c] = clampByte(o[c] + strength - (pp[c] * K) / 10);
        }
    }
}

void DrawPenAndInkHatching(StyleContext& ctx, Bitmap& source, Bitmap& destination) {
    source.setPixelFormat(PixelFormat::pf24bit);
    const int W = source.width(), H = source.height();
    // No row table here: only the column addressing limits the picture.
    if (W > kMaxColumns) throw RangeError();

    SetRandSeed(1969);
    destination.setPixelFormat(PixelFormat::pf24bit);
    destination.canvasState().pen.color = kWhite;
    destination.setBrushColor(kWhite);
    destination.setSize(W, H);
    destination.fill(kWhite);

    const HatchingTiles tiles = MakeHatchingTiles(ctx);

    BoxBlur3x3(source);
    AdjustBrightness(source, 10);
    AdjustSaturation(ctx, source, 25);

    const int P1 = ctx.P(1), P2 = ctx.P(2), P4 = ctx.P(4);
    const int inkLift = 255 - P2;
    const int toneShift = P4 - 127;

    // Starts at row 1 and column 1 because each pixel is compared with the one above and the one
    // to its left.
    for (int y = 1; y < H; ++y) {
        ReportProgress(ctx, y - 1, H - 2, 1, 1);
        if (!ctx.previewMode()) ctx.processMessages();
        // Returning here skips the softening and the paper texture.
        if (ctx.flags.AbortRequested) return;

        const int tileRow = y % kHatchTileHeight;
        std::array<const uint8_t*, kHatchTileCount> tileLine;
        for (int k = 0; k < kHatchTileCount; ++k) tileLine[size_t(k)] = tiles[size_t(k)].scanLine(tileRow);
        const uint8_t* up = source.scanLine(y - 1);
        const uint8_t* cur = source.scanLine(y);
        uint8_t* out = destination.scanLine(y);

        for (int x = 1; x < W; ++x) {
            const uint8_t* c = cur + 3 * x;
            const uint8_t* a = up + 3 * x;
            const uint8_t* l = c - 3;
            const int t = clampByte((c[0] + c[1] + c[2]) / 3 + toneShift);
            // Tones 0..255 give levels 0..10. For example, tone 130 gives level 5, which selects
            // tile 5.
            const int L = t / 25;
            const int v = std::abs(a[0] - c[0]) + std::abs(a[1] - c[1]) + std::abs(a[2] - c[2]);
            const int h = std::abs(l[0] - c[0]) + std::abs(l[1] - c[1]) + std::abs(l[2] - c[2]);
            uint8_t* o = out + 3 * x;
            // Example: L = 4, v + h = 60 and P2 = 200 give 4 - 60 + 55 = -1, clamped to 0. The
            // stronger the change, the darker the ink.
            if (v > P1 || h > P1) {
                const uint8_t g = clampByte(L - (v + h) + inkLift);
                o[0] = o[1] = o[2] = g;
            } else if (L <= 8) {
                const uint8_t* tp = tileLine[size_t(L)] + 3 * (x % kHatchTileWidth);
                o[0] = tp[0];
                o[1] = tp[1];
                o[2] = tp[2];
            }
            // Levels 9 and 10 (tones of 225 and more) stay white.
        }
    }

    // Softening comes before the paper, so the texture is not blurred.
    if (ctx.panel.CheckBox2) SoftenBitmap(destination);
    PressHatchingPaper(ctx, destination, HatchingPaperStrength(ctx.panel.TextureListIndex, {128, 256, 512}),
                       ctx.panel.CheckBox3);
}

// The patch itself is blurred, lightened and saturated by the drawing.
void RetouchPenAndInkHatching(StyleContext& ctx, Bitmap& patch, Bitmap& dst) { DrawPenAndInkHatching(ctx, patch, dst); }

}  // namespace styles
