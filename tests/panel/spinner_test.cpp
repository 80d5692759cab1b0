// The busy spinner's frames.
#include <gtest/gtest.h>

#include "panel/spinner.h"

// The strip holds eight 111-pixel slots (8 * 111 = 888). Frame 0 starts at column 1, so frame 7
// starts at 7 * 111 + 1 = 778. Its last column would be 888, past the strip, which is why alpha is
// 0 at x = 110. One more advance wraps the frame back to 0.
TEST(BusySpinner, FramesComeFromTheStripOnePixelRightOfTheirSlotAndWrap) {
    toolkit::HeadlessContext hc;
    toolkit::Bitmap strip(888, 111, toolkit::PixelFormat::pf32bit);
    for (int y = 0; y < 111; ++y) {
        uint8_t* row = strip.scanLine(y);
        // Blue is the column number modulo 251, so columns within one frame stay distinct and the
        // source column can be read back; alpha is made opaque so that a clear pixel can only come
        // from outside the strip.
        for (int x = 0; x < 888; ++x) row[4 * x] = uint8_t(x % 251), row[4 * x + 3] = 255;
    }
    hc.assets.add(QStringLiteral("LoaderForm.Strip"), strip);
    panel::BusySpinner spinner(hc.ctx);
    auto blueAt = [&](int x) { return hc.panel.SpinnerFrame.scanLine(50)[4 * x]; };
    auto alphaAt = [&](int x) { return hc.panel.SpinnerFrame.scanLine(50)[4 * x + 3]; };

    spinner.start();
    EXPECT_TRUE(spinner.running());
    EXPECT_EQ(hc.panel.SpinnerFrame.width(), 111);
    EXPECT_EQ(blueAt(0), 1);
    for (int i = 0; i < 7; ++i) spinner.advance();
    EXPECT_EQ(spinner.frame(), 7);
    EXPECT_EQ(blueAt(0), uint8_t(778 % 251));
    EXPECT_EQ(alphaAt(109), 255);
    EXPECT_EQ(alphaAt(110), 0);  // past the strip's end
    spinner.advance();
    EXPECT_EQ(spinner.frame(), 0);
    spinner.stop();
    EXPECT_FALSE(spinner.running());
}

// ---------------------------------------------------------------------------------------------
// The thumbnail pop-up's fade and the spinner's place beside the panel

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <set>

#include "panel/thumbnails.h"
#include "panel/widgets.h"
#include "panel_fixture.h"
#include "styles/registry.h"

// Showing starts a 750 ms wait from blend 0. Each tick then adds 5 and sets a 30 ms interval, so
// 45 ticks reach 225. The next tick ends the fade, puts the interval back to 750 and keeps blend
// at 225. Hiding resets both values.
TEST(ThumbnailFade, WaitsThenRisesByFiveEveryThirtyMillisecondsTo225) {
    panel::PopupFade f;
    EXPECT_FALSE(f.running);
    f.FormShow();
    EXPECT_TRUE(f.running);
    EXPECT_EQ(f.interval, 750);
    EXPECT_EQ(f.blend, 0);
    for (int step = 1; step <= 45; ++step) {
        f.Timer1Timer();
        EXPECT_EQ(f.blend, 5 * step);
        EXPECT_EQ(f.interval, 30);
    }
    EXPECT_EQ(f.blend, 225);
    EXPECT_TRUE(f.running);
    f.Timer1Timer();  // above 224: the fade ends
    EXPECT_FALSE(f.running);
    EXPECT_EQ(f.interval, 750);
    EXPECT_EQ(f.blend, 225);

    // Hidden halfway, shown again: from transparent, after the full delay.
    f.FormHide();
    f.FormShow();
    for (int i = 0; i < 20; ++i) f.Timer1Timer();
    f.FormHide();
    EXPECT_EQ(f.blend, 0);
    EXPECT_EQ(f.interval, 750);
    f.FormShow();
    EXPECT_EQ(f.blend, 0);
    EXPECT_EQ(f.interval, 750);
}

using paneltest::PanelTest;

// The zero-blend check runs only if under 700 ms really passed, so a slow machine cannot fail it.
// After about 1200 ms the fade has begun. Arrow keys sent to the pop-up move the panel's list row.
TEST_F(PanelTest, ThePopupFadesInAfterItsDelayAndPassesArrowKeysToTheList) {
    showPanel();
    panel::ThumbnailPopup& popup = p->thumbnailPopup();
    QElapsedTimer shown;
    shown.start();
    popup.show();
    QTest::qWait(300);
    if (shown.elapsed() < 700) {
        EXPECT_EQ(popup.fade().blend, 0);  // still waiting
    }
    QTest::qWait(900);
    EXPECT_GT(popup.fade().blend, 0);
    popup.hide();
    EXPECT_EQ(popup.fade().blend, 0);
    EXPECT_DOUBLE_EQ(popup.windowOpacity(), 0.0);

    p->setItemIndex(3);
    QTest::keyClick(&popup, Qt::Key_Down);
    EXPECT_EQ(p->ItemIndex(), 4);
    QTest::keyClick(&popup, Qt::Key_Up);
    QTest::keyClick(&popup, Qt::Key_Up);
    EXPECT_EQ(p->ItemIndex(), 2);
}

// Panel opacity 10/255 stops the spinner on its next advance and 11/255 lets it start again. A
// stopped spinner keeps its frame. A covering window or a hidden panel keeps start from running
// it.
TEST(BusySpinner, ClosesItselfWhenThePanelFadesOrHidesOrAnotherWindowCoversIt) {
    toolkit::HeadlessContext hc;
    hc.assets.add(QStringLiteral("LoaderForm.Strip"), toolkit::Bitmap(888, 111, toolkit::PixelFormat::pf32bit));
    QWidget panelWindow;
    panelWindow.show();
    panel::BusySpinner spinner(hc.ctx, &panelWindow);
    bool covered = false;
    spinner.otherWindowShown = [&] { return covered; };

    spinner.start();
    EXPECT_TRUE(spinner.running());
    spinner.advance();
    EXPECT_EQ(spinner.frame(), 1);

    panelWindow.setWindowOpacity(10 / 255.0);
    spinner.advance();
    EXPECT_FALSE(spinner.running());
    EXPECT_EQ(spinner.frame(), 1);
    panelWindow.setWindowOpacity(11 / 255.0);
    spinner.start();
    EXPECT_TRUE(spinner.running());
    EXPECT_EQ(spinner.frame(), 1);  // it goes on from where it stopped

    covered = true;
    spinner.start();
    EXPECT_FALSE(spinner.running());
    covered = false;
    panelWindow.hide();
    spinner.start();
    EXPECT_FALSE(spinner.running());
}

namespace {

// Pumps events like the program does, slowly enough that a preview lasts a while, and notes the
// spinner frames it sees.
struct SlowPump : toolkit::ProgressSink {
    std::function<int()> frame;
    std::set<int> seen;
    QElapsedTimer clock;
    // Each pump handles pending events and notes the spinner's current frame. For the first 800 ms
    // after the clock starts, it also sleeps 2 ms so the render spans several spinner ticks.
    void processMessages() override {
        QCoreApplication::processEvents();
        if (frame) seen.insert(frame());
        // An unstarted QElapsedTimer is invalid, so nothing sleeps until the test starts the clock
        // just before the render.
        if (clock.isValid() && clock.elapsed() < 800) QThread::msleep(2);
    }
};

}  // namespace

// The context is built by hand so that its progress sink is the slow pump; Timer1Timer then
// renders the Painting 4 preview, and at least three distinct frames must be seen before the
// spinner stops.
TEST(BusySpinner, TurnsWhileAPreviewRenders) {
    toolkit::PanelState panelState;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    toolkit::HeadlessAssets assets;
    SlowPump sink;
    toolkit::Views views;
    toolkit::StyleContext ctx(panelState, main, flags, assets, sink, views);
    assets.add(QStringLiteral("Form4ImageList1"), paneltest::TileSheet());
    assets.add(QStringLiteral("LoaderForm.Strip"), toolkit::Bitmap(888, 111, toolkit::PixelFormat::pf32bit));
    for (const char* name : {"Painting4Brush1", "Painting4Brush2", "Painting4Brush3", "Painting4Brush4"})
        assets.add(QString::fromLatin1(name), toolkit::Bitmap(20, 10, toolkit::PixelFormat::pf32bit, toolkit::kBlack));
    main.Image1 = paneltest::MappingPicture(400, 300);
    main.Image2.assign(main.Image1);
    paneltest::FakeLink link;
    panel::ParameterPanel p(nullptr, ctx, link);
    p.leftButtonDown = [] { return false; };
    p.show();
    p.FormActivate();
    p.setItemIndex(styles::ListRowOfStyle(7));  // Painting 4
    p.ListBox1Click();
    flags.AbortRequested = false;
    main.Busy = false;
    panelState.PreviewStyle = 0;
    ASSERT_EQ(panelState.StyleIndex, 7);

    sink.frame = [&] { return p.spinner().frame(); };
    sink.clock.start();
    p.Timer1Timer();
    EXPECT_GE(sink.seen.size(), 3u);
    EXPECT_FALSE(p.spinner().running());  // stopped when the render ended
}
