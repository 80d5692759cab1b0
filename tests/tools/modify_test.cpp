// The source-modification window's model: the settings and their order, the preview's timing,
// dragging, OK, vibrancy and Cancel; and the window's Enter key.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "tests/styles/graphic_support.h"
#include "toolkit/canvas.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "tools/modify/modify.h"
#include "tools/modify/modify_window.h"

using namespace tools;
using graphic_test::Context;
using graphic_test::pattern;
using graphic_test::sameBytes;
using toolkit::Bitmap;

namespace {

// Counts each call the model makes to its host. mouseDown is what leftButtonDown reports while a
// test holds the button.
struct FakeHost : ModifyHost {
    int snapshots = 0, panelShown = 0, panelHidden = 0, refreshed = 0;
    bool overlay = false, mouseDown = false;
    QStringList messages;
    void hidePanel() override { ++panelHidden; }
    void showPanel() override { ++panelShown; }
    void refreshSource() override { ++refreshed; }
    void showBusyOverlay(bool shown) override { overlay = shown; }
    void saveSourceSnapshot() override { ++snapshots; }
    bool leftButtonDown() const override { return mouseDown; }
    void showMessage(const QString& m) override { messages << m; }
};

// Builds a fresh bitmap and fills it from b through assign, so the test has its own bitmap to
// compare against later.
Bitmap copyOf(const Bitmap& b) {
    Bitmap c;
    c.assign(b);
    return c;
}

// The 150 x 150 window of `source` at (left, top) with the preview's two-pixel black frame.
Bitmap framedWindow(const Bitmap& source, int left, int top) {
    // Copies only the 150 by 150 window of the source; callers draw the border afterwards with
    // frame.
    Bitmap w(150, 150);
    toolkit::Canvas c(w);
    c.copyRect({0, 0, 150, 150}, source, {left, top, left + 150, top + 150});
    return w;
}

void frame(Bitmap& w) {
    toolkit::Canvas c(w);
    // Two nested outlines, at insets 0 and 1, drawn from i to 149 - i with the canvas's current
    // pen, give a border two pixels thick.
    for (int i = 0; i < 2; ++i) {
        c.moveTo(i, i);
        c.lineTo(149 - i, i);
        c.lineTo(149 - i, 149 - i);
        c.lineTo(i, 149 - i);
        c.lineTo(i, i);
    }
}

class ModifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        c.main.Image1 = pattern(400, 300);
        // Closing runs the model's own FormClose and counts each close, so tests can check that OK
        // and Cancel close exactly once.
        model.requestClose = [this] {
            ++closes;
            model.FormClose();
        };
    }
    Context c;
    FakeHost host;
    // Declared after c and host, so both already exist when the model is built from them.
    ModifyModel model{c.ctx, host};
    int closes = 0;
};

}  // namespace

TEST(ModifySettings, EachSettingTakesItsOwnPath) {
    Context c;
    struct Case {
        const char* name;
        ModifySettings s;
        std::function<void(toolkit::StyleContext&, Bitmap&)> expected;
    };
    // Traced from the cases: a negative blur of -1 or -2 softens that many times, -4 and -5 add
    // one or two box blurs before three softenings, and a positive value sharpens that many times.
    // A positive contrast doubles into local contrast, and a negative one pulls toward 127.
    // Simplification n is a median of n + 2. With several settings the order is median,
    // brightness, contrast, saturation, blur.
    const Case cases[] = {
        {"blur -4: one box blur, three softenings", {0, 0, 0, -4, 0},
         [](auto&, Bitmap& b) {
             toolkit::BoxBlur3x3(b);
             for (int k = 0; k < 3; ++k) toolkit::SoftenBitmap(b);
         }},
        {"blur -5: two box blurs, three softenings", {0, 0, 0, -5, 0},
         [](auto&, Bitmap& b) {
             toolkit::BoxBlur3x3(b);
             toolkit::BoxBlur3x3(b);
             for (int k = 0; k < 3; ++k) toolkit::SoftenBitmap(b);
         }},
        {"blur -2: two softenings", {0, 0, 0, -2, 0},
         [](auto&, Bitmap& b) {
             toolkit::SoftenBitmap(b);
             toolkit::SoftenBitmap(b);
         }},
        {"sharpen 3", {0, 0, 0, 3, 0},
         [](auto&, Bitmap& b) {
             for (int k = 0; k < 3; ++k) toolkit::Sharpen3x3(b);
         }},
        {"contrast 50: local contrast 100", {0, 50, 0, 0, 0},
         [](auto& ctx, Bitmap& b) { toolkit::EnhanceLocalContrast(ctx, b, 100); }},
        {"contrast -50: toward 127", {0, -50, 0, 0, 0}, [](auto&, Bitmap& b) { toolkit::AdjustContrast(b, 127, -50); }},
        {"simplification 9: median of 11", {0, 0, 0, 0, 9},
         [](auto& ctx, Bitmap& b) { b = toolkit::MedianFilter(ctx, b, 11); }},
        {"all five, in order", {30, -20, 40, -1, 2},
         [](auto& ctx, Bitmap& b) {
             b = toolkit::MedianFilter(ctx, b, 4);
             toolkit::AdjustBrightness(b, 30);
             toolkit::AdjustContrast(b, 127, -20);
             toolkit::AdjustSaturation(ctx, b, 40);
             toolkit::SoftenBitmap(b);
         }},
    };
    const Bitmap source = pattern(64, 48);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bitmap got = copyOf(source), want = copyOf(source);
        ApplyModifications(c.ctx, got, k.s);
        k.expected(c.ctx, want);
        // Each path must match its hand-built result exactly and must differ from the source, so a
        // setting that did nothing would fail.
        EXPECT_TRUE(sameBytes(got, want));
        EXPECT_FALSE(sameBytes(got, source));
    }
}

TEST_F(ModifyTest, OpeningShowsTheSourceWindowAt110And0WithSlidersAtZero) {
    // The sliders are preset to non-zero values so the check can show that opening clears them all
    // and sets TrackBar6 to 127.
    model.TrackBar = {0, 12, 0, 0, 3, 0};
    model.FormShow();
    EXPECT_EQ(model.PreviewLeft, 110);
    EXPECT_EQ(model.PreviewTop, 0);
    EXPECT_EQ(model.TrackBar, (std::array<int, 6>{}));
    EXPECT_EQ(model.TrackBar6, 127);
    Bitmap want = framedWindow(c.main.Image1, 110, 0);
    frame(want);
    EXPECT_TRUE(sameBytes(model.Preview, want));
    EXPECT_EQ(host.panelHidden, 1);
    // A source narrower than the window previews from 0, one between 150 and 260 from its right edge.
    c.main.Image1 = pattern(120, 200);
    model.FormShow();
    EXPECT_EQ(model.PreviewLeft, 0);
    c.main.Image1 = pattern(200, 200);
    model.FormShow();
    EXPECT_EQ(model.PreviewLeft, 50);
}

TEST_F(ModifyTest, ThePreviewRendersTwoHundredMillisecondsAfterTheMouseIsReleased) {
    model.FormShow();
    model.TrackBarChange(1, 30);
    EXPECT_EQ(model.ChangedSlider, 1);
    EXPECT_EQ(model.Timer2Interval, 200);
    EXPECT_EQ(model.Timer1Interval, 0);
    // While leftButtonDown reports true, Timer2 only waits again, so no render starts mid-drag.
    host.mouseDown = true;  // still dragging: the wait goes on
    model.Timer2Timer();
    EXPECT_EQ(model.Timer1Interval, 0);
    EXPECT_EQ(model.Timer2Interval, 200);
    host.mouseDown = false;
    model.Timer2Timer();
    EXPECT_EQ(model.Timer2Interval, 0);
    // Once the button is up, Timer2 stops and hands over to Timer1 at 200 ms, which renders once
    // and stops.
    EXPECT_EQ(model.Timer1Interval, 200);
    model.Timer1Timer();
    EXPECT_EQ(model.Timer1Interval, 0);
    EXPECT_FALSE(c.main.Busy);
    Bitmap want = framedWindow(c.main.Image1, 110, 0);
    frame(want);
    toolkit::AdjustBrightness(want, 30);
    // The brightness change covers the whole window, border included, so the border is drawn again
    // on top.
    frame(want);
    EXPECT_TRUE(sameBytes(model.Preview, want));
}

TEST_F(ModifyTest, DraggingThePreviewIsHeldInsideTheSource) {
    model.FormShow();
    model.Image1MouseDown(100, 100);
    // The window moves against the pointer, as the picture does when dragged: 60 left and 30 up
    // moves the window 60 right and 30 down.
    model.Image1MouseMove(40, 70);  // 60 right, 30 down in the picture
    EXPECT_EQ(model.PreviewLeft, 170);
    EXPECT_EQ(model.PreviewTop, 30);
    model.Image1MouseMove(-1000, -1000);
    // Held to 0 to 250 across (400 - 150) and 0 to 150 down (300 - 150).
    EXPECT_EQ(model.PreviewLeft, 250);  // 400 - 150
    EXPECT_EQ(model.PreviewTop, 150);
    model.Image1MouseMove(5000, 5000);
    EXPECT_EQ(model.PreviewLeft, 0);
    EXPECT_EQ(model.PreviewTop, 0);
    Bitmap want = framedWindow(c.main.Image1, 0, 0);
    frame(want);
    EXPECT_TRUE(sameBytes(model.Preview, want));  // the plain source while dragging
    EXPECT_EQ(model.Timer1Interval, 0);
    model.Image1MouseUp();
    EXPECT_FALSE(model.Panning);
    // Only releasing the mouse arms the render timer. A move with no press held no longer pans the
    // window.
    EXPECT_EQ(model.Timer1Interval, 200);
    model.Image1MouseMove(0, 0);  // no drag any more
    EXPECT_EQ(model.PreviewLeft, 0);
}

TEST_F(ModifyTest, OkAppliesTheSettingsToTheWholeSourceWithOneUndoStep) {
    model.FormShow();
    const Bitmap before = copyOf(c.main.Image1);
    // Slider 4 at 2 means two sharpenings over the whole source.
    model.TrackBarChange(4, 2);
    model.Button2Click();
    Bitmap want = copyOf(before);
    toolkit::Sharpen3x3(want);
    toolkit::Sharpen3x3(want);
    EXPECT_TRUE(sameBytes(c.main.Image1, want));
    EXPECT_EQ(host.snapshots, 1);
    EXPECT_EQ(model.ChangedSlider, -1);
    EXPECT_FALSE(model.CheckBox1);
    EXPECT_TRUE(model.OkPressed);
    // OK also clears the changed slider and CheckBox1 and sets the panel's timer to 100 ms.
    EXPECT_EQ(c.panel.Timer1Interval, 100);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(host.overlay);  // closing takes the overlay away
    EXPECT_EQ(host.panelShown, 1);
    EXPECT_FALSE(c.main.Busy);
}

TEST_F(ModifyTest, OkWithNoChangeLeavesTheSourceButStillAddsAnUndoStep) {
    model.FormShow();
    const Bitmap before = copyOf(c.main.Image1);
    model.Button2Click();
    EXPECT_TRUE(sameBytes(c.main.Image1, before));
    EXPECT_EQ(host.snapshots, 1);
    EXPECT_EQ(closes, 1);
}

TEST_F(ModifyTest, AStopRequestDuringTheWholePictureRunLeavesTheSourceAsItWas) {
    model.FormShow();
    const Bitmap before = copyOf(c.main.Image1);
    model.TrackBarChange(5, 3);
    // The context's sink is expected to stop the run five pumps from now, midway through the
    // median filter.
    c.sink.abortAtPump = c.sink.pumps + 5;  // the median filter pumps once per column
    model.Button2Click();
    EXPECT_TRUE(sameBytes(c.main.Image1, before));
    // The snapshot is still taken, and the abort flag stays set after the run.
    EXPECT_EQ(host.snapshots, 1);
    EXPECT_TRUE(c.flags.AbortRequested);

    // A request still pending from the window's activation does not spoil the picture.
    c.sink.abortAtPump = -1;
    c.flags.AbortRequested = false;
    // Slider 5 at 3 gives a median of 3 + 2 = 5, the same n + 2 rule as the settings.
    const Bitmap want = toolkit::MedianFilter(c.ctx, before, 5);
    model.FormShow();
    model.TrackBarChange(5, 3);
    // A request already set before OK is expected not to stop the run: the picture gets the full
    // median, and the flag stays set.
    c.flags.AbortRequested = true;
    model.Button2Click();
    EXPECT_TRUE(sameBytes(c.main.Image1, want));
    EXPECT_TRUE(c.flags.AbortRequested);
}

TEST_F(ModifyTest, VibrancyAppliesAtOnceAndStaysAfterCancel) {
    model.FormShow();
    Bitmap want = copyOf(c.main.Image1);
    // Vibrancy 55 is applied to the whole source at once, with its own undo snapshot, and arms the
    // preview timer at 500 ms.
    toolkit::ApplyVibrance(want, want, 55);
    model.VibranceClick();
    EXPECT_TRUE(sameBytes(c.main.Image1, want));
    EXPECT_EQ(host.snapshots, 1);
    EXPECT_EQ(model.Timer1Interval, 500);
    // Cancel closes without undoing the vibrancy and takes no second snapshot.
    model.Button1Click();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(sameBytes(c.main.Image1, want));
    EXPECT_EQ(host.snapshots, 1);
}

TEST_F(ModifyTest, ResetValuesRunsTheChangeOfEachMovedSlider) {
    model.FormShow();
    model.TrackBarChange(2, 40);
    // Timer2Interval and TrackBar6 are set by hand first, so the values read after the reset show
    // that it ran slider 2's change handler and restored 127.
    model.Timer2Interval = 0;
    model.TrackBar6 = 3;
    model.Button3Click();
    EXPECT_EQ(model.TrackBar[2], 0);
    EXPECT_EQ(model.TrackBar6, 127);
    EXPECT_EQ(model.ChangedSlider, 2);
    EXPECT_EQ(model.Timer2Interval, 200);
    // Values beyond a slider's range are held at its ends.
    model.TrackBarChange(4, 9);
    model.TrackBarChange(5, -1);
    // Slider 4 tops out at 5 and slider 5 bottoms out at 0.
    EXPECT_EQ(model.TrackBar[4], 5);
    EXPECT_EQ(model.TrackBar[5], 0);
}

TEST(ModifyWindow, EnterAfterASliderMoveAppliesTheSettings) {
    Context c;
    c.main.Image1 = pattern(300, 200);
    auto host = std::make_unique<FakeHost>();
    FakeHost* h = host.get();
    ModifyForm form(c.ctx, std::move(host));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const Bitmap before = copyOf(c.main.Image1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Source image modifications"));
    EXPECT_EQ(form.Button2->text(), QStringLiteral("Apply changes"));
    QTest::mousePress(form.TrackBar[1], Qt::LeftButton, {}, form.TrackBar[1]->rect().center());
    QTest::mouseRelease(form.TrackBar[1], Qt::LeftButton, {}, form.TrackBar[1]->rect().center());
    // Pressing and releasing a slider moves the focus to Apply, so the Return key that follows
    // applies the settings.
    EXPECT_EQ(form.focusWidget(), form.Button2);
    // The form's slider 1 reaches the model as slider 1, which is brightness.
    form.TrackBar[1]->setValue(40);
    EXPECT_EQ(form.model().ChangedSlider, 1);
    QTest::keyClick(form.Button2, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(h->snapshots, 1);
    Bitmap want = copyOf(before);
    toolkit::AdjustBrightness(want, 40);
    // Only brightness 40 is applied, since the Return key after the move applies the settings
    // straight away with no render wait.
    EXPECT_TRUE(sameBytes(c.main.Image1, want));
}
