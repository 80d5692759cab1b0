// The style catalogue, the sliders' change logic and the options of the parameter panel.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "panel_fixture.h"
#include "styles/registry.h"

using namespace paneltest;
using toolkit::TrackBar1;
using toolkit::TrackBar2;
using toolkit::TrackBar3;
using toolkit::TrackBar4;
using toolkit::TrackBar5;

// Style 0 sits in list row 1, not row 0, and its five sliders show its defaults; ParamValues equal
// to DefaultParamValues means no style has been changed yet.
TEST_F(PanelTest, CreationMakesStyle0CurrentWithItsDefaults) {
    EXPECT_EQ(hc.panel.StyleIndex, 0);
    EXPECT_EQ(p->ItemIndex(), 1);
    EXPECT_EQ(p->Edit1Text(), QStringLiteral("Pencil sketch 1"));
    EXPECT_EQ(sliders(), (std::array<int, 5>{20, 100, 80, 160, 25}));
    EXPECT_EQ(p->trackBar(TrackBar1)->value(), 20);
    EXPECT_EQ(p->valueLabel(TrackBar4)->text(), QStringLiteral("25"));
    EXPECT_EQ(p->captionLabel(TrackBar1)->text(), QStringLiteral("Edge threshold"));
    EXPECT_EQ(hc.panel.ParamValues, hc.panel.DefaultParamValues);
    EXPECT_TRUE(p->FirstActivation());
}

// The defaults table is indexed by style number, not by list row; eight styles are spot-checked,
// each value reported with its style and P number.
TEST_F(PanelTest, DefaultsTableHoldsEachStylesFiveValues) {
    const struct {
        int style;
        std::array<int, 5> defaults;
    } cases[] = {
        {0, {20, 100, 80, 160, 25}},  {6, {35, 5, 30, 140, 0}},     {7, {20, 80, 25, 0, 30}},
        {13, {127, 0, 50, 0, 0}},     {14, {200, 10, 60, 160, 70}}, {22, {100, 80, 30, 25, 130}},
        {26, {12, 45, 100, 0, 0}},    {30, {10, 100, 20, 0, 127}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(hc.panel.DefaultParamValues[size_t(c.style)][size_t(k)], c.defaults[size_t(k)])
                << "style " << c.style << " P" << k + 1;
}

// List rows and style numbers differ (row 32 is style 12, row 4 is style 16), and choosing a row
// also closes the list.
TEST_F(PanelTest, ListRowsSelectTheirStyle) {
    const struct {
        int row, style;
        const char* text;
    } cases[] = {{32, 12, "Vivify photo"}, {4, 16, "Oil pastel sketch (color)"}, {36, 14, "Frame, texture and text only"},
                 {21, 30, "Painting 11 (brushstrokes)"}};
    for (const auto& c : cases) {
        chooseRow(c.row);
        EXPECT_EQ(hc.panel.StyleIndex, c.style) << c.row;
        EXPECT_EQ(p->Edit1Text(), QString::fromUtf8(c.text));
        EXPECT_FALSE(p->listVisible());
    }
    chooseRow(32);
    EXPECT_EQ(sliders(), (std::array<int, 5>{35, 100, 55, 128, 20}));
    EXPECT_EQ(p->captionLabel(TrackBar4)->text(), QStringLiteral("Level of contrast"));
}

// A drag stores the value under the current style, here ParamValues[0][0] for style 0, asks any
// running conversion to abort and arms Timer3 at 200 ms.
TEST_F(PanelTest, SliderChangesAreStoredPerStyleAndRestored) {
    p->trackBar(TrackBar1)->setValue(50);  // as the user drags it
    EXPECT_EQ(hc.panel.ParamValues[0][0], 50);
    EXPECT_EQ(p->valueLabel(TrackBar1)->text(), QStringLiteral("50"));
    EXPECT_TRUE(hc.flags.AbortRequested);
    EXPECT_EQ(hc.panel.Timer3Interval, 200);

    chooseRow(32);  // style 12
    EXPECT_EQ(hc.panel.position(TrackBar1), 35);
    p->trackBar(TrackBar5)->setValue(77);

    // Back on style 0 the slider shows the stored 50. Back on style 12, TrackBar5's 77 appears
    // third in sliders(), because TrackBar5 carries P3, while the defaults table keeps 55.
    chooseRow(1);
    EXPECT_EQ(sliders(), (std::array<int, 5>{50, 100, 80, 160, 25}));
    chooseRow(32);
    EXPECT_EQ(sliders(), (std::array<int, 5>{35, 100, 77, 128, 20}));
    EXPECT_EQ(hc.panel.DefaultParamValues[12][2], 55);
}

// For styles 10 and 11, P4 (TrackBar3) is a minimum and P5 (TrackBar4) a maximum: P5 set to 10
// under P4's 15 drags P4 to 10, and P4 then set to 90 above P5's 10 is put back to 10, in the
// state and on the slider.
TEST_F(PanelTest, MinimumNeverAboveMaximumForStyles10And11) {
    chooseRow(23);  // style 10: P4 15, P5 180
    p->trackBar(TrackBar4)->setValue(10);  // P5 below P4 pulls P4 down with it
    EXPECT_EQ(hc.panel.position(TrackBar3), 10);
    EXPECT_EQ(hc.panel.ParamValues[10][3], 10);
    p->trackBar(TrackBar3)->setValue(90);  // P4 above P5 snaps back
    EXPECT_EQ(hc.panel.position(TrackBar3), 10);
    EXPECT_EQ(p->trackBar(TrackBar3)->value(), 10);

    // Other styles keep their own order of values.
    chooseRow(1);
    // For style 0 a P5 of 5 leaves P4 at 160, so no ordering is kept there.
    p->trackBar(TrackBar4)->setValue(5);
    EXPECT_EQ(hc.panel.position(TrackBar3), 160);
}

// Choosing style 11 keeps its default P4 of 15 in ParamValues[11][3]; the panel does not rewrite
// stored values when a style is selected.
TEST_F(PanelTest, SelectingAStyleNeverAltersItsStoredValues) {
    chooseRow(2);   // style 1 leaves P5 at 0
    chooseRow(24);  // style 11 stores P4 15 under P5 180
    EXPECT_EQ(hc.panel.position(TrackBar3), 15);
    EXPECT_EQ(hc.panel.ParamValues[11][3], 15);
    EXPECT_EQ(hc.panel.ParamValues[1], hc.panel.DefaultParamValues[1]);
}

// TrackBar2's range comes from the style row: style 6 gives 1..10 with position 5, style 26 gives
// 0..360, and style 0 gives a maximum of 255.
TEST_F(PanelTest, SecondSliderRangeFollowsTheStyle) {
    chooseRow(13);  // style 6: P2 1..10
    EXPECT_EQ(p->trackBar(TrackBar2)->maximum(), 10);
    EXPECT_EQ(p->trackBar(TrackBar2)->minimum(), 1);
    EXPECT_EQ(hc.panel.position(TrackBar2), 5);

    chooseRow(29);  // style 26: P2 0..360
    EXPECT_EQ(p->trackBar(TrackBar2)->maximum(), 360);
    p->trackBar(TrackBar2)->setValue(300);
    chooseRow(1);
    EXPECT_EQ(p->trackBar(TrackBar2)->maximum(), 255);
    EXPECT_EQ(hc.panel.position(TrackBar2), 100);
    EXPECT_EQ(hc.panel.ParamValues[26][1], 300);
    // Style 6's maximum of 10 limits only what its slider shows; style 26's stored 300 survives
    // and comes back when style 26 is chosen again.
    chooseRow(13);  // a narrow range clamps what is shown, never what is stored
    EXPECT_EQ(hc.panel.ParamValues[26][1], 300);
    chooseRow(29);
    EXPECT_EQ(hc.panel.position(TrackBar2), 300);
}

// With the panel hidden, a choice updates sliders and captions but leaves Timer1 at 0. Once shown,
// a choice arms it at 400 ms, or at 800 ms while a conversion runs, and also requests that
// conversion to abort.
TEST_F(PanelTest, SelectionArmsThePreviewOnlyWhileShown) {
    chooseRow(32);
    EXPECT_EQ(hc.panel.Timer1Interval, 0);  // hidden: sliders and captions only
    showPanel();
    hc.panel.Timer1Interval = 0;
    chooseRow(1);
    EXPECT_EQ(hc.panel.Timer1Interval, 400);
    hc.main.Busy = true;  // a conversion runs
    hc.flags.AbortRequested = false;
    chooseRow(32);
    EXPECT_EQ(hc.panel.Timer1Interval, 800);
    EXPECT_TRUE(hc.flags.AbortRequested);
}

// While the mouse button is held, each Timer3 tick re-arms Timer3 at 200 ms and leaves the preview
// off. The first tick after release stops Timer3 and arms Timer1 at 200 ms.
TEST_F(PanelTest, DebounceWaitsForTheMouseButton) {
    showPanel();
    hc.panel.Timer1Interval = 0;
    buttonDown = true;
    p->trackBar(TrackBar1)->setValue(60);
    p->Timer3Timer();
    EXPECT_EQ(hc.panel.Timer3Interval, 200);
    EXPECT_EQ(hc.panel.Timer1Interval, 0);
    buttonDown = false;
    p->Timer3Timer();
    EXPECT_EQ(hc.panel.Timer3Interval, 0);
    EXPECT_EQ(hc.panel.Timer1Interval, 200);
}

// Only P2 returns to its default of 100, while P1 keeps 3, and the double-clicked slider becomes
// LastTrackBar.
TEST_F(PanelTest, CaptionDoubleClickRestoresOnlyThatDefault) {
    p->trackBar(TrackBar1)->setValue(3);
    p->trackBar(TrackBar2)->setValue(4);
    p->captionDoubleClick(TrackBar2);
    EXPECT_EQ(sliders(), (std::array<int, 5>{3, 100, 80, 160, 25}));
    EXPECT_EQ(p->LastTrackBar(), TrackBar2);
}

// For style 22, Label6Click sets P2 to 255 and shows "MAX"; a second click at 255 still shows
// "MAX", and moving P2 to 200 shows the number again. For style 15, Label7Click sets P3
// (TrackBar5) to 100, shown as "MAX".
TEST_F(PanelTest, MaxMarkerForStyles15_22And25Only) {
    chooseRow(27);  // style 22: "MAX" on P2
    hc.flags.AbortRequested = false;
    p->Label6Click();
    EXPECT_EQ(hc.panel.position(TrackBar2), 255);
    EXPECT_EQ(hc.panel.Label6Caption(), QStringLiteral("MAX"));
    EXPECT_EQ(p->valueLabel(TrackBar2)->text(), QStringLiteral("MAX"));
    EXPECT_TRUE(hc.flags.AbortRequested);
    EXPECT_EQ(hc.panel.Timer1Interval, 200);
    p->Label6Click();  // already at 255: still "MAX"
    EXPECT_EQ(hc.panel.Label6Caption(), QStringLiteral("MAX"));
    p->trackBar(TrackBar2)->setValue(200);
    EXPECT_EQ(hc.panel.Label6Caption(), QStringLiteral("200"));

    chooseRow(17);  // style 15: "MAX" on P3
    p->Label7Click();
    EXPECT_EQ(hc.panel.position(TrackBar5), 100);
    EXPECT_EQ(hc.panel.Label7Caption(), QStringLiteral("MAX"));

    chooseRow(1);  // other styles: nothing
    const auto before = sliders();
    p->Label6Click();
    p->Label7Click();
    EXPECT_EQ(sliders(), before);
    EXPECT_NE(hc.panel.Label6Caption(), QStringLiteral("MAX"));
}

// Only a change of P4 (TrackBar3) keeps the two icons visible; a change of P3 hides both.
TEST_F(PanelTest, IconsHideOnEveryParameterButP4) {
    hc.panel.Image12Visible = hc.panel.Image13Visible = true;
    p->trackBar(TrackBar3)->setValue(99);  // P4
    EXPECT_TRUE(hc.panel.Image12Visible);
    p->trackBar(TrackBar5)->setValue(9);  // P3
    EXPECT_FALSE(hc.panel.Image12Visible);
    EXPECT_FALSE(hc.panel.Image13Visible);
}

// Each case starts Timer1 at a set interval and expects the new one: soften 0 to 100 and 450 to
// 500, texture 300 to 400, strength 100 to 200, tile step 200 to 700 and 1200 to 1500, tile
// release 650 to 700, and both X 2 options 100 to 500.
TEST_F(PanelTest, OptionClicksReArmThePreviewWithinTheirCaps) {
    const struct {
        const char* what;
        std::function<void(panel::ParameterPanel&)> act;
        int from, expected;
    } cases[] = {
        {"soften", [](auto& q) { q.CheckBox2Click(); }, 0, 100},
        {"soften capped", [](auto& q) { q.CheckBox2Click(); }, 450, 500},
        {"texture", [](auto& q) { q.CheckBox3Click(); }, 300, 400},
        {"strength", [](auto& q) { q.TextureListClick(2); }, 100, 200},
        {"tile step", [](auto& q) { q.UpDown1Click(1); }, 200, 700},
        {"tile step capped", [](auto& q) { q.UpDown1Click(1); }, 1200, 1500},
        {"tile release", [](auto& q) { q.UpDown1MouseUp(); }, 650, 700},
        {"X 2", [](auto& q) { q.CheckBox6Click(); }, 100, 500},
        {"X 2 of style 28", [](auto& q) { q.CheckBox8MouseUp(); }, 100, 500},
    };
    for (const auto& c : cases) {
        hc.panel.Timer1Interval = c.from;
        c.act(*p);
        EXPECT_EQ(hc.panel.Timer1Interval, c.expected) << c.what;
    }
}

// UpDown1Click(3) turns texture on, labels the box with the one-based "Texture 4" and fills Image4
// with that tile. TextureTile stays -1 until the mouse is released; 99 stops at index 9, the tenth
// tile.
TEST_F(PanelTest, TextureChoiceFillsThePaperTile) {
    p->UpDown1Click(3);
    EXPECT_TRUE(hc.panel.CheckBox3);
    EXPECT_TRUE(p->optionBox(3)->isChecked());
    EXPECT_EQ(p->optionBox(3)->text(), QStringLiteral("Texture 4  "));
    EXPECT_EQ(toolkit::pixel24(hc.main.Image4.scanLine(100), 100), (toolkit::Rgb{70, 70, 70}));
    EXPECT_EQ(hc.panel.TextureTile, -1);  // stored on release
    p->UpDown1Click(99);                   // the arrows stop at tile 10
    p->UpDown1MouseUp();
    EXPECT_EQ(hc.panel.TextureTile, 9);
    EXPECT_EQ(toolkit::pixel24(hc.main.Image4.scanLine(0), 0), (toolkit::Rgb{190, 190, 190}));

    // Choosing a strength from the list also turns texture on, and stores index 1 as both
    // TextureStrength and TextureListIndex.
    hc.panel.CheckBox3 = false;
    p->TextureListClick(1);
    EXPECT_TRUE(hc.panel.CheckBox3);
    EXPECT_EQ(hc.panel.TextureStrength, 1);
    EXPECT_EQ(hc.panel.TextureListIndex, 1);
}
