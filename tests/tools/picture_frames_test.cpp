// Picture and coloured frames (kinds 2 and 3): the light test, the opening scan, the fit in 1/20000
// units, the turn for portrait pictures, the number mapping, and the embedded frame pictures.
#include <gtest/gtest.h>

#include "conversion/frame_renderers.h"
#include "frames_support.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/resample.h"

using namespace framestest;
using namespace conversion;
using namespace tools;

namespace {

bool light(Rgb c) {
    const uint8_t bgr[3] = {c.b, c.g, c.r};
    return IsLightFramePixel(bgr);
}

}  // namespace

TEST(PictureFrames, LightIsTheColourValueAtLeast13824000NotBrightness) {
    struct Case {
        Rgb c;
        bool light;
    };
    const Case cases[] = {
        {{255, 255, 255}, true},  {{0, 0, 211}, true},    // blue above 210 is enough
        {{0, 240, 210}, true},    {{255, 239, 210}, false},  // blue 210 needs green 240
        {{255, 255, 200}, false}, {{250, 250, 205}, false},  // a cream mat is dark
    };
    for (const Case& c : cases) EXPECT_EQ(light(c.c), c.light) << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
}

TEST(PictureFrames, OpeningScanKeepsItsQuirks) {
    struct Case {
        const char* what;
        Bitmap frame;
        FrameOpening expected;
    };
    Bitmap dark(400, 300, PixelFormat::pf24bit, Rgb{90, 60, 30});
    const Case cases[] = {
        // light columns 50..339 and rows 40..259: R and B count two pixels less than the frame's widths
        {"plain", PictureFrame(400, 300, 50, 40, 340, 260), {50, 58, 40, 38}},
        // a light run reaching the picture's own right and bottom edges gives -1
        {"open to the right and bottom", PictureFrame(400, 300, 50, 40, 400, 300), {50, -1, 40, -1}},
        // reaching the left and top edges stops at 1
        {"open to the left and top", PictureFrame(400, 300, 0, 0, 340, 260), {1, 58, 1, 38}},
        {"no opening", dark, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameOpening o = ScanFrameOpening(c.frame);
        EXPECT_EQ(o.L, c.expected.L);
        EXPECT_EQ(o.R, c.expected.R);
        EXPECT_EQ(o.T, c.expected.T);
        EXPECT_EQ(o.B, c.expected.B);
    }
}

TEST(PictureFrames, WorkedExampleOfTheFirstFrame) {
    // The embedded first frame's opening is found where the fit's example puts it.
    const Bitmap& frame1 = Repo().picture("Form5.Frame1");
    const FrameOpening o = ScanFrameOpening(frame1);
    EXPECT_EQ(o.L, 200);
    EXPECT_EQ(o.R, 198);
    EXPECT_EQ(o.T, 150);
    EXPECT_EQ(o.B, 148);
    const FrameFit fit = FitFrame(1000, 750, 1500, 1125, o);
    EXPECT_EQ(fit.SX, 18148);
    EXPECT_EQ(fit.SY, 18137);
    EXPECT_EQ(fit.width, 1361);
    EXPECT_EQ(fit.height, 1019);
    EXPECT_EQ(fit.left, 181);
    EXPECT_EQ(fit.top, 136);

    Context c;
    Bitmap picture = Mapping(1000, 750);
    FrameRenderer(c.ctx, c.host).AddFrame(picture, 1);
    ASSERT_EQ(picture.width(), 1361);
    ASSERT_EQ(picture.height(), 1019);
    EXPECT_EQ(At(picture, 181, 136), (Rgb{0, 0, 7}));
    EXPECT_EQ(At(picture, 181 + 999, 136 + 749), (Rgb{uint8_t(999), uint8_t(749), 7}));
    EXPECT_NE(At(picture, 180, 136).b, 7);
    EXPECT_EQ(c.main.ResultWidth, 1361);
    EXPECT_EQ(c.main.ResultHeight, 1019);
    EXPECT_EQ(c.host.zoom, 100);
    EXPECT_EQ(c.host.centred, 1);
}

TEST(PictureFrames, NumbersOutsideTheirRangeUseTheFirstFrame) {
    EXPECT_STREQ(RealisticFramePicture(8), "Form5.Frame10");
    EXPECT_STREQ(RealisticFramePicture(12), "Form5.frame14");
    EXPECT_STREQ(ColouredFramePicture(3), "Form5.Frame8");
    EXPECT_STREQ(ColouredFramePicture(4), "Form5.Frame6");
    for (int n : {0, 13, -1}) EXPECT_STREQ(RealisticFramePicture(n), "Form5.Frame1") << n;
    for (int n : {0, 6}) EXPECT_STREQ(ColouredFramePicture(n), "Form5.Frame1") << n;
}

TEST(PictureFrames, PortraitPicturesTurnTheFrameSquareOnesDoNot) {
    // A landscape frame whose opening is 300 x 200 in a 400 x 300 picture.
    const Bitmap frame = PictureFrame(400, 300, 50, 50, 350, 250);
    struct Case {
        int w, h;
        int outW, outH;
    };
    // Portrait: the turned frame (300 x 400, opening 202 x 302 with the two extra pixels) fits 100 x 150
    // (unturned it would give 132 x 221); square: no turn, the frame stretches more in height than in
    // width.
    for (const Case& k : {Case{100, 150, 148, 197}, Case{120, 120, 158, 177}}) {
        SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
        Bitmap picture = Mapping(k.w, k.h);
        FrameWithPicture(picture, frame, nullptr);
        EXPECT_EQ(picture.width(), k.outW);
        EXPECT_EQ(picture.height(), k.outH);
    }
}

TEST(PictureFrames, ColourOffsetsShiftTheFrameNotThePictureAndZeroChangesNothing) {
    Context c;
    c.main.Frame.RedOffset = c.main.Frame.GreenOffset = c.main.Frame.BlueOffset = 0;
    Bitmap plain = Mapping(300, 200), coloured = Mapping(300, 200);
    FrameRenderer r(c.ctx, c.host);
    r.AddFrame(plain, 1);
    r.AddColorFrame(coloured, 1);
    EXPECT_TRUE(toolkit::BitmapsEqual(plain, coloured));

    c.main.Frame.RedOffset = 255;
    c.main.Frame.BlueOffset = -255;
    Bitmap shifted = Mapping(300, 200);
    r.AddColorFrame(shifted, 1);
    ASSERT_EQ(shifted.width(), plain.width());
    EXPECT_EQ(At(shifted, 5, 5).r, 255);
    EXPECT_EQ(At(shifted, 5, 5).b, 0);
    const FrameFit fit = FitFrame(300, 200, 1500, 1125, ScanFrameOpening(Repo().picture("Form5.Frame1")));
    EXPECT_EQ(At(shifted, fit.left + 10, fit.top + 10), (Rgb{10, 10, 7}));
}

TEST(PictureFrames, ProductsBeyond32BitsRaiseAnErrorAndHugeResultsAreRefusedBeforeTheyAreMade) {
    const FrameOpening o{200, 198, 150, 148};
    EXPECT_THROW(FitFrame(107375, 750, 1500, 1125, o), toolkit::OverflowError);
    EXPECT_NO_THROW(FitFrame(50000, 750, 1500, 1125, o));
    // The resampler's widest output is 21845 columns: the framed picture is refused before it exists.
    Bitmap wide(16500, 2);
    EXPECT_THROW(FrameWithPicture(wide, Repo().picture("Form5.Frame1"), nullptr), toolkit::RangeError);
    EXPECT_EQ(wide.width(), 16500);
}

TEST(PictureFrames, EveryEmbeddedFrameHasALightOpeningThatBothScansFind) {
    for (int number = 1; number <= 12; ++number) {
        const char* name = RealisticFramePicture(number);
        SCOPED_TRACE(name);
        const Bitmap& f = Repo().picture(name);
        const FrameOpening o = ScanFrameOpening(f);
        // The opening lies well inside the picture and the frame is a frame: over 6 % on each side.
        EXPECT_GT(o.L, f.width() / 16);
        EXPECT_GT(o.R, f.width() / 16);
        EXPECT_GT(o.T, f.height() / 16);
        EXPECT_GT(o.B, f.height() / 16);
        EXPECT_LT(o.L, f.width() / 4);
        EXPECT_LT(o.T, f.height() / 4);
        // The opening is light throughout (but for what the JPEG blurs at its very edge), so the picture
        // covers a clean hole.
        for (int y = o.T + 3; y < f.height() - o.B - 5; y += 7)
            for (int x = o.L + 3; x < f.width() - o.R - 5; x += 7)
                ASSERT_TRUE(IsLightFramePixel(f.scanLine(y) + 3 * x)) << x << "," << y;
        // The preview's corner scan on the picture drawn 700 pixels square meets the frame inside the
        // 200 x 200 preview.
        Bitmap corner(200, 200);
        toolkit::Canvas(corner).stretchDraw(toolkit::Rect{0, 0, 700, 700}, f);
        EXPECT_TRUE(IsLightFramePixel(corner.scanLine(199) + 3 * 180));
        EXPECT_TRUE(IsLightFramePixel(corner.scanLine(180) + 3 * 199));
        EXPECT_FALSE(IsLightFramePixel(corner.scanLine(5) + 3 * 180));
        EXPECT_FALSE(IsLightFramePixel(corner.scanLine(180) + 3 * 5));
    }
}
