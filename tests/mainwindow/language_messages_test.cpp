// The chosen language reaches what the program shows beyond its text tables: Qt's own buttons and
// file dialogs, and the messages of our own (the batch's output folder, a damaged picture, a failed
// print, a stopped script, the update check, the wallpaper). Each is read from the box as it would be
// shown in the running program, with its window style applied.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <sys/stat.h>

#include "app_fixture.h"
#include "languages/language_choice.h"
#include "languages/messages.h"
#include "mainwindow/commands.h"
#include "mainwindow/update_check.h"
#include "platform/printing.h"
#include "platform/wallpaper.h"
#include "tests/support/fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tools/batch/batch_window.h"
#include "tools/print/print_window.h"
#include "tools/script/script_window.h"

namespace {

// What the last box showed the user.
struct Seen {
    // Holds the text of the last message box shown.
    QString text;
    // The button texts are sorted, so comparisons do not depend on the order the box lays its
    // buttons out in.
    QStringList buttons;  // sorted
    // Whether the dialog was visible just after show(); messageAfter uses it to require that the
    // box really appeared.
    bool visible = false;
    // Each of these reads "(none)" when the dialog has no label with that object name.
    QString lookIn, fileName;  // the open-file dialog's labels
};

class LanguageMessagesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Every dialog handed to the script's shown hook is shown briefly, read and hidden again.
        // Whatever is read overwrites the fields of seen, so seen always describes the last
        // dialog.
        script.shown = [this](QDialog& d) {
            d.show();
            seen.visible = d.isVisible();
            if (auto* box = qobject_cast<QMessageBox*>(&d)) {
                seen.text = box->text();
                seen.buttons.clear();
                for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
                seen.buttons.sort();
            }
            if (auto* files = qobject_cast<QFileDialog*>(&d)) {
                // lookInLabel and fileNameLabel are the object names of the labels in Qt's
                // widget-based file dialog.
                const QLabel* lookIn = files->findChild<QLabel*>(QStringLiteral("lookInLabel"));
                const QLabel* fileName = files->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
                seen.lookIn = lookIn ? lookIn->text() : QStringLiteral("(none)");
                seen.fileName = fileName ? fileName->text() : QStringLiteral("(none)");
            }
            d.hide();
        };
    }
    // Triggers the language menu's action for the key, exactly as the user's choice would.
    void choose(const char* key) { w->commands().languageAction(QLatin1String(key))->trigger(); }
    // The message the last box showed, after `act`; "(none)" when no message came.
    QString messageAfter(const std::function<void()>& act) {
        // Both records are cleared first, so only what act causes is counted and read.
        script.asked.clear();
        seen = Seen();
        act();
        // Exactly one message is expected. Otherwise a text such as "(0 messages)" or "(2
        // messages)" is returned; it matches no expected sentence, so the failure shows the count.
        if (script.messages().size() != 1) return QStringLiteral("(%1 messages)").arg(script.messages().size());
        EXPECT_TRUE(seen.visible);
        // The box on screen must show the same text that the script recorded.
        EXPECT_EQ(seen.text, script.messages().first());
        return seen.text;
    }
    // The reference dynamic_cast throws std::bad_cast if Form2 is not a BatchForm.
    tools::BatchModel& batch() { return dynamic_cast<tools::BatchForm&>(*app->Form2).model(); }
    // Only the output folder varies between calls. The input list always holds one a.png, which is
    // never written.
    QString batchWithFolder(const QString& folder) {
        return messageAfter([&] {
            batch().ListBox1 = {dir.filePath(QStringLiteral("a.png"))};
            batch().Edit1 = folder;
            batch().Button5Click();
        });
    }

    Seen seen;
};

}  // namespace

TEST_F(LanguageMessagesTest, QtsOwnButtonsAndFileDialogFollowTheChosenLanguage) {
    // The stop question is answered with Cancel. Before any language is chosen, its buttons read
    // Cancel and OK.
    const auto stopQuestion = [this] {
        script.answers = {platform::Answer::Cancel};
        seen = Seen();
        w->cancelCommand();
        EXPECT_TRUE(seen.visible);
    };
    stopQuestion();
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));

    // In German, both the program's question and Qt's own buttons are translated.
    choose("German");
    stopQuestion();
    EXPECT_EQ(seen.text, QStringLiteral("Möchten Sie den Vorgang wirklich abbrechen?"));
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("OK")}));
    // One empty entry is queued for the open dialog; only its two labels are read.
    script.openFiles = {QString()};
    w->Openpicture1Click();
    EXPECT_EQ(seen.lookIn, QStringLiteral("Suchen in:"));
    EXPECT_EQ(seen.fileName, QStringLiteral("Datei&name:"));

    // Qt has no Serbian: its texts go back to English, the program's own stay Serbian.
    choose("Serbian");
    stopQuestion();
    EXPECT_EQ(seen.text, QStringLiteral("Da li zaista želite da zaustavite obradu?"));
    // Qt's buttons and the "Look in:" label fall back to English, while the question stays
    // Serbian.
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));
    script.openFiles = {QString()};
    w->Openpicture1Click();
    EXPECT_EQ(seen.lookIn, QStringLiteral("Look in:"));

    choose("Japanese");
    stopQuestion();
    // The default QStringList::sort compares case-sensitively, so "O" (U+004F) comes before the
    // first kana (U+30AD) and OK is listed first.
    EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("キャンセル")}));
}

TEST_F(LanguageMessagesTest, OurOwnMessagesSpeakTheChosenLanguage) {
    choose("German");
    EXPECT_EQ(batchWithFolder(QString()), QStringLiteral("Bitte wählen Sie einen Ausgabeordner."));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // A folder that does not exist is named in the message after a line break.
    EXPECT_EQ(batchWithFolder(missing), QStringLiteral("Der Ausgabeordner existiert nicht:\n") + missing);

    const QByteArray bmp = fixtures::encode(fixtures::pattern(64, 48), "bmp");
    const QString cut = dir.filePath(QStringLiteral("cut.bmp"));
    // The 64 x 48 BMP is cut to a third of its bytes. The expected message gives that byte count,
    // bmp.size() / 3, against the 64 x 48 pixels.
    fixtures::write(cut, bmp.left(bmp.size() / 3));
    EXPECT_EQ(messageAfter([&] {
                  script.openFiles = {cut};
                  w->Openpicture1Click();
              }),
              QStringLiteral("\"%1\": Das Bild ist beschädigt oder unvollständig: %2 Bytes können keine 64 x 48 Pixel enthalten.")
                  .arg(cut)
                  .arg(bmp.size() / 3));

    auto& scriptWindow = dynamic_cast<tools::ScriptWindow&>(*app->Form14);
    tools::ScriptGrid grid;
    // The grid has one step, code "110" in row 1 of the code column. beforeStep throws, so the
    // step fails with "out of paper".
    grid.setCell(tools::kCodeColumn, 1, QStringLiteral("110"));
    scriptWindow.model().StringGrid1 = grid;
    scriptWindow.model().beforeStep = [](int, int) { throw std::runtime_error("out of paper"); };
    EXPECT_EQ(messageAfter([&] {
                  scriptWindow.show();
                  scriptWindow.model().SpeedButton1Click();
                  // The timer tick is called directly rather than waited for.
                  scriptWindow.model().Timer2Timer();
              }),
              QStringLiteral("Das Skript wurde angehalten: out of paper"));
    // Cleared so that later use of the script window does not throw.
    scriptWindow.model().beforeStep = nullptr;
    scriptWindow.close();

    // A port where nothing listens refuses the update check.
    QTcpServer closed;
    // The server listens just long enough to get a free local port, then closes it. Nothing
    // listens there, so the update check's connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    mainwindow::UpdateCheck& check = w->updateCheck();
    check.address = QStringLiteral("http://127.0.0.1:%1/currentversion.txt").arg(closed.serverPort());
    closed.close();
    int finished = 0;
    check.onFinished = [&finished] { ++finished; };
    const QString update = messageAfter([&] {
        check.start(true);
        // The wait runs inside act, so the failure message has arrived before messageAfter counts
        // the messages.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 15000));
    });
    // The reason is ours too, so it is German as well.
    EXPECT_EQ(update, QStringLiteral("Die Suche nach einer neueren Version unter „%1“ ist fehlgeschlagen. "
                                     "Der Server hat die Verbindung abgelehnt.")
                          .arg(check.address));
    // Guards against the system's English reason leaking into the German text.
    EXPECT_FALSE(update.contains(QStringLiteral("refused"))) << update.toStdString();

    // The PDF output is where a page can fail without paper: a folder that does not exist.
    auto* print = dynamic_cast<tools::PrintPreviewForm*>(w->commands().window(QStringLiteral("Form6")));
    ASSERT_NE(print, nullptr);
    // The PDF case is checked only when the printer writes to a file; otherwise it is skipped.
    if (print->model().printer().printsToFile()) {
        const QString printed = messageAfter([&] {
            // The output path lies inside a "missing" folder that does not exist.
            script.saveFiles.push_back({true, dir.filePath(QStringLiteral("missing/out.pdf")), 1});
            print->model().Button2Click();
        });
        EXPECT_TRUE(printed.startsWith(QStringLiteral("Die Seite wurde nicht gedruckt.\n"))) << printed.toStdString();
    }

    // A desktop we know no way to set the wallpaper on (the picture itself is saved first).
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // With the variable unset, no desktop is recognised. It is put back afterwards only if it had
    // a non-empty value.
    qunsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(platform::SetWallpaper(QStringLiteral("/home/u/Artemor.bmp")),
              QStringLiteral("Diese Arbeitsumgebung bietet keine Möglichkeit, das Hintergrundbild festzulegen. "
                             "Das Bild wurde gespeichert als /home/u/Artemor.bmp"));
    if (!desktop.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", desktop);
}

TEST_F(LanguageMessagesTest, AFileThatCannotBeReadOrWrittenIsSaidInTheChosenLanguage) {
    const QString good = dir.filePath(QStringLiteral("good.png"));
    fixtures::write(good, fixtures::encode(fixtures::pattern(40, 30), "png"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.bmp"));
    // mkfifo makes a named pipe, which exists but is not a regular file; the call must return 0.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    choose("German");
    script.openFiles = {good};
    // A good picture is opened first, so the later save has a picture to write.
    w->Openpicture1Click();

    // The reason is a phrase of its own, and saving adds that the file was left alone.
    const struct {
        const char* name;
        std::function<void()> act;
        QString says;
    } cases[] = {
        {"missing", [&] { script.openFiles = {dir.filePath(QStringLiteral("missing.png"))}; w->Openpicture1Click(); },
         QStringLiteral("Datei nicht gefunden: „%1“").arg(dir.filePath(QStringLiteral("missing.png")))},
        {"pipe opened", [&] { script.openFiles = {pipe}; w->Openpicture1Click(); },
         QStringLiteral("Die Datei „%1“ kann nicht geöffnet werden: Es ist eine benannte Pipe, keine gewöhnliche Datei.")
             .arg(pipe)},
        {"pipe saved",
         [&] {
             script.answers = {platform::Answer::Ok};
             // The Ok answer and the save entry are queued before the command runs, because the
             // command takes them as it asks.
             script.saveFiles.push_back({true, pipe, 3});
             w->Savepicture1Click();
         },
         QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: Es ist eine benannte Pipe, keine gewöhnliche "
                        "Datei; es wurde nichts geschrieben.")
             .arg(pipe)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs through messageAfter, so each must produce exactly one message.
        EXPECT_EQ(messageAfter(c.act), c.says);
    }
}

TEST_F(LanguageMessagesTest, EveryLanguageHasItsOwnTextOfAMessageAndEnglishItsOwn) {
    // This English text is the key that MessageIn translates for every language.
    const char* english = "Please choose an output directory.";
    QSet<QString> texts;
    for (const languages::LanguageRow& row : languages::LanguageTable()) {
        SCOPED_TRACE(row.key);
        choose(row.key);
        const QString shown = batchWithFolder(QString());
        EXPECT_EQ(shown, languages::MessageIn(QLatin1String(row.key), english));
        texts.insert(shown);
    }
    // The set reaches kLanguageCount only if no two languages share a text; one duplicate
    // translation makes it smaller. The English text must also be among them.
    EXPECT_EQ(texts.size(), languages::kLanguageCount);
    EXPECT_TRUE(texts.contains(QLatin1String(english)));
}
