/*
 * Builds the triptych by copying three equal column bands of the picture onto a new bitmap filled
 * with the fill colour, then shading each band's top and left edges. ShadePanelEdges works in
 * place on any bitmap's rows, and clipping keeps it inside the bitmap.
 */
#include "conversion/triptych.h"

#include <algorithm>

#include "toolkit/canvas.h"
#include "toolkit/numbers.h"

namespace conversion {

using toolkit::Bitmap;

void ShadePanelEdges(Bitmap& bitmap, int X1, int Y1, int X2, int Y2) {
    if (bitmap.isEmpty()) return;
    const int bpp = bitmap.bytesPerPixel();
    const int x0 = std::max(X1, 0), x1 = std::min(X2, bitmap.width());
    const int y0 = std::max(Y1, 0), y1 = std::min(Y2, bitmap.height());
    auto darken = [](uint8_t* p, int amount) {
        for (int k = 0; k < 3; ++k) p[k] = toolkit::clampByte(p[k] - amount);
    };
    for (int y = y0; y < y1; ++y) {
        const int dy = y - Y1;
        uint8_t* row = bitmap.scanLine(y);
        // Only the top band's rows and the left band's columns change.
        const int xEnd = dy <= 10 ? x1 : std::min(x1, X1 + 11);
        for (int x = x0; x < xEnd; ++x) {
            const int dx = x - X1;
            // The diagonal splits the corner square. For example, dx = 3, dy = 5 falls in the left
            // band and loses (10 - 3) x 8 = 56 per channel.
            if (dy <= 10 && dx > dy)
                darken(row + bpp * x, (10 - dy) * 8);
            else if (dx <= 10 && dy >= dx)
                darken(row + bpp * x, (10 - dx) * 8);
        }
    }
}

void MakeTriptych(Bitmap& bitmap, int margin, int spacing, toolkit::Rgb fill) {
    const int W = bitmap.width(), H = bitmap.height();
    const int h = margin / 2, p = W / 3;
    // For example, W = 300, margin 20, spacing 10 gives p = 100 and h = 10. Panels start at 10,
    // 120 and 230, the last ends at 330, and outW = 339, so 9 columns of fill remain on the right.
    const int64_t outW = int64_t(W) + 2LL * spacing + margin - 1, outH = int64_t(H) + margin;
    if (outW > toolkit::kMaxColumns) throw toolkit::RangeError();
    Bitmap out;
    out.setBrushColor(fill);
    out.setSize(int(outW), int(outH));
    toolkit::Canvas canvas(out);
    for (int i = 0; i < 3; ++i) {
        const int x = h + i * (p + spacing);
        canvas.copyRect(toolkit::Rect{x, h, x + p, H + h - 1}, bitmap, toolkit::Rect{i * p, 0, i * p + p, H - 1});
        ShadePanelEdges(out, x, h, x + p, H + h);
    }
    bitmap.assign(out);
}

}  // namespace conversion
