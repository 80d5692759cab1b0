// The add-text window in the program: dragging its text on the result, panning, the pop-ups while a
// run goes on, the shortcuts it takes away while shown, and the text step of a full-size run.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "conversion/dispatcher.h"
#include "mainwindow/application.h"
#include "mainwindow/commands.h"
#include "mainwindow/conversion.h"
#include "mainwindow/text_link.h"
#include "platform/questions.h"
#include "tests/tools/text_support.h"
#include "tools/text/text_window.h"

using namespace mainwindow;
using namespace conversion;

namespace {

// The Application has no arguments and creates both the main window and the Form9 text window;
// each test starts with the same detailed 400x300 picture in both views.
class TextWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        ASSERT_TRUE(app->Form9);
        w = app->Form1.get();
        w->AppIdle();
        // Points into the Form9 window that the application owns.
        form = &app->Form9->window();
        setPictures(400, 300);
    }
    void TearDown() override { app.reset(); }

    // Sizes and bitmaps change together, then zoom 100 and centring, so view coordinates match
    // picture coordinates until a test sets another zoom.
    void setPictures(int width, int height) {
        toolkit::MainState& m = app->main;
        m.Image1 = texttest::Detailed(width, height);
        m.Image2 = texttest::Detailed(width, height);
        m.SourceWidth = m.ResultWidth = width;
        m.SourceHeight = m.ResultHeight = height;
        w->Image1->pictureChanged();
        w->Image2->pictureChanged();
        w->setZoom(100);
        w->TrackBar3Change();
        w->CenterImages();
    }
    QPoint global(QPoint view) const { return w->Image2->mapToGlobal(view); }
    // A point on the text: 5 pixels in from the box's left edge and halfway down, in picture
    // coordinates.
    QPoint textCentre() const {
        const tools::TextModel& m = form->model();
        return QPoint(m.TextLeft + 5, m.TextTop + m.textBox().height() / 2);
    }

    platform::DialogScript script;
    std::unique_ptr<Application> app;
    MainWindow* w = nullptr;
    tools::AddTextWindow* form = nullptr;
};

}  // namespace

TEST_F(TextWindowTest, DraggingTheTextPutsItsCentreUnderThePointer) {
    QAction* command = w->commands().action(QStringLiteral("Ajoutdetexte1"));
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    ASSERT_TRUE(form->isVisible());
    // Opening gives ItemIndex 9, and a press on the text sets ItemIndex and TextPlacement to 0.
    ASSERT_EQ(form->model().ItemIndex, 9);
    for (int z : {100, 50}) {
        SCOPED_TRACE(z);
        w->setZoom(z);
        // Picture coordinates turned into view coordinates: at zoom 50 a point at (100, 60) is
        // pressed at (50, 30).
        const QPoint press = textCentre() * z / 100;
        w->Image2MouseDown(Qt::LeftButton, global(press), press);
        EXPECT_TRUE(w->TextDragging);
        EXPECT_FALSE(w->MouseDragging);
        EXPECT_EQ(form->model().ItemIndex, 0);
        EXPECT_EQ(form->model().TextPlacement, 0);
        // (200, 150) is the middle of the 400x300 picture; the box's centre follows the pointer,
        // so a box 80 wide gets the left position 200 - 40 = 160.
        const QPoint to = QPoint(200, 150) * z / 100;
        w->Image2MouseMove(global(to), to);
        const QSize box = form->model().textBox();
        EXPECT_EQ(form->model().ScrollBar1.position, 200 - box.width() / 2);
        EXPECT_EQ(form->model().ScrollBar2.position, 150 - box.height() / 2);
        EXPECT_EQ(form->Edit2->text(), QString::number(200 - box.width() / 2));
        EXPECT_EQ(form->Edit3->text(), QString::number(150 - box.height() / 2));
        EXPECT_EQ(form->ScrollBar1->value(), 200 - box.width() / 2);
        w->Image2MouseUp();
        EXPECT_FALSE(w->TextDragging);
        // No glide is left running after a text drag.
        EXPECT_EQ(w->AccelTimer.interval(), 0);
    }
    // Cancel wipes the preview wherever it was dragged.
    form->Button3Click();
    EXPECT_TRUE(texttest::Same(app->main.Image2, texttest::Detailed(400, 300)));
}

TEST_F(TextWindowTest, APressOnTheTextBoxWhileTheWindowIsHiddenPans) {
    form->show();
    const QPoint press = textCentre();
    // Cancel hides the window, so a press on the text box pans instead of dragging the text.
    form->Button3Click();
    ASSERT_FALSE(form->isVisible());
    w->Image2MouseDown(Qt::LeftButton, global(press), press);
    EXPECT_TRUE(w->MouseDragging);
    EXPECT_FALSE(w->TextDragging);
    EXPECT_FALSE(w->ResultHintEnabled);
    // Both pictures move by the same step, within the bounds of their boxes.
    setPictures(2000, 1500);
    const QPoint s1 = w->Image1->pos(), s2 = w->Image2->pos();
    // The pointer moves from (500, 500) to (480, 490), and both pictures move by (-20, -10);
    // PanVelocityX then reads -40.
    w->Image2MouseDown(Qt::LeftButton, QPoint(500, 500), QPoint(10, 10));
    w->Image2MouseMove(QPoint(480, 490), QPoint(10, 10));
    EXPECT_EQ(w->Image1->pos() - s1, QPoint(-20, -10));
    EXPECT_EQ(w->Image2->pos() - s2, QPoint(-20, -10));
    EXPECT_EQ(w->PanVelocityX, -40);
    // A far move stops each picture where its right and bottom edges meet those of its box.
    w->Image2MouseMove(QPoint(-5000, -5000), QPoint(10, 10));
    EXPECT_EQ(w->Image2->x(), w->ScrollBox2->width() - w->Image2->width());
    EXPECT_EQ(w->Image2->y(), w->ScrollBox2->height() - w->Image2->height());
    w->Image2MouseUp();
}

TEST_F(TextWindowTest, WhileARunGoesOnNoMenuOpensAndTheReleaseDoesNotGlide) {
    struct Case {
        bool busy;
        int previewStyle;
        bool menu, glides;
    };
    // Idle with preview style 0 gives a menu and a glide, Busy gives neither, and preview style 4
    // gives the menu without a glide.
    const Case cases[] = {{false, 0, true, true}, {true, 0, false, false}, {false, 4, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.busy << " " << c.previewStyle);
        app->main.Busy = c.busy;
        app->panel.PreviewStyle = c.previewStyle;
        // Zeroed so a non-zero interval after the release shows that a glide began.
        w->AccelTimer.setInterval(0);
        w->Image2MouseDown(Qt::RightButton, global(QPoint(5, 5)), QPoint(5, 5));
        EXPECT_EQ(w->commands().PopupActionBar2->isVisible(), c.menu);
        w->commands().PopupActionBar2->close();
        // Non-zero velocities, so a release that may glide does start one.
        w->PanVelocityX = w->PanVelocityY = -8;
        w->Image2MouseUp();
        EXPECT_EQ(w->AccelTimer.interval() != 0, c.glides);
    }
    // Restored for the tests after this one.
    app->main.Busy = false;
    app->panel.PreviewStyle = 0;
}

TEST_F(TextWindowTest, TheWindowTakesAwayTheEditAndRotationKeysWhileItShows) {
    QAction* paste = w->commands().action(QStringLiteral("Colleruneimagedepuislepressepapier1"));
    QAction* rotateLeft = w->commands().action(QStringLiteral("RotLeft1"));
    w->Ajoutdetexte1Click();
    EXPECT_TRUE(paste->shortcut().isEmpty());
    EXPECT_TRUE(rotateLeft->shortcut().isEmpty());
    EXPECT_TRUE(w->AddTextWindowVisible);
    form->close();
    // Closing gives back Ctrl+V and L.
    EXPECT_EQ(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
    EXPECT_EQ(rotateLeft->shortcut(), QKeySequence(Qt::Key_L));
    EXPECT_FALSE(w->AddTextWindowVisible);
    // The finishing step closes a window that never showed: keys another window took stay away.
    rotateLeft->setShortcut(QKeySequence());
    app->Conversion->addText();
    EXPECT_TRUE(rotateLeft->shortcut().isEmpty());
}

// Style 14 with a margin of 80 makes the 400x300 picture 480x380, and the text is drawn on that
// framed picture.
TEST_F(TextWindowTest, AFullSizeRunWithTextAddsTheTextAfterTheFrame) {
    toolkit::PanelState& p = app->panel;
    p.StyleIndex = 14;
    p.CheckBox1 = true;
    p.CheckBox4 = true;
    p.CheckBox2 = p.CheckBox3 = false;
    p.FrameFillColor = toolkit::kBlack;
    app->main.Frame.FrameKind = 0;
    app->main.Frame.Margin = 80;
    const int steps = w->history().HistoryPos;
    ASSERT_TRUE(Timer1Timer(*app->ctx, *app->Conversion));
    const toolkit::Bitmap& r = app->main.Image2;
    ASSERT_EQ(r.width(), 480);
    ASSERT_EQ(r.height(), 380);
    const tools::TextModel& m = form->model();
    const QSize box = m.textBox();
    // The text sits at the bottom right, 43 pixels from the right edge and 37 from the bottom of
    // the framed picture.
    EXPECT_EQ(m.ScrollBar1.position, 480 - 43 - box.width());
    EXPECT_EQ(m.ScrollBar2.position, 380 - 37 - box.height());
    // White glyphs inside the picture area, the margin left black.
    int white = 0;
    for (int y = m.TextTop; y < m.TextTop + box.height(); ++y)
        for (int x = m.TextLeft; x < m.TextLeft + box.width(); ++x)
            white += toolkit::pixel24(r.scanLine(y), x) == toolkit::kWhite;
    EXPECT_GT(white, 20);
    // The bottom-right corner lies in the margin and keeps the black fill.
    EXPECT_EQ(toolkit::pixel24(r.scanLine(379), 479), toolkit::kBlack);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(m.TextPreviewShown);
    EXPECT_EQ(w->history().HistoryPos, steps + 2);  // the text's step and the run's
}
