// Custom PNG frames (kind 6): the hole search, the built-in frame by aspect, the framing and its size
// check, and the preview on the checkerboard.
#include <gtest/gtest.h>

#include "conversion/frame_renderers.h"
#include "frames_support.h"

using namespace framestest;
using namespace conversion;
using namespace tools;

namespace {

void setAlpha(Bitmap& b, int x0, int x1, int y, int alpha) {
    for (int x = x0; x < x1; ++x) b.scanLine(y)[4 * x + 3] = uint8_t(alpha);
}

// The three built-in frames as one small frame with a 100 x 100 hole (found as 48..151), and the
// checkerboard.
void addBuiltInFrames(Context& c, const Bitmap& frame) {
    for (const char* name : {"Form1.TransparentFrameSquare", "Form1.TransparentFramePortrait",
                             "Form1.TransparentFrameLandscape"})
        c.local.add(QLatin1String(name), frame);
    Bitmap board(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if ((x / 8 + y / 8) % 2 == 0) toolkit::setPixel24(board.scanLine(y), x, Rgb{0xBF, 0xBF, 0xBF});
    c.local.add(QStringLiteral("Form5.Image3"), board);
}

}  // namespace

TEST(CustomFrames, HoleSearchOnTheMiddleLines) {
    struct Case {
        const char* what;
        Bitmap frame;
        bool autoFit;
        FrameHole expected;
    };
    Bitmap opaque(200, 160, PixelFormat::pf32bit, Rgb{40, 0, 0});
    Bitmap clear(200, 160, PixelFormat::pf32bit);
    clear.image().fill(0u);
    Bitmap tinyClear(40, 40, PixelFormat::pf32bit);
    tinyClear.image().fill(0u);
    // Nearly opaque is not opaque: alpha 253 belongs to the hole, 254 to the frame.
    Bitmap soft = HoleFrame(200, 160, 40, 30, 160, 130);
    setAlpha(soft, 34, 40, 80, 253);
    Bitmap firm = HoleFrame(200, 160, 40, 30, 160, 130);
    setAlpha(firm, 34, 40, 80, 254);
    const Case cases[] = {
        // one pixel outside the first opaque pixel on the left and top, one past it right and bottom
        {"hole", HoleFrame(200, 160, 40, 30, 160, 130), true, {38, 161, 28, 131}},
        {"alpha 253", soft, true, {32, 161, 28, 131}},
        {"alpha 254", firm, true, {38, 161, 28, 131}},
        {"no hole: whole frame", opaque, true, {0, 200, 0, 160}},
        {"no opaque pixel: the edges", clear, true, {0, 199, 0, 159}},
        {"hole under 50 wide: whole frame", HoleFrame(200, 160, 80, 30, 120, 130), true, {0, 200, 0, 160}},
        {"picture under 50: whole frame", tinyClear, true, {0, 40, 0, 40}},
        {"Autofit off: whole frame", HoleFrame(200, 160, 40, 30, 160, 130), false, {0, 200, 0, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameHole h = FindFrameHole(c.frame, c.autoFit);
        EXPECT_EQ(h.L, c.expected.L);
        EXPECT_EQ(h.R, c.expected.R);
        EXPECT_EQ(h.T, c.expected.T);
        EXPECT_EQ(h.B, c.expected.B);
    }
}

TEST(CustomFrames, BuiltInFrameByTheSourceAspect) {
    struct Case {
        double aspect;
        const char* frame;
    };
    const Case cases[] = {{0.9, "Form1.TransparentFramePortrait"},  {0.5, "Form1.TransparentFramePortrait"},
                          {0.901, "Form1.TransparentFrameSquare"},  {1.0, "Form1.TransparentFrameSquare"},
                          {1.099, "Form1.TransparentFrameSquare"},  {1.1, "Form1.TransparentFrameLandscape"},
                          {2.0, "Form1.TransparentFrameLandscape"}};
    for (const Case& c : cases) EXPECT_STREQ(DefaultCustomFramePicture(c.aspect), c.frame) << c.aspect;

    // The finishing step picks it from the source view's size: 900 x 1000 is exactly 0.9.
    Context real;
    real.main.Image1 = Mapping(900, 1000);
    real.main.Image2 = Mapping(900, 1000);
    ASSERT_TRUE(FrameRenderer(real.ctx, real.host).AddCustomFrame());
    EXPECT_EQ(real.main.Frame.TransparentFrame.width(), 2100);
    EXPECT_EQ(real.main.Frame.TransparentFrame.height(), 2500);
    // The built-in frames' holes are found: the picture lies inside the framed result, under the hole.
    EXPECT_GT(real.main.Frame.FramedPictureLeft, 0);
    EXPECT_GT(real.main.Frame.FramedPictureTop, 0);
    EXPECT_GT(real.main.Image2.width(), 900);
}

TEST(CustomFrames, PictureLiesUnderTheHoleAndTheFrameIsBlendedOverIt) {
    Context c(false);
    addBuiltInFrames(c, HoleFrame(200, 200, 50, 50, 150, 150));  // hole 48..151: 103 x 103
    c.main.Image1 = Mapping(100, 100);
    c.main.Image2 = Mapping(206, 103);  // sx = 2, sy = 1
    ASSERT_TRUE(FrameRenderer(c.ctx, c.host).AddCustomFrame());
    const Bitmap& r = c.main.Image2;
    ASSERT_EQ(r.width(), 400);
    ASSERT_EQ(r.height(), 200);
    EXPECT_EQ(r.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(c.main.Frame.FramedPictureLeft, 96);
    EXPECT_EQ(c.main.Frame.FramedPictureTop, 48);
    EXPECT_EQ(At(r, 100, 50), (Rgb{4, 2, 7}));    // under the hole: the picture
    EXPECT_EQ(At(r, 99, 60), (Rgb{40, 0, 0}));    // its first columns lie under the frame's inner edge
    EXPECT_EQ(At(r, 10, 10), (Rgb{40, 0, 0}));
    EXPECT_EQ(At(r, 299, 149), (Rgb{203, 101, 7}));
}

TEST(CustomFrames, AUserFrameStaysForEveryAspectAndAFrameWithoutHoleCoversThePicture) {
    Context c(false);
    addBuiltInFrames(c, HoleFrame(200, 200, 50, 50, 150, 150));
    Bitmap opaque(80, 60, PixelFormat::pf32bit, Rgb{0, 90, 0});
    c.main.Frame.TransparentFrame = opaque;
    c.main.Frame.UseDefaultFrame = false;
    for (int w : {50, 200}) {
        c.main.Image1 = Mapping(w, 100);
        c.main.Image2 = Mapping(w, 100);
        ASSERT_TRUE(FrameRenderer(c.ctx, c.host).AddCustomFrame());
        // The whole frame is stretched over the picture, which keeps its size.
        EXPECT_EQ(c.main.Image2.width(), w);
        EXPECT_EQ(c.main.Image2.height(), 100);
        EXPECT_EQ(At(c.main.Image2, w / 2, 50), (Rgb{0, 90, 0}));
        EXPECT_EQ(c.main.Frame.TransparentFrame.width(), 80);
    }
}

TEST(CustomFrames, ATinyHoleOverALargePictureIsRefusedWithAMessage) {
    Context c(false);
    addBuiltInFrames(c, HoleFrame(200, 200, 50, 50, 150, 150));
    c.main.Frame.TransparentFrame = HoleFrame(1000, 800, 475, 375, 525, 425);  // a 50-pixel hole
    c.main.Frame.UseDefaultFrame = false;
    c.main.Image1 = Mapping(4000, 3000);
    c.main.Image2 = Mapping(4000, 3000);
    EXPECT_FALSE(FrameRenderer(c.ctx, c.host).AddCustomFrame());
    ASSERT_EQ(c.views.messages.size(), 1);
    EXPECT_TRUE(c.views.messages[0].contains(QStringLiteral("too small")));
    EXPECT_EQ(c.main.Image2.width(), 4000);
    EXPECT_EQ(At(c.main.Image2, 17, 33), (Rgb{17, 33, 7}));
    EXPECT_EQ(c.main.Frame.FramedPictureLeft, 0);
}

TEST(CustomFrames, PreviewFillsTheHoleAroundTheSourceAndSitsOnTheCheckerboard) {
    Context c(false);
    addBuiltInFrames(c, HoleFrame(200, 200, 50, 50, 150, 150));
    c.panel.FrameFillColor = Rgb{0, 0, 250};
    c.main.Frame.Margin = 20;
    c.main.Image1 = Mapping(83, 83);  // (83 + 20) / 103: the frame at its own size
    Bitmap preview(200, 200);
    FrameRenderer r(c.ctx, c.host);
    r.PreviewCustomFrame(preview);
    EXPECT_EQ(At(preview, 55, 55), (Rgb{0, 0, 250}));  // the hole around the source: the fill colour
    EXPECT_EQ(At(preview, 60, 60), (Rgb{2, 2, 7}));    // the source from (48 + 10, 48 + 10)
    EXPECT_EQ(At(preview, 10, 10), (Rgb{40, 0, 0}));

    // A wider framed picture is scaled to the preview's width, centred, the checkerboard above it.
    c.main.Image1 = Mapping(186, 83);
    r.PreviewCustomFrame(preview);
    EXPECT_EQ(At(preview, 104, 10), (Rgb{0xBF, 0xBF, 0xBF}));
    EXPECT_EQ(At(preview, 100, 190), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(preview, 100, 52), (Rgb{40, 0, 0}));
}
