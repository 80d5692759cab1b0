/*
 * Runs the coloured squares and coloured circles drawers, styles 10 and 11, through the same
 * checks by looping over the kTwins table. The checks cover how many tries each shape size gets,
 * how far the random generator moves per try, and what happens when the minimum slider is above
 * the maximum. They also cover the colours a flat source gives, pictures one pixel thin, the
 * full-size run, and a stop part-way through. Each test builds a fresh Context, so no panel or
 * main state carries over between cases.
 */
#include <gtest/gtest.h>

#include "styles/run_common.h"
#include "styles/sketch/pixelation.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/random.h"

using namespace styles;
using namespace toolkit;
using namespace graphic_test;

namespace {

using Draw = void (*)(StyleContext&, const Bitmap&, Bitmap&);
// Pairs each drawer with the style index its panel must hold, so one loop body covers both styles.
struct Twin {
    const char* name;
    Draw draw;
    int style;
};
const Twin kTwins[] = {{"squares", DrawColouredSquares, 10}, {"circles", DrawColouredCircles, 11}};

}  // namespace

TEST(ColouredShapes, TriesPerSize) {
    // w and h are the picture size, r is the shape size being tried, rMin and rMax bound the size
    // range, and tries is the tries slider; busy is false for the preview and true for a full-size
    // run.
    struct Case {
        int w, h, r, rMin, rMax, tries;
        bool busy;
        int64_t expected;
    };
    const Case cases[] = {
        {220, 220, 5, 5, 39, 0, true, 2},           // n = 1
        {220, 220, 5, 5, 39, 0, false, 4},          // the preview triples n
        {220, 220, 5, 5, 39, 100, false, 6302},     // 1936 div 35 = 55, 55 x 100 div 255 x 300 + 1
        {220, 220, 39, 5, 39, 100, false, 4},       // no shape fits the count: n = 1, tripled
        {8000, 8000, 2, 2, 3, 255, true, 100001},   // 57 megapixels and more: capped, not overflowed
        {30000, 15000, 2, 2, 3, 255, false, 100001},
    };
    // Expected counts include the cap of 100001, which the two largest pictures hit instead of
    // overflowing.
    for (const Case& c : cases)
        EXPECT_EQ(ColouredShapeTries(c.w, c.h, c.r, c.rMin, c.rMax, c.tries, c.busy), c.expected)
            << c.w << "x" << c.h << " r " << c.r;
}

TEST(ColouredShapes, NoTriesSliderMakesTwoDrawsPerTryAndTwoTriesPerSize) {
    for (const Twin& twin : kTwins)
        for (bool busy : {true, false}) {
            SCOPED_TRACE(testing::Message() << twin.name << (busy ? " full size" : " preview"));
            Context h;
            h.panel.StyleIndex = twin.style;
            h.main.Busy = busy;
            h.panel.Visible = !busy;
            // The tries slider at 0 leaves only the per-size minimum, so the draw count depends on
            // the size range alone.
            h.sliders({65, 0, 55, 15, 180});  // sizes 39 down to 5: 35 sizes
            SetRandSeed(77);
            const Bitmap src = pattern(50, 40);
            Bitmap dst;
            twin.draw(h.ctx, src, dst);
            // There are two draws per try: 2 x 2 x 35 = 140 at full size, and 2 x 4 x 35 = 280 in
            // the preview, which has twice as many tries per size.
            EXPECT_EQ(RandSeed, advanced(77, 2 * (busy ? 2 : 4) * 35));
            // The drawer clears Busy in both modes, including the preview, where it started false.
            EXPECT_FALSE(h.main.Busy);
        }
}

TEST(ColouredShapes, MinimumAboveMaximumIsLoweredWithoutStoppingTheRun) {
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        Context h;
        h.panel.StyleIndex = twin.style;
        h.main.Busy = true;
        h.sliders({65, 100, 50, 200, 100});
        const Bitmap src = flat(60, 40, Rgb{200, 100, 50});
        Bitmap dst;
        twin.draw(h.ctx, src, dst);
        // The lowered minimum reaches all three places: the slider position, the stored value for
        // this style, and the caption text.
        EXPECT_EQ(h.panel.position(TrackBar3), 100);
        EXPECT_EQ(h.panel.ParamValues[size_t(twin.style)][TrackBar3], 100);
        EXPECT_EQ(h.panel.sliders[TrackBar3].caption, QStringLiteral("100"));
        EXPECT_FALSE(h.flags.AbortRequested);
        EXPECT_TRUE(colours(dst).count({200, 100, 50})) << "the run went on and drew";
    }
}

TEST(ColouredShapes, FlatSourceGivesItsColourAndTheDiscOutline) {
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        Context h;
        h.panel.StyleIndex = twin.style;
        h.sliders({65, 100, 50, 15, 180});
        const Bitmap src = flat(60, 40, Rgb{200, 100, 50});
        Bitmap dst;
        twin.draw(h.ctx, src, dst);
        auto seen = colours(dst);
        // White is where no shape landed, so it is removed before checking that only the source
        // colour and the outline remain.
        seen.erase({255, 255, 255});
        EXPECT_TRUE(seen.erase({200, 100, 50}));
        if (twin.style == 11) {
            EXPECT_TRUE(seen.erase({190, 90, 40})) << "outline: the mean less 10";
        }
        EXPECT_TRUE(seen.empty());
    }
}

TEST(ColouredShapes, OnePixelThinPicturesStayWhite) {
    for (const Twin& twin : kTwins)
        for (auto [w, hgt] : {std::pair{1, 9}, {9, 1}}) {
            SCOPED_TRACE(testing::Message() << twin.name << " " << w << "x" << hgt);
            Context h;
            h.panel.StyleIndex = twin.style;
            h.sliders({65, 100, 55, 15, 180});
            const Bitmap src = flat(w, hgt, Rgb{20, 30, 40});
            Bitmap dst;
            twin.draw(h.ctx, src, dst);
            EXPECT_EQ(colours(dst), (std::set<std::tuple<int, int, int>>{{255, 255, 255}}));
        }
}

TEST(ColouredShapes, FullSizeRunShowsTheFinishedPictureInTheResult) {
    Context h;
    h.panel.StyleIndex = 10;
    h.sliders({65, 100, 55, 15, 180});
    h.main.Image1 = pattern(70, 50);
    RunHost host;
    // The full run reads Image1 and leaves its result in Image2, with Busy cleared afterwards.
    RunColouredSquares(h.ctx, host);
    EXPECT_FALSE(h.main.Busy);
    EXPECT_EQ(h.main.Image2.width(), 70);
    EXPECT_FALSE(sameBytes(h.main.Image2, h.main.Image1));
    EXPECT_FALSE(colours(h.main.Image2).count({0, 0, 0})) << "the black blank is painted over";
}

// A stop between two tries of the same size leaves the generator two draws further for every try
// made, and the picture as far as those tries drew it, however many places were drawn ahead.
TEST(ColouredShapes, StopLeavesTheGeneratorAfterTheTriesMade) {
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.name);
        struct Stop {
            uint32_t seed;
            Bitmap picture;
        };
        const auto stopAt = [&](int pump) {
            Context h;
            h.panel.StyleIndex = twin.style;
            h.main.Busy = true;
            h.sliders({0, 255, 55, 15, 60});  // sizes 15 down to 5, thousands of tries each
            // The sink asks for the stop once this many pumps have happened, so a higher value
            // lets more tries finish.
            h.sink.abortAtPump = pump;
            SetRandSeed(4242);
            const Bitmap src = pattern(200, 150);
            Bitmap dst;
            twin.draw(h.ctx, src, dst);
            return Stop{RandSeed, dst};
        };
        // Each pump past 400 adds exactly one try, which is what makes the seed difference 2 x
        // later draws.
        const Stop base = stopAt(400);
        for (int later : {1, 2, 37, 300, 1000}) {
            SCOPED_TRACE(later);
            const Stop s = stopAt(400 + later);
            // For example, stopping 37 pumps later leaves the generator 74 draws past the base
            // seed.
            EXPECT_EQ(s.seed, advanced(base.seed, 2 * later));
        }
        // The detailed pattern keeps taking shapes, so twenty tries more show in the picture.
        EXPECT_FALSE(sameBytes(stopAt(420).picture, base.picture));
        // Stopping at the same pump again gives the same bytes, so the picture depends only on
        // seed 4242 and the stop point.
        EXPECT_TRUE(sameBytes(stopAt(400).picture, base.picture));
    }
}
