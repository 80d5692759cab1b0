/*
 * Tests progress reporting, the preview drawn while a style works, and slider changes, through a
 * StyleContext built over in-memory panel and main state with a sink that counts pumped messages,
 * progress updates and cancels. A run starts with a ReportProgress call at step 0, and the tests
 * read the display state later steps leave in main.progress. The slider tests change a PanelState
 * directly: values are stored per style, held to range, raise the abort flag and arm a debounce
 * timer.
 */
#include <gtest/gtest.h>

#include "toolkit/canvas.h"
#include "toolkit/context.h"

using namespace toolkit;

namespace {

// Counts each callback instead of showing anything, and accepts every cancel request.
class CountingSink : public ProgressSink {
public:
    int pumps = 0, cancels = 0, updates = 0;
    void processMessages() override { ++pumps; }
    void progressChanged(const ProgressDisplay&) override { ++updates; }
    bool cancelCommand() override {
        ++cancels;
        return true;
    }
};

struct Fixture {
    PanelState panel;
    MainState main;
    RunFlags flags;
    HeadlessAssets assets;
    CountingSink sink;
    Views views;
    StyleContext ctx{panel, main, flags, assets, sink, views};
    // ReportProgress does nothing while idle, so every fixture starts busy.
    Fixture() { main.Busy = true; }
    const ProgressDisplay& d() const { return main.progress; }
};

}  // namespace

TEST(ReportProgress, ShowsThePositionOfEachStep) {
    struct Case { int current, total, pass, passes, shown; };
    // The shown value spreads the passes evenly: for 5 of 10 in pass 2 of 2, pass 1 gives 50 and
    // half of pass 2 gives 25, so 75. For 95 of 100 in pass 3 of 3, 66.7 plus 31.7 shows 98.
    const Case cases[] = {{0, 100, 1, 1, 0},  {50, 100, 1, 1, 50}, {99, 100, 1, 1, 99}, {0, 10, 2, 2, 50},
                          {5, 10, 2, 2, 75}, {10, 10, 1, 2, 50},   {0, 100, 2, 3, 33}, {95, 100, 3, 3, 98}};
    for (const Case& c : cases) {
        Fixture f;
        // Starting a run first switches the display on, so each case checks a step taken mid-run.
        ReportProgress(f.ctx, 0, 100, 1, c.passes);
        ReportProgress(f.ctx, c.current, c.total, c.pass, c.passes);
        EXPECT_EQ(f.d().ProgressBar1Position, c.shown) << c.current << "/" << c.total << " " << c.pass;
        EXPECT_EQ(f.d().Label3Caption, QString::number(c.shown) + "%");
        EXPECT_TRUE(f.d().ProgressBar1Visible);
        EXPECT_EQ(f.d().TaskbarProgressValue, c.shown);
    }
}

TEST(ReportProgress, StartAndEndSwitchTheDisplayStates) {
    Fixture f;
    ReportProgress(f.ctx, 0, 100, 1, 1);
    EXPECT_TRUE(f.d().ProgressBar1Visible);
    EXPECT_TRUE(f.d().Label3Visible);
    EXPECT_FALSE(f.d().Label1Visible);
    EXPECT_FALSE(f.d().Label4Visible);
    EXPECT_FALSE(f.d().StopCursorVisible);
    EXPECT_FALSE(f.d().StopPercentEditVisible);
    EXPECT_TRUE(f.d().ActionMainMenuBar2Visible);
    EXPECT_FALSE(f.d().ActionMainMenuBar1Visible);
    // A step that reaches or passes the total ends the run, and a fresh start each time shows that
    // the end switches back every state the start set.
    for (int ending : {100, 101}) {
        ReportProgress(f.ctx, 0, 100, 1, 1);
        ReportProgress(f.ctx, ending, 100, 1, 1);
        EXPECT_FALSE(f.d().ProgressBar1Visible);
        EXPECT_FALSE(f.d().Label3Visible);
        EXPECT_TRUE(f.d().Label1Visible);
        EXPECT_TRUE(f.d().Label4Visible);
        EXPECT_TRUE(f.d().StopCursorVisible);
        EXPECT_TRUE(f.d().StopPercentEditVisible);
        EXPECT_TRUE(f.d().ActionMainMenuBar1Visible);
        EXPECT_FALSE(f.d().ActionMainMenuBar2Visible);
        EXPECT_FALSE(f.d().TaskbarProgressNormal);
    }
}

TEST(ReportProgress, DoesNothingWhileIdleOrDrawingAFrameOrWithoutPasses) {
    for (int variant = 0; variant < 3; ++variant) {
        Fixture f;
        // Each variant breaks one precondition: not busy, drawing a frame, or zero passes.
        if (variant == 0) f.main.Busy = false;
        if (variant == 1) f.main.DrawingFrame = true;
        const int passes = variant == 2 ? 0 : 1;
        f.d();
        ReportProgress(f.ctx, 0, 100, 1, passes);
        ReportProgress(f.ctx, 50, 100, 1, passes);
        EXPECT_FALSE(f.d().ProgressBar1Visible) << variant;
        // The caption keeps its starting value, showing that neither call touched the display.
        EXPECT_EQ(f.d().Label3Caption, "100%");
        EXPECT_EQ(f.sink.updates, 0);
    }
}

TEST(ReportProgress, StopsAtTheStopPercentageOnlyOnStepsBelowTotal) {
    Fixture f;
    // The stop percentage is read from the edit's caption text.
    f.main.progress.StopPercentEditCaption = "30";
    ReportProgress(f.ctx, 0, 100, 1, 1);
    ReportProgress(f.ctx, 29, 100, 1, 1);
    EXPECT_FALSE(f.flags.AbortRequested);
    ReportProgress(f.ctx, 31, 100, 1, 1);  // shows 31: the first step at or above 30
    EXPECT_TRUE(f.flags.AbortRequested);
    EXPECT_EQ(f.sink.cancels, 1);
    ReportProgress(f.ctx, 40, 100, 1, 1);  // already stopping: the handler is not called again
    EXPECT_EQ(f.sink.cancels, 1);

    Fixture g;
    g.main.progress.StopPercentEditCaption = "30";
    ReportProgress(g.ctx, 0, 10, 1, 2);
    ReportProgress(g.ctx, 10, 10, 1, 2);  // shows 50, but Current is not below Total
    EXPECT_FALSE(g.flags.AbortRequested);

    // No stop caption is set here, and 100 of 101 shows 100% without stopping.
    Fixture h;  // at 100 the handler ignores a shown "100%"
    ReportProgress(h.ctx, 0, 101, 1, 1);
    ReportProgress(h.ctx, 100, 101, 1, 1);
    EXPECT_EQ(h.d().Label3Caption, "100%");
    EXPECT_FALSE(h.flags.AbortRequested);
    EXPECT_EQ(h.sink.cancels, 0);
}

TEST(ReportProgress, AZeroTotalOnAStepShowsNothing) {
    Fixture f;
    ReportProgress(f.ctx, 0, 100, 1, 2);
    // A step with a zero total keeps the bar shown at 0 instead of dividing by zero.
    ReportProgress(f.ctx, 0, 0, 1, 2);
    EXPECT_EQ(f.d().ProgressBar1Position, 0);
    EXPECT_TRUE(f.d().ProgressBar1Visible);
}

TEST(ShowPreviewProgress, HiddenPanelDrawsNothingAndDoesNotPump) {
    Fixture f;
    Bitmap work(10, 10, PixelFormat::pf24bit, kBlack);
    ShowPreviewProgress(f.ctx, work, 5);
    EXPECT_EQ(f.sink.pumps, 0);
    // A hidden panel leaves the preview image as it was, white at (110, 110).
    EXPECT_EQ(pixel24(f.panel.PreviewImage.scanLine(110), 110), kWhite);
}

TEST(ShowPreviewProgress, DrawsTheWorkTheSpinnerAndThePercentage) {
    Fixture f;
    f.panel.Visible = true;
    // A 111-pixel spinner drawn over the work covers the diagonal from 57 to 167 inclusive, so the
    // green work shows just outside it at 0 and 168.
    f.panel.SpinnerFrame = Bitmap(111, 111, PixelFormat::pf32bit, Rgb{0, 0, 255});
    Bitmap work(10, 10, PixelFormat::pf24bit, Rgb{0, 255, 0});
    ShowPreviewProgress(f.ctx, work, -1);
    // A visible panel pumps messages twice for each drawn frame.
    EXPECT_EQ(f.sink.pumps, 2);
    const Bitmap& img = f.panel.PreviewImage;
    EXPECT_EQ(pixel24(img.scanLine(0), 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel24(img.scanLine(57), 57), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel24(img.scanLine(167), 167), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel24(img.scanLine(168), 168), (Rgb{0, 255, 0}));
    auto whiteIn = [&](const Bitmap& b) {
        int n = 0;
        for (int y = 100; y < 125; ++y)
            for (int x = 95; x < 140; ++x) n += pixel24(b.scanLine(y), x) == kWhite;
        return n;
    };
    EXPECT_EQ(whiteIn(img), 0);  // -1: no text
    ShowPreviewProgress(f.ctx, work, 7);
    // A non-negative percentage draws white text inside the box x 95 to 139, y 100 to 124.
    EXPECT_GT(whiteIn(img), 5);
}

TEST(SliderChange, StoresRaisesAbortHidesIconsAndArmsTheDebounce) {
    PanelState p;
    RunFlags flags;
    p.StyleIndex = 4;
    p.Image12Visible = p.Image13Visible = true;
    // With style 4 selected, the value lands in ParamValues[4], and any change arms the 200 ms
    // debounce.
    SetSliderPosition(p, flags, TrackBar3, 77);
    EXPECT_EQ(p.ParamValues[4][TrackBar3], 77);
    EXPECT_TRUE(flags.AbortRequested);
    EXPECT_TRUE(p.Image12Visible);  // the P4 slider leaves the icons
    EXPECT_EQ(p.Timer3Interval, 200);
    // TrackBar5 tops out at 100, and its label shows the stored value.
    SetSliderPosition(p, flags, TrackBar5, 300);  // held to its range
    EXPECT_EQ(p.position(TrackBar5), 100);
    EXPECT_EQ(p.Label7Caption(), "100");
    EXPECT_FALSE(p.Image12Visible);
    EXPECT_FALSE(p.Image13Visible);

    flags.AbortRequested = false;
    SetSliderPosition(p, flags, TrackBar5, 100);  // no change, no handler
    EXPECT_FALSE(flags.AbortRequested);
    // The quiet setter stores the position without raising the abort flag.
    SetSliderPositionQuiet(p, TrackBar1, 9);
    EXPECT_FALSE(flags.AbortRequested);
    EXPECT_EQ(p.position(TrackBar1), 9);
}

TEST(SliderChange, Styles10And11KeepTheMinimumAtOrBelowTheMaximum) {
    for (int style : {10, 11, 12}) {
        PanelState p;
        RunFlags flags;
        p.StyleIndex = style;
        SetSliderPosition(p, flags, TrackBar4, 100);
        SetSliderPosition(p, flags, TrackBar3, 150);  // above the maximum
        // Style 12 has no link between the two sliders, so its minimum stays at 150.
        const int expectedMin = style == 12 ? 150 : 100;
        EXPECT_EQ(p.position(TrackBar3), expectedMin) << style;
        SetSliderPosition(p, flags, TrackBar4, 40);  // the maximum pulls the minimum down
        EXPECT_EQ(p.position(TrackBar3), style == 12 ? 150 : 40);
        EXPECT_EQ(p.ParamValues[size_t(style)][TrackBar3], p.position(TrackBar3));
    }
}
