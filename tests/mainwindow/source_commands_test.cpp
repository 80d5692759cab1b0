// The source-image commands on the live main window: quarter turns, invert, swap, automatic contrast
// and the resampling of both pictures.
#include <QAction>
#include <QLabel>
#include <QTest>

#include "app_fixture.h"
#include "mainwindow/commands.h"
#include "tests/styles/graphic_support.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"

using graphic_test::pattern;
using graphic_test::sameBytes;
using toolkit::Bitmap;

namespace {

// Inverts a copy and leaves the argument as it was, so the tests can build both the inverted
// result and the picture they expect from the same pattern and compare them byte for byte.
Bitmap inverted(const Bitmap& b) {
    Bitmap c;
    c.assign(b);
    toolkit::InvertBitmap(c);
    return c;
}

// The source is a 60x40 pattern and the result an inverted 50x30 pattern, so after turns, swaps
// and resampling the sizes and the bytes show which picture ended up where.
class SourceCommandsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        source = pattern(60, 40);
        result = inverted(pattern(50, 30));
        showPictures(source, result);
    }
    // Registers a new widget under the given form name, so the commands find a tool window of that
    // name; the tools vector owns it.
    QWidget* tool(const QString& form) {
        tools.push_back(std::make_unique<QWidget>());
        w->commands().registerWindow(form, tools.back().get());
        return tools.back().get();
    }
    // The tool widgets go first, while the window they were registered with still exists.
    void TearDown() override {
        tools.clear();
        AppFixture::TearDown();
    }
    Bitmap source, result;
    std::vector<std::unique_ptr<QWidget>> tools;
};

}  // namespace

// Each turn swaps width and height of both pictures, so right, right, left, left returns both to
// their first bytes, and the picture after the first turn must equal a 90-degree toolkit rotation
// of the source.
TEST_F(SourceCommandsTest, TwoTurnsRightAndTwoLeftGiveThePicturesBackAndAddNoUndoStep) {
    const int steps = historyPos();
    const toolkit::MainState& m = app->main;
    const std::function<void()> right = [this] { w->Rotateright1Click(); }, left = [this] { w->Rotateleft1Click(); };
    const std::function<void()> turns[] = {right, right, left, left};
    Bitmap once;
    for (int k = 0; k < 4; ++k) {
        // The sizes are read before each turn, so each check compares against the step just before
        // it rather than the start.
        const int sw = m.SourceWidth, sh = m.SourceHeight, rw = m.ResultWidth, rh = m.ResultHeight;
        turns[k]();
        EXPECT_EQ(m.SourceWidth, sh);
        EXPECT_EQ(m.SourceHeight, sw);
        EXPECT_EQ(m.ResultWidth, rh);
        EXPECT_EQ(m.ResultHeight, rw);
        EXPECT_EQ(m.Image1.width(), m.SourceWidth);
        // Only the first turn's picture is kept, to compare with the toolkit's own clockwise
        // rotation.
        if (k == 0) once.assign(m.Image1);
    }
    Bitmap clockwise;
    clockwise.assign(source);
    toolkit::RotateBitmap90(clockwise, 90);
    EXPECT_TRUE(sameBytes(once, clockwise));
    EXPECT_TRUE(sameBytes(m.Image1, source));
    EXPECT_TRUE(sameBytes(m.Image2, result));
    EXPECT_EQ(historyPos(), steps);
    EXPECT_TRUE(w->Image1->isVisible());
}

// Invert stores a source step and a result step and the turn stores none, so one undo brings back
// the result saved before the invert at 50x30, while the source keeps its turned 40x60.
TEST_F(SourceCommandsTest, UndoAfterATurnStepsBackOverTheChangeBeforeIt) {
    w->SaveToHistory(1);  // as opening the pair would
    w->SaveToHistory(2);
    w->Invert1Execute();  // a source and a result step
    w->Rotateright1Click();
    w->Annuler1Click();  // the result as it was before the invert, unturned
    EXPECT_EQ(app->main.Image2.width(), 50);
    EXPECT_EQ(app->main.Image2.height(), 30);
    EXPECT_EQ(app->main.Image1.width(), 40);  // the source stays turned
    EXPECT_EQ(app->main.Image1.height(), 60);
}

// The first turn is refused while Busy and the second while the Form9 window shows; only the
// third, with the Form13 window shown, runs, which turns the 60-wide source to 40 wide.
TEST_F(SourceCommandsTest, TurnsWaitWhileBusyOrWhileTheTextWindowIsShown) {
    app->main.Busy = true;
    w->Rotateright1Click();
    app->main.Busy = false;
    QWidget* text = tool(QStringLiteral("Form9"));
    text->show();
    w->Rotateleft1Click();
    // Two turns refused so far: the source still has the fixture's bytes.
    EXPECT_TRUE(sameBytes(app->main.Image1, source));
    text->hide();
    QWidget* brush = tool(QStringLiteral("Form13"));
    brush->show();
    w->Rotateleft1Click();
    EXPECT_FALSE(brush->isVisible());  // the retouch-brush window closes for a turn
    EXPECT_EQ(app->main.SourceWidth, 40);
}

TEST_F(SourceCommandsTest, InvertingTwiceIsExactAndStoresFourSteps) {
    const int steps = historyPos();
    // Zeroed so the check for 500 shows that the invert set the preview timer.
    app->panel.Timer1Interval = 0;
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_TRUE(sameBytes(app->main.Image1, inverted(source)));
    EXPECT_TRUE(sameBytes(app->main.Image2, pattern(50, 30)));
    EXPECT_EQ(app->panel.Timer1Interval, 500);
    w->commands().action(QStringLiteral("Invert1"))->trigger();
    EXPECT_TRUE(sameBytes(app->main.Image1, source));
    EXPECT_TRUE(sameBytes(app->main.Image2, result));
    EXPECT_EQ(historyPos(), steps + 4);
    // A Busy window refuses the invert and the source keeps its bytes.
    app->main.Busy = true;
    w->Invert1Execute();
    EXPECT_TRUE(sameBytes(app->main.Image1, source));
}

TEST_F(SourceCommandsTest, SwapExchangesThePicturesAndTwiceGivesThemBack) {
    const int steps = historyPos();
    w->Label4->setText(QStringLiteral("Pencil sketch 1   "));
    // Crop, zoom and the Image12 flag get values other than their defaults, so the checks after
    // the swap show that it reset them.
    app->panel.CropLeft = app->panel.CropTop = 33;
    app->panel.PreviewZoom = 40;
    app->panel.Image12Visible = true;
    w->Swap1Click();
    const toolkit::MainState& m = app->main;
    EXPECT_TRUE(sameBytes(m.Image1, result));
    EXPECT_TRUE(sameBytes(m.Image2, source));
    EXPECT_EQ(m.SourceWidth, 50);
    EXPECT_EQ(m.ResultWidth, 60);
    EXPECT_EQ(historyPos(), steps + 2);
    EXPECT_TRUE(w->Label4->text().isEmpty());
    EXPECT_EQ(app->panel.PreviewZoom, 100);
    EXPECT_EQ(app->panel.CropLeft, 0);  // a source view no wider than 200
    EXPECT_EQ(app->panel.CropTop, 0);
    EXPECT_EQ(app->panel.Timer1Interval, 500);
    EXPECT_FALSE(app->panel.Image12Visible);
    w->Swap1Click();
    EXPECT_TRUE(sameBytes(m.Image1, source));
    EXPECT_TRUE(sameBytes(m.Image2, result));
    EXPECT_EQ(historyPos(), steps + 4);

    // A wide source puts the crop in its middle.
    showPictures(pattern(500, 300), pattern(20, 20));
    // Two swaps bring the 500x300 picture back as the source; its crop lands at 150 and 50, which
    // are (500 - 200) / 2 and (300 - 200) / 2.
    w->Swap1Click();
    w->Swap1Click();
    EXPECT_EQ(app->panel.CropLeft, 150);
    EXPECT_EQ(app->panel.CropTop, 50);
}

// The expected source comes from the same three toolkit calls in the same order; only the source
// changes and a single history step is stored.
TEST_F(SourceCommandsTest, AutomaticContrastEqualisesSharpensAndBoostsTheSource) {
    const int steps = historyPos();
    Bitmap want;
    want.assign(source);
    toolkit::EqualizeHistogram(want, 0.2f);
    toolkit::LocalContrastSharpen(want, want, 20);
    toolkit::BoostColoursHLS(want, want);
    app->panel.Timer1Interval = 0;
    w->commands().action(QStringLiteral("Automaticcontrast1"))->trigger();
    EXPECT_TRUE(sameBytes(app->main.Image1, want));
    EXPECT_TRUE(sameBytes(app->main.Image2, result));
    EXPECT_EQ(historyPos(), steps + 1);
    EXPECT_FALSE(app->main.Busy);
    EXPECT_EQ(app->panel.Timer1Interval, 0);  // the panel is hidden: its preview is left alone
    // While Busy the command is refused, so the history does not grow.
    app->main.Busy = true;
    w->Automaticcontrast1Click();
    EXPECT_EQ(historyPos(), steps + 1);
}

// A 1x500 request leaves both pictures alone; 300x200 resamples both, each from its own picture.
TEST_F(SourceCommandsTest, ResamplingBothPicturesChecksTheSizeAndPlacesTheCrop) {
    const int steps = historyPos();
    w->resizesource(1, 500);
    EXPECT_TRUE(sameBytes(app->main.Image1, source));
    EXPECT_TRUE(sameBytes(app->main.Image2, result));

    // Set to 77 so the check for 0 shows that the resample placed the crop again: the left is (300
    // - 200) / 2 = 50, and with a height of 200 the top is (200 - 200) / 2 = 0.
    app->panel.CropTop = 77;
    w->resizesource(300, 200);
    Bitmap wantSource(300, 200), wantResult(300, 200);
    toolkit::SmoothResize(source, wantSource);
    toolkit::SmoothResize(result, wantResult);  // from the result's own picture
    EXPECT_TRUE(sameBytes(app->main.Image1, wantSource));
    EXPECT_TRUE(sameBytes(app->main.Image2, wantResult));
    EXPECT_EQ(app->main.SourceWidth, 300);
    EXPECT_EQ(app->main.ResultHeight, 200);
    EXPECT_EQ(app->panel.CropLeft, 50);
    EXPECT_EQ(app->panel.CropTop, 0);
    EXPECT_EQ(historyPos(), steps);  // the callers store the snapshots

    // A size beyond what a picture may have is refused with a message; nothing changes.
    w->resizesource(40000, 20);
    // One message for the refused size, and the 300-wide pictures from the step before stay.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(app->main.Image1.width(), 300);
    EXPECT_EQ(app->main.SourceWidth, 300);
}

// The Form9 window stays shown through a resample, and resetTextWindowPosition, replaced here to
// record its arguments, receives the new size 120 and 80.
TEST_F(SourceCommandsTest, ResamplingReopensTheTextWindowAtTheCorner) {
    QWidget* text = tool(QStringLiteral("Form9"));
    text->show();
    QSize told;
    w->resetTextWindowPosition = [&](int x, int y) { told = QSize(x, y); };
    w->resizesource(120, 80);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(told, QSize(120, 80));
}
