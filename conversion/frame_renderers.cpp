/*
 * Frames the result in two ways and previews one of them. For kinds 2 and 3, a frame picture's
 * light opening is found on its middle row and column, and the frame is scaled with integer
 * factors until the opening matches the picture, optionally shifted in colour, with the picture
 * drawn into the opening. For kind 6, a transparent frame is stretched nearest-neighbour until its
 * hole covers the result, then drawn over it. FrameRenderer looks frame pictures up by name in
 * ctx.assets and reads and writes ctx.main.Frame. After kinds 2 and 3 it updates the result size
 * and asks the views host to reset the zoom and re-centre.
 */
#include "conversion/frame_renderers.h"

#include <QCoreApplication>
#include <stdexcept>

#include "conversion/triptych.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"

namespace conversion {

using toolkit::Bitmap;
using toolkit::Canvas;
using toolkit::PixelFormat;

namespace {

// SmoothResize's widest destination: a wider framed picture is refused before it is made.
constexpr int kMaxResampledWidth = 21845;

// The product is taken in 64 bits, so FitFrame's scaled coordinates raise OverflowError instead of
// wrapping.
int product32(int64_t a, int64_t b) {
    const int64_t v = a * b;
    if (v > INT32_MAX || v < INT32_MIN) throw toolkit::OverflowError();
    return int(v);
}

// Assumes 3 bytes per pixel in blue, green, red order, which FrameWithPicture ensures by
// converting to 24-bit first. Each channel is clamped to 0..255, so red 200 with offset +80
// becomes 255.
void shiftColours(Bitmap& bitmap, const ColourOffsets& o) {
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            uint8_t* p = row + 3 * x;
            p[0] = toolkit::clampByte(p[0] + o.blue);
            p[1] = toolkit::clampByte(p[1] + o.green);
            p[2] = toolkit::clampByte(p[2] + o.red);
        }
    }
}

// A picture without an alpha channel counts as opaque everywhere; with one, only alpha 254 and 255
// count.
bool opaque(const Bitmap& frame, int x, int y) {
    if (frame.pixelFormat() != PixelFormat::pf32bit) return true;
    return frame.scanLine(y)[4 * x + 3] > 253;
}

}  // namespace

// The light test reads 3 bytes per pixel, so the frame must already be 24-bit. Each loop keeps the
// last light position of its run. For example, with W = 400 and light from x = 300 to 349, R = 400
// - 349 - 3 = 48, which is the 50-pixel right border less 2.
FrameOpening ScanFrameOpening(const Bitmap& frame) {
    const int W = frame.width(), H = frame.height(), xc = W / 2, yc = H / 2;
    auto light = [&](int x, int y) {
        return x >= 0 && x < W && y >= 0 && y < H && IsLightFramePixel(frame.scanLine(y) + 3 * x);
    };
    FrameOpening o;
    // The x > 0 guard means L never becomes 0 through a light run, so 0 only means the start pixel
    // was dark.
    for (int x = W / 4; light(x, yc) && x > 0; --x) o.L = x;
    for (int x = W - W / 4; light(x, yc) && x < W - 1; ++x) o.R = W - x - 3;
    for (int y = H / 4; light(xc, y) && y > 0; --y) o.T = y;
    for (int y = H - H / 4; light(xc, y) && y < H - 1; ++y) o.B = H - y - 3;
    return o;
}

// Index 0 repeats the first frame, so any number outside 1..12 (for example 13 or 0) picks it.
const char* RealisticFramePicture(int number) {
    static const char* const names[13] = {"Form5.Frame1",  "Form5.Frame1",  "Form5.Frame2",  "Form5.Frame3",
                                          "Form5.Frame4",  "Form5.Frame5",  "Form5.Frame6",  "Form5.Frame7",
                                          "Form5.Frame10", "Form5.Frame11", "Form5.frame12", "Form5.frame13",
                                          "Form5.frame14"};
    return names[number >= 1 && number <= 12 ? number : 0];
}

const char* ColouredFramePicture(int number) {
    static const char* const names[6] = {"Form5.Frame1", "Form5.Frame1", "Form5.Frame2",
                                         "Form5.Frame8", "Form5.Frame6", "Form5.Frame7"};
    return names[number >= 1 && number <= 5 ? number : 0];
}

// Each scale is the picture size over the opening size, in 1/20000 units and truncated. For an 800
// x 600 picture in a 1000 x 800 frame with 100-pixel borders, SX = SY = 20000, the output is 1000
// x 799 and the picture sits at (100, 100).
FrameFit FitFrame(int W, int H, int fw, int fh, const FrameOpening& o) {
    const int OW = fw - (o.L + o.R), OH = fh - (o.T + o.B);
    // A non-positive opening would divide by zero or mirror the frame, so it is refused before any
    // product is taken.
    if (OW <= 0 || OH <= 0) throw toolkit::RangeError();
    FrameFit f;
    f.SX = product32(W, 20000) / OW;
    f.SY = product32(H, 20000) / OH;
    f.width = product32(fw, f.SX) / 20000;
    f.height = product32(fh, f.SY) / 20000 - 1;
    f.left = product32(o.L, f.SX) / 20000;
    f.top = product32(o.T, f.SY) / 20000;
    return f;
}

void FrameWithPicture(Bitmap& bitmap, const Bitmap& framePicture, const ColourOffsets* offsets) {
    Bitmap F;
    F.assign(framePicture);
    F.setPixelFormat(PixelFormat::pf24bit);
    const int W = bitmap.width(), H = bitmap.height();
    // The frame is turned before the scan so that the opening is measured in the orientation
    // actually used.
    if (W < H && F.height() < F.width()) toolkit::RotateBitmap90(F, 90);
    const FrameFit fit = FitFrame(W, H, F.width(), F.height(), ScanFrameOpening(F));
    // The size is checked before the output bitmap is allocated, so an impossible frame costs no
    // memory.
    if (fit.width > kMaxResampledWidth || fit.width <= 0 || fit.height <= 0)
        throw toolkit::RangeError(QStringLiteral("The framed picture would be %1 x %2 pixels: too large to make.")
                                      .arg(fit.width)
                                      .arg(fit.height)
                                      .toStdString());
    // The opening was found on the picture as it is; the colours change after.
    if (offsets) shiftColours(F, *offsets);
    Bitmap O(fit.width, fit.height);
    toolkit::SmoothResize(F, O);
    // The resized copy has been written, so the frame copy is released before the picture is
    // drawn.
    F = Bitmap();
    Canvas(O).draw(fit.left, fit.top, bitmap);
    bitmap.assign(O);
}

// Each side walks outward from 10 pixels off centre. The recorded edge is one pixel beyond the
// first opaque pixel, or 0, FW - 1, FH - 1 when none is met. Frames narrower than about 22 pixels
// skip the loops and fall to the 50-pixel check.
FrameHole FindFrameHole(const Bitmap& frame, bool autoFit) {
    const int FW = frame.width(), FH = frame.height();
    FrameHole h{0, FW - 1, 0, FH - 1};
    if (!autoFit || frame.isEmpty()) {
        h = {0, FW, 0, FH};
    } else {
        const int xc = FW / 2, yc = FH / 2;
        for (int x = xc - 10; x >= 1; --x) {
            h.L = x - 1;
            if (opaque(frame, x, yc)) break;
        }
        for (int x = xc + 10; x <= FW - 2; ++x) {
            h.R = x + 1;
            if (opaque(frame, x, yc)) break;
        }
        for (int y = yc - 10; y >= 1; --y) {
            h.T = y - 1;
            if (opaque(frame, xc, y)) break;
        }
        for (int y = yc + 10; y <= FH - 2; ++y) {
            h.B = y + 1;
            if (opaque(frame, xc, y)) break;
        }
    }
    // A hole under 50 pixels either way is treated as no hole, and the frame covers the whole
    // picture.
    if (h.width() < 50 || h.height() < 50) h = {0, FW, 0, FH};
    return h;
}

const char* DefaultCustomFramePicture(double aspect) {
    if (aspect > 0.9 && aspect < 1.1) return "Form1.TransparentFrameSquare";
    if (aspect <= 0.9) return "Form1.TransparentFramePortrait";
    return "Form1.TransparentFrameLandscape";
}

// ---------------------------------------------------------------------------------------------

void FrameRenderer::framed(Bitmap& bitmap, const char* picture, const ColourOffsets* offsets) {
    // The picture is looked up before the cursor changes, so a missing asset leaves the cursor
    // untouched.
    const Bitmap* frame = ctx_.assets.find(picture);
    if (!frame) throw std::runtime_error(std::string("The frame picture ") + picture + " is missing.");
    ctx_.views.setCursor(toolkit::CursorShape::HourGlass);
    FrameWithPicture(bitmap, *frame, offsets);
    // The result size follows the framed bitmap, which FrameWithPicture has replaced.
    ctx_.main.ResultWidth = bitmap.width();
    ctx_.main.ResultHeight = bitmap.height();
    host_.setViewZoom(100);
    host_.centerImages();
    ctx_.views.setCursor(toolkit::CursorShape::Default);
}

void FrameRenderer::AddFrame(Bitmap& bitmap, int number) { framed(bitmap, RealisticFramePicture(number), nullptr); }

void FrameRenderer::AddColorFrame(Bitmap& bitmap, int number) {
    const toolkit::FrameState& f = ctx_.main.Frame;
    // ColourOffsets is filled in red, green, blue order, matching its fields.
    const ColourOffsets offsets{f.RedOffset, f.GreenOffset, f.BlueOffset};
    framed(bitmap, ColouredFramePicture(number), &offsets);
}

// The stored frame is filled lazily. If the square asset is also missing it stays empty, which
// every caller checks.
Bitmap& FrameRenderer::TransparentFrame() {
    Bitmap& frame = ctx_.main.Frame.TransparentFrame;
    if (frame.isEmpty())
        if (const Bitmap* square = ctx_.assets.find("Form1.TransparentFrameSquare")) frame.assign(*square);
    return frame;
}

namespace {

// The frame stretched by (sx, sy), or an empty size when that would be too large to make.
QSize stretchedFrameSize(const Bitmap& frame, double sx, double sy) {
    // The sides are rounded and compared as doubles, so the area check cannot overflow int.
    const double gw = double(toolkit::Round(frame.width() * sx)), gh = double(toolkit::Round(frame.height() * sy));
    if (gw < 1 || gh < 1 || gw > kMaxFramedSide || gh > kMaxFramedSide || gw * gh > double(kMaxFramedPixels))
        return {};
    return QSize(int(gw), int(gh));
}

}  // namespace

bool FrameRenderer::AddCustomFrame() {
    toolkit::FrameState& st = ctx_.main.Frame;
    // With UseDefaultFrame, every call replaces the stored frame by the built-in one for the
    // source's aspect. A source of zero height counts as square.
    if (st.UseDefaultFrame) {
        const Bitmap& source = ctx_.main.Image1;
        const double aspect = source.height() > 0 ? double(source.width()) / source.height() : 1.0;
        if (const Bitmap* builtIn = ctx_.assets.find(DefaultCustomFramePicture(aspect))) st.TransparentFrame.assign(*builtIn);
    }
    Bitmap F;
    // The stored frame is copied, so stretching never alters it.
    F.assign(TransparentFrame());
    Bitmap& result = ctx_.main.Image2;
    if (F.isEmpty() || result.isEmpty()) return false;
    const FrameHole hole = FindFrameHole(F, st.AutoFit);
    // These factors make the hole exactly the result's size. For example, a 1000-pixel-wide result
    // in a 500-pixel hole gives sx = 2, and the whole frame doubles in width.
    const double sx = double(result.width()) / hole.width(), sy = double(result.height()) / hole.height();
    const QSize g = stretchedFrameSize(F, sx, sy);
    if (g.isEmpty()) {
        ctx_.views.showMessage(
            QStringLiteral("The custom frame's transparent opening is too small for this picture: the framed "
                           "picture would be %1 x %2 pixels. Choose a frame with a larger opening.")
                .arg(toolkit::Round(F.width() * sx))
                .arg(toolkit::Round(F.height() * sy)));
        return false;
    }
    // The stretch goes into 32-bit so the frame keeps its alpha for the overlay.
    Bitmap G(g.width(), g.height(), PixelFormat::pf32bit);
    toolkit::StretchNearest32(F, G);
    F = Bitmap();
    Bitmap O(g.width(), g.height());
    const int left = int(toolkit::Round(hole.L * sx)), top = int(toolkit::Round(hole.T * sy));
    // The picture goes in first and the frame is drawn over it, so only the transparent hole shows
    // the picture.
    Canvas(O).draw(left, top, result);
    st.FramedPictureLeft = left;
    st.FramedPictureTop = top;
    result.assign(O);
    Canvas(result).draw(0, 0, G);
    return true;
}

void FrameRenderer::PreviewCustomFrame(Bitmap& preview) {
    const toolkit::FrameState& st = ctx_.main.Frame;
    Canvas canvas(preview);
    if (const Bitmap* board = ctx_.assets.find("Form5.Image3"))
        canvas.draw(0, 0, *board);
    else
        preview.fill(toolkit::Rgb{191, 191, 191});
    Bitmap F;
    F.assign(TransparentFrame());
    if (F.isEmpty()) return;
    const FrameHole hole = FindFrameHole(F, st.AutoFit);
    const Bitmap& P = ctx_.main.Image1;
    const int m = st.Margin;
    // The margin widens the hole's target. The hole is filled with FrameFillColor, and the source
    // is drawn m / 2 (integer division) in from the hole's corner.
    const double sx = double(P.width() + m) / hole.width(), sy = double(P.height() + m) / hole.height();
    const QSize g = stretchedFrameSize(F, sx, sy);
    if (g.isEmpty()) return;  // the checkerboard alone: such a frame is refused when a picture is framed
    Bitmap G(g.width(), g.height(), PixelFormat::pf32bit);
    toolkit::StretchNearest32(F, G);
    Bitmap Q(g.width(), g.height());
    Canvas q(Q);
    q.brush().color = ctx_.panel.FrameFillColor;
    q.brush().style = toolkit::BrushStyle::Solid;
    q.fillRect(toolkit::Rect{int(toolkit::Round(hole.L * sx)), int(toolkit::Round(hole.T * sy)),
                             int(toolkit::Round(hole.R * sx)), int(toolkit::Round(hole.B * sy))});
    q.draw(int(toolkit::Round(hole.L * sx + m / 2)), int(toolkit::Round(hole.T * sy + m / 2)), P);
    q.draw(0, 0, G);
    // The longer side is fitted to 200. For example, Q of 1200 x 800 gives r = 1.5, height 133 and
    // top 33.
    if (Q.width() > Q.height()) {
        const double r = double(Q.width()) / Q.height();
        const int h = int(toolkit::Round(200 / r)), top = (200 - h) / 2;
        canvas.stretchDraw(toolkit::Rect{0, top, 200, top + h}, Q);
    } else {
        const double r = double(Q.height()) / Q.width();
        const int w = int(toolkit::Round(200 / r)), left = (200 - w) / 2;
        canvas.stretchDraw(toolkit::Rect{left, 0, left + w, 200}, Q);
    }
}

void FrameRenderer::ShadeEdges(Bitmap& result) { ShadePanelEdges(result, 0, 0, result.width(), result.height()); }

// Kinds 0, 1 and 5 do nothing here. Kind 6 frames ctx.main.Image2 rather than the bitmap passed.
void FrameRenderer::AddFinishingFrame(Bitmap& result, int kind) {
    const toolkit::FrameState& st = ctx_.main.Frame;
    switch (kind) {
        case 2: AddFrame(result, st.PictureNumber); break;
        case 3: AddColorFrame(result, st.ColourFrameNumber); break;
        case 4: MakeTriptych(result, st.Margin, st.Spacing, ctx_.panel.FrameFillColor); break;
        case 6: AddCustomFrame(); break;
        default: break;
    }
}

}  // namespace conversion
