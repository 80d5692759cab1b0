// The retouch brush window: the cursor side, the wheel, the brush shape and its preview, and the
// window's handlers against a recording host.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <vector>

#include "panel/retouch_window.h"

using namespace panel;
using toolkit::Bitmap;

namespace {

// Reads byte 2 of pixel x, taking three bytes per pixel; the brush pictures are grey, so this one
// byte stands for the whole pixel.
int grey(const Bitmap& b, int x, int y) { return b.scanLine(y)[3 * x + 2]; }

// Host double for the window: zoom and the main window's frame come from plain fields the tests
// can change, and every cursor number and every panel showing is recorded in call order.
struct RecordingHost : RetouchHost {
    int zoom = 100;
    std::vector<int> cursors;
    int panelShown = 0;
    // With this frame, the first showing places the form at (325,340), which a later test checks.
    QRect frame{300, 200, 900, 600};
    int viewZoom() const override { return zoom; }
    void setResultCursor(int number) override { cursors.push_back(number); }
    QRect mainWindowFrame() const override { return frame; }
    void showPanel() override { ++panelShown; }
};

}  // namespace

// Each row gives a zoom and a brush size with the expected cursor side; each doubled row is
// exactly twice its undoubled twin (251 to 502, 17 to 34), so X2 only doubles the side.
TEST(RetouchCursor, TheSideFollowsZoomAndSizeWithinItsLimitsAndDoublesWithX2) {
    const struct {
        int zoom, size;
        bool doubled;
        int side;
    } cases[] = {{100, 99, false, 83}, {400, 199, false, 251}, {400, 199, true, 502}, {25, 5, false, 17},
                 {25, 5, true, 34},    {120, 100, false, 101}, {1000, 5, false, 42}};
    for (const auto& c : cases)
        EXPECT_EQ(RetouchCursorSide(c.zoom, c.size, c.doubled), c.side) << c.zoom << " " << c.size << " " << c.doubled;
}

// In an 83-pixel cursor the centre is (41,41); rows 0 and 1 at column 41 form a ring two pixels
// thick (white outside, black inside), and the cross arms reach three pixels from the centre,
// since 38 and 44 are black but 37 and 45 are clear.
TEST(RetouchCursor, IsAWhiteAndABlackRingWithACrossOnTheHotSpotAndSeeThroughElsewhere) {
    const QImage c = MakeRetouchCursor(83);
    ASSERT_EQ(c.size(), QSize(83, 83));
    auto opaque = [&](int x, int y) { return qAlpha(c.pixel(x, y)) == 255; };
    EXPECT_EQ(c.pixel(41, 0), qRgb(255, 255, 255));  // the outer ring
    EXPECT_EQ(c.pixel(41, 1), qRgb(0, 0, 0));        // the inner ring
    EXPECT_FALSE(opaque(41, 2));
    EXPECT_EQ(c.pixel(41, 41), qRgb(0, 0, 0));  // the cross
    EXPECT_EQ(c.pixel(41, 38), qRgb(0, 0, 0));
    EXPECT_EQ(c.pixel(44, 41), qRgb(0, 0, 0));
    EXPECT_FALSE(opaque(41, 37));
    EXPECT_FALSE(opaque(45, 41));
    EXPECT_FALSE(opaque(41, 20));
    EXPECT_FALSE(opaque(0, 0));
    EXPECT_FALSE(opaque(82, 82));
}

// A positive delta shrinks the brush by 5 and a negative one grows it by 5, with 7 held at 5 and
// 197 at 199; a delta of -1 still makes a full step, and zero changes nothing.
TEST(RetouchCursor, TheWheelStepsTheSizeByFiveWithinItsRange) {
    EXPECT_EQ(WheelBrushSize(7, 120), 5);
    EXPECT_EQ(WheelBrushSize(197, -120), 199);
    EXPECT_EQ(WheelBrushSize(99, 120), 94);
    EXPECT_EQ(WheelBrushSize(99, -1), 104);
    EXPECT_EQ(WheelBrushSize(99, 0), 99);
}

// For x = 150 on row 99, the distance is about 50.5, and (50.5 - 38) / 62 * 255 is about 51; x =
// 61 lies at about 38.5 and gives 2; x = 199 lies at about 99.5 and gives 253.
TEST(RetouchBrushShape, IsBlackTo38WhiteFrom100AndLinearBetween) {
    const Bitmap b = MakeBrushShape();
    ASSERT_EQ(b.width(), 200);
    ASSERT_EQ(b.height(), 200);
    // Along row 99, pixel x lies at sqrt((x + 0.5 - 100)^2 + 0.25) from the centre.
    const std::pair<int, int> row99[] = {{100, 0}, {62, 0}, {61, 2}, {138, 2}, {150, 51}, {199, 253}, {0, 253}};
    for (auto [x, value] : row99) EXPECT_EQ(grey(b, x, 99), value) << x;
    EXPECT_EQ(grey(b, 0, 0), 255);
    EXPECT_EQ(grey(b, 199, 30), 255);
    // Grey: every channel alike.
    const uint8_t* row = b.scanLine(120);
    EXPECT_EQ(row[3 * 150], row[3 * 150 + 1]);
    EXPECT_EQ(row[3 * 150], row[3 * 150 + 2]);
}

// A size of 99 spans rows 51 to 149, so rows 45 and 155 stay white; a strength of 5 lifts the
// darkest pixel to 242, and a size of 5 leaves row 104 white.
TEST(RetouchPreview, TheStrengthPalesTheBrushAndTheSizeSetsItsExtent) {
    RetouchSettings s;
    s.TrackBar1 = 99;
    s.TrackBar2 = 100;
    DrawBrushPreview(s);
    EXPECT_EQ(grey(s.Image1, 100, 100), 0);
    EXPECT_EQ(grey(s.Image1, 100, 45), 255);  // beyond the 99-pixel brush, drawn from 51 to 149
    EXPECT_EQ(grey(s.Image1, 100, 155), 255);
    EXPECT_LT(grey(s.Image1, 100, 60), 255);
    s.TrackBar2 = 5;
    DrawBrushPreview(s);
    int darkest = 255;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) darkest = std::min(darkest, grey(s.Image1, x, y));
    EXPECT_EQ(darkest, 242);
    s.TrackBar1 = 5;
    s.TrackBar2 = 100;
    DrawBrushPreview(s);
    EXPECT_EQ(grey(s.Image1, 100, 100), 0);
    EXPECT_EQ(grey(s.Image1, 100, 104), 255);
}

// Members are destroyed in reverse order of declaration, so the form goes before the host and
// settings it was built with.
class RetouchFormTest : public ::testing::Test {
protected:
    void SetUp() override { form = std::make_unique<RetouchForm>(nullptr, hc.ctx, settings, host); }
    toolkit::HeadlessContext hc;
    RetouchSettings settings;
    RecordingHost host;
    std::unique_ptr<RetouchForm> form;
};

TEST_F(RetouchFormTest, HasTheControlsOfItsLayout) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Retouch brush"));
    EXPECT_EQ(form->size(), QSize(257, 279));
    EXPECT_EQ(form->trackBar1()->geometry(), QRect(39, 222, 178, 20));
    EXPECT_EQ(form->trackBar1()->minimum(), 5);
    EXPECT_EQ(form->trackBar1()->maximum(), 199);
    EXPECT_EQ(form->trackBar1()->value(), 99);
    EXPECT_EQ(form->trackBar2()->geometry(), QRect(39, 249, 178, 20));
    EXPECT_EQ(form->trackBar2()->minimum(), 5);
    EXPECT_EQ(form->trackBar2()->value(), 100);
    EXPECT_EQ(form->checkBox1()->text(), QStringLiteral("X 2"));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // The focus holders lie outside the client area.
    EXPECT_GE(form->button1()->y(), 279);
    EXPECT_GE(form->button2()->y(), 279);
}

// Zoom 100 and size 99 give the 83-pixel cursor of the first table row; only the first showing
// places the form and sends cursor numbers 3 then 2, while every showing hides both icons.
TEST_F(RetouchFormTest, TheFirstShowingPlacesItAndBuildsTheCursorAndEveryShowingHidesTheIcons) {
    hc.panel.Image12Visible = hc.panel.Image13Visible = true;
    form->show();
    EXPECT_EQ(form->pos(), QPoint(325, 340));
    EXPECT_TRUE(settings.FirstRun);
    EXPECT_EQ(settings.Cursor2.width(), 83);
    EXPECT_EQ(host.cursors, (std::vector<int>{3, 2}));
    EXPECT_FALSE(hc.panel.Image12Visible);
    EXPECT_FALSE(hc.panel.Image13Visible);
    EXPECT_EQ(grey(settings.Image1, 100, 100), 0);

    form->hide();
    form->move(10, 10);
    hc.panel.Image12Visible = hc.panel.Image13Visible = true;
    host.cursors.clear();
    form->show();
    EXPECT_EQ(form->pos(), QPoint(10, 10));  // where the user left it
    EXPECT_TRUE(host.cursors.empty());
    EXPECT_FALSE(hc.panel.Image12Visible);
    EXPECT_FALSE(hc.panel.Image13Visible);
}

// Closing clears the manual brush mode, requests an abort, drops the cursor, sends cursor 3 last
// and shows the panel once.
TEST_F(RetouchFormTest, ClosingEndsTheModeStopsThePreviewAndShowsThePanel) {
    form->show();
    hc.main.ManualBrushActive = true;
    form->close();
    EXPECT_FALSE(hc.main.ManualBrushActive);
    EXPECT_TRUE(hc.flags.AbortRequested);
    EXPECT_TRUE(settings.Cursor2.isNull());
    EXPECT_EQ(host.cursors.back(), 3);
    EXPECT_EQ(host.panelShown, 1);
}

// Zoom 400 with size 199 gives 251, as in the side table; with X2 the side becomes 502 and the hot
// spot (251,251) is its centre. The wheel clamps at both ends, and a strength of 5 gives the same
// 242 as the preview test.
TEST_F(RetouchFormTest, SlidersWheelAndX2RebuildTheCursorAndThePreview) {
    form->show();
    host.zoom = 400;
    form->trackBar1()->setValue(199);
    EXPECT_EQ(settings.TrackBar1, 199);
    EXPECT_EQ(settings.Cursor2.width(), 251);
    form->checkBox1()->click();
    EXPECT_TRUE(settings.CheckBox1);
    EXPECT_EQ(settings.Cursor2.width(), 502);
    EXPECT_EQ(settings.Cursor2HotSpot, QPoint(251, 251));

    form->trackBar1()->setValue(7);
    form->FormMouseWheel(120);
    EXPECT_EQ(settings.TrackBar1, 5);
    form->trackBar1()->setValue(197);
    form->FormMouseWheel(-120);
    EXPECT_EQ(settings.TrackBar1, 199);
    form->FormMouseWheel(0);
    EXPECT_EQ(settings.TrackBar1, 199);

    form->trackBar2()->setValue(5);
    EXPECT_EQ(settings.TrackBar2, 5);
    EXPECT_EQ(grey(settings.Image1, 100, 100), 242);
    EXPECT_EQ(host.cursors.back(), 2);
}
