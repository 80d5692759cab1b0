// Scripts on the live main window: the default script at start-up, runs through the panel, the pause
// window and the conversion timer, the stop percentage of the next step, a failing step, and the
// picture operations on the real views and history.
#include <QAction>
#include <array>
#include <QFile>
#include <QLabel>

#include "app_fixture.h"
#include "languages/fullscreen_window.h"
#include "mainwindow/commands.h"
#include "mainwindow/conversion.h"
#include "panel/parameter_panel.h"
#include "tests/support/fixtures.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "tools/script/pause_window.h"
#include "tools/script/script_window.h"

namespace {

class ScriptRunTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        form = dynamic_cast<tools::ScriptWindow*>(app->Form14.get());
        ASSERT_NE(form, nullptr);
        pause = dynamic_cast<tools::PauseWindow*>(app->Form15.get());
        ASSERT_NE(pause, nullptr);
        panelWindow = dynamic_cast<panel::ParameterPanel*>(app->Form4.get());
        ASSERT_NE(panelWindow, nullptr);
        start.assign(app->main.Image1);
    }
    tools::ScriptModel& model() { return form->model(); }
    // A grid of 7 columns holding these rows from row 1 on: code, then P1..P5 (empty: unchanged).
    void steps(std::initializer_list<std::array<const char*, 6>> rows) {
        tools::ScriptGrid g;
        int r = 1;
        for (const auto& row : rows) {
            g.setCell(tools::kCodeColumn, r, QLatin1String(row[0]));
            for (int c = 1; c <= 5; ++c) g.setCell(c, r, QLatin1String(row[size_t(c)]));
            ++r;
        }
        model().StringGrid1 = g;
    }
    // Run script as the window's Run button does, without waiting for the start timer.
    void run() {
        form->show();
        model().SpeedButton1Click();
        model().Timer2Timer();
    }
    // One style at full size through the panel and the dispatcher, as a user would draw it.
    void drawDirectly(int style, std::array<int, 5> params, int used) {
        panelWindow->setItemIndex(tools::getitemnumber(style));
        panelWindow->ListBox1Click();
        for (int k = 0; k < used; ++k)
            toolkit::SetSliderPosition(app->panel, app->flags, toolkit::Slider(k), params[size_t(k)]);
        app->main.EraseBackground = true;
        app->flags.AbortRequested = false;
        app->panel.PreviewStyle = 0;
        ASSERT_TRUE(conversion::Timer1Timer(*app->ctx, *app->Conversion));
    }

    tools::ScriptWindow* form = nullptr;
    tools::PauseWindow* pause = nullptr;
    panel::ParameterPanel* panelWindow = nullptr;
    toolkit::Bitmap start;
};

}  // namespace

TEST_F(ScriptRunTest, TheFirstIdleMomentLoadsTheDefaultScriptWhichSavesAs352Lines) {
    EXPECT_EQ(model().StringGrid1.cell(0, 1), QStringLiteral("Pencil sketch 1"));
    const QString file = dir.filePath(QStringLiteral("start.atw"));
    script.saveFiles.push_back({true, file, 1});
    model().Savescript1Click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("\r\n"), 352);
    const tools::ScriptGrid saved = model().StringGrid1;
    model().StringGrid1 = tools::ScriptGrid(2, 2);
    script.openFiles.push_back(file);
    model().Loadscript1Click();
    EXPECT_EQ(model().StringGrid1, saved);
    EXPECT_TRUE(form->isVisible());  // shown again after the dialog
}

TEST_F(ScriptRunTest, TheScriptCommandShowsTheWindowAndTheCancelCommandStopsWithoutAsking) {
    QAction* command = w->commands().action(QStringLiteral("Script1"));
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(panelWindow->isVisible());
    EXPECT_TRUE(w->cancelCommand());
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(app->flags.AbortRequested);
}

TEST_F(ScriptRunTest, TheDefaultScriptLeavesTheStartPictureLeftAndTheMergedSketchesRight) {
    // A preview draws from the same random generator as the runs, and whether a preview armed by a
    // style change fires before a run ends depends on the machine's speed: held off here (as while a
    // slider is dragged), both ways of drawing see the same draws.
    panelWindow->leftButtonDown = [] { return true; };
    model().LoadDefaultScriptButtonClick();
    toolkit::SetRandSeed(4711);
    run();
    EXPECT_TRUE(script.messages().isEmpty()) << script.messages().join(QLatin1Char('|')).toStdString();
    const toolkit::Bitmap result = toolkit::Bitmap::fromImage(app->main.Image2.image());
    EXPECT_TRUE(toolkit::BitmapsEqual(app->main.Image1, start));
    EXPECT_FALSE(app->panel.CheckBox1 || app->panel.CheckBox3 || app->panel.CheckBox4);
    EXPECT_TRUE(w->Saveinprogress1->isEnabled());
    EXPECT_DOUBLE_EQ(form->windowOpacity(), 1.0);

    // The same steps drawn by hand give the same picture.
    w->setZoom(100);
    showPictures(start, start);
    toolkit::SetRandSeed(4711);
    drawDirectly(0, {20, 100, 80, 160, 25}, 5);
    toolkit::Bitmap sketch1;
    sketch1.assign(app->main.Image2);
    showPictures(start, start);
    drawDirectly(24, {63, 211, 75, 30, 255}, 5);
    toolkit::Bitmap sketch5;
    sketch5.assign(app->main.Image2);
    showPictures(sketch1, sketch5);
    drawDirectly(13, {190, 0, 50, 0, 0}, 3);
    EXPECT_FALSE(toolkit::BitmapsEqual(result, start));
    EXPECT_FALSE(toolkit::BitmapsEqual(result, sketch5));
    EXPECT_TRUE(toolkit::BitmapsEqual(result, app->main.Image2));
}

TEST_F(ScriptRunTest, Code114With30StopsTheNextStepThereAndTheRunGoesOn) {
    steps({{"114", "30", "", "", "", ""}, {"0", "20", "100", "80", "160", "25"}, {"106", "", "", "", "", ""}});
    toolkit::SetRandSeed(99);
    run();
    EXPECT_TRUE(script.asked.empty());  // the script window is shown: the stop asks nothing
    EXPECT_GE(app->main.progress.ProgressBar1Position, 30);
    EXPECT_EQ(app->main.progress.StopPercentEditCaption, QStringLiteral("100"));
    EXPECT_EQ(w->StopPercentEdit->text(), QStringLiteral("100"));
    ASSERT_TRUE(model().StoredBitmap().has_value());  // the row after the stopped step ran
    const toolkit::Bitmap stopped = *model().StoredBitmap();
    EXPECT_FALSE(toolkit::BitmapsEqual(stopped, start));

    // The whole step, drawn by hand, differs: the script's step ended early.
    showPictures(start, start);
    toolkit::SetRandSeed(99);
    drawDirectly(0, {20, 100, 80, 160, 25}, 5);
    EXPECT_FALSE(toolkit::BitmapsEqual(stopped, app->main.Image2));
}

TEST_F(ScriptRunTest, Code120SelectsRow33AndConvertsNothing) {
    showPictures(start, toolkit::Bitmap(64, 48));
    const int before = historyPos();
    steps({{"120", "", "", "", "", ""}});
    run();
    EXPECT_EQ(panelWindow->ItemIndex(), 33);
    EXPECT_EQ(app->main.Image2.width(), 64);
    EXPECT_EQ(historyPos(), before + 1);  // only the source put back at the end
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(ScriptRunTest, TheRunPreparesTheFullScreenWindowAsAVeilWithoutShowingItAndUndoesThatAtItsEnd) {
    showPictures(start, toolkit::Bitmap(64, 48));
    languages::FullScreenForm* overlay = app->Form7.get();
    ASSERT_NE(overlay, nullptr);
    steps({{"120", "", "", "", "", ""}});
    bool checked = false;
    model().beforeStep = [&](int, int) {
        checked = true;
        EXPECT_EQ(overlay->geometry(), w->frameGeometry());
        EXPECT_FALSE(overlay->Image1->isVisibleTo(overlay));
        EXPECT_NEAR(overlay->windowOpacity(), 190.0 / 255.0, 1e-3);
        EXPECT_FALSE(overlay->isVisible());
    };
    run();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(overlay->Image1->isVisibleTo(overlay));
    EXPECT_DOUBLE_EQ(overlay->windowOpacity(), 1.0);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(ScriptRunTest, AFailingStepIsShownAndLeavesTheStartPictureAndUsableWindows) {
    showPictures(start, toolkit::Bitmap::fromImage(fixtures::photoLike(200, 150)));
    app->panel.CheckBox1 = true;
    steps({{"110", "", "", "", "", ""}, {"105", "", "", "", "", ""}});
    model().beforeStep = [](int row, int) {
        if (row == 2) throw std::runtime_error("out of paper");
    };
    run();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(QLatin1String("out of paper")));
    EXPECT_TRUE(toolkit::BitmapsEqual(app->main.Image1, start));
    EXPECT_EQ(app->main.SourceWidth, start.width());
    EXPECT_TRUE(app->panel.CheckBox1);
    EXPECT_TRUE(w->Saveinprogress1->isEnabled());
    EXPECT_DOUBLE_EQ(form->windowOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(panelWindow->windowOpacity(), 1.0);
    EXPECT_TRUE(panelWindow->isVisible());
    EXPECT_FALSE(model().running());
    EXPECT_FALSE(app->main.Busy);
}

TEST_F(ScriptRunTest, SwappingTwiceGivesThePairBackWithFourSnapshots) {
    const toolkit::Bitmap result = toolkit::Bitmap::fromImage(fixtures::photoLike(120, 90));
    showPictures(start, result);
    const int before = historyPos();
    model().swapimages();
    EXPECT_TRUE(toolkit::BitmapsEqual(app->main.Image1, result));
    EXPECT_EQ(app->main.SourceWidth, 120);
    model().swapimages();
    EXPECT_TRUE(toolkit::BitmapsEqual(app->main.Image1, start));
    EXPECT_TRUE(toolkit::BitmapsEqual(app->main.Image2, result));
    EXPECT_EQ(historyPos(), before + 4);
}

TEST_F(ScriptRunTest, ResizingTheLeftPictureOnTheViewsAndASideOf1) {
    w->OpenPictureDialog1FileName.clear();
    const int before = historyPos();
    model().resizeleftimage(800, 600);
    EXPECT_EQ(app->main.Image1.width(), 800);
    EXPECT_EQ(app->panel.CropLeft, 300);
    EXPECT_EQ(app->panel.CropTop, 0);
    EXPECT_EQ(historyPos(), before + 1);
    const QString caption = w->Label1->text();
    EXPECT_FALSE(caption.contains(QLatin1String("800x600")));  // no file in the open dialog: it stays
    w->OpenPictureDialog1FileName = QStringLiteral("/pictures/cat.jpg");
    model().resizeleftimage(150, 100);
    EXPECT_EQ(app->panel.CropLeft, 0);
    EXPECT_TRUE(w->Label1->text().startsWith(QLatin1String("/pictures/cat.jpg - 150x100"))) << w->Label1->text().toStdString();
    w->setZoom(50);
    model().resizeleftimage(1, 600);
    EXPECT_EQ(app->main.Image1.width(), 150);
    EXPECT_EQ(historyPos(), before + 2);
    EXPECT_EQ(w->zoom(), 100);
}

TEST_F(ScriptRunTest, EscInThePauseWindowReachesTheMainWindowsStopQuestion) {
    pause->FormKeyDown(Qt::Key_Escape, Qt::NoModifier);  // nothing runs: nothing visible happens
    EXPECT_TRUE(script.asked.empty());
    app->main.Busy = true;
    script.answers.push_back(platform::Answer::Ok);
    pause->FormKeyDown(Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(script.asked.empty());
    pause->FormKeyDown(Qt::Key_Escape, Qt::NoModifier);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].text, QStringLiteral("Do you really wish to stop the process?"));
    EXPECT_TRUE(app->flags.AbortRequested);
    app->main.Busy = false;
}

TEST_F(ScriptRunTest, ThePauseEndsWith127AfterItsTimeWhileIdleHandlingRuns) {
    app->flags.AbortRequested = true;
    pause->Timer1.setInterval(100);
    EXPECT_EQ(pause->exec(), 127);
    EXPECT_FALSE(app->flags.AbortRequested);  // the pause loop's idle moment cleared it
    EXPECT_FALSE(pause->isVisible());
}
