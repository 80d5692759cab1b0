/*
 * Checks the toolkit Bitmap: the colour a bitmap is filled with when made or resized, filling
 * large pictures, switching between 24 and 32 bits, assignment, and what happens when rows of a
 * shared picture are written through WritableRows or OwnPixels. Pixels are read back with pixel24
 * or as raw bytes from scanLine: blue, green, red, plus an alpha byte in 32 bits. Several tests
 * keep a second bitmap that shares the pixels and check that it stays unchanged once the first is
 * written. Assignment and copying must therefore share pixels until a write, and the write must
 * detach.
 */
#include <gtest/gtest.h>

#include <QColorSpace>

#include "toolkit/bitmap.h"
#include "toolkit/row_access.h"

using namespace toolkit;

TEST(Bitmap, NewSizeIsFilledWithTheBrushColourInBothFormats) {
    Bitmap b(3, 2);
    // A bitmap made with no colour starts white; the brush colour set next only takes effect at
    // the resize.
    EXPECT_EQ(pixel24(b.scanLine(1), 2), kWhite);
    b.setBrushColor(Rgb{10, 20, 30});
    b.setSize(4, 5);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.height(), 5);
    // All 20 pixels are checked, including the old 3 x 2 area, so resizing must refill everything
    // with the brush colour and keep no old white.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(pixel24(b.scanLine(y), x), (Rgb{10, 20, 30}));
    // rows are blue, green, red
    EXPECT_EQ(b.scanLine(0)[0], 30);
    EXPECT_EQ(b.scanLine(0)[2], 10);

    Bitmap a(2, 2, PixelFormat::pf32bit, Rgb{1, 2, 3});
    // In 32 bits each pixel takes 4 bytes, so +4 is pixel 1 of row 1: blue 3, green 2, red 1, then
    // alpha 255.
    const uint8_t* p = a.scanLine(1) + 4;
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 255);
}

TEST(Bitmap, FillReachesEveryRowOfALargePictureAndLeavesASharedCopy) {
    // Pictures of many row chunks, of one, and of one row; grey (filled bytewise) and coloured
    // (copied from the first row) in 24 bits, and 32 bits.
    struct Case { int w, h; PixelFormat format; Rgb colour; };
    for (const Case c : {Case{301, 1001, PixelFormat::pf24bit, Rgb{7, 7, 7}},
                         Case{301, 1001, PixelFormat::pf24bit, Rgb{10, 20, 30}},
                         Case{257, 700, PixelFormat::pf32bit, Rgb{10, 20, 30}},
                         Case{5, 3, PixelFormat::pf24bit, Rgb{10, 20, 30}},
                         Case{9, 1, PixelFormat::pf24bit, Rgb{10, 20, 30}}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " " << int(c.format));
        Bitmap b(c.w, c.h, c.format, kBlack);
        // The copy is taken before fill, while both share the black pixels; fill must detach b and
        // leave this copy black.
        const Bitmap shared = b;
        b.fill(c.colour);
        auto countOf = [&](const Bitmap& bitmap, Rgb colour) {
            // A copy is converted to 24 bits so pixel24 can read either format, and the bitmap
            // under test keeps its own format.
            Bitmap as24 = bitmap;
            as24.setPixelFormat(PixelFormat::pf24bit);
            int count = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) count += pixel24(as24.scanLine(y), x) == colour;
            return count;
        };
        EXPECT_EQ(countOf(b, c.colour), c.w * c.h);
        EXPECT_EQ(countOf(shared, kBlack), c.w * c.h);
        if (c.format == PixelFormat::pf32bit) {
            // Byte 4 x w - 1 of the last row is the alpha of the last pixel (1027 for w 257); fill
            // must set it to 255 through to the end.
            EXPECT_EQ(b.scanLine(c.h - 1)[4 * c.w - 1], 255);  // opaque
        }
    }
}

TEST(Bitmap, FormatChangeKeepsThePicture) {
    Bitmap b(2, 1);
    setPixel24(b.scanLine(0), 1, Rgb{200, 100, 50});
    // In 32 bits pixel 1 starts at byte 4: byte 6 is red 200 and byte 7 is the alpha 255 the
    // conversion adds.
    b.setPixelFormat(PixelFormat::pf32bit);
    EXPECT_EQ(b.bytesPerPixel(), 4);
    EXPECT_EQ(b.scanLine(0)[4 + 2], 200);
    EXPECT_EQ(b.scanLine(0)[4 + 3], 255);
    // Going back to 24 bits drops the alpha and must restore the exact colour.
    b.setPixelFormat(PixelFormat::pf24bit);
    EXPECT_EQ(pixel24(b.scanLine(0), 1), (Rgb{200, 100, 50}));
}

TEST(Bitmap, AssignmentCopiesPixelsNotTheDrawingState) {
    Bitmap a(2, 2, PixelFormat::pf24bit, Rgb{9, 9, 9});
    Bitmap b;
    b.setBrushColor(kBlack);
    // assign takes a's pixels, but b keeps the brush colour set before; a is then written to show
    // that b does not follow.
    b.assign(a);
    setPixel24(a.scanLine(0), 0, kBlack);  // a's later change does not reach b
    EXPECT_EQ(pixel24(b.scanLine(0), 0), (Rgb{9, 9, 9}));
    EXPECT_EQ(b.brushColor(), kBlack);
}

TEST(Bitmap, WritingRowsOfASharedPictureLeavesTheOtherAndKeepsWhatTheImageCarries) {
    // Large enough (over 4 MB) for the copy made on the pool, and a small one copied plainly.
    for (const int side : {1300, 40}) {
        SCOPED_TRACE(side);
        // The height of side - 3 makes the picture non-square: 1300 x 1297 at 3 bytes is about 5
        // MB, past the 4 MB pool copy, while 40 x 37 is copied plainly.
        Bitmap a(side, side - 3);
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) setPixel24(a.scanLine(y), x, Rgb{uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
        a.image().setDotsPerMeterX(3937);
        a.image().setDotsPerMeterY(2000);
        a.image().setOffset(QPoint(5, -7));
        a.image().setText(QStringLiteral("Comment"), QStringLiteral("kept"));
        a.image().setColorSpace(QColorSpace::SRgb);
        // copy() makes a deep copy, so this reference cannot change along with a's shared pixels.
        const QImage before = a.image().copy();
        Bitmap b;
        b.assign(a);
        {
            // The rows object lives only in this block, so its writes are finished before the
            // comparisons; b still shares a's pixels at this point.
            const WritableRows rows(b);
            rows[b.height() - 1][0] = 1;
            // Index 3 x w - 1 is the last byte of row 0, the red of its last pixel; writing both
            // the first and the last row catches a copy that stops short.
            rows[0][3 * b.width() - 1] = 2;
        }
        EXPECT_EQ(a.image(), before);  // the pixels of the other bitmap are untouched
        QImage expected = before;
        expected.scanLine(expected.height() - 1)[0] = 1;
        expected.scanLine(0)[3 * expected.width() - 1] = 2;
        EXPECT_EQ(b.image(), expected);
        EXPECT_EQ(b.image().dotsPerMeterX(), 3937);
        EXPECT_EQ(b.image().dotsPerMeterY(), 2000);
        EXPECT_EQ(b.image().offset(), QPoint(5, -7));
        EXPECT_EQ(b.image().text(QStringLiteral("Comment")), QStringLiteral("kept"));
        EXPECT_EQ(b.image().colorSpace(), QColorSpace(QColorSpace::SRgb));
        // Format_BGR888 is the QImage layout whose byte order is blue, green, red, as the 24-bit
        // rows are.
        EXPECT_EQ(b.image().format(), QImage::Format_BGR888);
        // Without keeping the pixels (for a caller that writes every row): its own pixels and all else.
        Bitmap c;
        c.assign(a);
        // false asks for a buffer of c's own without copying the pixel values; resolution, offset
        // and text must still come over from a.
        OwnPixels(c, false);
        EXPECT_TRUE(c.image().isDetached());
        // A different bit address shows that c no longer shares a's buffer, while a itself is
        // unchanged.
        EXPECT_NE(c.image().constBits(), a.image().constBits());
        EXPECT_EQ(c.image().size(), a.image().size());
        EXPECT_EQ(c.image().dotsPerMeterX(), 3937);
        EXPECT_EQ(c.image().offset(), QPoint(5, -7));
        EXPECT_EQ(c.image().text(QStringLiteral("Comment")), QStringLiteral("kept"));
        EXPECT_EQ(a.image(), before);
    }
}
