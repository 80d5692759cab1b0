/*
 * Checks Canvas drawing on Bitmaps: filled rectangles, lines, polygons under both fill rules,
 * ellipses, flood fill, rectangle copies with stretching, alpha blending and text. A new Bitmap
 * starts white, and the tests treat white as untouched. They read pixels back as Rgb and check
 * exact colours and counts. Shapes are half-open: right and bottom edges and line end points are
 * not painted, and anything past the bitmap is clipped without being written.
 */
#include <gtest/gtest.h>

#include "toolkit/canvas.h"

using namespace toolkit;

namespace {

Rgb at(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }

// Counts the pixels equal to c over the whole bitmap; the tests use it to measure painted areas.
int countColour(const Bitmap& b, Rgb c) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) n += at(b, x, y) == c;
    return n;
}

constexpr Rgb kRed{255, 0, 0};

}  // namespace

TEST(Canvas, FillRectExcludesRightAndBottomEdgesAndClipsAtEveryEdge) {
    Bitmap b(10, 10);
    Canvas c(b);
    c.brush().color = kRed;
    // Rect{2, 3, 5, 7} with its right and bottom edges left out covers x 2..4 and y 3..6: 3
    // columns by 4 rows.
    c.fillRect(Rect{2, 3, 5, 7});
    EXPECT_EQ(countColour(b, kRed), 3 * 4);
    EXPECT_EQ(at(b, 4, 6), kRed);
    EXPECT_EQ(at(b, 5, 6), kWhite);
    EXPECT_EQ(at(b, 4, 7), kWhite);

    // Each rectangle overlaps the 10 x 10 bitmap only at a corner or an edge: 2 x 2, 2 x 1, 1 x 2
    // and 1 x 1 are left after clipping.
    const Rect outside[] = {{-5, -5, 2, 2}, {8, -3, 20, 1}, {-4, 8, 1, 30}, {9, 9, 40, 40}};
    Bitmap d(10, 10);
    Canvas cd(d);
    cd.brush().color = kRed;
    for (const Rect& r : outside) cd.fillRect(r);
    EXPECT_EQ(countColour(d, kRed), 4 + 2 + 2 + 1);
    cd.fillRect(Rect{20, 20, 30, 30});  // wholly outside
    cd.brush().style = BrushStyle::Clear;
    cd.fillRect(Rect{0, 0, 10, 10});  // a clear brush paints nothing
    // Still 9, so neither the rectangle wholly outside nor the clear brush added any red.
    EXPECT_EQ(countColour(d, kRed), 9);
}

TEST(Canvas, LineExcludesItsEndPointAndMovesThePen) {
    Bitmap b(10, 10);
    Canvas c(b);
    c.pen().color = kBlack;
    c.moveTo(1, 1);
    c.lineTo(6, 1);
    // From (1, 1) to (6, 1) paints x 1..5, five pixels, and leaves (6, 1) for the next segment.
    EXPECT_EQ(countColour(b, kBlack), 5);
    EXPECT_EQ(at(b, 5, 1), kBlack);
    EXPECT_EQ(at(b, 6, 1), kWhite);
    c.lineTo(6, 4);  // continues from the end point, which it now draws
    EXPECT_EQ(at(b, 6, 1), kBlack);
    EXPECT_EQ(at(b, 6, 4), kWhite);
    c.moveTo(-5, 8);  // clipped, never written outside
    c.lineTo(20, 8);
    // Both ends of row 8 are painted, though the line starts and ends outside the bitmap.
    EXPECT_EQ(at(b, 0, 8), kBlack);
    EXPECT_EQ(at(b, 9, 8), kBlack);
}

TEST(Canvas, PolygonFillRuleDecidesTheInsideOfAStar) {
    // A five-pointed star drawn in one stroke: its centre is inside by winding, outside by alternate.
    const std::vector<Point> star = {{50, 5}, {79, 95}, {2, 40}, {98, 40}, {21, 95}};
    for (FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
        Bitmap b(100, 100);
        Canvas c(b);
        c.setFillMode(mode);
        // A clear pen leaves only the brush fill, so the pixels show the fill rule alone.
        c.pen().style = PenStyle::Clear;
        c.brush().color = kRed;
        c.polygon(star);
        EXPECT_EQ(at(b, 50, 55) == kRed, mode == FillMode::Winding);
        EXPECT_EQ(at(b, 50, 20), kRed);  // a point of the star is inside either way
    }
}

TEST(Canvas, PolygonFillsPixelCentresAndClips) {
    Bitmap b(10, 10);
    Canvas c(b);
    c.pen().style = PenStyle::Clear;
    c.brush().color = kRed;
    // Corners (2, 2) to (6, 5) cover columns 2..5 and rows 2..4 when pixel centres are sampled,
    // which gives 4 x 3.
    c.polygon({{2, 2}, {6, 2}, {6, 5}, {2, 5}});
    EXPECT_EQ(countColour(b, kRed), 4 * 3);  // right and bottom edges excluded
    Bitmap d(10, 10);
    Canvas cd(d);
    cd.pen().style = PenStyle::Clear;
    cd.brush().color = kRed;
    // A square far larger than the bitmap must fill all 100 pixels, clipped to the bitmap.
    cd.polygon({{-20, -20}, {30, -20}, {30, 30}, {-20, 30}});
    EXPECT_EQ(countColour(d, kRed), 100);
}

TEST(Canvas, EllipseStaysInsideItsRectangle) {
    Bitmap b(20, 20);
    Canvas c(b);
    c.pen().color = kBlack;
    c.brush().color = kRed;
    // Both outline and fill must stay within x 2..11 and y 4..9; every other pixel stays white.
    c.ellipse(Rect{2, 4, 12, 10});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (x < 2 || x >= 12 || y < 4 || y >= 10) {
                ASSERT_EQ(at(b, x, y), kWhite) << x << "," << y;
            }
    // (7, 7) is the centre and takes the brush; (2, 7) is the left edge at mid-height and takes
    // the pen.
    EXPECT_EQ(at(b, 7, 7), kRed);
    EXPECT_EQ(at(b, 2, 7), kBlack);
    // Only checks that an ellipse reaching past every side runs; no pixel is asserted.
    c.ellipse(Rect{-30, -30, 50, 50});  // larger than the bitmap: clipped
}

TEST(Canvas, FloodFillStopsAtTheBorderAndEndsWhenNothingWouldChange) {
    Bitmap b(9, 9);
    Canvas c(b);
    c.pen().color = kBlack;
    c.brush().style = BrushStyle::Clear;
    // With a clear brush only the outline is drawn: a 7 x 7 ring over 1..7 whose inside is the 5 x
    // 5 block 2..6.
    c.rectangle(Rect{1, 1, 8, 8});  // border ring around a 5 x 5 inside
    c.brush().style = BrushStyle::Solid;
    c.brush().color = kRed;
    // Border style spreads from (4, 4) until it meets black, so exactly the 25 inner pixels turn
    // red.
    c.floodFill(4, 4, kBlack, FloodFillStyle::Border);
    EXPECT_EQ(countColour(b, kRed), 25);
    EXPECT_EQ(at(b, 0, 0), kWhite);

    // surface fill with the fill colour equal to the seed colour must still end
    c.brush().color = kWhite;
    c.floodFill(0, 0, kWhite, FloodFillStyle::Surface);
    // The fill of white over white left the 25 red pixels as they were.
    EXPECT_EQ(countColour(b, kRed), 25);
    c.brush().color = Rgb{0, 0, 255};
    c.floodFill(0, 0, kWhite, FloodFillStyle::Surface);
    // Surface style spreads over connected white from (0, 0): 81 pixels less the 25 red and the 24
    // of the black ring leaves 32 that turn blue.
    EXPECT_EQ(countColour(b, Rgb{0, 0, 255}), 81 - 25 - 24);
    c.floodFill(-1, 3, kWhite, FloodFillStyle::Surface);  // outside: nothing
}

TEST(Canvas, CopyRectClipsToBothBitmapsAndStretchesNearest) {
    Bitmap src(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) setPixel24(src.scanLine(y), x, Rgb{uint8_t(x + 10 * y), 0, 0});
    Bitmap dst(6, 6, PixelFormat::pf24bit, kBlack);
    Canvas c(dst);
    // Both rectangles are 4 x 4, so there is no stretch; clipping the destination's first row and
    // column also drops source row and column 0.
    c.copyRect(Rect{-1, -1, 3, 3}, src, Rect{0, 0, 4, 4});
    EXPECT_EQ(at(dst, 0, 0).r, 11);  // source (1,1) lands at (0,0)
    EXPECT_EQ(at(dst, 2, 2).r, 33);
    // (3, 3) lies on the destination rectangle's excluded right and bottom edge, so it stays
    // black.
    EXPECT_EQ(at(dst, 3, 3), kBlack);
    c.copyRect(Rect{4, 4, 8, 8}, src, Rect{2, 2, 6, 6});  // source rectangle partly outside
    // The source rectangle runs past the 4 x 4 source, yet (4, 4) takes source (2, 2), red 22, and
    // (5, 5) takes (3, 3), red 33: the clip keeps the pixels one to one.
    EXPECT_EQ(at(dst, 4, 4).r, 22);
    EXPECT_EQ(at(dst, 5, 5).r, 33);
    Bitmap big(8, 8, PixelFormat::pf24bit, kBlack);
    Canvas cb(big);
    // 4 x 4 onto 8 x 8 doubles each pixel by nearest choice: destination x 0 and 1 take source x
    // 0, x 2 takes source x 1, and (7, 7) takes (3, 3).
    cb.copyRect(Rect{0, 0, 8, 8}, src, Rect{0, 0, 4, 4});
    EXPECT_EQ(at(big, 7, 7).r, 33);
    EXPECT_EQ(at(big, 1, 0).r, 0);
    EXPECT_EQ(at(big, 2, 0).r, 1);
}

TEST(Canvas, AlphaBitmapBlendsByItsAlpha) {
    Bitmap brush(2, 1, PixelFormat::pf32bit, kBlack);
    brush.scanLine(0)[3] = 0;    // transparent
    brush.scanLine(0)[7] = 128;  // half
    Bitmap dst(2, 1);
    Canvas c(dst);
    c.draw(0, 0, brush);
    EXPECT_EQ(at(dst, 0, 0), kWhite);
    // Black at alpha 128 over white leaves 127 in red, just under half of 255; alpha 0 leaves
    // white.
    EXPECT_EQ(at(dst, 1, 0).r, 127);
}

TEST(Canvas, TextIsPlacedByItsTopLeftCorner) {
    Bitmap b(80, 40);
    Canvas c(b);
    // A clear brush paints no text background, so only the glyphs darken the white bitmap.
    c.brush().style = BrushStyle::Clear;
    c.font().size = 14;
    c.textOut(10, 12, QStringLiteral("Wg"));
    int minX = 80, minY = 40, dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (at(b, x, y).r < 128) {
                ++dark;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
            }
    EXPECT_GT(dark, 10);
    EXPECT_GE(minX, 10);
    EXPECT_GE(minY, 12);
    // The topmost dark pixel lies within 8 rows below y 12, so (10, 12) places the top of the text
    // and not its baseline.
    EXPECT_LT(minY, 12 + 8);
}
