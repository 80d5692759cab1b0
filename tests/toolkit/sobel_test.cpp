#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/toolkit/geometry_fixtures.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/resample.h"
#include "toolkit/sobel.h"

using namespace toolkit;
using namespace geometry_test;

namespace {

struct Fixture : HeadlessContext {
    Fixture() {
        FillAngleTable();
        main.Busy = true;
    }
};

bool AllWhite(const Bitmap& b) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (!(pixel24(b.scanLine(y), x) == kWhite)) return false;
    return true;
}

// Left `split` columns black, the rest grey `v` (whose luminance is v).
Bitmap VerticalStep(int w, int h, int split, int v) {
    Bitmap b(w, h, PixelFormat::pf24bit, kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = split; x < w; ++x) SetGrey(b, x, y, v);
    return b;
}

}  // namespace

TEST(AngleTable, HoldsTheEdgeDirection) {
    FillAngleTable();
    EXPECT_NEAR(AngleTable(1, 1), 2.356098, 1e-6);
    EXPECT_DOUBLE_EQ(AngleTable(0, 0), 3.14159);
    EXPECT_DOUBLE_EQ(AngleTable(0, -200), 3.14159);
    EXPECT_DOUBLE_EQ(AngleTable(5, 0), 1.5707);
    EXPECT_NEAR(AngleTable(-1, 1), 0.785302, 1e-6);
    EXPECT_NEAR(AngleTable(255, -255), 0.785302, 1e-6);
    EXPECT_NEAR(AngleTable(1, 255), std::atan(255.0) + 1.5707, 1e-12);
    // Every cell off the i = 0 column to the bit as its own arctangent gives it.
    int differ = 0;
    for (int i = -255; i <= 255; ++i)
        for (int j = -255; j <= 255; ++j)
            if (i != 0 && AngleTable(i, j) != std::atan(double(j) / double(i)) + 1.5707) ++differ;
    EXPECT_EQ(differ, 0);
}

TEST(DrawSobelStrokes, FlatAndDiagonalPicturesGiveAWhiteSheet) {
    Fixture f;
    Bitmap dst;
    DrawSobelStrokes(f.ctx, Bitmap(20, 20, PixelFormat::pf24bit, Rgb{90, 40, 200}), dst, 4, 180, 20);
    EXPECT_EQ(dst.width(), 20);
    EXPECT_TRUE(AllWhite(dst));
    // A diagonal edge has equal gradient components: no stroke, however strong.
    Bitmap diagonal(20, 20, PixelFormat::pf24bit, kBlack);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (x + y >= 20) SetGrey(diagonal, x, y, 255);
    DrawSobelStrokes(f.ctx, diagonal, dst, 4, 180, 20);
    EXPECT_TRUE(AllWhite(dst));
    // A sheet whose brush is not white, which its new size is filled with, is white all the same.
    Bitmap dark;
    dark.setBrushColor(kBlack);
    DrawSobelStrokes(f.ctx, Bitmap(20, 20, PixelFormat::pf24bit, Rgb{90, 40, 200}), dark, 4, 180, 20);
    EXPECT_TRUE(AllWhite(dark));
}

TEST(DrawSobelStrokes, TheSheetIsNewAndWhiteInEveryByteWhateverTheDestinationHeld) {
    // A flat source draws no stroke, so the sheet shows as it was laid: every byte of every pixel 255
    // (opaque white in 32 bits), at the source's size and format, in rows enough to be split among threads.
    struct Case {
        PixelFormat format;
        int heldW, heldH;  // the destination's picture before (0: none)
    };
    const Case cases[] = {{PixelFormat::pf24bit, 0, 0},  {PixelFormat::pf24bit, 37, 150},
                          {PixelFormat::pf24bit, 5, 7},  {PixelFormat::pf32bit, 0, 0},
                          {PixelFormat::pf32bit, 37, 150}, {PixelFormat::pf32bit, 9, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.format == PixelFormat::pf24bit ? 24 : 32) << " " << c.heldW);
        Fixture f;
        const Bitmap flat(37, 150, c.format, Rgb{90, 40, 200});
        Bitmap dst;
        if (c.heldW > 0) {
            dst = Bitmap(c.heldW, c.heldH, PixelFormat::pf24bit, Rgb{3, 2, 1});
            dst.setBrushColor(Rgb{10, 20, 30});
        }
        DrawSobelStrokes(f.ctx, flat, dst, 4, 180, 20);
        ASSERT_EQ(dst.width(), 37);
        ASSERT_EQ(dst.height(), 150);
        ASSERT_EQ(dst.pixelFormat(), c.format);
        const size_t bytes = size_t(37) * size_t(dst.bytesPerPixel());
        int unwhite = 0;
        for (int y = 0; y < dst.height(); ++y) {
            const uint8_t* row = dst.scanLine(y);
            unwhite += int(std::count_if(row, row + bytes, [](uint8_t v) { return v != 255; }));
        }
        EXPECT_EQ(unwhite, 0);
    }
}

TEST(DrawSobelStrokes, ToneStartsAtItsValueAndFallsByOnePerStep) {
    // Three rows, a luminance step of 200 between columns 1 and 2: the centres (1, 1) and (2, 1) have
    // gx = -200, gy = 0, strength 100. With T 4, D 180, L 20: tones 27, 26, 25, ... The stroke runs
    // vertically with dy = k - 1 for k >= 1; only rows 0..H-2 and columns 0..W-2 take tone.
    Fixture f;
    Bitmap dst;
    DrawSobelStrokes(f.ctx, VerticalStep(4, 3, 2, 200), dst, 4, 180, 20);
    for (int x : {1, 2}) {
        EXPECT_EQ(Blue(dst, x, 1), 255 - 2 * 27 - 2 * 26) << x;  // k = 0 and k = 1 land on the centre
        EXPECT_EQ(Blue(dst, x, 0), 255 - 25) << x;               // k = 2 reaches row 0 only
        EXPECT_EQ(Blue(dst, x, 2), 255) << x;                    // the last row is never darkened
    }
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(Blue(dst, 0, y), 255);
        EXPECT_EQ(Blue(dst, 3, y), 255);
    }
    // Below the threshold nothing is drawn.
    DrawSobelStrokes(f.ctx, VerticalStep(4, 3, 2, 200), dst, 101, 180, 20);
    EXPECT_TRUE(AllWhite(dst));
}

TEST(DrawSobelStrokes, StrongEdgesDarkenCumulativelyDownToBlack) {
    Fixture f;
    Bitmap dst;
    DrawSobelStrokes(f.ctx, VerticalStep(30, 40, 15, 255), dst, 4, 250, 60);
    EXPECT_EQ(Blue(dst, 14, 20), 0);
    EXPECT_EQ(Blue(dst, 15, 20), 0);
    EXPECT_EQ(Blue(dst, 10, 20), 255);
    EXPECT_EQ(Blue(dst, 14, 39), 255);
    EXPECT_EQ(Blue(dst, 29, 20), 255);
}

TEST(DrawSobelStrokes, AStopLeavesThePartialLayerWithoutTexture) {
    struct Case { bool preview; bool textured; };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        Fixture f;
        f.panel.Visible = c.preview;
        f.panel.CheckBox3 = true;
        f.panel.TextureListIndex = 1;
        f.main.Image4.fill(Rgb{200, 200, 200});
        f.flags.AbortRequested = true;
        Bitmap dst;
        DrawSobelStrokes(f.ctx, VerticalStep(30, 60, 15, 255), dst, 4, 180, 20);
        EXPECT_EQ(Blue(dst, 3, 3) != 255, c.textured) << "preview " << c.preview;
        // The stop is seen after row 20: the strokes of later centres are missing.
        if (c.preview) {
            EXPECT_LT(Blue(dst, 14, 50), 183);  // stroked, then textured
        } else {
            EXPECT_EQ(Blue(dst, 14, 50), 255);
        }
    }
}

TEST(DrawSobelStrokes, TinyPicturesGiveAWhiteSheetOfTheirSize) {
    Fixture f;
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 1}}) {
        Bitmap dst;
        DrawSobelStrokes(f.ctx, Mapped(w, h), dst, 0, 255, 100);
        EXPECT_EQ(dst.width(), w);
        EXPECT_EQ(dst.height(), h);
        EXPECT_TRUE(AllWhite(dst));
    }
    Bitmap tall(1, 32769);
    Bitmap dst;
    EXPECT_THROW(DrawSobelStrokes(f.ctx, tall, dst, 4, 180, 20), RangeError);
}

// The table is filled once per pair of opposite cells; every cell must still be its own formula.
TEST(AngleTable, EveryCellIsItsFormulaToTheBit) {
    FillAngleTable();
    int differing = 0;
    for (int i = -255; i <= 255; ++i)
        for (int j = -255; j <= 255; ++j) {
            const double expected = i != 0 ? std::atan(double(j) / double(i)) + 1.5707 : 3.14159;
            if (std::memcmp(&expected, &AngleTable(i, j), sizeof expected) != 0) ++differing;
        }
    EXPECT_EQ(differing, 0);
}

namespace {

// The strokes drawn centre by centre, row by row, as one loop on one thread.
Bitmap StrokesOneByOne(const Bitmap& src, int threshold, int darkness, int length) {
    const int W = src.width(), H = src.height();
    Bitmap dst(W, H, PixelFormat::pf24bit, kWhite);
    auto lum = [&](int x, int y) {
        const uint8_t* p = src.scanLine(y) + 3 * x;
        return (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100;
    };
    for (int y = 1; y <= H - 2; ++y)
        for (int x = 1; x <= W - 2; ++x) {
            int gx = (lum(x - 1, y - 1) + 2 * lum(x - 1, y) + lum(x - 1, y + 1) - lum(x + 1, y - 1) - 2 * lum(x + 1, y) -
                      lum(x + 1, y + 1)) / 4;
            int gy = (lum(x - 1, y - 1) + 2 * lum(x, y - 1) + lum(x + 1, y - 1) - lum(x - 1, y + 1) - 2 * lum(x, y + 1) -
                      lum(x + 1, y + 1)) / 4;
            gx = std::clamp(gx, -255, 255), gy = std::clamp(gy, -255, 255);
            const int s = (std::abs(gx) + std::abs(gy)) / 2;
            if (s < threshold || std::abs(std::abs(gx) - std::abs(gy)) <= 1) continue;
            const double dir = AngleTable(gx, gy);
            for (int k = 0; k <= (s / 4) * length / 50; ++k) {
                const int t = (s / 2) * length / 50 - (150 - darkness) / 4 - k;
                if (t <= 0) break;
                const int dx = int(std::floor(k * std::cos(dir))), dy = int(std::floor(k * std::sin(dir)));
                for (const auto& [px, py] : {std::pair{x - dx, y - dy}, {x + dx, y + dy}}) {
                    if (px < 0 || py < 0 || px > W - 2 || py > H - 2) continue;
                    uint8_t* p = dst.scanLine(py) + 3 * px;
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::max(0, p[c] - std::min(t, 255)));
                }
            }
        }
    return dst;
}

// Black and white rings, whose edges take every direction at full strength (the longest strokes run
// along their upright parts), crossed by fainter stripes.
Bitmap Rings(int w, int h) {
    Bitmap b(w, h, PixelFormat::pf24bit, kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r2 = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2);
            const int v = ((r2 / 1500) % 2 == 0 ? 255 : 0) ^ ((x / 7 + y / 11) % 5 == 0 ? 60 : 0);
            SetGrey(b, x, y, v);
        }
    return b;
}

}  // namespace

// A picture tall and wide enough that its rows are drawn in several bands and, with events to handle,
// in several batches: every stroke that crosses from one band into another lands as in one loop.
TEST(DrawSobelStrokes, BandsAndBatchesGiveTheBytesOfOneLoop) {
    FillAngleTable();  // the program fills it at start; a test run on its own has not
    const Bitmap src = Rings(700, 420);
    struct NoEvents : ProgressSink {
        bool handlesEvents() const override { return false; }
    };
    struct Case { int threshold, darkness, length; bool events; };
    for (const Case c : {Case{15, 186, 21, true}, Case{4, 250, 60, false}}) {
        const Bitmap expected = StrokesOneByOne(src, c.threshold, c.darkness, c.length);
        for (int threads : {1, 8}) {
            SetThreadCount(threads);
            Fixture f;
            NoEvents quiet;
            StyleContext ctx(f.panel, f.main, f.flags, f.assets, c.events ? f.sink : quiet, f.views);
            Bitmap dst;
            DrawSobelStrokes(ctx, src, dst, c.threshold, c.darkness, c.length);
            int differing = 0;
            for (int y = 0; y < src.height(); ++y)
                differing += std::memcmp(dst.scanLine(y), expected.scanLine(y), size_t(3 * src.width())) != 0;
            EXPECT_EQ(differing, 0) << "threshold " << c.threshold << " threads " << threads;
        }
    }
    SetThreadCount(0);
}
