// The stamp-brush painter (15), the oil pastel sketch (16), the expressive engine with Painting 8 (20)
// and Painting 1 (4): the numbers their edge cases pin, and the full-size runs through their rows; and
// Painting 2 (5) laid by few threads beside its planner.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "styles/painting/expressive.h"
#include "styles/painting/painting1.h"
#include "styles/painting/painting2.h"
#include "styles/painting/pencil_strokes.h"
#include "styles/painting/random_strokes.h"
#include "styles/registry.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

using namespace styles;
using namespace toolkit;

namespace {

class MessageViews : public Views {
public:
    QStringList messages;
    void showMessage(const QString& m) override { messages << m; }
};

// A brush sheet of 40 tiles: tile k is a soft disc whose centre red is 2k, so the tile a brush came from
// can be read off its centre.
const Bitmap& brushSheet() {
    static const Bitmap sheet = [] {
        Bitmap s(1250, 2000);
        for (int k = 0; k < 40; ++k)
            for (int y = 0; y < 250; ++y) {
                uint8_t* row = s.scanLine((k / 5) * 250 + y);
                for (int x = 0; x < 250; ++x) {
                    const double r = std::hypot(x - 125, y - 125);
                    const int v = r < 100 ? std::min(249, 2 * k + int(r)) : 255;
                    setPixel24(row, (k % 5) * 250 + x, Rgb{uint8_t(v), uint8_t(v), uint8_t(v)});
                }
            }
        return s;
    }();
    return sheet;
}

// Colour fields with hard edges and a little texture.
Bitmap picture(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool left = x < w / 2;
            const int t = (x * 7 + y * 13) % 11;
            setPixel24(b.scanLine(y), x,
                       Rgb{uint8_t(left ? 200 + t : 30 + t), uint8_t(y * 255 / h), uint8_t(left ? 40 : 180 + t)});
        }
    return b;
}

struct Fixture {
    PanelState panel;
    MainState main;
    RunFlags flags;
    HeadlessAssets assets;
    ProgressSink sink;
    MessageViews views;
    StyleContext ctx{panel, main, flags, assets, sink, views};

    explicit Fixture(int style) {
        FillAngleTable();
        const StyleRow& row = *FindStyle(style);
        panel.StyleIndex = style;
        for (int k = 0; k < 5; ++k) set(k + 1, row.defaults[size_t(k)]);
        assets.add("Form1ImageList2", brushSheet());
        main.PencilImage = Bitmap(500, 500);
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 500; ++x) {
                const uint8_t v = uint8_t((x + y) % 9 < 3 ? 40 : 255);
                setPixel24(main.PencilImage.scanLine(y), x, Rgb{v, v, v});
            }
    }
    void set(int p, int v) {
        panel.sliders[size_t(p - 1)].position = v;
        panel.sliders[size_t(p - 1)].caption = QString::number(v);
    }
    // A full-size run through the style's row on `source`.
    void fullRun(int style, const Bitmap& source) {
        main.Image1 = source;
        main.Image2 = source;
        RunHost host;
        FindStyle(style)->fullRun(ctx, host);
    }
};

int brushTileOf(const Bitmap& brushImage) { return pixel24(brushImage.scanLine(125), 125).r / 2; }

}  // namespace

TEST(StampStrokes, BudgetFollowsSizesAndCaps) {
    struct Case {
        int W, H, P1, P2, P3, factor;
        int64_t cap;
        int maxFactor;
        int64_t expected;
    };
    const Case cases[] = {
        {100, 100, 10, 200, 0, 4, 700000000, 1, 0},            // P3 = 0: no budget, one stroke per size
        {100, 100, 10, 200, 50, 4, 700000000, 1, 500000},      // 5000 x 50 div 2 x 4
        {100, 100, 150, 150, 50, 4, 700000000, 1, 1000000},    // P1 = P2: divisor 1
        {4000, 3000, 0, 255, 100, 4, 700000000, 1, 700000000}, // capped
        {4000, 3000, 0, 255, 100, 4, 700000000, 3, 2100000000}, // "MAX" triples after the cap
        {15000, 15000, 0, 200, 100, 2, 5000000000, 1, 5000000000},  // the pencil cap
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrokeBudget(c.W, c.H, c.P1, c.P2, c.P3, c.factor, c.cap, c.maxFactor), c.expected) << c.P3;
}

TEST(StampStrokes, DrawsNothingForAFrameWhileThePanelIsVisible) {
    Fixture f(15);
    f.panel.Visible = true;
    f.main.DrawingFrame = true;
    Bitmap src = picture(40, 30), dst(10, 10, PixelFormat::pf24bit, Rgb{1, 2, 3});
    const Bitmap before = dst, srcBefore = src;
    PaintRandomStrokes(f.ctx, src, dst, 10, 150, 40, 0, 190);
    EXPECT_TRUE(BitmapsEqual(dst, before));
    EXPECT_TRUE(BitmapsEqual(src, srcBefore));
}

TEST(StampStrokes, FrameBorderPaintsOnTheFrameColourWithoutEdgeLayer) {
    // Without darkening, and with it: no edge layer is drawn for a frame, so nothing darkens.
    for (const int P4 : {0, 200}) {
        SCOPED_TRACE(P4);
        Fixture f(7);  // another style: no first phase, FrameFillColor background
        f.main.DrawingFrame = true;
        f.main.Busy = true;
        f.panel.FrameFillColor = Rgb{0, 0, 255};
        Bitmap src(60, 20, PixelFormat::pf24bit, Rgb{0, 0, 255}), dst(60, 20);
        PaintRandomStrokes(f.ctx, src, dst, 20, 150, 40, P4, 190);
        // A source of the frame colour leaves nothing to paint: the strip stays the frame colour.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x) ASSERT_EQ(pixel24(dst.scanLine(y), x), (Rgb{0, 0, 255})) << x << "," << y;
        EXPECT_FALSE(f.main.Busy);  // cleared at the normal end
    }
}

TEST(StampStrokes, SeededPaintingRepeatsAndKeepsTheLastBrush) {
    Fixture f(15);
    f.set(2, 20);  // small brushes on a small picture
    auto paint = [&] {
        Bitmap src = picture(48, 40), dst(48, 40);
        SetRandSeed(7);
        PaintRandomStrokes(f.ctx, src, dst, f.ctx.P(1), f.ctx.P(2), f.ctx.P(3), f.ctx.P(4), f.ctx.P(5));
        return dst;
    };
    const Bitmap first = paint();
    EXPECT_TRUE(BitmapsEqual(first, paint()));
    EXPECT_FALSE(BitmapsEqual(first, Bitmap(48, 40)));
    // BrushImage holds the tile of the last brush change, one of the 38 brush tiles.
    ASSERT_EQ(f.main.BrushImage.width(), 250);
    EXPECT_LT(brushTileOf(f.main.BrushImage), 38);
}

TEST(StampStrokes, OneStrokeIsKeptByTheAcceptanceRuleAndDarkenedByTheEdges) {
    // P1 = P2 = 255 and P3 = 0 (no budget): the first stroke (after its first-phase draw and its
    // position) changes the size to 261 x 90 div 100 = 234, so the brush changes too (a tile, an angle),
    // and it is the only stroke: 234 is below 255 + 5. With a black brush sheet the 232 x 232 inside of
    // the brush covers the whole picture. The stroke takes the mean colour m of the (contrast-raised)
    // source over the picture's inside and paints m x 255 shr 8 there; it is kept when
    // E1 = sum |source - paint| stays below ((P5 - 255) x 117 + sum |source - white|) shr 10 x (2 P5 + 514),
    // all sums over the inside: here E1 = 264548, just below 400 x 662 at P5 = 74 and just above
    // 400 x 660 at P5 = 73. Then every pixel but the last column and row loses
    // d x 150 div 300, d the mean over the channels of (|painting - source| + 2 (255 - edge layer)) div 3.
    const int W = 40, H = 30;
    Bitmap picture2(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) setPixel24(picture2.scanLine(y), x, x < W / 2 ? Rgb{40, 50, 30} : Rgb{200, 190, 210});
    for (int P5 : {73, 74}) {
        SCOPED_TRACE(testing::Message() << "P5 " << P5);
        Fixture f(15);
        f.assets.add("Form1ImageList2", Bitmap(1250, 2000, PixelFormat::pf24bit, kBlack));
        Bitmap src = picture2, dst(W, H);
        PaintRandomStrokes(f.ctx, src, dst, 255, 255, 0, 150, P5);

        Bitmap s2 = picture2;
        EnhanceLocalContrast(f.ctx, s2, 10);
        Bitmap edges(W, H);
        DrawSobelStrokes(f.ctx, s2, edges, 4, 180, 20);
        SetRandSeed(1969);
        Random(100);
        const int x = int(Random(W)), y = int(Random(H));
        ASSERT_GE(255 - pixel24(s2.scanLine(y), x).r, (255 - P5) / 10);  // the first position is taken
        int64_t sum[3] = {0, 0, 0}, count = 0, before = int64_t(P5 - 255) * 117, after = 0;
        for (int yy = 1; yy <= H - 2; ++yy)
            for (int xx = 1; xx <= W - 2; ++xx, ++count)
                for (int c = 0; c < 3; ++c) {
                    sum[c] += s2.scanLine(yy)[3 * xx + c];
                    before += 255 - s2.scanLine(yy)[3 * xx + c];
                }
        int paint[3];
        for (int c = 0; c < 3; ++c) paint[c] = int(sum[c] / count) * 255 >> 8;
        for (int yy = 1; yy <= H - 2; ++yy)
            for (int xx = 1; xx <= W - 2; ++xx)
                for (int c = 0; c < 3; ++c) after += std::abs(s2.scanLine(yy)[3 * xx + c] - paint[c]);
        const bool kept = after < (std::max<int64_t>(before, 0) >> 10) * (2 * P5 + 514);
        EXPECT_EQ(kept, P5 == 74) << after << " against " << before;
        for (int yy = 0; yy < H; ++yy)
            for (int xx = 0; xx < W; ++xx) {
                const uint8_t* sp = s2.scanLine(yy) + 3 * xx;
                const uint8_t* ep = edges.scanLine(yy) + 3 * xx;
                int v[3], d = 0;
                for (int c = 0; c < 3; ++c) {
                    v[c] = kept ? paint[c] : 255;
                    d += (std::abs(v[c] - sp[c]) + 2 * (255 - ep[c])) / 3;
                }
                d /= 3;
                for (int c = 0; c < 3; ++c) {
                    const int expected = xx < W - 1 && yy < H - 1 ? std::clamp(v[c] - d * 150 / 300, 0, 255) : v[c];
                    ASSERT_EQ(dst.scanLine(yy)[3 * xx + c], expected) << xx << "," << yy << " channel " << c;
                }
            }
    }
}

TEST(StampStrokes, AStrokeThatMissesTheInsideIsDrawnOnlyInTheFirstPhase) {
    // A picture two pixels high has no inside: no brush pixel reaches it, so a stroke's mean colour is
    // black and both its error sums are 0. Outside the first phase the limit is then 0 as well and a new
    // error of 0 is not below it: no stroke is kept and the painting is the background. In style 15's
    // first phase the start value 300000 gives a limit above 0, so those strokes are drawn, black, onto
    // the outer rows, until the first brush change ends the phase. P4 = 0: no final darkening.
    for (int style : {15, 20}) {
        SCOPED_TRACE(testing::Message() << "StyleIndex " << style);
        Fixture f(style);
        f.panel.ColorDialog1Color = Rgb{250, 240, 230};
        f.panel.FrameFillColor = Rgb{200, 210, 220};
        const Rgb background = style == 15 ? f.panel.ColorDialog1Color : f.panel.FrameFillColor;
        Bitmap src = picture(60, 2), dst(60, 2);
        PaintRandomStrokes(f.ctx, src, dst, 20, 40, 50, 0, 190);
        int darker = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 60; ++x) {
                const Rgb p = pixel24(dst.scanLine(y), x);
                ASSERT_TRUE(p.r <= background.r && p.g <= background.g && p.b <= background.b) << x << "," << y;
                darker += !(p == background);
            }
        if (style == 15)
            EXPECT_GT(darker, 60);
        else
            EXPECT_EQ(darker, 0);
    }
}

TEST(StampStrokes, TheBrushChangesEvery500CountsAndAtTheSizeChange) {
    // P1 = P2 = 20: strokes of size 26 until the size change to 23 ends the run. 100 x 100 with P3 = 58
    // gives the budget (5000 x 58) x 4 = 1160000, so n = 1715 strokes; 70 x 145 with P3 = 50 gives
    // 1015000, n = 1501. Brush changes pump once each: at counts 500, 1000 and 1500 (the first ends
    // the first phase) and at the size change, where the count 0 also takes the pump of every 2000
    // counts and the preview display of every 50000 (two pumps): 7 pumps either way (the preview's
    // edge layer pumps nothing), where a change every 400 counts would make 8 of the first and one
    // every 501 counts 6 of the second.
    struct Case { int w, h, p3; };
    for (const Case c : {Case{100, 100, 58}, Case{70, 145, 50}}) {
        graphic_test::Context h;
        h.panel.StyleIndex = 15;
        h.panel.Visible = true;
        h.assets.add("Form1ImageList2", brushSheet());
        Bitmap src = picture(c.w, c.h), dst(c.w, c.h);
        PaintRandomStrokes(h.ctx, src, dst, 20, 20, c.p3, 30, 190);
        EXPECT_EQ(h.sink.pumps, 7) << c.w << " x " << c.h;
    }
}

namespace {
// A run of Painting 7 (15) or the oil pastel (16), the two styles of the stroke engine, at the
// fixture's sliders.
void paintStrokeStyle(Fixture& f, int style, Bitmap& src, Bitmap& dst) {
    if (style == 15)
        PaintRandomStrokes(f.ctx, src, dst, f.ctx.P(1), f.ctx.P(2), f.ctx.P(3), f.ctx.P(4), f.ctx.P(5));
    else
        PaintPencilStrokes(f.ctx, src, dst);
}
}  // namespace

TEST(StampStrokes, SeveralThreadsPaintWhatOneThreadPaints) {
    // Small brushes on a larger picture: strokes worked out ahead meet strokes laid before them, and
    // searches read pixels those strokes changed. On the mostly flat picture (the background colour
    // with one textured corner) most searches fail, are long, and later skip. With a tiny corner and
    // large brushes, searches fail while most strokes are still kept.
    auto mostlyFlat = [](int w, int h, int part) {
        Bitmap b(w, h);
        b.fill(kWhite);
        const Bitmap corner = picture(w / part, h / part);
        for (int y = 0; y < h / part; ++y)
            for (int x = 0; x < w / part; ++x) setPixel24(b.scanLine(y), x, pixel24(corner.scanLine(y), x));
        return b;
    };
    struct Case { int style; bool flat; int p2; int part = 3; };
    for (const Case c : {Case{15, false, 14}, Case{16, false, 14}, Case{15, true, 20}, Case{16, true, 30},
                         Case{16, true, 60, 30}, Case{15, true, 60, 30}}) {
        SCOPED_TRACE(testing::Message() << c.style << (c.flat ? " flat" : " picture"));
        auto paint = [&](int threads) {
            SetThreadCount(threads);
            detail::SetStrokesAhead(threads > 1 ? detail::AheadMode::Always : detail::AheadMode::Never);
            Fixture f(c.style);
            f.panel.ColorDialog1Color = kWhite;
            f.set(1, 5);
            f.set(2, c.p2);
            Bitmap src = c.flat ? mostlyFlat(240, 180, c.part) : picture(240, 180), dst(240, 180);
            SetRandSeed(11);
            paintStrokeStyle(f, c.style, src, dst);
            SetThreadCount(0);
            detail::SetStrokesAhead(detail::AheadMode::Measured);
            return dst;
        };
        const Bitmap one = paint(1);
        EXPECT_TRUE(BitmapsEqual(one, paint(8)));
        EXPECT_FALSE(BitmapsEqual(one, Bitmap(240, 180)));
    }
}

TEST(StampStrokes, LargeStrokesLaidApartOnThreadsAreTheOnesLaidOneAfterAnother) {
    // The large brushes, before the differing pixels are kept as bits, laid in batches on all threads.
    // On the small picture nearly every square meets the ones before it, and searches read pixels
    // earlier strokes of a batch paint; on the larger one most squares lie apart. On the mostly white
    // one (white is also the painting's start) searches fail inside a batch once the corner is painted.
    // On the narrow one squares often lie side by side, and at the right edge, where the blocks that
    // judge and lay a stroke reach past its square into the next row.
    auto whiteButCorner = [](int w, int h) {
        Bitmap b(w, h);
        b.fill(kWhite);
        const Bitmap corner = picture(w / 4, h / 4);
        for (int y = 0; y < h / 4; ++y)
            for (int x = 0; x < w / 4; ++x) setPixel24(b.scanLine(y), x, pixel24(corner.scanLine(y), x));
        return b;
    };
    struct Case { int style, w, h; bool white; };
    for (const Case c : {Case{16, 240, 180, false}, Case{15, 240, 180, false}, Case{16, 900, 700, false},
                         Case{15, 900, 700, false}, Case{16, 600, 450, true}, Case{15, 600, 450, true},
                         Case{16, 130, 900, false}, Case{15, 130, 900, false}}) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.w << " x " << c.h << (c.white ? " white" : ""));
        auto paint = [&](int threads, detail::AheadMode mode) {
            SetThreadCount(threads);
            detail::SetStrokesAhead(mode);
            Fixture f(c.style);
            f.panel.ColorDialog1Color = kWhite;
            f.set(1, 40);
            f.set(2, 120);
            f.set(3, 6);
            Bitmap src = c.white ? whiteButCorner(c.w, c.h) : picture(c.w, c.h), dst(c.w, c.h);
            SetRandSeed(13);
            paintStrokeStyle(f, c.style, src, dst);
            SetThreadCount(0);
            detail::SetStrokesAhead(detail::AheadMode::Measured);
            return dst;
        };
        const Bitmap one = paint(1, detail::AheadMode::Never);
        EXPECT_FALSE(BitmapsEqual(one, Bitmap(c.w, c.h)));
        EXPECT_TRUE(BitmapsEqual(one, paint(8, detail::AheadMode::Measured)));
        EXPECT_TRUE(BitmapsEqual(one, paint(3, detail::AheadMode::Always)));
    }
}

TEST(StampStrokes, WideBlocksPaintWhatNarrowBlocksPaint) {
    // Brushes from wider than the wide blocks down to a few pixels, on a picture and at its edges, with
    // strokes kept and dropped. Where the processor has no wide blocks both runs are narrow.
    for (const int style : {15, 16}) {
        SCOPED_TRACE(style);
        auto paint = [&](bool wide) {
            detail::SetWideBlocks(wide);
            Fixture f(style);
            f.set(1, 5);
            f.set(2, 70);
            Bitmap src = picture(200, 150), dst(200, 150);
            SetRandSeed(5);
            paintStrokeStyle(f, style, src, dst);
            detail::SetWideBlocks(true);
            return dst;
        };
        const Bitmap narrow = paint(false);
        EXPECT_TRUE(BitmapsEqual(narrow, paint(true)));
        EXPECT_FALSE(BitmapsEqual(narrow, Bitmap(200, 150)));
    }
}

TEST(StampStrokes, StrokesProvedDroppedAreTheOnesJudgingDrops) {
    // Down to the smallest brushes, where nearly every stroke is proved dropped from its bounds and
    // the few kept ones change the bounds of the strokes after them. On the striped picture (white,
    // as the painting starts, but for every third band of 8 rows) a brush over three bands has all
    // of its error in the middle one.
    auto striped = [] {
        Bitmap b = picture(240, 180);
        for (int y = 0; y < 180; ++y)
            if ((y / 8) % 3 != 1)
                for (int x = 0; x < 240; ++x) setPixel24(b.scanLine(y), x, kWhite);
        return b;
    };
    for (const int style : {15, 16})
        for (const bool stripes : {false, true}) {
            SCOPED_TRACE(testing::Message() << style << (stripes ? " striped" : " picture"));
            auto paint = [&](bool proofs) {
                detail::SetDropProofs(proofs);
                Fixture f(style);
                if (stripes) f.panel.ColorDialog1Color = kWhite;
                f.set(1, 0);
                f.set(2, 24);
                f.set(5, 250);
                Bitmap src = stripes ? striped() : picture(240, 180), dst(240, 180);
                SetRandSeed(7);
                paintStrokeStyle(f, style, src, dst);
                detail::SetDropProofs(true);
                return dst;
            };
            const Bitmap judged = paint(false);
            EXPECT_TRUE(BitmapsEqual(judged, paint(true)));
            EXPECT_FALSE(BitmapsEqual(judged, Bitmap(240, 180)));
        }
}

TEST(StampStrokes, StrokesMadeInRunsAreTheOnesMadeOneAtATime) {
    // Runs of strokes between brush changes against strokes made one at a time. On the picture most
    // searches end within a few pairs and kept strokes cut the runs short. On the white sheet with four
    // small dark squares (white is also the painting's start) most searches run to their 1002nd pair
    // inside a run, a stroke kept over a square starts the next search mid-stream, and once the squares
    // are painted over few pixels differ and the runs stop.
    auto squares = [] {
        Bitmap b(240, 180);
        b.fill(kWhite);
        for (int k = 0; k < 4; ++k)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) setPixel24(b.scanLine(20 + 40 * k + y), 30 + 50 * k + x, Rgb{20, 40, 60});
        return b;
    };
    struct Case { int style; bool squares; uint32_t seed; };
    for (const Case c : {Case{15, false, 3}, Case{16, false, 3}, Case{15, true, 3}, Case{16, true, 3},
                         Case{15, true, 8}, Case{16, true, 8}}) {
        SCOPED_TRACE(testing::Message() << c.style << (c.squares ? " squares " : " picture ") << c.seed);
        auto paint = [&](int64_t share) {
            detail::SetRunShare(share);
            Fixture f(c.style);
            f.panel.ColorDialog1Color = kWhite;
            f.set(1, 0);
            f.set(2, 24);
            f.set(3, c.squares ? 4 : 50);
            f.set(5, c.squares ? 245 : 250);
            Bitmap src = c.squares ? squares() : picture(240, 180), dst(240, 180);
            SetRandSeed(c.seed);
            paintStrokeStyle(f, c.style, src, dst);
            detail::SetRunShare(64);
            return dst;
        };
        const Bitmap single = paint(0);
        EXPECT_TRUE(BitmapsEqual(single, paint(int64_t(1) << 40)));
        EXPECT_FALSE(BitmapsEqual(single, Bitmap(240, 180)));
    }
}

TEST(StampStrokes, FullSizeRunKeepsTheSourceAndRepeats) {
    for (int style : {15, 20}) {
        SCOPED_TRACE(style);
        Fixture f(style);
        if (style == 15) f.set(2, 20);
        if (style == 20) f.set(1, 0);
        const Bitmap source = picture(48, 40);
        f.fullRun(style, source);
        const Bitmap first = f.main.Image2;
        EXPECT_TRUE(BitmapsEqual(f.main.Image1, source));  // the user's picture is not changed in place
        f.fullRun(style, f.main.Image1);
        EXPECT_TRUE(BitmapsEqual(f.main.Image2, first));   // a second run starts from the same source
        EXPECT_EQ(f.main.ResultWidth, 48);
        EXPECT_FALSE(f.main.Busy);
    }
}

TEST(StampStrokes, MinimumAboveMaximumIsLoweredWithoutStoppingTheRun) {
    for (int style : {15, 16}) {
        SCOPED_TRACE(style);
        Fixture f(style);
        f.set(1, 40);
        f.set(2, 20);
        const Bitmap source = picture(48, 40);
        f.fullRun(style, source);
        EXPECT_EQ(f.panel.position(TrackBar1), 20);
        EXPECT_EQ(f.panel.ParamValues[size_t(style)][TrackBar1], 20);
        EXPECT_FALSE(f.flags.AbortRequested);
        // Strokes were painted: the result is not the plain white background.
        int painted = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) painted += pixel24(f.main.Image2.scanLine(y), x) != kWhite;
        EXPECT_GT(painted, 48 * 40 / 2);
        EXPECT_TRUE(BitmapsEqual(f.main.Image1, source));
    }
}

TEST(StampStrokes, StopKeepsTheStrokesSoFar) {
    Fixture f(16);
    f.main.Busy = true;
    f.flags.AbortRequested = true;
    Bitmap src = picture(30, 30), dst(30, 30);
    f.panel.ColorDialog1Color = Rgb{10, 20, 30};
    PaintPencilStrokes(f.ctx, src, dst);
    EXPECT_EQ(pixel24(dst.scanLine(15), 15), (Rgb{10, 20, 30}));  // only the background
    EXPECT_FALSE(f.main.Busy);
}

TEST(ExpressiveEngine, OddSizeIsRaisedToEven) {
    Fixture f(20);
    const Bitmap src = picture(64, 48);
    auto paint = [&](int size) {
        Bitmap dst = src;
        ExpressiveBrushStrokes(f.ctx, src, dst, size, 20, 110, 1);
        return dst;
    };
    const Bitmap even = paint(10);
    EXPECT_TRUE(BitmapsEqual(paint(9), even));
    EXPECT_FALSE(BitmapsEqual(even, src));
    EXPECT_FALSE(BitmapsEqual(paint(12), even));
}

TEST(ExpressiveEngine, StopAtEntryPaintsNothingAndLimitsAreChecked) {
    Fixture f(20);
    const Bitmap src = picture(32, 32);
    Bitmap dst = src;
    f.flags.AbortRequested = true;
    ExpressiveBrushStrokes(f.ctx, src, dst, 10, 20, 110, 1);
    EXPECT_TRUE(BitmapsEqual(dst, src));
    f.flags.AbortRequested = false;
    EXPECT_THROW(ExpressiveBrushStrokes(f.ctx, src, dst, 258, 20, 110, 1), RangeError);
    EXPECT_THROW(ExpressiveBrushStrokes(f.ctx, src, dst, 10, 2501, 110, 1), RangeError);
    Bitmap other(16, 16);
    EXPECT_THROW(ExpressiveBrushStrokes(f.ctx, src, other, 10, 20, 110, 1), RangeError);
}

TEST(ExpressiveEngine, AUniformPicturePausesAfterEveryStrokeByTrackBar2) {
    // A uniform source has edge strength 0 everywhere and every score 0: each pixel draws its threshold
    // and its chance r = Random(110); it is a candidate when r >= 97 and no pause runs; every candidate
    // is painted (score 0 <= t) with two jitter draws Random(14) and starts a pause of
    // 33 - (TrackBar2 shr 3) pixels, counted down at every pixel, across rows. The tile scan draws
    // nothing, so the generator ends where the replay ends.
    for (int p2 : {100, 7}) {
        SCOPED_TRACE(testing::Message() << "TrackBar2 " << p2);
        Fixture f(20);
        f.set(2, p2);
        const Bitmap src(60, 40, PixelFormat::pf24bit, Rgb{90, 140, 60});
        Bitmap dst = src;
        ExpressiveBrushStrokes(f.ctx, src, dst, 10, 5, 110, 1);
        const uint32_t after = RandSeed;

        SetRandSeed(1969);
        int pause = 0, strokes = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                Random(1);
                if (pause > 0) --pause;
                if (int(Random(110)) < 97 || pause != 0) continue;
                pause = 33 - (p2 >> 3);
                Random(14), Random(14);
                ++strokes;
            }
        EXPECT_GT(strokes, 30);
        EXPECT_EQ(after, RandSeed);
    }
}

TEST(ExpressiveEngine, ScorePauseAndTileRulesWithABrushEveryTurnKeeps) {
    // A custom brush of side 10 whose only paint is the centred 2 x 2 block, red 200 (cover a = 55, a
    // light paint, so a stroke's firmness still shows over earlier ones): the 1000-pixel picture
    // resamples to exactly that block, and every turn keeps it in place, so the ten brushes score alike
    // and brush 0 keeps every cell. The brush sum is 4 x 55 = 220 and, with TrackBar5 at 100,
    // C = 220 x 25 div 5 = 1100: a stroke needs a score of at most t = C + Random(137), a score of at
    // most t shr 3 (137 to 154) also starts a pause of 33 - (200 shr 3) = 8 pixels, and the tile scan
    // takes scores of at most 1100 x 100 div 250 = 440.
    // The picture, with scores set close to those limits: on the left half a checkerboard around
    // (60, 40, 30), +-20 in the upper ten rows and +-22 below (edge strength 20 and 22; a block scores
    // 4 x ((60 x 55) shr 5) = 412 and 4 x ((66 x 55) shr 5) = 452: both painted in the first scan and
    // firm in the tile scan, but only the first taken there); on the right flat white 250 (edge 0,
    // score 0: painted and paused) with a grey ramp falling by 20 a step to the right and down (edge 0
    // inside, a block scores 2 x ((60 x 55) shr 5) = 206: painted, but above t shr 3, so no pause);
    // and between the halves blocks that straddle the step score about 2100: never painted.
    Fixture f(20);
    f.panel.CheckBox5 = true;
    Bitmap custom(1000, 1000, PixelFormat::pf24bit, kWhite);
    for (int y = 350; y < 550; ++y)
        for (int x = 350; x < 550; ++x) setPixel24(custom.scanLine(y), x, Rgb{200, 200, 200});
    f.assets.add("CustomBrush", custom);
    f.set(2, 200);
    f.set(3, 100);
    const int W = 30, H = 20, s = 10, h = 5, b0 = 200, a = 255 - b0, Density = 40, Range = 130;
    auto grey = [](int v) { return Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}; };
    auto colourAt = [&](int x, int y) {
        if (x >= 20 && x <= 25 && y >= 2 && y <= 7) return grey(250 - 20 * (x - 20 + y - 2));
        if (x >= 15) return grey(250);
        const int d = ((x + y) % 2 == 0 ? 1 : -1) * (y < 10 ? 20 : 22);
        return Rgb{uint8_t(60 + d), uint8_t(40 + d), uint8_t(30 + d)};
    };
    Bitmap src(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) setPixel24(src.scanLine(y), x, colourAt(x, y));
    Bitmap dst = src;
    ExpressiveBrushStrokes(f.ctx, src, dst, s, Density, Range, 1);
    const uint32_t after = RandSeed;

    // The model, channel by channel in red, green, blue order.
    using Px = std::array<int, 3>;
    auto px = [](Rgb c) { return Px{c.r, c.g, c.b}; };
    std::vector<Px> out(size_t(W * H)), in(size_t(W * H));
    std::vector<int> edge(size_t(W * H), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) in[size_t(y * W + x)] = out[size_t(y * W + x)] = px(colourAt(x, y));
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) {
                int around = 0;
                for (int v = -1; v <= 1; ++v)
                    for (int u = -1; u <= 1; ++u)
                        if (u != 0 || v != 0) around += in[size_t((y + v) * W + x + u)][size_t(c)];
                sum += std::abs(in[size_t(y * W + x)][size_t(c)] - (around >> 3));
            }
            edge[size_t(y * W + x)] = sum / 3;
        }
    struct Cell { int score = 99999999; Px colour{}; };
    std::vector<Cell> cells(size_t(W * H));
    const int C = 220 * (125 - 100) / 5;
    ASSERT_EQ(C, 1100);
    int pause = 0, unpainted = 0, painted = 0, paused = 0, rampStrokes = 0;
    SetRandSeed(1969);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int t = C + int(Random(uint32_t(C >> 3)));
            const int e = edge[size_t(y * W + x)];
            if (e >= 5) pause = 0;
            if (pause > 0) --pause;
            if (int(Random(Range)) < 97 - e || pause != 0) continue;
            // The block (x - 1 .. x, y - 1 .. y): its mean over the pixels short of the last row and
            // column, its score over all that lie on the picture.
            Px sum{}, mean{};
            int n = 0;
            for (int v = y - 1; v <= y; ++v)
                for (int u = x - 1; u <= x; ++u)
                    if (u >= 0 && v >= 0 && u <= W - 2 && v <= H - 2) {
                        for (int c = 0; c < 3; ++c) sum[size_t(c)] += in[size_t(v * W + u)][size_t(c)];
                        ++n;
                    }
            if (n > 0)
                for (int c = 0; c < 3; ++c) mean[size_t(c)] = sum[size_t(c)] / n;
            int S = 0;
            for (int v = y - 1; v <= y; ++v)
                for (int u = x - 1; u <= x; ++u)
                    if (u >= 0 && v >= 0) {
                        int d = 0;
                        for (int c = 0; c < 3; ++c) d += std::abs(in[size_t(v * W + u)][size_t(c)] - mean[size_t(c)]);
                        S += (d * a) >> 5;
                    }
            cells[size_t(y * W + x)] = Cell{S, mean};
            if (S > t) {
                ++unpainted;
                continue;
            }
            ++painted;
            if (S <= t >> 3) pause = 33 - (200 >> 3), ++paused;
            if (e < 5 && S > t >> 3) ++rampStrokes;  // a stroke the next pixels may follow
            const int J = 14 - std::min(e, 12);
            const int dx = int(Random(uint32_t(J))) - J / 2, dy = int(Random(uint32_t(J))) - J / 2;
            // The block moves with the jitter and the stroke square shrinks by it on every side.
            for (int v = y - 1 + dy; v <= y + dy; ++v)
                for (int u = x - 1 + dx; u <= x + dx; ++u) {
                    if (u < x - h + std::abs(dx) || u > x + h - 1 - std::abs(dx) || u < 0 || u >= W) continue;
                    if (v < y - h + std::abs(dy) || v > y + h - 1 - std::abs(dy) || v < 0 || v >= H) continue;
                    for (int c = 0; c < 3; ++c) {
                        int& p = out[size_t(v * W + u)][size_t(c)];
                        p = (p * b0 + mean[size_t(c)] * a) >> 8;
                    }
                }
        }
    EXPECT_EQ(after, RandSeed);  // the tile scan draws nothing
    EXPECT_GT(unpainted, 0);
    EXPECT_GT(paused, 0);
    EXPECT_GT(painted - paused, 0);
    EXPECT_GT(rampStrokes, 0);

    // Tile scan: windows centred on (20, 10), then (10, 10); in each, up to Density + 1 of the smallest
    // scores up to 440, the earliest in column order on a tie, painted from the worst to the best.
    int firm = 0, plain = 0, refused = 0;
    for (int i : {2, 1}) {
        struct Pick { int score, x, y; };
        std::vector<Pick> picks;
        for (int x = i * s - h; x < i * s + h; ++x)
            for (int y = s - h; y < s + h; ++y)
                if (cells[size_t(y * W + x)].score < 99999999) picks.push_back({cells[size_t(y * W + x)].score, x, y});
        std::stable_sort(picks.begin(), picks.end(), [](const Pick& p, const Pick& q) { return p.score < q.score; });
        int taken = 0;
        while (taken < int(picks.size()) && taken <= Density && picks[size_t(taken)].score <= C * 100 / 250) ++taken;
        ASSERT_GT(taken, 3) << "window " << i;
        for (const Pick& p : picks) refused += p.score > C * 100 / 250 && p.score <= 452;
        for (int rank = taken - 1; rank >= 0; --rank) {
            const Pick& p = picks[size_t(rank)];
            const Px& col = cells[size_t(p.y * W + p.x)].colour;
            const bool isFirm = rank <= 2 && edge[size_t(p.y * W + p.x)] >= 10;
            ++(isFirm ? firm : plain);
            for (int v = p.y - 1; v <= p.y; ++v)
                for (int u = p.x - 1; u <= p.x; ++u)
                    for (int c = 0; c < 3; ++c) {
                        int& q = out[size_t(v * W + u)][size_t(c)];
                        const int blend = (q * b0 + col[size_t(c)] * a) >> 8;
                        if (isFirm) {
                            const int lifted = std::clamp(col[size_t(c)] + rank - 1, 0, 255);
                            q = ((q * 50 + lifted * 50) / 100 + blend) >> 1;
                        } else {
                            q = blend;
                        }
                    }
        }
    }
    EXPECT_EQ(firm, 3);
    EXPECT_GT(plain, 3);
    EXPECT_GT(refused, 0);  // a checker cell of 452 the tile scan leaves
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Px& m = out[size_t(y * W + x)];
            ASSERT_EQ(pixel24(dst.scanLine(y), x), (Rgb{uint8_t(m[0]), uint8_t(m[1]), uint8_t(m[2])})) << x << "," << y;
        }
}

TEST(ExpressiveEngine, PassChoosesTheBrushTile) {
    Fixture f(20);
    const Bitmap src = picture(32, 32);
    for (auto [pass, tile] : {std::pair{1, 11}, std::pair{2, 36}}) {
        Bitmap dst = src;
        ExpressiveBrushStrokes(f.ctx, src, dst, 10, 20, 110, pass);
        EXPECT_EQ(brushTileOf(f.main.BrushImage), tile) << pass;
    }
}

TEST(Painting8, IsItsStepsWithHalfSizeSecondPass) {
    for (int p5 : {0, 215}) {
        SCOPED_TRACE(p5);
        Fixture f(20);
        f.set(1, 0);  // a = 15, second pass 15 x 100 div 185 = 8
        f.set(5, p5);
        f.panel.StyleIndex = 4;
        f.main.Busy = true;
        Bitmap src = picture(64, 48), dst = src;
        PaintExpressive(f.ctx, src, dst);
        EXPECT_EQ(f.panel.StyleIndex, 20);

        Bitmap s2 = picture(64, 48), d2 = s2;
        const int P2 = f.ctx.P(2), P3 = f.ctx.P(3), P4 = f.ctx.P(4);
        EnhanceLocalContrast(f.ctx, s2, P4 / 5);
        const int density = P3 * 15 * 15 / 256;
        ExpressiveBrushStrokes(f.ctx, s2, d2, 15, density, P2 / 4 + 98, 1);
        Sharpen3x3(d2);
        if (p5 > 0) ExpressiveBrushStrokes(f.ctx, s2, d2, 8, density, p5 / 3 + 25, 2);
        EnhanceLocalContrast(f.ctx, d2, P4 / 4);
        EXPECT_TRUE(BitmapsEqual(dst, d2));
        EXPECT_TRUE(BitmapsEqual(src, s2));  // the source's contrast was raised in place
    }
}

TEST(Painting8, StrokesPerTileAreHeldAtTheEngineLimit) {
    // P3 x a x a div 256 passes 2500 from P1 = 255 and P3 = 106 on (6060 with every slider at 255): the
    // run paints with 2500 strokes a tile instead of stopping with a range error. At P3 = 106 the tile
    // scan still takes strokes; P2 = 0 keeps the first scan sparse.
    for (int p3 : {255, 106}) {
        SCOPED_TRACE(p3);
        Fixture f(20);
        f.set(1, 255);
        f.set(2, 0);
        f.set(3, p3);
        const int a = 255 / 4 + 15;
        ASSERT_GT(p3 * a * a / 256, 2500);
        Bitmap src = picture(160, 160), dst = src;
        ASSERT_NO_THROW(PaintExpressive(f.ctx, src, dst));

        Bitmap s2 = picture(160, 160), d2 = s2;
        const int P4 = f.ctx.P(4), P5 = f.ctx.P(5);
        EnhanceLocalContrast(f.ctx, s2, P4 / 5);
        ExpressiveBrushStrokes(f.ctx, s2, d2, a, 2500, 0 / 4 + 98, 1);
        Sharpen3x3(d2);
        ExpressiveBrushStrokes(f.ctx, s2, d2, a * 100 / 185, 2500, P5 / 3 + 25, 2);
        EnhanceLocalContrast(f.ctx, d2, P4 / 4);
        EXPECT_TRUE(BitmapsEqual(dst, d2));
    }
}

TEST(Painting1, TheWalkerFollowsItsThresholdsAndTheFinishLiftsAndGrainsEveryPixel) {
    // The walker replayed on a model of the painting (P2 = 0: no shade layer, the running sequence
    // from seed 4711): it moves on while its last difference D lies in 4 .. P1 - 1, else jumps; it
    // takes the colour under it, with saturation x 102 div 100 at every (P3 div 2 + 210 - P1 div 2)th
    // step; it picks the neighbour with the smallest difference above 3 (a later one also within
    // Random(3) of it); D up to P1 div 5 + 5 copies its colour onto that neighbour, up to P1 + 15
    // mixes both pixels as (walker + neighbour) div 2 + (step mod 8) div 5. Then the lift
    // c + (c - grey) x 12 div 100, the local contrast 25 and the grain (mean - texel) x P5 div 255,
    // after six draws per pixel.
    const auto saved = std::make_unique<TextureTable>(WatercolorTexture);
    for (int x = 0; x < 1024; ++x)
        for (int y = 0; y < 768; ++y) WatercolorTexture(x, y) = uint8_t(100 + (7 * x + 3 * y) % 50);
    WatercolorTexture.cells.back() = 128;
    const int W = 30, H = 24, P1 = 40, P3 = 1, P5 = 60;
    Fixture f(4);
    f.set(1, P1), f.set(2, 0), f.set(3, P3), f.set(4, 127), f.set(5, P5);
    const Bitmap source = graphic_test::pattern(W, H);
    Bitmap dst(W, H);
    SetRandSeed(4711);
    PaintPainting1(f.ctx, source, dst);
    const uint32_t seedAfter = RandSeed;

    Bitmap model = source;
    SetRandSeed(4711);
    auto px = [&](int x, int y) { return model.scanLine(y) + 3 * x; };
    int x = 0, y = 0, dx = 0, dy = 0, D = 10000, mixes = 0, copies = 0, atLimit = 0, atCopyLimit = 0;
    for (int sweep = 0; sweep <= P3; ++sweep)
        for (int counter = 0; counter <= W * H; ++counter) {
            if (D < P1 && D > 3) x += dx, y += dy;
            else x = int(Random(W - 2)) + 1, y = int(Random(H - 2)) + 1;
            if (x < 1 || x > W - 2 || y < 1 || y > H - 2) x = int(Random(W - 2)) + 1, y = int(Random(H - 2)) + 1;
            Rgb walker = pixel24(model.scanLine(y), x);
            if (counter % (P3 / 2 + 210 - P1 / 2) == 0) {
                uint16_t hue, lum, sat;
                ColorRGBToHLS(walker, hue, lum, sat);
                walker = ColorHLSToRGB(hue, lum, uint16_t(std::min(sat * 102 / 100, 240)));
            }
            D = 500;
            bool chosen = false;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) {
                    if (i == 0 && j == 0) continue;
                    int d = 0;
                    for (int c = 0; c < 3; ++c) d += std::abs(px(x + i, y + j)[c] - px(x, y)[c]);
                    const int r = int(Random(3));
                    if (d > 3 && d <= D - r) D = d, dx = i, dy = j, chosen = true;
                }
            atLimit += chosen && D == P1 + 15;
            atCopyLimit += chosen && D == P1 / 5 + 5;
            if (!chosen || D > P1 + 15) continue;
            uint8_t* n = px(x + dx, y + dy);
            const int w[3] = {walker.b, walker.g, walker.r};
            if (D <= P1 / 5 + 5) {
                for (int c = 0; c < 3; ++c) n[c] = uint8_t(w[c]);
                ++copies;
            } else {
                for (int c = 0; c < 3; ++c) n[c] = px(x, y)[c] = uint8_t(std::min((w[c] + n[c]) / 2 + counter % 8 / 5, 255));
                ++mixes;
            }
        }
    for (int yy = 0; yy < H; ++yy)
        for (int xx = 0; xx < W; ++xx) {
            uint8_t* p = px(xx, yy);
            const int grey = (p[0] + p[1] + p[2]) / 3;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(p[c] + (p[c] - grey) * 12 / 100, 0, 255));
        }
    EnhanceLocalContrast(f.ctx, model, 25);
    for (int yy = 0; yy < H; ++yy)
        for (int xx = 0; xx < W; ++xx) {
            for (int k = 0; k < 6; ++k) Random(1);
            for (int c = 0; c < 3; ++c)
                px(xx, yy)[c] = uint8_t(std::clamp(px(xx, yy)[c] + (128 - WatercolorTexture(xx, yy)) * P5 / 255, 0, 255));
        }
    WatercolorTexture = *saved;
    EXPECT_GT(copies, 20);
    EXPECT_GT(mixes, 20);
    EXPECT_GT(atLimit, 0);      // steps whose D is exactly P1 + 15
    EXPECT_GT(atCopyLimit, 0);  // and exactly P1 div 5 + 5
    EXPECT_EQ(RandSeed, seedAfter);
    for (int yy = 0; yy < H; ++yy)
        for (int i = 0; i < 3 * W; ++i) ASSERT_EQ(dst.scanLine(yy)[i], model.scanLine(yy)[i]) << i / 3 << "," << yy;
}

TEST(Painting1, FlatPictureChangesOnlyInTheFinishingSteps) {
    Fixture f(4);
    f.set(2, 10);   // no shade layer
    f.set(3, 2);    // three sweeps
    f.set(4, 127);  // brightness unchanged
    f.set(5, 0);    // no paper grain
    f.main.MeanRed = 212, f.main.MeanGreen = 100, f.main.MeanBlue = 0;  // local contrast neutral here
    const Bitmap flat(40, 40, PixelFormat::pf24bit, Rgb{200, 100, 0});
    Bitmap dst;
    PaintPainting1(f.ctx, flat, dst);
    EXPECT_EQ(pixel24(dst.scanLine(20), 20), (Rgb{212, 100, 0}));  // the saturation lift

    Bitmap expected = flat;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) setPixel24(expected.scanLine(y), x, Rgb{212, 100, 0});
    EnhanceLocalContrast(f.ctx, expected, 25);
    EXPECT_TRUE(BitmapsEqual(dst, expected));
}

TEST(Painting1, SmearsAlongSimilarColoursAndRepeatsFromASeed) {
    Fixture f(4);
    f.set(3, 3);
    const Bitmap src = picture(40, 30);
    auto paint = [&] {
        Bitmap dst;
        SetRandSeed(5);
        PaintPainting1(f.ctx, src, dst);
        return dst;
    };
    const Bitmap first = paint();
    EXPECT_TRUE(BitmapsEqual(first, paint()));
    EXPECT_EQ(first.width(), 40);
    EXPECT_EQ(brushTileOf(f.main.BrushImage), 36);  // the shade layer's engine pass
}

TEST(Painting1, TooLargeAPictureShowsTheMemoryMessage) {
    Fixture f(4);
    f.main.Busy = true;
    const Bitmap tall(1, 15002);
    Bitmap dst;
    PaintPainting1(f.ctx, tall, dst);
    ASSERT_EQ(f.views.messages.size(), 1);
    EXPECT_EQ(f.views.messages[0], QString::fromUtf8(kNotEnoughMemoryMessage));
}

TEST(PaintingRows, StylesAreRegisteredWithTheFramePainter) {
    for (int style : {4, 15, 16, 20}) {
        const StyleRow& row = *FindStyle(style);
        EXPECT_NE(row.fullRun, nullptr) << style;
        EXPECT_NE(row.preview, nullptr) << style;
        EXPECT_NE(row.retouch, nullptr) << style;
    }
    EXPECT_EQ(FindStyle(15)->painter, &PaintRandomStrokes);
}

// Pictures large enough for several bands of rows and for many tile windows to a chunk: a sketch (white,
// with faint lines and one dark spot) and a textured picture. Painted into the result view's picture
// (stroke by stroke as the scans go) and into a layer of its own (listed, then painted by bands), with
// one thread and with eight: the same pinned bytes.
TEST(ExpressiveEngine, LargePicturesGiveTheirPinnedBytesPaintedAtOnceOrByBands) {
    Bitmap sketch(420, 330, PixelFormat::pf24bit, kWhite);
    for (int y = 0; y < 330; ++y)
        for (int x = 0; x < 420; ++x)
            if ((x * 3 + y * 5) % 293 == 0) setPixel24(sketch.scanLine(y), x, Rgb{215, 215, 215});
    for (int y = 280; y < 284; ++y)
        for (int x = 350; x < 354; ++x) setPixel24(sketch.scanLine(y), x, Rgb{20, 20, 20});
    const struct {
        const char* name;
        Bitmap source;
        int size, density, range, pass;
        uint64_t digest;
    } cases[] = {{"sketch", sketch, 10, 100, 100, 2, 0x63efa0a015fce798ull},
                 {"textured", picture(400, 300), 16, 30, 110, 1, 0x6e7b334fcb64b410ull}};
    for (const auto& c : cases) {
        for (int threads : {1, 8}) {
            for (bool resultView : {true, false}) {
                SetThreadCount(threads);
                Fixture f(20);
                f.main.Busy = true;
                Bitmap layer(c.source.width(), c.source.height(), PixelFormat::pf24bit, kWhite);
                f.main.Image2 = layer;
                Bitmap& dst = resultView ? f.main.Image2 : layer;
                ExpressiveBrushStrokes(f.ctx, c.source, dst, c.size, c.density, c.range, c.pass);
                EXPECT_EQ(graphic_test::digest(dst), c.digest)
                    << c.name << ", " << threads << " threads, " << (resultView ? "result view" : "own layer");
            }
        }
    }
    SetThreadCount(0);
}

// ---- Painting 2 ----

namespace {

// A brush of one alpha inside the disc that fills a side x side square, 0 outside.
Bitmap softDisc(int side, uint8_t alpha) {
    Bitmap b(side, side, PixelFormat::pf32bit, kBlack);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = (x + 0.5) / side - 0.5, dy = (y + 0.5) / side - 0.5;
            b.scanLine(y)[4 * x + 3] = dx * dx + dy * dy <= 0.25 ? alpha : 0;
        }
    return b;
}

// Painting 2's three brushes, largest first, as soft discs of one alpha.
void addDiscBrushes(HeadlessContext& h, uint8_t alpha, int large, int middle, int small) {
    h.assets.add(QStringLiteral("PaintBrushSim"), softDisc(large, alpha));
    h.assets.add(QStringLiteral("PaintBrushSim2"), softDisc(middle, alpha));
    h.assets.add(QStringLiteral("PaintBrushSim3"), softDisc(small, alpha));
}

}  // namespace

TEST(Painting2Layers, FewThreadsBesideThePlannerLayTheBytesOfOneStrokeAfterAnother) {
    // While one batch of strokes is laid the next is planned, and the layers leave the planner a
    // processor: with two threads a single layer takes the strokes, with three two of them. The picture,
    // the brushes (soft discs) and the digest are those the strokes gave laid one after the other, with
    // enough strokes for many batches: a stroke laid before one it overlaps shows here.
    Bitmap src(420, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 420; ++x) {
            Rgb c{uint8_t(40 + 180 * x / 420), uint8_t(60 + 150 * y / 300), uint8_t(200 - 120 * x / 420)};
            if ((x / 13 + y / 11) % 3 == 0) c = Rgb{uint8_t(c.r / 3), uint8_t(c.g / 2), 20};
            setPixel24(src.scanLine(y), x, c);
        }
    for (int threads : {2, 3}) {
        SetThreadCount(threads);
        HeadlessContext h;
        addDiscBrushes(h, 200, 16, 11, 8);
        Bitmap dst;
        PaintPainting2(h.ctx, src, dst, 20, 200, 25, 135, 200);
        SetThreadCount(0);
        EXPECT_EQ(graphic_test::digest(dst), 0xde852f49d01f0215ull) << threads << " threads";
    }
}

TEST(Painting2Judging, TileSumsAndMarksJudgeAsTheWholeBoxDidAtTheEndsOfTheRatio) {
    // Tried strokes are judged from per-tile sums and marks, reading whole boxes only when those leave
    // the judgement open. At P3 = 0 (a ratio of exactly 1, where only the change counts) and at 255
    // (the largest ratio, which keeps the fewest strokes), on a picture whose sides are no multiple of a
    // tile, with one thread and with eight: the digests the box-by-box judgement gave.
    Bitmap src(421, 299);
    for (int y = 0; y < 299; ++y)
        for (int x = 0; x < 421; ++x) {
            Rgb c{uint8_t(30 + 200 * y / 299), uint8_t(220 - 160 * x / 421), uint8_t(90 + (x * y) % 70)};
            if ((x / 17 + y / 9) % 4 == 0) c = Rgb{uint8_t(255 - c.r), 40, uint8_t(c.b / 2)};
            setPixel24(src.scanLine(y), x, c);
        }
    struct Case {
        int p3;
        uint64_t digest;
    };
    for (const Case c : {Case{0, 0xeff2767158df94ceull}, Case{255, 0x608738b2236b1839ull}})
        for (int threads : {1, 8}) {
            SetThreadCount(threads);
            HeadlessContext h;
            addDiscBrushes(h, 230, 18, 13, 9);
            Bitmap dst;
            PaintPainting2(h.ctx, src, dst, 60, 230, c.p3, 128, 220);
            SetThreadCount(0);
            EXPECT_EQ(graphic_test::digest(dst), c.digest) << "P3 " << c.p3 << ", " << threads << " threads";
        }
}

TEST(Painting2Walk, TheWideWalkMarksAndEndsLikeTheOneByOneWalkOverManySeeds) {
    // The wide walk works out each pixel's draw from the 16-bit halves of the seed and of bx + by, and
    // follows the draws in runs whose window of how many extra draws came before is left now and then,
    // below and above. Against the walk pixel by pixel, from many seeds (so that runs leave the window
    // on both sides, early and late in a run, in a run's last few pixels and in its tail), on the
    // brushes' boxes, clipped ones, thin ones and boxes whose bx + by reaches the 16-bit limit.
    if (!detail::SkipTintDrawsAvailable(1) && !detail::SkipTintDrawsAvailable(2))
        GTEST_SKIP() << "no wide walk on this processor";
    struct Box {
        int bx0, bx1, by0, by1;
    };
    const Box boxes[] = {{0, 80, 0, 80},         {0, 54, 0, 56},         {0, 38, 0, 39},        {13, 80, 0, 21},
                         {0, 5, 0, 77},          {0, 51, 0, 1},          {0, 99, 0, 2},         {65000, 65021, 0, 515},
                         {65400, 65497, 30, 39}, {30000, 30100, 20000, 20050}};
    std::vector<uint8_t> plain, wide;
    uint32_t seed = 1969;
    for (const bool far : {false, true})
        for (const Box& b : boxes)
            for (int k = 0; k < 40; ++k) {
                seed = seed * 2654435761u + 12345u;
                const size_t n = size_t(b.bx1 - b.bx0) * size_t(b.by1 - b.by0);
                plain.assign(n, 0xEE);
                const uint32_t expected = detail::SkipTintDraws(0, far, seed, b.bx0, b.bx1, b.by0, b.by1, plain.data());
                for (int kind = 1; kind <= 2; ++kind) {
                    if (!detail::SkipTintDrawsAvailable(kind)) continue;
                    wide.assign(n + 64, 0xEE);
                    ASSERT_EQ(detail::SkipTintDraws(kind, far, seed, b.bx0, b.bx1, b.by0, b.by1, wide.data()), expected)
                        << "kind " << kind << (far ? " far" : "") << " box " << b.bx0 << " " << b.by0 << " seed " << seed;
                    ASSERT_TRUE(
                        std::all_of(wide.begin() + std::ptrdiff_t(n), wide.end(), [](uint8_t v) { return v == 0xEE; }));
                    wide.resize(n);
                    ASSERT_EQ(wide, plain) << "kind " << kind << (far ? " far" : "") << " box " << b.bx0 << " " << b.by0
                                           << " seed " << seed;
                }
            }
}
