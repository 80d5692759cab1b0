// What the main window shows once a tool window has changed its pictures: the views at the zoom the
// zoom label names, and the status line of the picture now in the source view.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app_fixture.h"
#include "tests/support/fixtures.h"
#include "tools/resize/resize_window.h"

namespace {

toolkit::Bitmap Plain(int w, int h, uint8_t grey) {
    toolkit::Bitmap b(w, h);
    b.fill(toolkit::Rgb{grey, grey, grey});
    return b;
}

class StatusAfterToolsTest : public AppFixture {};

TEST_F(StatusAfterToolsTest, ResizeShowsTheNewSizeAtTheZoomTheLabelNames) {
    showPictures(Plain(600, 400, 90), Plain(600, 400, 160));
    w->PictureName = QStringLiteral("photo.jpg");
    w->setZoom(50);
    w->showPanel();
    w->AppIdle();
    auto* form = dynamic_cast<tools::ResizeForm*>(app->Form10.get());
    ASSERT_NE(form, nullptr);
    // Ctrl+R, 200 in the width's percentage box, which has the focus once the window is active, and Enter.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(form->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->Edit3; }, 10000));
    QTest::keyClicks(form->Edit3, QStringLiteral("200"));
    QTest::keyClick(form->Edit3, Qt::Key_Return);
    QCoreApplication::processEvents();
    w->AppIdle();

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(w->Label2->text(), QStringLiteral("100 %"));
    EXPECT_EQ(w->Image1->size(), QSize(1200, 800));
    EXPECT_EQ(w->Image2->size(), QSize(1200, 800));
    EXPECT_EQ(w->Label1->text(), QStringLiteral("photo.jpg - 1200x800 - 300 dpi"));
    // Back to scaled display: a zoom shows the new size at that zoom.
    w->setZoom(50);
    EXPECT_EQ(w->Image2->size(), QSize(600, 400));
}

}  // namespace
