// The script window as a widget, offscreen: the grid's layout, the mouse on it, Enter, the captions.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "languages/text_table.h"
#include "tests/tools/script_support.h"
#include "tools/script/script_window.h"

using script_test::Context;
using script_test::FakeHost;

namespace {

// Each test gets a fresh window holding the default script, shown and exposed, so the grid has
// real cell geometry for the mouse helpers.
class ScriptWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The raw pointer is taken before ownership moves into the window, and it stays valid for
        // as long as form lives.
        auto h = std::make_unique<FakeHost>(c);
        host = h.get();
        form = std::make_unique<tools::ScriptWindow>(c.ctx, std::move(h));
        form->model().LoadDefaultScriptButtonClick();
        form->show();
        // Until the window is exposed the view has no layout, so visualRect would give empty
        // rectangles and the clicks would miss.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    tools::ScriptModel& model() { return form->model(); }
    // Rows are counted as the script model counts them, one above the view's rows, so row 2 is
    // view row 1; columns are the same in both.
    QPoint cellCentre(int column, int row) {
        return form->StringGrid1->visualRect(form->StringGrid1->model()->index(row - 1, column)).center();
    }
    // A press and then a release on the same cell centre, since the window acts on the release.
    void release(int column, int row, Qt::MouseButton button) {
        QWidget* v = form->StringGrid1->viewport();
        QTest::mousePress(v, button, Qt::NoModifier, cellCentre(column, row));
        QTest::mouseRelease(v, button, Qt::NoModifier, cellCentre(column, row));
    }

    Context c;
    FakeHost* host = nullptr;
    std::unique_ptr<tools::ScriptWindow> form;
};

}  // namespace

TEST_F(ScriptWindowTest, TheGridShowsTheHeaderAndHidesTheCodeColumn) {
    QTableView* g = form->StringGrid1;
    EXPECT_EQ(g->model()->rowCount(), 49);
    EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Action"));
    EXPECT_EQ(g->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("5"));
    EXPECT_TRUE(g->isColumnHidden(tools::kCodeColumn));
    // Widths are counted in advances of 'A': with an 8-pixel 'A', column 0 is 320 pixels wide and
    // column 3 is 32.
    const int w = form->fontMetrics().horizontalAdvance(QLatin1Char('A'));
    EXPECT_EQ(g->columnWidth(0), 40 * w);
    EXPECT_EQ(g->columnWidth(3), 4 * w);
    EXPECT_EQ(g->rowHeight(4), 19);
    EXPECT_EQ(g->model()->index(2, 3).data().toString(), QStringLiteral("75"));
}

TEST_F(ScriptWindowTest, MouseReleasesOnTheGridFollowTheSelectedColumn) {
    release(0, 2, Qt::LeftButton);  // the click guard of the creation still runs
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    // With the interval at zero the guard no longer swallows the release, so the next click on
    // column 0 opens the menu.
    model().Timer1Interval = 0;

    release(0, 2, Qt::LeftButton);
    EXPECT_EQ(model().Row, 2);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    // Hidden so that the next presses reach the grid instead of the open popup.
    form->PopupMenu1->hide();

    release(3, 3, Qt::RightButton);  // a right press selects nothing: column 0 is still selected
    EXPECT_TRUE(host->prompts.isEmpty());
    EXPECT_EQ(model().Row, 2);

    // The host answers the next prompt with 12, and the prompt itself shows the cell's old value.
    host->typed = {QStringLiteral("12")};
    release(3, 3, Qt::LeftButton);
    EXPECT_EQ(host->prompts, QStringList{QStringLiteral("# = 75")});
    EXPECT_EQ(model().StringGrid1.cell(3, 3), QStringLiteral("12"));
    EXPECT_EQ(form->StringGrid1->model()->index(2, 3).data().toString(), QStringLiteral("12"));
    EXPECT_EQ(form->StringGrid1->currentIndex().column(), 0);
}

TEST_F(ScriptWindowTest, EnterAnywhereStartsTheRun) {
    QTest::keyClick(form->StringGrid1, Qt::Key_Return);
    EXPECT_EQ(model().Timer2Interval, 1000);
    // Reset between the keys, so the second check proves that the keypad Enter on the button
    // starts the run too.
    model().Timer2Interval = 0;
    QTest::keyClick(form->SpeedButton1, Qt::Key_Enter);
    EXPECT_EQ(model().Timer2Interval, 1000);
    model().Timer2Interval = 0;
    model().onChanged();
}

TEST_F(ScriptWindowTest, CaptionsComeFromTheTextTable) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Script"));
    EXPECT_EQ(form->SpeedButton1->text(), QStringLiteral("Run script"));
    EXPECT_EQ(form->action(QStringLiteral("NoBlankDest"))->text(), QStringLiteral("Don't erase background"));
    QStringList lines;
    // Each line names its own index, so every caption below shows which line it was read from;
    // Clearscript1 keeps its English text.
    for (int k = 0; k < 244; ++k) lines << QStringLiteral("L%1").arg(k);
    form->applyTexts(languages::TextTable(lines));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("L208"));
    EXPECT_EQ(form->action(QStringLiteral("Automaticcontrast1"))->text(), QStringLiteral("L17"));
    EXPECT_EQ(form->action(QStringLiteral("Clearscript1"))->text(), QStringLiteral("Clear script"));
    EXPECT_EQ(form->StringGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("L226"));
    EXPECT_EQ(model().NewScriptMsg, QStringLiteral("L225"));
}
