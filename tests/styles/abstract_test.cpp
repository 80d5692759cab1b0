#include <gtest/gtest.h>

#include <vector>

#include "styles/run_common.h"
#include "styles/sketch/abstract.h"
#include "toolkit/canvas.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/random.h"

using namespace styles;
using namespace toolkit;
using namespace graphic_test;

namespace {

// Slider values that leave the average as it is: no shift, no local contrast, no saturation change.
void neutralFinish(Context& h) { h.sliders({10, 2, 50, 127, 0}); }

}  // namespace

TEST(Abstract, LaysOneShapePer40PixelCellPlusOne) {
    struct Case {
        int w, h, shapesPerLayer;
    };
    for (const Case& c : {Case{220, 220, 26}, Case{39, 39, 1}, Case{40, 80, 3}, Case{4000, 40, 101}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Context h;
        neutralFinish(h);
        h.main.Image1 = flat(c.w, c.h, kBlack);
        Bitmap src = pattern(c.w, c.h), dst = src;
        DrawAbstract(h.ctx, src, dst, 10, 2, 0, 0, 0);
        // Seeded with P1 + P2; three draws per shape, P2 + 1 layers.
        EXPECT_EQ(RandSeed, advanced(12, 3 * c.shapesPerLayer * 3));
    }
}

TEST(Abstract, SameSlidersSameBytesAndThePreviewDiffersFromTheFullSizeRun) {
    auto fullRun = [] {
        Context h;
        h.panel.StyleIndex = 29;
        h.sliders({150, 15, 55, 127, 127});
        h.main.Image1 = pattern(90, 70);
        RunHost host;
        RunAbstract(h.ctx, host);
        EXPECT_FALSE(h.main.Busy);
        return h.main.Image2;
    };
    const Bitmap a = fullRun(), b = fullRun();
    EXPECT_TRUE(sameBytes(a, b));

    Context p;
    p.panel.Visible = true;
    p.sliders({150, 15, 55, 127, 127});
    p.main.Image1 = pattern(90, 70);
    Bitmap crop = pattern(90, 70), dst;
    PreviewAbstract(p.ctx, crop, dst);
    ASSERT_EQ(dst.width(), 90);
    EXPECT_FALSE(sameBytes(a, dst));  // other seed, one layer fewer
}

TEST(Abstract, StopAfterTheFirstLayerAveragesThatLayerAlone) {
    const Rgb colour{10, 20, 30};
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped);
        Context h;
        neutralFinish(h);
        h.main.Image1 = flat(400, 100, kBlack);
        // Layer 0 pumps after its shape 0 and once more when it is done.
        if (stopped) h.sink.abortAtPump = 2;
        Bitmap src = flat(80, 80, colour), dst = src;
        DrawAbstract(h.ctx, src, dst, 10, 2, 0, 0, 0);
        const auto seen = colours(dst);
        const bool onlyLayerColours =
            std::all_of(seen.begin(), seen.end(), [&](auto c) { return c == std::tuple{255, 255, 255} ||
                                                                       c == std::tuple{10, 20, 30}; });
        EXPECT_EQ(onlyLayerColours, stopped);
        EXPECT_EQ(RandSeed, advanced(12, 3 * 5 * (stopped ? 1 : 3)));  // 4 cells + 1 shapes per layer
    }
}

TEST(Abstract, EachLayerDrawsSizeThenPlaceAndASquareEveryFourthShape) {
    // Two layers (P2 = 1) of 160 x 160: (4 x 4) + 1 shapes each, sizes Random(floor(D) + (P2 - j) x 4)
    // with D = (29 + 1) x 314 / 314 = 30, then x, then y; the colour is the source's at (x, y); shapes
    // 0, 4, 8, ... are squares, the others discs; the result is the mean of the two white sheets.
    const int W = 160, H = 160;
    Context h;
    neutralFinish(h);
    h.main.Image1 = flat(314, 10, kBlack);
    const Bitmap src = pattern(W, H);
    Bitmap dst = src;
    DrawAbstract(h.ctx, src, dst, 29, 1, 0, 0, 0);

    SetRandSeed(30);
    std::vector<int> sum(size_t(3 * W * H), 0);
    for (int j = 0; j <= 1; ++j) {
        Bitmap layer = flat(W, H, kWhite);
        Canvas c(layer);
        for (int k = 0; k <= 16; ++k) {
            const int size = int(Random(uint32_t(30 + (1 - j) * 4)));
            const int x = int(Random(W)), y = int(Random(H));
            c.pen().color = c.brush().color = at(src, x, y);
            const Rect box{x - size / 2, y - size / 2, x + size / 2, y + size / 2};
            if (k % 4 == 0) c.fillRect(box);
            else c.ellipse(box);
        }
        for (int y = 0; y < H; ++y)
            for (int i = 0; i < 3 * W; ++i) sum[size_t(3 * W * y + i)] += layer.scanLine(y)[i];
    }
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < 3 * W; ++i) ASSERT_EQ(dst.scanLine(y)[i], sum[size_t(3 * W * y + i)] / 2) << i / 3 << "," << y;
}

TEST(Abstract, MatchesLayersPaintedOnACanvasForLargeClippedAndEmptyShapes) {
    // Each case against white sheets painted shape by shape with the canvas and averaged: shapes far
    // larger than the picture (whole rows covered, clipped on every side), a picture under 40 pixels
    // (one square per layer), shapes of size 0 in the last layer, and a wide strip.
    struct Case {
        int w, h, viewWidth, P1, P2;
    };
    for (const Case& c : {Case{120, 90, 314, 255, 3}, Case{37, 23, 314, 40, 4}, Case{200, 160, 100, 0, 2},
                          Case{300, 45, 628, 60, 6}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " P1 " << c.P1 << " P2 " << c.P2);
        Context h;
        neutralFinish(h);
        h.main.Image1 = flat(c.viewWidth, 10, kBlack);
        const Bitmap src = pattern(c.w, c.h);
        Bitmap dst = src;
        DrawAbstract(h.ctx, src, dst, c.P1, c.P2, 0, 0, 0);

        SetRandSeed(uint32_t(c.P1 + c.P2));
        const int base = int(double((c.P1 + 1) * c.viewWidth) / 314.0);
        const int shapes = std::min((c.w / 40) * (c.h / 40), 100);
        std::vector<int> sum(size_t(3 * c.w * c.h), 0);
        for (int j = 0; j <= c.P2; ++j) {
            Bitmap layer = flat(c.w, c.h, kWhite);
            Canvas canvas(layer);
            for (int k = 0; k <= shapes; ++k) {
                const int size = int(Random(uint32_t(base + (c.P2 - j) * 4)));
                const int x = int(Random(uint32_t(c.w))), y = int(Random(uint32_t(c.h)));
                canvas.pen().color = canvas.brush().color = at(src, x, y);
                const Rect box{x - size / 2, y - size / 2, x + size / 2, y + size / 2};
                if (k % 4 == 0) canvas.fillRect(box);
                else canvas.ellipse(box);
            }
            for (int y = 0; y < c.h; ++y)
                for (int i = 0; i < 3 * c.w; ++i) sum[size_t(3 * c.w * y + i)] += layer.scanLine(y)[i];
        }
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int i = 0; i < 3 * c.w; ++i)
                wrong += dst.scanLine(y)[i] != sum[size_t(3 * c.w * y + i)] / (c.P2 + 1);
        EXPECT_EQ(wrong, 0);
    }
}
