// The main window's commands driven offscreen: the command table by shortcut and by menu, the
// guards while a conversion runs, the icon bar's zoom icons, keys and wheel, pan inertia and the
// window styles.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "languages/text_table.h"
#include "mainwindow/application.h"
#include "mainwindow/commands.h"
#include "mainwindow/themes.h"
#include "platform/browser.h"
#include "platform/questions.h"
#include "tests/support/fixtures.h"

using namespace mainwindow;
using namespace conversion;

namespace {

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        w = app->Form1.get();
        w->AppIdle();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    void TearDown() override {
        tools.clear();
        app.reset();
    }

    Commands& c() { return w->commands(); }
    // A stand-in for a window that a later part of the program builds.
    QWidget* tool(const QString& form) {
        tools.push_back(std::make_unique<QWidget>());
        c().registerWindow(form, tools.back().get());
        return tools.back().get();
    }
    QMenu* menuTitled(const QString& title) {
        for (QAction* a : w->ActionMainMenuBar1->actions())
            if (a->menu() && a->text() == title) return a->menu();
        return nullptr;
    }
    // The x of an icon's centre in the window's client coordinates.
    int iconX(int k) { return c().icons[size_t(k)]->mapTo(w, QPoint(16, 16)).x(); }

    platform::DialogScript script;
    std::unique_ptr<Application> app;
    std::vector<std::unique_ptr<QWidget>> tools;
    MainWindow* w = nullptr;
};

}  // namespace

TEST_F(CommandsTest, EveryCommandIsInItsMenuWithItsCaptionAndAnswersItsShortcut) {
    const languages::TextTable& en = languages::EnglishText();
    for (const char* form : {"Form2", "Form3", "Form8", "Form9", "Form10", "Form11", "Form12", "Form14"}) tool(form);
    QHash<QString, int> calls;
    for (const CommandRow& row : CommandTable())
        if (row.name) c().connectCommand(QLatin1String(row.name), [&calls, n = QLatin1String(row.name)] { ++calls[n]; });

    for (const CommandRow& row : CommandTable()) {
        if (!row.name) continue;
        const QString name = QLatin1String(row.name);
        SCOPED_TRACE(row.name);
        QAction* a = c().action(name);
        ASSERT_NE(a, nullptr);
        // The first item of each menu carries blanks that widen the drop-down menu.
        const int padding = name == QLatin1String("Openpicture1") ? 30
                            : name == QLatin1String("Annuler1")   ? 75
                            : name == QLatin1String("Aideenligne1") ? 50
                                                                    : 0;
        EXPECT_EQ(a->text(), en.line(row.line) + QString(padding, QLatin1Char(' ')));
        EXPECT_EQ(a->shortcut(), row.keys);
        QMenu* menu = menuTitled(en.line(row.menu));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(a));
        EXPECT_FALSE(a->icon().isNull());
        if (!row.keys.isEmpty()) {
            QTest::keySequence(w, row.keys);
            EXPECT_EQ(calls.value(name), 1) << "shortcut " << row.keys.toString().toStdString();
        }
        a->trigger();  // as a click on the menu item
        EXPECT_EQ(calls.value(name), row.keys.isEmpty() ? 1 : 2);
    }
    // The plain-letter rotations and the menu structure around the styles.
    EXPECT_EQ(c().action(QStringLiteral("RotRight1"))->shortcut(), QKeySequence(Qt::Key_R));
    EXPECT_EQ(c().styleMenu()->actions().size(), 4);
    EXPECT_TRUE(w->ActionMainMenuBar2->actions().contains(w->Canceloperation1));
    EXPECT_TRUE(w->ActionMainMenuBar2->actions().contains(w->Saveinprogress1));
}

TEST_F(CommandsTest, EveryMenuCommandIsAvailableOnceEveryWindowExists) {
    // A walk through every menu and submenu of the main window: nothing waits for a window any more.
    // Undo and Redo alone follow the history, which has nothing to undo or redo at start.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            if (a->menu()) {
                EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
                walk(a->menu());
                continue;
            }
            if (a == w->Annuler1 || a == w->Rtablir1) continue;
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
    };
    int menus = 0;
    for (QAction* top : w->ActionMainMenuBar1->actions())
        if (top->menu()) {
            ++menus;
            walk(top->menu());
        }
    EXPECT_EQ(menus, 3);
    for (const char* form : {"Form3", "Form7", "Form8", "Form12"}) EXPECT_NE(c().window(QLatin1String(form)), nullptr) << form;
}

TEST_F(CommandsTest, WindowOpeningCommandsDoNothingWhileBusy) {
    struct Case {
        const char* action;
        const char* form;
    };
    const Case cases[] = {{"About2", "Form3"},        {"Remerciements1", "Form12"},
                          {"Unpetitcaf1", "Form8"},   {"Ajoutdetexte1", "Form9"},
                          {"ModifySourceImage1", "Form11"}, {"Redimensionnerlimagesource1", "Form10"},
                          {"Batchprocessing1", "Form2"}, {"Script1", "Form14"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        QWidget* window = tool(QLatin1String(k.form));
        QAction* a = c().action(QLatin1String(k.action));
        app->main.Busy = true;
        a->trigger();
        EXPECT_FALSE(window->isVisible());
        app->main.Busy = false;
        a->trigger();
        EXPECT_TRUE(window->isVisible());
        window->hide();
    }
    // The file commands keep their own guard: no dialog opens during a run.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    app->main.Busy = true;
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_O));
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(script.openStartDirs.isEmpty());
    EXPECT_TRUE(script.saveProposals.isEmpty());
    app->main.Busy = false;
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(script.openStartDirs.size(), 1);
    // Drawing parameters marks the panel as expanded even during a run.
    app->panel.PanelCollapsed = true;
    app->main.Busy = true;
    w->Sketchit1Click();
    EXPECT_FALSE(app->panel.PanelCollapsed);
}

TEST_F(CommandsTest, OnlineHelpAsksFirstAndOpensThePageOnlyOnOk) {
    platform::BrowserScript browser;
    app->main.Busy = true;
    QTest::keyClick(w, Qt::Key_F1);
    EXPECT_TRUE(script.asked.empty());
    app->main.Busy = false;
    script.answers = {platform::Answer::Cancel, platform::Answer::Ok};
    QTest::keyClick(w, Qt::Key_F1);
    EXPECT_TRUE(browser.opened.isEmpty());
    QTest::keyClick(w, Qt::Key_F1);
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[0].text, languages::Texts().MsgOnlineHelp);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened[0].endsWith(QLatin1String("/artemor-help/")));
}

TEST_F(CommandsTest, ZoomIconsStepFitAndRestore) {
    struct Case {
        int icon;
        Qt::MouseButton button;
        int before, after;
    };
    const Case cases[] = {{15, Qt::RightButton, 120, 20}, {15, Qt::RightButton, 100, 90},
                          {15, Qt::RightButton, 14, 14},  {15, Qt::LeftButton, 300, 300},
                          {17, Qt::RightButton, 901, 901}, {17, Qt::RightButton, 900, 1000},
                          {16, Qt::LeftButton, 250, 100},  {16, Qt::MiddleButton, 250, 250}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "icon " << k.icon << " at " << k.before);
        w->setZoom(k.before);
        // Entering the icon puts the highlight over it; the click lands on the highlight.
        QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), QPointF(16, 16));
        QCoreApplication::sendEvent(c().icons[size_t(k.icon)], &enter);
        ASSERT_TRUE(c().highlight->isVisible());
        EXPECT_EQ(c().highlight->x(), c().icons[size_t(k.icon)]->x() - 8);
        QTest::mouseClick(c().highlight, k.button, {}, QPoint(24, 24));
        EXPECT_EQ(w->zoom(), k.after);
        EXPECT_EQ(w->ZoomDirection, -1);
        EXPECT_EQ(w->Timer3.interval(), 0);
    }
    // A left press on zoom + starts the repeating zoom, not while busy.
    w->highlightMouseDown(iconX(17), Qt::LeftButton);
    EXPECT_EQ(w->Timer3.interval(), 10);
    EXPECT_EQ(w->ZoomDirection, 3);
    w->highlightMouseUp(iconX(3), Qt::LeftButton);  // released over another icon: stops all the same
    EXPECT_EQ(w->Timer3.interval(), 0);
    app->main.Busy = true;
    w->highlightMouseDown(iconX(17), Qt::LeftButton);
    EXPECT_EQ(w->Timer3.interval(), 0);
}

TEST_F(CommandsTest, RightClickOnZoom100FitsTheResultOfTheWiderView) {
    w->resize(800, 666);
    w->SplitterOffset = 58;
    w->FormResize();
    ASSERT_EQ(w->ScrollBox2->size(), QSize(450, 550));
    ASSERT_LT(w->ScrollBox1->width(), w->ScrollBox2->width());
    app->main.ResultWidth = 1000;
    app->main.ResultHeight = 500;
    w->highlightMouseUp(iconX(16), Qt::RightButton);
    EXPECT_EQ(w->zoom(), 45);
}

TEST_F(CommandsTest, ClicksDecodeByColumnAndTheGreyedUndoIconDoesNothing) {
    const int left15 = w->icon15->x();
    EXPECT_EQ(c().iconAt(5), 1);
    EXPECT_EQ(c().iconAt(42), 1);
    EXPECT_EQ(c().iconAt(43), 2);
    EXPECT_EQ(c().iconAt(left15 + 20), 15);
    EXPECT_EQ(c().iconAt(left15 + 38 * 2 + 5), 17);
    ASSERT_FALSE(w->history().UndoEnabled);
    EXPECT_TRUE(c().icon5off->isVisible());
    EXPECT_FALSE(c().icons[5]->isVisible());
    const int pos = w->history().HistoryPos;
    w->highlightMouseDown(iconX(5), Qt::LeftButton);
    EXPECT_EQ(w->history().HistoryPos, pos);
}

TEST_F(CommandsTest, PanInertiaSlowsToEightyFivePercentPerTick) {
    w->setZoom(10);
    for (ImageControl* img : {w->Image1, w->Image2}) img->move(0, 0);
    w->PanVelocityX = w->PanVelocityY = 40;
    // The ticks are called here one by one; the real timer stays off, so no tick comes from the clock.
    w->AccelTimer.setEnabled(false);
    w->AccelTimer.setInterval(100);
    // A tick that falls due while another pumps events does not run inside it.
    QTimer::singleShot(0, w, [this] { w->AccelTimerTimer(); });
    std::vector<int> steps;
    while (w->AccelTimer.interval() != 0 && steps.size() < 40) {
        const int x = w->Image1->x();
        w->AccelTimerTimer();
        steps.push_back(w->Image1->x() - x);
        EXPECT_EQ(w->Image2->pos(), w->Image1->pos());
    }
    EXPECT_EQ(steps, (std::vector<int>{40, 34, 28, 23, 19, 16, 13, 11, 9, 7, 5, 4, 3, 2, 1}));

    // Whether a drag glides depends on its last step and on which picture it was made.
    struct Drag {
        bool result;
        QPoint step;
        bool glides;
    };
    const Drag drags[] = {{false, {5, 5}, false}, {false, {6, -6}, true}, {true, {3, 3}, false},
                          {true, {-4, 4}, true},  {true, {20, 1}, false}};
    for (const Drag& d : drags) {
        SCOPED_TRACE(testing::Message() << d.step.x() << "," << d.step.y() << (d.result ? " result" : " source"));
        w->AccelTimer.setInterval(0);
        for (ImageControl* img : {w->Image1, w->Image2}) img->move(200, 200);
        if (d.result) {
            w->Image2MouseDown(Qt::LeftButton, QPoint(100, 100), QPoint(5, 5));
            w->Image2MouseMove(QPoint(100, 100) + d.step, QPoint(5, 5) + d.step);
        } else {
            w->Image1MouseDown(Qt::LeftButton, QPoint(100, 100));
            w->Image1MouseMove(QPoint(100, 100) + d.step);
        }
        EXPECT_EQ(w->PanVelocityX, 2 * d.step.x());
        if (d.result)
            w->Image2MouseUp();
        else
            w->Image1MouseUp();
        EXPECT_FALSE(w->MouseDragging);
        EXPECT_EQ(w->AccelTimer.interval() != 0, d.glides);
    }
}

TEST_F(CommandsTest, ZoomKeysHoldTheKeyboardButEscStillReachesTheStopQuestion) {
    QTest::keyPress(w, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(w->ZoomKeyHeld);
    EXPECT_EQ(w->ZoomDirection, 3);
    EXPECT_EQ(w->Timer3.interval(), 25);
    QTest::keyPress(w, Qt::Key_Minus, Qt::KeypadModifier);  // ignored while plus is held
    EXPECT_EQ(w->ZoomDirection, 3);
    // A run starts with plus held: its release is ignored, yet Esc asks the stop question.
    app->main.Busy = true;
    QTest::keyRelease(w, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(w->ZoomKeyHeld);
    // Cancel changes nothing: no stop, and the stop marker stays where the user put it.
    app->main.progress.StopPercentEditCaption = QStringLiteral("40");
    w->StopPercentEdit->setText(QStringLiteral("40"));
    script.answers = {platform::Answer::Cancel};
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].text, languages::Texts().MsgStopProcess);
    EXPECT_FALSE(app->flags.AbortRequested);
    EXPECT_EQ(app->main.progress.StopPercentEditCaption, QStringLiteral("40"));
    EXPECT_EQ(w->StopPercentEdit->text(), QStringLiteral("40"));
    script.answers = {platform::Answer::Ok};
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_TRUE(app->flags.AbortRequested);
    EXPECT_EQ(w->StopPercentEdit->text(), QStringLiteral("40"));
    // While the batch window shows, Esc does nothing.
    tool(QStringLiteral("Form2"))->show();
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(script.asked.size(), 2u);
    app->main.Busy = false;
    QTest::keyRelease(w, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FALSE(w->ZoomKeyHeld);
    EXPECT_EQ(w->Timer3.interval(), 0);
}

TEST_F(CommandsTest, DividerKeysEndAndWheel) {
    const int cw = w->width();
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_EQ(w->SplitterOffset, 10 - cw / 2);
    QTest::keyClick(w, Qt::Key_Left);
    EXPECT_EQ(w->SplitterOffset, cw / 2 - 10);
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(w->SplitterOffset, 0);

    app->main.Busy = true;
    QTest::keyClick(w, Qt::Key_End);
    EXPECT_FALSE(w->SaveParametersInFilename);
    app->main.Busy = false;
    QTest::keyClick(w, Qt::Key_End);
    QTest::keyClick(w, Qt::Key_End);
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Long filenames ON"), QStringLiteral("Long filenames OFF")}));

    w->setZoom(100);
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(50, 50), w->ScrollBox1->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w->Image1, &e);
    };
    wheel(120);
    EXPECT_EQ(w->zoom(), 102);
    wheel(-360);  // one step per event, whatever the distance
    EXPECT_EQ(w->zoom(), 100);
    app->main.Busy = true;
    wheel(120);
    EXPECT_EQ(w->zoom(), 100);
}

TEST_F(CommandsTest, InsertCyclesTheWindowStylesAndEachLooksItsOwn) {
    ASSERT_EQ(w->SkinNumber, 3);  // no settings file: Obsidian
    EXPECT_EQ(ActiveStyleName(), QStringLiteral("Obsidian"));
    QSet<QRgb> windowColours;
    for (int expected : {2, 4, 1, 3}) {
        QTest::keyClick(w, Qt::Key_Insert);
        EXPECT_EQ(w->SkinNumber, expected);
        EXPECT_EQ(ActiveStyleName(), StyleNameOf(expected));
        EXPECT_TRUE(w->isVisible());
        QAction* classic[4] = {c().Carbon1, c().Slate1, c().Obsidian1, c().Light1};
        QAction* shown[4] = {c().Carbon2, c().Slate2, c().Obsidian2, c().Light2};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(classic[i]->isChecked(), i == expected - 1);
            EXPECT_EQ(shown[i]->isChecked(), i == expected - 1);
        }
        for (int k = 1; k <= 8; ++k) EXPECT_EQ(c().reflections[size_t(k)]->isVisibleTo(w), (k + 1) / 2 == expected);
        EXPECT_EQ(w->ShapePenColor, expected % 2 ? QColor(91, 91, 91) : QColor(235, 235, 235));
        windowColours.insert(ActiveStyleWindowColour().rgb());
    }
    EXPECT_EQ(windowColours.size(), 4);
    app->main.Busy = true;
    QTest::keyClick(w, Qt::Key_Insert);
    EXPECT_EQ(w->SkinNumber, 3);
    // The menu entries work at any time; Charcoal keeps the script window on top.
    QWidget* scriptWindow = tool(QStringLiteral("Form14"));
    c().Carbon2->trigger();
    EXPECT_EQ(w->SkinNumber, 1);
    EXPECT_TRUE(scriptWindow->windowFlags() & Qt::WindowStaysOnTopHint);
}
