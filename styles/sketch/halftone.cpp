/*
 * Draws style 26, a line screen. The picture is padded with copies of its own edge bands, turned
 * by P2 degrees, and covered with vertical strokes whose length follows the darkness of each s x s
 * cell. The strokes are then turned back, only the picture-sized centre is kept, and that centre
 * is softened and sharpened twice. The full run, the preview and the retouch all follow this path
 * on the image, crop or region. Only the retouch skips the final soften-and-texture step.
 */
#include "styles/sketch/halftone.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "styles/run_common.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"
#include "toolkit/texture.h"

namespace styles {

using namespace toolkit;

void DrawHalftoneLines(StyleContext& ctx, const Bitmap& source, Bitmap& destination) {
    const bool preview = ctx.previewMode();
    const int W = source.width();
    // Rows are read from the source for every row drawn, so a shorter source limits the rows.
    const int H = std::min(destination.height(), source.height());
    checkLimits(W, destination.height());
    checkLimits(W, source.height());
    // P1 sets the cell size. For example, P1 = 20 gives s = 14.
    const int s = ctx.P(1) / 2 + 4;
    const int P3 = ctx.P(3);

    double len = 0, inertia = 0.2;
    int prev[3] = {255, 255, 255};
    // The screen is stage 2 of the run's 3 progress stages.
    if (!preview) ReportProgress(ctx, 0, H, 2, 3);
    // The first cell of a band samples columns up to s + s div 2 - 1: a narrower source has no cell.
    if (W < s + s / 2) return;

    Canvas canvas(destination);
    const int step = 255 / s;
    int x0 = 0, y0 = 0;
    // The bound keeps every sampled row, up to y0 + s div 2 + s - 1 and y0 + s, inside the H rows.
    while (y0 < H - s - s / 2 - 1) {
        int64_t sum = 0;
        for (int j = 0; j < s; ++j) {
            const uint8_t* row = source.scanLine(y0 + s / 2 + j);
            for (int i = 0; i < s; ++i) {
                const uint8_t* p = row + 3 * (x0 + s / 2 + i);
                // Channel 2 counts twice, so the sum divided by 4 s² gives a weighted mean m in
                // 0..255.
                sum += 2 * p[2] + p[1] + p[0];
            }
        }
        const int m = int(sum / (4 * s * s));
        const int d = 255 - m;

        const Rgb sample = pixel24(source.scanLine(y0 + s), x0 + s);
        // P3 mixes the cell's centre pixel with a darkened grey of m. With P3 = 0 the colour is m
        // x 100 div 165, about 0.6 m.
        const int c[3] = {clampByte(sample.r * P3 / 100 + m * (100 - P3) / 165),
                          clampByte(sample.g * P3 / 100 + m * (100 - P3) / 165),
                          clampByte(sample.b * P3 / 100 + m * (100 - P3) / 165)};
        canvas.pen().color = Rgb{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};

        const int yc = y0 + s + s / 2;
        // This is the stroke length the cell asks for. For s = 14, step is 18; m = 75 gives d =
        // 180 and a target of 10 pixels.
        const int target = d / step;
        for (int i = 0; i < s; ++i) {
            const int x = x0 + i;
            const int halfDown = int(Floor(len / 2));
            canvas.moveTo(x, yc - halfDown);
            canvas.lineTo(x, yc + halfDown);

            // The line colour faded toward white by the fraction of len, averaged with the previous
            // column's, softens the ends.
            const int f = int(Floor(len * 255 - double(Floor(len)) * 255));
            int a[3], e[3];
            for (int ch = 0; ch < 3; ++ch) {
                a[ch] = (c[ch] * f + (255 - f) * 255) / 255;
                e[ch] = (c[ch] + a[ch] + prev[ch]) / 3;
            }
            const Rgb soft{clampByte(e[0]), clampByte(e[1]), clampByte(e[2])};
            const int halfUp = int(Ceil(len / 2));
            canvas.setPixel(x, yc - halfUp, soft);
            canvas.setPixel(x, yc + halfUp - 1, soft);
            std::copy(a, a + 3, prev);

            const double floorLen = double(Floor(len));
            // len does not jump to the target. It moves by inertia, which grows 0.07 per column
            // while len is off target and resets to 0.2 once within reach, so strokes change
            // smoothly across cells.
            if (floorLen < target - inertia) {
                len += inertia;
                inertia += 0.07;
            } else if (floorLen > target + inertia) {
                len -= inertia;
                inertia += 0.07;
            } else {
                inertia = 0.2;
            }
            if (inertia > 2.5) inertia = 2.5;
            // For cells of 16 or more, the stroke is kept short of the cell height. The floor of
            // 1.1 keeps a visible stroke even in white cells.
            if (s >= 16 && len > s - 1.5) len = s - 1.5;
            if (len < 1.1) len = 1.1;
        }

        x0 += s;
        // At the end of a band the stroke state resets, so bands do not carry lengths into one
        // another.
        if (x0 > W - s - s / 2) {
            x0 = 0;
            y0 += s;
            len = 0;
            inertia = 0.2;
        }
        if (y0 % 50 == 0 && !preview) ReportProgress(ctx, y0, H, 2, 3);
        // y0 stays the same across a band, so messages are processed after every cell of a band
        // whose y0 is a multiple of 100. Bands at other y0 values process none.
        if (y0 % 100 == 0) ctx.processMessages();
    }
}

Bitmap PadForHalftone(const Bitmap& picture) {
    Bitmap a(picture.width() + 50, picture.height() + 50, PixelFormat::pf24bit, kWhite);
    Canvas c(a);
    c.draw(25, 25, picture);
    const int w = a.width(), h = a.height();
    // Each margin is filled with the 25-pixel band beside it, so the turn shows picture colours
    // instead of white at the edges. Left and top are copied before right and bottom, and the top
    // and bottom copies span the full width, so the corners are filled too.
    c.copyRect(Rect{0, 0, 25, h - 1}, a, Rect{25, 0, 50, h - 1});
    c.copyRect(Rect{0, 0, w - 1, 25}, a, Rect{0, 25, w - 1, 50});
    c.copyRect(Rect{w - 25, 0, w - 1, h - 1}, a, Rect{w - 50, 0, w - 25, h - 1});
    c.copyRect(Rect{0, h - 25, w - 1, h - 1}, a, Rect{0, h - 50, w - 1, h - 25});
    return a;
}

namespace {

// The centre of `turned`, of `width` x `height` pixels, as a new 24-bit bitmap.
Bitmap centreOf(const Bitmap& turned, int width, int height) {
    Bitmap out(width, height, PixelFormat::pf24bit, kWhite);
    // This centres the crop. For a turned width of 140 and a width of 100, the draw starts at -20.
    Canvas(out).draw(-(turned.width() - width) / 2, -(turned.height() - height) / 2, turned);
    return out;
}

}  // namespace

void RunHalftoneLines(StyleContext& ctx, RunHost& host) {
    BeginRun(ctx, host);
    const int angle = ctx.P(2);
    Bitmap& result = ctx.main.Image2;
    try {
        // The line screen draws on at most kRowTable rows: a turned picture taller than that would end
        // the run with the same message, after gigabytes for a large picture, so it is refused before.
        const QSize turned = RotatedBoundingBox(ctx.main.Image1.width() + 50, ctx.main.Image1.height() + 50, angle);
        // checkLimits runs before any allocation, so an oversized turn is refused before memory is
        // spent on it.
        checkLimits(turned.width(), turned.height());
        Bitmap a = PadForHalftone(ctx.main.Image1);
        result.setPixelFormat(PixelFormat::pf24bit);
        result.setSize(a.width(), a.height());
        ReportProgress(ctx, 0, 100, 1, 3);
        ctx.processMessages();
        RotateBitmapWhite(ctx, a, result, angle);
        a.setBrushColor(kWhite);
        a.setSize(result.width(), result.height());
        a.fill(kWhite);
        DrawHalftoneLines(ctx, result, a);
        // Only the source-sized centre of the turn back is kept.
        RotateBitmapWhiteCentre(ctx, a, result, -angle, ctx.main.Image1.width(), ctx.main.Image1.height());
        // Releasing the work bitmap here frees its memory before the filter passes.
        a = Bitmap();
        ctx.processMessages();

        ReportProgress(ctx, 95, 100, 3, 3);
        ctx.processMessages();
        SoftenBitmap(result);
        ReportProgress(ctx, 97, 100, 3, 3);
        ctx.processMessages();
        Sharpen3x3(result);
        ReportProgress(ctx, 99, 100, 3, 3);
        ctx.processMessages();
        Sharpen3x3(result);
        ReportProgress(ctx, 100, 100, 3, 3);
        ctx.processMessages();
        ApplySoftenAndTexture(ctx, result, result);
        ctx.views.refreshResult();
    } catch (const std::exception&) {
        // A value of 101 ends the progress display. Busy is cleared because EndRun is not reached
        // on this path.
        ReportProgress(ctx, 101, 100, 3, 3);
        ctx.processMessages();
        ctx.main.Busy = false;
        host.showMessage(QString::fromUtf8(kNotEnoughMemoryMessage));
        ctx.views.refreshResult();
        return;
    }
    EndRun(ctx, host, nullptr);
}

qint64 LargestHalftonePicture(const StyleContext& ctx, int width, int height) {
    // PadForHalftone's margin of 25 pixels on every side, then the turn.
    const QSize box = RotatedBoundingBox(width + 50, height + 50, ctx.P(2));
    // The product is taken in 64 bits, so large boxes cannot overflow int.
    return qint64(box.width()) * box.height();
}

void PreviewHalftoneLines(StyleContext& ctx, Bitmap& crop, Bitmap& dst) {
    const int angle = ctx.P(2);
    Bitmap f = PadForHalftone(crop);
    Bitmap e;
    RotateBitmapWhite(ctx, f, e, angle);
    f = Bitmap(e.width(), e.height(), PixelFormat::pf24bit, kWhite);
    DrawHalftoneLines(ctx, e, f);
    RotateBitmapWhite(ctx, f, e, -angle);
    // Preview turns back with RotateBitmapWhite and then cuts the centre itself, where the full
    // run uses RotateBitmapWhiteCentre.
    f = centreOf(e, crop.width(), crop.height());
    SoftenBitmap(f);
    Sharpen3x3(f);
    Sharpen3x3(f);
    ApplySoftenAndTexture(ctx, f, dst);
}

void RetouchHalftoneLines(StyleContext& ctx, Bitmap& region, Bitmap& target) {
    const int angle = ctx.P(2);
    Bitmap b = PadForHalftone(region);
    Bitmap a;
    RotateBitmapWhite(ctx, b, a, angle);
    b = Bitmap(a.width(), a.height(), PixelFormat::pf24bit, kWhite);
    DrawHalftoneLines(ctx, a, b);
    RotateBitmapWhite(ctx, b, a, -angle);
    b = centreOf(a, region.width(), region.height());
    SoftenBitmap(b);
    Sharpen3x3(b);
    // Retouch stops after sharpening: no soften-and-texture pass runs on the region.
    target.assign(b);
}

}  // namespace styles
