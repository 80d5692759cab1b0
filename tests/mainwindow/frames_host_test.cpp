// The frames window in the program: the finishing step's frame kinds through the conversion host, the
// window's creation after the panel, and the panel's frame button showing it.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "assets/repository.h"
#include "conversion/dispatcher.h"
#include "conversion/frame_renderers.h"
#include "conversion/silent.h"
#include "mainwindow/application.h"
#include "mainwindow/commands.h"
#include "mainwindow/conversion.h"
#include "panel/parameter_panel.h"
#include "panel/widgets.h"
#include "platform/questions.h"
#include "tools/frames/frames_window.h"

using namespace mainwindow;
using namespace conversion;
using toolkit::Bitmap;
using toolkit::Rgb;

namespace {

// One repository is shared by every test in this file and is built on the first call. Finishing's
// style context reads from it, and so do the FitFrame calls below, through the "Form5.Frame1"
// picture.
assets::Repository& repo() {
    static assets::Repository r;
    return r;
}

// Sets up the finishing step without any window. The picture is 300 x 200, the panel's CheckBox1
// is set, a fill colour is given, and the frame kind and margin are chosen, so run() can call
// Finalize directly. ctx refers to the members above it and host refers to ctx, so the declaration
// order must stay as it is.
struct Finishing {
    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    toolkit::ProgressSink sink;
    toolkit::Views views;
    toolkit::StyleContext ctx{panel, main, flags, repo(), sink, views};
    ConversionHost host{ctx};
    // The picture is light grey (200, 200, 200) by default; the shading test reads its red channel
    // against that 200.
    Finishing(int kind, int margin, Rgb picture = Rgb{200, 200, 200}) {
        main.Image1 = Bitmap(300, 200, toolkit::PixelFormat::pf24bit, picture);
        // Busy is set before the run so that each test can check that Finalize clears it.
        main.Image2.assign(main.Image1);
        main.Busy = true;
        panel.CheckBox1 = true;
        panel.FrameFillColor = Rgb{0, 0, 120};
        main.Frame.FrameKind = kind;
        main.Frame.Margin = margin;
    }
    void run() { Finalize(ctx, host); }
};

Rgb at(const Bitmap& b, int x, int y) { return toolkit::pixel24(b.scanLine(y), x); }

}  // namespace

TEST(FinishingFrames, EachFrameKindOfTheFramesWindowFramesTheResult) {
    // 320 x 220 is the 300 x 200 picture plus the margin of 20 on each side. Kinds 2 and 3 are
    // expected to come out at the size FitFrame gives for that picture, the 1500 x 1125 frame and
    // the opening scanned from the frame picture.
    const conversion::FrameFit fit1 =
        conversion::FitFrame(320, 220, 1500, 1125, conversion::ScanFrameOpening(repo().picture("Form5.Frame1")));
    struct Case {
        int kind;
        int width, height;
    };
    // The triptych row expects 300 + 150 + 20 - 1 = 469 by 200 + 20 = 220, worked out from the
    // picture and the margin rather than from FitFrame.
    const Case cases[] = {
        {2, fit1.width, fit1.height},  // realistic frame 1 around the 320 x 220 margin picture
        {3, fit1.width, fit1.height},  // coloured frame 1: the same picture
        {4, 300 + 150 + 20 - 1, 200 + 20},  // the triptych takes the margin itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Finishing f(c.kind, 20);
        f.run();
        EXPECT_EQ(f.main.Image2.width(), c.width);
        EXPECT_EQ(f.main.Image2.height(), c.height);
        // ResultWidth must follow the new width of Image2, not keep the 300 it started from.
        EXPECT_EQ(f.main.ResultWidth, c.width);
        EXPECT_FALSE(f.main.Busy);
    }
    // The custom frame lays the landscape built-in frame over the result.
    Finishing custom(6, 20);
    // Kind 6 is checked only by bounds: wider than 320, the framed picture moved right of 0, and a
    // transparent frame 2439 wide.
    custom.run();
    EXPECT_GT(custom.main.Image2.width(), 320);
    EXPECT_GT(custom.main.Frame.FramedPictureLeft, 0);
    EXPECT_EQ(custom.main.Frame.TransparentFrame.width(), 2439);
}

TEST(FinishingFrames, WithoutAMarginThePictureEdgeIsShadedTwiceUnderTheFrame) {
    // With a margin of 0 the frame is fitted to the bare 300 x 200 picture, so the edge shading
    // falls on the picture itself.
    Finishing f(2, 0);
    f.run();
    const conversion::FrameFit fit =
        conversion::FitFrame(300, 200, 1500, 1125, conversion::ScanFrameOpening(repo().picture("Form5.Frame1")));
    ASSERT_EQ(f.main.Image2.width(), fit.width);
    // Column fit.left + 40 lies inside the picture. Red starts at 200 and loses 160 on row 0 and
    // 144 on row 1; by row 30 it is back to 200.
    EXPECT_EQ(at(f.main.Image2, fit.left + 40, fit.top).r, 200 - 160);      // row 0: 80 twice
    EXPECT_EQ(at(f.main.Image2, fit.left + 40, fit.top + 1).r, 200 - 144);  // row 1: 72 twice
    EXPECT_EQ(at(f.main.Image2, fit.left + 40, fit.top + 30).r, 200);
}

TEST(FinishingFrames, ASilentRunWithItsFrameArgumentFramesWithTheFramesWindowsDefaults) {
    QTemporaryDir dir;
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    ASSERT_TRUE(photo.save(dir.filePath(QStringLiteral("in.png"))));
    QString errorText;
    QTextStream errors(&errorText);
    // The empty strings stand between the fourth argument and the last two, "n" and "y".
    const QStringList args = {QStringLiteral("-silent"), dir.filePath(QStringLiteral("in.png")),
                              dir.filePath(QStringLiteral("out.jpg")), QStringLiteral("31"), QString(), QString(),
                              QString(), QString(), QString(), QStringLiteral("n"), QStringLiteral("y")};
    // If the run fails, the text written to errors is printed with the failed assertion.
    ASSERT_EQ(RunSilent(args, repo(), errors), 0) << errorText.toStdString();
    const QImage out(dir.filePath(QStringLiteral("out.jpg")));
    // The 60 x 40 picture comes out 210 x 190, which is 150 more in each direction.
    EXPECT_EQ(out.size(), QSize(60 + 150, 40 + 150));  // the simple frame with its margin of 150
}

namespace {

// Builds the whole application with no splash and realDelays off, then its windows. Form1 and
// Form5 must both exist afterwards.
class FramesInTheProgram : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        ASSERT_TRUE(app->Form5);
    }
    // app is reset here, so it goes before script, which it may still use while closing.
    void TearDown() override { app.reset(); }
    // The static_cast relies on Form5 holding a FramesWindow.
    tools::FramesWindow* frames() const { return static_cast<tools::FramesWindow*>(app->Form5.get()); }

    platform::DialogScript script;
    std::unique_ptr<Application> app;
};

}  // namespace

TEST_F(FramesInTheProgram, IsCreatedAfterThePanelAndRegisteredWithTheCommands) {
    // An empty asked list means that creating the windows showed no question or message.
    EXPECT_TRUE(script.asked.empty());  // no creation error
    EXPECT_EQ(app->Form1->commands().window(QStringLiteral("Form5")), app->Form5.get());
    EXPECT_EQ(app->Form5->objectName(), QStringLiteral("Form5"));
    // The window styles keep it on top and give it their arrow.
    app->Form1->Carbon1Click();
    EXPECT_TRUE(app->Form5->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(frames()->downArrow()->pixmap().isNull());
}

TEST_F(FramesInTheProgram, ThePanelsFrameButtonShowsItModallyAndTheChosenKindIsApplied) {
    auto* panel = static_cast<panel::ParameterPanel*>(app->Form4.get());
    // Button2Click returns only once the frames window closes. So the choice of entry 4 and the
    // close are queued 50 ms ahead on a timer that belongs to the window.
    QTimer::singleShot(50, frames(), [this] {
        ASSERT_TRUE(frames()->isVisible());
        frames()->model().ListOfFramesClick(4);
        frames()->close();
    });
    panel->Button2Click();
    EXPECT_FALSE(frames()->isVisible());
    // Choosing a kind in the window also turns the frame checkbox on.
    EXPECT_TRUE(app->panel.CheckBox1);
    EXPECT_EQ(app->main.Frame.FrameKind, 4);

    // "Frame, texture and text only" with the triptych chosen.
    app->main.Image1 = Bitmap(90, 60);
    app->main.Image2.assign(app->main.Image1);
    app->main.Frame.Margin = 10;
    app->main.Frame.Spacing = 5;
    app->panel.StyleIndex = 14;
    app->panel.PreviewStyle = 0;
    // AbortRequested is cleared so that a stop left from earlier cannot end the run.
    app->flags.AbortRequested = false;
    ASSERT_TRUE(Timer1Timer(*app->ctx, *app->Conversion));
    // The width is 90 + 10 + 10 - 1 = 109 and the height is 60 + 10 = 70, following the same
    // pattern as the triptych row above.
    EXPECT_EQ(app->main.Image2.width(), 90 + 10 + 10 - 1);
    EXPECT_EQ(app->main.Image2.height(), 70);
}
