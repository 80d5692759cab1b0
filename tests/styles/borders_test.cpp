// The picture's outer rows and columns: the styles whose strokes, shapes, passes or turns do not reach
// them as they reach the inside still draw them like the rows and columns next to them, with no white,
// black, dark or unprocessed line along the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "styles/registry.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/colour.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"

using namespace graphic_test;
using namespace toolkit;

namespace {

// Pencil hatching that runs from dark at the left to white at the right, as style 0's texture does.
Bitmap pencilTexture() {
    Bitmap b(512, 166);
    for (int y = 0; y < 166; ++y)
        for (int x = 0; x < 512; ++x) {
            const int hatch = ((x + y) % 7 == 0 || (x - y + 700) % 9 == 0) ? 60 : 0;
            const uint8_t v = uint8_t(std::clamp(x / 2 - hatch * (511 - x) / 511, 0, 255));
            setPixel24(b.scanLine(y), x, Rgb{v, v, v});
        }
    return b;
}

// How far the two outer rows and columns on each side lie outside the range of their neighbours: for
// each stretch of kRun pixels along a side, each channel and each of the depths 0 and 1 from the edge,
// the mean of the stretch at that depth against the means of the same stretch at the next three depths
// inward. Means over a stretch, not single pixels, because the sketches are made of random strokes:
// a line along the edge is a shift of the whole stretch, while single pixels of the inside stray from
// their neighbours too. Gives the largest amount outside, 0 when all lie within.
constexpr int kRun = 40;

int edgeExcess(const Bitmap& b, std::string* where) {
    const int W = b.width(), H = b.height();
    int worst = 0;
    for (int side = 0; side < 4; ++side) {
        const int length = side < 2 ? W : H;
        auto pixel = [&](int along, int depth) {
            const int x = side < 2 ? along : (side == 2 ? depth : W - 1 - depth);
            const int y = side < 2 ? (side == 0 ? depth : H - 1 - depth) : along;
            return b.scanLine(y) + 3 * x;
        };
        for (int start = 0; start + kRun <= length; start += kRun)
            for (int c = 0; c < 3; ++c) {
                auto mean = [&](int depth) {
                    int total = 0;
                    for (int i = start; i < start + kRun; ++i) total += pixel(i, depth)[c];
                    return double(total) / kRun;
                };
                for (int depth = 0; depth <= 1; ++depth) {
                    const double m = mean(depth);
                    const double n[3] = {mean(depth + 1), mean(depth + 2), mean(depth + 3)};
                    const double lo = *std::min_element(n, n + 3), hi = *std::max_element(n, n + 3);
                    const int excess = int(std::ceil(std::max({0.0, lo - m, m - hi})));
                    if (excess > worst) {
                        worst = excess;
                        static const char* const sides[] = {"top", "bottom", "left", "right"};
                        static const char* const channels[] = {"blue", "green", "red"};
                        *where = std::string(sides[side]) + " side, pixels " + std::to_string(start) + ".." +
                                 std::to_string(start + kRun - 1) + ", " + channels[c] + ", depth " +
                                 std::to_string(depth) + ": " + std::to_string(m) + " against " +
                                 std::to_string(lo) + ".." + std::to_string(hi);
                    }
                }
            }
    }
    return worst;
}

}  // namespace

// The full-size runs, as the window's "Draw!" and the silent run reach them, with each style's default
// sliders, on a picture whose every side runs through light and dark parts; "Cartoon 2" also on a
// flat picture, where a rim that its smoothing passes carried in from the edges would show. The
// tolerance is 20 levels for the sketches, whose random strokes make their rows differ that much
// among themselves, 32 for "Emergence 2", whose shaded shapes often end along the edge, and 12 (5 on
// the flat picture) for "Cartoon 2", whose flat colours vary little. The lines these styles used to
// leave lay 148 to 232 levels outside (white or black lines, the dark rows of the turned sketch), the
// lighter outer strokes of the sketches 22 to 30, and the unlit frame of "Cartoon 2" 29 (10 on the
// flat picture).
TEST(Borders, OuterRowsAndColumnsLieWithinTheRangeOfTheirNeighbours) {
    struct Case {
        int style;
        bool plgBlt;  // style 0 turns the picture with the platform blit or with its own turn
        bool flatPicture;
        int tolerance;
    };
    const Case cases[] = {
        {0, false, false, 20},  {0, true, false, 20},  {1, false, false, 20}, {2, false, false, 20},
        {18, false, false, 12}, {18, false, true, 5}, {23, false, false, 20}, {25, false, false, 32},
    };
    FillAngleTable();
    for (const Case& c : cases) {
        const styles::StyleRow& row = *styles::FindStyle(c.style);
        SCOPED_TRACE(testing::Message() << row.name << (c.plgBlt ? ", platform blit" : "")
                                        << (c.flatPicture ? ", flat picture" : ""));
        Context h;
        h.assets.add(QStringLiteral("PencilStroke"), strokePicture(1, 99, 48, 54, 80));
        h.assets.add(QStringLiteral("PencilStroke2"), strokePicture(3, 97, 45, 55, 120));
        h.sliders(row.defaults);
        h.panel.StyleIndex = c.style;
        h.main.PlgBltWorks = c.plgBlt;
        h.main.Image1 = c.flatPicture ? flat(160, 120, Rgb{110, 100, 90}) : photoLikeWithDarkSides(160, 120);
        h.main.Image2.assign(h.main.Image1);
        h.main.Image3 = pencilTexture();
        ComputeMeanColour(h.ctx, h.main.Image1);
        SetRandSeed(7);  // styles 1 and 2 go on with the running sequence
        styles::RunHost host;
        row.fullRun(h.ctx, host);

        ASSERT_EQ(h.main.Image2.width(), 160);
        ASSERT_EQ(h.main.Image2.height(), 120);
        std::string where;
        EXPECT_LE(edgeExcess(h.main.Image2, &where), c.tolerance) << where;
    }
}
