#include <gtest/gtest.h>

#include "styles/run_common.h"
#include "styles/sketch/halftone.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/numbers.h"

using namespace styles;
using namespace toolkit;
using namespace graphic_test;

TEST(HalftoneLines, WhiteSourceLeavesOnlyTheSoftEndPixels) {
    // Cells of 4: fourteen bands (top rows 0, 4, .., 52), each with fourteen cells over columns 0..55,
    // centred on row y0 + 6. Target length 0 keeps len at its 1.1 floor: no line pixel, two soft pixels
    // per column, settling at 214 (line colour 154 faded by the fraction of 1.1).
    Context h;
    h.sliders({0, 0, 0, 0, 0});
    const Bitmap src = flat(60, 60, kWhite);
    Bitmap dst = flat(60, 60, kWhite);
    DrawHalftoneLines(h.ctx, src, dst);

    Bitmap expected = flat(60, 60, kWhite);
    for (int band = 0; band < 14; ++band) {
        const int yc = band * 4 + 6;
        for (int x = 0; x < 56; ++x) {
            int v = 214;
            if (x == 0) v = band == 0 ? 221 : 218;  // starts from white, then from the last column's fade
            if (x == 1) v = 218;
            const Rgb soft{uint8_t(v), uint8_t(v), uint8_t(v)};
            setPixel24(expected.scanLine(yc - 1), x, soft);
            setPixel24(expected.scanLine(yc), x, soft);
        }
    }
    EXPECT_TRUE(sameBytes(dst, expected));
}

TEST(HalftoneLines, TheLineLengthFollowsItsTargetWithAGrowingInertia) {
    // One band of 4-pixel cells (P1 = 0) centred on row 6; the cells of columns 0..11 sample black
    // (target 4), the rest white (target 0). Each column draws with the current len, then steps it by
    // the inertia, which starts at 0.2, grows by 0.07 a step and falls back to 0.2 once len is within
    // it of the target: len runs 0, 1.1 (the floor), 1.37, 1.71, 2.12, 2.60, 3.15, 3.77, 4.46 (held),
    // then from column 12 down 4.26, 3.99, 3.65, 3.24, 2.76, 2.21, 1.59, 1.1. A column's pixels run from
    // row 6 - k to row 5 + k, k = Ceil(len / 2) but at least 1.
    Context h;
    h.sliders({0, 0, 0, 0, 0});
    Bitmap src = flat(40, 10, kWhite);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x) setPixel24(src.scanLine(y), x, kBlack);
    Bitmap dst = flat(40, 10, kWhite);
    DrawHalftoneLines(h.ctx, src, dst);
    const int k[21] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1};
    for (int x = 0; x < 21; ++x)
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(at(dst, x, y) != kWhite, y >= 6 - k[x] && y <= 5 + k[x]) << x << "," << y;
}

TEST(HalftoneLines, LargestCellsCapTheLineLength) {
    // One 131-pixel cell of black: the line grows to its cap s - 1.5, 128 line pixels and two soft ends.
    Context h;
    h.sliders({255, 0, 0, 0, 0});
    const Bitmap src = flat(260, 300, kBlack);
    Bitmap dst = flat(260, 300, kWhite);
    DrawHalftoneLines(h.ctx, src, dst);
    int longest = 0;
    for (int x = 0; x < 260; ++x) {
        int run = 0;
        for (int y = 0; y < 300; ++y) {
            run = at(dst, x, y) == kWhite ? 0 : run + 1;
            longest = std::max(longest, run);
        }
    }
    EXPECT_EQ(longest, 130);
    for (int x = 131; x < 260; ++x) EXPECT_EQ(at(dst, x, 100), kWhite) << x;  // right of the only cell
}

TEST(HalftoneLines, PicturesTooSmallForACellStayUntouched) {
    struct Case {
        int w, h;
        bool drawn;
    };
    // Cells of 4: the first band needs H above s + s div 2 + 1 = 7 and W of at least s + s div 2 = 6.
    for (const Case& c : {Case{60, 7, false}, Case{60, 8, true}, Case{5, 60, false}, Case{6, 60, true}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Context h;
        h.sliders({0, 0, 0, 0, 0});
        const Bitmap src = flat(c.w, c.h, Rgb{90, 90, 90});
        Bitmap dst = flat(c.w, c.h, kWhite);
        DrawHalftoneLines(h.ctx, src, dst);
        EXPECT_EQ(colours(dst).size() > 1, c.drawn);
    }
}

namespace {

struct RecordingHost : RunHost {
    int finalized = 0;
    QStringList messages;
    void finalize() override { ++finalized; }
    void showMessage(const QString& m) override { messages << m; }
};

}  // namespace

TEST(HalftoneLines, FullSizeRunGivesTheSourceSizeAtEveryAngle) {
    for (int angle : {0, 30, 45, 90, 200, 360}) {
        SCOPED_TRACE(angle);
        Context h;
        h.panel.StyleIndex = 26;
        h.panel.sliders[TrackBar2].max = 360;
        h.sliders({12, angle, 100, 0, 0});
        h.main.Image1 = pattern(37, 23);
        RecordingHost host;
        RunHalftoneLines(h.ctx, host);
        EXPECT_EQ(h.main.Image2.width(), 37);
        EXPECT_EQ(h.main.Image2.height(), 23);
        EXPECT_EQ(host.finalized, 1);
        EXPECT_TRUE(host.messages.isEmpty());
        EXPECT_FALSE(h.main.Busy);
    }
}

TEST(HalftoneLines, FullSizeErrorShowsTheMemoryMessageWithoutFinishing) {
    // The padded picture is taller than the row table, so the line screen ends with a range error; so
    // does a wide one turned upright. Either is refused before the turned pictures are made: the result
    // stays the copy of the source the run starts from.
    for (auto [w, h, angle] : {std::tuple{1, 15000, 0}, std::tuple{15000, 1, 90}}) {
        Context c;
        c.panel.StyleIndex = 26;
        c.sliders({12, angle, 100, 0, 0});
        c.main.Image1 = flat(w, h, Rgb{50, 60, 70});
        RecordingHost host;
        RunHalftoneLines(c.ctx, host);
        EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kNotEnoughMemoryMessage)});
        EXPECT_EQ(host.finalized, 0);
        EXPECT_FALSE(c.main.Busy);
        EXPECT_FALSE(c.main.progress.ProgressBar1Visible);
        EXPECT_EQ(c.main.Image2.image().size(), QSize(w, h)) << w << " x " << h;
    }
}
