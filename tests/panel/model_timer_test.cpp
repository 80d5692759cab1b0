// The timer that follows an interval held in model state.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "panel/model_timer.h"

TEST(ModelTimer, IntervalZeroStopsAndANewIntervalReArms) {
    int interval = 0, ticks = 0;
    panel::ModelTimer t(interval, [&] {
        ++ticks;
        interval = 0;  // one-shot use: the handler stops it first
    });
    EXPECT_FALSE(t.running());
    t.arm(30);
    EXPECT_TRUE(t.running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 1000));
    QTest::qWait(80);
    EXPECT_EQ(ticks, 1);  // stopped by the handler's write
    EXPECT_FALSE(t.running());

    interval = 40;  // a write from elsewhere takes effect at the next sync
    t.sync();
    EXPECT_TRUE(t.running());
    t.arm(0);
    EXPECT_FALSE(t.running());
}

TEST(ModelTimer, DisabledKeepsItsIntervalAndRestartsWhenEnabled) {
    int interval = 0, ticks = 0;
    panel::ModelTimer t(interval, [&] {
        ++ticks;
        interval = 0;
    });
    t.setEnabled(false);
    t.arm(20);
    QTest::qWait(60);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(interval, 20);
    t.setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 1000));
}

TEST(ModelTimer, SameIntervalDoesNotRestartTheDelay) {
    int interval = 0, ticks = 0;
    panel::ModelTimer t(interval, [&] {
        ++ticks;
        interval = 0;
    });
    t.arm(100);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(25);
        t.arm(100);  // as a repeated "arm with 100 ms" leaves a running delay alone
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 1000));
    EXPECT_LT(clock.elapsed(), 160);  // restarted at 75 ms it would tick at 175 ms
}
