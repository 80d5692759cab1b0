// The triptych and the panel edge shade.
#include <gtest/gtest.h>

#include "conversion/triptych.h"
#include "frames_support.h"

using namespace framestest;
using namespace conversion;
using namespace tools;

namespace {

const Rgb kFill{0, 0, 200};

// How many rows from the top (or columns from the left) hold nothing but the fill colour.
int fillRowsFromTop(const Bitmap& b) {
    int n = 0;
    for (; n < b.height(); ++n)
        for (int x = 0; x < b.width(); ++x)
            if (!(At(b, x, n) == kFill)) return n;
    return n;
}
// Counted down the middle of the first panel: the uncopied last row is fill colour, but its first
// columns lie in the panel's shaded left band.
int fillRowsFromBottom(const Bitmap& b, int column) {
    int n = 0;
    for (; n < b.height(); ++n)
        if (!(At(b, column, b.height() - 1 - n) == kFill)) return n;
    return n;
}
int fillColumnsFromLeft(const Bitmap& b) {
    int n = 0;
    for (; n < b.width(); ++n)
        for (int y = 0; y < b.height(); ++y)
            if (!(At(b, n, y) == kFill)) return n;
    return n;
}
int fillColumnsFromRight(const Bitmap& b) {
    int n = 0;
    for (; n < b.width(); ++n)
        for (int y = 0; y < b.height(); ++y)
            if (!(At(b, b.width() - 1 - n, y) == kFill)) return n;
    return n;
}

Bitmap grey(int w, int h, uint8_t v = 200) { return Bitmap(w, h, PixelFormat::pf24bit, Rgb{v, v, v}); }

}  // namespace

TEST(Triptych, SizesAndMarginsOfTheCases) {
    struct Case {
        int w, h, margin, spacing;
        int width, height, top, bottom, left, right;
    };
    const Case cases[] = {
        // margin 0: W + 2s - 1 wide; the first panel at column 0, the last picture row becomes fill
        {90, 40, 0, 10, 109, 40, 0, 1, 0, 0},
        // odd margin: top and left 75, bottom 77 rows (the dropped row included), right 75 + W - 3p
        {92, 40, 151, 10, 262, 191, 75, 77, 75, 77},
        // spacing 0: the panels touch
        {90, 40, 20, 0, 109, 60, 10, 11, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " margin " << c.margin << " spacing " << c.spacing);
        Bitmap b = grey(c.w, c.h);
        MakeTriptych(b, c.margin, c.spacing, kFill);
        EXPECT_EQ(b.width(), c.width);
        EXPECT_EQ(b.height(), c.height);
        EXPECT_EQ(fillRowsFromTop(b), c.top);
        EXPECT_EQ(fillRowsFromBottom(b, c.margin / 2 + 15), c.bottom);
        EXPECT_EQ(fillColumnsFromLeft(b), c.left);
        EXPECT_EQ(fillColumnsFromRight(b), c.right);
    }
}

TEST(Triptych, PanelsAreConsecutiveThirdsAndTheRightmostColumnsAreDropped) {
    Bitmap b = Mapping(92, 30);  // p = 30: columns 90 and 91 are dropped
    MakeTriptych(b, 20, 10, kFill);
    const int h = 10;
    for (int i = 0; i < 3; ++i) {
        const int x = h + i * 40;
        // Away from the shaded edges the panel is the picture's third, unscaled.
        EXPECT_EQ(At(b, x + 15, h + 15), (Rgb{uint8_t(30 * i + 15), 15, 7})) << i;
        EXPECT_EQ(At(b, x + 29, h + 28), (Rgb{uint8_t(30 * i + 29), 28, 7})) << i;
        EXPECT_EQ(At(b, x + 30, h + 15), kFill) << i;  // the gap
    }
    // Each panel gets its own shadow, also where panels touch (spacing 0 shows a seam).
    Bitmap t = grey(60, 30);
    MakeTriptych(t, 0, 0, kFill);
    EXPECT_EQ(At(t, 35, 15).r, 200);
    EXPECT_EQ(At(t, 20, 15).r, 200 - 80);
}

TEST(Triptych, WiderThanTheColumnLimitIsRefused) {
    Bitmap b = grey(32000, 2);
    EXPECT_THROW(MakeTriptych(b, 400, 200, kFill), std::exception);
    EXPECT_EQ(b.width(), 32000);
}

TEST(ShadePanelEdges, BandsSplitAtTheDiagonalSoNoPixelIsDarkenedTwice) {
    Bitmap b = grey(30, 30, 200);
    ShadePanelEdges(b, 0, 0, 30, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            int loss = 0;
            if (y <= 10 && x > y) loss = (10 - y) * 8;
            else if (x <= 10 && y >= x) loss = (10 - x) * 8;
            ASSERT_EQ(At(b, x, y).r, 200 - loss) << x << "," << y;
        }
    EXPECT_EQ(At(b, 0, 0).r, 120);   // the corner: the left band's, once
    EXPECT_EQ(At(b, 1, 0).r, 120);   // top band, row 0
    EXPECT_EQ(At(b, 20, 10).r, 200);  // row 10 loses nothing

    // Dark pixels clamp at 0; a small rectangle is shaded only as far as it reaches, inside the bitmap.
    Bitmap d = grey(20, 20, 50);
    ShadePanelEdges(d, 5, 5, 9, 8);
    EXPECT_EQ(At(d, 6, 5).r, 0);
    EXPECT_EQ(At(d, 5, 7).r, 0);
    EXPECT_EQ(At(d, 9, 5).r, 50);
    EXPECT_EQ(At(d, 6, 8).r, 50);
    Bitmap e = grey(5, 5, 200);
    ShadePanelEdges(e, -3, -3, 10, 10);
    EXPECT_EQ(At(e, 0, 0).r, 200 - 56);  // dx = dy = 3: the left band's loss
}
