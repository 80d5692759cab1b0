// The HD re-render window: the 20000-pixel cap, its keys, and OK and Cancel around RenderStrokesHD.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "panel/hd_window.h"
#include "platform/questions.h"
#include "toolkit/context.h"

using namespace panel;
using toolkit::Bitmap;
using toolkit::PixelFormat;

// Each case must match CapHdPercent's result: 3000 at 1000% would be 30000, so it is capped to
// 20000 / 3000 = 666 (rounded down); 2857 x 7 = 19999 fits, so 700 and 701 both give 700; a side
// of 25000 still gives 100, the lowest result.
TEST(HdWindow, TheCapKeepsBothSidesAt20000PixelsOrLess) {
    struct Case {
        int percent, w, h, expected;
    };
    for (const Case c : {Case{1000, 3000, 2000, 666}, Case{1000, 1500, 4000, 500}, Case{200, 20000, 100, 100},
                         Case{200, 1000, 800, 200}, Case{1000, 2000, 2000, 1000}, Case{1000, 25000, 100, 100},
                         Case{700, 2857, 10, 700}, Case{701, 2857, 10, 700}}) {
        EXPECT_EQ(CapHdPercent(c.percent, c.w, c.h), c.expected) << c.percent << " " << c.w << " x " << c.h;
    }
}

namespace {

// A black brush filling its whole picture, so every stamp shows.
Bitmap solidBrush(int w, int h) { return Bitmap(w, h, PixelFormat::pf32bit, toolkit::kBlack); }

// Stops the render once a number of events have been pumped, by pressing Cancel.
struct CancelAfter : toolkit::ProgressSink {
    // Called once pumping reaches zero.
    std::function<void()> cancel;
    // -1 never counts down, so by default the render is never stopped.
    int left = -1;
    void processMessages() override {
        if (left > 0 && --left == 0 && cancel) cancel();
    }
};

class HdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Four solid 20 x 10 brushes, one for each BrushIndex the strokes use.
        for (const char* name : {"Painting4Brush1", "Painting4Brush2", "Painting4Brush3", "Painting4Brush4"})
            assets.add(QString::fromLatin1(name), solidBrush(20, 10));
        // The host callbacks only count calls or record values, so the tests can see what the
        // window asked the main program to do.
        HdHost host;
        host.zoomTo100 = [this] { ++zoomed; };
        host.setStatus = [this](const QString& text) { status = text; };
        host.saveResultToHistory = [this] { ++snapshots; };
        host.pictureName = [] { return QStringLiteral("lake.jpg"); };
        host.panelWindow = [this] { return &panelWindow; };
        window = std::make_unique<HdWindow>(nullptr, ctx, host);
    }
    void source(int w, int h) {
        main.Image1 = Bitmap(w, h);
        main.Image2.assign(main.Image1);
    }
    void strokes(int n) {
        for (int i = 0; i < n; ++i) {
            toolkit::TAngledRect s;
            // Steps of 37 and 53 spread the strokes over the 1000 x 800 picture; stroke 0 is
            // centred at (20, 20).
            s.CenterX = 20 + (i * 37) % 900, s.CenterY = 20 + (i * 53) % 700;
            s.Width = 30, s.Height = 12, s.Scale = 1, s.Color = toolkit::Rgb{200, 40, 40};
            s.BrushIndex = i % 4;
            main.StrokeRecords.push_back(s);
        }
    }

    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    toolkit::HeadlessAssets assets;
    CancelAfter sink;
    toolkit::Views views;
    toolkit::StyleContext ctx{panel, main, flags, assets, sink, views};
    QWidget panelWindow;
    std::unique_ptr<HdWindow> window;
    int zoomed = 0, snapshots = 0;
    QString status;
    platform::DialogScript script;
};

}  // namespace

TEST_F(HdTest, TheLabelsShowTheCappedPercentAndTheNewSize) {
    struct Case {
        int w, h, asked;
        const char *percent, *width, *height;
    };
    // 3000 x 666% gives 19980 x 13320; 4000 x 500% gives exactly 20000.
    for (const Case c : {Case{3000, 2000, 1000, "666%", "19980", "13320"}, Case{1500, 4000, 1000, "500%", "7500", "20000"},
                         Case{20000, 100, 1000, "100%", "20000", "100"}, Case{1000, 800, 200, "200%", "2000", "1600"}}) {
        SCOPED_TRACE(c.w);
        source(c.w, c.h);
        window->FormShow();
        window->setPosition(c.asked);
        EXPECT_EQ(window->label1(), QString::fromLatin1(c.percent));
        EXPECT_EQ(window->label2(), QString::fromLatin1(c.width));
        EXPECT_EQ(window->label3(), QString::fromLatin1(c.height));
    }
}

TEST_F(HdTest, ShowingFadesThePanelAndArrowKeysStepByOne) {
    source(1000, 800);
    window->show();
    // While the window is shown, the panel fades to an opacity of 2/255.
    EXPECT_NEAR(panelWindow.windowOpacity(), 2 / 255.0, 1e-6);
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(window->cancelButton()->text(), QStringLiteral("Cancel"));
    window->setPosition(300);
    // FormKeyDown returns whether it handled the key; Up is not handled.
    EXPECT_TRUE(window->FormKeyDown(Qt::Key_Right));
    EXPECT_EQ(window->position(), 301);
    window->FormKeyDown(Qt::Key_Left);
    window->FormKeyDown(Qt::Key_Left);
    EXPECT_EQ(window->position(), 299);
    EXPECT_FALSE(window->FormKeyDown(Qt::Key_Up));

    // Esc is Cancel: it raises the stop request, closes the window and the panel comes back.
    window->FormKeyDown(Qt::Key_Escape);
    EXPECT_TRUE(flags.AbortRequested);
    EXPECT_FALSE(window->isVisible());
    EXPECT_DOUBLE_EQ(panelWindow.windowOpacity(), 1.0);
    EXPECT_EQ(snapshots, 0);
    EXPECT_EQ(zoomed, 0);
    EXPECT_EQ(main.Image2.width(), 1000);  // nothing changed
}

TEST_F(HdTest, OkReplaysTheStrokesAtTheChosenScaleLabelsAndStoresTheResult) {
    source(1000, 800);
    strokes(40);
    window->show();
    window->setPosition(200);
    window->Button1Click();
    EXPECT_EQ(main.Image2.width(), 2000);
    EXPECT_EQ(main.Image2.height(), 1600);
    EXPECT_EQ(main.ResultWidth, 2000);
    EXPECT_EQ(main.ResultHeight, 1600);
    EXPECT_EQ(status, QStringLiteral("lake.jpg_HD - 2000x1600"));
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(zoomed, 1);
    EXPECT_FALSE(main.Busy);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("100 %"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_DOUBLE_EQ(panelWindow.windowOpacity(), 1.0);
    // The strokes are painted: the first one's centre, at twice the scale, has its colour.
    const toolkit::Rgb c = toolkit::pixel24(main.Image2.scanLine(40), 40);
    EXPECT_EQ(c, (toolkit::Rgb{200, 40, 40}));
}

TEST_F(HdTest, CancelDuringTheRenderKeepsThePartlyDrawnResultLabelledAndStored) {
    source(1000, 800);
    strokes(100);
    window->show();
    window->setPosition(200);
    sink.cancel = [this] { window->Button2Click(); };
    // Two pumps a stroke means the 120th pump arrives well into the full-size phase.
    sink.left = 120;  // two pumps a stroke: well into the full-size phase
    window->Button1Click();
    EXPECT_TRUE(flags.AbortRequested);
    EXPECT_EQ(main.Image2.width(), 2000);
    EXPECT_EQ(status, QStringLiteral("lake.jpg_HD - 2000x1600"));
    EXPECT_EQ(snapshots, 1);
    EXPECT_FALSE(main.Busy);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(HdTest, ASizeTheRenderCannotMakeIsRefusedWithAMessageAndChangesNothing) {
    // With a 25000-pixel side, even the lowest percent exceeds 20000, so OK must refuse it and
    // leave everything unchanged.
    source(25000, 100);
    strokes(3);
    window->show();
    window->Button1Click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(QStringLiteral("25000 x 100"))) << script.messages()[0].toStdString();
    EXPECT_EQ(main.Image2.width(), 25000);
    EXPECT_EQ(snapshots, 0);
    EXPECT_TRUE(status.isEmpty());
    EXPECT_FALSE(main.Busy);
    EXPECT_FALSE(window->isVisible());
}
