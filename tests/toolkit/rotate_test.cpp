/*
 * Tests each picture rotation: the size of a turned picture's box, the per-pixel turn on a white
 * background with its centre crop, progress and stop handling, the alpha-keeping turn, the angle
 * dispatcher with its error path, the fixed-point and blit-based turns, and quarter turns. Each
 * test builds a fresh Fixture so that abort flags, progress-bar state and recorded messages start
 * clean. ExpectClockwise checks any clockwise quarter turn pixel by pixel through SourceOf, and
 * SourceOf is compared with -1 where no source pixel should have landed.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/geometry_fixtures.h"
#include "toolkit/numbers.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"

using namespace toolkit;
using namespace geometry_test;

namespace {

// Keeps every message shown and counts refreshes, so the error test can check that exactly one
// message appeared and that the result was redrawn.
class RecordingViews : public Views {
public:
    QStringList messages;
    int refreshes = 0;
    void showMessage(const QString& m) override { messages << m; }
    void refreshResult() override { ++refreshes; }
};

struct Fixture {
    PanelState panel;
    MainState main;
    RunFlags flags;
    HeadlessAssets assets;
    ProgressSink sink;
    RecordingViews views;
    // Declared last because members are built in declaration order, and the context holds
    // references to every member above, which must already exist.
    StyleContext ctx{panel, main, flags, assets, sink, views};
    Fixture() { main.Busy = true; }
};

// Every pixel of `turned` is the source pixel (H - 1 - y, x) -> (x, y) of a clockwise quarter turn.
void ExpectClockwise(const Bitmap& src, const Bitmap& turned) {
    // A quarter turn swaps width and height. ASSERT stops the test here, before the loop below
    // could index outside a wrongly sized picture.
    ASSERT_EQ(turned.width(), src.height());
    ASSERT_EQ(turned.height(), src.width());
    // Example: a 7x5 source turns into 5x7, and turned (0, 0) must be source (0, 4), its
    // bottom-left pixel, as a clockwise turn puts that corner at the top left.
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x)
            EXPECT_EQ(SourceOf(turned, x, y), SourceOf(src, y, src.height() - 1 - x)) << x << "," << y;
}

}  // namespace

// Rounding each product first matters for 1x1 at 45 degrees: 0.707 rounds to 1 twice, giving 2,
// where rounding the sum 1.414 would give 1. Likewise 200x200 gives 141 + 141 = 282, not 283.
// Negative angles give the same box as positive ones.
TEST(RotatedBoundingBox, RoundsEachProductBeforeAdding) {
    struct Case { int w, h, degrees, bw, bh; };
    const Case cases[] = {{100, 50, 30, 112, 93}, {100, 50, -30, 112, 93}, {100, 50, 0, 100, 50},
                          {100, 50, 90, 50, 100}, {100, 50, 180, 100, 50}, {1, 1, 45, 2, 2},
                          {200, 200, 45, 282, 282}};
    for (const Case& c : cases) {
        EXPECT_EQ(RotatedBoundingBox(c.w, c.h, c.degrees), QSize(c.bw, c.bh)) << c.w << "x" << c.h << " by " << c.degrees;
    }
}

TEST(RotateBitmapWhite, ZeroIsACopyAndNinetyTurnsClockwise) {
    // The large sizes run their rows on several threads, in blocks between two pumps.
    for (const QSize size : {QSize(8, 6), QSize(700, 230), QSize(230, 700)}) {
        Fixture f;
        const Bitmap src = Mapped(size.width(), size.height());
        Bitmap same;
        // BitmapsEqual compares size, format and every byte, so a zero turn must reproduce the
        // source exactly.
        RotateBitmapWhite(f.ctx, src, same, 0);
        EXPECT_TRUE(BitmapsEqual(src, same)) << size.width();
        Bitmap turned;
        RotateBitmapWhite(f.ctx, src, turned, 90);
        ExpectClockwise(src, turned);
    }
}

// Box for 100x50 at 30 degrees: 87 + 25 = 112 wide and 50 + 43 = 93 high. The 5x5 32-bit
// destination is replaced by a 24-bit picture of the box's size.
TEST(RotateBitmapWhite, ThirtyDegreesEnlargesToTheBoxAndKeepsTheCentre) {
    Fixture f;
    Bitmap src(100, 50, PixelFormat::pf24bit, Rgb{10, 20, 30});
    setPixel24(src.scanLine(25), 50, Rgb{1, 2, 3});
    Bitmap dst(5, 5, PixelFormat::pf32bit);
    RotateBitmapWhite(f.ctx, src, dst, 30);
    ASSERT_EQ(dst.width(), 112);
    ASSERT_EQ(dst.height(), 93);
    EXPECT_EQ(dst.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(pixel24(dst.scanLine(0), 0), kWhite);
    EXPECT_EQ(pixel24(dst.scanLine(92), 111), kWhite);
    // The source centre (50, 25) lands on the box centre (112 / 2, 93 / 2) = (56, 46).
    EXPECT_EQ(pixel24(dst.scanLine(46), 56), (Rgb{1, 2, 3}));
    // Clockwise: the source's top-left corner region lands near the top of the box.
    EXPECT_EQ(pixel24(dst.scanLine(2), 27), (Rgb{10, 20, 30}));
    EXPECT_EQ(pixel24(dst.scanLine(90), 27), kWhite);
}

TEST(RotateBitmapWhiteCentre, IsTheCentreOfTheWholeTurn) {
    // Source size, angle and centre size; the last asks for more than the turn gives.
    struct Case { int w, h, degrees, cw, ch; };
    const Case cases[] = {{300, 200, -45, 213, 141}, {301, 199, 30, 300, 200}, {120, 400, -17, 119, 399},
                          {50, 40, 0, 50, 40}, {40, 30, 10, 60, 50}};
    for (const Case& c : cases) {
        Fixture f;
        const Bitmap src = Mapped(c.w, c.h);
        Bitmap whole, centre;
        RotateBitmapWhite(f.ctx, src, whole, c.degrees);
        // Integer halving of the margin. In the last case the box of 40x30 at 10 degrees is
        // narrower than 60, so dx is negative and CropBitmap pads with white; the centre function
        // must pad the same way.
        const int dx = (whole.width() - c.cw) / 2, dy = (whole.height() - c.ch) / 2;
        CropBitmap(whole, dx, dy, dx + c.cw, dy + c.ch);
        RotateBitmapWhiteCentre(f.ctx, src, centre, c.degrees, c.cw, c.ch);
        EXPECT_TRUE(BitmapsEqual(whole, centre)) << c.w << "x" << c.h << " by " << c.degrees;
    }
}

TEST(RotateBitmapWhite, ReportsPassOneOrThreeOfThreeOutsidePreview) {
    // The caller opens the display; the rotation's last report (row 0) leaves the bar here.
    struct Case { int degrees; bool preview; int position; };
    const Case cases[] = {{30, false, 33}, {-30, false, 98}, {30, true, 0}};
    for (const Case& c : cases) {
        Fixture f;
        f.panel.Visible = c.preview;
        // Opens the progress display, as a caller would, before the rotation reports into it.
        ReportProgress(f.ctx, 0, 100, 1, 1);
        Bitmap dst;
        RotateBitmapWhite(f.ctx, Mapped(100, 50), dst, c.degrees);
        EXPECT_EQ(f.main.progress.ProgressBar1Position, c.position) << c.degrees;
    }
}

TEST(RotateBitmapWhite, StopsAfterTheRowWhereTheRequestIsSeen) {
    for (const int h : {20, 120}) {
        Fixture f;
        // The stop is requested before the call. Only the last row, which is filled first, is
        // written; every other row must hold no source pixel.
        f.flags.AbortRequested = true;
        Bitmap dst;
        RotateBitmapWhite(f.ctx, Mapped(400, h), dst, 0);
        ASSERT_EQ(dst.height(), h);
        EXPECT_EQ(SourceOf(dst, 3, h - 1), SourceOf(Mapped(400, h), 3, h - 1));  // the last row, filled first
        for (int y = 0; y < h - 1; ++y) EXPECT_EQ(SourceOf(dst, 3, y), -1) << y;
    }
}

TEST(RotateBitmapAlpha, OutsideIsFullyTransparent) {
    const Bitmap src = Mapped(10, 10, PixelFormat::pf32bit);
    Bitmap dst;
    RotateBitmapAlpha(src, dst, 45);
    ASSERT_EQ(dst.pixelFormat(), PixelFormat::pf32bit);
    // 10 * 0.707 rounds to 7, twice: a 14-pixel box.
    ASSERT_EQ(dst.width(), 14);
    const uint8_t* corner = dst.scanLine(0);
    // All four bytes zero: the uncovered corner is transparent as well as black.
    EXPECT_EQ((corner[0] | corner[1] | corner[2] | corner[3]), 0);
    const uint8_t* centre = dst.scanLine(7) + 4 * 7;
    EXPECT_GE(centre[3], 100);  // the source's own alpha, 100 + column
    // A quarter turn keeps every pixel and its alpha.
    Bitmap quarter;
    RotateBitmapAlpha(src, quarter, 90);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(SourceOf(quarter, x, y), SourceOf(src, y, 9 - x));
            // The turned pixel at (x, y) comes from source column y, whose alpha is 100 + y.
            EXPECT_EQ(quarter.scanLine(y)[4 * x + 3], 100 + y);
        }
}

TEST(RotateBitmapByAngle, EnlargesOnlyForThirtyAndReportsOnlyForPlusMinusThirty) {
    // The last report, at row 0, is (H2, H2, pass, 3): the bar at 33 after pass 1; pass 3 of 3
    // ends the display.
    struct Case { int degrees; int w, h; int position; bool open; };
    // Only +30 enlarges to the box; -30 keeps the size. Only +30 leaves the bar at pass 1 (33) and
    // open, and -30 ends it closed; 29 and 0 leave the opened bar as it was.
    const Case cases[] = {{30, 112, 93, 33, true}, {-30, 100, 50, 0, false}, {29, 100, 50, 0, true},
                          {0, 100, 50, 0, true}};
    for (const Case& c : cases) {
        Fixture f;
        ReportProgress(f.ctx, 0, 100, 1, 1);
        Bitmap dst;
        RotateBitmapByAngle(f.ctx, Mapped(100, 50), dst, c.degrees);
        EXPECT_EQ(dst.width(), c.w) << c.degrees;
        EXPECT_EQ(dst.height(), c.h) << c.degrees;
        EXPECT_EQ(f.main.progress.ProgressBar1Position, c.position) << c.degrees;
        EXPECT_EQ(f.main.progress.ProgressBar1Visible, c.open) << c.degrees;
        EXPECT_TRUE(f.views.messages.isEmpty());
    }
    Fixture cut;
    Bitmap dst;
    RotateBitmapByAngle(cut.ctx, Mapped(100, 50), dst, 29);
    // At 29 degrees the size is kept, so the uncovered top-left corner holds no source pixel.
    EXPECT_EQ(SourceOf(dst, 0, 0), -1);  // the corners are cut
    Fixture f;
    Bitmap same;
    RotateBitmapByAngle(f.ctx, Mapped(8, 6), same, 0);
    EXPECT_TRUE(BitmapsEqual(same, Mapped(8, 6)));
}

TEST(RotateBitmapByAngle, AnyErrorShowsTheMemoryMessageAndStopsTheRun) {
    Fixture f;
    ReportProgress(f.ctx, 0, 100, 1, 1);
    // A picture this wide makes the rotation fail; the dispatcher must catch that rather than let
    // it leave the call.
    Bitmap tooWide(32769, 1);
    Bitmap dst;
    RotateBitmapByAngle(f.ctx, tooWide, dst, 30);
    ASSERT_EQ(f.views.messages.size(), 1);
    EXPECT_EQ(f.views.messages[0], QString::fromUtf8(kNotEnoughMemoryMessage));
    EXPECT_TRUE(f.flags.AbortRequested);
    EXPECT_TRUE(f.flags.BatchCancelled);
    EXPECT_FALSE(f.main.progress.ProgressBar1Visible);
    EXPECT_GE(f.views.refreshes, 1);
}

TEST(RotateBitmapFixed, TurnsCounterClockwiseInSixteenSixteen) {
    Bitmap square(200, 200);
    Bitmap dst;
    // 200 * 0.7071 rounds to 141 twice, so the box is 282. The source itself is changed to 32
    // bits, as the next check shows.
    RotateBitmapFixed(square, dst, 45.0, kWhite);
    EXPECT_EQ(dst.width(), 282);
    EXPECT_EQ(dst.height(), 282);
    EXPECT_EQ(dst.pixelFormat(), PixelFormat::pf32bit);
    EXPECT_EQ(square.pixelFormat(), PixelFormat::pf32bit);

    Bitmap src = Mapped(8, 6);
    Bitmap a, b;
    // 190 and -170 degrees are the same turn and must give identical bytes.
    RotateBitmapFixed(src, a, 190.0, kWhite);
    RotateBitmapFixed(src, b, -170.0, kWhite);
    EXPECT_TRUE(BitmapsEqual(a, b));

    // A quarter turn by +90 is counter-clockwise: (x, y) goes to (y, W - 1 - x).
    Bitmap ccw;
    RotateBitmapFixed(src, ccw, 90.0, Rgb{0, 0, 255});
    ASSERT_EQ(ccw.width(), 6);
    ASSERT_EQ(ccw.height(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(SourceOf(ccw, x, y), SourceOf(src, 7 - y, x)) << x << "," << y;
}

TEST(RotateBitmapPlgBlt, TurnsClockwiseInPlace) {
    Bitmap square(200, 200);
    RotateBitmapPlgBlt(square, -45.0f, true, kWhite);
    // 283, against 282 for the same square in RotateBitmapFixed, so the two functions size their
    // box differently.
    EXPECT_EQ(square.width(), 283);
    EXPECT_EQ(square.height(), 283);

    // The large sizes are turned in bands of rows on several threads.
    for (const QSize size : {QSize(8, 6), QSize(700, 400), QSize(300, 900)}) {
        const Bitmap src = Mapped(size.width(), size.height());
        Bitmap b = src;
        RotateBitmapPlgBlt(b, 0.0f, false, kWhite);
        EXPECT_TRUE(BitmapsEqual(b, src)) << size.width();
        Bitmap q = src;
        // Unlike RotateBitmapFixed, a positive 90 here turns clockwise.
        RotateBitmapPlgBlt(q, 90.0f, true, kWhite);
        ExpectClockwise(src, q);
    }

    // Not enlarged, the corners left uncovered take the background.
    Bitmap cut = Mapped(10, 10);
    RotateBitmapPlgBlt(cut, 45.0f, false, Rgb{0, 0, 250});
    EXPECT_EQ(cut.width(), 10);
    EXPECT_EQ(pixel24(cut.scanLine(0), 0), (Rgb{0, 0, 250}));
    EXPECT_NE(SourceOf(cut, 5, 5), -1);
}

TEST(TestPlgBltRotation, OurBlitAgreesWithTheFixedPointTurn) {
    Fixture f;
    SetRandSeed(12345);
    uint32_t expected = 12345;
    // Steps the seed 200 times with the generator's own multiplier, so the check holds only if the
    // self-test draws exactly 200 numbers.
    for (int i = 0; i < 200; ++i) expected = expected * 134775813u + 1u;
    EXPECT_TRUE(TestPlgBltRotation(f.ctx));
    EXPECT_EQ(RandSeed, expected);  // two draws per sample, 100 samples
}

TEST(RotateBitmapPlgBlt, AgreesWithThePerPixelRotationInTheInterior) {
    // Both rotation paths serve the same callers, so a stamp turned either way looks the same.
    Bitmap src(60, 40, PixelFormat::pf24bit, Rgb{200, 0, 0});
    for (int y = 10; y < 20; ++y)
        for (int x = 5; x < 50; ++x) setPixel24(src.scanLine(y), x, Rgb{0, 0, 200});
    Fixture f;
    Bitmap perPixel;
    RotateBitmapWhite(f.ctx, src, perPixel, 30);
    Bitmap blit = src;
    RotateBitmapPlgBlt(blit, 30.0f, true, kWhite);
    ASSERT_NEAR(blit.width(), perPixel.width(), 2);
    int differ = 0, total = 0;
    for (int y = 0; y < std::min(blit.height(), perPixel.height()); ++y)
        for (int x = 0; x < std::min(blit.width(), perPixel.width()); ++x, ++total)
            differ += Blue(blit, x, y) != Blue(perPixel, x, y);
    // differ * 20 < total means fewer than one pixel in twenty differs.
    EXPECT_LT(differ * 20, total);  // under 5 percent, along the edges only
}

TEST(RotateBitmap90, QuarterTurnsBothWaysAndBack) {
    const Bitmap src = Mapped(7, 5);
    Bitmap cw, ccw;
    // Direction 1 turns clockwise and 0 counter-clockwise: ccw pixel (x, y) comes from source (6 -
    // y, x).
    RotateBitmap90To(1, src, cw);
    ExpectClockwise(src, cw);
    RotateBitmap90To(0, src, ccw);
    ASSERT_EQ(ccw.width(), 5);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(SourceOf(ccw, x, y), SourceOf(src, 6 - y, x));

    Bitmap inPlace = src;
    // In place, 90 matches the clockwise copy and -90 undoes it, bringing back the exact source.
    RotateBitmap90(inPlace, 90);
    EXPECT_TRUE(BitmapsEqual(inPlace, cw));
    RotateBitmap90(inPlace, -90);
    EXPECT_TRUE(BitmapsEqual(inPlace, src));
    RotateBitmap90(inPlace, 45);  // any angle but 90 turns counter-clockwise
    EXPECT_TRUE(BitmapsEqual(inPlace, ccw));
}

TEST(Rotations, TinyPicturesNeitherCrashNorHang) {
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 2}}) {
        // Every angle class on pictures of one or two pixels: zero, the enlarging and cut
        // 30-degree cases, an oblique turn, a quarter turn and a half turn.
        for (int degrees : {0, 30, -30, 45, 90, 180}) {
            Fixture f;
            const Bitmap src = Mapped(w, h);
            Bitmap a, b, c;
            RotateBitmapWhite(f.ctx, src, a, degrees);
            RotateBitmapAlpha(src, b, degrees);
            RotateBitmapByAngle(f.ctx, src, c, degrees);
            EXPECT_TRUE(f.views.messages.isEmpty());
            Bitmap d = src;
            RotateBitmapPlgBlt(d, float(degrees), true, kWhite);
            Bitmap s32 = src, e;
            RotateBitmapFixed(s32, e, degrees, kWhite);
        }
        Bitmap q = Mapped(w, h);
        RotateBitmap90(q, 90);
        EXPECT_EQ(q.width(), h);
        Bitmap empty, out;
        Fixture f;
        // An empty source must give an empty result, not a box of white.
        RotateBitmapWhite(f.ctx, empty, out, 30);
        EXPECT_TRUE(out.isEmpty());
    }
}
