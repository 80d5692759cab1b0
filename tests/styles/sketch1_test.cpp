// Pencil sketches 1 to 3, merge, vivify and pen & ink 2: the numbers their edge cases pin, and the
// rows the dispatcher, the preview and the retouch brush reach them through.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "styles/registry.h"
#include "styles/sketch/merge.h"
#include "styles/sketch/pen_ink_trace.h"
#include "styles/sketch/pencil_sketch.h"
#include "styles/sketch/sobel_sketch.h"
#include "styles/sketch/vivify.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"

using namespace styles;
using namespace toolkit;

namespace {

class CountingSink : public ProgressSink {
public:
    int pumps = 0;
    void processMessages() override { ++pumps; }
};

struct Fixture {
    PanelState panel;
    MainState main;
    RunFlags flags;
    HeadlessAssets assets;
    CountingSink sink;
    Views views;
    StyleContext ctx{panel, main, flags, assets, sink, views};

    explicit Fixture(std::array<int, 5> p) { set(p); }
    void set(std::array<int, 5> p) {
        for (int k = 0; k < 5; ++k) panel.sliders[size_t(k)].position = p[size_t(k)];
    }
};

Bitmap flat(int w, int h, Rgb c) { return Bitmap(w, h, PixelFormat::pf24bit, c); }

// A picture with colour, gradients and a hard edge, so every branch of a style is taken.
Bitmap busy(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool dark = (x / 7 + y / 5) % 2 == 1;
            setPixel24(b.scanLine(y), x,
                       Rgb{uint8_t(dark ? 40 + 3 * x % 60 : 200 - x), uint8_t(dark ? 30 + 2 * y : 180 - y),
                           uint8_t((x * y) % 256)});
        }
    return b;
}

Rgb at(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }
Rgb grey(int v) { return Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}; }

bool sameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(at(a, x, y) == at(b, x, y))) return false;
    return true;
}

// Every pixel of the rectangle [x0, x1) x [y0, y1) has colour c.
::testing::AssertionResult allAre(const Bitmap& b, int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgb p = at(b, x, y);
            if (!(p == c))
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p.r) << "/"
                                                     << int(p.g) << "/" << int(p.b) << ", expected " << int(c.r)
                                                     << "/" << int(c.g) << "/" << int(c.b);
        }
    return ::testing::AssertionSuccess();
}

class RecordingHost : public RunHost {
public:
    int finalized = 0;
    QStringList messages;
    std::function<void()> onFinalize;
    void finalize() override {
        ++finalized;
        if (onFinalize) onFinalize();
    }
    void showMessage(const QString& m) override { messages << m; }
};

}  // namespace

TEST(SketchRows, EachStyleOfTheFamilyHasItsRunPreviewAndRetouch) {
    for (int s : {0, 1, 2, 12, 13, 21}) {
        const StyleRow* row = FindStyle(s);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->fullRun, nullptr) << s;
        EXPECT_NE(row->preview, nullptr) << s;
        EXPECT_NE(row->retouch, nullptr) << s;
    }
}

// ---- Pencil sketch 1 ----

TEST(PencilSketch, EdgePixelsOfAFlatGreyAndTheWhiteRim) {
    // P1 = 0 makes every pixel an edge pixel: 100 + 255 - 2 x 128 = 99; the output sits one pixel up
    // and left of the neighbourhood's centre, so the last two columns and rows keep the white fill.
    Fixture f({0, 128, 100, 127, 0});
    Bitmap dst;
    DrawPencilSketch(f.ctx, flat(9, 7, grey(100)), dst);
    ASSERT_EQ(dst.width(), 9);
    ASSERT_EQ(dst.height(), 7);
    EXPECT_TRUE(allAre(dst, 0, 0, 7, 5, grey(99)));
    EXPECT_TRUE(allAre(dst, 7, 0, 9, 7, kWhite));
    EXPECT_TRUE(allAre(dst, 0, 5, 9, 7, kWhite));
}

TEST(PencilSketch, PicturesBelowThreeRowsOrColumnsStayWhite) {
    for (auto [w, h] : {std::pair{2, 9}, std::pair{9, 2}, std::pair{1, 1}}) {
        Fixture f({0, 128, 100, 127, 0});
        Bitmap dst(3, 3, PixelFormat::pf24bit, kBlack);
        DrawPencilSketch(f.ctx, flat(w, h, kBlack), dst);
        EXPECT_EQ(dst.width(), w);
        EXPECT_EQ(dst.height(), h);
        EXPECT_TRUE(allAre(dst, 0, 0, w, h, kWhite));
    }
}

TEST(PencilSketch, EveryPixelFollowsTheDrawSequenceOfItsTextureRowsAndStreaks) {
    // Grey 100 left of column 12, grey 130 from it on: with P1 = 40 only column 12 is an edge
    // (gx = 3 x (30 + 30) div 4 = 45, gy = 3 x 30 div 4 = 22), drawn as 100 + 255 - 200 - 45 - 22 = 88.
    // Every other pixel is shaded from the texture row the draws leave current, its light streak
    // (suppressed by "Soften edges"), P4 = 97 (-60) and P5 = 32 (l div 2 - 32), in tens of its left
    // neighbour. The texture differs by row and column, so a row or column read elsewhere shows; the
    // picture is taller than the texture, so the rows restart; no value comes near the soften pass's 1
    // or 254.
    const int W = 24, H = 170;
    auto grey = [](int v) { return Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}; };
    auto texel = [](int col, int row) {
        return Rgb{uint8_t(70 + (row + 2 * col) % 80), uint8_t(60 + (3 * row + 5 * col) % 90),
                   uint8_t(50 + (7 * row + col) % 101)};
    };
    Bitmap texture(512, 166);
    for (int row = 0; row < 166; ++row)
        for (int col = 0; col < 512; ++col) setPixel24(texture.scanLine(row), col, texel(col, row));
    Bitmap src = flat(W, H, grey(100));
    for (int y = 0; y < H; ++y)
        for (int x = 12; x < W; ++x) setPixel24(src.scanLine(y), x, grey(130));

    for (bool soften : {false, true}) {
        Fixture f({40, 100, 100, 97, 32});
        f.main.Image3 = texture;
        f.panel.CheckBox2 = soften;
        Bitmap dst;
        DrawPencilSketch(f.ctx, src, dst);

        SetRandSeed(1969);
        bool streak = false;
        int streaks = 0;
        for (int i = 1; i <= H - 2; ++i) {
            int row = i % 164 + 1;
            for (int x = 1; x <= W - 2; ++x) {
                const int l = x < 12 ? 100 : 130, left = x - 1 < 12 ? 100 : 130;
                if (Random(100) >= 92) {
                    row = int(Random(163)) + 1;
                    streak = Random(100) > 50;
                }
                int expected;
                if (x == 12) {
                    streak = Random(100) > 50;
                    row = int(Random(163)) + 1;
                    expected = 88;
                } else {
                    for (int k = 0; k < 3; ++k) Random(1);
                    const Rgb t = texel(2 * l, row);
                    int d = l - (t.b + t.r + t.g) / 3 - 60;
                    if (streak && !soften) d += l / 2, ++streaks;
                    d += l * 32 / 64 - 32;
                    expected = std::clamp(left / 10 * 10 + d, 0, 255);
                }
                if (x - 1 >= 1 && x - 1 <= W - 3 && i - 1 >= 1 && i - 1 <= H - 3) {
                    ASSERT_EQ(at(dst, x - 1, i - 1), grey(expected)) << x - 1 << "," << i - 1 << " soften " << soften;
                }
            }
        }
        EXPECT_EQ(streaks > 50, !soften);
    }
}

TEST(PencilSketch, ShadingTakesTheTensOfTheLeftNeighbourMixedTowardsGreyByP3) {
    // A ramp of 3 per column, too gentle for an edge; texture 60, no streaks. Centre column 7 is
    // 121/81/41 (l = 89), its left neighbour 118/78/38 gives tens 110/70/30 (mean 70): d = 89 - 60 = 29,
    // so 139/99/59 in colour and 99 in grey. Column 10: 130/90/50 (l = 98), tens 120/80/40 of
    // 127/87/47 (mean 80), d = 38.
    Bitmap src(14, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 14; ++x)
            setPixel24(src.scanLine(y), x, Rgb{uint8_t(100 + 3 * x), uint8_t(60 + 3 * x), uint8_t(20 + 3 * x)});
    struct Case { int p3; Rgb col6, col9; };
    const Case cases[] = {
        {100, {139, 99, 59}, {158, 118, 78}},
        {0, {99, 99, 99}, {118, 118, 118}},
        {40, {115, 99, 83}, {134, 118, 102}},  // (139 x 40 + 99 x 60) div 100 = 115
    };
    for (const Case& c : cases) {
        Fixture f({255, 100, c.p3, 127, 0});
        f.main.Image3 = flat(512, 166, grey(60));
        f.panel.CheckBox2 = true;
        Bitmap dst;
        DrawPencilSketch(f.ctx, src, dst);
        for (int y = 1; y <= 3; ++y) {
            EXPECT_EQ(at(dst, 6, y), c.col6) << "P3 " << c.p3;
            EXPECT_EQ(at(dst, 9, y), c.col9) << "P3 " << c.p3;
        }
    }
}

TEST(PencilSketch, ColourIntensityZeroGivesGreyAndTheSameDrawingEveryRun) {
    Fixture f({20, 100, 0, 160, 25});
    const Bitmap src = busy(60, 40);
    Bitmap a, b;
    SetRandSeed(7);
    DrawPencilSketch(f.ctx, src, a);
    SetRandSeed(12345);
    DrawPencilSketch(f.ctx, src, b);
    EXPECT_TRUE(sameBytes(a, b));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const Rgb p = at(a, x, y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b) << x << "," << y;
        }
}

TEST(PencilSketch, SoftenPassTakesMeanOneButNotMeanZero) {
    // Flat grey 2 draws 1 everywhere (2 + 255 - 256), flat grey 1 draws 0. Pixel (6, 1) lies beside
    // the white rim: (2 x 1 + 1 + 1 + 255 + 1 + 255 + 1 + 1 + 255) div 10 = 77 when it is softened.
    for (auto [v, expected] : {std::pair{2, 77}, std::pair{1, 0}}) {
        Fixture f({0, 128, 100, 127, 0});
        f.panel.CheckBox2 = true;
        Bitmap dst;
        DrawPencilSketch(f.ctx, flat(9, 7, grey(v)), dst);
        EXPECT_EQ(at(dst, 6, 1), grey(expected)) << v;
    }
}

TEST(PencilSketch, PaperTextureRepeatsTheWholeTileAndSparesRowAndColumnZero) {
    // Tile 4 x 4 of 128 with column 2 at 200 and column 3 black; normal strength: + 128 - tile value.
    Fixture f({0, 128, 100, 127, 0});
    Bitmap tile = flat(4, 4, grey(128));
    for (int y = 0; y < 4; ++y) {
        setPixel24(tile.scanLine(y), 2, grey(200));
        setPixel24(tile.scanLine(y), 3, kBlack);
    }
    f.main.Image4 = tile;
    f.panel.CheckBox3 = true;
    f.panel.TextureListIndex = 1;
    Bitmap dst;
    DrawPencilSketch(f.ctx, flat(12, 9, grey(100)), dst);
    EXPECT_EQ(at(dst, 0, 3), grey(99));    // column 0 untouched
    EXPECT_EQ(at(dst, 3, 0), grey(99));    // row 0 untouched
    EXPECT_EQ(at(dst, 1, 3), grey(99));    // tile 128 leaves the value
    EXPECT_EQ(at(dst, 2, 3), grey(27));
    EXPECT_EQ(at(dst, 3, 3), grey(227));
    EXPECT_EQ(at(dst, 7, 3), grey(227));   // the tile repeats every 4 columns, its last one included
    EXPECT_EQ(at(dst, 10, 3), grey(183));  // the white rim is textured too
}

TEST(PencilSketch, StopRequestLeavesTheSheetWhite) {
    Fixture f({0, 128, 100, 127, 0});
    f.main.Busy = true;
    f.flags.AbortRequested = true;
    Bitmap dst;
    DrawPencilSketch(f.ctx, flat(9, 7, grey(100)), dst);
    EXPECT_TRUE(allAre(dst, 0, 0, 9, 7, kWhite));
    EXPECT_EQ(f.sink.pumps, 1);
}

TEST(PencilSketch, FullRunKeepsTheSourceSizeAndMatchesThePreviewOfTheWholePicture) {
    Fixture f({20, 100, 80, 160, 25});
    f.main.Image1 = busy(57, 41);
    RecordingHost host;
    FindStyle(0)->fullRun(f.ctx, host);
    EXPECT_EQ(f.main.Image2.width(), 57);
    EXPECT_EQ(f.main.Image2.height(), 41);
    EXPECT_FALSE(f.main.Busy);
    EXPECT_EQ(host.finalized, 1);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_FALSE(f.main.progress.ProgressBar1Visible);

    Fixture p({20, 100, 80, 160, 25});
    p.panel.Visible = true;
    Bitmap crop = busy(57, 41), out;
    FindStyle(0)->preview(p.ctx, crop, out);
    EXPECT_TRUE(sameBytes(out, f.main.Image2));
}

TEST(PencilSketch, AnErrorInTheFullRunShowsTheMemoryMessageOnce) {
    Fixture f({20, 100, 80, 160, 25});
    f.main.Image1 = busy(20, 20);
    RecordingHost host;
    host.onFinalize = [] { throw std::runtime_error("failure"); };
    FindStyle(0)->fullRun(f.ctx, host);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0],
              "Sorry, not enough memory to proceed. Try decreasing the size of the source image.");
    EXPECT_FALSE(f.main.Busy);
    EXPECT_FALSE(f.main.progress.ProgressBar1Visible);
}

// ---- Pencil sketches 2 and 3 ----

TEST(SobelSketch, WhitePaperStaysWhiteButEachPixelDrawsOnce) {
    // l = 255 and P4 = 0: s = 382 - 510 < 0, nothing is laid, but every shading pixel still draws,
    // the outer rows and columns included.
    Fixture f({7, 127, 30, 0, 0});
    SetRandSeed(99);
    for (int k = 0; k < 10 * 8; ++k) Random(3);
    const uint32_t expected = RandSeed;
    SetRandSeed(99);
    Bitmap dst;
    DrawSobelSketch(f.ctx, flat(10, 8, kWhite), dst);
    EXPECT_TRUE(allAre(dst, 0, 0, 10, 8, kWhite));
    EXPECT_EQ(RandSeed, expected);
}

TEST(SobelSketch, ZeroStrokeLengthDarkensEdgesOnlyFromEdgeIntensity154Or134) {
    // Left half white, right half grey 100: the two columns at the step are edge pixels (gx = 155,
    // gy = 0); flat parts shade nothing with P4 = 255. With P3 = 0 the weight is -((150 - P2) div 4) in
    // style 1 and -((130 - P2) div 4) in style 2: 1 from P2 = 154 and 134 on, laid twice on the centre.
    // Style 2 then multiplies with the source (P5 = 255): white paper 255 over white becomes
    // 255 x ((255 x 255) div 256) div 256 = 253, 253 becomes 251; over grey 100, 255 gives 98, 253 gives 97.
    FillAngleTable();
    Bitmap src = flat(12, 8, kWhite);
    for (int y = 0; y < 8; ++y)
        for (int x = 6; x < 12; ++x) setPixel24(src.scanLine(y), x, grey(100));
    struct Case { bool colour; int p2; int white, whiteEdge, dark, darkEdge; };
    const Case cases[] = {
        {false, 153, 255, 255, 255, 255}, {false, 154, 255, 253, 255, 253},
        {true, 133, 253, 253, 98, 98},    {true, 134, 253, 251, 98, 97},
    };
    for (const Case& c : cases) {
        Fixture f({0, c.p2, 0, 255, 255});
        Bitmap dst;
        (c.colour ? DrawColourSobelSketch : DrawSobelSketch)(f.ctx, src, dst);
        SCOPED_TRACE(testing::Message() << (c.colour ? "style 2" : "style 1") << " P2 " << c.p2);
        EXPECT_EQ(at(dst, 5, 3), grey(c.whiteEdge));
        EXPECT_EQ(at(dst, 6, 3), grey(c.darkEdge));
        EXPECT_EQ(at(dst, 3, 3), grey(c.white));
        EXPECT_EQ(at(dst, 9, 3), grey(c.dark));
    }
}

TEST(SobelSketch, ColourMergeTurnsUntouchedPaperInto254WhateverTheColour) {
    // l >= 64 and P4 = 255 lay no strokes; with P5 = 0 the screen blend gives 254, which the
    // saturation step leaves (it is grey); the outer rows and columns are blended like the rest.
    Fixture f({10, 200, 20, 255, 0});
    Bitmap dst;
    DrawColourSobelSketch(f.ctx, flat(9, 7, Rgb{200, 120, 90}), dst);
    EXPECT_TRUE(allAre(dst, 0, 0, 9, 7, grey(254)));
}

TEST(SobelSketch, ShadingStrokesTakeTheirLengthWeightAndAngleFromTheTone) {
    // Flat grey 100 (no edges): s = 382 - P4 - 200, steps j = 0 .. s div 32 with weight s div 12 - j,
    // at Random(3) + 100 div 8 = 12, 13 or 14 radians, laid on both sides; the centre twice at j = 0.
    // s = 48 (one step beyond the centre, weights 4 and 3) and 64 (two, weights 5, 4, 3) sit where
    // 382, 12 and 32 each change the strokes.
    // Every pixel is a stroke centre: the inside first, row by row, then the first row, the last row,
    // and the first and last column of each inner row, each with its own draw. Stroke points off the
    // sheet land mirrored back in across the edge they crossed (-1 on 0, W on W - 1), so the outer
    // rows and columns take as much shading as the inside and the whole sheet is checked.
    const int W = 14, H = 11;
    auto fold = [](int v, int n) {
        if (v < 0) v = -v - 1;
        if (v > n - 1) v = 2 * n - 1 - v;
        return v;
    };
    for (int p4 : {134, 118}) {
        Fixture f({255, 127, 30, p4, 0});
        SetRandSeed(4242);
        Bitmap dst;
        DrawSobelSketch(f.ctx, flat(W, H, grey(100)), dst);

        std::vector<std::pair<int, int>> centres;
        for (int y = 1; y <= H - 2; ++y)
            for (int x = 1; x <= W - 2; ++x) centres.emplace_back(x, y);
        for (int y : {0, H - 1})
            for (int x = 0; x < W; ++x) centres.emplace_back(x, y);
        for (int y = 1; y <= H - 2; ++y) centres.insert(centres.end(), {{0, y}, {W - 1, y}});

        std::vector<int> loss(size_t(W * H), 0);
        const int s = 382 - p4 - 200;
        SetRandSeed(4242);
        for (auto [x, y] : centres) {
            const double a = double(Random(3) + 12);
            for (int j = 0; j <= s / 32 && s / 12 - j > 0; ++j) {
                const int dx = int(std::floor(j * std::cos(a))), dy = int(std::floor(j * std::sin(a)));
                for (int side : {-1, 1})
                    loss[size_t(fold(y + side * dy, H) * W + fold(x + side * dx, W))] += s / 12 - j;
            }
        }
        int total = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(at(dst, x, y), grey(255 - loss[size_t(y * W + x)])) << x << "," << y << " P4 " << p4;
                total += loss[size_t(y * W + x)];
            }
        // Nothing is lost off the sheet: every centre lays its whole stroke.
        EXPECT_EQ(total, W * H * (s == 48 ? 2 * 4 + 2 * 3 : 2 * 5 + 2 * 4 + 2 * 3)) << "P4 " << p4;
    }
}

TEST(SobelSketch, ShadingContinuesTheRunningSequence) {
    FillAngleTable();
    const Bitmap src = busy(50, 40);
    for (auto draw : {DrawSobelSketch, DrawColourSobelSketch}) {
        Fixture f({7, 127, 30, 127, 50});
        Bitmap a, b, c;
        SetRandSeed(5);
        draw(f.ctx, src, a);
        SetRandSeed(5);
        draw(f.ctx, src, b);
        SetRandSeed(6);
        draw(f.ctx, src, c);
        EXPECT_TRUE(sameBytes(a, b));
        EXPECT_FALSE(sameBytes(a, c));
    }
}

TEST(SobelSketch, StopRequestOutsideThePreviewEndsAtRow20) {
    FillAngleTable();
    Fixture f({7, 127, 30, 127, 0});
    f.main.Busy = true;
    f.flags.AbortRequested = true;
    f.panel.CheckBox3 = true;  // not reached after a stop
    Bitmap dst;
    DrawSobelSketch(f.ctx, flat(10, 40, kBlack), dst);
    EXPECT_EQ(f.sink.pumps, 1);
    EXPECT_TRUE(allAre(dst, 0, 28, 10, 40, kWhite));  // shading strokes reach 7 rows below row 20
    EXPECT_NE(at(dst, 4, 5), kWhite);
}

// ---- Merge source and result images ----

TEST(Merge, BlendsSourceAndResultByTheThreeValues) {
    struct Case { int a, b, mix, weight, lighten, expected; };
    const Case cases[] = {
        {200, 100, 128, 128, 50, 113},
        {200, 100, 0, 0, 50, 200},     // a copy of the source
        {200, 100, 255, 0, 50, 100},   // the result unchanged
        {200, 100, 0, 255, 50, 78},    // the multiply blend (200 x 100) div 255
        {200, 255, 0, 255, 50, 200},   // a white result shows the source
        {200, 100, 0, 255, 100, 255},  // divisor 55: lighter, capped at 255
        {200, 100, 0, 255, 0, 43},     // divisor 455: darker
        {200, 100, 0, 255, 200, 255},  // beyond 113 taken as 113 (divisor 3), never a zero divisor
        // Each product is divided on its own: 254 div 255 + (254 x 254) div 255 = 0 + 253, where one
        // division of the sum would give 254; (39 x 64) div 255 + (100 x 191) div 255 = 9 + 74, not 84.
        {254, 254, 1, 0, 50, 253},
        {100, 100, 0, 64, 50, 83},
    };
    for (const Case& c : cases) {
        Bitmap b = flat(3, 2, grey(c.b));
        MergeSourceAndResultEx(flat(3, 2, grey(c.a)), b, c.mix, c.weight, c.lighten);
        EXPECT_TRUE(allAre(b, 0, 0, 3, 2, grey(c.expected))) << c.mix << "/" << c.weight << "/" << c.lighten;
    }
}

TEST(Merge, PicturesOfDifferentSizesAreLeftAloneAndOnePixelIsMerged) {
    Fixture f({128, 128, 50, 0, 0});
    for (auto [w, h] : {std::pair{4, 3}, std::pair{3, 4}}) {
        f.main.Busy = true;
        Bitmap b = flat(w, h, grey(100));
        DrawMergeSourceAndResult(f.ctx, flat(3, 3, grey(200)), b);
        EXPECT_TRUE(allAre(b, 0, 0, w, h, grey(100)));
        EXPECT_TRUE(f.main.Busy);  // not even Busy changes
    }
    Bitmap one = flat(1, 1, grey(100));
    DrawMergeSourceAndResult(f.ctx, flat(1, 1, grey(200)), one);
    EXPECT_EQ(at(one, 0, 0), grey(113));
    EXPECT_FALSE(f.main.Busy);
}

TEST(Merge, FullRunMergesTheSourceWithTheCentreOfAFramedResult) {
    Fixture f({128, 128, 50, 0, 0});
    f.main.Image1 = flat(10, 10, grey(200));
    Bitmap framed = flat(14, 14, kBlack);
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x) setPixel24(framed.scanLine(y), x, grey(100));
    f.main.Image2 = framed;
    RecordingHost host;
    FindStyle(13)->fullRun(f.ctx, host);
    ASSERT_EQ(f.main.Image2.width(), 10);
    ASSERT_EQ(f.main.Image2.height(), 10);
    EXPECT_TRUE(allAre(f.main.Image2, 0, 0, 10, 10, grey(113)));
    EXPECT_EQ(host.finalized, 1);
    EXPECT_FALSE(f.main.Busy);
}

// ---- Vivify photo ----

TEST(Vivify, FlatPictureIsUnchangedAtNeutralSettings) {
    for (int p5 : {0, 1}) {
        Fixture f({1, 100, 50, 127, p5});
        Bitmap src = flat(12, 9, Rgb{180, 90, 40}), dst;
        DrawVivifyPhoto(f.ctx, src, dst);
        EXPECT_TRUE(allAre(dst, 0, 0, 12, 9, Rgb{180, 90, 40})) << p5;
        EXPECT_TRUE(allAre(src, 0, 0, 12, 9, Rgb{180, 90, 40}));
    }
}

TEST(Vivify, BrightnessOffsetReachesOnlyNonEdgePixelsAndTheLastColumnAndRow) {
    // P1 = 0: every pixel of the main pass is an edge pixel and keeps its value on a flat picture;
    // the last column and row get c + P4 - 127. A single row has no main pass at all.
    struct Case { int w, h, p1; };
    for (const Case c : {Case{8, 6, 0}, Case{8, 1, 0}, Case{1, 6, 0}, Case{8, 6, 1}}) {
        Fixture f({c.p1, 100, 50, 147, 0});
        f.main.Busy = true;
        Bitmap src = flat(c.w, c.h, grey(100)), dst;
        DrawVivifyPhoto(f.ctx, src, dst);
        const Rgb inner = c.p1 == 0 ? grey(100) : grey(120);
        EXPECT_TRUE(allAre(dst, 0, 0, c.w - 1, c.h - 1, inner)) << c.w << "x" << c.h << " P1 " << c.p1;
        EXPECT_TRUE(allAre(dst, c.w - 1, 0, c.w, c.h, grey(120)));
        EXPECT_TRUE(allAre(dst, 0, c.h - 1, c.w, c.h, grey(120)));
        EXPECT_FALSE(f.main.Busy);
    }
}

TEST(Vivify, EdgesDarkenByTheirWeightedGradient) {
    // Grey 120 beside white at the right: g = (3 x 135) div 4 = 101, m = 120, g' = 101 x 136 div 256
    // = 53, so 120 becomes (255 - 53) x 120 div 255 = 95. A white pixel with a white surround is no
    // edge and keeps its value.
    Fixture f({10, 0, 50, 127, 0});
    Bitmap src = flat(4, 3, kBlack);
    for (int y = 0; y < 3; ++y)
        for (int x = 2; x < 4; ++x) setPixel24(src.scanLine(y), x, Rgb{255, 255, 255});
    for (int y = 0; y < 3; ++y) setPixel24(src.scanLine(y), 1, grey(120));
    Bitmap dst;
    DrawVivifyPhoto(f.ctx, src, dst);
    EXPECT_EQ(at(dst, 1, 0), grey(95));
    EXPECT_EQ(at(dst, 2, 0), kWhite);
}

TEST(Vivify, TheGradientIsWeightedByTheDarknessOfAColouredPixel) {
    // Pixel (1, 1) is 30/90/60 (m = 60); its right neighbour has red 130, the one below blue 160:
    // g = (100 + 100) div 4 = 50, g' = 50 x (256 - 60) div (256 - 56) = 49, so each channel keeps
    // (255 - 49) / 255 of itself: 24/72/48. At P2 = 200 a grey 200 beside 232: g = 24,
    // g' = 24 x 56 div 56 = 24, 200 x 231 div 255 = 181.
    struct Case { Rgb p, right, below; int p2; Rgb expected; };
    const Case cases[] = {
        {{30, 90, 60}, {130, 90, 60}, {30, 90, 160}, 56, {24, 72, 48}},
        {grey(200), grey(232), grey(200), 200, grey(181)},
    };
    for (const Case& c : cases) {
        Fixture f({10, c.p2, 50, 127, 0});
        Bitmap src = flat(3, 3, c.p);
        setPixel24(src.scanLine(1), 2, c.right);
        setPixel24(src.scanLine(2), 1, c.below);
        Bitmap dst;
        DrawVivifyPhoto(f.ctx, src, dst);
        EXPECT_EQ(at(dst, 1, 1), c.expected) << "P2 " << c.p2;
    }
}

// ---- Pen & Ink sketch 2 ----

TEST(PenInkTrace, OutputIsPureBlackAndWhite) {
    Fixture f({40, 160, 40, 0, 0});
    Bitmap b = busy(70, 50);
    DrawPenAndInkTrace(f.ctx, b);
    DrawInkSmoothing(f.ctx, b);
    int black = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x) {
            const Rgb p = at(b, x, y);
            ASSERT_TRUE(p == kBlack || p == kWhite) << x << "," << y;
            black += p == kBlack;
        }
    EXPECT_GT(black, 0);
    EXPECT_LT(black, 70 * 50);
}

TEST(PenInkTrace, FlatPictureTracesUniformlyAgainstTheSourceMean) {
    // a = 4 v, T = 3 x ((4 v + mean + 192 - P2) div 6), e = 3 v: white only when e > T. The edge
    // response of a flat area is 6 v, black when below (P1 - 15) x 5. Checked where neither pass
    // reaches a border. Grey 100 over mean 100 sits on the threshold: 600 div 6 = 100 at P2 = 92 is
    // black (e = T), 599 div 6 = 99 at P2 = 93 white.
    struct Case { int v, mean, p1, p2; Rgb expected; };
    const Case cases[] = {
        {128, 128, 40, 160, kWhite},  // T = 336 < 384
        {100, 200, 40, 160, kBlack},  // T = 315 > 300
        {128, 128, 255, 160, kBlack}, // response 768 < 1200
        {100, 100, 40, 92, kBlack},
        {100, 100, 40, 93, kWhite},
    };
    for (const Case& c : cases) {
        Fixture f({c.p1, c.p2, 0, 0, 0});
        f.main.MeanRed = f.main.MeanGreen = f.main.MeanBlue = c.mean;
        Bitmap b = flat(20, 16, grey(c.v));
        DrawPenAndInkTrace(f.ctx, b);
        EXPECT_TRUE(allAre(b, 2, 2, 14, 10, c.expected)) << c.v << " " << c.mean << " " << c.p1 << " " << c.p2;
    }
}

TEST(PenInkTrace, SimplificationZeroChangesNothing) {
    Fixture f({40, 160, 0, 0, 0});
    Bitmap b = busy(30, 20);
    const Bitmap before = b;
    DrawInkSmoothing(f.ctx, b);
    EXPECT_TRUE(sameBytes(b, before));
}

TEST(PenInkTrace, SmoothingFlipsIsolatedPixelsAndEndsByItsSweepRules) {
    // While Busy a sweep over 80 rows pumps at rows 0 and 50. A lone pixel flips in the first sweep,
    // which changes fewer than 20 pixels and so is the last; 20 lone pixels make a sweep of exactly 20
    // changes, which is followed by one more, 19 do not. A checkerboard at P3 = 200 (lo above hi) flips
    // every sweep up to the limit of 11, so its centre ends inverted.
    struct Case { const char* name; int p3; int dots; int pumps; };
    for (const Case c : {Case{"white dot", 40, 1, 2}, Case{"black dot", 40, 1, 2}, Case{"white dots", 40, 19, 2},
                         Case{"white dots", 40, 20, 4}, Case{"checkerboard", 200, 0, 22},
                         Case{"white plus", 51, 0, 2}}) {
        Fixture f({40, 160, c.p3, 0, 0});
        f.main.Busy = true;
        Bitmap b(80, 80);
        const std::string name = c.name;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                bool white = name == "checkerboard" ? (x + y) % 2 == 0 : name == "black dot";
                setPixel24(b.scanLine(y), x, white ? kWhite : kBlack);
            }
        for (int k = 0; k < c.dots; ++k) {  // 8 apart on a grid inside the picture
            const int x = k == 0 ? 40 : 8 + 8 * (k % 8), y = k == 0 ? 40 : 8 + 16 * (k / 8);
            setPixel24(b.scanLine(y), x, name == "black dot" ? kBlack : kWhite);
        }
        if (name == "white plus") {
            // Its centre sees white weights 7 + 4 x 6 + 4 (the pixel three to the right): 35 x 255 = 8925,
            // exactly lo = 51 x 175, so it flips with the rest.
            for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 0}})
                setPixel24(b.scanLine(40 + dy), 40 + dx, kWhite);
        }
        DrawInkSmoothing(f.ctx, b);
        EXPECT_EQ(f.sink.pumps, c.pumps) << c.name << " " << c.dots;
        if (name == "checkerboard") {
            EXPECT_EQ(at(b, 40, 40), kBlack);
            EXPECT_EQ(at(b, 41, 40), kWhite);
        } else {
            EXPECT_TRUE(allAre(b, 0, 0, 80, 80, name == "black dot" ? kWhite : kBlack))
                << c.name << " " << c.dots;
        }
    }
}
