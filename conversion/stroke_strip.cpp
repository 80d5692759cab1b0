#include "conversion/stroke_strip.h"

#include <algorithm>

#include "toolkit/canvas.h"

namespace conversion {

using toolkit::Bitmap;
using toolkit::Canvas;
using toolkit::Rect;

void PaintStrokeStrip(toolkit::StyleContext& ctx, Bitmap& target, StripSide side, int m,
                      styles::StrokePainter painter) {
    const int W = target.width(), H = target.height();
    const bool horizontal = side == StripSide::Top || side == StripSide::Bottom;
    const int sw = horizontal ? W : m, sh = horizontal ? m : H;
    const int ox = side == StripSide::Right ? W - m : 0, oy = side == StripSide::Bottom ? H - m : 0;
    if (sw <= 0 || sh <= 0) return;
    Bitmap S(sw, sh);
    Canvas(S).copyRect(Rect{0, 0, sw, sh}, target, Rect{ox, oy, ox + sw, oy + sh});
    Bitmap T(sw, sh, toolkit::PixelFormat::pf24bit, ctx.panel.FrameFillColor);
    if (horizontal)
        painter(ctx, S, T, std::min(m / 3 + 20, 120), 150, 40, 0, 190);
    else
        painter(ctx, S, T, std::min(m / 3 + 18, 100), 150, 55, 0, 230);
    ctx.main.Busy = true;
    ctx.views.setCursor(toolkit::CursorShape::HourGlass);
    if (T.width() != sw || T.height() != sh) return;  // the painter must leave T the strip's size

    const int h = m / 2;
    constexpr int kStroke = -1, kPicture = -2;
    // For an index within the strip (row of a top or bottom strip, column of a side strip): the stroke
    // pixel, the picture unchanged, or a blend weight d (the picture's share is 5d percent).
    const bool outerAtZero = side == StripSide::Top || side == StripSide::Left;
    auto weight = [&](int i) -> int {
        if (outerAtZero) {
            if (i <= h + 1) return kStroke;
            const int d = i - h;
            return d <= 20 ? d : kPicture;
        }
        if (i >= h + 1) return kStroke;
        const int d = h - i;
        return d <= 20 ? d : kPicture;
    };
    const int y0 = std::max(0, -oy), y1 = std::min(sh, H - oy);
    const int x0 = std::max(0, -ox), x1 = std::min(sw, W - ox);
    for (int y = y0; y < y1; ++y) {
        uint8_t* rr = target.scanLine(oy + y);
        const uint8_t* tr = T.scanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int w = weight(horizontal ? y : x);
            if (w == kPicture) continue;
            uint8_t* rp = rr + 3 * (ox + x);
            const uint8_t* tp = tr + 3 * x;
            for (int k = 0; k < 3; ++k)
                rp[k] = w == kStroke ? tp[k] : uint8_t((rp[k] * 5 * w + tp[k] * (100 - 5 * w)) / 100);
        }
    }
}

}  // namespace conversion
