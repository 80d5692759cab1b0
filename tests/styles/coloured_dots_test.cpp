/*
 * Runs DrawColouredDots on flat grey sources over black sheets and checks the grey each dot gets
 * at its centre, the black left between dots and along the edges, and the inputs that must leave
 * the sheet untouched.
 */
#include <gtest/gtest.h>

#include "styles/sketch/coloured_dots.h"
#include "tests/styles/graphic_support.h"

using namespace styles;
using namespace toolkit;
using namespace graphic_test;

TEST(ColouredDots, DotsOfGreyAreBrightenedByTheCellToCircleRatio) {
    struct Case {
        // p1 is the first slider; centre is the pixel read in a picture of side size, and dot the
        // grey expected there.
        int p1, size, centre, dot;
    };
    // Cells of 5 (k = 12): ((9 x 128 - 120) x 100) div 13 div 100 = 79. Cells of 260 (k = 14534): 159.
    for (const Case& c : {Case{0, 20, 5, 79}, Case{255, 520, 260, 159}}) {
        SCOPED_TRACE(c.p1);
        Context h;
        h.sliders({c.p1, 0, 0, 0, 0});
        const Bitmap src = flat(c.size, c.size, Rgb{128, 128, 128});
        Bitmap dst = flat(c.size, c.size, kBlack);
        DrawColouredDots(h.ctx, src, dst);
        EXPECT_EQ(at(dst, c.centre, c.centre), (Rgb{uint8_t(c.dot), uint8_t(c.dot), uint8_t(c.dot)}));
        EXPECT_EQ(at(dst, 0, 0), kBlack);
        EXPECT_EQ(at(dst, c.size - 1, c.size - 1), kBlack);
    }
}

TEST(ColouredDots, GridKeepsHalfACellOfBlackAlongTheEdges) {
    Context h;
    h.sliders({0, 0, 0, 0, 0});
    const Bitmap src = flat(20, 20, Rgb{128, 128, 128});
    Bitmap dst = flat(20, 20, kBlack);
    DrawColouredDots(h.ctx, src, dst);
    // Only the top three rows and the left three columns are checked here.
    for (int i = 0; i < 20; ++i)
        for (int edge : {0, 1, 2}) {
            EXPECT_EQ(at(dst, i, edge), kBlack) << i;
            EXPECT_EQ(at(dst, edge, i), kBlack) << i;
        }
    EXPECT_EQ(at(dst, 15, 15).r, 79);  // the last dot, one cell from the right and bottom
}

TEST(ColouredDots, PictureSmallerThanTwoCellsGetsNoDot) {
    Context h;
    h.sliders({0, 0, 0, 0, 0});
    const Bitmap src = flat(9, 30, Rgb{128, 128, 128});
    Bitmap dst = flat(9, 30, kBlack);
    DrawColouredDots(h.ctx, src, dst);
    // A single black colour means no pixel was written at all.
    EXPECT_EQ(colours(dst), (std::set<std::tuple<int, int, int>>{{0, 0, 0}}));
}

TEST(ColouredDots, TextureWithoutAStrengthChangesNothing) {
    Context h;
    h.sliders({0, 0, 0, 0, 0});
    // The texture box is ticked but no texture is chosen (index -1).
    h.panel.CheckBox3 = true;
    h.panel.TextureListIndex = -1;
    h.main.Image4 = pattern(256, 256);
    const Bitmap src = flat(20, 20, Rgb{128, 128, 128});
    Bitmap dst = flat(20, 20, kBlack);
    DrawColouredDots(h.ctx, src, dst);
    // Same dot as the plain 20 x 20 run, so the texture setting had no effect.
    EXPECT_EQ(at(dst, 5, 5).r, 79);
    EXPECT_EQ(at(dst, 19, 19), kBlack);
}
