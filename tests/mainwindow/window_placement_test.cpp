// Where the tool windows come up on the live application: wholly on the main window's screen and
// never over its menu.
#include <QMenuBar>
#include <QTest>
#include <functional>

#include "app_fixture.h"
#include "mainwindow/commands.h"
#include "platform/placement.h"

namespace {

// The fixture adds nothing of its own; the live application and its main window w come from
// AppFixture.
class WindowPlacementTest : public AppFixture {};

TEST_F(WindowPlacementTest, ToolWindowsOpenWhollyOnTheScreenAndClearOfTheMenu) {
    ASSERT_TRUE(w->isVisible());
    const QRect screen = platform::ScreenAreaOf(w);
    // The main window must itself lie wholly on the screen whose area every tool window is then
    // measured against.
    ASSERT_TRUE(screen.contains(w->frameGeometry()));
    struct Case {
        const char* form;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Form10", [&] { w->Redimensionnerlimagesource1Click(); }},
        {"Form11", [&] { w->ModifySourceImage1Click(); }},
        {"Form6", [&] { w->Imprimer1Click(); }},
        {"Form14", [&] { w->Script1Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Each tool window is looked up by name before it is opened, so an unknown name fails here
        // rather than after the open call.
        QWidget* tool = w->commands().window(QLatin1String(c.form));
        ASSERT_NE(tool, nullptr);
        c.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool->isVisible(); }, 10000));
        const QRect frame = tool->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << ", " << frame.y() << " " << frame.width() << " x " << frame.height();
        // The menu bar's rectangle is mapped to global coordinates, the same ones frameGeometry
        // uses, so the two can be compared directly.
        const QRect menu(w->ActionMainMenuBar1->mapToGlobal(QPoint(0, 0)), w->ActionMainMenuBar1->size());
        EXPECT_FALSE(frame.intersects(menu)) << frame.y() << " against the menu's bottom " << menu.bottom();
        // Closing the tool and turning the event loop once means the next case starts with this
        // window shut.
        tool->close();
        QCoreApplication::processEvents();
    }
}

}  // namespace
