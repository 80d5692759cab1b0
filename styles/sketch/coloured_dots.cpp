/*
 * Paints a grid of round dots, each coloured from a square of source pixels inside the dot, then
 * raises saturation by 25 percent and applies the panel's soften and texture options. The canvas
 * brush and pen are set again before each ellipse.
 */
#include "styles/sketch/coloured_dots.h"

#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

void DrawColouredDots(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    const int W = destination.width(), H = destination.height();
    if (W > kMaxColumns) throw RangeError();
    if (source.width() < W || source.height() < H) throw RangeError();
    // Cell size s = P1 + 5 and radius r = s / 2: for s = 10, r = 5, A = 100 and k = (10000 - 7850)
    // / 100 = 21 by integer division.
    const int s = ctx.panel.position(TrackBar1) + 5;
    const int r = s / 2;
    const int64_t A = int64_t(s) * s;
    // The part of a cell outside its dot, in whole pixels.
    const int64_t k = (100 * A - 314 * int64_t(r) * r) / 100;

    Canvas canvas(destination);
    // Centres stop one cell short of each edge, so the rows and columns cy - r + 1..cy + r - 1
    // read below stay inside the source.
    for (int h = 1; h <= H / s - 1; ++h) {
        for (int l = 1; l <= W / s - 1; ++l) {
            const int cx = l * s, cy = h * s;
            int64_t sR = 0, sG = 0, sB = 0;
            for (int y = cy - r + 1; y <= cy + r - 1; ++y) {
                const uint8_t* row = source.scanLine(y);
                for (int x = cx - r + 1; x <= cx + r - 1; ++x) {
                    sB += row[3 * x];
                    sG += row[3 * x + 1];
                    sR += row[3 * x + 2];
                }
            }
            // Takes 10 k from the square's sum, divides by A - k and clamps to a byte: with s = 10
            // the square holds 81 pixels, so a channel of 100 everywhere gives (8100 - 210) / 79 =
            // 99.
            auto dot = [&](int64_t sum) { return clampByte64(((sum - 10 * k) * 100) / (A - k) / 100); };
            const Rgb colour{dot(sR), dot(sG), dot(sB)};
            canvas.brush().color = colour;
            canvas.brush().style = BrushStyle::Solid;
            canvas.pen().color = colour;
            canvas.ellipse(Rect{cx - r, cy - r, cx + r, cy + r});
        }
    }

    AdjustSaturation(ctx, destination, 25);
    if (ctx.panel.CheckBox2) SoftenBitmap(destination);
    if (ctx.panel.CheckBox3) {
        const int row = ctx.panel.TextureListIndex;
        // Texture rows 0 to 2 choose a strength; any other index presses with strength 0.
        ApplyPaperTexture(destination, ctx.main.Image4, row >= 0 && row <= 2 ? TextureStrength(row) : 0);
    }
}

}  // namespace styles
