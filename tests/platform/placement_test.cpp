// Windows and dialogs come up wholly on the screen of the window they belong to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/placement.h"
#include "platform/questions.h"

using namespace platform;

TEST(Placement, AFrameIsMovedInsideTheAreaAndALargerOneKeepsItsCornerThere) {
    // The area lies wholly at negative x, as a screen placed left of the primary one does, so
    // shifts must work with negative coordinates.
    const QRect area(-1280, 0, 1280, 1024);
    struct Case {
        const char* what;
        QRect frame, expected;
    };
    const Case cases[] = {
        {"inside stays", {-1000, 100, 300, 200}, {-1000, 100, 300, 200}},
        {"left of it", {-1500, 100, 300, 200}, {-1280, 100, 300, 200}},
        {"right of it", {-100, 100, 300, 200}, {-300, 100, 300, 200}},
        {"below it", {-1000, 900, 300, 200}, {-1000, 824, 300, 200}},
        {"above it", {-1000, -41, 300, 200}, {-1000, 0, 300, 200}},
        {"larger than it", {-1300, -10, 2000, 1100}, {-1280, 0, 2000, 1100}},
    };
    // For "below it", the frame spans 900..1099 and the area ends at 1023, so it moves up to 1024
    // - 200 = 824. A frame larger than the area is pinned at the area's top-left corner (-1280,
    // 0).
    for (const Case& c : cases) EXPECT_EQ(KeepInside(c.frame, area), c.expected) << c.what;
}

TEST(Placement, AToolWindowGoesBesideItsMainWindowOrOverItsRightEdgeWhollyOnTheScreen) {
    const QRect screen = ScreenAreaOf(nullptr);
    QWidget main;
    QWidget tool(nullptr, Qt::Tool);
    tool.resize(200, 150);
    tool.show();  // framed, as a window is when it is placed again
    enum Side { Right, Left, Over };
    struct Case {
        const char* what;
        QRect main;
        Side side;
    };
    const Case cases[] = {
        {"room on the right", {screen.left() + 10, screen.top() + 100, 300, 300}, Right},
        {"room only on the left", {screen.right() - 300, screen.top() + 100, 280, 300}, Left},
        {"no room on either side", {screen.left() + 10, screen.top() + 30, screen.width() - 40, screen.height() - 60}, Over},
    };
    for (const Case& c : cases) {
        main.setGeometry(c.main);
        main.show();
        const QRect m = main.frameGeometry();
        PlaceBeside(&tool, &main);
        const QRect t = tool.frameGeometry();
        // QRect::right() is left + width - 1. Beside on the right means the tool's left edge is
        // one pixel past the main's right edge, and on the left the mirror of that. Over means the
        // tool's right edge matches the main's.
        EXPECT_EQ(c.side == Right ? t.left() - 1 : c.side == Left ? t.right() + 1 : t.right(),
                  c.side == Left ? m.left() : m.right()) << c.what;
        EXPECT_TRUE(screen.contains(tool.frameGeometry())) << c.what;
        // Level with the middle of the main window, so never over its menu.
        EXPECT_NEAR(t.center().y(), m.center().y(), 1) << c.what;
    }
}

TEST(Placement, TheSaveDialogOfAWindowAtTheScreensCornerIsWhollyOnTheScreen) {
    const QRect screen = ScreenAreaOf(nullptr);
    QWidget owner;
    // The owner sits 120 pixels from the right and 80 from the bottom, so a dialog opened at its
    // corner would spill off the screen.
    owner.setGeometry(screen.right() - 120, screen.bottom() - 80, 100, 60);
    owner.show();
    QRect seen;
    // SaveFileName blocks in the dialog's own event loop, and this zero-delay shot runs inside
    // that loop. It waits up to 10 s for the modal dialog, then records its frame and rejects it
    // so the call can return.
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        if (QWidget* d = QApplication::activeModalWidget()) {
            seen = d->frameGeometry();
            static_cast<QDialog*>(d)->reject();
        }
    });
    const SaveChoice choice = SaveFileName(&owner, QString(), QStringLiteral("picture.pdf"), QStringLiteral("PDF document (*.pdf)|*.pdf"));
    EXPECT_FALSE(choice.accepted);
    ASSERT_FALSE(seen.isNull());
    EXPECT_TRUE(screen.contains(seen)) << seen.x() << ", " << seen.y() << " " << seen.width() << " x " << seen.height();
}
