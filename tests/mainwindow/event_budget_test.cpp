// The event pump on a time budget and the result view's held-back repaints while a style runs.
#include <gtest/gtest.h>

#include <cstdint>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include "mainwindow/application.h"
#include "tests/mainwindow/app_fixture.h"

namespace {

// Counts the queued calls the event loop has delivered.
int deliveredAfter(std::function<void()> pump) {
    int delivered = 0;
    QTimer::singleShot(0, [&] { ++delivered; });
    pump();
    const int byThePump = delivered;
    QCoreApplication::processEvents();  // what the pump left for later, so the next case starts clean
    return byThePump;
}

// The clock the pump reads in the test below: moved on only by the test (and by the events it pumps).
int64_t g_nowMs = 0;
int64_t heldClock() { return g_nowMs; }

}  // namespace

TEST(StatusBarSink, PumpsOnlyOnceItsIntervalHasPassed) {
    mainwindow::StatusBarSink sink;
    sink.clockMs = &heldClock;
    sink.pumpIntervalMs = 50;
    g_nowMs = 1000;
    // The first request always pumps.
    EXPECT_EQ(deliveredAfter([&] { sink.processMessages(); }), 1);
    EXPECT_EQ(sink.pumps(), 1);
    // Within the interval neither a pump request nor a progress report pumps.
    g_nowMs += 49;
    EXPECT_EQ(deliveredAfter([&] { for (int i = 0; i < 1000; ++i) sink.processMessages(); }), 0);
    EXPECT_EQ(deliveredAfter([&] { sink.progressChanged(toolkit::ProgressDisplay{}); }), 0);
    EXPECT_EQ(sink.pumps(), 1);
    // Once it has passed, the next request pumps; here the events take 30 ms to handle.
    g_nowMs += 1;
    QTimer::singleShot(0, [] { g_nowMs += 30; });
    EXPECT_EQ(deliveredAfter([&] { sink.processMessages(); }), 1);
    EXPECT_EQ(sink.pumps(), 2);
    // The interval counts from the end of that pump, not its start.
    g_nowMs += 49;
    EXPECT_EQ(deliveredAfter([&] { sink.processMessages(); }), 0);
    g_nowMs += 1;
    EXPECT_EQ(deliveredAfter([&] { sink.progressChanged(toolkit::ProgressDisplay{}); }), 1);
    EXPECT_EQ(sink.pumps(), 3);
}

class ResultRepaints : public AppFixture {};

// While a style runs, repaints of a result that kept its size come at most once per interval and the
// last one held back is made once the interval is up; a new size, or no run, repaints at once.
TEST_F(ResultRepaints, AreHeldBackWhileAStyleRunsAndMadeWhenTheIntervalIsUp) {
    mainwindow::WindowViews& views = app->views;
    toolkit::MainState& m = app->main;
    showPictures(toolkit::Bitmap(40, 30), toolkit::Bitmap(40, 30));
    views.workIntervalMs = 60000;
    m.Busy = true;
    views.refreshResult();
    const int first = views.resultRepaints();
    views.refreshResult();
    views.refreshResult();
    EXPECT_EQ(views.resultRepaints(), first);
    EXPECT_FALSE(views.showsWork());  // work handed over now would not be shown
    m.Image2 = toolkit::Bitmap(50, 30);
    views.refreshResult();  // a new size
    EXPECT_EQ(views.resultRepaints(), first + 1);
    views.refreshResult();
    m.Busy = false;
    views.refreshResult();
    EXPECT_EQ(views.resultRepaints(), first + 2);

    // A held-back repaint is made when its time is up. The interval is long enough that no loaded
    // machine holds the thread back that long between the two requests, and the held one is waited for.
    views.workIntervalMs = 200;
    QTest::qWait(250);
    m.Busy = true;
    views.refreshResult();
    views.refreshResult();
    EXPECT_EQ(views.resultRepaints(), first + 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return views.resultRepaints() == first + 4; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return views.showsWork(); }, 10000));  // one interval after it
}

// Growing work a style shows reaches the result view's screen, and the style's work stays its own.
TEST_F(ResultRepaints, GrowingWorkShowsInTheResultView) {
    toolkit::MainState& m = app->main;
    showPictures(toolkit::Bitmap(40, 30, toolkit::PixelFormat::pf24bit, toolkit::kWhite),
                 toolkit::Bitmap(40, 30, toolkit::PixelFormat::pf24bit, toolkit::kWhite));
    m.Busy = true;
    app->panel.Visible = false;
    QTest::qWait(150);  // past any earlier repaint's interval
    toolkit::Bitmap work(40, 30, toolkit::PixelFormat::pf24bit, toolkit::Rgb{200, 30, 40});
    app->ctx->showWork(work);
    EXPECT_TRUE(work.image().isDetached());
    const QImage shown = w->Image2->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(200, 30, 40));
    m.Busy = false;
}
