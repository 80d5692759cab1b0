/*
 * Tests the toolkit's median filters, byte counting sort, histogram equalization and channel
 * histograms. Noise and Solid build inputs, and Same compares pictures byte by byte.
 * ReferenceMedianHist rebuilds the square histogram median from a padded canvas copy, so
 * MedianFilterHist can be checked against it across sizes, shapes and value spreads. Other tests
 * pin single windows, size clamping, in-place use, progress reporting and aborts. Aborts are
 * driven through a StyleContext whose ProgressSink sets AbortRequested on a chosen pump.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/canvas.h"
#include "toolkit/median.h"
#include "toolkit/numbers.h"

using namespace toolkit;

namespace {

Bitmap Solid(int w, int h, Rgb c) { return Bitmap(w, h, PixelFormat::pf24bit, c); }
Rgb At(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }
// Reads raw byte c of pixel x in a 24-bit row, so c is a byte position in memory, not a field of
// Rgb.
uint8_t Ch(const Bitmap& b, int x, int y, int c) { return b.scanLine(y)[3 * x + c]; }
void SetGrey(Bitmap& b, int x, int y, uint8_t v) { setPixel24(b.scanLine(y), x, Rgb{v, v, v}); }

// Linear congruential generator; each byte takes the top 8 bits of the state modulo spread, so
// spread 6 gives values 0 to 5 with many ties. Only the first 3 * w bytes of each row are filled,
// matching what Same compares.
Bitmap Noise(int w, int h, uint32_t seed, int spread = 256) {
    Bitmap b(w, h);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) {
            s = s * 1103515245u + 12345u;
            b.scanLine(y)[i] = uint8_t((s >> 24) % unsigned(spread));
        }
    return b;
}

// Only the first 3 * width bytes of each row are compared, so row padding or a fourth channel
// never makes two pictures differ.
bool Same(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < 3 * a.width(); ++i)
            if (a.scanLine(y)[i] != b.scanLine(y)[i]) return false;
    return true;
}

// A 3 x 3 picture holding 10, 20, ..., 90 in scrambled order.
Bitmap Tens() {
    // Read row by row, so the centre (1, 1) holds 70 and corner (0, 0) sees 50, 10, 30, 70.
    // Sorted, the values run 10 to 90 with 50 in the middle.
    const uint8_t v[9] = {50, 10, 90, 30, 70, 20, 80, 40, 60};
    Bitmap b(3, 3);
    for (int i = 0; i < 9; ++i) SetGrey(b, i % 3, i / 3, v[i]);
    return b;
}

// The square median as described: the padded copy drawn with the canvas, each window's values
// handed to HistogramMedian from their minimum.
Bitmap ReferenceMedianHist(const Bitmap& src, int size) {
    // Sizes are clamped to 2..11, which is why the tests expect size 1 to equal 2 and size 20 to
    // equal 11.
    const int a = std::clamp(size, 2, 11), w = src.width(), h = src.height();
    Bitmap pad(w + 2 * a, h + 2 * a);
    Canvas c(pad);
    // The later draws overwrite the earlier ones, leaving the source at offset (a, a). The strips
    // of width a above and to the left of it hold source pixels shifted by a.
    c.draw(0, 0, src);
    c.draw(0, a, src);
    c.draw(a, 0, src);
    c.draw(a, a, src);
    Bitmap q(w + 2 * a, h + 2 * a);
    // Holds one window, indexed a * col + row, so it is filled column by column.
    std::vector<uint16_t> vals(size_t(a * a));
    // Window (k, i) is stored at q(a/2 + k, a/2 + i), and out(x, y) is later read from q(a + x, a
    // + y). So the window starts a/2 pixels up and left of the pixel. For a = 3 it covers
    // x-1..x+1; for a = 2 it covers x-1..x.
    for (int i = 0; i <= h + a - 1; ++i)
        for (int k = 0; k <= w + a - 1; ++k)
            for (int ch = 0; ch < 3; ++ch) {
                int mn = 255;
                for (int col = 0; col < a; ++col)
                    for (int row = 0; row < a; ++row) {
                        const uint16_t v = Ch(pad, k + col, i + row, ch);
                        vals[size_t(a * col + row)] = v;
                        mn = std::min<int>(mn, v);
                    }
                // Passes the last index (a * a - 1) rather than the count, together with the
                // window's minimum as the value to start counting from.
                q.scanLine(a / 2 + i)[3 * (a / 2 + k) + ch] = uint8_t(HistogramMedian(vals.data(), a * a - 1, mn));
            }
    Bitmap out(w, h);
    Canvas(out).copyRect(Rect{0, 0, w, h}, q, Rect{a, a, w + a, h + a});
    return out;
}

}  // namespace

TEST(MedianFilterHist, MatchesTheHistogramRuleForEverySizeAndShape) {
    HeadlessContext hc;
    // The wide and tall shapes reach the 128- and 256-lane paths, a row that takes each of the widths in
    // turn (150 pixels: 256 + 128 + 64 lanes and 2 alone, or with 512-bit vectors a second block of 256
    // lanes over the last 194 and 62 of the first), and more than one block of rows. With 512-bit
    // vectors, rows of at least 256 lanes take their high nibbles from counts carried down a chunk of
    // rows for windows from 6 x 6 (85 pixels are 255 lanes): 86 x 40 has several chunks, 86 x 530 more
    // than one block of them.
    const int shapes[][2] = {{1, 1},  {2, 1},    {1, 2},  {3, 2},  {7, 5},   {13, 4}, {25, 17}, {40, 3},
                             {97, 3}, {150, 3}, {45, 140}, {85, 6}, {86, 40}, {86, 530}};
    for (int size = 2; size <= 11; ++size)
        for (const auto& s : shapes)
            for (int spread : {256, 6}) {  // spread 6: many equal values
                // The seed depends on size and width, so each combination gets its own noise.
                const Bitmap src = Noise(s[0], s[1], uint32_t(size * 100 + s[0]), spread);
                Bitmap dst(s[0], s[1]);
                MedianFilterHist(hc.ctx, src, dst, size, 1, 1);
                ASSERT_TRUE(Same(dst, ReferenceMedianHist(src, size)))
                    << "size " << size << " on " << s[0] << "x" << s[1] << " spread " << spread;
            }
    // The last call used size 11, leaving MedianRank at 60 and MedianCount at 120, the last index
    // of a 121-value window.
    EXPECT_EQ(MedianRank, (11 * 11 - 1) / 2);
    EXPECT_EQ(MedianCount, 11 * 11 - 1);
}

TEST(MedianFilterHist, PinnedWindowsAndSizeLimits) {
    HeadlessContext hc;
    Bitmap d(3, 3);
    MedianFilterHist(hc.ctx, Tens(), d, 3, 1, 1);
    // For size 3, MedianRank is (9 - 1) / 2 = 4. Counting up from the minimum, the count first
    // reaches 4 at 40.
    EXPECT_EQ(At(d, 1, 1), (Rgb{40, 40, 40}));  // the 4th smallest, not the middle one

    // Size 2: the minimum of the window reaching one pixel up and left.
    const Bitmap src = Noise(6, 5, 17);
    Bitmap m(6, 5);
    MedianFilterHist(hc.ctx, src, m, 2, 1, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Ch(m, 3, 2, c), std::min({Ch(src, 2, 1, c), Ch(src, 3, 1, c), Ch(src, 2, 2, c), Ch(src, 3, 2, c)}));

    Bitmap one(6, 5), two(6, 5), twenty(6, 5), eleven(6, 5);
    MedianFilterHist(hc.ctx, src, one, 1, 1, 1);
    MedianFilterHist(hc.ctx, src, two, 2, 1, 1);
    MedianFilterHist(hc.ctx, src, twenty, 20, 1, 1);
    MedianFilterHist(hc.ctx, src, eleven, 11, 1, 1);
    // Size 1 clamps up to 2 and size 20 down to 11.
    EXPECT_TRUE(Same(one, two));
    EXPECT_TRUE(Same(twenty, eleven));

    // Source and destination may be one bitmap.
    Bitmap inPlace(1, 1);
    // After assign, inPlace is filtered onto itself and must match filtering into a separate
    // bitmap.
    inPlace.assign(src);
    MedianFilterHist(hc.ctx, inPlace, inPlace, 3, 1, 1);
    Bitmap apart(6, 5);
    MedianFilterHist(hc.ctx, src, apart, 3, 1, 1);
    EXPECT_TRUE(Same(inPlace, apart));
}

TEST(MedianFilterHist, ReportsPastItsTotalAndStopsWithoutTouchingTheDestination) {
    HeadlessContext hc;
    hc.main.Busy = true;
    // H = a + 1: every step reports a total of 0.
    Bitmap d(5, 4);
    MedianFilterHist(hc.ctx, Noise(5, 4, 1), d, 3, 1, 2);
    MedianFilterHist(hc.ctx, Noise(5, 4, 1), d, 3, 2, 2);
    EXPECT_FALSE(hc.main.progress.ProgressBar1Visible);  // the last pass closed the display

    struct StopSink : ProgressSink {
        RunFlags* flags;
        int pumps = 0;
        void processMessages() override {
            // Raises the abort on the third pump. The destination must then still hold its solid
            // colour, so the result is only written after a complete run.
            if (++pumps == 3) flags->AbortRequested = true;
        }
    } sink;
    sink.flags = &hc.flags;
    StyleContext ctx(hc.panel, hc.main, hc.flags, hc.assets, sink, hc.views);
    Bitmap dst = Solid(8, 8, Rgb{1, 2, 3});
    MedianFilterHist(ctx, Noise(8, 8, 2), dst, 3, 1, 1);
    EXPECT_TRUE(Same(dst, Solid(8, 8, Rgb{1, 2, 3})));
}

TEST(HistogramMedian, CountsTheWindowAndRejectsValuesAboveAByte) {
    HeadlessContext hc;
    Bitmap d(3, 3);
    // Run first so that MedianRank becomes (4 - 1) / 2 = 1, which the HistogramMedian results
    // below rely on. Counting from 20, one value is reached at 20 itself.
    MedianFilterHist(hc.ctx, Tens(), d, 2, 1, 1);  // window of 4: rank 1
    const uint16_t four[4] = {40, 30, 20, 35};
    EXPECT_EQ(HistogramMedian(four, 3, 20), 20);
    const uint16_t bad[4] = {40, 256, 20, 35};
    EXPECT_THROW(HistogramMedian(bad, 3, 20), RangeError);
    EXPECT_EQ(HistogramMedian(four, 3, 41), 0);  // nothing from 41 up
    // A shorter array than the last window is read no further than its own last index.
    MedianFilterHist(hc.ctx, Tens(), d, 11, 1, 1);
    const uint16_t two[2] = {7, 9};
    EXPECT_EQ(HistogramMedian(two, 1, 0), 0);
}

TEST(MedianFilter, ClippedWindowsTakeTheMiddleOrTheUpperMiddlePair) {
    HeadlessContext hc;
    const Bitmap b = MedianFilter(hc.ctx, Tens(), 3);
    EXPECT_EQ(At(b, 1, 1), (Rgb{50, 50, 50}));
    // Corner (0, 0) sees 50, 10, 30, 70: sorted 10 30 50 70, (50 + 70) / 2.
    EXPECT_EQ(At(b, 0, 0), (Rgb{60, 60, 60}));

    Bitmap corner(2, 2);
    SetGrey(corner, 0, 0, 10);
    SetGrey(corner, 1, 0, 20);
    SetGrey(corner, 0, 1, 30);
    SetGrey(corner, 1, 1, 40);
    // All four pixels fall in the clipped window; sorted 10 20 30 40, so (30 + 40) / 2 = 35.
    EXPECT_EQ(At(MedianFilter(hc.ctx, corner, 3), 0, 0), (Rgb{35, 35, 35}));

    const Bitmap src = Noise(7, 6, 3);
    // An even size uses radius size / 2, so size 2 gives the same 3 x 3 window as size 3. Size 1
    // gives radius 0, and a negative size also returns the source unchanged.
    EXPECT_TRUE(Same(MedianFilter(hc.ctx, src, 2), MedianFilter(hc.ctx, src, 3)));
    EXPECT_TRUE(Same(MedianFilter(hc.ctx, src, 1), src));
    EXPECT_TRUE(Same(MedianFilter(hc.ctx, src, -4), src));
    EXPECT_FALSE(Same(MedianFilter(hc.ctx, src, 3), src));
}

TEST(MedianFilter, MatchesTheSortedWindowRuleOnEverySize) {
    HeadlessContext hc;
    const int shapes[][2] = {{3, 3}, {5, 9}, {30, 7}, {41, 14}, {12, 40}};
    for (int size = 2; size <= 13; ++size)
        for (const auto& s : shapes)
            for (int spread : {256, 5}) {
                const Bitmap src = Noise(s[0], s[1], uint32_t(size + s[1]), spread);
                const Bitmap got = MedianFilter(hc.ctx, src, size);
                const int r = size / 2;
                for (int x = 0; x < s[0]; ++x)
                    for (int y = 0; y < s[1]; ++y)
                        for (int c = 0; c < 3; ++c) {
                            tAOB v;
                            for (int dx = -r; dx <= r; ++dx)
                                for (int dy = -r; dy <= r; ++dy)
                                    if (x + dx >= 0 && x + dx < s[0] && y + dy >= 0 && y + dy < s[1])
                                        v.push_back(Ch(src, x + dx, y + dy, c));
                            CountingSortBytes(v, true);
                            const size_t k = v.size();
                            // With an even count, this takes indices k/2 and k/2 + 1, the upper
                            // middle pair, and averages them with truncating integer division.
                            const int want = k % 2 ? v[k / 2] : (v[k / 2] + v[k / 2 + 1]) / 2;
                            ASSERT_EQ(Ch(got, x, y, c), want) << "size " << size << " at " << x << "," << y;
                        }
            }
}

TEST(MedianFilter, OnePixelThinPicturesUseOnlyTheirOwnValues) {
    HeadlessContext hc;
    Bitmap col(1, 3);
    SetGrey(col, 0, 0, 10);
    SetGrey(col, 0, 1, 101);
    SetGrey(col, 0, 2, 200);
    const Bitmap m = MedianFilter(hc.ctx, col, 3);
    EXPECT_EQ(At(m, 0, 0), (Rgb{55, 55, 55}));    // two values: their mean
    EXPECT_EQ(At(m, 0, 1), (Rgb{101, 101, 101}));
    EXPECT_EQ(At(m, 0, 2), (Rgb{150, 150, 150}));
    Bitmap row(2, 1);
    SetGrey(row, 0, 0, 4);
    SetGrey(row, 1, 0, 9);
    // Both pixels fall inside the window: (4 + 9) / 2 truncates 6.5 to 6. The lower end of the
    // column gives (101 + 200) / 2 = 150 the same way.
    EXPECT_EQ(At(MedianFilter(hc.ctx, row, 5), 1, 0), (Rgb{6, 6, 6}));
    const Bitmap dot = Solid(1, 1, Rgb{1, 2, 3});
    EXPECT_TRUE(Same(MedianFilter(hc.ctx, dot, 9), dot));
}

TEST(MedianFilter, StopReturnsTheColumnsDoneSoFar) {
    HeadlessContext hc;
    struct StopSink : ProgressSink {
        RunFlags* flags;
        int pumps = 0;
        void processMessages() override {
            // The abort comes on the second pump. Column 0 holds its filtered value (equal to the
            // solid source), while column 1 is left kWhite.
            if (++pumps == 2) flags->AbortRequested = true;
        }
    } sink;
    sink.flags = &hc.flags;
    StyleContext ctx(hc.panel, hc.main, hc.flags, hc.assets, sink, hc.views);
    const Bitmap src = Solid(4, 3, Rgb{9, 8, 7});
    const Bitmap r = MedianFilter(ctx, src, 3);
    EXPECT_EQ(At(r, 0, 2), (Rgb{9, 8, 7}));
    EXPECT_EQ(At(r, 1, 0), kWhite);
}

TEST(CountingSortBytes, SortsBothWays) {
    // Includes a duplicate and both ends of the byte range.
    tAOB v = {5, 255, 0, 5, 17};
    CountingSortBytes(v, true);
    EXPECT_EQ(v, (tAOB{0, 5, 5, 17, 255}));
    CountingSortBytes(v, false);
    EXPECT_EQ(v, (tAOB{255, 17, 5, 5, 0}));
}

TEST(EqualizeHistogram, FormsTheQuotientFirst) {
    struct Case { int w, h; uint8_t out; };
    // 255 / 64 x 64 = 255 exactly, 255 / 100 x 100 = 254.99999999999997.
    for (const Case& c : {Case{8, 8, 255}, Case{10, 10, 254}}) {
        // Every pixel shares one value, so its cumulative count equals the pixel total. The output
        // is 255 / total * count, with the quotient formed first and then truncated.
        Bitmap b = Solid(c.w, c.h, Rgb{77, 77, 77});
        EqualizeHistogram(b, 1.0f);
        EXPECT_EQ(At(b, c.w - 1, c.h - 1), (Rgb{c.out, c.out, c.out}));
    }
    Bitmap two(2, 1);
    setPixel24(two.scanLine(0), 0, Rgb{10, 0, 0});
    setPixel24(two.scanLine(0), 1, Rgb{200, 0, 0});
    EqualizeHistogram(two, 1.0f);
    // Each red value has count 1 out of 2: 255 / 2 * 1 = 127.5 truncates to 127, and 255 / 2 * 2 =
    // 255.
    EXPECT_EQ(Ch(two, 0, 0, 2), 127);
    EXPECT_EQ(Ch(two, 1, 0, 2), 255);

    // A gentle exponent flattens the counts: 3 pixels of 10 and 1 of 200 weigh 3^0.2 against 1.
    Bitmap four = Solid(4, 1, Rgb{10, 10, 10});
    setPixel24(four.scanLine(0), 0, Rgb{0, 0, 0});
    // A 32-bit input; the ASSERT below shows it comes back as 24-bit.
    four.setPixelFormat(PixelFormat::pf32bit);
    EqualizeHistogram(four, 0.2f);
    ASSERT_EQ(four.pixelFormat(), PixelFormat::pf24bit);
    // The value 0 has count 1, which stays 1 under the exponent. The value 10 has count 3, which
    // becomes 3^0.2. These sums are formed in single precision, as in the filter.
    const float w3 = float(std::pow(3.0, double(0.2f)));
    const float total = float(1.0 + double(w3));
    EXPECT_EQ(Ch(four, 0, 0, 0), uint8_t(255.0 / double(total)));
    EXPECT_EQ(Ch(four, 3, 0, 0), uint8_t(255.0 / double(total) * double(total)));
}

TEST(Histograms, CountAndAccumulateInSinglePrecision) {
    Bitmap b(3, 1);
    setPixel24(b.scanLine(0), 0, Rgb{1, 2, 3});
    setPixel24(b.scanLine(0), 1, Rgb{1, 5, 3});
    setPixel24(b.scanLine(0), 2, Rgb{9, 2, 3});
    Histogram256 r, g, bl;
    // Prefilled with 7; the zero expected at r[0] shows that ChannelHistograms clears each
    // histogram before counting.
    r.fill(7);
    ChannelHistograms(b, r, g, bl);
    EXPECT_EQ(r[1], 2u);
    EXPECT_EQ(r[9], 1u);
    EXPECT_EQ(r[0], 0u);
    EXPECT_EQ(g[5], 1u);
    EXPECT_EQ(bl[3], 3u);

    std::array<float, 256> in{};
    in[0] = 16777216.0f;  // 2^24: adding 1 in single precision is lost
    in[1] = 1.0f;
    in[2] = 2.0f;
    const auto out = CumulativeHistogram(in);
    EXPECT_EQ(out[1], 16777216.0f);
    // 2^24 + 1 rounds back to 2^24, but adding the further 2 lands on 2^24 + 2, which is
    // representable. Later empty bins leave the sum unchanged up to 255.
    EXPECT_EQ(out[2], 16777218.0f);
    EXPECT_EQ(out[255], 16777218.0f);

    // Dirties the global so the check proves that InitEmptyHistogram zeroes it.
    EmptyHistogram[3] = 9;
    InitEmptyHistogram();
    EXPECT_EQ(EmptyHistogram[3], 0u);
}
