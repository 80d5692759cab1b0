// The live preview: guards, the crop and its zoom, the finishing options, the crop navigation.
#include <QCheckBox>
#include <QSlider>
#include <QTest>

#include "panel/preview.h"
#include "panel_fixture.h"
#include "styles/registry.h"
#include "toolkit/canvas.h"
#include "toolkit/filters.h"
#include "toolkit/resample.h"
#include "toolkit/texture.h"

using namespace paneltest;
using toolkit::Bitmap;

namespace {

// Copies the side x side square whose top left corner is (left, top) in the source into a new
// bitmap. This is the expected preview when no style changes the crop.
Bitmap SourceRect(const Bitmap& source, int left, int top, int side) {
    Bitmap out(side, side);
    toolkit::Canvas(out).copyRect(toolkit::Rect{0, 0, side, side}, source,
                                  toolkit::Rect{left, top, left + side, top + side});
    return out;
}

}  // namespace

// With the 600 x 400 picture from SetUp, the crop's left edge is 600 / 2 - 110 = 190, so the
// 220-pixel preview sits in the middle horizontally. Its top stays at 0.
TEST_F(PanelTest, FirstActivationCentresTheCropAndBecomesOpaque) {
    showPanel();
    EXPECT_FALSE(p->FirstActivation());
    EXPECT_EQ(hc.panel.CropLeft, 600 / 2 - 110);
    EXPECT_EQ(hc.panel.CropTop, 0);
    EXPECT_DOUBLE_EQ(p->windowOpacity(), 1.0);
    EXPECT_TRUE(toolkit::BitmapsEqual(hc.panel.PreviewImage, SourceRect(hc.main.Image1, 190, 0, 220)));
    EXPECT_EQ(hc.panel.TextureTile, 0);      // "not chosen" becomes the first tile
    EXPECT_EQ(hc.panel.TextureStrength, 0);  // and the light strength
}

// Row 36 selects style 14, which leaves the crop as it is. The render's clean-up is checked here:
// PreviewStyle and Timer1Interval go back to 0, so neither a second render nor another trigger
// remains pending.
TEST_F(PanelTest, StyleWithoutEffectShowsTheRawCropUnlessOptionsAreOn) {
    showPanel();
    chooseRow(36);  // style 14
    idle();
    p->Timer1Timer();
    const Bitmap raw = SourceRect(hc.main.Image1, hc.panel.CropLeft, hc.panel.CropTop, 220);
    EXPECT_TRUE(toolkit::BitmapsEqual(hc.panel.PreviewImage, raw));
    EXPECT_EQ(hc.panel.PreviewStyle, 0);
    EXPECT_EQ(hc.panel.Timer1Interval, 0);

    hc.panel.CheckBox2 = true;  // soften edges
    p->Timer1Timer();
    Bitmap softened = raw;
    softened.assign(raw);
    toolkit::SoftenBitmap(softened);
    EXPECT_TRUE(toolkit::BitmapsEqual(hc.panel.PreviewImage, softened));
}

// The zoom slider is inverted: a value of 75 gives 125 - 75 = 50 %. At that zoom the crop side is
// 220 * 100 / 50 = 440. PreviewBitmap keeps the full-size crop, and PreviewImage is that crop
// resized to 220 and then sharpened.
TEST_F(PanelTest, AtZoom50TheCropIs440ShownHalvedAndSharpened) {
    hc.main.Image1 = MappingPicture(1000, 800);
    hc.main.Image2.assign(hc.main.Image1);
    showPanel();
    chooseRow(36);
    p->trackBar6()->setValue(75);  // 125 - 75 = 50 %
    EXPECT_EQ(hc.panel.PreviewZoom, 50);
    idle();
    p->Timer1Timer();
    EXPECT_EQ(hc.panel.CropWidth, 440);
    EXPECT_EQ(hc.panel.CropHeight, 440);
    const Bitmap crop = SourceRect(hc.main.Image1, hc.panel.CropLeft, hc.panel.CropTop, 440);
    EXPECT_TRUE(toolkit::BitmapsEqual(hc.panel.PreviewBitmap, crop));
    Bitmap halved(220, 220);
    toolkit::SmoothResize(crop, halved);
    toolkit::Sharpen3x3(halved);
    EXPECT_TRUE(toolkit::BitmapsEqual(hc.panel.PreviewImage, halved));
}

// Each guard is set on its own. Timer1Timer must then drop the pending interval and draw nothing.
// idle() restores the shared flags before the next case, so one guard never hides another.
TEST_F(PanelTest, RenderWaitsWhileAnythingElseIsGoingOn) {
    showPanel();
    chooseRow(36);
    idle();
    const struct {
        const char* what;
        std::function<void()> set, reset;
    } guards[] = {
        {"left button down", [this] { buttonDown = true; }, [this] { buttonDown = false; }},
        {"main window busy", [this] { hc.main.Busy = true; }, [this] { hc.main.Busy = false; }},
        {"stop requested", [this] { hc.flags.AbortRequested = true; }, [this] { hc.flags.AbortRequested = false; }},
        {"another render runs", [this] { hc.panel.PreviewStyle = 5; }, [this] { hc.panel.PreviewStyle = 0; }},
        {"panel hidden", [this] { p->hide(); }, [this] { p->show(); }},
    };
    for (const auto& g : guards) {
        hc.panel.PreviewImage.fill(toolkit::kBlack);
        hc.panel.Timer1Interval = 400;
        g.set();
        p->Timer1Timer();
        EXPECT_EQ(hc.panel.Timer1Interval, 0) << g.what;
        // One pixel is enough to check: a render of any style would overwrite the black fill
        // there.
        EXPECT_EQ(toolkit::pixel24(hc.panel.PreviewImage.scanLine(5), 5), toolkit::kBlack) << g.what;
        g.reset();
        idle();
    }
}

// Row 34 selects style 13, which merges the source with the result. A result whose size differs
// from the source makes the render switch StyleIndex to 14.
TEST_F(PanelTest, MergeWithPicturesOfDifferentSizesRendersStyle14) {
    showPanel();
    chooseRow(34);
    EXPECT_EQ(hc.panel.StyleIndex, 13);
    hc.main.Image2 = Bitmap(50, 60);
    idle();
    p->Timer1Timer();
    EXPECT_EQ(hc.panel.StyleIndex, 14);
}

// The mask in each case lists the style's extra controls. The inner loop checks that every control
// in the list is visible and every other one is hidden.
TEST_F(PanelTest, PreviewShowsTheStylesControls) {
    showPanel();
    const struct {
        int row;
        unsigned shown;
    } cases[] = {
        {14, styles::BrushSheetButtons | styles::EraseBackgroundBox},  // style 7
        {17, styles::DoubleBrushBox15 | styles::SingleBrushButtons},   // style 15
        {20, styles::DoubleBrushBox28 | styles::BrushSheetButtons},    // style 28
        {1, 0u},
    };
    const unsigned all[] = {styles::BrushSheetButtons, styles::SingleBrushButtons, styles::EraseBackgroundBox,
                            styles::DoubleBrushBox15, styles::DoubleBrushBox28};
    for (const auto& c : cases) {
        chooseRow(c.row);
        idle();
        p->Timer1Timer();
        for (unsigned bit : all) EXPECT_EQ(!p->controlWidget(bit)->isHidden(), (c.shown & bit) != 0) << c.row << " " << bit;
    }
    // Sliders are also hidden per style. This case checks the fifth and fourth sliders, which
    // style 3 does not use.
    chooseRow(8);  // style 3 shows P1, P2 and P4 only
    idle();
    p->Timer1Timer();
    EXPECT_TRUE(p->trackBar(toolkit::TrackBar5)->isHidden());
    EXPECT_TRUE(p->trackBar(toolkit::TrackBar4)->isHidden());
    EXPECT_FALSE(p->trackBar(toolkit::TrackBar3)->isHidden());
}

// SetUp makes Image2 equal to Image1, so the result is still the untouched source. In that state
// the render clears the keep-background choice, both in the state and on the check box.
TEST_F(PanelTest, PreviewUnchecksKeepBackgroundWhileResultIsTheSource) {
    showPanel();
    chooseRow(14);  // style 7
    hc.panel.EraseBkCheckBox = true;
    idle();
    p->Timer1Timer();
    EXPECT_FALSE(hc.panel.EraseBkCheckBox);
    EXPECT_FALSE(p->eraseBackgroundBox()->isChecked());

    hc.main.Image2.fill(toolkit::kWhite);  // a result of its own keeps the choice
    hc.panel.EraseBkCheckBox = true;
    p->Timer1Timer();
    EXPECT_TRUE(hc.panel.EraseBkCheckBox);
}

// The render clamps the first slider to the second one's value, 80, and writes the clamped value
// back into style 7's stored parameters. It does this without raising a stop request or arming
// Timer3.
TEST_F(PanelTest, PreviewKeepsMinimumBrushAtOrBelowMaximumWithoutStoppingItself) {
    showPanel();
    chooseRow(14);  // style 7
    p->trackBar(toolkit::TrackBar1)->setValue(200);  // above P2 = 80
    idle();
    hc.panel.Timer3Interval = 0;
    p->Timer1Timer();
    EXPECT_EQ(hc.panel.position(toolkit::TrackBar1), 80);
    EXPECT_EQ(hc.panel.ParamValues[7][0], 80);
    EXPECT_FALSE(hc.flags.AbortRequested);
    EXPECT_EQ(hc.panel.Timer3Interval, 0);
}

// A left press starts panning and requests a stop of any running render. The crop moves opposite
// to the pointer. Dragging by (-1000, -1000) from (100, 100) would push it past the picture, so it
// clamps at 600 - 220 = 380 and 400 - 220 = 180.
TEST_F(PanelTest, DraggingTheCropStopsAtThePicturesEdges) {
    showPanel();
    hc.panel.Timer1Interval = 0;
    p->Image2MouseDown(QPoint(100, 100), Qt::LeftButton);
    EXPECT_TRUE(hc.flags.AbortRequested);
    EXPECT_TRUE(p->PreviewPanning());
    p->Image2MouseMove(QPoint(-900, -900));  // the picture follows the pointer: crop to the bottom right
    EXPECT_EQ(hc.panel.CropLeft, 600 - 220);
    EXPECT_EQ(hc.panel.CropTop, 400 - 220);
    EXPECT_TRUE(toolkit::BitmapsEqual(hc.panel.PreviewImage, SourceRect(hc.main.Image1, 380, 180, 220)));
    p->Image2MouseMove(QPoint(900, 900));
    EXPECT_EQ(hc.panel.CropLeft, 0);
    EXPECT_EQ(hc.panel.CropTop, 0);
    const int during = hc.panel.Timer1Interval;
    EXPECT_EQ(during, 200);  // + 100 per step
    // On release the pending delay is set to 400 ms, whatever value it had reached during the
    // drag.
    p->Image2MouseUp(QPoint(900, 900), Qt::LeftButton);
    EXPECT_FALSE(p->PreviewPanning());
    EXPECT_EQ(hc.panel.Timer1Interval, 400);

    // When the picture is smaller than the crop, both clamps meet at 0, so the crop cannot move in
    // either direction.
    hc.main.Image1 = MappingPicture(100, 80);  // smaller than the crop: the crop stays at the origin
    p->Image2MouseDown(QPoint(0, 0), Qt::LeftButton);
    p->Image2MouseMove(QPoint(-50, -50));
    EXPECT_EQ(hc.panel.CropLeft, 0);
    EXPECT_EQ(hc.panel.CropTop, 0);
    p->Image2MouseUp(QPoint(-50, -50), Qt::LeftButton);
}

// A right click on the preview opens the colour chooser only for brush styles. Row 1 does not ask;
// row 4 (style 16) asks once and stores the colour that was chosen.
TEST_F(PanelTest, RightClickOnThePreviewChoosesTheBackgroundOfBrushStyles) {
    showPanel();
    int asked = 0;
    p->chooseColour = [&](toolkit::Rgb) -> std::optional<toolkit::Rgb> {
        ++asked;
        return toolkit::Rgb{1, 2, 3};
    };
    chooseRow(1);
    p->Image2MouseDown(QPoint(5, 5), Qt::RightButton);
    p->Image2MouseUp(QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(asked, 0);
    chooseRow(4);  // style 16
    p->Image2MouseDown(QPoint(5, 5), Qt::RightButton);
    p->Image2MouseUp(QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(hc.panel.ColorDialog1Color, (toolkit::Rgb{1, 2, 3}));
}

// Zooming keeps the crop's centre fixed. At 100 % the 220-pixel crop at left 300 has its centre at
// 410. At 50 % the crop is 440 wide, so left becomes 410 - 220 = 190; top follows the same way,
// from 200 to 90.
TEST_F(PanelTest, ZoomKeepsTheCropCentred) {
    hc.main.Image1 = MappingPicture(2000, 2000);
    showPanel();
    hc.panel.CropLeft = 300;
    hc.panel.CropTop = 200;
    p->trackBar6()->setValue(75);  // 100 % -> 50 %
    EXPECT_EQ(hc.panel.CropLeft, 190);
    EXPECT_EQ(hc.panel.CropTop, 90);
    EXPECT_EQ(hc.panel.CropWidth, 440);
    EXPECT_EQ(p->trackBar6()->toolTip(), QStringLiteral("50%"));

    hc.main.Image1 = MappingPicture(500, 500);  // clamped to the picture
    hc.panel.CropLeft = 400;
    // At 880 pixels the crop is wider than the 500-pixel picture, so left clamps to 0 while the
    // width keeps its full value.
    p->trackBar6()->setValue(100);  // 25 %: 880 pixels, wider than the picture
    EXPECT_EQ(hc.panel.CropLeft, 0);
    EXPECT_EQ(hc.panel.CropWidth, 880);
}

// With real timers and events: a change shows a new preview as soon as its delay has passed.
TEST_F(PanelTest, ChangesShowANewPreviewWithoutBlocking) {
    showPanel();
    chooseRow(36);
    QTest::qWait(10);
    idle();
    p->Timer1Timer();
    // The later change is detected by comparing against the pixels that shownBefore receives from
    // the current preview.
    const Bitmap before = hc.panel.PreviewImage;
    Bitmap shownBefore;
    shownBefore.assign(before);

    // Clicking the option arms the preview timer, and the event loop then renders without any
    // direct call from the test.
    p->optionBox(2)->click();  // soften edges: re-armed with 100 ms
    EXPECT_TRUE(hc.panel.CheckBox2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toolkit::BitmapsEqual(hc.panel.PreviewImage, shownBefore); }, 1000));

    // A slider release: 200 ms debounce, then the preview 200 ms later.
    p->trackBar(toolkit::TrackBar1)->setValue(33);
    // idle() clears the stop request raised by the slider change. The black fill makes any later
    // render visible. The 1500 ms wait covers the 200 ms debounce plus the 200 ms delay.
    idle();
    hc.panel.PreviewImage.fill(toolkit::kBlack);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toolkit::pixel24(hc.panel.PreviewImage.scanLine(3), 3) != toolkit::kBlack; }, 1500));
}

namespace {

// A sink whose event pump runs one more preview trigger, as a timer event arriving mid-render would.
struct ReentrantSink : toolkit::ProgressSink {
    // The hook is moved out and cleared before it runs. A pump that happens inside the nested call
    // therefore finds no hook, and the hook fires at most once.
    std::function<void()> onPump;
    void processMessages() override {
        if (onPump) {
            auto f = std::move(onPump);
            onPump = nullptr;
            f();
        }
    }
};

}  // namespace

// This test builds its own context so that the render's event pump goes through ReentrantSink. A
// second trigger then lands in the middle of the first render.
TEST(PanelPreview, TriggerDuringARenderOfStyle0IsRefusedAndTriedAgain) {
    toolkit::PanelState panelState;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    toolkit::HeadlessAssets assets;
    ReentrantSink sink;
    toolkit::Views views;
    toolkit::StyleContext ctx(panelState, main, flags, assets, sink, views);
    main.Image1 = MappingPicture(300, 300);
    main.Image2.assign(main.Image1);
    FakeLink link;
    panel::ParameterPanel p(nullptr, ctx, link);
    p.leftButtonDown = [] { return false; };
    p.show();
    p.FormActivate();
    ASSERT_EQ(panelState.StyleIndex, 0);  // a render of style 0 leaves PreviewStyle at 0

    flags.AbortRequested = false;
    int nested = 0;
    // The nested trigger sees the first render still running and must be refused, because both
    // renders would work on the same preview pictures.
    sink.onPump = [&] {
        ++nested;
        EXPECT_TRUE(p.rendering());
        p.Timer1Timer();  // must not start a second render over the first one's pictures
    };
    p.Timer1Timer();
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(p.rendering());
    // A positive interval after the render shows that the refused trigger was re-armed instead of
    // being lost.
    EXPECT_GT(panelState.Timer1Interval, 0);  // the refused trigger comes back
}
