/*
 * Checks the toolkit filters against pixel rules written out in this file: 3 x 3 soften, box blur
 * and sharpen, local contrast by blocks and by tiles, local contrast sharpening, lightening by a
 * mask, quadrant smoothing, and the handling of an empty bitmap. Pictures come from Noise, a
 * seeded generator, so calling it again with the same seed rebuilds a source to compare against
 * after a filter ran on a copy sharing its pixels. The reference functions work pixel by pixel
 * from an untouched source, and Same compares the 24-bit bytes. The threaded tests set the thread
 * count through Threads and expect eight threads to give the bytes of one thread or of the
 * reference, including the rows done at each progress pump.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/resample.h"

using namespace toolkit;

namespace {

Bitmap Solid(int w, int h, Rgb c) { return Bitmap(w, h, PixelFormat::pf24bit, c); }
Rgb At(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }
uint8_t Ch(const Bitmap& b, int x, int y, int c) { return b.scanLine(y)[3 * x + c]; }
void SetGrey(Bitmap& b, int x, int y, uint8_t v) { setPixel24(b.scanLine(y), x, Rgb{v, v, v}); }

// The state advances once per byte, and its top byte becomes the value, so width, height and seed
// fix the picture exactly.
Bitmap Noise(int w, int h, uint32_t seed) {
    Bitmap b(w, h);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) {
            s = s * 1103515245u + 12345u;
            b.scanLine(y)[i] = uint8_t(s >> 24);
        }
    return b;
}

// Only the first 3 x width bytes of each row are compared, so both bitmaps must be 24-bit.
bool Same(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < 3 * a.width(); ++i)
            if (a.scanLine(y)[i] != b.scanLine(y)[i]) return false;
    return true;
}

// The 3 x 3 filters written out pixel by pixel from a full copy, to hold the fast versions to.
Bitmap Reference3x3(const Bitmap& src, int kind) {
    const int w = src.width(), h = src.height();
    Bitmap out(w, h);
    // assign shares src's pixels; the scanLine call on the non-const out then makes out own them
    // before any write, so src stays intact.
    out.assign(src);
    out.scanLine(0);
    auto v = [&](int x, int y, int c) { return int(Ch(src, x, y, c)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Interior pixels have all 8 neighbours; edge pixels keep their value except under
                // soften.
                const bool interior = x >= 1 && x <= w - 2 && y >= 1 && y <= h - 2;
                int r = v(x, y, c);
                if (interior) {
                    int sum = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) sum += v(x + dx, y + dy, c);
                    // Kind 0 (soften) lands halfway between the pixel and the truncated 3 x 3
                    // mean; kind 1 (box blur) takes the mean itself.
                    if (kind == 0) r = (r + sum / 9) / 2;
                    if (kind == 1) r = sum / 9;
                    if (kind == 2) {
                        // Kind 2 (sharpen) takes five times the centre less the mean of the 8
                        // neighbours, then divides by 4 and clamps: centre 100 among 80 gives (500
                        // - 80) div 4 = 105.
                        int s = 5 * r - (sum - r) / 8;
                        r = std::min(std::max(s, 0) / 4, 255);
                    }
                } else if (kind == 0) {
                    // Soften averages a border-row pixel with its left and right neighbours and a
                    // border-column pixel with those above and below; corners keep their value.
                    const bool rowEdge = (y == 0 || y == h - 1) && x >= 1 && x <= w - 2;
                    const bool colEdge = (x == 0 || x == w - 1) && y >= 1 && y <= h - 2;
                    if (rowEdge) r = (v(x - 1, y, c) + r + v(x + 1, y, c)) / 3;
                    if (colEdge) r = (v(x, y - 1, c) + r + v(x, y + 1, c)) / 3;
                }
                out.scanLine(y)[3 * x + c] = uint8_t(r);
            }
    return out;
}

// Sizes of 1 or 2 in either direction have no interior pixel; 37 x 23 has plenty.
const int kSizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 1}, {1, 3}, {3, 3}, {1, 6}, {6, 1}, {4, 7}, {37, 23}};

}  // namespace

TEST(Filters3x3, MatchThePixelByPixelRuleOnEverySize) {
    const std::function<void(Bitmap&)> ops[] = {SoftenBitmap, BoxBlur3x3, Sharpen3x3};
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& s : kSizes) {
            // The seed depends on the size, so each size gets different noise, and the same
            // expression rebuilds the source below.
            const Bitmap src = Noise(s[0], s[1], uint32_t(7 + s[0] * 31 + s[1]));
            // b starts 1 x 1 and takes src's size and pixels through assign, sharing them until
            // the filter writes.
            Bitmap b(1, 1);
            b.assign(src);
            ops[kind](b);
            EXPECT_TRUE(Same(b, Reference3x3(src, kind))) << "filter " << kind << " on " << s[0] << "x" << s[1];
            EXPECT_TRUE(Same(src, Noise(s[0], s[1], uint32_t(7 + s[0] * 31 + s[1])))) << "source shared pixels changed";
        }
}

TEST(SoftenBitmap, AveragesInteriorEdgesAndKeepsCorners) {
    Bitmap b = Solid(4, 3, Rgb{100, 100, 100});
    SetGrey(b, 1, 0, 20);  // top row between 10 and 60: (10 + 20 + 60) div 3 = 30
    SetGrey(b, 0, 0, 10);
    SetGrey(b, 2, 0, 60);
    SetGrey(b, 3, 2, 7);   // a corner
    SoftenBitmap(b);
    EXPECT_EQ(Ch(b, 1, 0, 0), 30);
    EXPECT_EQ(Ch(b, 0, 0, 0), 10);
    EXPECT_EQ(Ch(b, 3, 2, 0), 7);

    // 90 in a block summing to 900 (mean 100) becomes 95.
    Bitmap c = Solid(3, 3, Rgb{101, 101, 101});
    // The block holds six 101s, the 90 and two 102s: 606 + 90 + 204 = 900.
    SetGrey(c, 1, 1, 90);
    SetGrey(c, 0, 1, 102);
    SetGrey(c, 2, 1, 102);
    SoftenBitmap(c);
    EXPECT_EQ(At(c, 1, 1), (Rgb{95, 95, 95}));
}

TEST(Sharpen3x3, PinnedCentres) {
    struct Case { uint8_t centre, around, out; };
    // 255 among 0 clamps at 255, 0 among 255 clamps at 0, and a flat 77 gives (5 x 77 - 77) div 4
    // = 77.
    const Case cases[] = {{100, 80, 105}, {255, 0, 255}, {0, 255, 0}, {77, 77, 77}};
    for (const Case& c : cases) {
        Bitmap b = Solid(3, 3, Rgb{c.around, c.around, c.around});
        SetGrey(b, 1, 1, c.centre);
        Sharpen3x3(b);
        EXPECT_EQ(At(b, 1, 1), (Rgb{c.out, c.out, c.out})) << int(c.centre) << " among " << int(c.around);
        // (0, 0) is a corner, which sharpen leaves as it is.
        EXPECT_EQ(Ch(b, 0, 0, 0), c.around);
    }
}

namespace {

// EnhanceLocalContrast written out from its description: the padded copy drawn with the canvas,
// each 9 x 9 block summed afresh.
Bitmap ReferenceLocalContrast(const Bitmap& src, int amount, int64_t mean[3]) {
    const int w = src.width(), h = src.height();
    Bitmap out(w, h);
    out.assign(src);
    out.scanLine(0);
    // With fewer than 2 rows no pixel is written.
    if (h < 2) return out;
    // src is drawn four times, at offsets 0 and 9 in each direction, onto a white bitmap 18 larger
    // each way, and the blocks read from this pad.
    Bitmap pad(w + 18, h + 18);
    Canvas c(pad);
    c.draw(0, 0, src);
    c.draw(9, 0, src);
    c.draw(0, 9, src);
    c.draw(9, 9, src);
    // Rows 0..h-2 and columns 0..w-2 are written; the last row and column keep src's bytes.
    for (int r = 0; r <= h - 2; ++r)
        for (int x = 0; x <= w - 2; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int s = 0;
                for (int dy = 0; dy < 9; ++dy)
                    for (int dx = 0; dx < 9; ++dx) s += Ch(pad, x + 5 + dx, r + 5 + dy, ch);
                const int centre = Ch(pad, x + 9, r + 9, ch);
                // The target weighs the picture mean once and the truncated mean of the 80
                // neighbours twice, over 3; the pixel then moves away from the target by amount
                // percent and is clamped to a byte.
                const int64_t target = (mean[ch] + 2 * ((s - centre) / 80)) / 3;
                out.scanLine(r)[3 * x + ch] = clampByte64(centre + (amount * (centre - target)) / 100);
            }
    return out;
}

}  // namespace

TEST(EnhanceLocalContrast, MatchesTheBlockRuleAndLeavesTheLastRowAndColumn) {
    HeadlessContext hc;
    hc.main.MeanRed = 150;
    hc.main.MeanGreen = 90;
    hc.main.MeanBlue = 30;
    int64_t mean[3] = {30, 90, 150};  // byte order: blue, green, red
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {5, 3}, {12, 11}, {30, 27}};
    for (const auto& s : sizes)
        for (int amount : {0, 60, -40}) {
            const Bitmap src = Noise(s[0], s[1], 99);
            Bitmap b(1, 1);
            b.assign(src);
            EnhanceLocalContrast(hc.ctx, b, amount);
            EXPECT_TRUE(Same(b, ReferenceLocalContrast(src, amount, mean))) << s[0] << "x" << s[1] << " " << amount;
            if (amount == 0) {
                EXPECT_TRUE(Same(b, src));
            }
            // The last column keeps its bytes at every amount.
            for (int y = 0; y < s[1]; ++y) EXPECT_EQ(At(b, s[0] - 1, y), At(src, s[0] - 1, y));
        }
}

TEST(EnhanceLocalContrast, LargePicturesGiveTheSameBytesAsTheBlockRule) {
    // Large pictures take each byte from a table of every centre and neighbour mean; means outside a
    // byte's range and strong or negative amounts must come out as the direct sums give them.
    HeadlessContext hc;
    hc.main.MeanRed = 400;
    hc.main.MeanGreen = 90;
    // Means of 400 and -20 lie outside a byte, and the amounts 510 and -40 below push results far
    // past 0..255 before the clamp.
    hc.main.MeanBlue = -20;
    int64_t mean[3] = {-20, 90, 400};
    const Bitmap src = Noise(530, 515, 7);
    for (int amount : {510, -40}) {
        Bitmap b(1, 1);
        b.assign(src);
        EnhanceLocalContrast(hc.ctx, b, amount);
        EXPECT_TRUE(Same(b, ReferenceLocalContrast(src, amount, mean))) << amount;
    }
}

TEST(LocalContrastTiles, StretchesWholeTilesOnBothGrids) {
    HeadlessContext hc;
    // A flat 10 x 10 picture is one tile: m = 127 + (100 - 127) div 2 = 114; at 50 percent
    // 100 + (-14 x 50) div 100 = 93. The shifted grid has no tile that fits.
    Bitmap b = Solid(10, 10, Rgb{100, 100, 100});
    LocalContrastTiles(hc.ctx, b, 100);
    EXPECT_EQ(At(b, 9, 9), (Rgb{93, 93, 93}));

    // 25 x 25: tiles at 0 and 10, then at 5 and 15; (22, 2) and (2, 22) lie in none.
    Bitmap c = Noise(25, 25, 5);
    const Bitmap before = Noise(25, 25, 5);
    LocalContrastTiles(hc.ctx, c, 100);
    // Pixels outside every tile keep their bytes, while the picture as a whole must change.
    EXPECT_EQ(At(c, 22, 2), At(before, 22, 2));
    EXPECT_EQ(At(c, 2, 22), At(before, 2, 22));
    EXPECT_EQ(At(c, 24, 4), At(before, 24, 4));
    EXPECT_FALSE(Same(c, before));

    // None of these sizes holds a 10 x 10 tile, so each picture comes back unchanged.
    for (const auto& s : {std::array<int, 2>{1, 1}, {2, 1}, {1, 2}, {9, 9}, {30, 9}, {9, 30}}) {
        Bitmap t = Noise(s[0], s[1], 3);
        LocalContrastTiles(hc.ctx, t, 20);
        EXPECT_TRUE(Same(t, Noise(s[0], s[1], 3))) << "no tile fits " << s[0] << "x" << s[1];
    }
}

TEST(LocalContrastTiles, StopsAfterATileRow) {
    // The sink raises the stop at its very first pump.
    struct StopSink : ProgressSink {
        RunFlags* flags;
        void processMessages() override { flags->AbortRequested = true; }
    } sink;
    HeadlessContext hc;
    sink.flags = &hc.flags;
    hc.main.Busy = true;
    StyleContext ctx(hc.panel, hc.main, hc.flags, hc.assets, sink, hc.views);
    Bitmap b = Solid(30, 30, Rgb{100, 100, 100});
    LocalContrastTiles(ctx, b, 20);
    // (5, 5) in the first tile row was stretched before the stop; y 15 was never reached.
    EXPECT_NE(At(b, 5, 5), (Rgb{100, 100, 100}));
    EXPECT_EQ(At(b, 5, 15), (Rgb{100, 100, 100}));
    EXPECT_TRUE(hc.main.progress.ProgressBar1Visible);  // amount 20 reports
}

TEST(LocalContrastSharpen, AmplifiesJointDeviationsOnly) {
    Bitmap flat = Solid(7, 7, Rgb{90, 120, 30});
    Bitmap out = Solid(7, 7, Rgb{1, 2, 3});
    // On a flat picture every channel equals its neighbourhood mean, so the written pixels copy
    // the input.
    LocalContrastSharpen(flat, out, 20);
    EXPECT_EQ(At(out, 3, 3), (Rgb{90, 120, 30}));
    EXPECT_EQ(At(out, 1, 3), (Rgb{1, 2, 3}));  // the two-pixel border is not written

    // 30 brighter than its surroundings in all three channels: 30 x 30 div 236 = 3 more.
    Bitmap b = Solid(5, 5, Rgb{100, 100, 100});
    SetGrey(b, 2, 2, 130);
    LocalContrastSharpen(b, b, 20);
    EXPECT_EQ(At(b, 2, 2), (Rgb{133, 133, 133}));

    Bitmap edge = Noise(6, 6, 1);
    // An amount of 256 on a 6 x 6 picture must run without throwing.
    EXPECT_NO_THROW(LocalContrastSharpen(edge, edge, 256));
    // These include sizes too small for the 5 x 5 window; they only have to run.
    for (const auto& s : kSizes) {
        Bitmap t = Noise(s[0], s[1], 2);
        LocalContrastSharpen(t, t, 25);
    }
}

TEST(LocalContrastSharpen, InPlaceReadsThePixelsAlreadyWritten) {
    // In place, pixels written earlier in the scan feed the 5 x 5 sums of later ones, so the
    // reference updates ref as it goes.
    const Bitmap src = Noise(9, 8, 11);
    // The rule applied through one buffer, in row order.
    Bitmap ref(1, 1);
    ref.assign(src);
    ref.scanLine(0);
    // Only pixels with two full rows and columns around them are written: y 2..5 and x 2..6.
    for (int y = 2; y <= 8 - 3; ++y)
        for (int x = 2; x <= 9 - 3; ++x) {
            int d[3];
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) sum += Ch(ref, x + dx, y + dy, c);
                // Each channel's deviation from the truncated mean of its 24 neighbours.
                d[c] = Ch(ref, x, y, c) - (sum - Ch(ref, x, y, c)) / 24;
            }
            // k is the magnitude of the mean deviation over the three channels, so a pixel moves
            // only when its channels deviate together; 231 is the divisor at amount 25.
            const int k = std::abs(d[0] + d[1] + d[2]) / 3;
            for (int c = 0; c < 3; ++c) ref.scanLine(y)[3 * x + c] = clampByte(Ch(ref, x, y, c) + d[c] * k / 231);
        }
    Bitmap b(1, 1);
    b.assign(src);  // shares its pixels with src until written
    LocalContrastSharpen(b, b, 25);
    EXPECT_TRUE(Same(b, ref));
    // src must keep its bytes, though b shared them before writing.
    EXPECT_TRUE(Same(src, Noise(9, 8, 11)));
}

TEST(LightenByMask, MovesTowardWhiteByTheMask) {
    const Bitmap pic = Noise(4, 3, 8);
    Bitmap r;
    // A black mask leaves the picture unchanged, and a white mask makes it white.
    LightenByMask(pic, Solid(4, 3, kBlack), r);
    EXPECT_TRUE(Same(r, pic));
    LightenByMask(pic, Solid(4, 3, kWhite), r);
    EXPECT_TRUE(Same(r, Solid(4, 3, kWhite)));
    // Only the mask's red value is used, for all three channels: red 128 over black gives grey
    // 128, and red 51 lifts every channel by the 51 rule though green and blue are 255.
    LightenByMask(Solid(1, 1, kBlack), Solid(1, 1, Rgb{128, 0, 0}), r);
    EXPECT_EQ(At(r, 0, 0), (Rgb{128, 128, 128}));
    // 100 x (1 - 51/255) + 51 = 131 exactly; 101 x 0.8 + 51 = 131.8 -> 132.
    LightenByMask(Solid(2, 1, Rgb{100, 101, 100}), Solid(2, 1, Rgb{51, 255, 255}), r);
    EXPECT_EQ(At(r, 1, 0), (Rgb{131, 132, 131}));
    try {
        // A mask of another size throws runtime_error with exactly this message.
        LightenByMask(pic, Solid(4, 4, kWhite), r);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Bitmap dimensions do not match");
    }
}

TEST(QuadrantSmoothFilter, RadiusOneTakesTheUpperLeftNeighbour) {
    const Bitmap src = Noise(5, 4, 21);
    Bitmap d;
    QuadrantSmoothFilter(src, d, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // The last row and column never count; the first row takes its left neighbour (the lower
            // left quadrant), the first column its upper one, (0, 0) itself.
            const int sx = x == 0 ? 0 : x - 1, sy = y == 0 ? 0 : y - 1;
            EXPECT_EQ(At(d, x, y), At(src, sx, sy)) << x << "," << y;
        }
}

TEST(QuadrantSmoothFilter, PicksTheQuietestQuadrantAndKeepsUncountablePixels) {
    // Left half flat, right half noisy: a pixel on the boundary takes the flat side's mean.
    Bitmap src = Noise(8, 8, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) SetGrey(src, x, y, 50);
    Bitmap d;
    QuadrantSmoothFilter(src, d, 3);
    EXPECT_EQ(At(d, 4, 4), (Rgb{50, 50, 50}));
    // A single row or column has no countable pixel, so the output equals the input.
    for (const auto& s : {std::array<int, 2>{1, 1}, {1, 5}, {5, 1}}) {
        const Bitmap t = Noise(s[0], s[1], 6);
        QuadrantSmoothFilter(t, d, 2);
        EXPECT_TRUE(Same(d, t));
    }
    Bitmap same = Noise(3, 3, 9);
    // Radius 0 in place leaves the picture as it was.
    QuadrantSmoothFilter(same, same, 0);
    EXPECT_TRUE(Same(same, Noise(3, 3, 9)));
}

// Every filter and colour function runs on an empty bitmap; MedianFilter returns an empty result,
// and the bitmap stays empty.
TEST(Filters, AcceptAnEmptyBitmap) {
    HeadlessContext hc;
    Bitmap e, out;
    SoftenBitmap(e);
    BoxBlur3x3(e);
    Sharpen3x3(e);
    EnhanceLocalContrast(hc.ctx, e, 50);
    LocalContrastTiles(hc.ctx, e, 20);
    LocalContrastSharpen(e, e, 20);
    LightenByMask(e, e, out);
    QuadrantSmoothFilter(e, out, 2);
    InvertBitmap(e);
    AdjustSaturation(hc.ctx, e, 50);
    AdjustContrast(e, 128, 50);
    AdjustBrightness(e, 50);
    ComputeMeanColour(hc.ctx, e);
    BoostColoursHLS(e, e);
    ApplyVibrance(e, e, 55);
    MedianFilterHist(hc.ctx, e, out, 3, 1, 1);
    EXPECT_TRUE(MedianFilter(hc.ctx, e, 3).isEmpty());
    EqualizeHistogram(e, 0.2f);
    EXPECT_TRUE(e.isEmpty());
}

namespace {

// A bitmap's copy that owns its pixels.
Bitmap Copy(const Bitmap& b) {
    Bitmap c;
    c.assign(b);
    // Write access through scanLine makes c own its pixels before it is returned.
    c.scanLine(0);
    return c;
}

// Sets the filter thread count for one scope and sets it back to 0 on leaving.
struct Threads {
    explicit Threads(int n) { SetThreadCount(n); }
    ~Threads() { SetThreadCount(0); }
};

}  // namespace

// Pictures tall enough for several bands of rows: eight threads give what the pixel rules give, and the
// filters that have no written-out rule here give what one thread gives.
TEST(FiltersOnThreads, TallPicturesGiveTheBytesOfOneThread) {
    const Bitmap src = Noise(1400, 157, 5);
    const std::function<void(Bitmap&)> ops[] = {SoftenBitmap, BoxBlur3x3, Sharpen3x3};
    for (int kind = 0; kind < 3; ++kind) {
        const Threads threads(8);
        Bitmap b = Copy(src);
        ops[kind](b);
        EXPECT_TRUE(Same(b, Reference3x3(src, kind))) << "filter " << kind;
    }
    HeadlessContext hc;
    hc.main.MeanRed = 150, hc.main.MeanGreen = 90, hc.main.MeanBlue = 30;
    int64_t mean[3] = {30, 90, 150};
    // Local contrast runs both with and without Busy, since while Busy it pumps between bands of
    // rows.
    for (bool busy : {false, true}) {
        const Threads threads(8);
        hc.main.Busy = busy;
        Bitmap b = Copy(src);
        EnhanceLocalContrast(hc.ctx, b, 70);
        EXPECT_TRUE(Same(b, ReferenceLocalContrast(src, 70, mean))) << "busy " << busy;
    }
    // Runs the filters that have no written-out rule at n threads; the results at one and at eight
    // threads are compared.
    auto each = [&](int n) {
        const Threads threads(n);
        std::vector<Bitmap> out;
        Bitmap up(800, 203);
        // SmoothResize takes its size from up, 800 x 203: narrower and taller than the 1400 x 157
        // source.
        SmoothResize(src, up);
        out.push_back(up);
        Bitmap bl(800, 203);
        Bitmap s = Copy(src);
        BilinearResize(s, bl);
        out.push_back(bl);
        Bitmap sharp = Copy(src);
        LocalContrastSharpen(src, sharp, 90);
        out.push_back(sharp);
        Bitmap quad;
        QuadrantSmoothFilter(src, quad, 3);
        out.push_back(quad);
        return out;
    };
    const std::vector<Bitmap> one = each(1), eight = each(8);
    for (size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(Same(one[i], eight[i])) << "filter " << i;
}

// While Busy, local contrast pumps after rows 20, 45, 70, ...: at each pump exactly the rows up to
// there are done, also when the rows between pumps run on several threads.
TEST(FiltersOnThreads, LocalContrastPumpsAfterTheSameRows) {
    const Bitmap src = Noise(2000, 140, 8);
    HeadlessContext ref;
    Bitmap expected = Copy(src);
    EnhanceLocalContrast(ref.ctx, expected, 70);
    // At each pump the sink counts the leading rows that already equal the one-thread result, so
    // rowsDone records how far the picture had got.
    struct RowSink : ProgressSink {
        const Bitmap* picture = nullptr;
        const Bitmap* expected = nullptr;
        std::vector<int> rowsDone;
        void processMessages() override {
            int r = 0;
            while (r < picture->height() &&
                   std::equal(picture->scanLine(r), picture->scanLine(r) + 3 * picture->width(), expected->scanLine(r)))
                ++r;
            rowsDone.push_back(r);
        }
    } sink;
    HeadlessContext hc;
    hc.main.Busy = true;
    StyleContext ctx(hc.panel, hc.main, hc.flags, hc.assets, sink, hc.views);
    const Threads threads(8);
    Bitmap b = Copy(src);
    sink.picture = &b;
    sink.expected = &expected;
    EnhanceLocalContrast(ctx, b, 70);
    // Pumps after rows 20, 45, ... show 21, 46, ... rows done, since rows count from 0; 140 rows
    // allow five pumps.
    EXPECT_EQ(sink.rowsDone, (std::vector<int>{21, 46, 71, 96, 121}));
    EXPECT_TRUE(Same(b, expected));
}

// A sink with no events to handle (a run without windows) is never pumped: the rows run in one go and
// give the bytes of the pumped run.
TEST(FiltersOnThreads, LocalContrastWithoutEventsRunsInOneGo) {
    const Bitmap src = Noise(2000, 140, 8);
    HeadlessContext ref;
    ref.main.Busy = true;
    Bitmap expected = Copy(src);
    EnhanceLocalContrast(ref.ctx, expected, 70);
    struct NoEvents : ProgressSink {
        int pumps = 0;
        void processMessages() override { ++pumps; }
        // handlesEvents returning false tells the filter that nothing needs pumping.
        bool handlesEvents() const override { return false; }
    } sink;
    HeadlessContext hc;
    hc.main.Busy = true;
    StyleContext ctx(hc.panel, hc.main, hc.flags, hc.assets, sink, hc.views);
    const Threads threads(8);
    Bitmap b = Copy(src);
    EnhanceLocalContrast(ctx, b, 70);
    EXPECT_EQ(sink.pumps, 0);
    EXPECT_TRUE(Same(b, expected));
}
