// The panel's HD and SVG icons on screen: they come with a full-size brushstroke run and go with every
// command that replaces the picture, whether the panel is shown at that moment or not.
#include <QClipboard>
#include <QGuiApplication>
#include <functional>

#include "mainwindow/conversion.h"
#include "mainwindow/crop_tool.h"
#include "panel/parameter_panel.h"
#include "styles/start_state.h"
#include "view_tools_fixture.h"

namespace {

constexpr int kPainting4 = 7;

class HdSvgIconsTest : public viewtools::ViewToolsTest {
protected:
    void SetUp() override {
        ViewToolsTest::SetUp();
        start(90, 60);
        panelWindow = dynamic_cast<panel::ParameterPanel*>(app->Form4.get());
        ASSERT_NE(panelWindow, nullptr);
    }
    // Draw! of Painting 4 at full size, run by the conversion timer with the panel out of sight. The
    // style is made current as the panel does, with its sliders: a preview due when the panel shows
    // again (the machine slow, the run long) sets them to the style's values, which is a change of
    // setting otherwise, and takes the icons away.
    void drawPainting4() {
        app->panel.StyleIndex = kPainting4;
        styles::ApplyStyleRanges(app->panel, kPainting4);
        styles::SetSlidersFromTable(app->panel, app->flags, kPainting4);
        app->panel.PreviewStyle = 0;
        app->flags.AbortRequested = false;
        panelWindow->hide();
        ASSERT_TRUE(conversion::Timer1Timer(*app->ctx, *app->Conversion));
        ASSERT_FALSE(app->main.StrokeRecords.empty());
    }
    // Whether the icons show (now or as soon as the panel is shown).
    bool iconsShown() const {
        const bool hd = panelWindow->hdIcon()->isVisibleTo(panelWindow);
        EXPECT_EQ(panelWindow->svgIcon()->isVisibleTo(panelWindow), hd);
        return hd;
    }
    QString pictureFile() {
        const QString path = dir.filePath(QStringLiteral("other.png"));
        fixtures::write(path, fixtures::encode(viewtools::MappingImage(70, 50), "png"));
        return path;
    }

    panel::ParameterPanel* panelWindow = nullptr;
};

TEST_F(HdSvgIconsTest, AFullSizeBrushstrokeRunShowsThemAtOnceOnTheShownPanel) {
    ASSERT_FALSE(iconsShown());
    drawPainting4();
    EXPECT_TRUE(iconsShown());
    panelWindow->show();
    EXPECT_TRUE(panelWindow->hdIcon()->isVisible());
    EXPECT_TRUE(panelWindow->svgIcon()->isVisible());
}

TEST_F(HdSvgIconsTest, EveryCommandThatReplacesThePictureTakesThemAway) {
    struct Case {
        const char* what;
        bool panelShown;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"open", false,
         [&] {
             script.openFiles.push_back(pictureFile());
             win->Openpicture1Click();
         }},
        {"drop", true, [&] { win->WMDropFiles({pictureFile()}); }},
        {"drop on the hidden panel", false, [&] { win->WMDropFiles({pictureFile()}); }},
        {"paste", false,
         [&] {
             QGuiApplication::clipboard()->setImage(viewtools::MappingImage(40, 30));
             win->Colleruneimagedepuislepressepapier1Click();
         }},
        {"swap", true, [&] { win->Swap1Click(); }},
        {"crop", false,
         [&] {
             win->cropTool().CropStart();
             idle();
             script.answers.push_back(platform::Answer::Ok);
             press(win->Image1, {5, 5});
             dragTo(win->Image1, {40, 30});
             release(win->Image1, {40, 30});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawPainting4();
        panelWindow->refreshFromModel();  // shown however the run told the panel
        if (c.panelShown) panelWindow->show();
        ASSERT_TRUE(iconsShown());
        c.command();
        EXPECT_FALSE(iconsShown());
        idle();
    }
}

}  // namespace
