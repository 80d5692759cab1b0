#include "conversion/finalize.h"

#include <algorithm>

#include "conversion/stroke_strip.h"
#include "styles/registry.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"

namespace conversion {

using toolkit::Bitmap;
using toolkit::Canvas;
using toolkit::Rect;

namespace {

constexpr int kKindTriptych = 4;
constexpr int kKindBrushStrokes = 5;

void path(Canvas& c, int x0, int y0, int x1, int y1, int x2, int y2) {
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
    c.lineTo(x2, y2);
}

// The first and last rows and columns of the picture area in the fill colour, and for the lined frame
// a line in the middle of the margin.
void drawRingAndLine(Bitmap& margin, int m, int kind, toolkit::Rgb fill, toolkit::Rgb line) {
    Canvas c(margin);
    const int W = margin.width(), H = margin.height(), a = m / 2;
    c.pen().color = fill;
    c.pen().width = 1;
    path(c, a, a, a, H - a - 1, W - a, H - a - 1);
    path(c, a, a, W - a - 1, a, W - a - 1, H - a - 1);
    path(c, a + 1, a + 1, a + 1, H - a - 2, W - a + 1, H - a - 2);
    path(c, a + 1, a + 1, W - a - 2, a + 1, W - a - 2, H - a - 2);
    if (kind == 1) {
        const int b = (m - 5) / 2;
        c.pen().color = line;
        path(c, b, b, b, H - b - 1, W - b, H - b - 1);
        path(c, b, b, W - b - 1, b, W - b - 1, H - b - 1);
    }
}

// Softens the corner where two shaded edge bands meet.
void shadeWithCorner(Bitmap& result, FinishingHost& host) {
    host.shadeEdges(result);
    Bitmap corner(10, 10);
    Canvas(corner).copyRect(Rect{0, 0, 10, 10}, result, Rect{0, 0, 10, 10});
    toolkit::BoxBlur3x3(corner);
    Canvas(result).copyRect(Rect{0, 0, 10, 10}, corner, Rect{0, 0, 10, 10});
}

void paintBrushStrokeFrame(toolkit::StyleContext& ctx, FinishingHost& host, int m) {
    const styles::StyleRow* row = styles::FindStyle(15);
    if (!row || !row->painter) return;  // the stroke painter is not available: a plain margin remains
    host.centerImages();
    host.showFrameBusy(true);
    ctx.main.DrawingFrame = true;
    ctx.main.Busy = true;
    ctx.views.setCursor(toolkit::CursorShape::HourGlass);
    m = 2 * (m / 2);
    if (m < 10) m = 10;
    // A strip deeper than the picture would reach outside it.
    m = std::min({m, ctx.main.Image2.width(), ctx.main.Image2.height()});
    for (StripSide s : {StripSide::Top, StripSide::Bottom, StripSide::Left, StripSide::Right})
        PaintStrokeStrip(ctx, ctx.main.Image2, s, m, row->painter);
    ctx.views.refreshResult();
    ctx.main.Busy = false;
    ctx.views.setCursor(toolkit::CursorShape::Default);
    ctx.main.DrawingFrame = false;
    host.showFrameBusy(false);
}

}  // namespace

void Finalize(toolkit::StyleContext& ctx, FinishingHost& host) {
    toolkit::MainState& main = ctx.main;
    toolkit::PanelState& panel = ctx.panel;
    main.SourceWidth = main.Image1.width();
    main.SourceHeight = main.Image1.height();
    host.normaliseTopmost();

    const bool endedByStyle = main.RunEndedByStyle;
    main.RunEndedByStyle = false;
    if (ctx.flags.AbortRequested && !endedByStyle) {
        ctx.views.setCursor(toolkit::CursorShape::Default);
        main.ResultWidth = main.SourceWidth;
        main.ResultHeight = main.SourceHeight;
        main.progress.MainMenuAttached = false;
        main.progress.ActionMainMenuBar1Visible = true;
        toolkit::ReportProgress(ctx, 100, 100, 1, 1);
        host.centerImages();
        main.Busy = false;
        host.restoreTopmost();
        return;
    }

    const int kind = main.Frame.FrameKind < 0 ? 0 : main.Frame.FrameKind;
    const bool framed = panel.CheckBox1;
    const int m = (framed && kind != kKindTriptych) ? std::max(0, main.Frame.Margin) : 0;
    const bool shaded = framed && (kind == 2 || kind == 3);

    if (shaded) shadeWithCorner(main.Image2, host);

    // The picture's centre region of the source's size, placed m div 2 from the top-left edges. With no
    // margin and a 24-bit result of the source's size that region is the result itself, byte for byte:
    // it is kept rather than copied (a copy of the whole picture while the style's pictures still live).
    const bool wholeResult = m == 0 && main.Image2.width() == main.SourceWidth &&
                             main.Image2.height() == main.SourceHeight &&
                             main.Image2.pixelFormat() == toolkit::PixelFormat::pf24bit;
    if (!wholeResult) {
        Bitmap margin;
        margin.setBrushColor(panel.FrameFillColor);
        margin.setSize(main.SourceWidth + m, main.SourceHeight + m);
        {
            const int W = main.Image2.width(), H = main.Image2.height();
            const int sx = W / 2 - main.SourceWidth / 2, sy = H / 2 - main.SourceHeight / 2;
            // The whole source-sized area is copied, also for an odd width or height.
            Canvas(margin).copyRect(Rect{m / 2, m / 2, main.SourceWidth + m / 2, main.SourceHeight + m / 2},
                                    main.Image2, Rect{sx, sy, sx + main.SourceWidth, sy + main.SourceHeight});
        }
        if (framed && m >= 1 && kind != kKindTriptych)
            drawRingAndLine(margin, m, kind, panel.FrameFillColor, main.Frame.FrameLineColor);
        main.Image2.assign(margin);
    }
    ctx.processMessages();
    ctx.views.refreshResult();
    main.ResultWidth = main.Image2.width();
    main.ResultHeight = main.Image2.height();

    if (shaded) shadeWithCorner(main.Image2, host);
    if (framed && kind == kKindBrushStrokes) paintBrushStrokeFrame(ctx, host, m);
    if (framed && (kind == 2 || kind == 3 || kind == kKindTriptych || kind == 6)) host.addFrame(main.Image2, kind);

    main.ResultWidth = main.Image2.width();
    main.ResultHeight = main.Image2.height();
    main.Busy = false;
    if (!host.batchVisible()) main.ReshowPanel = true;
    host.centerImages();

    if (panel.CheckBox4) host.addText();
    host.restoreTopmost();
    if (panel.PanelCollapsed) host.panelThumbnailClick();
}

}  // namespace conversion
