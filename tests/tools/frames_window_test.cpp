// The frames window as a view over its model: the list under the pointer, the controls of each kind,
// the size boxes, the modal showing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "frames_support.h"
#include "panel/widgets.h"
#include "tools/frames/frames_window.h"

using namespace framestest;
using namespace tools;

namespace {

struct WindowTest : ::testing::Test {
    Context c;
    std::unique_ptr<FramesWindow> w;
    void SetUp() override {
        c.main.Image1 = Mapping(300, 200);
        // No parent window. The window takes ownership of its own RecordingHost, and the fixture
        // keeps no pointer to it.
        w = std::make_unique<FramesWindow>(nullptr, c.ctx, std::make_unique<RecordingHost>());
    }
    // Uses the list's own row rectangle, so the mouse helpers hit the middle of a row whatever its
    // height.
    QPoint rowCentre(int row) const { return w->listOfFrames()->rowRect(row).center(); }
    // Delivers a Leave event straight to the list, which is expected to close it without choosing
    // a row.
    void leaveList() {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w->listOfFrames(), &leave);
    }
};

}  // namespace

TEST_F(WindowTest, ShowsItsModelsCaptions) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Frame parameters"));
    EXPECT_EQ(w->size(), QSize(345, 316));
    EXPECT_EQ(w->frameTypeEdit()->text(), QStringLiteral("Realistic frame "));
    EXPECT_EQ(w->okButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(w->listOfFrames()->isHidden());
    EXPECT_FALSE(w->downArrow()->pixmap().isNull());
    // The size boxes start with margin 150 and spacing 75.
    EXPECT_EQ(w->edit1()->text(), QStringLiteral("150"));
    EXPECT_EQ(w->edit2()->text(), QStringLiteral("75"));
}

TEST_F(WindowTest, ThePointerOverTheOpenListDoesNotChangeTheAppliedKind) {
    // Showing the window runs activation, which selects the stored kind, 0 here.
    w->show();
    EXPECT_EQ(c.main.Frame.FrameKind, 0);  // activation selected the stored kind
    QTest::mouseClick(w->downArrow(), Qt::LeftButton);
    ASSERT_FALSE(w->listOfFrames()->isHidden());
    // Moving the pointer over rows only moves the highlight; the applied kind and the box text
    // stay at kind 0.
    for (int row : {1, 3, 4}) QTest::mouseMove(w->listOfFrames(), rowCentre(row));
    EXPECT_EQ(w->model().HotRow, 4);
    leaveList();
    EXPECT_TRUE(w->listOfFrames()->isHidden());
    EXPECT_EQ(c.main.Frame.FrameKind, 0);
    EXPECT_EQ(w->frameTypeEdit()->text(), QStringLiteral("Simple frame "));

    // A press on the kind box opens the list too; a click on a row chooses it.
    QTest::mousePress(w->frameTypeEdit(), Qt::LeftButton);
    ASSERT_FALSE(w->listOfFrames()->isHidden());
    // The pointer is moved over row 3 before the click, as a real pointer would be.
    QTest::mouseMove(w->listOfFrames(), rowCentre(3));
    QTest::mouseClick(w->listOfFrames(), Qt::LeftButton, {}, rowCentre(3));
    EXPECT_EQ(c.main.Frame.FrameKind, 3);
    EXPECT_EQ(w->frameTypeEdit()->text(), QStringLiteral("Colored frame"));
    EXPECT_TRUE(w->listOfFrames()->isHidden());
    // Kind 3 shows its number buttons and a slider and hides the line-colour swatch and the other
    // kind's number buttons.
    EXPECT_FALSE(w->control("UpDown3")->isHidden());
    EXPECT_FALSE(w->control("TrackBar1")->isHidden());
    EXPECT_TRUE(w->control("Shape2")->isHidden());
    EXPECT_TRUE(w->control("UpDown2")->isHidden());
}

TEST_F(WindowTest, SizeBoxesTakeDigitsAndEnterCloses) {
    w->show();
    w->edit1()->setFocus();
    // selectAll makes the typed text replace the "150" already in the box.
    w->edit1()->selectAll();
    // The box refuses the letter, so the text and the margin both become 300, and the timer is
    // armed at 500 ms.
    QTest::keyClicks(w->edit1(), QStringLiteral("3x00"));  // the letter is refused
    EXPECT_EQ(w->edit1()->text(), QStringLiteral("300"));
    EXPECT_EQ(c.main.Frame.Margin, 300);
    EXPECT_EQ(w->model().Timer1.interval(), 500);
    QTest::keyClick(w->edit1(), Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->model().FramesWindowClosed);
}

TEST_F(WindowTest, ShownModallyItReturnsOnceClosed) {
    // Runs inside the event loop that showModal enters. Clicking OK there ends it, so showModal
    // returns and the checks below can run.
    QTimer::singleShot(50, w.get(), [this] {
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isModal());
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
    });
    w->showModal();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    // The stays-on-top flag is still set after the modal showing ends.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(WindowTest, RightClickOnTheCustomFrameButtonRestoresTheBuiltInFrame) {
    // Starts with a user frame in place, so the right click has something to undo.
    c.main.Frame.TransparentFrame = HoleFrame(300, 300, 100, 100, 200, 200);
    c.main.Frame.UseDefaultFrame = false;
    w->show();
    // Chooses kind 6 through the model rather than the list, so that the custom-frame button is
    // shown.
    w->model().ListOfFramesClick(6);
    QWidget* picto = w->control("CustomFramePicto");
    ASSERT_FALSE(picto->isHidden());
    QTest::mouseClick(picto, Qt::RightButton);
    EXPECT_TRUE(c.main.Frame.UseDefaultFrame);
    EXPECT_EQ(c.main.Frame.TransparentFrame.width(), 2030);
}
