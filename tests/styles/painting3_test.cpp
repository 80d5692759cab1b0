// Painting 2 (brush strokes along the orientation field), Painting 3 (colour-gated block smoothing),
// Painting 9 (watercolour blots), Painting 10 (relief brush) and Painting 11 (atlas brushes), and the
// rows the dispatcher, the preview and the retouch brush reach them through.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <cmath>
#include <cstring>
#include <optional>

#include "styles/painting/bilateral.h"
#include "styles/painting/brush3d.h"
#include "styles/painting/painting11.h"
#include "styles/painting/painting2.h"
#include "styles/painting/painting9.h"
#include "styles/registry.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"

using namespace styles;
using namespace toolkit;

namespace {

Rgb at(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }

bool sameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * a.bytesPerPixel()) != 0) return false;
    return true;
}

bool allAre(const Bitmap& b, Rgb c) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (!(at(b, x, y) == c)) return false;
    return true;
}

// A gradient with hard-edged blocks: edges for the strokes to follow and flat parts between.
Bitmap makePicture(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c{uint8_t(40 + 180 * x / w), uint8_t(60 + 150 * y / h), uint8_t(200 - 120 * x / w)};
            if ((x / 13 + y / 11) % 3 == 0) c = Rgb{uint8_t(c.r / 3), uint8_t(c.g / 2), 20};
            setPixel24(b.scanLine(y), x, c);
        }
    return b;
}

Bitmap flat(int w, int h, Rgb c) { return Bitmap(w, h, PixelFormat::pf24bit, c); }

// A black brush whose shape is an alpha disc.
Bitmap discBrush(int w, int h, uint8_t alpha) {
    Bitmap b(w, h, PixelFormat::pf32bit, kBlack);
    for (int y = 0; y < h; ++y) {
        uint8_t* r = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
            r[4 * x + 3] = dx * dx + dy * dy <= 0.25 ? alpha : 0;
        }
    }
    return b;
}

// An atlas of 256 x 256 tiles, 8 to a row, each tile's blue byte its tile number, fully opaque.
Bitmap numberedAtlas(int w, int h) {
    Bitmap b(w, h, PixelFormat::pf32bit, kBlack);
    for (int y = 0; y < h; ++y) {
        uint8_t* r = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            r[4 * x] = uint8_t((y / 256) * 8 + x / 256);
            r[4 * x + 1] = 90;
            r[4 * x + 2] = 160;
            r[4 * x + 3] = 255;
        }
    }
    return b;
}

void setStyle(HeadlessContext& h, int style) {
    const StyleRow* row = FindStyle(style);
    h.panel.StyleIndex = style;
    for (int k = 0; k < 5; ++k) h.panel.sliders[size_t(k)].position = row->defaults[size_t(k)];
    if (style == 6) h.panel.sliders[TrackBar2].min = 1, h.panel.sliders[TrackBar2].max = 10;
}

void addBrushes(HeadlessContext& h) {
    h.assets.add(QStringLiteral("PaintBrushSim"), discBrush(16, 16, 200));
    h.assets.add(QStringLiteral("PaintBrushSim2"), discBrush(11, 11, 200));
    h.assets.add(QStringLiteral("PaintBrushSim3"), discBrush(8, 8, 200));
    h.assets.add(QStringLiteral("PaintBrush3D"), discBrush(19, 19, 255));
    h.assets.add(QStringLiteral("Default_Brushes"), numberedAtlas(2048, 1536));
    h.assets.add(QStringLiteral("Crosshatch_brushes"), numberedAtlas(2048, 1024));
    h.assets.add(QStringLiteral("Pastel_Brushes"), numberedAtlas(2048, 512));
}

// A sink that raises the stop request at the n-th pump.
struct StopAfter : ProgressSink {
    RunFlags* flags = nullptr;
    int left = 0;
    void processMessages() override {
        if (flags && --left == 0) flags->AbortRequested = true;
    }
};

struct CursorViews : Views {
    std::vector<CursorShape> shapes;
    void setCursor(CursorShape s) override { shapes.push_back(s); }
};

struct CountingHost : RunHost {
    int finalized = 0;
    void finalize() override { ++finalized; }
};

// Fixes style 30's seed for the test it is declared in.
struct FixedSeed {
    explicit FixedSeed(uint32_t s) { SetPainting11Seed(s); }
    ~FixedSeed() { SetPainting11Seed(std::nullopt); }
};

}  // namespace

// ---- The rows ----

TEST(Painting3Rows, FullRunsLeaveASourceSizedResultFinalizedOnceAndNotBusy) {
    FixedSeed seed(5);
    for (int style : {5, 6, 27, 28, 30}) {
        SCOPED_TRACE(style);
        const StyleRow* row = FindStyle(style);
        ASSERT_NE(row->fullRun, nullptr);
        ASSERT_NE(row->preview, nullptr);
        ASSERT_NE(row->retouch, nullptr);
        HeadlessContext h;
        setStyle(h, style);
        addBrushes(h);
        h.main.Image1 = makePicture(48, 40);
        h.main.Image2 = makePicture(70, 60);  // a framed result from an earlier run
        h.main.EraseBackground = true;        // "Draw!" with the keep-background box unticked
        CountingHost host;
        row->fullRun(h.ctx, host);
        EXPECT_EQ(h.main.Image2.width(), 48);
        EXPECT_EQ(h.main.Image2.height(), 40);
        EXPECT_EQ(host.finalized, 1);
        EXPECT_FALSE(h.main.Busy);
        EXPECT_FALSE(sameBytes(h.main.Image2, h.main.Image1));
    }
}

TEST(Painting3Rows, RetouchVariantsPaintThePatchSize) {
    FixedSeed seed(5);
    for (int style : {5, 6, 27, 28, 30}) {
        SCOPED_TRACE(style);
        HeadlessContext h;
        setStyle(h, style);
        addBrushes(h);
        h.main.Busy = true;
        h.main.ManualBrushActive = true;
        Bitmap patch = makePicture(30, 26), target;
        FindStyle(style)->retouch(h.ctx, patch, target);
        EXPECT_EQ(target.width(), 30);
        EXPECT_EQ(target.height(), 26);
        EXPECT_FALSE(sameBytes(target, makePicture(30, 26)));
    }
}

// ---- Painting 2 ----

TEST(Painting2, EveryByteDifferenceLoopSumsLikeTheByteByByteOne) {
    // Lengths around the 8-, 32- and 64-byte steps and their tails, at every offset into the buffers and
    // with differences of both signs up to 255: every loop the processor has gives the plain sum.
    std::vector<uint8_t> a(400), b(400);
    uint32_t seed = 7;
    for (size_t i = 0; i < a.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        a[i] = uint8_t(seed >> 24);
        b[i] = uint8_t(seed >> 16);
    }
    a[5] = 255, b[5] = 0, a[6] = 0, b[6] = 255;
    for (int kind = 1; kind <= 2; ++kind) {
        if (!detail::ByteErrorAvailable(kind)) continue;
        for (int offset : {0, 1, 5, 31})
            for (int n = 0; n <= 300; ++n) {
                int expected = 0;
                for (int i = 0; i < n; ++i) expected += std::abs(int(a[size_t(offset + i)]) - int(b[size_t(offset + i)]));
                ASSERT_EQ(detail::ByteError(0, a.data() + offset, b.data() + offset, n), expected) << n;
                ASSERT_EQ(detail::ByteError(kind, a.data() + offset, b.data() + offset, n), expected)
                    << "kind " << kind << ", " << n << " bytes at " << offset;
            }
    }
}

TEST(Painting2, EveryTintDrawLoopFollowsTheDrawsOfRandom) {
    // A stroke's tint, written out with the process-wide generator: per brush pixel, row by row,
    // Random(bx + by); Random(low) when that is a multiple of 3 (jitter minus it, otherwise +high); with
    // the far draw Random(farN) after them. Every loop must leave the generator where these draws do,
    // mark the same pixels and give the same codes. Boxes: whole brushes, clipped ones, runs of 16 and
    // 48 pixels and their tails, single pixels and empty ones, from many seeds.
    struct Box {
        int bx0, bx1, by0, by1;
    };
    const Box boxes[] = {{0, 54, 0, 56}, {0, 38, 0, 39}, {0, 80, 0, 80}, {17, 54, 0, 56}, {0, 20, 33, 56},
                         {0, 16, 0, 1},  {0, 15, 0, 1},  {0, 17, 0, 3}, {5, 6, 7, 8},    {3, 3, 0, 9},
                         {0, 9, 4, 4},   {100, 140, 90, 101}, {0, 48, 0, 1}, {0, 47, 0, 1}, {0, 49, 0, 2}};
    for (const bool far : {false, true}) {
        const uint32_t low = far ? 20 : 10, farN = far ? 150 : 0;
        const int high = far ? 25 : 15;
        for (const Box& b : boxes)
            for (uint32_t seed : {0u, 1u, 1969u, 0x80000000u, 0xFFFFFFFFu, 123456789u, 987654321u}) {
                const int mode = seed % 2 ? -50 : 100, flat = 80 + int(seed % 52);
                const size_t n = size_t(b.bx1 - b.bx0) * size_t(std::max(0, b.by1 - b.by0));
                std::vector<uint8_t> extra, code;
                SetRandSeed(seed);
                for (int by = b.by0; by < b.by1; ++by)
                    for (int bx = b.bx0; bx < b.bx1; ++bx) {
                        const bool third = Random(uint32_t(bx + by)) % 3 == 0;
                        const int jitter = third ? -int(Random(low)) : high;
                        const bool centre = !far || int(Random(farN)) + mode < flat;
                        extra.push_back(uint8_t(third));
                        code.push_back(uint8_t((jitter > 0 ? 0x7F : -jitter) | (centre ? 0x80 : 0)));
                    }
                const uint32_t after = RandSeed;
                for (int kind = 0; kind <= 2; ++kind) {
                    const std::string what = "kind " + std::to_string(kind) + (far ? " far" : "") + ", box " +
                                             std::to_string(b.bx0) + ".." + std::to_string(b.bx1) + " x " +
                                             std::to_string(b.by0) + ".." + std::to_string(b.by1) + ", seed " +
                                             std::to_string(seed);
                    if (detail::SkipTintDrawsAvailable(kind)) {
                        std::vector<uint8_t> marked(n + 1, 0xEE);
                        EXPECT_EQ(detail::SkipTintDraws(kind, far, seed, b.bx0, b.bx1, b.by0, b.by1, marked.data()),
                                  after)
                            << what;
                        EXPECT_EQ(marked[n], 0xEE) << what;  // nothing past the box
                        marked.resize(n);
                        EXPECT_EQ(marked, extra) << what;
                    }
                    if (detail::TintCodesAvailable(kind)) {
                        std::vector<uint8_t> made(n + 1, 0xEE);
                        detail::TintCodes(kind, far, seed, extra.data(), int(n), low, high, farN, mode, flat,
                                          made.data());
                        EXPECT_EQ(made[n], 0xEE) << what;
                        made.resize(n);
                        EXPECT_EQ(made, code) << what;
                    }
                }
            }
    }
}

TEST(Painting2, EveryTintRowLoopColoursLikeTheRule) {
    // Rows of every length up to 40 (16-pixel steps and their tails): codes of every kind (+high, minus
    // 0..126, with and without the centre), source bytes at both ends so the clamps are reached, and
    // several highs; without a source every code takes the centre. Nothing past the row is written.
    std::vector<uint8_t> source(120), codes(40);
    uint32_t seed = 5;
    for (size_t i = 0; i < source.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        source[i] = uint8_t(seed >> 24);
        if (i % 7 == 0) source[i] = i % 2 ? 255 : 0;
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        codes[i] = uint8_t(seed >> 24);
    }
    codes[0] = 0x7F, codes[1] = 0xFF, codes[2] = 0x00, codes[3] = 0x80, codes[4] = 0x7E, codes[5] = 0xFE;
    const uint8_t centre[3] = {3, 250, 128};
    for (int kind = 0; kind <= 2; ++kind) {
        if (!detail::TintRowAvailable(kind)) continue;
        for (const bool withSource : {true, false})
            for (int high : {0, 15, 25, 200, 300})
                for (int n = 0; n <= 40; ++n) {
                    std::vector<uint8_t> code = codes;
                    if (!withSource)
                        for (uint8_t& c : code) c |= 0x80;
                    std::vector<uint8_t> out(121, 0xEE);
                    detail::TintRow(kind, out.data(), withSource ? source.data() : nullptr, code.data(), n, centre,
                                    high);
                    for (int b = 0; b < 121; ++b) {
                        int expected = 0xEE;
                        if (b < 3 * n) {
                            const int c = code[size_t(b / 3)];
                            const int jitter = (c & 0x7F) == 0x7F ? high : -(c & 0x7F);
                            const int from = c & 0x80 ? centre[b % 3] : source[size_t(b)];
                            expected = std::clamp(from + jitter, 0, 255);
                        }
                        ASSERT_EQ(out[size_t(b)], expected) << "kind " << kind << ", high " << high << ", n " << n
                                                            << ", byte " << b << (withSource ? "" : ", centre only");
                    }
                }
    }
}

TEST(Painting2, EveryStampRowLoopMixesLikeTheRule) {
    // Every byte of every length up to 100 (the 32-byte steps and their tails), at several opacities,
    // against the rule with its divisions written out: m = (C (255 - A) + T A) div 255, then
    // (C (255 - o) + m o) div 255.
    std::vector<uint8_t> canvas(100), alpha(100), tint(100);
    uint32_t seed = 11;
    for (size_t i = 0; i < canvas.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        canvas[i] = uint8_t(seed >> 24), alpha[i] = uint8_t(seed >> 16), tint[i] = uint8_t(seed >> 8);
    }
    alpha[3] = 0, alpha[4] = 255, canvas[4] = 0, tint[4] = 255;
    for (int kind = 0; kind <= 2; ++kind) {
        if (!detail::StampRowAvailable(kind)) continue;
        for (uint32_t o : {0u, 1u, 128u, 254u, 255u})
            for (int n = 0; n <= 100; ++n) {
                std::vector<uint8_t> row = canvas;
                detail::StampRow(kind, row.data(), alpha.data(), tint.data(), n, o);
                for (int i = 0; i < 100; ++i) {
                    const int C = canvas[size_t(i)], A = alpha[size_t(i)];
                    const int m = (C * (255 - A) + tint[size_t(i)] * A) / 255;
                    const int expected = i < n ? (C * (255 - int(o)) + m * int(o)) / 255 : C;
                    ASSERT_EQ(row[size_t(i)], expected) << "kind " << kind << ", o " << o << ", n " << n << ", byte " << i;
                }
            }
        // Every canvas and alpha byte together, for the ends and the middle of tint and opacity: the
        // divisions are exact for every numerator the rule can make.
        std::vector<uint8_t> everyC(65536), everyA(65536), flatT(65536);
        for (int i = 0; i < 65536; ++i) everyC[size_t(i)] = uint8_t(i), everyA[size_t(i)] = uint8_t(i >> 8);
        for (int T : {0, 1, 128, 254, 255})
            for (uint32_t o : {1u, 127u, 254u, 255u}) {
                std::fill(flatT.begin(), flatT.end(), uint8_t(T));
                std::vector<uint8_t> row = everyC;
                detail::StampRow(kind, row.data(), everyA.data(), flatT.data(), int(row.size()), o);
                for (int i = 0; i < 65536; ++i) {
                    const int C = everyC[size_t(i)], A = everyA[size_t(i)];
                    const int m = (C * (255 - A) + T * A) / 255;
                    ASSERT_EQ(row[size_t(i)], (C * (255 - int(o)) + m * int(o)) / 255)
                        << "kind " << kind << ", T " << T << ", o " << o << ", C " << C << ", A " << A;
                }
            }
    }
}

TEST(Painting2, TheUnderpaintingIsStretchedAsACanvasStretchesIt) {
    // Odd sizes round the nearest pixel down on both axes; a width or height of 1 leaves no half.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{37, 23}, {160, 121}, {5, 3}, {3, 7}, {1, 1}, {2, 1}}) {
        Bitmap source;
        if (w / 2 > 0 && h / 2 > 0) source = graphic_test::photoLike(w / 2, h / 2);
        Bitmap expected(w, h, PixelFormat::pf24bit, Rgb{1, 2, 3}), got(w, h, PixelFormat::pf24bit, Rgb{1, 2, 3});
        Canvas(expected).stretchDraw(Rect{0, 0, w, h}, source);
        detail::StretchHalf(source, got);
        EXPECT_EQ(graphic_test::digest(got), graphic_test::digest(expected)) << w << " x " << h;
    }
}

TEST(Painting2, OrientationFieldOfAStepAndOfThinPictures) {
    // Left three columns 0, right three 100 in every channel.
    Bitmap step(6, 5, PixelFormat::pf24bit, kBlack);
    for (int y = 0; y < 5; ++y)
        for (int x = 3; x < 6; ++x) setPixel24(step.scanLine(y), x, Rgb{100, 100, 100});
    SetRandSeed(1);
    const auto field = detail::OrientationField(step);
    for (int x : {2, 3}) {
        const detail::OrientationEntry& e = field[size_t(2 * 6 + x)];
        EXPECT_EQ(e.Magnitude, 50) << x;
        EXPECT_NEAR(e.Angle, 4.7123, 1e-4) << x;
    }
    // Flat interior pixels draw a direction of 0..0.627 radians; the border stays 0.
    const detail::OrientationEntry& flatPixel = field[size_t(2 * 6 + 1)];
    EXPECT_EQ(flatPixel.Magnitude, 0);
    EXPECT_GE(flatPixel.Angle, 0.0f);
    EXPECT_LE(flatPixel.Angle, 0.6271f);
    EXPECT_EQ(field[0].Angle, 0.0f);

    for (auto [w, h] : {std::pair{2, 9}, std::pair{9, 2}, std::pair{1, 1}}) {
        const uint32_t before = RandSeed;
        for (const auto& e : detail::OrientationField(makePicture(w, h))) {
            EXPECT_EQ(e.Magnitude, 0);
            EXPECT_EQ(e.Angle, 0.0f);
        }
        EXPECT_EQ(RandSeed, before) << w << "x" << h;
    }
}

TEST(Painting2, SeededRunRepeatsItselfAndAStopInTheUnderpaintingLeavesWhite) {
    HeadlessContext h;
    addBrushes(h);
    const Bitmap src = makePicture(60, 50);
    Bitmap first, second;
    PaintPainting2(h.ctx, src, first, 135, 255, 25, 135, 135);
    PaintPainting2(h.ctx, src, second, 135, 255, 25, 135, 135);
    EXPECT_TRUE(sameBytes(first, second));
    EXPECT_FALSE(allAre(first, kWhite));

    StopAfter stop;
    stop.flags = &h.flags;
    stop.left = 1;  // the first pump, before the first cell of the underpainting
    StyleContext ctx(h.panel, h.main, h.flags, h.assets, stop, h.views);
    Bitmap stopped;
    PaintPainting2(ctx, src, stopped, 135, 255, 25, 135, 135);
    EXPECT_EQ(stopped.width(), 60);
    EXPECT_TRUE(allAre(stopped, kWhite));
}

TEST(Painting2, TheSecondPassThrowsItsTriesCycleByCycle) {
    // In the preview, 400 x 200 with P2 = 255: count = (255 div 25 + 1) x 80000 div 40000 = 22, so cycles
    // 0..400 make tries 0..22 and pump once (every 25 tries); cycle 400 sets the multiplier 8 at its
    // first try, after its count, so cycles 401..500 make eight times as many (0..176: 8 pumps). Cycles
    // 0..4 and every fifth one pump after their first try, those of every tenth also twice in the
    // preview display. With the blank preview's pump and the 3 x 6 cells of the underpainting:
    // 1 + 18 + 401 + 100 x 8 + 105 + 51 x 2 pumps. P2 = 240 gives (9 + 1) x 2 = 20 and 160: 7 pumps.
    struct Case { int p2, latePumps; };
    for (const Case c : {Case{255, 8}, Case{240, 7}}) {
        HeadlessContext h;
        addBrushes(h);
        h.panel.Visible = true;
        struct CountingSink : ProgressSink {
            int pumps = 0;
            void processMessages() override { ++pumps; }
        } sink;
        StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
        const Bitmap src = makePicture(400, 200);
        Bitmap dst;
        PaintPainting2(ctx, src, dst, 135, c.p2, 25, 135, 135);
        EXPECT_EQ(sink.pumps, 1 + 18 + 401 + 100 * c.latePumps + 105 + 51 * 2) << "P2 " << c.p2;
    }
}

TEST(Painting2, FromCycle15OnAStrokeIsKeptOnlyWhereItBringsTheCanvasCloser) {
    // The underpainting's brush and the first 50 cycles' (PaintBrushSim) carry no paint, so the canvas
    // is still the white it started as when the second brush takes over at cycle 50, long after trial
    // mode began at cycle 15. On a white source every box then has an error of 0 before its stroke, and
    // 0 > after x ratio never holds: no stroke is kept and the painting stays white, though each stroke
    // darkens its work copy by its jitter (255 - Random(20) for a third of the pixels). On a black
    // source the same strokes bring the canvas closer and are kept.
    for (Rgb colour : {kWhite, kBlack}) {
        HeadlessContext h;
        addBrushes(h);
        h.assets.add(QStringLiteral("PaintBrushSim"), discBrush(16, 16, 0));
        h.assets.add(QStringLiteral("PaintBrushSim2"), discBrush(11, 11, 255));
        h.assets.add(QStringLiteral("PaintBrushSim3"), discBrush(8, 8, 255));
        Bitmap dst;
        PaintPainting2(h.ctx, flat(60, 50, colour), dst, 135, 255, 25, 128, 255);
        EXPECT_EQ(allAre(dst, kWhite), colour == kWhite);
    }
}

TEST(Painting2, StrokesLaidSideBySideGiveTheBytesOfOneByOneAlsoWhenStopped) {
    // On a picture much larger than the strokes most of them lie apart, many reach past the border (and
    // so keep brush colours of the stroke before) and the tried ones read their box's last column and
    // row from the work copy: strokes that wait for the wrong ones, in either thread count, show here.
    // The digests were taken from the one-stroke-after-another loop.
    const Bitmap src = makePicture(420, 300);
    for (int threads : {1, 8}) {
        SetThreadCount(threads);
        HeadlessContext h;
        addBrushes(h);
        Bitmap dst;
        PaintPainting2(h.ctx, src, dst, 20, 200, 25, 135, 200);
        SetThreadCount(0);
        EXPECT_EQ(graphic_test::digest(dst), 0xde852f49d01f0215ull) << threads << " threads";

        // A stop in the second pass (the 400th pump) keeps every stroke planned before it, laid.
        SetThreadCount(threads);
        HeadlessContext stoppedRun;
        addBrushes(stoppedRun);
        StopAfter stop;
        stop.flags = &stoppedRun.flags;
        stop.left = 400;
        StyleContext ctx(stoppedRun.panel, stoppedRun.main, stoppedRun.flags, stoppedRun.assets, stop, stoppedRun.views);
        Bitmap part;
        PaintPainting2(ctx, src, part, 20, 200, 25, 135, 200);
        SetThreadCount(0);
        EXPECT_EQ(graphic_test::digest(part), 0x5f285b4b96559237ull) << threads << " threads, stopped";
    }
}

// ---- Painting 3 ----

TEST(Painting3, SweepsJoinCloseColoursOnAlternatingGrids) {
    struct Case {
        const char* what;
        int sweep;
        Rgb corner, q1;       // the block's corner and its right neighbour
        int threshold;
        Rgb expectCorner, expectQ1;
    };
    // Threshold T = TrackBar1 + (R + G + B) div 30 - 25; grey 100 gives T = TrackBar1 - 15.
    const Case cases[] = {
        // 100, 101, 100, 100 in red: sum 401 of 4 is 100 remainder 1, not above 2: 100; green alike.
        {"joins and rounds down", 0, {100, 100, 100}, {101, 101, 101}, 40, {100, 100, 100}, {100, 100, 100}},
        // 100 + 103 + 100 + 100 = 403: remainder 3 is above 4 div 2, rounded up.
        {"joins and rounds up", 0, {100, 100, 100}, {103, 103, 103}, 40, {101, 101, 101}, {101, 101, 101}},
        // red counts double: 13 in red is 26, not below T = 25; 13 in green joins.
        {"red difference kept apart", 0, {100, 100, 100}, {113, 100, 100}, 40, {100, 100, 100}, {113, 100, 100}},
        {"green difference joined", 0, {100, 100, 100}, {100, 113, 100}, 40, {100, 103, 100}, {100, 103, 100}},
        // a black corner has T = TrackBar1 - 25: with 25 nothing ever joins.
        {"black corner never joins", 0, {0, 0, 0}, {0, 0, 0}, 25, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int sweep : {0, 1}) {
            Bitmap b = flat(4, 4, Rgb{100, 100, 100});
            const int o = sweep % 2;  // the block's corner sits at (o, o)
            setPixel24(b.scanLine(o), o, c.corner);
            setPixel24(b.scanLine(o), o + 1, c.q1);
            if (c.corner == kBlack) setPixel24(b.scanLine(o + 1), o, kBlack), setPixel24(b.scanLine(o + 1), o + 1, kBlack);
            detail::BilateralSweep(b, sweep, c.threshold);
            EXPECT_EQ(at(b, o, o), c.expectCorner) << sweep;
            EXPECT_EQ(at(b, o + 1, o), c.expectQ1) << sweep;
            // A 4 x 4 picture holds one block per sweep: (3, 3) lies outside the even grid's block,
            // (0, 0) outside the odd grid's.
            EXPECT_EQ(at(b, 3 * (1 - o), 3 * (1 - o)), (Rgb{100, 100, 100})) << sweep;
        }
    }
    Bitmap small = makePicture(3, 7);
    detail::BilateralSweep(small, 0, 255);
    EXPECT_TRUE(sameBytes(small, makePicture(3, 7)));
}

// Sweeps run together by bands of rows give the bytes of the sweeps one after another, at every
// height (band boundaries, odd rows left out of a grid), group length and start parity.
TEST(Painting3, SweepsInOneGoMatchSweepsOneByOne) {
    auto noisy = [](int w, int h) {
        Bitmap b = makePicture(w, h);
        uint32_t v = 12345;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 3 * w; ++i) {
                v = v * 1103515245u + 12345u;
                uint8_t& c = b.scanLine(y)[i];
                c = uint8_t(std::min(255, c + int(v >> 27)));
            }
        return b;
    };
    for (const int h : {4, 7, 97, 190, 193, 301})
        for (const auto& [first, count] : {std::pair{0, 1}, {1, 5}, {0, 16}, {1, 17}, {0, 41}}) {
            SCOPED_TRACE(testing::Message() << h << " rows, sweeps " << first << " + " << count);
            Bitmap one = noisy(21, h), all = noisy(21, h);
            for (int i = first; i < first + count; ++i) detail::BilateralSweep(one, i, 70);
            detail::BilateralSweeps(all, first, count, 70);
            EXPECT_TRUE(sameBytes(one, all));
        }
}

// The three sharpens in one go give the bytes of three Sharpen3x3 calls, at widths whose chunks of
// rows are many (each reading rows its neighbours write), one or too small for the 3 x 3 block, with
// one thread and with eight.
TEST(Painting3, SharpensInOneGoMatchThreeSharpens) {
    for (const auto& [w, h] : {std::pair{1100, 203}, {1100, 61}, {37, 23}, {2, 9}, {9, 2}, {3, 3}})
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << threads << " threads");
            Bitmap one = makePicture(w, h);
            uint32_t v = 777;
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < 3 * w; ++i) {
                    v = v * 1103515245u + 12345u;
                    one.scanLine(y)[i] = uint8_t(one.scanLine(y)[i] ^ (v >> 26));
                }
            Bitmap all;
            all.assign(one);
            all.image().detach();
            SetThreadCount(threads);
            for (int k = 0; k < 3; ++k) Sharpen3x3(one);
            detail::SharpenThrice(all);
            SetThreadCount(0);
            EXPECT_TRUE(sameBytes(one, all));
        }
}

TEST(Painting3, TinyPicturesAreNotSmoothedAndBrightnessSparesRowAndColumnZero) {
    auto run = [](const Bitmap& pic, int tb1, int tb3) {
        HeadlessContext h;
        setStyle(h, 6);
        h.panel.sliders[TrackBar1].position = tb1;
        h.panel.sliders[TrackBar3].position = tb3;
        Bitmap src = pic, dst;
        PaintBilateralSmooth(h.ctx, src, dst, 1, 1);
        return dst;
    };
    EXPECT_TRUE(sameBytes(run(makePicture(3, 3), 0, 127), run(makePicture(3, 3), 255, 127)));
    EXPECT_FALSE(sameBytes(run(makePicture(12, 12), 0, 127), run(makePicture(12, 12), 255, 127)));

    // Sharpening keeps the borders, so they show the brightness step alone: +73 from row 1 and
    // column 1 on, nothing on row 0 and column 0.
    const Bitmap plain = run(makePicture(10, 8), 40, 127), brighter = run(makePicture(10, 8), 40, 200);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(at(brighter, x, 0), at(plain, x, 0)) << x;
    for (int y = 0; y < 8; ++y) EXPECT_EQ(at(brighter, 0, y), at(plain, 0, y)) << y;
    const Rgb p = at(plain, 9, 7), b = at(brighter, 9, 7);
    EXPECT_EQ(b, (Rgb{clampByte(p.r + 73), clampByte(p.g + 73), clampByte(p.b + 73)}));
}

TEST(Painting3, StopDuringThePreparationLeavesWhiteAndTheDefaultCursor) {
    HeadlessContext h;
    setStyle(h, 6);
    StopAfter stop;
    stop.flags = &h.flags;
    stop.left = 1;
    CursorViews views;
    StyleContext ctx(h.panel, h.main, h.flags, h.assets, stop, views);
    Bitmap src = makePicture(20, 16), dst;
    PaintBilateralSmooth(ctx, src, dst, 2, 2);
    EXPECT_TRUE(h.flags.AbortRequested);
    EXPECT_EQ(dst.width(), 20);
    EXPECT_TRUE(allAre(dst, kWhite));
    ASSERT_FALSE(views.shapes.empty());
    EXPECT_EQ(views.shapes.front(), CursorShape::HourGlass);
    EXPECT_EQ(views.shapes.back(), CursorShape::Default);
}

// A full run worked out by hand. A flat colour passes the median, the sharpens and the sweeps
// unchanged; the saturation step moves (200, 100, 50) by (c - 116) x 15 div 100 to (212, 98, 41); the
// local contrast pulls it from the source's mean colour, (200 + 2 x 212) div 3 = 208, so red gains
// 4 x 25 div 100 = 1 (green's target is 98 itself, blue's 44 gives -75 div 100 = 0); and the brightness
// adds TrackBar3 - 127 = 13 from row 1 and column 1 on. Row 0 and column 0 keep the contrast step's
// colour, the last row and column, which the contrast step and the first sweep's blocks leave alone,
// the saturation step's plus 13. One sweep: more would carry what the contrast step's white margin
// does to the last columns and rows across the picture.
TEST(Painting3, AFlatColourComesOutAsItsArithmeticSays) {
    HeadlessContext h;
    setStyle(h, 6);
    h.panel.sliders[TrackBar5].position = 0;
    const int W = 30, H = 24;
    h.main.Image1 = flat(W, H, Rgb{200, 100, 50});
    h.main.Image2.assign(h.main.Image1);
    ComputeMeanColour(h.ctx, h.main.Image1);
    RunHost host;
    FindStyle(6)->fullRun(h.ctx, host);
    const Bitmap& out = h.main.Image2;
    ASSERT_EQ(out.width(), W);
    // The three sharpens reach three pixels from where the brightness changes; the contrast step's
    // window reaches the white margin from four pixels before the right and bottom edges, and the
    // sweep joins one more.
    for (int y = 4; y < H - 9; ++y)
        for (int x = 4; x < W - 9; ++x) ASSERT_EQ(at(out, x, y), (Rgb{226, 111, 54})) << x << "," << y;
    for (int i = 0; i < H - 6; ++i) EXPECT_EQ(at(out, 0, i), (Rgb{213, 98, 41})) << "column 0, row " << i;
    for (int i = 0; i < W - 6; ++i) EXPECT_EQ(at(out, i, 0), (Rgb{213, 98, 41})) << "row 0, column " << i;
    for (int i = 1; i < H - 2; ++i) EXPECT_EQ(at(out, W - 1, i), (Rgb{225, 111, 54})) << "last column, row " << i;
    for (int i = 1; i < W - 2; ++i) EXPECT_EQ(at(out, i, H - 1), (Rgb{225, 111, 54})) << "last row, column " << i;
    // The median's window of 6 reads white beyond the right and bottom edges: at the corner 20 of its
    // 36 pixels, so the corner turns white, and the soften step gives its two neighbours on the edges
    // (2 x 200 + 255) div 3 = 218, 151 and 118, which the saturation step (grey 162) moves to 226, 150
    // and 112 before the brightness adds 13.
    EXPECT_EQ(at(out, W - 1, H - 1), kWhite);
    EXPECT_EQ(at(out, W - 2, H - 1), (Rgb{239, 163, 125}));
    EXPECT_EQ(at(out, W - 1, H - 2), (Rgb{239, 163, 125}));
}

// One pixel of 104 in grey 100: the soften step makes it (104 + 100) div 2 = 102 and leaves its
// neighbours (their blocks sum to 904, 100 a ninth); the contrast step, pulling toward the mean 100,
// changes neither (2 x 25 div 100 = 0). A block holding it and three pixels of 100 joins them when its
// threshold TrackBar1 + 300 div 30 - 25 is above their distance 2 x 2 = 4 (TrackBar1 above 19): 402 div 4
// is 100 with a remainder of 2, not above 4 div 2, so all four become 100 and the pixel is gone.
// Otherwise it stays 102. The brightness adds 13 (115 on 113), and a sharpen keeps a centre 2 above
// neighbours of 113 ((5 x 115 - 113) div 4 = 115) and them ((5 x 113 - 113) div 4 = 113).
TEST(Painting3, AOnePixelBumpJoinsItsBlockOrStaysByTheThreshold) {
    struct Case {
        int tb1, tb5;
        int bump;  // where the pixel ends, after the 113 around it
    };
    for (const Case c : {Case{20, 0, 113}, Case{19, 0, 115}, Case{35, 1, 113}, Case{0, 30, 115}}) {
        for (const int at0 : {10, 11}) {  // the block's corner or its last pixel on the first grid
            SCOPED_TRACE(testing::Message() << "TrackBar1 " << c.tb1 << ", " << c.tb5 + 1 << " sweeps, at " << at0);
            HeadlessContext h;
            setStyle(h, 6);
            h.panel.sliders[TrackBar1].position = c.tb1;
            h.panel.sliders[TrackBar5].position = c.tb5;
            h.panel.sliders[TrackBar3].position = 140;
            h.main.MeanRed = h.main.MeanGreen = h.main.MeanBlue = 100;
            Bitmap src = flat(24, 22, Rgb{100, 100, 100}), dst;
            setPixel24(src.scanLine(at0), at0, Rgb{104, 104, 104});
            PaintBilateralSmooth(h.ctx, src, dst, 1, 1);
            for (int y = 4; y < 14; ++y)
                for (int x = 4; x < 14; ++x) {
                    const uint8_t v = x == at0 && y == at0 ? uint8_t(c.bump) : 113;
                    ASSERT_EQ(at(dst, x, y), (Rgb{v, v, v})) << x << "," << y;
                }
        }
    }
}

// ---- Painting 9 ----

TEST(Painting9, DerivedNumbers) {
    EXPECT_EQ(detail::Painting9Numbers(100, 100, 7, 255).rayCost, 1);
    EXPECT_EQ(detail::Painting9Numbers(100, 100, 7, 0).rayCost, 13);
    EXPECT_EQ(detail::Painting9Numbers(100, 100, 7, 170).rayCost, 5);
    EXPECT_EQ(detail::Painting9Numbers(100, 100, 7, 170).blotSteps, 1);   // 10000 div 40000 raised to 1
    EXPECT_EQ(detail::Painting9Numbers(400, 400, 7, 170).blotSteps, 4);
    EXPECT_EQ(detail::Painting9Numbers(4000, 3000, 7, 170).blotSteps, 100);  // 300 lowered to 100
    EXPECT_EQ(detail::Painting9Numbers(100, 100, 0, 170).iterations, 1);
}

TEST(Painting9, RepeatsItselfSetsItsStyleAndMeetsAResultOfAnotherSize) {
    HeadlessContext h;
    const Bitmap src = makePicture(50, 40);
    Bitmap a = flat(50, 40, kWhite), b = flat(50, 40, kWhite);
    PaintPainting9(h.ctx, src, a, 1, 170, 90, 127, 10);
    PaintPainting9(h.ctx, src, b, 1, 170, 90, 127, 10);
    EXPECT_TRUE(sameBytes(a, b));
    EXPECT_FALSE(allAre(a, kWhite));
    EXPECT_EQ(h.panel.StyleIndex, 27);

    Bitmap framed = makePicture(90, 70);
    PaintPainting9(h.ctx, src, framed, 1, 170, 90, 127, 10);
    EXPECT_EQ(framed.width(), 50);
    EXPECT_EQ(framed.height(), 40);
}

TEST(Painting9, ErasedBackgroundStartsWhiteAndP4ZeroDarkensNothing) {
    // With the background erased the dark layer under it is gone; a flat light source never leaves
    // its grey threshold, so every blot is that colour over white.
    HeadlessContext h;
    h.main.EraseBackground = true;
    Bitmap dst = flat(30, 30, kBlack);
    PaintPainting9(h.ctx, flat(30, 30, Rgb{200, 200, 200}), dst, 0, 170, 90, 0, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const Rgb c = at(dst, x, y);
            EXPECT_GE(c.r, 200) << x << "," << y;
            EXPECT_TRUE(c.r == c.g && c.g == c.b);
        }
}

TEST(Painting9, BlotMaskCoversWhatTheCanvasPolygonDraws) {
    // Star-shaped polygons like the blots' (and a few odd ones: one point, a flat line, points far off the
    // picture), each checked over the whole picture and over a box inside it.
    const Rgb c{10, 200, 30};
    SetRandSeed(77);
    std::vector<std::vector<Point>> shapes;
    for (int n = 0; n < 40; ++n) {
        const int cx = RandomInt(70) - 5, cy = RandomInt(60) - 5, reach = 3 + RandomInt(n % 2 ? 60 : 20);
        std::vector<Point> pts(150);
        for (int i = 0; i < 150; ++i) {
            const int r = RandomInt(reach);
            pts[size_t(i)] = Point{cx + int(std::floor(std::cos(i * 0.0419) * r)),
                                   cy + int(std::floor(std::sin(i * 0.0419) * r))};
        }
        shapes.push_back(pts);
    }
    shapes.push_back(std::vector<Point>(150, Point{20, 20}));
    shapes.push_back({Point{2, 5}, Point{40, 5}, Point{12, 5}});
    shapes.push_back({Point{-300, -10}, Point{400, 30}, Point{25, 900}, Point{10, 10}});
    for (size_t k = 0; k < shapes.size(); ++k) {
        Bitmap drawn = flat(60, 50, Rgb{1, 2, 3});
        Canvas canvas(drawn);
        canvas.pen().color = c;
        canvas.pen().width = 1;
        canvas.brush().color = c;
        canvas.brush().style = BrushStyle::Solid;
        canvas.polygon(shapes[k]);
        for (const Rect box : {Rect{0, 0, 60, 50}, Rect{7, 11, 38, 29}}) {
            detail::BlotMask mask;
            mask.trace(shapes[k], box);
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    ASSERT_EQ(at(drawn, x, y) == c, mask.row(y - box.top)[x - box.left] != 0)
                        << "shape " << k << " at " << x << "," << y;
        }
    }
}

TEST(Painting9, SteppedDrawsAndRayStepsMatchTheirPlainForms) {
    for (const uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(7), uint64_t(1000), uint64_t(65537)}) {
        SetRandSeed(123456789u);
        for (uint64_t i = 0; i < n; ++i) Random(5);
        EXPECT_EQ(detail::RandomJumpBy(n).apply(123456789u), RandSeed) << n;
    }
    std::array<float, 150> cs{}, sn{};
    for (int i = 0; i < 150; ++i) cs[size_t(i)] = float(std::cos(i * 0.0419)), sn[size_t(i)] = float(std::sin(i * 0.0419));
    const int W = 37, H = 23;
    const detail::RaySteps steps = detail::MakeRaySteps(cs.data(), sn.data(), 150, W, H);
    for (int i = 0; i < 150; ++i) {
        const int* o = steps.ray(i);
        for (int r = 1;; ++r, o += 2) {
            ASSERT_EQ(o[0], int(std::floor(double(cs[size_t(i)]) * r))) << i << " " << r;
            ASSERT_EQ(o[1], int(std::floor(double(sn[size_t(i)]) * r))) << i << " " << r;
            // the last step lies outside the picture from any start, the ones before it not from all
            if (std::abs(o[0]) >= W || std::abs(o[1]) >= H) break;
        }
        const size_t end = size_t(i + 1) < steps.start.size() ? steps.start[size_t(i + 1)] : steps.cells.size();
        EXPECT_EQ(size_t(o + 2 - steps.cells.data()), end) << i;
    }
}

// Runs that paint no blot, so the finish alone shows, worked out by hand: the destination is the
// source, so no position differs from it by more than the threshold, and no pure white one is darker
// than 700.
TEST(Painting9, WithoutBlotsTheFinishLightensAndDarkensTheEdgesByItsArithmetic) {
    FillAngleTable();  // the edge layer's stroke directions, as the program fills them at start
    auto run = [](const Bitmap& src, int p4, int p5) {
        HeadlessContext h;
        Bitmap dst = src;
        dst.image().detach();
        PaintPainting9(h.ctx, src, dst, 7, 170, 90, p4, p5);
        return dst;
    };
    // A flat grey gives no edge and keeps its saturation 0. Grey 101 has lightness
    // (202 x 240 + 255) div 510 = 95; with P5 50 it gains ((240 - 0) x 2 + (95 - 128) div 2) x 255 div
    // ((255 - 50) x 32 + 2) = 464 x 255 div 6562 = 18 (-33 div 2 is -16, toward zero), so 113, which is
    // 113 x 255 / 240 = 120.06, 120, and then P5 div 5 = 10 more. Grey 128: lightness 120, gain
    // 476 x 255 div 6562 = 18, so 138, 146.6 rounded to 147, and 157. With P5 0 the round trip keeps 101.
    struct Flat {
        uint8_t grey;
        int p5;
        uint8_t expect;
    };
    for (const Flat c : {Flat{101, 50, 130}, Flat{128, 50, 157}, Flat{101, 0, 101}}) {
        SCOPED_TRACE(testing::Message() << "grey " << int(c.grey) << ", P5 " << c.p5);
        EXPECT_TRUE(allAre(run(flat(40, 30, Rgb{c.grey, c.grey, c.grey}), 127, c.p5), Rgb{c.expect, c.expect, c.expect}));
    }

    // Black columns 0..19 and white from 20: the edge layer's threshold 50 - 127 div 8 = 35 passes
    // columns 19 and 20 only (gx = -255, gy = 0, strength 127), whose strokes run straight down and up
    // (the angle is 1.5707: dy = k - 1 for k of 1 and more, dx = 0) with 9 steps of tone
    // (63 x 15) div 50 - k + 15 = 33 - k. A pixel of rows 1..28 gets 2 x 33 + 2 x 32 from its own centre
    // and 31 + 30 + .. + 24 from each side, well past white, so its layer is 0 and its darkening
    // factor 20; row 0 gets 220 from below only, so 35. White column 20 becomes
    // (255 x 128 + 20 x 127) div 255 = 137 on rows 1..28 and (255 x 128 + 35 x 127) div 255 = 145 on
    // row 0; its last row is not darkened, and black stays black.
    Bitmap edge = flat(40, 30, kWhite);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) setPixel24(edge.scanLine(y), x, kBlack);
    const Bitmap out = run(edge, 127, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint8_t v = x < 20 ? 0 : x > 20 || y == 29 ? 255 : y == 0 ? 145 : 137;
            ASSERT_EQ(at(out, x, y), (Rgb{v, v, v})) << x << "," << y;
        }
}

// ---- Painting 10 ----

TEST(Painting10, DerivedNumbers) {
    EXPECT_EQ(detail::Brush3DNumbers(200, 200, 50, 0, 50, 130).Ltop, 1800);
    EXPECT_EQ(detail::Brush3DNumbers(200, 200, 50, 255, 50, 130).Ltop, 1850);
    EXPECT_EQ(detail::Brush3DNumbers(200, 200, 255, 50, 50, 130).Lmin, 1020);
    EXPECT_EQ(detail::Brush3DNumbers(200, 200, 50, 50, 50, 130).batches, 1);
    EXPECT_EQ(detail::Brush3DNumbers(400, 400, 50, 50, 50, 130).batches, 4);
    EXPECT_EQ(detail::Brush3DNumbers(30, 30, 50, 50, 50, 130).batches, 1);
    EXPECT_EQ(detail::Brush3DNumbers(200, 200, 50, 50, 50, 0).K, 128);
    EXPECT_EQ(detail::Brush3DNumbers(200, 200, 50, 50, 50, 255).K, 255);
}

TEST(Painting10, PreviewRepeatsItselfAndTheFullRunTriplesDoubledStrokes) {
    HeadlessContext h;
    addBrushes(h);
    auto paint = [&](bool full) {
        Bitmap src = makePicture(60, 50), dst;
        if (full)
            Paint3DBrushFull(h.ctx, src, dst, 200, 50, 50, 130, 130);
        else
            Paint3DBrush(h.ctx, src, dst, 200, 50, 50, 130, 130);
        return dst;
    };
    const Bitmap first = paint(false);
    EXPECT_TRUE(sameBytes(first, paint(false)));
    EXPECT_FALSE(allAre(first, kWhite));
    h.panel.CheckBox8 = true;
    EXPECT_FALSE(sameBytes(paint(false), paint(true)));
    EXPECT_FALSE(sameBytes(paint(false), first));
}

TEST(Painting10, TheLargeStrokesCoverByTheirAlphaAndTheDistanceToTheSource) {
    // The first strokes (level 1800 down; the preview, stopped at the sixth pump, long before level 1700)
    // with a 30 x 30 disc brush of alpha 200 and relief
    // red 0 (shade 255), K = 255. On a flat grey 100 the paint is m = (100 x 200 + 200 x 56) shr 8 = 121
    // (the light colour 200 where the brush is thin), d = 3 x 21 + 1 = 64, a2 = 200 x 10 div 15 = 133
    // and, d being under K div 3 + 1 = 86, the cover is c = 133 - 64 x 10 div 18 = 98. Each dab then
    // turns v into ((256 - 98) v + (98 x 255 x 121) shr 8) shr 8: 255, 203, 171, 151, 139, 131, 126,
    // 123, 122, 121, 120, whatever the strokes' places.
    HeadlessContext h;
    StopAfter sink;
    sink.flags = &h.flags;
    sink.left = 6;
    h.panel.Visible = true;
    StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
    h.assets.add(QStringLiteral("PaintBrush3D"), discBrush(30, 30, 200));
    Bitmap src = flat(120, 100, Rgb{100, 100, 100}), dst;
    Paint3DBrush(ctx, src, dst, 10, 0, 0, 255, 128);
    ASSERT_TRUE(h.flags.AbortRequested);
    const std::set<int> chain = {255, 203, 171, 151, 139, 131, 126, 123, 122, 121, 120};
    std::set<int> seen;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            const Rgb c = at(dst, x, y);
            ASSERT_TRUE(c.r == c.g && c.g == c.b && chain.count(c.r)) << x << "," << y << ": " << int(c.r);
            seen.insert(c.r);
        }
    EXPECT_EQ(seen, chain);
}

TEST(Painting10, TheFineStrokesCoverByTheirDividedAlphaAndTheHarderDistanceRule) {
    // A flat grey 100 under a black disc brush of alpha 140 with K = 255: the paint is
    // m = (100 x 140 + 200 x 116) shr 8 = 145, d = 3 x 45 + 1 = 136, at or above K div 3 + 1 = 86, so
    // on a flat picture (g = 1, always the coarse rule) the cover is a2 - 136 x 10 div 12 = a2 - 113.
    // The large strokes (a2 = 140 x 10 div 15 = 93) and the fine ones of divisor k >= 2 (a2 <= 70) cover
    // nothing; only the fine strokes of k = 1 paint, with c = 27: v becomes
    // ((256 - 27) v + (27 x 255 x 145) shr 8) shr 8, 255 -> 243 -> 232 ... toward 145. The preview stops
    // at the 150th pump, well inside the fine levels and before the final sharpening.
    HeadlessContext h;
    StopAfter sink;
    sink.flags = &h.flags;
    sink.left = 150;
    h.panel.Visible = true;
    StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
    h.assets.add(QStringLiteral("PaintBrush3D"), discBrush(30, 30, 140));
    Bitmap src = flat(120, 100, Rgb{100, 100, 100}), dst;
    Paint3DBrush(ctx, src, dst, 10, 0, 0, 255, 128);
    ASSERT_TRUE(h.flags.AbortRequested);
    std::vector<int> chain = {255};
    while (chain.size() < 200) chain.push_back((229 * chain.back() + ((27 * 255 * 145) >> 8)) >> 8);
    ASSERT_EQ(chain[1], 243);
    const std::set<int> allowed(chain.begin(), chain.end());
    std::set<int> seen;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            const Rgb c = at(dst, x, y);
            ASSERT_TRUE(c.r == c.g && c.g == c.b && allowed.count(c.r)) << x << "," << y << ": " << int(c.r);
            seen.insert(c.r);
        }
    EXPECT_TRUE(seen.count(255) && seen.count(243) && seen.count(232)) << seen.size();
}

TEST(Painting10, AStrokeWhosePaintRunsOutEndsItsBatch) {
    // A checkerboard of black and (167, 166, 166) has no gradient: every stroke is painted (P3 = 0 skips
    // none) at a random angle, in the centre's own colour (a full-alpha brush, K = 255). The pixels of
    // the other colour then differ from the paint by 167 + 166 + 166 + 1 = 500, at the run-out limit,
    // and they are half of every dab, so each stroke's count passes its load within a few dabs: the
    // first stroke of every batch runs out and ends the batch. One grey step less (166, 166, 166) gives
    // 499, which never counts: every stroke is painted. With P2 = 255 the batches grow to
    // E + 1 = D x 255 div 40 + 1 strokes below level 1571 (D = (1600 - level) div 40, tripled from
    // Lmin + 500 = 1520 down), and every stroke that does not end its batch pumps once, as does each
    // display step ((level + that batch's stroke count) mod (35 - level div 120) = 0) outside the preview,
    // after the saturation step's pump per row.
    for (bool runsOut : {true, false}) {
        SCOPED_TRACE(runsOut ? "500" : "499");
        HeadlessContext h;
        struct Counting : ProgressSink {
            int pumps = 0;
            void processMessages() override { ++pumps; }
        } sink;
        StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
        h.assets.add(QStringLiteral("PaintBrush3D"), discBrush(61, 61, 255));
        const Rgb light = runsOut ? Rgb{167, 166, 166} : Rgb{166, 166, 166};
        Bitmap src(120, 100), dst;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) setPixel24(src.scanLine(y), x, (x + y) % 2 == 0 ? kBlack : light);
        Paint3DBrush(ctx, src, dst, 255, 255, 0, 255, 128);

        int pumps = 100, D = 0, last = 0;
        for (int level = 1850; level >= 1020; --level) {
            if (level <= 1570) D = (1600 - level) / 40 * (level <= 1520 ? 3 : 1);
            if (level % 2 == 0) {
                last = runsOut ? 0 : D * 255 / 40 + 1;
                pumps += last;
            }
            if ((level + last) % (35 - level / 120) == 0) ++pumps;
        }
        EXPECT_EQ(sink.pumps, pumps);
    }
}

TEST(Painting10, StrokesPaintedByAllThreadsGiveTheBytesOfOneByOne) {
    // With several threads the strokes wait in a queue that all threads paint at once; a white-paper
    // probe must see the queued strokes, and a stroke whose paint runs out waits cut where it does. Big
    // strokes on a picture with dark blocks (many run out), a checkerboard at exactly the run-out
    // distance, faint paint (brush alpha 15) on white and near-white whose covers lie at the threshold of
    // 5 (the probes must tell those pixels painted), and a run stopped at the 2000th pump: each must give
    // the bytes of the one-thread run.
    Bitmap board(150, 120), faint(150, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x) {
            setPixel24(board.scanLine(y), x, (x + y) % 2 == 0 ? kBlack : Rgb{167, 166, 166});
            setPixel24(faint.scanLine(y), x, (x * 7 + y * 13) % 3 == 0 ? Rgb{252, 252, 253} : kWhite);
        }
    struct Case {
        const char* name;
        Bitmap src;
        int P[5];
        uint8_t alpha;  // of the disc brush
        int stopAt;     // 0: not stopped
    };
    const Case cases[] = {
        {"dark blocks", graphic_test::photoLikeWithDarkSides(420, 300), {60, 128, 30, 200, 150}, 230, 0},
        {"dark blocks, no edge test", graphic_test::photoLikeWithDarkSides(300, 200), {200, 40, 0, 60, 128}, 230, 0},
        {"checkerboard", board, {255, 255, 0, 255, 128}, 230, 0},
        {"faint", faint, {255, 100, 0, 255, 128}, 15, 0},
        {"stopped", graphic_test::photoLikeWithDarkSides(420, 300), {60, 128, 30, 200, 150}, 230, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap out[2];
        for (int i = 0; i < 2; ++i) {
            SetThreadCount(i == 0 ? 1 : 8);
            HeadlessContext h;
            StopAfter sink;
            sink.flags = &h.flags;
            sink.left = c.stopAt;
            StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
            h.assets.add(QStringLiteral("PaintBrush3D"), discBrush(61, 61, c.alpha));
            Bitmap src = c.src;
            src.scanLine(0);  // its own copy: the saturation step changes it
            Paint3DBrushFull(ctx, src, out[i], c.P[0], c.P[1], c.P[2], c.P[3], c.P[4]);
            SetThreadCount(0);
        }
        EXPECT_FALSE(allAre(out[0], kWhite));
        EXPECT_TRUE(sameBytes(out[0], out[1]));
    }
}

TEST(Painting10, AnEdgeStrengthAtTheThresholdPassesOnlyWithTheHighestDraw) {
    // Grey x + y has |gh| + |gv| = 32 + 32 = 64 everywhere inside; with P3 = 7 the threshold is
    // Q - t = 70 - t for t = Random(7), so below level 1700 a stroke passes only when t = 6. A test that
    // takes 64 as failing for every draw paints nothing below 1700 and changes the digest, taken from
    // the one-stroke-after-another loop.
    Bitmap src(120, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) setPixel24(src.scanLine(y), x, Rgb{uint8_t(x + y), uint8_t(x + y), uint8_t(x + y)});
    for (int threads : {1, 8}) {
        SetThreadCount(threads);
        HeadlessContext h;
        h.assets.add(QStringLiteral("PaintBrush3D"), discBrush(19, 19, 255));
        Bitmap copy = src, dst;
        copy.scanLine(0);
        Paint3DBrushFull(h.ctx, copy, dst, 300, 128, 7, 128, 128);
        SetThreadCount(0);
        EXPECT_EQ(graphic_test::digest(dst), 0xeafac92ffb920da0ull) << threads << " threads";
    }
}

TEST(Painting10, StrokePathLaysTheBrushAlongThePolyline) {
    HeadlessContext h;
    addBrushes(h);
    Bitmap target = flat(60, 30, kWhite);
    PaintBrushStrokePath(h.ctx, target, {Point{10, 15}, Point{50, 15}}, 1, 6, kBlack, kBlack);
    EXPECT_LT(at(target, 30, 15).r, 255);  // on the path
    EXPECT_EQ(at(target, 30, 2), kWhite);  // beyond the radius
    EXPECT_EQ(at(target, 2, 15), kWhite);  // before the first point's brush
}

// ---- Painting 11 ----

TEST(Painting11, DerivedNumbers) {
    struct Case {
        int w, h, P1, P2, P3, P5;
        int smin, smax, density, search, repeats;
    };
    const Case cases[] = {
        {400, 400, 10, 255, 20, 127, 25, 512, 2, 173, 2},    // 2 x 255 + 5 = 515 lowered to 512
        {400, 400, 200, 30, 20, 127, 65, 65, 2, 173, 2},     // P1 > P2: smin = smax
        {400, 400, 0, 0, 9, 255, 5, 5, 0, 45, 2},            // P3 < 10: one stroke a repetition
        {150, 150, 10, 100, 20, 0, 25, 205, 2, 300, 0},
        {6000, 200, 10, 100, 20, 0, 25, 205, 2, 300, 25},   // 30 raised past 24: 25
        {4000, 3000, 10, 100, 20, 127, 25, 205, 2, 173, 20},
    };
    for (const Case& c : cases) {
        const detail::Painting11Setup s = detail::Painting11Numbers(c.w, c.h, c.P1, c.P2, c.P3, c.P5);
        EXPECT_EQ(s.smin, c.smin);
        EXPECT_EQ(s.smax, c.smax);
        EXPECT_EQ(s.density, c.density);
        EXPECT_EQ(s.search, c.search);
        EXPECT_EQ(s.repeats, c.repeats);
    }
}

TEST(Painting11, DistancesAndTint) {
    const uint8_t a[3] = {10, 200, 30}, b[3] = {13, 190, 30};
    EXPECT_EQ(PixelDistanceL1(a, b), 13);

    Bitmap stamp(3, 1, PixelFormat::pf32bit, kBlack);
    uint8_t* p = stamp.scanLine(0);
    p[3] = 0, p[0] = 7;        // clear: kept as it is
    p[7] = 128;                // half
    p[11] = 255;
    TintByAlpha32(stamp, 0x00C86432u);  // red 0x32, green 0x64, blue 0xC8
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[4], 0xC8 * 128 >> 8);
    EXPECT_EQ(p[6], 0x32 * 128 >> 8);
    EXPECT_EQ(p[7], 128);
    EXPECT_EQ(p[8], 0xC8 * 255 >> 8);

    // Distances sqrt(2) = 1.41 and sqrt(3) = 1.73 round to 1 and 2; the last row and column of B never
    // count, nor what lies outside.
    Bitmap A = flat(4, 3, Rgb{1, 1, 0}), B = flat(4, 3, kBlack);
    EXPECT_EQ(RegionDistance(A, B, Rect{0, 0, 4, 3}), 3 * 2);
    EXPECT_EQ(RegionDistance(A, B, Rect{-5, -5, 10, 10}), 3 * 2);
    EXPECT_EQ(RegionDistance(A, B, Rect{3, 2, 4, 3}), 0);
    Bitmap C = flat(4, 3, Rgb{1, 1, 1});
    EXPECT_EQ(RegionDistance(C, B, Rect{0, 0, 2, 1}), 2 * 2);
}

TEST(Painting11, AtlasTilesByBrushNumber) {
    const Bitmap atlas = numberedAtlas(2048, 512);
    Bitmap tile;
    auto blueAlpha = [&](int x, int y) {
        const uint8_t* p = tile.scanLine(y) + 4 * x;
        return std::pair{int(p[0]), int(p[3])};
    };
    detail::TakeAtlasTile(&atlas, 8, tile);  // column 7 of row 0, at the atlas's right edge
    ASSERT_EQ(tile.width(), 257);
    EXPECT_EQ(blueAlpha(0, 0), (std::pair{7, 255}));
    EXPECT_EQ(blueAlpha(256, 0).second, 0);      // nothing to the right of the atlas: clear
    EXPECT_EQ(blueAlpha(0, 256), (std::pair{15, 255}));  // the first row of the tile below
    detail::TakeAtlasTile(&atlas, 9, tile);  // column 0 of row 1, at the bottom edge
    EXPECT_EQ(blueAlpha(0, 0), (std::pair{8, 255}));
    EXPECT_EQ(blueAlpha(256, 0), (std::pair{9, 255}));
    EXPECT_EQ(blueAlpha(0, 256).second, 0);
    detail::TakeAtlasTile(&atlas, 0, tile);  // left of the atlas: no brush at all
    for (int y = 0; y < 257; y += 64)
        for (int x = 0; x < 257; x += 64) EXPECT_EQ(blueAlpha(x, y).second, 0);
}

TEST(Painting11, StrokesWorkedOutTogetherGiveTheBytesOfOneByOne) {
    // Small brushes and many strokes a cycle on a picture much larger than them: most strokes lie
    // apart, but some land on or choose among places an earlier kept stroke of the same cycle painted,
    // and those must see its paint. The digest was taken from the one-stroke-after-another loop.
    FillAngleTable();  // the edge layer's stroke directions, as the program fills them at start
    const Bitmap src = makePicture(300, 220);
    for (int threads : {1, 8}) {
        SetThreadCount(threads);
        HeadlessContext h;
        addBrushes(h);
        h.main.EraseBackground = true;
        FixedSeed fixed(11);
        Bitmap dst;
        PaintPainting11(h.ctx, src, dst, 0, 30, 100, 0, 200);
        SetThreadCount(0);
        EXPECT_EQ(graphic_test::digest(dst), 0x9b34cbca79cce311ull) << threads << " threads";
    }
}

TEST(Painting11, FixedSeedRepeatsClearStampsKeepNothingAndOtherSizesAreMet) {
    HeadlessContext h;
    addBrushes(h);
    h.main.EraseBackground = true;
    h.panel.ColorDialog1Color = Rgb{250, 240, 230};
    const Bitmap src = makePicture(40, 36);
    auto paint = [&](uint32_t seed, int P4, Bitmap dst) {
        FixedSeed fixed(seed);
        PaintPainting11(h.ctx, src, dst, 10, 100, 20, P4, 127);
        return dst;
    };
    const Bitmap first = paint(3, 0, Bitmap());
    EXPECT_TRUE(sameBytes(first, paint(3, 0, Bitmap())));
    EXPECT_FALSE(sameBytes(first, paint(4, 0, Bitmap())));
    EXPECT_FALSE(allAre(first, Rgb{250, 240, 230}));
    EXPECT_TRUE(allAre(paint(3, 255, Bitmap()), Rgb{250, 240, 230}));

    h.main.EraseBackground = false;
    const Bitmap over = paint(3, 0, makePicture(80, 72));
    EXPECT_EQ(over.width(), 40);
    EXPECT_EQ(over.height(), 36);
}
