// A full-size conversion through the main window: the dispatcher, the stop question and the marker.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>

#include "mainwindow/application.h"
#include "mainwindow/conversion.h"
#include "platform/questions.h"

using namespace mainwindow;
using namespace conversion;

namespace {

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        w = app->Form1.get();
        w->AppIdle();
        app->panel.StyleIndex = 0;
        app->flags.AbortRequested = false;
        app->panel.PreviewStyle = 0;
    }
    void TearDown() override { app.reset(); }
    // Runs one tick of the conversion dispatcher synchronously against the application's context,
    // so a test sees the whole run finish before its checks; the tests require it to return true.
    bool dispatch() { return Timer1Timer(*app->ctx, *app->Conversion); }
    int historyPos() { return w->history().HistoryPos; }

    // The scripted answers feed each question the run raises, in order, and every question asked
    // is recorded in it; as the first member it outlives the application held below.
    platform::DialogScript script;
    std::unique_ptr<Application> app;
    MainWindow* w = nullptr;
};

// Compares size first and then each row's first width*3 bytes, so it assumes 24-bit rows. It is
// true only when both sizes match and at least one row differs: a size mismatch or identical
// pixels both give false.
bool sameSizeAndDiffers(const toolkit::Bitmap& a, const toolkit::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * 3) != 0) return true;
    return false;
}

}  // namespace

TEST_F(ConversionTest, DrawConvertsTheSourceAndStoresOneResultSnapshot) {
    const int before = historyPos();
    // Arming sets Timer1's interval; a completed dispatch must set it back to 0.
    w->armConversionTimer(400);
    EXPECT_EQ(w->Timer1.interval(), 400);
    ASSERT_TRUE(dispatch());
    EXPECT_EQ(w->Timer1.interval(), 0);
    EXPECT_EQ(historyPos(), before + 1);
    EXPECT_TRUE(sameSizeAndDiffers(app->main.Image1, app->main.Image2));  // a sketch of the source's size
    EXPECT_FALSE(app->main.Busy);
    EXPECT_EQ(w->Label4->text(), QStringLiteral("Pencil sketch 1   "));
    EXPECT_FALSE(app->main.progress.ProgressBar1Visible);
}

TEST_F(ConversionTest, TheStopMarkerAsksAndOkStopsTheRunWhichStillStoresASnapshot) {
    const int before = historyPos();
    // A stop marker below 100 makes the run ask the stop question once it gets that far; Ok sets
    // the abort flag, yet the stopped run still adds exactly one history step and clears Busy.
    app->main.progress.StopPercentEditCaption = QStringLiteral("30");
    script.answers.push_back(platform::Answer::Ok);
    ASSERT_TRUE(dispatch());
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].text, QStringLiteral("Do you really wish to stop the process?"));
    EXPECT_TRUE(app->flags.AbortRequested);
    EXPECT_EQ(historyPos(), before + 1);
    EXPECT_FALSE(app->main.progress.ProgressBar1Visible);
    EXPECT_FALSE(app->main.Busy);
}

TEST_F(ConversionTest, CancellingTheQuestionResetsTheMarkerAndTheRunCompletes) {
    app->main.progress.StopPercentEditCaption = QStringLiteral("30");
    w->StopPercentEdit->setText(QStringLiteral("30"));
    script.answers.push_back(platform::Answer::Cancel);
    ASSERT_TRUE(dispatch());
    // Cancel sets the marker to 100 in both the progress state and the edit, which is why the run
    // never reaches it again and asks no second time.
    EXPECT_EQ(script.asked.size(), 1u);  // asked once, not again after the reset
    EXPECT_FALSE(app->flags.AbortRequested);
    EXPECT_EQ(app->main.progress.StopPercentEditCaption, QStringLiteral("100"));
    EXPECT_EQ(w->StopPercentEdit->text(), QStringLiteral("100"));
    EXPECT_TRUE(sameSizeAndDiffers(app->main.Image1, app->main.Image2));
}

// The marker follows moves only between MouseDown and MouseUp and stops at width - 15. The shown
// percentage is (width / 2 + 15) * 100 / width for a move to width / 2 + 10; with a width of 400,
// a move to 210 shows 53.
TEST_F(ConversionTest, TheMarkerStaysWithinThePanelAndShowsItsPercentage) {
    const int width = w->Panel2->width();
    ASSERT_GT(width, 100);
    w->StopCursorMouseMove(width / 2);  // not dragging: nothing moves
    EXPECT_EQ(app->main.progress.StopPercentEditCaption, QStringLiteral("100"));
    w->StopCursorMouseDown();
    w->StopCursorMouseMove(width + 500);
    EXPECT_EQ(w->StopCursor->x(), width - 15);
    EXPECT_EQ(w->StopPercentEdit->text(), QStringLiteral("100"));
    w->StopCursorMouseMove(width / 2 + 10);
    EXPECT_EQ(w->StopPercentEdit->text(), QString::number((width / 2 + 15) * 100 / width));
    EXPECT_EQ(app->main.progress.StopPercentEditCaption, w->StopPercentEdit->text());
    w->StopCursorMouseUp();
    w->StopCursorMouseMove(10);
    EXPECT_EQ(w->StopPercentEdit->text(), QString::number((width / 2 + 15) * 100 / width));
}
