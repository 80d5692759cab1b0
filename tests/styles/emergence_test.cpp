#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "styles/run_common.h"
#include "styles/sketch/emergence.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"

using namespace styles;
using namespace toolkit;
using namespace graphic_test;

namespace {

using Fit = void (*)(StyleContext&, Bitmap&, Bitmap&);
struct Twin {
    const char* name;
    Fit fit;
    int style;
};
const Twin kTwins[] = {{"polygons", DrawRandomPolygons, 22}, {"triangles", DrawShadedTriangles, 25}};

bool allBlack(const Bitmap& b) { return colours(b) == std::set<std::tuple<int, int, int>>{{0, 0, 0}}; }

}  // namespace

TEST(Emergence, EveryKindOfErrorSumAddsLikeTheByteByByteOne) {
    // Each length from empty to several wide registers and a part, so that every way of taking the
    // last bytes is met; the bytes sit at the very end of their buffers, so a read past them would be
    // reported by the address sanitizer, and the extreme bytes 0 and 255 test the absolute values.
    std::mt19937 gen(22);
    std::vector<detail::SumKind> kinds;
    for (auto kind : {detail::SumKind::Plain, detail::SumKind::Wide, detail::SumKind::Widest})
        if (detail::SumKindAvailable(kind)) kinds.push_back(kind);
    for (int n = 0; n <= 200; ++n) {
        const size_t length = size_t(n);
        std::vector<uint8_t> s(length), d(length), p(length);
        for (int i = 0; i < n; ++i) {
            const uint32_t r = gen();
            s[size_t(i)] = r % 5 == 0 ? 0 : uint8_t(r >> 8);
            d[size_t(i)] = r % 7 == 0 ? 255 : uint8_t(r >> 16);
            p[size_t(i)] = uint8_t(r >> 24);
        }
        int64_t wantBefore = 5, wantAfter = 7;  // sums are added to what is there
        for (int i = 0; i < n; ++i) {
            wantBefore += std::abs(s[size_t(i)] - d[size_t(i)]);
            wantAfter += std::abs(s[size_t(i)] - p[size_t(i)]);
        }
        for (const detail::SumKind kind : kinds) {
            int64_t before = 5, after = 7;
            detail::AddDifferences(kind, s.data(), d.data(), p.data(), n, before, after);
            EXPECT_EQ(before, wantBefore) << "kind " << int(kind) << " length " << n;
            EXPECT_EQ(after, wantAfter) << "kind " << int(kind) << " length " << n;
        }
    }
}

TEST(Emergence, Schedule) {
    EXPECT_EQ(EmergenceIterations(0, false), 4000);
    EXPECT_EQ(EmergenceIterations(0, true), 5000);
    EXPECT_EQ(EmergenceIterations(255, false), 36640);
    // TrackBar2 = 0: spans of 1000 for the first 2000 iterations (t = 4000 .. 2001) of style 22.
    for (int t = 2001; t <= 4000; ++t) ASSERT_EQ(EmergenceSpan(t, 0, 25, 130), 1000) << t;
    EXPECT_EQ(EmergenceSpan(2000, 0, 25, 130), 2000 / 128 + 70);
    EXPECT_EQ(EmergenceSpan(2000, 0, 25, 25), 70);  // capped by the largest span
    EXPECT_EQ(EmergenceSpan(0, 0, 0, 0), 20);
    int densest = 0;
    for (int t = 0; t <= 4000; ++t) densest = std::max(densest, EmergenceDensity(t, 0));
    EXPECT_EQ(densest, 5);  // 7000 div 1315
    EXPECT_EQ(EmergenceDensity(7000, 0), 0);
    EXPECT_EQ(EmergenceDensity(0, 255), 175);  // 7000 div 40
}

TEST(Emergence, SeededSameBytesTwiceAndThePreviewDiffersFromTheFullSize) {
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        auto render = [&](bool preview) {
            Context h;
            h.panel.StyleIndex = 0;
            h.panel.Visible = preview;
            h.main.Busy = !preview;
            h.sliders({100, 0, 30, 10, 60});
            Bitmap src = pattern(64, 48), dst = src;
            SetRandSeed(5);
            twin.fit(h.ctx, src, dst);
            EXPECT_EQ(h.panel.StyleIndex, twin.style);
            return dst;
        };
        const Bitmap a = render(true), b = render(true), full = render(false);
        EXPECT_TRUE(sameBytes(a, b));
        EXPECT_FALSE(allBlack(a));
        EXPECT_FALSE(sameBytes(a, full));  // the preview makes one try per iteration
    }
}

TEST(Emergence, MinimumSpanAboveMaximumRaisesTheMaximumWithoutStoppingTheRun) {
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        Context h;
        h.panel.StyleIndex = twin.style;
        h.panel.Visible = true;
        h.sliders({100, 0, 30, 60, 10});
        Bitmap src = pattern(64, 48), dst = src;
        twin.fit(h.ctx, src, dst);
        EXPECT_EQ(h.panel.position(TrackBar4), 60);
        EXPECT_EQ(h.panel.ParamValues[size_t(twin.style)][TrackBar4], 60);
        EXPECT_FALSE(allBlack(dst)) << "the run went past its first poll";
    }
}

TEST(Emergence, EightHundredRefusalsEndTheRunAndShowThePanel) {
    for (const Twin& twin : kTwins)
        for (bool retouch : {false, true}) {
            SCOPED_TRACE(testing::Message() << twin.name << (retouch ? " retouch" : ""));
            Context h;
            h.main.Busy = true;
            h.main.ManualBrushActive = retouch;
            h.sliders({0, 0, 0, 10, 60});  // every pixel qualifies; a matched sheet refuses every shape
            Bitmap src = flat(16, 12, Rgb{90, 120, 150}), dst = src;
            twin.fit(h.ctx, src, dst);
            EXPECT_TRUE(h.flags.AbortRequested);
            EXPECT_EQ(h.views.panelShown > 0, !retouch);
            EXPECT_FALSE(allBlack(dst));
        }
}

TEST(Emergence, TheEightHundredthRefusalInARowEndsTheRun) {
    // A flat picture in the preview (one try per iteration), TrackBar1 = 0: every first candidate
    // qualifies. The big shapes of the first 2000 (polygons) or 3000 (triangles) iterations cover the
    // sheet with the flat colour (short of the border); from then on every tried shape is refused, and the 800th refusal ends
    // the run at the poll after it. Each try draws 2 for its candidate and 6 vertex draws for a polygon
    // or 4 corner draws for a triangle.
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        Context h;
        h.panel.Visible = true;
        h.sliders({0, 0, 0, 10, 60});
        Bitmap src = flat(16, 12, Rgb{90, 120, 150}), dst = src;
        twin.fit(h.ctx, src, dst);
        const bool triangles = twin.style == 25;
        EXPECT_TRUE(h.flags.AbortRequested);
        EXPECT_EQ(h.views.panelShown, 1);
        for (int y = 0; y < 11; ++y)  // (the last row and column are left to the border rules)
            for (int x = 0; x < 15; ++x) ASSERT_EQ(at(dst, x, y), (Rgb{90, 120, 150})) << x << "," << y;
        EXPECT_EQ(RandSeed, advanced(1969, int64_t(triangles ? 3000 + 800 : 2000 + 800) * (triangles ? 6 : 8)));
    }
}

TEST(Emergence, MaxCaptionTriplesTheTries) {
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        uint32_t seeds[2];
        for (bool max : {false, true}) {
            Context h;
            h.main.Busy = true;
            h.sliders({100, 0, 30, 10, 60});
            if (max) h.panel.sliders[TrackBar2].caption = QStringLiteral("MAX");
            h.sink.abortAtPump = 60;  // the same number of pumps in both runs
            Bitmap src = pattern(64, 48), dst = src;
            twin.fit(h.ctx, src, dst);
            seeds[max] = RandSeed;
        }
        EXPECT_NE(seeds[0], seeds[1]);
    }
}

TEST(Emergence, TriesJudgedInBatchesGiveTheBytesOfOneAtATime) {
    // Small shapes on a picture many boxes wide: with several threads the tries are drawn and judged
    // in batches against a destination that kept shapes then change under them.
    struct Case {
        const char* name;
        std::array<int, 5> sliders;
        bool preview;
    };
    const Case cases[] = {{"full size", {60, 0, 30, 0, 10}, false},
                          {"preview", {40, 40, 0, 5, 12}, true},
                          {"low threshold", {0, 0, 60, 0, 6}, false}};
    for (const Twin& twin : kTwins)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << twin.name << " " << c.name);
            Bitmap out[2];
            uint32_t seeds[2];
            for (int threads : {1, 8}) {
                SetThreadCount(threads);
                Context h;
                h.panel.Visible = c.preview;
                h.main.Busy = !c.preview;
                h.sliders(c.sliders);
                Bitmap src = photoLikeWithDarkSides(480, 360), dst = src;
                twin.fit(h.ctx, src, dst);
                out[threads > 1] = dst;
                seeds[threads > 1] = RandSeed;
            }
            SetThreadCount(0);
            EXPECT_TRUE(sameBytes(out[0], out[1]));
            EXPECT_EQ(seeds[0], seeds[1]);
        }
}

// The fit works on a copy of the destination of its own: whenever a window shows the growing picture
// it gets the shapes kept so far, and the picture grows between two showings.
TEST(Emergence, TheResultViewShowsThePictureAsItGrows) {
    struct ShowingViews : RecordingViews {
        toolkit::MainState* main = nullptr;
        std::vector<Bitmap> shown;
        bool showsWork() override { return true; }
        void refreshResult() override {
            Bitmap now;
            now.assign(main->Image2);  // shared: the next showing writes into a copy of its own
            shown.push_back(now);
        }
    };
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        toolkit::PanelState panel;
        toolkit::MainState main;
        toolkit::RunFlags flags;
        toolkit::HeadlessAssets assets;
        ScriptedSink sink;
        sink.flags = &flags;
        ShowingViews views;
        views.main = &main;
        toolkit::StyleContext ctx{panel, main, flags, assets, sink, views};
        for (int k = 0; k < 5; ++k) panel.sliders[size_t(k)].position = std::array{60, 0, 30, 0, 10}[size_t(k)];
        main.Busy = true;
        main.Image2 = flat(120, 90, Rgb{0, 0, 0});
        Bitmap src = photoLikeWithDarkSides(120, 90), dst = src;
        twin.fit(ctx, src, dst);
        ASSERT_GE(views.shown.size(), size_t(2));
        for (const Bitmap& b : views.shown) EXPECT_FALSE(allBlack(b));
        EXPECT_FALSE(sameBytes(views.shown.front(), views.shown.back()));
    }
}

TEST(ShadeTriangle, CornersOnOneRowDrawNothing) {
    Context h;
    Bitmap b = flat(20, 10, kWhite);
    ShadeTriangle(h.ctx, b, {TShadedVertex{1, 4, 10, 10, 10}, {18, 4, 90, 90, 90}, {9, 4, 50, 50, 50}});
    EXPECT_EQ(colours(b).size(), 1u);
}

TEST(ShadeTriangle, FlatTopLeftOfColumnZeroStartsWithTheInterpolatedColour) {
    // Sorted: V0 (10, 0) red 200, V1 (-10, 0) red 0, V2 (-10, 10). No upper half; the lower half runs
    // from the edges at V0 and V1, so at row 0 the span from -10 to 10 is clipped at column 0 with
    // 10 steps of 200 / 21 already taken.
    Context h;
    Bitmap b = flat(20, 12, kWhite);
    ShadeTriangle(h.ctx, b, {TShadedVertex{-10, 0, 0, 0, 0}, {10, 0, 200, 0, 0}, {-10, 10, 0, 0, 0}});
    EXPECT_EQ(at(b, 0, 0), (Rgb{95, 0, 0}));
    EXPECT_EQ(at(b, 9, 0), (Rgb{180, 0, 0}));
    EXPECT_EQ(at(b, 10, 0), kWhite);
    EXPECT_EQ(at(b, 0, 1), (Rgb{94, 0, 0}));  // 180 / 19 x 10
    EXPECT_EQ(at(b, 8, 1), kWhite);
    EXPECT_EQ(at(b, 0, 5), kWhite);  // the right edge has reached column 0
    EXPECT_EQ(at(b, 0, 10), kWhite);  // the lowest corner's row is not drawn
    EXPECT_TRUE(h.views.messages.isEmpty());
}

TEST(ShadeTriangle, ColourOutsideTheByteRangeEndsTheFillWithItsMessage) {
    Context h;
    Bitmap b = flat(20, 12, kWhite);
    ShadeTriangle(h.ctx, b, {TShadedVertex{2, 1, 300, 0, 0}, {15, 1, 300, 0, 0}, {2, 11, 300, 0, 0}});
    EXPECT_EQ(h.views.messages, QStringList{QStringLiteral("Error in triangle shading procedure")});
    EXPECT_EQ(colours(b).size(), 1u);
}

TEST(ShadeTriangle, EachChannelTruncatesTowardZeroAndMustFitAByte) {
    struct Case {
        float value;
        int stored;  // -1: the fill ends with its message
    };
    const Case cases[] = {{255.9f, 255}, {256.0f, -1}, {-0.9f, 0}, {-1.0f, -1}, {127.5f, 127}};
    for (int channel = 0; channel < 3; ++channel)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " value " << c.value);
            Context h;
            Bitmap b = flat(20, 12, kWhite);
            float rgb[3] = {10, 20, 30};
            rgb[channel] = c.value;
            const TShadedVertex v{2, 1, rgb[0], rgb[1], rgb[2]};
            ShadeTriangle(h.ctx, b, {v, TShadedVertex{15, 1, rgb[0], rgb[1], rgb[2]}, {2, 11, rgb[0], rgb[1], rgb[2]}});
            if (c.stored < 0) {
                EXPECT_EQ(h.views.messages.size(), 1);
                EXPECT_EQ(colours(b).size(), 1u);
                continue;
            }
            EXPECT_TRUE(h.views.messages.isEmpty());
            Rgb want{10, 20, 30};
            (channel == 0 ? want.r : channel == 1 ? want.g : want.b) = uint8_t(c.stored);
            EXPECT_EQ(at(b, 3, 2), want);
        }
}

TEST(ShadeTriangle, AnErrorMidRowKeepsThePixelsBeforeIt) {
    // Row 1 runs from red 200 at column 2 by 100 / 14 a pixel: the pixel that would reach 256 ends the fill.
    Context h;
    Bitmap b = flat(20, 12, kWhite);
    ShadeTriangle(h.ctx, b, {TShadedVertex{2, 1, 200, 0, 0}, {15, 1, 300, 0, 0}, {2, 11, 200, 0, 0}});
    EXPECT_EQ(h.views.messages.size(), 1);
    EXPECT_EQ(at(b, 2, 1), (Rgb{200, 0, 0}));
    EXPECT_EQ(at(b, 9, 1), (Rgb{249, 0, 0}));  // seven float steps fall just short of 250
    EXPECT_EQ(at(b, 10, 1), kWhite);
    EXPECT_EQ(at(b, 2, 2), kWhite);
}

TEST(Emergence, FullSizeRunsFinishTheSecondCopy) {
    for (auto run : {RunRandomPolygons, RunShadedTriangles}) {
        Context h;
        h.sliders({100, 0, 30, 10, 60});
        h.main.Image1 = pattern(50, 40);
        RunHost host;
        run(h.ctx, host);
        EXPECT_EQ(h.main.Image2.width(), 50);
        EXPECT_FALSE(h.main.Busy);
        EXPECT_FALSE(sameBytes(h.main.Image2, h.main.Image1));
    }
}
