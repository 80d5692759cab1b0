// The panel as a window: Draw!, keys, deferred close, collapse; and the style list.
#include <QCloseEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include "panel/thumbnails.h"
#include "panel/widgets.h"
#include "panel_fixture.h"
#include "styles/registry.h"
#include "toolkit/random.h"

using namespace paneltest;

TEST_F(PanelTest, DrawHandsTheStyleToTheConversionTimerAndHides) {
    showPanel();
    chooseRow(32);
    idle();
    hc.panel.EraseBkCheckBox = true;
    QTest::mouseClick(p->drawButton(), Qt::LeftButton);
    ASSERT_FALSE(link.armed.empty());
    for (int ms : link.armed) EXPECT_EQ(ms, 400);
    EXPECT_EQ(hc.panel.StyleIndex, 12);  // what the conversion timer will run
    EXPECT_TRUE(hc.flags.AbortRequested);
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(hc.panel.Visible);
    EXPECT_FALSE(hc.main.EraseBackground);  // "Don't erase background" was ticked
}

TEST_F(PanelTest, RightClickOnDrawStartsTooButNotWhileBatchRuns) {
    showPanel();
    QTest::mouseClick(p->drawButton(), Qt::RightButton);
    EXPECT_EQ(link.armed, std::vector<int>{400});
    EXPECT_TRUE(hc.main.EraseBackground);

    showPanel();
    link.armed.clear();
    link.batch = true;  // the batch window runs its own conversions: Draw! only closes the panel
    p->SpeedButton1Click();
    EXPECT_TRUE(link.armed.empty());
    EXPECT_FALSE(p->isVisible());
}

TEST_F(PanelTest, InsertCyclesWindowStyles) {
    link.skin = 4;
    for (int expected : {1, 3, 2, 1}) {
        EXPECT_TRUE(p->FormKeyDown(Qt::Key_Insert));
        EXPECT_EQ(link.skin, expected);
    }
    hc.main.Busy = true;
    p->FormKeyDown(Qt::Key_Insert);
    EXPECT_EQ(link.applied.size(), 4u);
}

TEST_F(PanelTest, LeftAndRightMoveTheLastSliderThroughItsChangeLogic) {
    showPanel();
    p->FormKeyDown(Qt::Key_Right);
    EXPECT_EQ(hc.panel.position(toolkit::TrackBar1), 21);
    p->captionClick(toolkit::TrackBar4);
    QTest::keyClick(p->goButton(), Qt::Key_Left);  // the key preview sees it before the button
    EXPECT_EQ(hc.panel.position(toolkit::TrackBar4), 24);
    EXPECT_EQ(hc.panel.ParamValues[0][4], 24);
    EXPECT_TRUE(hc.flags.AbortRequested);
}

TEST_F(PanelTest, CloseWaitsForARunningConversion) {
    showPanel();
    hc.main.Busy = true;
    p->close();
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->ClosePending());
    EXPECT_TRUE(hc.flags.AbortRequested);
    p->Timer2Timer();  // 500 ms later the close goes ahead, finished or not
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(p->ClosePending());
}

TEST_F(PanelTest, CollapseToTheThumbnailAndExpandBack) {
    showPanel();
    p->setGeometry(300, 200, 527, 560);
    const QRect before = p->geometry();
    p->Image7Click();
    EXPECT_TRUE(hc.panel.PanelCollapsed);
    EXPECT_TRUE(p->shrunk());
    EXPECT_EQ(p->size(), QSize(80, 80));
    EXPECT_EQ(p->geometry().topLeft(), QPoint(11, 112));  // the main window's corner (none here)
    // A frameless tool window, with nothing a window manager would draw a caption or buttons for.
    for (const Qt::WindowFlags flags : {p->windowFlags(), p->windowHandle()->flags()}) {
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
        EXPECT_FALSE(flags & (Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    }
    p->Image8MouseEnter();
    EXPECT_FALSE(p->shrunk());
    EXPECT_EQ(p->geometry(), before);
    EXPECT_FALSE(p->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p->windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(hc.panel.PanelCollapsed);  // the finishing step collapses it again after a run
    EXPECT_DOUBLE_EQ(p->windowOpacity(), 1.0);
}

TEST_F(PanelTest, HeaderRowsAndListKeys) {
    showPanel();
    p->setItemIndex(6);
    p->FormKeyDown(Qt::Key_Down);  // onto the header "Pen & Ink sketch effects"
    EXPECT_TRUE(p->listVisible());
    EXPECT_EQ(p->ItemIndex(), 7);
    EXPECT_EQ(hc.panel.StyleIndex, 14);
    EXPECT_EQ(p->Edit1Text(), QStringLiteral("Pen & Ink sketch effects"));
    p->FormKeyDown(Qt::Key_Escape);
    EXPECT_FALSE(p->listVisible());

    const struct {
        int from, key, to;
    } steps[] = {{36, Qt::Key_Down, 36}, {1, Qt::Key_Up, 1}, {33, Qt::Key_Down, 34}, {35, Qt::Key_Up, 34}};
    for (const auto& s : steps) {
        p->setItemIndex(s.from);
        p->FormKeyDown(s.key);
        EXPECT_EQ(p->ItemIndex(), s.to) << s.from;
    }

    hc.main.Image2 = toolkit::Bitmap(10, 10);  // merging needs pictures of one size
    const struct {
        int from, key, to;
    } unavailable[] = {{33, Qt::Key_Down, 36}, {35, Qt::Key_Up, 33}};
    for (const auto& s : unavailable) {
        p->setItemIndex(s.from);
        p->FormKeyDown(s.key);
        EXPECT_EQ(p->ItemIndex(), s.to) << s.from;
    }
    p->setItemIndex(34);
    p->ListBox1Click();
    EXPECT_EQ(p->ItemIndex(), 36);
    EXPECT_EQ(hc.panel.StyleIndex, 14);
}

TEST_F(PanelTest, ListHoverChoiceAndHeaders) {
    showPanel();
    p->thumbnailPopup().ShowPreview = false;
    p->Edit1Click();
    EXPECT_TRUE(p->listVisible());

    QTest::mouseClick(p->styleList(), Qt::LeftButton, {}, p->styleList()->rowRect(10).center());
    EXPECT_TRUE(p->listVisible());  // a header chooses nothing
    EXPECT_EQ(hc.panel.StyleIndex, 0);

    p->ListBox1MouseMove(32);  // hovering moves the selection only
    p->ListBox1MouseMove(31);  // headers are skipped
    p->ListBox1MouseLeave();
    EXPECT_FALSE(p->listVisible());
    EXPECT_EQ(hc.panel.StyleIndex, 0);
    EXPECT_EQ(p->ItemIndex(), 32);
    p->Edit1Click();  // opening again makes the hovered row current
    EXPECT_EQ(hc.panel.StyleIndex, 12);

    idle();
    hc.panel.Timer1Interval = 0;
    QTest::mouseClick(p->styleList(), Qt::LeftButton, {}, p->styleList()->rowRect(32).center());
    EXPECT_FALSE(p->listVisible());     // the current row only closes the list
    EXPECT_FALSE(hc.flags.AbortRequested);
    EXPECT_EQ(hc.panel.Timer1Interval, 0);
}

TEST_F(PanelTest, ThumbnailsAreMadeOnceOnFirstUse) {
    // A thumbnail is made once, on first request, and kept.
    panel::StyleThumbnails& t = p->thumbnails();
    toolkit::SetRandSeed(12345);
    t.image(0);  // a seeded style: the generator is left as it was for whatever else runs
    EXPECT_EQ(toolkit::RandSeed, 12345u);
    const QImage& vivify = t.image(27);  // row 32
    EXPECT_EQ(vivify.size(), QSize(195, 195));
    EXPECT_TRUE(t.made(27));
    EXPECT_FALSE(t.made(30));
    // The image list holds two spare pictures past the 31 the list shows: the plain picture.
    EXPECT_EQ(t.image(32).size(), QSize(195, 195));
    EXPECT_TRUE(t.image(33).isNull());
    EXPECT_EQ(&t.image(27), &vivify);
}
