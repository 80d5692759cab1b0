#include <gtest/gtest.h>

#include "conversion/finalize.h"

using namespace toolkit;
using conversion::Finalize;
using conversion::FinishingHost;

namespace {

// A source-sized result whose pixels say where they are (red = x, green = y).
void setPicture(HeadlessContext& h, int w, int ht) {
    Bitmap b(w, ht);
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) setPixel24(b.scanLine(y), x, Rgb{uint8_t(x), uint8_t(y), 7});
    h.main.Image1.assign(b);
    h.main.Image2.assign(b);
    h.main.Busy = true;
}

Rgb at(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }

struct RecordingHost : FinishingHost {
    int texts = 0, frames = 0, centred = 0;
    void addText() override { ++texts; }
    void addFrame(Bitmap&, int) override { ++frames; }
    void centerImages() override { ++centred; }
};

}  // namespace

TEST(Finalize, WithoutAFrameKeepsEveryPixelAlsoForOddSizes) {
    for (auto [w, ht] : {std::pair{6, 4}, std::pair{7, 5}}) {
        HeadlessContext h;
        setPicture(h, w, ht);
        RecordingHost host;
        Finalize(h.ctx, host);
        ASSERT_EQ(h.main.Image2.width(), w);
        ASSERT_EQ(h.main.Image2.height(), ht);
        for (int y = 0; y < ht; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(at(h.main.Image2, x, y), (Rgb{uint8_t(x), uint8_t(y), 7}));
        EXPECT_FALSE(h.main.Busy);
        EXPECT_TRUE(h.main.ReshowPanel);
        EXPECT_EQ(h.main.ResultWidth, w);
    }
}

TEST(Finalize, LinedFrameOf150PutsTheLineAtRow72AndThePictureAt75) {
    HeadlessContext h;
    setPicture(h, 40, 30);
    h.panel.CheckBox1 = true;
    h.panel.FrameFillColor = Rgb{0, 0, 200};
    h.main.Frame.FrameKind = 1;
    h.main.Frame.Margin = 150;
    h.main.Frame.FrameLineColor = Rgb{255, 255, 0};
    RecordingHost host;
    Finalize(h.ctx, host);
    const Bitmap& r = h.main.Image2;
    ASSERT_EQ(r.width(), 190);
    ASSERT_EQ(r.height(), 180);
    EXPECT_EQ(at(r, 100, 72), (Rgb{255, 255, 0}));
    EXPECT_EQ(at(r, 72, 100), (Rgb{255, 255, 0}));
    EXPECT_EQ(at(r, 100, 71), (Rgb{0, 0, 200}));
    EXPECT_EQ(at(r, 100, 73), (Rgb{0, 0, 200}));
    // the ring paints the picture's two outermost rows and columns; inside, the picture is intact
    EXPECT_EQ(at(r, 75, 75), (Rgb{0, 0, 200}));
    EXPECT_EQ(at(r, 77, 77), (Rgb{2, 2, 7}));
    EXPECT_EQ(at(r, 75 + 37, 75 + 27), (Rgb{37, 27, 7}));
    EXPECT_EQ(host.frames, 0);
}

TEST(Finalize, MarginEdgeCases) {
    struct Case { int kind, margin; int width; bool ringAtEdge; bool lineVisible; };
    const Case cases[] = {
        {0, 0, 20, false, false},  // no margin: unchanged
        {1, 3, 23, true, false},   // ring, line outside the bitmap
        {1, 5, 25, true, true},    // line on the outermost pixels
        {4, 50, 20, false, false}, // triptych: no margin, handed to the frames window
    };
    for (const Case& c : cases) {
        HeadlessContext h;
        setPicture(h, 20, 10);
        h.panel.CheckBox1 = true;
        h.panel.FrameFillColor = Rgb{0, 0, 200};
        h.main.Frame.FrameKind = c.kind;
        h.main.Frame.Margin = c.margin;
        h.main.Frame.FrameLineColor = Rgb{255, 255, 0};
        RecordingHost host;
        Finalize(h.ctx, host);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " margin " << c.margin);
        EXPECT_EQ(h.main.Image2.width(), c.width);
        EXPECT_EQ(at(h.main.Image2, 10, 0) == (Rgb{255, 255, 0}), c.lineVisible);
        if (!c.lineVisible) {
            EXPECT_EQ(at(h.main.Image2, 10, 0) == (Rgb{0, 0, 200}), c.ringAtEdge);
        }
        EXPECT_EQ(host.frames, c.kind == 4 ? 1 : 0);
    }
}

TEST(Finalize, AStoppedRunOnlyClosesTheProgressButAStyleThatEndedItselfIsFinished) {
    for (bool endedByStyle : {false, true}) {
        HeadlessContext h;
        setPicture(h, 8, 6);
        h.panel.CheckBox1 = true;
        h.panel.CheckBox4 = true;
        h.main.Frame.Margin = 10;
        h.flags.AbortRequested = true;
        h.main.RunEndedByStyle = endedByStyle;
        ReportProgress(h.ctx, 0, 100, 1, 1);
        RecordingHost host;
        Finalize(h.ctx, host);
        EXPECT_FALSE(h.main.Busy);
        // a stopped run closes the progress display; a finished one leaves that to its style
        EXPECT_EQ(h.main.progress.ProgressBar1Visible, endedByStyle);
        EXPECT_EQ(h.main.Image2.width(), endedByStyle ? 18 : 8);
        EXPECT_EQ(host.texts, endedByStyle ? 1 : 0);
        EXPECT_EQ(h.main.ReshowPanel, endedByStyle);
        EXPECT_FALSE(h.main.RunEndedByStyle);
    }
}

TEST(Finalize, BrushStrokeFrameWithThePanelVisibleFadesPlainBandsIntoThePicture) {
    HeadlessContext h;
    Bitmap b(60, 50, PixelFormat::pf24bit, Rgb{200, 200, 200});
    h.main.Image1.assign(b);
    h.main.Image2.assign(b);
    h.main.Busy = true;
    h.panel.Visible = true;  // the painter then leaves its strip as filled
    h.panel.CheckBox1 = true;
    h.panel.FrameFillColor = Rgb{0, 0, 100};
    h.main.Frame.FrameKind = 5;
    h.main.Frame.Margin = 10;
    RecordingHost host;
    Finalize(h.ctx, host);
    const Bitmap& r = h.main.Image2;
    ASSERT_EQ(r.width(), 70);
    ASSERT_EQ(r.height(), 60);
    EXPECT_EQ(at(r, 35, 0), (Rgb{0, 0, 100}));     // strip: the fill colour
    EXPECT_EQ(at(r, 35, 6), (Rgb{0, 0, 100}));     // rows 0..h+1 take the strip (h = 5)
    const Rgb faded = at(r, 35, 9);                 // d = 4: 20 % picture
    EXPECT_EQ(faded.r, 200 * 20 / 100);
    EXPECT_EQ(at(r, 35, 30), (Rgb{200, 200, 200})); // beyond the strips the picture is untouched
    EXPECT_FALSE(h.main.DrawingFrame);
    EXPECT_FALSE(h.main.Busy);
}

// With no margin the finished result is the source-sized centre of the result, in 24 bits: a 24-bit
// result of the source's size is kept as it is (not copied), others are cut or converted.
TEST(Finalize, WithoutAMarginTheResultIsItsSourceSizedCentreIn24Bits) {
    struct Case {
        const char* name;
        int w, h;
        PixelFormat format;
        bool kept;
    };
    for (const Case& c : {Case{"source size", 6, 4, PixelFormat::pf24bit, true},
                          Case{"32-bit", 6, 4, PixelFormat::pf32bit, false},
                          Case{"larger", 10, 8, PixelFormat::pf24bit, false}}) {
        SCOPED_TRACE(c.name);
        HeadlessContext h;
        setPicture(h, 6, 4);
        Bitmap result(c.w, c.h, c.format);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = result.scanLine(y) + result.bytesPerPixel() * x;
                p[0] = 7, p[1] = uint8_t(y), p[2] = uint8_t(x);
            }
        h.main.Image2.assign(result);
        const uint8_t* bits = h.main.Image2.image().constBits();
        RecordingHost host;
        Finalize(h.ctx, host);
        const Bitmap& r = h.main.Image2;
        ASSERT_EQ(r.width(), 6);
        ASSERT_EQ(r.height(), 4);
        EXPECT_EQ(r.pixelFormat(), PixelFormat::pf24bit);
        EXPECT_EQ(r.image().constBits() == bits, c.kept);
        const int ox = c.w / 2 - 3, oy = c.h / 2 - 2;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) ASSERT_EQ(at(r, x, y), (Rgb{uint8_t(x + ox), uint8_t(y + oy), 7}));
    }
}
