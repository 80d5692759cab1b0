#include <gtest/gtest.h>

#include "toolkit/bitmap.h"

using namespace toolkit;

TEST(Bitmap, NewSizeIsFilledWithTheBrushColourInBothFormats) {
    Bitmap b(3, 2);
    EXPECT_EQ(pixel24(b.scanLine(1), 2), kWhite);
    b.setBrushColor(Rgb{10, 20, 30});
    b.setSize(4, 5);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(pixel24(b.scanLine(y), x), (Rgb{10, 20, 30}));
    // rows are blue, green, red
    EXPECT_EQ(b.scanLine(0)[0], 30);
    EXPECT_EQ(b.scanLine(0)[2], 10);

    Bitmap a(2, 2, PixelFormat::pf32bit, Rgb{1, 2, 3});
    const uint8_t* p = a.scanLine(1) + 4;
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 255);
}

TEST(Bitmap, FormatChangeKeepsThePicture) {
    Bitmap b(2, 1);
    setPixel24(b.scanLine(0), 1, Rgb{200, 100, 50});
    b.setPixelFormat(PixelFormat::pf32bit);
    EXPECT_EQ(b.bytesPerPixel(), 4);
    EXPECT_EQ(b.scanLine(0)[4 + 2], 200);
    EXPECT_EQ(b.scanLine(0)[4 + 3], 255);
    b.setPixelFormat(PixelFormat::pf24bit);
    EXPECT_EQ(pixel24(b.scanLine(0), 1), (Rgb{200, 100, 50}));
}

TEST(Bitmap, AssignmentCopiesPixelsNotTheDrawingState) {
    Bitmap a(2, 2, PixelFormat::pf24bit, Rgb{9, 9, 9});
    Bitmap b;
    b.setBrushColor(kBlack);
    b.assign(a);
    setPixel24(a.scanLine(0), 0, kBlack);  // a's later change does not reach b
    EXPECT_EQ(pixel24(b.scanLine(0), 0), (Rgb{9, 9, 9}));
    EXPECT_EQ(b.brushColor(), kBlack);
}
