/*
 * Exercises the platform layer: dialog-filter conversion, the DialogScript that stands in for
 * dialogs, real message boxes closed by a timer, the Timer's running rule, and wallpaper commands
 * per desktop. Each test builds its own objects, so none depends on another's state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "platform/questions.h"
#include "platform/timer.h"
#include "platform/wallpaper.h"

using namespace platform;

TEST(Platform, FiltersBecomeQtFilters) {
    // Each "description|patterns" pair becomes one Qt filter: the patterns after the bar replace
    // the parenthesised list, keeping their case. Semicolons and spaces between patterns become
    // single spaces, and pairs are joined by ";;". A trailing ";" adds no empty pair.
    EXPECT_EQ(ToQtFilter(QStringLiteral("Image files (*.bmp, *.jpg)|*.BMP;*.JPG")),
              QStringLiteral("Image files (*.BMP *.JPG)"));
    EXPECT_EQ(ToQtFilter(QStringLiteral("JPG Image files (*.jpg, *.jpeg)|*.jpg; *.jpeg|PNG Image files (*.png)|*.png;")),
              QStringLiteral("JPG Image files (*.jpg *.jpeg);;PNG Image files (*.png)"));
}

TEST(Platform, AScriptAnswersQuestionsAndRecordsMessages) {
    // While this script exists, the dialog calls below read its answers in order and log what they
    // were asked instead of opening windows.
    DialogScript script;
    script.answers = {Answer::Ok};
    EXPECT_EQ(AskOkCancel(nullptr, QStringLiteral("?"), QStringLiteral("Overwrite?"), QuestionIcon::Warning), Answer::Ok);
    // No answer left: Cancel, so that a forgotten answer never overwrites or stops anything.
    EXPECT_EQ(AskOkCancel(nullptr, QString(), QStringLiteral("Stop?"), QuestionIcon::Question), Answer::Cancel);
    ShowMessage(nullptr, QStringLiteral("Unrecognized file format!"));
    // Three entries: the two questions plus the message, which is logged as well as kept in
    // messages().
    EXPECT_EQ(script.asked.size(), 3u);
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Unrecognized file format!")});
    // Under a script, the file dialogs return no choice, but the proposed save name is still
    // recorded.
    EXPECT_TRUE(OpenFileName(nullptr, QString(), QString(), QString()).isEmpty());
    EXPECT_FALSE(SaveFileName(nullptr, QString(), QStringLiteral("a.jpg"), QString()).accepted);
    EXPECT_EQ(script.saveProposals, QStringList{QStringLiteral("a.jpg")});
    EXPECT_FALSE(QuestionOpen());
}

TEST(Platform, BoxesShowFileNamesAndRepliesAsTheyStandNeverAsMarkup) {
    // No script: the real boxes open, and a timer looks at each and closes it.
    const QString text = QStringLiteral("<h1>BIG<i>name.jpg");
    QStringList seen;
    QTimer closer;
    // Every 5 ms the timer looks for a modal message box and records two digits, the box's and its
    // label's text format, followed by the text. It then rejects the box so the blocking call
    // returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen << QString::number(int(box->textFormat())) + (label ? QString::number(int(label->textFormat())) : "?") +
                    box->text();
        box->reject();
    });
    closer.start(5);
    ShowMessage(nullptr, text);
    AskOkCancel(nullptr, QString(), text, QuestionIcon::Question);
    AskYesNo(nullptr, QString(), QStringLiteral("<b>x"));
    const QString plain = QString::number(int(Qt::PlainText)) + QString::number(int(Qt::PlainText));
    EXPECT_EQ(seen, (QStringList{plain + text, plain + text, plain + "<b>x"}));
}

TEST(Platform, TimersRunOnlyWithAnIntervalAndWhenEnabled) {
    int ticks = 0;
    // The timer starts with no interval, so it is stopped until setInterval gives it one;
    // disabling it, or setting the interval to 0, stops it again.
    Timer t([&] { ++ticks; });
    EXPECT_FALSE(t.running());
    t.setInterval(5);
    EXPECT_TRUE(t.running());
    t.setEnabled(false);
    EXPECT_FALSE(t.running());
    t.setEnabled(true);
    QElapsedTimer clock;
    clock.start();
    while (ticks == 0 && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(ticks, 0);
    t.setInterval(0);
    EXPECT_FALSE(t.running());
}

TEST(Platform, WallpaperCommandsAreArgumentListsPerDesktop) {
    // The "; rm -rf ~" tail would start a second command if the path were passed through a shell.
    const QString path = QStringLiteral("/home/u/Documents/Artemor.bmp; rm -rf ~");
    const std::vector<Command> gnome = WallpaperCommands(QStringLiteral("ubuntu:GNOME"), path);
    ASSERT_FALSE(gnome.empty());
    EXPECT_EQ(gnome[0].program, QStringLiteral("gsettings"));
    // The path stays one argument, whatever it holds.
    EXPECT_TRUE(gnome[1].arguments.last().startsWith(QStringLiteral("file:///home/u/Documents/Artemor.bmp")));
    EXPECT_EQ(WallpaperCommands(QStringLiteral("KDE"), path)[0].arguments, QStringList{path});
    // An unrecognised or empty desktop name yields no commands at all.
    EXPECT_TRUE(WallpaperCommands(QStringLiteral("SomethingElse"), path).empty());
    EXPECT_TRUE(WallpaperCommands(QString(), path).empty());
}
