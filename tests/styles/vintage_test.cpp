#include <gtest/gtest.h>

#include "styles/sketch/vintage.h"
#include "tests/styles/graphic_support.h"

using namespace styles;
using namespace toolkit;
using namespace graphic_test;

namespace {

// Old paper whose columns darken (140), keep (190) and lighten (240) the picture; its last column and
// last row, which the style never uses, would turn a pixel white.
Bitmap stripedPaper() {
    Bitmap p(4, 3);
    const uint8_t column[4] = {140, 190, 240, 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t v = y == 2 ? 0 : column[x];
            setPixel24(p.scanLine(y), x, Rgb{v, v, v});
        }
    return p;
}

}  // namespace

TEST(VintagePhoto, TonesAFlatGreyAsTheSlidersSay) {
    struct Case {
        int p1, p4, p5;
        Rgb expected;
    };
    const Case cases[] = {
        {255, 255, 127, {137, 120, 93}},  // full sepia
        {0, 255, 127, {100, 100, 100}},   // only the blurred source
        {255, 0, 127, {100, 100, 100}},   // only the grey
        {255, 255, 0, {10, 0, 0}},        // darkened by 127
        {255, 255, 255, {255, 248, 221}}, // lightened by 128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << " " << c.p4 << " " << c.p5);
        Context h;
        h.assets.add(kOldPaperPicture, stripedPaper());  // P3 = 0: the paper does nothing
        h.panel.Visible = true;
        h.sliders({c.p1, 127, 0, c.p4, c.p5});
        Bitmap src = flat(12, 9, Rgb{100, 100, 100}), dst;
        DrawVintagePhoto(h.ctx, src, dst);
        ASSERT_EQ(dst.width(), 12);
        ASSERT_EQ(dst.height(), 9);
        EXPECT_EQ(colours(dst).size(), 1u);
        EXPECT_EQ(at(dst, 5, 4), c.expected);
        EXPECT_FALSE(h.main.Busy);
    }
}

TEST(VintagePhoto, PaperRepeatsWithoutItsLastColumnAndRow) {
    Context h;
    h.assets.add(kOldPaperPicture, stripedPaper());
    h.panel.Visible = true;
    h.sliders({0, 0, 50, 0, 127});  // grey only, d = 190 - paper
    Bitmap src = flat(7, 5, Rgb{100, 100, 100}), dst;
    DrawVintagePhoto(h.ctx, src, dst);
    const uint8_t expected[3] = {150, 100, 50};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(at(dst, x, y).r, expected[x % 3]) << x << "," << y;
}

TEST(VintagePhoto, FullSizeRunDarkensTheCornersAndThePreviewDoesNot) {
    Bitmap results[2];
    for (bool preview : {false, true}) {
        Context h;
        h.panel.Visible = preview;
        h.main.Busy = true;
        h.sliders({0, 0, 0, 255, 127});  // one mild blur pass, then the source itself
        Bitmap src = flat(40, 30, Rgb{200, 200, 200});
        DrawVintagePhoto(h.ctx, src, results[preview]);
    }
    EXPECT_EQ(colours(results[1]).size(), 1u);
    EXPECT_EQ(at(results[1], 0, 0).r, 200);
    // Inside the inscribed ellipse 200 x 255 / 256 = 199; the in-place pass, truncating, carries the
    // darker border one step further in.
    EXPECT_EQ(at(results[0], 20, 15).r, 198);
    EXPECT_LT(at(results[0], 0, 0).r, 128);
    EXPECT_LT(at(results[0], 39, 29).r, 128);
}

TEST(VintagePhoto, VignetteKeepsTheInscribedEllipseAndDarkensTheCorners) {
    Bitmap b = flat(40, 30, kWhite);
    ApplyVignette(b);
    EXPECT_EQ(at(b, 20, 15), (Rgb{254, 254, 254}));
    EXPECT_EQ(at(b, 20, 1), (Rgb{254, 254, 254}));
    // The corner lies on ring 8: grey (20 - 12) x 255 div 20 = 102, so 255 x 102 shr 8 = 101.
    EXPECT_EQ(at(b, 0, 0), (Rgb{101, 101, 101}));
    EXPECT_EQ(at(b, 39, 29), (Rgb{101, 101, 101}));
    // In a 40 x 40 square the corner lies on ring 9: (20 - 144 div 10) x 255 div 20 = 76, giving 75; the
    // pixel (3, 3) on ring 5: (20 - 8) x 255 div 20 = 153, giving 152. Each ring's grey falls by 16 / 10.
    Bitmap square = flat(40, 40, kWhite);
    ApplyVignette(square);
    EXPECT_EQ(at(square, 0, 0), (Rgb{75, 75, 75}));
    EXPECT_EQ(at(square, 3, 3), (Rgb{152, 152, 152}));
}

TEST(VintagePhoto, BlurKeepsTheSourceCornersAndSmoothsTheRest) {
    Context h;
    h.panel.Visible = true;
    h.sliders({255, 255, 0, 255, 127});  // 26 passes of plain neighbour means
    const Bitmap original = pattern(9, 7);
    Bitmap src = original, dst;
    DrawVintagePhoto(h.ctx, src, dst);
    for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 6}, {8, 6}}) EXPECT_EQ(at(src, x, y), at(original, x, y));
    EXPECT_FALSE(sameBytes(src, original));
}

TEST(VintagePhoto, VignetteOfOnePixelHasNoRings) {
    Bitmap one = flat(1, 1, kWhite);
    ApplyVignette(one);  // the ring grey would divide by zero here
    EXPECT_EQ(at(one, 0, 0), (Rgb{254, 254, 254}));
}

