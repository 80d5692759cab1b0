// The panel's controls as a user meets them on the live application with its style sheet: a click on
// a slider's track and the web-site link.
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "app_fixture.h"
#include "panel/parameter_panel.h"
#include "platform/browser.h"

namespace {

// Starts from the shared application fixture and shows the parameter panel on screen, so clicks
// reach real widgets drawn with the style sheet.
class PanelControlsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The panel must be a ParameterPanel, because the tests reach its sliders and link through
        // it.
        panelWindow = dynamic_cast<panel::ParameterPanel*>(app->Form4.get());
        ASSERT_NE(panelWindow, nullptr);
        w->showPanel();
        // Waits until the window is exposed; without this, the mouse clicks could arrive before
        // the widgets can take them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panelWindow));
    }
    panel::ParameterPanel* panelWindow = nullptr;
};

TEST_F(PanelControlsTest, AClickOnASlidersTrackPagesItTowardTheClick) {
    QSlider* s = panelWindow->trackBar(toolkit::TrackBar1);
    ASSERT_TRUE(s->isVisible());
    s->setValue((s->minimum() + s->maximum()) / 2);
    const int middle = s->value();
    const int y = s->height() / 2;
    // A click near the right end of the track moves the value up by one page step, not to the
    // point clicked, and the panel's stored slider position follows it.
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() - 4, y));
    EXPECT_EQ(s->value(), middle + s->pageStep());
    EXPECT_EQ(app->panel.sliders[toolkit::TrackBar1].position, middle + s->pageStep());
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(3, y));
    // Two clicks near the left end take the value from middle plus one step down to middle minus
    // one step.
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(3, y));
    EXPECT_EQ(s->value(), middle - s->pageStep());

    // The upright zoom slider, drawn with its minimum at the top.
    QSlider* zoom = panelWindow->trackBar6();
    zoom->setValue((zoom->minimum() + zoom->maximum()) / 2);
    const int before = zoom->value();
    // On the upright slider the minimum is at the top, so a click near the top moves the value
    // down by one page step.
    QTest::mouseClick(zoom, Qt::LeftButton, {}, QPoint(zoom->width() - 2, 3));
    EXPECT_EQ(zoom->value(), before - zoom->pageStep());
}

TEST_F(PanelControlsTest, TheSiteLinkOpensTheHomePageInTheBrowserOrSaysItCouldNot) {
    QLabel* link = panelWindow->webLink();
    ASSERT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), QStringLiteral("www.artemor.net"));
    // Records the addresses the browser is asked to open and can be told to refuse them.
    platform::BrowserScript browser;
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(browser.opened, QStringList{QStringLiteral("http://www.artemor.net/")});
    EXPECT_TRUE(script.messages().isEmpty());
    // Once the browser accepts the address, no message is shown and the panel hides, so it is
    // shown again before the second click.
    EXPECT_FALSE(panelWindow->isVisible());

    w->showPanel();
    // When the browser refuses, exactly one message names the address that could not be opened.
    browser.refuse = true;
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().first(), QStringLiteral("No web browser could be started to open http://www.artemor.net/"));
}

}  // namespace
