#include <gtest/gtest.h>

#include "tests/toolkit/geometry_fixtures.h"
#include "toolkit/numbers.h"
#include "toolkit/resample.h"

using namespace toolkit;
using namespace geometry_test;

namespace {

// Blue = x, green = y, red = 7: a pixel names its own coordinates in pictures of up to 255 pixels.
Bitmap Coordinates(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) setPixel24(b.scanLine(y), x, Rgb{7, uint8_t(y), uint8_t(x)});
    return b;
}

}  // namespace

TEST(SmoothResize, InterpolatesAQuarterPixelStepsAndNeverReachesTheLastColumn) {
    Bitmap src(2, 2);
    SetGrey(src, 0, 0, 0);
    SetGrey(src, 1, 0, 200);
    SetGrey(src, 0, 1, 40);
    SetGrey(src, 1, 1, 240);
    Bitmap dst(4, 4);
    SmoothResize(src, dst);
    // Row 0 samples columns 0, 0.25, 0.5, 0.75 of the top row.
    EXPECT_EQ(Blue(dst, 0, 0), 0);
    EXPECT_EQ(Blue(dst, 1, 0), 50);
    EXPECT_EQ(Blue(dst, 2, 0), 100);
    EXPECT_EQ(Blue(dst, 3, 0), 150);
    // (3, 3) samples (0.75, 0.75): weights 2048, 6144, 6144, 18432 of 32768.
    EXPECT_EQ(Blue(dst, 3, 3), 180);
    EXPECT_EQ(Blue(dst, 0, 3), 30);
}

TEST(SmoothResize, SameSizeSamplesColumnXTimesWMinusOneOverW) {
    Bitmap src(10, 1);
    for (int x = 0; x < 10; ++x) SetGrey(src, x, 0, 20 * x);
    Bitmap dst(10, 1);
    SmoothResize(src, dst);
    EXPECT_FALSE(BitmapsEqual(src, dst));
    EXPECT_EQ(Blue(dst, 0, 0), 0);
    EXPECT_EQ(Blue(dst, 9, 0), 161);  // column 8.1 (8 + 3275 / 32768), rounded down
}

TEST(SmoothResize, ThinSourcesUseTheirOnlyRowOrColumn) {
    // A one-row source uses that row as both rows; a one-column source that column twice. The
    // weights of the missing neighbour are zero, but it must not be read either.
    struct Case { int sw, sh, dw, dh; };
    const Case cases[] = {{1, 1, 3, 3}, {2, 1, 5, 4}, {1, 2, 4, 5}, {1, 3, 4, 6}, {6, 1, 3, 2}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        Bitmap src = Mapped(c.sw, c.sh);
        Bitmap dst(c.dw, c.dh);
        SmoothResize(src, dst);
        ASSERT_EQ(dst.width(), c.dw);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                if (c.sw == 1) {
                    EXPECT_EQ(Blue(dst, x, y), Blue(dst, 0, y)) << c.sw << "x" << c.sh;
                }
                if (c.sh == 1) {
                    EXPECT_EQ(Blue(dst, x, y), Blue(dst, x, 0)) << c.sw << "x" << c.sh;
                }
                EXPECT_EQ(dst.scanLine(y)[3 * x + 1], 0);  // green of the source, never a stray byte
            }
    }
}

TEST(SmoothResize, EmptyDestinationAndTooWidePicturesAreHandled) {
    Bitmap src = Mapped(4, 4);
    Bitmap empty;
    SmoothResize(src, empty);
    EXPECT_TRUE(empty.isEmpty());
    Bitmap wide(21846, 1);
    Bitmap dst(2, 2);
    EXPECT_THROW(SmoothResize(wide, dst), RangeError);
}

TEST(BilinearResize, MapsTheDestinationLikeSmoothResize) {
    Bitmap src(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) SetGrey(src, x, y, (x * 37 + y * 53) % 256);
    Bitmap a(13, 9), b(13, 9);
    SmoothResize(src, a);
    BilinearResize(src, b);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_NEAR(Blue(a, x, y), Blue(b, x, y), 1) << x << "," << y;
    // Halfway between 0 and 201 in single precision rounds half to even: 100.5 -> 100.
    Bitmap two(2, 2);
    SetGrey(two, 0, 0, 0);
    SetGrey(two, 1, 0, 201);
    SetGrey(two, 0, 1, 0);
    SetGrey(two, 1, 1, 201);
    Bitmap four(2, 2);
    BilinearResize(two, four);
    EXPECT_EQ(Blue(four, 1, 0), 100);
}

TEST(BilinearResize, TinySourcesNeitherCrashNorReadOutside) {
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 2}}) {
        Bitmap src = Mapped(w, h);
        Bitmap dst(3, 3);
        BilinearResize(src, dst);
        EXPECT_EQ(Blue(dst, 0, 0), 0);
        EXPECT_EQ(dst.scanLine(2)[3 * 2 + 1], 0);
    }
}

TEST(StretchNearest32, TakesEveryOtherPixelWithAlpha) {
    Bitmap src = Mapped(4, 4, PixelFormat::pf32bit);
    Bitmap dst(2, 2);
    StretchNearest32(src, dst);
    ASSERT_EQ(dst.pixelFormat(), PixelFormat::pf32bit);
    EXPECT_EQ(Blue(dst, 0, 0), 0);
    EXPECT_EQ(Blue(dst, 1, 0), 2);
    EXPECT_EQ(Blue(dst, 0, 1), 20);
    EXPECT_EQ(Blue(dst, 1, 1), 22);
    EXPECT_EQ(dst.scanLine(1)[4 * 1 + 3], 102);  // alpha of source column 2
    // Enlarging repeats pixels, never past the last one.
    Bitmap big(9, 7);
    StretchNearest32(src, big);
    EXPECT_EQ(Blue(big, 8, 6), 33);
    Bitmap tall(1, 32769, PixelFormat::pf32bit);
    EXPECT_THROW(StretchNearest32(tall, dst), RangeError);
}

TEST(CropBitmap, CutsTheBlockStartingAtTheFirstPointAndClipsToThePicture) {
    struct Case { int x1, y1, x2, y2, w, h, originX, originY; };
    const Case cases[] = {
        {10, 10, 30, 20, 20, 10, 10, 10},
        {30, 20, 10, 10, 20, 10, 30, 20},  // points swapped: same size, starting at (30, 20)
        {-5, -4, 5, 6, 10, 10, -5, -4},    // partly above and left of the picture
        {35, 25, 45, 35, 10, 10, 35, 25},  // partly beyond the right and bottom edges
        {100, 100, 110, 104, 10, 4, 100, 100},  // wholly outside
        {-50, 0, -40, 5, 10, 5, -50, 0},
    };
    for (const Case& c : cases) {
        Bitmap b = Coordinates(40, 30);
        b.setPixelFormat(PixelFormat::pf32bit);  // the crop is 24-bit whatever the picture was
        CropBitmap(b, c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(b.width(), c.w);
        ASSERT_EQ(b.height(), c.h);
        EXPECT_EQ(b.pixelFormat(), PixelFormat::pf24bit);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int sx = c.originX + x, sy = c.originY + y;
                const Rgb want = (sx >= 0 && sx < 40 && sy >= 0 && sy < 30) ? Rgb{7, uint8_t(sy), uint8_t(sx)} : kWhite;
                EXPECT_EQ(pixel24(b.scanLine(y), x), want) << c.x1 << "," << c.y1 << " at " << x << "," << y;
            }
    }
    Bitmap b = Coordinates(4, 4);
    CropBitmap(b, 2, 2, 2, 3);
    EXPECT_TRUE(b.isEmpty());
}

TEST(CopyImageTile, CopiesOneTileAndClipsToSheetAndDestination) {
    const Bitmap sheet = Coordinates(30, 20);
    Bitmap dst(12, 12, PixelFormat::pf24bit, Rgb{1, 2, 3});
    CopyImageTile(sheet, dst, 10, 10, 1, 1);
    EXPECT_EQ(pixel24(dst.scanLine(0), 0), (Rgb{7, 10, 10}));
    EXPECT_EQ(pixel24(dst.scanLine(9), 9), (Rgb{7, 19, 19}));
    EXPECT_EQ(pixel24(dst.scanLine(10), 10), (Rgb{1, 2, 3}));  // outside the tile: kept
    EXPECT_EQ(dst.width(), 12);

    // A tile reaching past the sheet copies only what the sheet has; a tile wholly outside, or a
    // destination smaller than the tile, touches nothing out of bounds.
    Bitmap part(15, 15, PixelFormat::pf24bit, Rgb{1, 2, 3});
    CopyImageTile(sheet, part, 15, 15, 1, 1);
    EXPECT_EQ(pixel24(part.scanLine(0), 0), (Rgb{7, 15, 15}));
    EXPECT_EQ(pixel24(part.scanLine(4), 14), (Rgb{7, 19, 29}));
    EXPECT_EQ(pixel24(part.scanLine(5), 0), (Rgb{1, 2, 3}));
    Bitmap small(3, 2, PixelFormat::pf24bit, Rgb{1, 2, 3});
    CopyImageTile(sheet, small, 10, 10, 2, 1);
    EXPECT_EQ(pixel24(small.scanLine(1), 2), (Rgb{7, 11, 22}));
    for (auto [col, row] : {std::pair{-1, 0}, {0, -3}, {9, 9}}) {
        Bitmap none(10, 10, PixelFormat::pf24bit, Rgb{1, 2, 3});
        CopyImageTile(sheet, none, 10, 10, col, row);
        EXPECT_EQ(pixel24(none.scanLine(0), 0), (Rgb{1, 2, 3}));
    }
}

TEST(CopyImageTile32, CarriesTheNeighboursFirstRowAndColumnWhereTheSheetHasThem) {
    Bitmap sheet = Coordinates(100, 100);
    sheet.setPixelFormat(PixelFormat::pf32bit);
    Bitmap dst;
    CopyImageTile32(sheet, dst, 10, 10, 0, 0);
    ASSERT_EQ(dst.width(), 11);
    ASSERT_EQ(dst.height(), 11);
    EXPECT_EQ(dst.pixelFormat(), PixelFormat::pf32bit);
    EXPECT_EQ(Blue(dst, 10, 10), 10);  // pixel (10, 10) of the sheet: blue = x
    EXPECT_EQ(dst.scanLine(10)[4 * 10 + 1], 10);

    Bitmap last;
    CopyImageTile32(sheet, last, 10, 10, 9, 9);
    ASSERT_EQ(last.width(), 11);
    EXPECT_EQ(Blue(last, 9, 9), 99);
    // The sheet ends: the last row and column stay as the new bitmap was made (opaque white).
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(last.scanLine(10)[4 * i], 255);
        EXPECT_EQ(last.scanLine(i)[4 * 10 + 3], 255);
    }
    Bitmap outside;
    CopyImageTile32(sheet, outside, 10, 10, 20, -5);
    EXPECT_EQ(outside.width(), 11);
    EXPECT_EQ(Blue(outside, 0, 0), 255);
}

TEST(BitmapsEqual, ComparesSizeFormatAndEveryByteOfEachRow) {
    const Bitmap a = Mapped(5, 3);
    Bitmap lastPixel = Mapped(5, 3);
    lastPixel.scanLine(1)[3 * 4 + 2] = 9;
    Bitmap other32 = Mapped(5, 3);
    other32.setPixelFormat(PixelFormat::pf32bit);
    struct Case { const char* name; Bitmap b; bool equal; };
    const Case cases[] = {{"same pixels", Mapped(5, 3), true},
                          {"last pixel of a row", lastPixel, false},
                          {"pixel format", other32, false},
                          {"size", Mapped(5, 4), false}};
    for (const Case& c : cases) EXPECT_EQ(BitmapsEqual(a, c.b), c.equal) << c.name;
    EXPECT_FALSE(BitmapsEqual(Bitmap(), Bitmap()));
}
