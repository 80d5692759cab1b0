// The full-screen preview and the full-screen window on the live application offscreen: the
// picture's place on the monitor, the copy from the full-resolution picture, the closing rules and
// the flags cleared after it; the same window as the veil of the Open command; the splash at start.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "app_fixture.h"
#include "languages/fullscreen_window.h"
#include "languages/information_windows.h"
#include "languages/splash_window.h"
#include "mainwindow/commands.h"
#include "mainwindow/full_screen.h"
#include "toolkit/filters.h"
#include "toolkit/resample.h"

using namespace mainwindow;

TEST(FullScreenGeometry, LongSideFillsTheScreenShortSideInWholePercent) {
    struct Case {
        int cw, ch, W, H;
        QRect expected;
    };
    const Case cases[] = {
        {1600, 1200, 1920, 1080, QRect(242, 0, 1436, 1080)},  // 4:3: 75 % of 1920 is too high, 133 % of 1080
        {400, 800, 1920, 1080, QRect(690, 0, 540, 1080)},     // 1:2 portrait: 50 % of 1080
        {1500, 1000, 1680, 1050, QRect(0, 0, 1680, 1050)},    // 3:2 on 16:10: within 0.2, stretched
        {3000, 1000, 1920, 1080, QRect(0, 223, 1920, 633)},   // 3:1 panorama: 33 % of 1920, centred
        {1000, 1000, 1920, 1080, QRect(420, 0, 1080, 1080)},  // square: not wider than high
        {1000, 1000, 500, 2000, QRect(0, 750, 500, 500)},     // square on a tall screen: too wide, 100 % of 500
        {1920, 1080, 1920, 1080, QRect(0, 0, 1920, 1080)},    // the screen's own proportions
        {10, 0, 1920, 1080, QRect(0, 444, 1920, 192)},        // a control of no height counts as 1 high: 10 to 1
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.cw << "x" << k.ch << " on " << k.W << "x" << k.H);
        EXPECT_EQ(FullScreenGeometry(k.cw, k.ch, k.W, k.H), k.expected);
    }
}

namespace {

class FullScreenTest : public AppFixture {
protected:
    languages::FullScreenForm* form() { return app->Form7.get(); }
    QSize screen() { return QGuiApplication::primaryScreen()->size(); }
    // A picture whose every pixel differs, so that a copy from another size shows.
    static toolkit::Bitmap gradient(int w, int h) {
        toolkit::Bitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = b.scanLine(y) + 3 * x;
                p[0] = uint8_t(x * 255 / w);
                p[1] = uint8_t(y * 255 / h);
                p[2] = uint8_t((x * 7 + y * 13) % 256);
            }
        return b;
    }
    QImage shown() { return form()->Image1->pixmap().toImage().convertToFormat(QImage::Format_BGR888); }
};

}  // namespace

TEST_F(FullScreenTest, ADoubleClickShowsTheFullResolutionPictureSharpenedOnTheWholeMonitor) {
    ASSERT_TRUE(form());
    const toolkit::Bitmap source = gradient(200, 400);
    showPictures(source, gradient(300, 100));
    // A zoomed-out view: the preview is still made from the picture itself.
    w->setZoom(25);
    w->CenterImages();
    w->MouseDragging = true;
    w->TextDragging = true;
    QTest::mouseDClick(w->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(form()->isVisible());
    EXPECT_TRUE(w->FullScreenShown);
    EXPECT_FALSE(w->MouseDragging);
    EXPECT_FALSE(w->TextDragging);
    EXPECT_EQ(form()->windowOpacity(), 1.0);
    EXPECT_EQ(form()->geometry(), QRect(QPoint(0, 0), screen()));
    const QRect place = FullScreenGeometry(1, 2, screen().width(), screen().height());
    EXPECT_EQ(form()->Image1->geometry(), place);
    EXPECT_TRUE(form()->Image1->isVisible());
    toolkit::Bitmap expected(place.width(), place.height());
    toolkit::SmoothResize(source, expected);
    toolkit::Sharpen3x3(expected);
    EXPECT_EQ(shown(), expected.image().convertToFormat(QImage::Format_BGR888));
    // The source's double-click leaves the result's hint alone.
    EXPECT_TRUE(w->ResultHintEnabled);
}

TEST_F(FullScreenTest, AKeyClosesThePreviewAndTheFlagsClear300msLater) {
    showPictures(gradient(160, 120), gradient(160, 120));
    w->Image2DblClick();
    ASSERT_TRUE(form()->isVisible());
    EXPECT_FALSE(w->ResultHintEnabled);
    w->MouseDragging = true;
    w->TextDragging = true;
    QTest::keyClick(form(), Qt::Key_Space);
    EXPECT_FALSE(form()->isVisible());
    EXPECT_FALSE(w->MouseDragging);  // cleared as the window closes
    EXPECT_TRUE(w->FullScreenShown);  // until the main window's timer runs
    EXPECT_TRUE(w->TextDragging);
    EXPECT_EQ(w->Timer2.interval(), 300);
    QTest::qWait(200);
    EXPECT_TRUE(w->FullScreenShown);
    QTest::qWait(250);
    EXPECT_FALSE(w->FullScreenShown);
    EXPECT_FALSE(w->TextDragging);
    EXPECT_EQ(w->Timer2.interval(), 0);
}

TEST_F(FullScreenTest, AClickOnThePictureClosesTheWindowWhateverTheFlag) {
    showPictures(gradient(160, 120), gradient(160, 120));
    w->Image1DblClick();
    ASSERT_TRUE(form()->isVisible());
    w->FullScreenShown = false;  // the flag alone does not keep a click on the picture from closing
    QTest::mouseClick(form()->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(form()->isVisible());
    EXPECT_EQ(w->Timer2.interval(), 300);
}

TEST_F(FullScreenTest, TheResultIsIgnoredWhileBusyOrWhileTheRetouchBrushIsActive) {
    showPictures(gradient(160, 120), gradient(160, 120));
    app->main.Busy = true;
    w->Image1DblClick();
    w->Image2DblClick();
    EXPECT_FALSE(form()->isVisible());
    app->main.Busy = false;
    app->main.ManualBrushActive = true;
    w->Image2DblClick();
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(w->ResultHintEnabled);
    EXPECT_FALSE(w->FullScreenShown);
    app->main.ManualBrushActive = false;
}

TEST_F(FullScreenTest, UnderTheOpeningVeilClicksAndKeysDoNothing) {
    w->show();
    w->prepareVeil();
    EXPECT_EQ(form()->geometry(), w->frameGeometry());
    EXPECT_NEAR(form()->windowOpacity(), 128.0 / 255.0, 1e-3);
    EXPECT_FALSE(form()->Image1->isVisibleTo(form()));
    w->showVeil();
    ASSERT_TRUE(form()->isVisible());
    // The busy strip stands centred and runs.
    EXPECT_TRUE(form()->Image2->isVisible());
    EXPECT_EQ(form()->Image2->pos(), QPoint(form()->width() / 2 - 110, form()->height() / 2 - 7));
    EXPECT_TRUE(form()->stripAnimating());
    QTest::mouseClick(form(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::keyClick(form(), Qt::Key_Escape);
    EXPECT_TRUE(form()->isVisible());
    EXPECT_EQ(w->Timer2.interval(), 0);
    w->hideVeil();
    EXPECT_FALSE(form()->isVisible());
    // Shown again without its strip, the strip stays out of view.
    form()->show();
    form()->FormActivate();
    EXPECT_EQ(form()->Image2->y(), -100);
    form()->hide();
}

TEST_F(FullScreenTest, TheInformationCommandsShowTheirWindows) {
    struct Case {
        const char* action;
        QWidget* window;
    };
    const Case cases[] = {{"About2", app->Form3.get()}, {"Remerciements1", app->Form12.get()},
                          {"Unpetitcaf1", app->Form8.get()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        ASSERT_NE(k.window, nullptr);
        w->commands().action(QLatin1String(k.action))->trigger();
        EXPECT_TRUE(k.window->isVisible());
        k.window->close();
    }
}

TEST(SplashAtStart, SilentRunKeepsTheSplashInvisibleOtherwiseItRisesTo240) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "normal");
        Application::Options o;
        o.splash = false;
        o.realDelays = false;
        if (silent) o.arguments = {QStringLiteral("-silent"), QStringLiteral("in.jpg"), QStringLiteral("out.jpg")};
        Application app(o);
        app.SplashForm = std::make_unique<languages::SplashForm>(app.assets.get());
        app.SplashForm->show();
        app.createWindows();
        EXPECT_NEAR(app.SplashForm->windowOpacity(), (silent ? 1.0 : 240.0) / 255.0, 1e-3);
        // The progress display ran to its end either way.
        EXPECT_EQ(app.SplashForm->Label2->text(), QStringLiteral("100 %"));
        EXPECT_TRUE(app.SplashForm->Label2->font().bold());
        EXPECT_FALSE(app.SplashForm->animating());
        EXPECT_FALSE(app.SplashForm->isVisible());
        // The About banner took the splash's version caption while it existed.
        ASSERT_TRUE(app.Form3);
    }
}
