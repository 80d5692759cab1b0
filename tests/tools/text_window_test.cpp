// The add-text window's controls driven offscreen: typing, the R and L keys, the font dialog, the
// placement list under the mouse, Esc.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "panel/widgets.h"
#include "text_support.h"
#include "tools/text/text_window.h"

using namespace texttest;

namespace {

// The fixture runs TextModelTest's setup, then builds and shows one add-text window that each test
// drives, reading its model through m(). The window is shown so that visibility checks and
// keyboard focus have a real window to act on.
class TextWindowWidgetTest : public TextModelTest {
protected:
    void SetUp() override {
        TextModelTest::SetUp();
        // The window has no parent and is built against the fixture's context and host, so the
        // host's counters (snapshots, shortcutsOn) record what the window asked of it.
        window = std::make_unique<tools::AddTextWindow>(nullptr, hc.ctx, host);
        window->show();
    }
    void TearDown() override { window.reset(); }
    tools::TextModel& m() { return window->model(); }
    std::unique_ptr<tools::AddTextWindow> window;
};

}  // namespace

// The expected strings start from the box's text "Artemor". Typed r and l add one letter each,
// giving "Artemorrl".
TEST_F(TextWindowWidgetTest, TheRAndLKeysGiveOneLetterPerPress) {
    ASSERT_TRUE(m().TextPreviewShown);
    QLineEdit* e = window->Edit1;
    e->setFocus();
    e->end(false);
    QTest::keyClicks(e, QStringLiteral("rl"));
    EXPECT_EQ(m().Edit1, QStringLiteral("Artemorrl"));
    // A press that a shortcut took: only the release reaches the box.
    QTest::keyRelease(e, Qt::Key_R);
    EXPECT_EQ(m().Edit1, QStringLiteral("Artemorrlr"));
    // A lone release of a shifted L adds nothing, so the text stays "Artemorrlr".
    QTest::keyRelease(e, Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(m().Edit1, QStringLiteral("Artemorrlr"));
    e->setSelection(0, 3);
    // With the first three letters selected, Ctrl+L still types an l. "Art" gives way to one "l",
    // so "Artemorrlr" becomes "lemorrlr" with the cursor at 1.
    QTest::keyClick(e, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(m().Edit1, QStringLiteral("lemorrlr"));
    EXPECT_EQ(e->cursorPosition(), 1);
    EXPECT_EQ(e->text(), m().Edit1);
}

TEST_F(TextWindowWidgetTest, TheFontButtonStepsAsideForTheDialogAndComesBack) {
    bool hiddenDuringDialog = false;
    window->chooseFont = [&](const toolkit::Font& current) -> std::optional<toolkit::Font> {
        hiddenDuringDialog = !window->isVisible();
        toolkit::Font f = current;
        f.family = QStringLiteral("Liberation Sans");
        f.size = 18;
        f.italic = true;
        return f;
    };
    window->BitBtn1->click();
    EXPECT_TRUE(hiddenDuringDialog);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m().CanvasFont.family, QStringLiteral("Liberation Sans"));
    EXPECT_EQ(m().TextSize, 18);
    // Italic at the right-hand preset: measured with the trailing space.
    EXPECT_EQ(m().ScrollBar1.position, 400 - 3 - m().textWidth(m().Edit1 + QLatin1Char(' ')));
    EXPECT_EQ(window->ScrollBar1->value(), m().ScrollBar1.position);
    // Changing the font records no snapshot on the host.
    EXPECT_EQ(host.snapshots, 0);
}

TEST_F(TextWindowWidgetTest, ThePlacementListFollowsTheMouseButKeepsTheChosenPlacement) {
    const int x0 = m().ScrollBar1.position, y0 = m().ScrollBar2.position;
    QTest::mouseClick(window->TextLocEdit, Qt::LeftButton);
    ASSERT_TRUE(window->ComboBox1->isVisible());
    const QRect row1 = window->ComboBox1->rowRect(1);
    QTest::mouseMove(window->ComboBox1, row1.center());
    // Besides QTest::mouseMove, a buttonless MouseMove event is sent straight to the list, so the
    // hover arrives as an ordinary move event.
    QMouseEvent move(QEvent::MouseMove, QPointF(row1.center()), QPointF(window->ComboBox1->mapToGlobal(row1.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->ComboBox1, &move);
    EXPECT_EQ(m().highlightedRow(), 1);
    // Hovering alone leaves both positions at their starting values x0 and y0. Only the click
    // below applies row 1.
    EXPECT_EQ(m().ScrollBar1.position, x0);
    EXPECT_EQ(m().ScrollBar2.position, y0);
    QTest::mouseClick(window->ComboBox1, Qt::LeftButton, Qt::NoModifier, row1.center());
    EXPECT_FALSE(window->ComboBox1->isVisible());
    EXPECT_EQ(window->TextLocEdit->text(), QStringLiteral("Top left"));
    EXPECT_EQ(m().ScrollBar1.position, 3);
    EXPECT_EQ(window->Edit2->text(), QStringLiteral("3"));
}

TEST_F(TextWindowWidgetTest, EscClosesTheWindowAndWipesThePreview) {
    const Bitmap before = Detailed(400, 300);
    // The preview must have changed Image2, or the equality checked after Esc would prove nothing.
    ASSERT_FALSE(Same(hc.main.Image2, before));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(Same(hc.main.Image2, before));
    EXPECT_EQ(host.shortcutsOn, 1);
}
