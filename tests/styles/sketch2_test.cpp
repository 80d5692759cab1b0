// Pen & ink 1 with its hatching-only variant, cartoon 2 and pencil sketches 4 and 5: the numbers their
// edge cases pin, and the rows the dispatcher, the preview and the retouch brush reach them through.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "styles/registry.h"
#include "styles/sketch/colour_ink.h"
#include "styles/sketch/hatching.h"
#include "styles/sketch/new_pencil_sketch.h"
#include "styles/sketch/pen_ink_sketch.h"
#include "styles/sketch/pencil_sketch5.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/texture.h"

using namespace styles;
using namespace toolkit;

namespace {

// Counts pumps and raises the stop request from pump number `stopFrom` (1-based) to `stopTo`.
class StoppingSink : public ProgressSink {
public:
    RunFlags* flags = nullptr;
    int pumps = 0;
    int stopFrom = 0, stopTo = 0;
    void processMessages() override {
        ++pumps;
        if (flags && stopFrom > 0 && pumps >= stopFrom && (stopTo == 0 || pumps <= stopTo)) flags->AbortRequested = true;
    }
};

// Tile k of the synthetic hatching sheet: a value per tile and place, so the tile and its grid show.
Rgb tileValue(int k, int tx, int ty) { return Rgb{uint8_t(20 * k + tx % 10), uint8_t(ty), uint8_t(100 + k)}; }

Bitmap hatchingSheet() {
    Bitmap sheet(300, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 300; ++x) setPixel24(sheet.scanLine(y), x, tileValue(3 * (y / 200) + x / 100, x % 100, y % 200));
    return sheet;
}

using graphic_test::strokePicture;

struct Fixture {
    PanelState panel;
    MainState main;
    RunFlags flags;
    HeadlessAssets assets;
    StoppingSink sink;
    Views views;
    StyleContext ctx{panel, main, flags, assets, sink, views};

    explicit Fixture(std::array<int, 5> p = {0, 0, 0, 0, 0}) {
        set(p);
        sink.flags = &flags;
        assets.add(QStringLiteral("Form1ImageList1"), hatchingSheet());
        assets.add(QStringLiteral("PencilStroke"), strokePicture(1, 99, 48, 54, 80));
        assets.add(QStringLiteral("PencilStroke2"), strokePicture(3, 97, 45, 55, 120));
    }
    void set(std::array<int, 5> p) {
        for (int k = 0; k < 5; ++k) panel.sliders[size_t(k)].position = p[size_t(k)];
    }
};

Bitmap flat(int w, int h, Rgb c) { return Bitmap(w, h, PixelFormat::pf24bit, c); }
Rgb grey(int v) { return Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}; }
Rgb at(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }

// A picture with colour, gradients and hard edges, so every branch of a style is taken.
Bitmap busy(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool dark = (x / 9 + y / 7) % 2 == 1;
            setPixel24(b.scanLine(y), x,
                       Rgb{uint8_t(dark ? 40 + 3 * x % 60 : 220 - x % 200), uint8_t(dark ? 30 + y % 90 : 190 - y % 150),
                           uint8_t((x * y) % 256)});
        }
    return b;
}

bool sameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(at(a, x, y) == at(b, x, y))) return false;
    return true;
}

::testing::AssertionResult allAre(const Bitmap& b, int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!(at(b, x, y) == c))
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(at(b, x, y).r) << "/"
                                                     << int(at(b, x, y).g) << "/" << int(at(b, x, y).b);
    return ::testing::AssertionSuccess();
}

// Every drawn pixel (x, y >= 1) of the hatching variant is tile `k` at its grid place; row 0 and
// column 0 stay white.
::testing::AssertionResult hatchedWithTile(const Bitmap& d, int k) {
    if (!allAre(d, 0, 0, d.width(), 1, kWhite) || !allAre(d, 0, 0, 1, d.height(), kWhite))
        return ::testing::AssertionFailure() << "row 0 or column 0 is not white";
    for (int y = 1; y < d.height(); ++y)
        for (int x = 1; x < d.width(); ++x) {
            const Rgb want = k < 0 ? kWhite : tileValue(k, x % 100, y % 200);
            if (!(at(d, x, y) == want)) return ::testing::AssertionFailure() << "(" << x << ", " << y << ") differs";
        }
    return ::testing::AssertionSuccess();
}

void clearStrokeCache() {
    for (Bitmap& b : RotatedPencilStrokes) b = Bitmap();
}

}  // namespace

// --- The hatching tiles and the retouch variant ---

TEST(PenAndInkHatching, FlatPicturesTakeTheTileOfTheirLevel) {
    // A flat picture has no ink; the brightness step lifts grey g by (10 x (255 - g)) div 100 before the
    // tone level (tone div 25) picks the tile; levels 9 and 10 stay white.
    struct Case { int grey, p4, tile; };
    for (const Case c : {Case{0, 127, 1}, Case{0, 126, 0}, Case{100, 127, 4}, Case{79, 255, 8}, Case{80, 255, -1},
                         Case{221, 127, 8}, Case{222, 127, -1}}) {
        SCOPED_TRACE(testing::Message() << "grey " << c.grey << ", P4 " << c.p4);
        Fixture f({50, 50, 0, c.p4, 0});
        Bitmap src = flat(230, 410, grey(c.grey)), dst;
        DrawPenAndInkHatching(f.ctx, src, dst);
        EXPECT_TRUE(hatchedWithTile(dst, c.tile));
    }
}

TEST(PenAndInkHatching, InkPixelsAreGreyFromLevelEdgeAndIntensity) {
    // Two rows keep their pixels through the blur. Prepared: row 0 = (?, 210, (160, 160, 110)),
    // row 1 = 110 everywhere (level 4). Pixel (2, 1) has e = 100, pixel (1, 1) has e = 300.
    Fixture f({50, 50, 0, 127, 0});
    Bitmap src(3, 2), dst;
    setPixel24(src.scanLine(0), 0, grey(94));
    setPixel24(src.scanLine(0), 1, grey(205));
    setPixel24(src.scanLine(0), 2, Rgb{147, 147, 101});
    for (int x = 0; x < 3; ++x) setPixel24(src.scanLine(1), x, grey(94));
    DrawPenAndInkHatching(f.ctx, src, dst);
    EXPECT_EQ(at(dst, 2, 1), grey(109));  // 4 - 100 + 255 - 50
    EXPECT_EQ(at(dst, 1, 1), grey(0));    // 4 - 300 + 205, clamped
    EXPECT_TRUE(allAre(dst, 0, 0, 3, 1, kWhite));
}

TEST(PenAndInkHatching, OnePixelHighOrWidePicturesStayWhite) {
    for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}}) {
        Fixture f({50, 50, 0, 127, 0});
        Bitmap src = busy(w, h), dst;
        DrawPenAndInkHatching(f.ctx, src, dst);
        EXPECT_TRUE(allAre(dst, 0, 0, w, h, kWhite));
    }
}

TEST(HatchingPaper, StrengthsAndWholeTileIndexing) {
    // The two drawings of style 3 press the paper with their own strengths and repeat the whole tile.
    struct Case { int row; int expectedStrength; };
    Bitmap paper(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) setPixel24(paper.scanLine(y), x, grey(40 + 50 * x + 20 * y));

    auto press = [&](int strength, Rgb start) {
        Fixture f;
        f.main.Image4 = paper;
        Bitmap d = flat(7, 7, start);
        PressHatchingPaper(f.ctx, d, strength, true);
        return d;
    };
    // Light strength on a pixel of 100 with paper 200: 100 + 128 - 200.
    {
        Fixture f;
        f.main.Image4 = flat(3, 3, grey(200));
        Bitmap d = flat(4, 4, grey(100));
        PressHatchingPaper(f.ctx, d, 128, true);
        EXPECT_EQ(at(d, 2, 2), grey(28));
        PressHatchingPaper(f.ctx, d = flat(4, 4, grey(100)), 400, true);
        EXPECT_EQ(at(d, 2, 2), grey(0));
        PressHatchingPaper(f.ctx, d = flat(4, 4, grey(100)), 256, true);
        EXPECT_EQ(at(d, 2, 2), grey(0));
    }
    const Bitmap d = press(200, grey(180));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int p = 40 + 50 * (x % 3) + 20 * (y % 3);
            const Rgb want = (x == 0 || y == 0) ? grey(180) : grey(clampByte(180 + 200 - (p * 15) / 10));
            EXPECT_EQ(at(d, x, y), want) << x << ", " << y;
        }

    for (const Case c : {Case{0, 128}, Case{1, 256}, Case{2, 512}, Case{-1, 128}})
        EXPECT_EQ(HatchingPaperStrength(c.row, {128, 256, 512}), c.expectedStrength) << c.row;
    EXPECT_EQ(HatchingPaperStrength(1, {128, 200, 400}), 200);

    // Both procedures use their own table: normal texture is 256 for the hatching variant, 200 for the
    // sketch; the paper tile becomes 24-bit either way.
    for (bool sketch : {false, true}) {
        Fixture f({0, 0, 0, 128, 0});
        f.panel.TextureListIndex = 1;
        f.main.Image4 = flat(5, 5, grey(100));
        f.main.Image4.setPixelFormat(PixelFormat::pf32bit);
        Bitmap plain, textured;
        for (bool on : {false, true}) {
            f.panel.CheckBox3 = on;
            Bitmap src = flat(6, 6, grey(90));
            Bitmap& out = on ? textured : plain;
            sketch ? DrawPenAndInkSketch(f.ctx, src, out) : DrawPenAndInkHatching(f.ctx, src, out);
        }
        EXPECT_EQ(f.main.Image4.pixelFormat(), PixelFormat::pf24bit);
        const int S = sketch ? 200 : 256;
        const Rgb p = at(plain, 3, 3), t = at(textured, 3, 3);
        EXPECT_EQ(t.r, clampByte(p.r + S - (100 * ((S * 10) / 128)) / 10)) << "sketch " << sketch;
        EXPECT_EQ(at(textured, 0, 3), at(plain, 0, 3));
    }
}

TEST(PenAndInkHatching, StopLeavesWhiteRowsAndNoFinalPasses) {
    // The pump at the start of the fifth drawn row; the variant's saturation step pumps once per row
    // before it. The sketch's tall picture stops in its second band of rows.
    struct Case {
        bool sketch;
        int W, H, drawnRows;
    };
    for (const Case c : {Case{false, 40, 30, 4}, Case{true, 40, 30, 4}, Case{true, 1100, 600, 520}}) {
        const bool sketch = c.sketch;
        Fixture f({50, 50, 0, 128, 0});
        f.main.Busy = true;
        f.panel.CheckBox2 = f.panel.CheckBox3 = true;
        f.main.Image4 = flat(8, 8, grey(0));  // the texture would whiten everything it touches
        f.sink.stopFrom = sketch ? c.drawnRows + 1 : c.H + c.drawnRows + 1;
        Bitmap src = flat(c.W, c.H, grey(20)), dst;
        sketch ? DrawPenAndInkSketch(f.ctx, src, dst) : DrawPenAndInkHatching(f.ctx, src, dst);
        // The sketch draws from row 0, the variant from row 1: `drawnRows` rows each, white below.
        const int firstWhite = sketch ? c.drawnRows : c.drawnRows + 1;
        EXPECT_TRUE(allAre(dst, 0, firstWhite, c.W, c.H, kWhite)) << "sketch " << sketch << " " << c.H;
        EXPECT_FALSE(allAre(dst, 1, firstWhite - 1, c.W, firstWhite, kWhite)) << "sketch " << sketch << " " << c.H;
        EXPECT_EQ(f.main.progress.ProgressBar1Visible, true);  // no ending call
    }
}

// --- Pen & Ink sketch 1 ---

TEST(PenAndInkSketch, FlatToneBandsBlendTheirTwoTiles) {
    // With P3 = 0 (no local contrast) and P4 = 128 the tone is the grey itself.
    auto blend = [](int k1, int k2, int f, int x, int y) {
        const Rgb a = tileValue(k1, x % 100, y % 200);
        const Rgb b = k2 < 0 ? kWhite : tileValue(k2, x % 100, y % 200);
        auto mix = [&](int av, int bv) { return uint8_t((bv * f) / 26 + ((26 - f) * av) / 26); };
        return Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    };
    struct Case { int grey, tileA, tileB, f; };
    // Band 7 (182..207) blends tile 7 with itself; tile 8 first enters in band 8.
    for (const Case c : {Case{0, 0, 1, 0}, Case{13, 0, 1, 13}, Case{170, 6, 7, 14}, Case{182, 7, 7, 0},
                         Case{195, 7, 7, 13}, Case{208, 7, 8, 0}, Case{220, 7, 8, 12}, Case{255, 8, -1, 21}}) {
        SCOPED_TRACE(testing::Message() << "grey " << c.grey);
        Fixture f({50, 50, 0, 128, 0});
        Bitmap src = flat(130, 230, grey(c.grey)), dst;
        DrawPenAndInkSketch(f.ctx, src, dst);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{57, 3}, std::pair{129, 229}, std::pair{100, 200}})
            EXPECT_EQ(at(dst, x, y), blend(c.tileA, c.tileB, c.f, x, y)) << x << ", " << y;
    }
}

TEST(PenAndInkSketch, EdgesAtTheThresholdLowerTheTone) {
    // Pixel (1, 1) of a grey 130 row under a lighter row: e = (3 x d) div 2 over the pixel above.
    struct Case { Rgb above; int band, f; };
    // e = 60 lowers the tone by (60 x 50) div 128 = 23: 107 is band 4 with remainder 3; e = 49 is under
    // P1 = 50 and lowers nothing: 130 is band 5.
    for (const Case c : {Case{grey(170), 4, 3}, Case{Rgb{163, 163, 162}, 5, 0}}) {
        Fixture f({50, 50, 0, 128, 0});
        Bitmap src = flat(3, 2, grey(130)), dst;
        for (int x = 0; x < 3; ++x) setPixel24(src.scanLine(0), x, c.above);
        DrawPenAndInkSketch(f.ctx, src, dst);
        const Rgb a = tileValue(c.band, 1, 1), b = tileValue(c.band + 1, 1, 1);
        auto mix = [&](int av, int bv) { return uint8_t((bv * c.f) / 26 + ((26 - c.f) * av) / 26); };
        EXPECT_EQ(at(dst, 1, 1), (Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)}));
        // Column 0 has no edge strength: tone 130 is tile 5 there.
        EXPECT_EQ(at(dst, 0, 1), tileValue(5, 0, 1));
    }
}

TEST(PenAndInkSketch, ColouringPassFollowsTheSourceHueAndLeavesBlackGrey) {
    Fixture f({50, 50, 0, 128, 255});
    f.assets.add(QStringLiteral("Form1ImageList1"), flat(300, 600, grey(120)));
    Bitmap red = flat(8, 8, Rgb{200, 60, 40}), dst;
    DrawPenAndInkSketch(f.ctx, red, dst);
    const Rgb p = at(dst, 4, 4);
    EXPECT_GT(p.r, p.g + 40);
    Bitmap black = flat(8, 8, kBlack);
    DrawPenAndInkSketch(f.ctx, black, dst);
    EXPECT_EQ(at(dst, 4, 4).r, at(dst, 4, 4).g);
    EXPECT_EQ(at(dst, 4, 4).g, at(dst, 4, 4).b);
}

// --- Cartoon 2 ---

TEST(ColourInk, FlatAreasAreInkedBelowTheInkLimit) {
    // A flat area of v gives the detail response 2v; it is inked when that is below P2 - 64.
    struct Case { int v, p2; bool black; };
    for (const Case c : {Case{0, 30, false}, Case{0, 100, true}, Case{95, 255, true}, Case{96, 255, false}}) {
        SCOPED_TRACE(testing::Message() << "grey " << c.v << ", P2 " << c.p2);
        Fixture f({30, c.p2, 2, 127, 0});
        Bitmap src = flat(12, 10, grey(c.v)), dst;
        DrawColourInk(f.ctx, src, dst);
        EXPECT_EQ(allAre(dst, 2, 2, 10, 8, kBlack), c.black);
    }
    // A flat white area stays white everywhere: luminance 240 with no saturation goes up to 255.
    Fixture f({30, 30, 2, 127, 0});
    Bitmap src = flat(12, 10, kWhite), dst;
    DrawColourInk(f.ctx, src, dst);
    EXPECT_TRUE(allAre(dst, 0, 0, 12, 10, kWhite));
}

TEST(ColourInk, SmoothingTakesTheRingMeanWithinHalfOfP1) {
    // The model: the softened picture K, the prepared copy A (softened again, saturation +15 twice,
    // local contrast 100, brightness +25), then P3 + 1 passes in which a pixel takes the mean of the
    // 14 pixels of its ring (five above, five below, two each side) unless some channel differs from
    // it by more than P1 div 2, when it takes K's pixel; A becomes the pass's result. Then the edge pass
    // (limit 255 - P2 on the sums of differences to the left and above, against the softened K: flat
    // pixels + P4 - 127, edges 98 percent of it) and a soften. Checked away from the borders, whose
    // own smoothing reaches a row and two columns further in with each pass. The wide picture has
    // several chunks of rows and more passes than run together, so their seams are inside the check.
    // A low edge limit (P2 246) puts many differences right at it.
    struct Case {
        int W, H, P3, margin, P2;
    };
    for (const Case t : {Case{30, 24, 1, 5, 40}, Case{1100, 140, 5, 16, 40}, Case{1100, 140, 2, 16, 246}}) {
        const int W = t.W, H = t.H, P1 = 60, P2 = t.P2, P4 = 137;
        const Bitmap picture = busy(W, H);
        Fixture f({P1, P2, t.P3, P4, 0});
        Bitmap work = picture, dst;
        SelectiveBlurInk(f.ctx, work, dst);

        Bitmap K = picture;
        SoftenBitmap(K);
        Bitmap A = K, B = K;
        SoftenBitmap(A);
        AdjustSaturation(f.ctx, A, 15);
        AdjustSaturation(f.ctx, A, 15);
        EnhanceLocalContrast(f.ctx, A, 100);
        AdjustBrightness(A, 25);
        int kept = 0, atLimit = 0, pastLimit = 0;
        for (int pass = 0; pass <= t.P3; ++pass) {
            for (int y = 2; y <= H - 2; ++y)
                for (int x = 2; x <= W - 3; ++x) {
                    int mean[3], d = 0;
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int k = -2; k <= 2; ++k) {
                            sum += A.scanLine(y - 1)[3 * (x + k) + c] + A.scanLine(y + 1)[3 * (x + k) + c];
                            if (k != 0) sum += A.scanLine(y)[3 * (x + k) + c];
                        }
                        mean[c] = sum / 14;
                        d = std::max(d, std::abs(mean[c] - A.scanLine(y)[3 * x + c]));
                    }
                    atLimit += d == P1 / 2, pastLimit += d == P1 / 2 + 1;
                    uint8_t* o = B.scanLine(y) + 3 * x;
                    const uint8_t* k = K.scanLine(y) + 3 * x;
                    for (int c = 0; c < 3; ++c) o[c] = uint8_t(d > P1 / 2 ? k[c] : mean[c]);
                    kept += d > P1 / 2;
                }
            A = B;
        }
        Bitmap E = K;
        SoftenBitmap(E);
        for (int y = 1; y < H; ++y)
            for (int x = 1; x < W; ++x) {
                const uint8_t* p = E.scanLine(y) + 3 * x;
                const uint8_t* l = p - 3;
                const uint8_t* u = E.scanLine(y - 1) + 3 * x;
                int h = 0, v = 0;
                for (int c = 0; c < 3; ++c) h += std::abs(l[c] - p[c]), v += std::abs(p[c] - u[c]);
                uint8_t* o = B.scanLine(y) + 3 * x;
                for (int c = 0; c < 3; ++c)
                    o[c] = uint8_t(h < 255 - P2 && v < 255 - P2 ? std::clamp(o[c] + P4 - 127, 0, 255) : p[c] * 98 / 100);
            }
        SoftenBitmap(B);
        EXPECT_GT(kept, 20);
        EXPECT_GT(atLimit, 0);
        EXPECT_GT(pastLimit, 0);
        for (int y = t.margin; y < H - t.margin; ++y)
            for (int x = t.margin; x < W - t.margin; ++x) ASSERT_EQ(at(dst, x, y), at(B, x, y)) << W << ": " << x << "," << y;
    }
}

TEST(ColourInk, WithP2At255EveryPixelTakesTheEdgeShadeOfTheSoftenedSource) {
    // The edge limit 255 - P2 = 0 is never undercut, so the smoothing's result is covered everywhere
    // by 98 percent of the twice-softened picture, borders and corners included, and softened once
    // more. Sizes from the smallest the 3 x 3 softening reaches inside to several chunks of rows.
    for (const auto& [W, H] : {std::pair{3, 3}, std::pair{4, 7}, std::pair{30, 24}, std::pair{1100, 140}}) {
        SCOPED_TRACE(testing::Message() << W << " x " << H);
        const Bitmap picture = busy(W, H);
        Fixture f({60, 255, 0, 137, 0});
        Bitmap work = picture, dst;
        SelectiveBlurInk(f.ctx, work, dst);
        Bitmap E = picture;
        SoftenBitmap(E);
        SoftenBitmap(E);
        for (int y = 0; y < H; ++y)
            for (int i = 0; i < 3 * W; ++i) E.scanLine(y)[i] = uint8_t(E.scanLine(y)[i] * 98 / 100);
        SoftenBitmap(E);
        EXPECT_TRUE(sameBytes(dst, E));
    }
}

TEST(ColourInk, RowsComeOutTheSameWhereverTheChunksOfRowsEnd) {
    // Rows are worked in chunks by the picture's width (60 rows at 1100 pixels, 94 at 700): the
    // softening before the ink reads the rows on each side of a chunk's edge as they were.
    const Bitmap wide = busy(1100, 140);
    Bitmap narrow(700, 140);
    for (int y = 0; y < 140; ++y) std::copy_n(wide.scanLine(y), 3 * 700, narrow.scanLine(y));
    // One thread meets a row its neighbour chunk has already written, eight one it is writing.
    struct Restore {
        ~Restore() { SetThreadCount(0); }
    } restore;
    for (const int threads : {1, 8}) {
        SetThreadCount(threads);
        Fixture f({30, 128, 1, 137, 0});
        Bitmap a = wide, b = narrow, ra, rb;
        DrawColourInk(f.ctx, a, ra);
        DrawColourInk(f.ctx, b, rb);
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 600; ++x) ASSERT_EQ(at(ra, x, y), at(rb, x, y)) << threads << " threads: " << x << "," << y;
    }
}

TEST(ColourInk, TheInkPassEndsTheFlatteningAsTheFlatteningItselfWould) {
    // Without the paper the ink pass does the flattening's edge pass and last softening row by row;
    // with "Texture" ticked and a tile that lays nothing, the flattening does them itself first.
    for (const int p2 : {40, 128, 250})
        for (const auto& [W, H] : {std::pair{37, 23}, std::pair{1100, 140}}) {
            SCOPED_TRACE(testing::Message() << W << " x " << H << ", P2 " << p2);
            Fixture f({60, p2, 2, 150, 0});
            Bitmap a = busy(W, H), fused;
            DrawColourInk(f.ctx, a, fused);
            f.panel.CheckBox3 = true;
            f.main.Image4 = Bitmap(1, 1);
            Bitmap b = busy(W, H), apart;
            DrawColourInk(f.ctx, b, apart);
            EXPECT_TRUE(sameBytes(fused, apart));
        }
}

TEST(ColourInk, DarkPixelsAreReLitAtTheLuminanceFloorOf10) {
    // Dark saturated reds reach the ink pass at a luminance whose L - S div 10 + 25 is below 10; raised
    // to 10 they all come out as hue 0, luminance 10, saturation 240: 22/0/0.
    for (int red : {100, 142}) {
        Fixture f({30, 0, 0, 40, 0});
        f.main.MeanRed = red;
        f.main.MeanGreen = f.main.MeanBlue = 0;
        Bitmap src = flat(14, 12, Rgb{uint8_t(red), 0, 0}), dst;
        DrawColourInk(f.ctx, src, dst);
        EXPECT_EQ(ColorHLSToRGB(0, 10, 240), (Rgb{22, 0, 0}));
        EXPECT_TRUE(allAre(dst, 4, 4, 10, 8, Rgb{22, 0, 0})) << red;
    }
}

TEST(ColourInk, ThePixelsAreBrightenedByP4BeforeTheyAreReLit) {
    // After the smoothing, the drawing is brightened by P4 - 127 percent (toward white above 127,
    // toward black below), and every pixel that is not inked is re-lit from that brightened colour.
    for (const int P4 : {60, 127, 200}) {
        SCOPED_TRACE(testing::Message() << "P4 " << P4);
        Fixture f({30, 0, 1, P4, 0});
        const Bitmap picture = busy(40, 30);
        Bitmap src = picture, dst;
        DrawColourInk(f.ctx, src, dst);

        Bitmap soft = picture;
        SoftenBitmap(soft);
        Bitmap work = soft, model = soft;
        SelectiveBlurInk(f.ctx, work, model);
        AdjustBrightness(model, P4 - 127);
        int relit = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                if (at(dst, x, y) == kBlack) continue;
                uint16_t h, l, sat;
                ColorRGBToHLS(at(model, x, y), h, l, sat);
                const int lum = std::clamp(l - sat / 10 + 25, 10, 255);
                ASSERT_EQ(at(dst, x, y), ColorHLSToRGB(h, uint16_t(lum), sat)) << x << "," << y;
                ++relit;
            }
        EXPECT_GT(relit, 40 * 30 / 2);
    }
}

TEST(ColourInk, TheDetailFilterWeighsTheRowTwoBelowTheCentre) {
    // A row of 124 across grey 100: the pixel two rows above it has that row in the filter's -5 cell and
    // responds about 36, under the ink limit 70; the pixel two rows below it responds about 100.
    Fixture f({30, 134, 0, 127, 0});
    Bitmap src = flat(9, 11, grey(100)), dst;
    for (int x = 0; x < 9; ++x) setPixel24(src.scanLine(6), x, grey(124));
    DrawColourInk(f.ctx, src, dst);
    EXPECT_EQ(at(dst, 4, 4), kBlack);
    EXPECT_NE(at(dst, 4, 8), kBlack);
}

TEST(ColourInk, GivesTheSameBytesTwiceAndAStopOnlyShortensTheSmoothing) {
    Fixture f({30, 60, 4, 140, 0});
    Bitmap a = busy(40, 30), b = busy(40, 30), ra, rb;
    DrawColourInk(f.ctx, a, ra);
    DrawColourInk(f.ctx, b, rb);
    EXPECT_TRUE(sameBytes(ra, rb));

    // Stopped before its first smoothing pass, the style still brightens, inks and returns a picture.
    f.flags.AbortRequested = true;
    Bitmap c = busy(40, 30), rc;
    DrawColourInk(f.ctx, c, rc);
    EXPECT_EQ(rc.width(), 40);
    EXPECT_FALSE(sameBytes(rc, busy(40, 30)));
    int black = 0;
    for (int y = 2; y < 28; ++y)
        for (int x = 2; x < 38; ++x) black += at(rc, x, y) == kBlack;
    EXPECT_GT(black, 0);
}

TEST(ColourInk, AStopDuringTheSaturationLeavesTheRowsEachChangeReached) {
    // The saturation changes pump once per row, the first one's pumps before the second's; a stop
    // raised at a pump leaves the rows each change had reached changed, the rest as softened.
    // Stops in the first change, in the second, and at the smoothing's first pump after both.
    const int W = 1100, H = 140;
    for (const int stopAt : {1, 37, H + 90, 2 * H + 1}) {
        SCOPED_TRACE(stopAt);
        const Bitmap picture = busy(W, H);
        Fixture f({60, 40, 3, 137, 0});
        f.sink.stopFrom = stopAt;
        Bitmap work = picture, dst;
        SelectiveBlurInk(f.ctx, work, dst);

        Fixture g({60, 40, 3, 137, 0});
        g.sink.stopFrom = stopAt;
        Bitmap A = picture;
        SoftenBitmap(A);
        SoftenBitmap(A);
        AdjustSaturation(g.ctx, A, 15);
        AdjustSaturation(g.ctx, A, 15);
        EnhanceLocalContrast(g.ctx, A, 100);
        EXPECT_TRUE(sameBytes(work, A));
        EXPECT_EQ(f.sink.pumps, g.sink.pumps + 1);  // and the smoothing's first, which sees the stop
    }
}

// --- Pencil sketch 5 ---

TEST(PencilSketch5, StrokeCount) {
    EXPECT_EQ(PencilSketch5StrokeCount(200, 200, 0), 1000);
    EXPECT_EQ(PencilSketch5StrokeCount(7000, 7000, 3), (300 + 1000) * 1225);
    EXPECT_EQ(PencilSketch5StrokeCount(9000, 7400, 3), (300 + 1000) * 1225);
    EXPECT_EQ(PencilSketch5StrokeCount(300, 100, 10), 1500);
    Fixture f;
    PencilSketch5Stats st;
    Bitmap src = flat(200, 200, grey(60)), dst;
    SetRandSeed(3);
    DrawPencilSketch5(f.ctx, src, dst, 0, 100, 40, 0, 0, &st);
    EXPECT_EQ(st.strokes, 1001);
}

TEST(PencilSketch5, BlocksLaidAtOnceLieBeyondTheStrokesReach) {
    // Blocks `apart` apart leave (apart - 1) x rows rows between them, which must take in the reach
    // of the strokes of both; short strokes keep blocks of 32 rows, long ones make them higher
    // rather than more than 8 apart. The strokes of P2 = 128, 211 and 255 reach 28, 34 and 39 rows.
    struct Case { int reach, rows, apart; };
    for (const Case c : {Case{1, 32, 2}, Case{16, 32, 2}, Case{17, 32, 3}, Case{28, 32, 3},
                         Case{34, 32, 4}, Case{39, 32, 4}, Case{113, 33, 8}, Case{5001, 1429, 8}}) {
        const PencilSketch5Blocks b = PencilSketch5BlocksFor(c.reach);
        EXPECT_EQ(b.rows, c.rows) << "reach " << c.reach;
        EXPECT_EQ(b.apart, c.apart) << "reach " << c.reach;
        EXPECT_GE((b.apart - 1) * b.rows, 2 * c.reach) << "reach " << c.reach;
    }
}

TEST(PencilSketch5, StrokesAlongTheEdgesTakeTheirDrawsInOrder) {
    // In a strip a few pixels high or wide every stroke starts near an edge, and many walk off it
    // early, with fewer draws than their ink allows: the drawing and the generator's advance show
    // whether each stroke was given the draws it really made. Edge-following strokes (low P3) and
    // wobbling ones (high P3), in both directions.
    struct Case { int w, h, p3; uint64_t picture; uint32_t seedAfter; };
    for (const Case c : {Case{240, 9, 0, 0xdafcaf0d226a5675ull, 3925455600u},
                         Case{240, 9, 255, 0xedc954d5ec38dc9full, 1342247992u},
                         Case{9, 240, 0, 0xcfb4e94b4413b339ull, 397361336u},
                         Case{9, 240, 255, 0xbaf0794d59ad500aull, 3179418800u}}) {
        Fixture f;
        Bitmap src = graphic_test::photoLike(c.w, c.h), dst;
        SetRandSeed(77);
        DrawPencilSketch5(f.ctx, src, dst, 30, 200, c.p3, 0, 0);
        EXPECT_EQ(graphic_test::digest(dst), c.picture) << c.w << " x " << c.h << ", P3 " << c.p3;
        EXPECT_EQ(RandSeed, c.seedAfter) << c.w << " x " << c.h << ", P3 " << c.p3;
    }
}

TEST(PencilSketch5, EveryWayOfWalkingGivesTheSamePicture) {
    // The quick walks (the widest vectors the processor has, the narrower ones, or plain steps;
    // the candidates' directions from theta's cosine and sine, the wobble's turns from short
    // series) and the library's way: the same pixels and the same draws, along edges, on wobbling
    // slants and in between.
    struct Case { int p1, p2, p3; };
    struct Way { bool vectors, libraryWay, widest; };
    for (const Case c : {Case{60, 200, 0}, Case{60, 200, 255}, Case{128, 128, 50}}) {
        uint64_t picture = 0;
        uint32_t seedAfter = 0;
        for (const Way way : {Way{true, false, true}, Way{true, false, false}, Way{false, false, true},
                              Way{true, true, true}, Way{false, true, true}}) {
            SetPencilSketch5Walks(way.vectors, way.libraryWay, way.widest);
            Fixture f;
            Bitmap src = graphic_test::photoLike(160, 120), dst;
            SetRandSeed(5);
            DrawPencilSketch5(f.ctx, src, dst, c.p1, c.p2, c.p3, 0, 0);
            if (way.vectors && !way.libraryWay && way.widest) {
                picture = graphic_test::digest(dst), seedAfter = RandSeed;
                continue;
            }
            const auto said = [&] {
                return testing::Message() << "P3 " << c.p3 << ", vectors " << way.vectors << ", library "
                                          << way.libraryWay << ", widest " << way.widest;
            };
            EXPECT_EQ(graphic_test::digest(dst), picture) << said();
            EXPECT_EQ(RandSeed, seedAfter) << said();
        }
    }
    SetPencilSketch5Walks(true, false, true);
}

TEST(PencilSketch5, InkDecidesTheLongestStroke) {
    // Black gives the most ink, 12, which lasts 20 steps at a decay of 0.7 and 38 at 0.8275; a channel
    // sum of 705 or more gives no ink: one step.
    struct Case { int grey, p2, longest; };
    for (const Case c : {Case{0, 0, 20}, Case{0, 255, 38}, Case{235, 128, 1}}) {
        Fixture f;
        PencilSketch5Stats st;
        Bitmap src = flat(200, 200, grey(c.grey)), dst;
        SetRandSeed(11);
        DrawPencilSketch5(f.ctx, src, dst, 0, c.p2, 0, 0, 0, &st);
        EXPECT_EQ(st.longestWalk, c.longest) << "grey " << c.grey << ", P2 " << c.p2;
    }
}

TEST(PencilSketch5, StrokesOfTheLongestInkFillTheirBatchesToTheLastStep) {
    // A black field in a white margin of 40 pixels: white offers no start, and from black every
    // stroke walks all its 38 steps (P2 = 255) without reaching the picture's edge, so a run takes N + 1
    // strokes of the longest ink, the most steps it can have. 200 x 200 lays its 1001 strokes in one
    // batch; 800 x 450 at P1 = 255 its 238501 strokes, nine million steps, in two.
    struct Case { int w, h, p1; };
    for (const Case c : {Case{200, 200, 0}, Case{800, 450, 255}}) {
        Fixture f;
        PencilSketch5Stats st;
        Bitmap src = flat(c.w, c.h, kWhite), dst;
        for (int y = 40; y < c.h - 40; ++y) std::fill(src.scanLine(y) + 3 * 40, src.scanLine(y) + 3 * (c.w - 40), uint8_t(0));
        SetRandSeed(17);
        DrawPencilSketch5(f.ctx, src, dst, c.p1, 255, 0, 0, 0, &st);
        const int strokes = PencilSketch5StrokeCount(c.w, c.h, c.p1) + 1;
        EXPECT_EQ(st.strokes, strokes) << c.w << " x " << c.h;
        EXPECT_EQ(st.steps, int64_t(strokes) * 38) << c.w << " x " << c.h;
    }
}

TEST(PencilSketch5, PicturesWithoutAStartPointEndAndStayResponsive) {
    // White offers no start point at all; a 2-pixel picture has no inner pixel.
    for (auto [w, h] : {std::pair{60, 40}, std::pair{2, 9}}) {
        Fixture f;
        f.main.Busy = true;
        PencilSketch5Stats st;
        Bitmap src = flat(w, h, kWhite), dst;
        DrawPencilSketch5(f.ctx, src, dst, 180, 180, 40, 50, 0, &st);
        EXPECT_EQ(st.strokes, 0);
        EXPECT_EQ(st.startsRunOut, w > 2);
        EXPECT_TRUE(allAre(dst, 0, 0, w, h, kWhite));
        EXPECT_FALSE(f.main.Busy);
        if (w > 2) {
            EXPECT_GT(f.sink.pumps, 10);  // the search keeps the windows alive
        }
    }
    // A stop request during the search ends the run at its next pump.
    Fixture f;
    f.main.Busy = true;
    f.sink.stopFrom = 1;
    PencilSketch5Stats st;
    Bitmap src = flat(60, 40, kWhite), dst;
    DrawPencilSketch5(f.ctx, src, dst, 180, 180, 40, 50, 0, &st);
    EXPECT_LE(f.sink.pumps, 4);
    EXPECT_FALSE(st.startsRunOut);
    EXPECT_TRUE(f.main.Busy);  // a stopped run leaves Busy as it was
}

TEST(PencilSketch5, EveryPixelLiesOnTheDarkeningChainThatEndsInTheGreyReset) {
    // Flat grey 200, P2 = 255: every visit of a pixel turns D into D x (255 - d) div 256 with
    // d = 3 (D - 200) div 8 (raised to 0), wherever the strokes go: 255, 234, 222, 214, 208, 204, 202,
    // 201, 200, then one less a visit down to 186, where d reaches -5 and the next visit turns the pixel
    // into the grey 200 x 1.1 = 220, which goes on 213, 208, ... With P5 = 255 the colour pass maps each
    // value v through the tint t = 200 x (1 - v / 255) + v, the merge of v and t at mix 255 and
    // multiply weight 63 (lighten 50: divisor 255), and the vibrance.
    std::set<int> chain;
    for (int D = 255, k = 0; k < 400; ++k) {
        chain.insert(D);
        const int d = 3 * (D - 200) / 8;
        D = d >= -4 ? D * (255 - std::max(d, 0)) / 256 : 220;
    }
    ASSERT_EQ(*chain.begin(), 186);
    for (int p5 : {0, 255}) {
        std::map<int, int> expected;  // drawing value -> picture value
        for (int v : chain) {
            int out = v;
            if (p5 == 255) {
                const int t = int(std::nearbyint(200 * (1 - v / 255.0) + v));
                const int mul = v * t / 255;
                Bitmap one = flat(1, 1, grey(mul * 63 / 255 + t * 192 / 255));
                ApplyVibrance(one, one, 55);
                out = at(one, 0, 0).r;
            }
            expected[v] = out;
        }
        std::set<int> allowed, seen;
        for (auto [v, out] : expected) allowed.insert(out);
        Fixture f;
        f.main.MeanRed = f.main.MeanGreen = f.main.MeanBlue = 200;
        Bitmap src = flat(60, 40, grey(200)), dst;
        SetRandSeed(77);
        DrawPencilSketch5(f.ctx, src, dst, 255, 255, 20, 0, p5);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const Rgb c = at(dst, x, y);
                ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << "," << y;
                ASSERT_TRUE(allowed.count(c.r)) << int(c.r) << " at " << x << "," << y << " P5 " << p5;
                seen.insert(c.r);
            }
        for (int v : {234, 186, 220})
            EXPECT_TRUE(seen.count(expected[v])) << "drawing value " << v << ", P5 " << p5;
    }
}

TEST(PencilSketch5, ColourPassAndStop) {
    Bitmap colourful = busy(80, 60);
    auto draw = [&](int p5, int stopFrom, Fixture& f) {
        f.sink.stopFrom = stopFrom;
        Bitmap src = colourful, dst;
        SetRandSeed(21);
        DrawPencilSketch5(f.ctx, src, dst, 20, 120, 20, 30, p5);
        return dst;
    };
    auto isGrey = [](const Bitmap& b) {
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (at(b, x, y).r != at(b, x, y).g || at(b, x, y).g != at(b, x, y).b) return false;
        return true;
    };
    Fixture f1, f2, f3, f4;
    const Bitmap grey0 = draw(0, 0, f1);
    EXPECT_TRUE(isGrey(grey0));
    EXPECT_FALSE(allAre(grey0, 0, 0, 80, 60, kWhite));
    EXPECT_FALSE(isGrey(draw(255, 0, f2)));
    EXPECT_TRUE(sameBytes(grey0, draw(0, 0, f3)));  // the same sequence gives the same bytes
    // Stopped at the first pump (before the first stroke's walk): white, and no colour pass.
    EXPECT_TRUE(allAre(draw(255, 1, f4), 0, 0, 80, 60, kWhite));
}

TEST(PencilSketch5, AStopKeepsEveryStrokeBeforeIt) {
    // 303 x 99 with P1 = 90 gives N = 7499: strokes 0 .. 7499. With P1 = 255 the same strokes come
    // first, and a stop at the second pump (before stroke 7500) leaves exactly them on the paper,
    // however the strokes were batched.
    ASSERT_EQ(PencilSketch5StrokeCount(303, 99, 90), 7499);
    const Bitmap picture = busy(303, 99);
    auto draw = [&](int p1, int stopFrom) {
        Fixture f;
        f.sink.stopFrom = stopFrom;
        Bitmap src = picture, dst;
        SetRandSeed(5);
        PencilSketch5Stats st;
        DrawPencilSketch5(f.ctx, src, dst, p1, 120, 20, 30, 0, &st);
        EXPECT_EQ(st.strokes, 7500);
        return dst;
    };
    const Bitmap whole = draw(90, 0);
    EXPECT_FALSE(allAre(whole, 0, 0, 303, 99, kWhite));
    EXPECT_TRUE(sameBytes(draw(255, 2), whole));
}

TEST(PencilSketch5, ManyBatchesGiveTheSamePictureOnOneThreadAndOnEight) {
    // Enough steps for several batches of a large picture's run, which only the pool overlaps (one
    // filled while another is walked and the one before darkened): the same picture, draws and
    // figures as one thread laying every batch in turn.
    const Bitmap picture = busy(1000, 620);
    struct Run { uint64_t picture; uint32_t seedAfter; PencilSketch5Stats st; };
    auto draw = [&](int threads) {
        SetThreadCount(threads);
        Fixture f;
        Bitmap src = picture, dst;
        SetRandSeed(11);
        Run r{};
        DrawPencilSketch5(f.ctx, src, dst, 255, 255, 20, 30, 0, &r.st);
        r.picture = graphic_test::digest(dst), r.seedAfter = RandSeed;
        return r;
    };
    const Run one = draw(1), eight = draw(8);
    SetThreadCount(0);
    EXPECT_GT(one.st.steps, 12600000);
    EXPECT_EQ(eight.picture, one.picture);
    EXPECT_EQ(eight.seedAfter, one.seedAfter);
    EXPECT_EQ(eight.st.strokes, one.st.strokes);
    EXPECT_EQ(eight.st.steps, one.st.steps);
    EXPECT_EQ(eight.st.longestWalk, one.st.longestWalk);
}

// --- Pencil sketch 4 ---

TEST(NewPencilSketch, BuildsTheStrokeCacheOnceAndDrawsTheSameBothTimes) {
    clearStrokeCache();
    Fixture f;
    f.sink.stopFrom = 1;  // every stop request while the cache is built is discarded
    f.sink.stopTo = 6;    // the blank preview's pump and the five dots
    f.panel.Visible = true;
    Bitmap src = busy(220, 220), first, second;
    NewPencilSketchStats st;
    DrawNewPencilSketch(f.ctx, src, first, 20, 11, 50, 10, 140, &st);
    EXPECT_EQ(st.iterations, 8713);  // 242 x (11 + 25) + 1
    EXPECT_EQ(f.panel.StyleIndex, 23);
    f.flags.AbortRequested = false;
    DrawNewPencilSketch(f.ctx, src, second, 20, 11, 50, 10, 140);
    EXPECT_TRUE(sameBytes(first, second));

    // Entry 0 is the arched stroke, resampled, softened and unturned; entry 1 the straight one.
    Bitmap arched(100, 100);
    SmoothResize(strokePicture(3, 97, 45, 55, 120), arched);
    BoxBlur3x3(arched);
    EXPECT_TRUE(sameBytes(RotatedPencilStrokes[0], arched));
    EXPECT_EQ(at(RotatedPencilStrokes[1], 50, 50), grey(80));
    for (int d : {30, 90, 359}) EXPECT_EQ(RotatedPencilStrokes[size_t(d)].width(), 100) << d;
    // Entry 90 stands upright: dark at the centre column, white across the middle row's ends.
    EXPECT_LT(at(RotatedPencilStrokes[90], 50, 20).r, 200);
    EXPECT_EQ(at(RotatedPencilStrokes[90], 20, 50), kWhite);
}

TEST(NewPencilSketch, EveryStampFollowsItsDrawsItsEntryAndTheLayingRule) {
    // Every cache entry is a flat grey tile of its own value, so a stamp moves each pixel of its
    // square by the laying rule whatever the stroke's shape, and the entry it was cut from shows in the
    // result. The parts of a square beyond an edge land mirrored across it (-1 on 1, W on W - 2), and a
    // pixel on an edge, its own mirror image, takes the stamp twice (four times in a corner), so the
    // whole sheet is checked. The model below lays the stamps the draws ask for:
    // - a ramp of 5 per column has Gx = 4 x (-10), Gy = 0: E = 5 and the degree is
    //   floor(1.5708 x 57 + r) = 89 + r; edge stamps of side P3 x 5 div 170 + 7 + s div 2 move P toward
    //   m = (L P + (256 - L) Q) div 256 as (4 P + m) div 5 + (L - 130) div 3;
    // - a flat grey 120 is shaded where Random(136) >= Random(80) (P4 = 10), with L' = 129, side
    //   Random(P3) + 7, entry 165 + Random(5) one time in 100 / 15, else 38 or 325 + Random(2) as the
    //   row is a multiple of 5 or not, laid as (5 P + m) div 6 + (129 - 115) div 4.
    // P3 shrinks by 95 / 100 every T div 20 iterations from the first on while it is above 10.
    auto tile = [](int i) { return 20 + (i * 37) % 200; };
    // Where a square's pixel lands: mirrored once across the edge it crossed, -1 when even that is off
    // (a square of side 58 on a sheet 20 high reaches past both edges).
    auto mirror = [](int v, int n) {
        if (v < 0) v = -v;
        if (v > n - 1) v = 2 * (n - 1) - v;
        return v >= 0 && v < n ? v : -1;
    };
    for (int i = 0; i < kRotatedStrokeCount; ++i) RotatedPencilStrokes[size_t(i)] = flat(100, 100, grey(tile(i)));
    const int W = 30, H = 20;
    struct Case { bool ramp; int p2, p3; };
    // Laid in one band and in bands of three rows, which the larger stamps cross and fold back into,
    // with the larger stamps kept for reuse and resampled each time.
    for (const int64_t budget : {int64_t(-1), int64_t(0)})
    for (const int bandRows : {0, 3})
    for (const Case c : {Case{true, 10, 20}, Case{false, 10, 20}, Case{true, 3, 100}, Case{false, 30, 100}}) {
        const bool ramp = c.ramp;
        SCOPED_TRACE(testing::Message() << (ramp ? "edge strokes along a ramp" : "shading of a flat grey") << ", P2 "
                                        << c.p2 << ", P3 " << c.p3 << ", bands of " << bandRows
                                        << ", stamp budget " << budget);
        detail::SetPencilSketch4BandRows(bandRows);
        detail::SetPencilSketch4StampBudget(budget);
        auto value = [&](int x) { return ramp ? 40 + 5 * x : 120; };
        Bitmap src(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) setPixel24(src.scanLine(y), x, grey(value(x)));
        const int P1 = ramp ? 0 : 255, P2 = c.p2, P4 = ramp ? 255 : 10;
        Fixture f;
        NewPencilSketchStats st;
        Bitmap dst;
        DrawNewPencilSketch(f.ctx, src, dst, P1, P2, c.p3, P4, 0, &st);

        std::vector<int> sheet(size_t(W * H), 255);
        SetRandSeed(1969);
        int P3 = c.p3;
        const int T = (W * H / 200) * (P2 + P3 / 2), K = std::max(T / 20, 1);
        int laid = 0;
        for (int n = 0; n <= T; ++n) {
            if (n % K == 0 && P3 > 10) P3 = P3 * 95 / 100;
            const int X = int(Random(W - 2)) + 1, Y = int(Random(H - 2)) + 1;
            const int L = value(X), E = ramp ? 5 : 0;
            const int r = int(Random(2));
            int entry = -1, side = 0, keep = 0, divisor = 1, N = 0, offset = 0;
            if (E >= P1) {
                entry = 89 + r;
                side = P3 * E / 170 + 7 + int(Random(uint32_t(P3))) / 2;
                keep = 4, divisor = 5, N = L, offset = (L - 130) / 3;
            } else if (Random(uint32_t(256 - L)) >= Random(uint32_t(8 * P4))) {
                N = L * 108 / 100;
                side = int(Random(uint32_t(P3))) + 7;
                if (Random(100) < 15) entry = L * 138 / 100 + int(Random(5));
                else if (Y % 5 == 0) entry = 38 + int(Random(2));
                else entry = 325 + int(Random(2));
                keep = 5, divisor = 6, offset = (N - 115) / 4;
            }
            if (entry >= 0) {
                ++laid;
                for (int ty = 0; ty < side; ++ty)
                    for (int tx = 0; tx < side; ++tx) {
                        const int x = mirror(X - side / 2 + tx, W), y = mirror(Y - side / 2 + ty, H);
                        if (x < 0 || y < 0) continue;
                        const int times = (x == 0 || x == W - 1 ? 2 : 1) * (y == 0 || y == H - 1 ? 2 : 1);
                        int& P = sheet[size_t(y * W + x)];
                        for (int k = 0; k < times; ++k) {
                            const int m = (N * P + (256 - N) * tile(entry)) / 256;
                            P = std::clamp((keep * P + m) / divisor + offset, 0, 255);
                        }
                    }
            }
            Random(1000);
        }
        EXPECT_EQ(st.iterations, T + 1);
        EXPECT_EQ(st.edgeStrokes + st.shadingStrokes, laid);
        EXPECT_GT(laid, T / 2);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(at(dst, x, y), grey(sheet[size_t(y * W + x)])) << x << "," << y;
    }
    detail::SetPencilSketch4BandRows(0);
    detail::SetPencilSketch4StampBudget(-1);
    clearStrokeCache();
}

TEST(NewPencilSketch, SlidersChooseEdgeAndShadingStrokes) {
    struct Case { int p1, p4; bool shading, edges; };
    for (const Case c : {Case{0, 100, false, true}, Case{60, 255, false, true}, Case{255, 0, true, false}}) {
        Fixture f;
        NewPencilSketchStats st;
        Bitmap src = busy(60, 50), dst;
        DrawNewPencilSketch(f.ctx, src, dst, c.p1, 3, 20, c.p4, 100, &st);
        SCOPED_TRACE(testing::Message() << "P1 " << c.p1 << ", P4 " << c.p4);
        EXPECT_EQ(st.shadingStrokes > 0, c.shading);
        EXPECT_EQ(st.edgeStrokes > 0, c.edges);
        // With P4 = 0 every place below the edge threshold is shaded.
        if (c.p4 == 0) {
            EXPECT_EQ(st.shadingStrokes + st.edgeStrokes, st.iterations);
        }
        EXPECT_FALSE(allAre(dst, 0, 0, 60, 50, kWhite));
        // Where every place draws, strokes reach the last column and the last row as they reach the
        // first ones.
        if (c.p1 == 0 || c.p4 == 0) {
            EXPECT_FALSE(allAre(dst, 59, 0, 60, 50, kWhite));
            EXPECT_FALSE(allAre(dst, 0, 49, 60, 50, kWhite));
            EXPECT_FALSE(allAre(dst, 0, 0, 1, 50, kWhite));
            EXPECT_FALSE(allAre(dst, 0, 0, 60, 1, kWhite));
        }
    }
}

TEST(NewPencilSketch, SmallPicturesAndStops) {
    // 20 x 10 with P2 = 1 and P3 = 20: T = 1 x 11 = 11, under twenty, so there is no shrink interval.
    {
        Fixture f;
        NewPencilSketchStats st;
        Bitmap src = busy(20, 10), dst;
        DrawNewPencilSketch(f.ctx, src, dst, 0, 1, 20, 0, 0, &st);
        EXPECT_EQ(st.iterations, 12);
    }
    // Under 3 pixels across there is no inner pixel to sample: white, no strokes.
    for (auto [w, h] : {std::pair{2, 30}, std::pair{30, 1}}) {
        Fixture f;
        NewPencilSketchStats st;
        Bitmap src = busy(w, h), dst;
        DrawNewPencilSketch(f.ctx, src, dst, 0, 50, 20, 0, 0, &st);
        EXPECT_EQ(st.iterations, 0);
        EXPECT_TRUE(allAre(dst, 0, 0, w, h, kWhite));
    }
    // A stop during the strokes keeps those laid so far and ends the progress display.
    Fixture f;
    f.main.Busy = true;
    f.sink.stopFrom = 2;
    NewPencilSketchStats st;
    Bitmap src = busy(200, 200), dst;
    DrawNewPencilSketch(f.ctx, src, dst, 20, 50, 25, 10, 140, &st);
    EXPECT_LT(st.iterations, 200 * 50);
    EXPECT_FALSE(allAre(dst, 0, 0, 200, 200, kWhite));
    EXPECT_FALSE(f.main.progress.ProgressBar1Visible);
}

// --- The rows ---

TEST(Sketch2Rows, FullRunPreviewAndRetouchFinishAsTheirRecipesSay) {
    // With "Soften edges" ticked, a run that adds the soften-and-texture step differs from one that does
    // not. Styles 3 and 18 finish themselves at full size; the preview of 18 and its retouch add the step;
    // 23 and 24 add it at full size and in the preview but not in the retouch brush; 3's retouch brush
    // runs the hatching-only variant.
    struct Case { int style; bool previewEqualsFull, retouchEqualsPreview; };
    for (const Case c : {Case{3, true, false}, Case{18, false, true}, Case{23, true, false}, Case{24, true, false}}) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        const StyleRow& row = *FindStyle(c.style);
        ASSERT_TRUE(row.fullRun && row.preview && row.retouch);
        const Bitmap picture = busy(64, 48);
        auto fixture = [&](Fixture& f) {
            f.set(row.defaults);
            f.panel.StyleIndex = c.style;
            f.panel.CheckBox2 = true;
            f.main.Image1 = picture;
            f.main.Image2 = picture;
        };
        Fixture full, preview, retouch;
        fixture(full), fixture(preview), fixture(retouch);
        RunHost host;
        SetRandSeed(5);
        row.fullRun(full.ctx, host);
        EXPECT_FALSE(full.main.Busy);

        preview.panel.Visible = true;
        Bitmap crop = picture, pb;
        SetRandSeed(5);
        row.preview(preview.ctx, crop, pb);

        retouch.main.Busy = true;
        Bitmap region = picture, target = picture;
        SetRandSeed(5);
        row.retouch(retouch.ctx, region, target);

        EXPECT_EQ(sameBytes(pb, full.main.Image2), c.previewEqualsFull);
        EXPECT_EQ(sameBytes(target, pb), c.retouchEqualsPreview);
    }
}

TEST(Sketch2Rows, PencilSketch4PassesTheSecondSliderPlusOne) {
    const StyleRow& row = *FindStyle(23);
    Fixture run({20, 9, 30, 40, 200});
    run.panel.StyleIndex = 23;
    run.main.Image1 = busy(50, 40);
    run.main.Image2 = busy(50, 40);
    RunHost host;
    row.fullRun(run.ctx, host);

    Fixture direct;
    Bitmap dst;
    DrawNewPencilSketch(direct.ctx, busy(50, 40), dst, 20, 10, 30, 40, 200);
    EXPECT_TRUE(sameBytes(run.main.Image2, dst));
}
