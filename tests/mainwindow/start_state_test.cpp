// Every way into a conversion starts alike: the window's Draw! and a silent run give the same picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "assets/repository.h"
#include "conversion/dispatcher.h"
#include "conversion/silent.h"
#include "mainwindow/application.h"
#include "mainwindow/conversion.h"
#include "panel/parameter_panel.h"
#include "pictures/picture_io.h"
#include "platform/questions.h"
#include "styles/painting/painting11.h"
#include "styles/registry.h"
#include "styles/start_state.h"
#include "tests/support/fixtures.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/texture.h"

using namespace mainwindow;
using namespace pictures;
using namespace conversion;

namespace {

uint8_t red(const toolkit::Bitmap& b, int x, int y) { return b.scanLine(y)[x * b.bytesPerPixel() + 2]; }

constexpr uint32_t kSeed = 4711;

// The seed of every run of the test: the clock's and style 30's own.
struct FixedSeeds {
    FixedSeeds() {
        toolkit::SetClockSeed(kSeed);
        styles::SetPainting11Seed(kSeed);
    }
    ~FixedSeeds() {
        toolkit::SetClockSeed(std::nullopt);
        styles::SetPainting11Seed(std::nullopt);
    }
};

}  // namespace

TEST(StartState, PicturesTablesAndDefaultsAreReady) {
    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    assets::Repository repo;
    toolkit::ProgressSink sink;
    toolkit::Views views;
    toolkit::StyleContext ctx(panel, main, flags, repo, sink, views);
    main.Busy = true;
    styles::PrepareStartState(ctx);

    EXPECT_TRUE(main.EraseBackground);
    EXPECT_FALSE(main.Busy);
    EXPECT_EQ(main.MeanRed, 116);
    EXPECT_EQ(main.MeanGreen, 149);
    EXPECT_EQ(main.MeanBlue, 69);
    struct Case {
        const toolkit::Bitmap* b;
        int w, h;
    };
    for (const Case& c : {Case{&main.Image3, 512, 166}, Case{&main.Image4, 256, 256}, Case{&main.PencilImage, 500, 500},
                          Case{&main.WatercolorTexture, 1024, 768}, Case{&main.ImpastoTexture, 1024, 768}}) {
        EXPECT_EQ(c.b->width(), c.w);
        EXPECT_EQ(c.b->height(), c.h);
        EXPECT_EQ(c.b->pixelFormat(), toolkit::PixelFormat::pf24bit);
    }
    EXPECT_TRUE(main.BrushImage.isEmpty());
    EXPECT_EQ(red(main.Image4, 17, 33), red(repo.picture("Form4ImageList1"), 17, 33));

    // The texture tables come from the two texture pictures, each with its mean in its last cell.
    struct Table {
        const toolkit::TextureTable* table;
        const toolkit::Bitmap* picture;
    };
    for (const Table& t : {Table{&toolkit::WatercolorTexture, &main.WatercolorTexture},
                           Table{&toolkit::ImpastoTexture, &main.ImpastoTexture}}) {
        uint64_t sum = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) sum += red(*t.picture, x, y);
        EXPECT_EQ((*t.table)(1024, 768), sum / 786432);
        EXPECT_EQ((*t.table)(300, 200), red(*t.picture, 300, 200));
        EXPECT_EQ((*t.table)(1024, 5), 0);
        // A grain with something to show: the styles add (mean - cell) to their colours.
        double var = 0;
        const double mean = double(sum) / 786432;
        for (int y = 0; y < 768; y += 4)
            for (int x = 0; x < 1024; x += 4) var += (red(*t.picture, x, y) - mean) * (red(*t.picture, x, y) - mean);
        EXPECT_GT(var / (256.0 * 192), 100.0);
    }

    for (const styles::StyleRow& row : styles::StyleRegistry())
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(panel.ParamValues[size_t(row.index)][size_t(k)], row.defaults[size_t(k)]);
            EXPECT_EQ(panel.DefaultParamValues[size_t(row.index)][size_t(k)], row.defaults[size_t(k)]);
        }
    EXPECT_EQ(panel.PreviewZoom, 100);
    EXPECT_EQ(panel.TextureListIndex, 0);
}

namespace {

class SameStart : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(fixtures::photoLike(84, 63).save(input()));
        script.openFiles.push_back(input());
        w->Openpicture1Click();
        ASSERT_EQ(app->main.Image1.width(), 84);
        panelWindow = dynamic_cast<panel::ParameterPanel*>(app->Form4.get());
        ASSERT_TRUE(panelWindow);
    }
    QString input() const { return dir.filePath("photo.png"); }

    // The user opens the photo once, then for each style picks it, sets the sliders and presses Draw!.
    QByteArray drawInWindow(int style, const QStringList& sliders) {
        w->AppIdle();  // the idle moment after the last run: the panel is back
        app->main.Image2.assign(app->main.Image1);  // a fresh result, as after opening
        panelWindow->setItemIndex(styles::ListRowOfStyle(style));
        panelWindow->ListBox1Click();
        for (int k = 0; k < sliders.size(); ++k)
            toolkit::SetSliderPosition(app->panel, app->flags, toolkit::Slider(k), sliders[k].toInt());
        panelWindow->SpeedButton1Click();
        w->AppIdle();
        toolkit::SetRandSeed(kSeed);
        EXPECT_FALSE(app->panel.Visible);
        EXPECT_TRUE(Timer1Timer(*app->ctx, *app->Conversion));
        return EncodeJpeg(app->main.Image2, 95);
    }
    QByteArray drawSilently(int number, const QStringList& sliders) {
        QString errorText;
        QTextStream errors(&errorText);
        const QString out = dir.filePath(QStringLiteral("silent%1.jpg").arg(number));
        QStringList args = {QStringLiteral("-silent"), input(), out, QString::number(number)};
        args << sliders;
        const int code = RunSilent(args, repo, errors);
        errors.flush();
        EXPECT_EQ(code, 0) << errorText.toStdString();
        return fixtures::read(out);
    }

    FixedSeeds seeds;
    assets::Repository repo;
    panel::ParameterPanel* panelWindow = nullptr;
};

}  // namespace

// Every command-line style number, at its defaults and at the command line's example settings: the
// silent run writes exactly the bytes that Save would write after Draw! in the window. The window's run
// has one worker thread and the silent one eight: the bytes must not depend on the count either.
TEST_F(SameStart, SilentRunAndDrawGiveTheSameBytesForEveryStyle) {
    const QStringList example = {"128", "128", "50", "128", "128"};
    for (const QStringList& sliders : {QStringList{}, example}) {
        for (int number = 1; number <= styles::kStyleCount; ++number) {
            const int style = SilentStyleOrder(number);
            SCOPED_TRACE(QStringLiteral("number %1 (style %2), sliders %3")
                             .arg(number)
                             .arg(style)
                             .arg(sliders.join(' '))
                             .toStdString());
            toolkit::SetThreadCount(1);
            const QByteArray window = drawInWindow(style, sliders);
            toolkit::SetThreadCount(8);
            const QByteArray silent = drawSilently(number, sliders);
            toolkit::SetThreadCount(0);
            ASSERT_FALSE(silent.isEmpty());
            EXPECT_TRUE(window == silent);
        }
    }
}
