/*
 * Checks the toolkit colour functions: two RGB/HLS conversion pairs that round differently, point
 * operations per channel, saturation with pumping and stopping, the mean colour, and the HLS
 * boosts and vibrance. HLS components run from 0 to 240. Functions that need a StyleContext get
 * the one in HeadlessContext, or one built around a custom ProgressSink that counts pumps or
 * raises the stop flag. ComputeMeanColour writes its results to the context's main fields rather
 * than returning them.
 */
#include <gtest/gtest.h>

#include "toolkit/colour.h"
#include "toolkit/numbers.h"

using namespace toolkit;

namespace {

Bitmap Solid(int w, int h, Rgb c) { return Bitmap(w, h, PixelFormat::pf24bit, c); }

Rgb At(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }

// Wraps the int-reference HLSToRGB so results compare as one Rgb; its arguments run h, s, l, while
// ColorHLSToRGB takes h, l, s.
Rgb Hls(int h, int s, int l) {
    int r, g, b;
    HLSToRGB(h, s, l, r, g, b);
    return Rgb{uint8_t(r), uint8_t(g), uint8_t(b)};
}

// Counts the pumps and raises the stop request at the n-th one.
class StopAtPump : public ProgressSink {
public:
    StopAtPump(RunFlags& flags, int n) : flags_(flags), n_(n) {}
    int pumps = 0;
    void processMessages() override {
        // The pre-increment counts from 1: with n 2 the flag is raised during the second pump.
        if (++pumps == n_) flags_.AbortRequested = true;
    }

private:
    RunFlags& flags_;
    int n_;
};

}  // namespace

TEST(RGBToHLS, ConvertsPrimariesGreysAndAMixedColour) {
    struct Case { int r, g, b, h, s, l; };
    // Red, green and blue have hue 0, 80 and 160; black and white have saturation 0 and come back
    // with hue 160.
    const Case cases[] = {{255, 0, 0, 0, 240, 120},   {0, 255, 0, 80, 240, 120}, {0, 0, 255, 160, 240, 120},
                          {0, 0, 0, 160, 0, 0},       {255, 255, 255, 160, 0, 240}, {200, 100, 50, 13, 144, 118}};
    for (const Case& c : cases) {
        int h, s, l;
        RGBToHLS(c.r, c.g, c.b, h, s, l);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(l, c.l) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(HLSToRGB, ConvertsBackWithTheIntegerRounding) {
    EXPECT_EQ(Hls(0, 240, 120), (Rgb{255, 0, 0}));
    // The round trip of (200, 100, 50) returns (201, 99, 50), one step off in red and green.
    EXPECT_EQ(Hls(13, 144, 118), (Rgb{201, 99, 50}));
    // A grey of lightness 120 comes back as 127, so a round trip of 128 loses one.
    EXPECT_EQ(Hls(160, 0, 120), (Rgb{127, 127, 127}));
    int h, s, l;
    RGBToHLS(128, 128, 128, h, s, l);
    EXPECT_EQ(Hls(h, s, l), (Rgb{127, 127, 127}));
}

TEST(HLSToRGB, RoundTripStaysInRangeAndClose) {
    // Steps of 5 give 52 values per channel, 140,608 colours; every HLS component must stay in
    // 0..240, and each channel must come back within 5.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                int h, s, l, R, G, B;
                RGBToHLS(r, g, b, h, s, l);
                ASSERT_TRUE(h >= 0 && h <= 240 && s >= 0 && s <= 240 && l >= 0 && l <= 240);
                HLSToRGB(h, s, l, R, G, B);
                ASSERT_LE(std::abs(R - r), 5);
                ASSERT_LE(std::abs(G - g), 5);
                ASSERT_LE(std::abs(B - b), 5);
            }
}

TEST(FrameworkHLS, RoundsWhereTheIntegerPairTruncates) {
    uint16_t h, l, s;
    // This pair returns hue, lightness, saturation in that order, unlike the h, s, l of RGBToHLS.
    ColorRGBToHLS(Rgb{255, 0, 0}, h, l, s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(l, 120);
    EXPECT_EQ(s, 240);
    // The results match the integer pair here; the two differ on the way back.
    ColorRGBToHLS(Rgb{200, 100, 50}, h, l, s);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(l, 118);
    EXPECT_EQ(s, 144);
    // Grey: 120 x 255 / 240 = 127.5 rounds to even 128 (the integer pair gives 127).
    EXPECT_EQ(ColorHLSToRGB(160, 120, 0), (Rgb{128, 128, 128}));
    EXPECT_EQ(ColorHLSToRGB(160, 240, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(ColorHLSToRGB(0, 120, 240), (Rgb{255, 0, 0}));
}

TEST(PointOperations, ChangeEachChannelAsGiven) {
    // Each case fills a 37 x 3 grey with in, applies one operation, and expects every one of the
    // 111 pixels to hold out in all channels.
    struct Case { const char* name; void (*op)(Bitmap&); uint8_t in, out; };
    const Case cases[] = {
        {"invert", [](Bitmap& b) { InvertBitmap(b); }, 200, 55},
        {"contrast up", [](Bitmap& b) { AdjustContrast(b, 128, 50); }, 200, 236},
        {"contrast below pivot", [](Bitmap& b) { AdjustContrast(b, 128, 50); }, 50, 11},
        {"contrast clamps", [](Bitmap& b) { AdjustContrast(b, 128, 100); }, 250, 255},
        {"contrast wide percent", [](Bitmap& b) { AdjustContrast(b, 128, 1000); }, 120, 40},
        {"contrast far pivot", [](Bitmap& b) { AdjustContrast(b, -200, 20); }, 100, 160},
        {"darker", [](Bitmap& b) { AdjustBrightness(b, -50); }, 200, 100},
        {"brighter", [](Bitmap& b) { AdjustBrightness(b, 50); }, 200, 227},
        {"brightness 0", [](Bitmap& b) { AdjustBrightness(b, 0); }, 201, 201},
        {"brightness -100", [](Bitmap& b) { AdjustBrightness(b, -100); }, 201, 0},
        {"brightness 300", [](Bitmap& b) { AdjustBrightness(b, 300); }, 100, 255},
    };
    for (const Case& c : cases) {
        Bitmap b = Solid(37, 3, Rgb{c.in, c.in, c.in});
        c.op(b);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(At(b, x, y), (Rgb{c.out, c.out, c.out})) << c.name;
    }
}

TEST(AdjustBrightness, MakesTheBitmap24Bit) {
    // The 32-bit input comes back as 24 bits, darkened like the grey case above.
    Bitmap b(4, 4, PixelFormat::pf32bit, Rgb{200, 200, 200});
    AdjustBrightness(b, -50);
    ASSERT_EQ(b.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(At(b, 3, 3), (Rgb{100, 100, 100}));
}

TEST(AdjustSaturation, MovesChannelsFromTheGreyOnEveryPixel) {
    HeadlessContext hc;
    Bitmap b = Solid(5, 4, Rgb{200, 100, 0});
    // +100 doubles each channel's distance from the grey 100: 200 becomes 300 and clamps to 255,
    // and 0 becomes -100 and clamps to 0; -100 pulls every channel to 100.
    AdjustSaturation(hc.ctx, b, 100);
    EXPECT_EQ(At(b, 0, 0), (Rgb{255, 100, 0}));
    EXPECT_EQ(At(b, 4, 3), (Rgb{255, 100, 0}));  // last row and column too

    Bitmap g = Solid(3, 3, Rgb{200, 100, 0});
    AdjustSaturation(hc.ctx, g, -100);
    EXPECT_EQ(At(g, 2, 2), (Rgb{100, 100, 100}));

    Bitmap wide = Solid(2, 1, Rgb{110, 100, 90});
    AdjustSaturation(hc.ctx, wide, 1000);  // beyond the 16-bit path: (10 x 1000) div 100 = 100
    EXPECT_EQ(At(wide, 1, 0), (Rgb{210, 100, 0}));
}

TEST(AdjustSaturation, StopsBetweenRowsButNotInThePreview) {
    HeadlessContext hc;
    // The stop is raised at the second pump; row 1 is done and row 2 untouched, so the stop is
    // checked between rows.
    StopAtPump sink(hc.flags, 2);
    StyleContext ctx(hc.panel, hc.main, hc.flags, hc.assets, sink, hc.views);
    Bitmap b = Solid(3, 5, Rgb{200, 100, 0});
    AdjustSaturation(ctx, b, 100);
    EXPECT_EQ(At(b, 2, 1), (Rgb{255, 100, 0}));
    EXPECT_EQ(At(b, 0, 2), (Rgb{200, 100, 0}));

    // In the preview it pumps nothing and runs to the end.
    StopAtPump quiet(hc.flags, 1);
    StyleContext pctx(hc.panel, hc.main, hc.flags, hc.assets, quiet, hc.views);
    // A visible panel makes this the preview run; the stop flag is cleared because the first run
    // left it set.
    hc.panel.Visible = true;
    hc.flags.AbortRequested = false;
    Bitmap p = Solid(3, 5, Rgb{200, 100, 0});
    AdjustSaturation(pctx, p, 100);
    // With no pump, the stop at pump 1 never fires, and the last row is done too.
    EXPECT_EQ(quiet.pumps, 0);
    EXPECT_EQ(At(p, 0, 4), (Rgb{255, 100, 0}));
}

TEST(ComputeMeanColour, TruncatesTheMeanAndKeepsItForAnEmptyPicture) {
    HeadlessContext hc;
    Bitmap b(2, 1);
    setPixel24(b.scanLine(0), 0, Rgb{10, 0, 255});
    setPixel24(b.scanLine(0), 1, Rgb{11, 3, 254});
    // The means are truncated: red (10 + 11) / 2 = 10, green 3 / 2 = 1, blue (255 + 254) / 2 =
    // 254.
    ComputeMeanColour(hc.ctx, b);
    EXPECT_EQ(hc.main.MeanRed, 10);
    EXPECT_EQ(hc.main.MeanGreen, 1);
    EXPECT_EQ(hc.main.MeanBlue, 254);

    // An empty bitmap leaves the earlier means in place instead of zeroing them.
    ComputeMeanColour(hc.ctx, Bitmap());
    EXPECT_EQ(hc.main.MeanRed, 10);

    // Rows long enough to be added up 16 pixels at a time, with a tail: each channel keeps its own sum.
    Bitmap wide(37, 3);
    int64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) {
            // Each channel follows its own formula, so sums mixed between channels would show; 37
            // x 3 gives the 111 used as the divisor.
            const Rgb c{uint8_t(x * 7 % 256), uint8_t(250 - x), uint8_t((x * x + y) % 97)};
            setPixel24(wide.scanLine(y), x, c);
            sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
        }
    ComputeMeanColour(hc.ctx, wide);
    EXPECT_EQ(hc.main.MeanRed, sum[0] / 111);
    EXPECT_EQ(hc.main.MeanGreen, sum[1] / 111);
    EXPECT_EQ(hc.main.MeanBlue, sum[2] / 111);
}

TEST(BoostColoursHLS, RaisesSaturationAndLuminanceInPlace) {
    Bitmap b(3, 1);
    uint8_t* row = b.scanLine(0);
    setPixel24(row, 0, Rgb{255, 0, 0});      // S 240 -> 244, capped 240; L 120 -> 124
    setPixel24(row, 1, Rgb{128, 128, 128});  // grey L 120 -> 124 = 131.75, rounded
    setPixel24(row, 2, Rgb{5, 5, 5});        // L 10 or less: unchanged
    // Source and destination are the same bitmap, so the boost must work in place.
    BoostColoursHLS(b, b);
    // Red at S 240 and L 124 comes back as (255, 10, 9), its raised lightness showing in green and
    // blue.
    EXPECT_EQ(At(b, 0, 0), (Rgb{255, 10, 9}));
    EXPECT_EQ(At(b, 1, 0), (Rgb{132, 132, 132}));
    EXPECT_EQ(At(b, 2, 0), (Rgb{5, 5, 5}));
}

TEST(BoostColoursHLS, LowSaturationGrowsByItsOwnRule) {
    // Find a colour of saturation 11: it must leave with 14 (11 x 134 div 100).
    for (int r = 100; r < 256; ++r) {
        uint16_t h, l, s;
        ColorRGBToHLS(Rgb{uint8_t(r), 100, 100}, h, l, s);
        if (s != 11) continue;
        Bitmap src = Solid(1, 1, Rgb{uint8_t(r), 100, 100});
        Bitmap dst(1, 1);
        BoostColoursHLS(src, dst);
        // The expected lightness follows the boost's own integer rule, l x ((255 - l) div 28 +
        // 100) div 100.
        const uint16_t l2 = uint16_t(l * ((255 - l) / 28 + 100) / 100);
        EXPECT_EQ(At(dst, 0, 0), ColorHLSToRGB(h, l2, 14));
        // The source is a separate bitmap here and must come out unchanged.
        EXPECT_EQ(At(src, 0, 0), (Rgb{uint8_t(r), 100, 100}));
        return;
    }
    FAIL() << "no colour of saturation 11 found";
}

TEST(ApplyVibrance, WeightsMiddleSaturationsAndDampsGreens) {
    struct Case { Rgb in; int h, s, l; };
    // (191, 64, 64): H 0, S 120, L 120; (64, 191, 127): H 100. L 120 becomes 122 in both.
    const Case cases[] = {{{191, 64, 64}, 0, 180, 122}, {{64, 191, 127}, 100, 156, 122}};
    for (const Case& c : cases) {
        Bitmap b = Solid(2, 2, c.in);
        // At 50 the middle saturation 120 rises to 180 for red at hue 0, but only to 156 for green
        // at hue 100.
        ApplyVibrance(b, b, 50);
        EXPECT_EQ(At(b, 1, 1), Hls(c.h, c.s, c.l));
    }
    // Saturation 5 or less is kept; the lightness still lifts.
    int h, s, l;
    RGBToHLS(121, 120, 120, h, s, l);
    ASSERT_LE(s, 5);
    Bitmap b = Solid(1, 1, Rgb{121, 120, 120});
    ApplyVibrance(b, b, 50);
    // Vibrance lifts lightness by the same shape of rule as BoostColoursHLS, with a divisor of 50
    // instead of 28.
    EXPECT_EQ(At(b, 0, 0), Hls(h, s, l * ((255 - l) / 50 + 100) / 100));
}

TEST(ColourBoosts, RefuseADestinationSmallerThanTheSource) {
    // The destination is one column narrower than the source; both boosts must throw RangeError.
    Bitmap src(4, 4), dst(3, 4);
    EXPECT_THROW(BoostColoursHLS(src, dst), RangeError);
    EXPECT_THROW(ApplyVibrance(src, dst, 55), RangeError);
}
