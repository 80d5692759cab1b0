// Applying a language to the whole program, and choosing one: the Help › Language submenu, the
// default from the user's locale on a first start, and the stored language at start-up.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include "app_fixture.h"
#include "languages/information_windows.h"
#include "languages/language_choice.h"
#include "languages/text_table.h"
#include "mainwindow/commands.h"
#include "mainwindow/text_link.h"
#include "panel/hd_window.h"
#include "panel/parameter_panel.h"
#include "tests/support/fixtures.h"
#include "tools/batch/batch_window.h"
#include "tools/frames/frames_window.h"
#include "tools/modify/modify_window.h"
#include "tools/print/print_window.h"
#include "tools/resize/resize_window.h"
#include "tools/script/script_window.h"
#include "tools/text/text_window.h"

namespace {

// Fixture over AppFixture: each accessor reaches one of the app's windows through `w` and `app`.
// The `dynamic_cast` references throw `std::bad_cast` when a window is not of the expected type,
// while `panelWindow` yields null instead.
class LanguageTest : public AppFixture {
protected:
    mainwindow::Commands& commands() { return w->commands(); }
    panel::ParameterPanel* panelWindow() { return qobject_cast<panel::ParameterPanel*>(app->Form4.get()); }
    tools::FramesModel& frames() { return dynamic_cast<tools::FramesWindow&>(*app->Form5).model(); }
    tools::ModifyForm& modify() { return dynamic_cast<tools::ModifyForm&>(*app->Form11); }
    tools::ResizeForm& resize() { return dynamic_cast<tools::ResizeForm&>(*app->Form10); }
    tools::BatchForm& batch() { return dynamic_cast<tools::BatchForm&>(*app->Form2); }
    tools::AddTextWindow& text() { return app->Form9->window(); }
    tools::PrintPreviewForm& print() { return dynamic_cast<tools::PrintPreviewForm&>(*app->Form6); }
    tools::ScriptWindow& scriptWindow() { return dynamic_cast<tools::ScriptWindow&>(*app->Form14); }
    // Looks the action up by object name among the panel's descendants. A failed lookup returns
    // "(missing)", so the `EXPECT_EQ` message shows the absence rather than the test dereferencing
    // null.
    QString panelMenuItem(const char* name) {
        QAction* a = panelWindow()->findChild<QAction*>(QLatin1String(name));
        return a ? a->text() : QStringLiteral("(missing)");
    }
    // The keys whose submenu actions are checked.
    QStringList checkedActions() {
        // Walks the language table in its own order, so two checked actions would come out as a
        // two-key list and fail an exclusivity check.
        QStringList keys;
        for (const languages::LanguageRow& row : languages::LanguageTable())
            if (commands().languageAction(QLatin1String(row.key))->isChecked()) keys << QLatin1String(row.key);
        return keys;
    }
    // Queues one Cancel answer for the scripted prompt and clears earlier prompts, so `back()` is
    // the question raised by this cancel. If no prompt was raised, "(not asked)" is returned,
    // which makes a silent cancel visible in the comparison.
    QString stopQuestion() {
        script.answers = {platform::Answer::Cancel};
        script.asked.clear();
        w->cancelCommand();
        return script.asked.empty() ? QStringLiteral("(not asked)") : script.asked.back().text;
    }
};

}  // namespace

// The fixture's default start runs on an English locale with no stored language, so English is
// applied and both its submenu action and classic item are checked.
TEST_F(LanguageTest, AFirstStartOnAnEnglishLocaleAppliesAndChecksEnglish) {
    EXPECT_EQ(w->LanguageName, QStringLiteral("English"));
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("English")});
    EXPECT_TRUE(commands().classicLanguageItem(QStringLiteral("English"))->isChecked());
    EXPECT_EQ(commands().fileMenu()->title(), QStringLiteral("File"));
    EXPECT_EQ(stopQuestion(), QStringLiteral("Do you really wish to stop the process?"));
    // The submenu lists the 26 languages with their own captions, in its order.
    const QList<QAction*> items = commands().languageMenu()->actions();
    // `ASSERT` rather than `EXPECT`, so the indexing of `items[20]` below cannot run out of range.
    ASSERT_EQ(items.size(), 26);
    EXPECT_EQ(items[0]->text(), QStringLiteral("中文(&J)"));
    EXPECT_EQ(items[20]->text(), QStringLiteral("Русский"));
}

// Triggers the submenu action, as a click would, so the path from the action to the language
// change is exercised rather than `SetLanguage` alone.
TEST_F(LanguageTest, PickingGermanTranslatesEveryWindowAtOnce) {
    commands().languageAction(QStringLiteral("German"))->trigger();
    EXPECT_EQ(w->LanguageName, QStringLiteral("German"));
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("German")});

    // Main window: menus, actions with the padded first items, run-time bar, hints.
    EXPECT_EQ(commands().fileMenu()->title(), QStringLiteral("Datei"));
    EXPECT_EQ(commands().editMenu()->title(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(commands().languageMenu()->title(), QStringLiteral("Sprache ändern…"));
    // The first items of a menu carry trailing blanks after the translated caption; the counts
    // differ per item, 30, 75 and 50 here.
    EXPECT_EQ(w->Openpicture1->text(), QStringLiteral("Bild öffnen") + QString(30, QLatin1Char(' ')));
    EXPECT_EQ(w->Annuler1->text(), QStringLiteral("Rückgängig") + QString(75, QLatin1Char(' ')));
    EXPECT_EQ(commands().action(QStringLiteral("Aideenligne1"))->text(),
              QStringLiteral("Online-Hilfe") + QString(50, QLatin1Char(' ')));
    EXPECT_EQ(commands().action(QStringLiteral("Swap1"))->text(), QStringLiteral("Linkes und rechtes Bild tauschen"));
    EXPECT_EQ(commands().IconHints[1], QStringLiteral("Bild öffnen"));  // the caption without the blanks
    // The keys in Qt's German names.
    EXPECT_EQ(commands().PopupActionBar1->actions().value(0)->text(), QStringLiteral("Bild öffnen\tStrg+O"));
    EXPECT_EQ(commands().PopupActionBar2->actions().value(2)->text(), QStringLiteral("Linkes und rechtes Bild tauschen\tF12"));
    EXPECT_EQ(commands().IconHints[7], QStringLiteral("Auf Auswahl zuschneiden"));
    EXPECT_EQ(commands().IconHints[15], QStringLiteral("Zoom –"));
    EXPECT_EQ(w->Image2Hint, QStringLiteral("Doppelklick für Vollbildvorschau"));
    EXPECT_EQ(w->Canceloperation1->text(), QStringLiteral("Vorgang abbrechen (ESC)"));
    EXPECT_EQ(stopQuestion(), QStringLiteral("Möchten Sie den Vorgang wirklich abbrechen?"));
    // The stop prompt takes its caption from the cancel action's translated text.
    EXPECT_EQ(script.asked.back().caption, QStringLiteral("Vorgang abbrechen (ESC)"));
    // The global text table keeps the translation's trailing blank as is.
    EXPECT_EQ(languages::Texts().CaptionRealisticFrame, QStringLiteral("Realistischer Rahmen "));

    // The panel, its style rows and the current style's captions.
    panel::ParameterPanel* p = panelWindow();
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Zeichenparameter"));
    // The style list rows are translated in the shared panel state, not only in the widget.
    EXPECT_EQ(app->panel.ListBox1Items[5], QStringLiteral("Bleistiftskizze 4"));
    EXPECT_EQ(p->Edit1Text(), QStringLiteral("Bleistiftskizze 1"));
    EXPECT_EQ(p->captionLabel(toolkit::TrackBar1)->text(), QStringLiteral("Kantenschwelle"));
    EXPECT_EQ(panelMenuItem("Loadparameters1"), QStringLiteral("Parameter laden"));
    EXPECT_EQ(panelMenuItem("Saveparameters1"), QStringLiteral("Parameter speichern"));
    // The filter keeps its "description|pattern" form, with only the description translated.
    EXPECT_EQ(p->ParameterFileFilter, QStringLiteral("Artemor-Parameterdateien (*.atq)|*.atq"));

    // The tool windows.
    EXPECT_EQ(batch().windowTitle(), QStringLiteral("Stapelverarbeitung"));
    EXPECT_EQ(resize().windowTitle(), QStringLiteral("Quellbild skalieren"));
    // "OK" is the same in German, so it doubles as a check that the button text is not emptied.
    EXPECT_EQ(resize().Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(modify().windowTitle(), QStringLiteral("Änderungen am Quellbild"));
    EXPECT_EQ(modify().Vibrance->toolTip(), QStringLiteral("Automatische Farbdynamik"));
    EXPECT_EQ(text().windowTitle(), QStringLiteral("Text hinzufügen"));
    EXPECT_EQ(frames().Caption, QStringLiteral("Rahmenparameter"));
    EXPECT_EQ(frames().ListOfFrames.value(6), QStringLiteral("Eigener Rahmen"));
    EXPECT_EQ(print().windowTitle(), QStringLiteral("Druckvorschau "));
    EXPECT_EQ(print().Button2->text(), QStringLiteral("OK"));
    EXPECT_EQ(scriptWindow().windowTitle(), QStringLiteral("Skript"));
    EXPECT_EQ(scriptWindow().model().NewScriptMsg, QStringLiteral("Möchten Sie wirklich ein neues Skript beginnen?"));
    // The HD window's buttons take the resize window's captions when it opens.
    app->Form17->FormShow();
    EXPECT_EQ(app->Form17->cancelButton()->text(), QStringLiteral("Abbrechen"));
    app->Form17->hide();
}

// The Dutch table is shorter than the others; every text fed from an entry past its end becomes
// empty instead of keeping the previous language.
TEST_F(LanguageTest, DutchEmptiesWhatItsMissingLinesFeed) {
    w->SetLanguage(QStringLiteral("Dutch"));
    EXPECT_EQ(app->panel.ListBox1Items[29], QStringLiteral("Lineaire halftoon"));  // line 230, present
    EXPECT_TRUE(app->panel.ListBox1Items[30].isEmpty());                              // line 237
    // The default "missing" separates an absent list entry from an empty one: a list with fewer
    // than seven entries fails here instead of passing.
    EXPECT_TRUE(frames().ListOfFrames.value(6, QStringLiteral("missing")).isEmpty());  // line 240
    EXPECT_TRUE(panelWindow()->eraseBackgroundBox()->text().isEmpty());                // line 241
    EXPECT_TRUE(modify().Vibrance->toolTip().isEmpty());                                // line 242
    EXPECT_EQ(commands().action(QStringLiteral("Invert1"))->text(), QStringLiteral("Kleuren omkeren"));  // 236
    EXPECT_TRUE(scriptWindow().model().caption(QStringLiteral("NoBlankDest")).isEmpty());          // 241
    EXPECT_TRUE(scriptWindow().model().caption(QStringLiteral("EndnexteffectafterX1")).isEmpty()); // 243
}

TEST_F(LanguageTest, TheInformationWindowsTakeTheirLinesAndFrenchItsUsageTermsLabel) {
    // Runs the same checks for two languages; `SCOPED_TRACE` tags each failure with the key.
    for (const char* key : {"French", "German"}) {
        SCOPED_TRACE(key);
        w->SetLanguage(QLatin1String(key));
        // Loads the same resource the program reads, named by the lowercased key, e.g. "German"
        // gives ":/languages/german.txt".
        const languages::TextTable t = languages::TextTable::load(
            QStringLiteral(":/languages/%1.txt").arg(QString::fromLatin1(key).toLower()));
        // Guards the entry indices used below; a table with another count would make them compare
        // unrelated texts.
        ASSERT_EQ(t.count(), 244);
        const bool french = w->LanguageName == QLatin1String("French");
        EXPECT_EQ(app->Form3->windowTitle(), t.line(23));
        EXPECT_EQ(app->Form3->Label1->toolTip(), t.line(41));
        // `isVisibleTo` relative to `Form3` itself answers even while the window is hidden;
        // exactly one of the two labels shows, `Label3` only for French.
        EXPECT_EQ(app->Form3->Label3->isVisibleTo(app->Form3.get()), french);
        EXPECT_EQ(app->Form3->Label2->isVisibleTo(app->Form3.get()), !french);
        EXPECT_EQ(app->Form12->windowTitle(), t.line(169));
        // The credit is the table entry followed by a fixed suffix.
        EXPECT_EQ(app->Form12->label(QStringLiteral("Label4"))->text(), t.line(170) + QStringLiteral(" the Artemor project"));
        EXPECT_EQ(app->Form12->label(QStringLiteral("Label25"))->text(), languages::CatalanCredit());  // never translated
        EXPECT_EQ(app->Form8->windowTitle(), t.line(135));
        EXPECT_EQ(app->Form8->Button1->text(), t.line(137));
        EXPECT_EQ(app->Form8->Label1->text(), t.line(136));
        // The donation button must be at least as wide as its size hint, so a longer translated
        // caption is not cut.
        EXPECT_GE(app->Form8->Button1->width(), app->Form8->Button1->sizeHint().width());
    }
    // Dutch stops at line 236: the Slovenian and Danish credits keep only the blank and the name.
    w->SetLanguage(QStringLiteral("Dutch"));
    // With no Dutch entry, only the fixed suffix is left, leading blank included.
    EXPECT_EQ(app->Form12->label(QStringLiteral("Label22"))->text(), QStringLiteral(" the Artemor project"));
    EXPECT_EQ(app->Form12->label(QStringLiteral("Label23"))->text(), QStringLiteral(" the Artemor project"));
}

TEST_F(LanguageTest, ArabicTurnsOnlyTheMainWindowAndAnotherLanguageTurnsItBack) {
    // Right-to-left applies to the main window and its menu bar only; the panel and tool windows
    // stay left to right.
    w->SetLanguage(QStringLiteral("Arab"));
    EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w->ActionMainMenuBar1->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(panelWindow()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(resize().layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(commands().classicLanguageItem(QStringLiteral("Arab"))->isChecked());
    // Switching to a left-to-right language must set the direction back; it does not stay from the
    // previous choice.
    w->SetLanguage(QStringLiteral("Russian"));
    EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(w->ActionMainMenuBar1->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(commands().fileMenu()->title(), QStringLiteral("Файл"));
}

// A bar lower than its items' font moves every menu into its overflow button.
TEST_F(LanguageTest, TheMenuBarHoldsItsMenusInEveryScript) {
    // A fixed size gives every script the same bar width to fit into.
    w->resize(1000, 700);
    for (const char* key : {"Japanese", "Chinese", "Hangul", "Arab", "Russian", "English"}) {
        w->SetLanguage(QString::fromLatin1(key));
        QMenuBar* bar = w->ActionMainMenuBar1;
        for (QAction* menu : bar->actions())
            EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(menu))) << key << " " << menu->text().toStdString();
        // The panel sits 4 px below the bar, so a bar that grows taller for a script's font must
        // push the panel down with it.
        EXPECT_EQ(w->Panel1->y(), bar->height() + 4) << key;
    }
}

TEST_F(LanguageTest, JapaneseNamesTheWindowStylesUntilAnotherLanguageComes) {
    w->SetLanguage(QStringLiteral("Japanese"));
    // Each style name has two actions (…1 and …2), and both are renamed.
    EXPECT_EQ(commands().Carbon2->text(), QStringLiteral("チャコール"));
    EXPECT_EQ(commands().Obsidian1->text(), QStringLiteral("黒曜石"));
    EXPECT_EQ(commands().Slate2->text(), QStringLiteral("スレート"));
    EXPECT_EQ(commands().Light2->text(), QStringLiteral("Light"));  // the fourth keeps its name
    // Back to English, the names return; the other action of each pair is checked here, so both
    // copies are covered.
    w->SetLanguage(QStringLiteral("English"));
    EXPECT_EQ(commands().Carbon2->text(), QStringLiteral("Charcoal"));
    EXPECT_EQ(commands().Obsidian2->text(), QStringLiteral("Obsidian"));
    EXPECT_EQ(commands().Slate1->text(), QStringLiteral("Slate"));
}

// ---------------------------------------------------------------------------------------------
// The stored language at start-up

namespace {

// One stored-key case: the key written before start-up, the submenu action expected checked (empty
// when none), and the expected state of the classic item.
struct Stored {
    const char* key;
    const char* checkedAction;  // "" for none
    bool classicChecked;
};
// Lets googletest print a case by its key instead of its raw bytes.
void PrintTo(const Stored& s, std::ostream* os) { *os << s.key; }

class StoredLanguageTest : public LanguageTest, public ::testing::WithParamInterface<Stored> {
protected:
    // Sets the key through the fixture's `beforeFirstIdle` hook, so it is in place before the test
    // body looks at the applied language.
    void beforeFirstIdle() override { w->LanguageName = QString::fromUtf8(GetParam().key); }
};

}  // namespace

TEST_P(StoredLanguageTest, AppliesTheStoredKeyWithItsCheckMarks) {
    const Stored& c = GetParam();
    const QString key = QString::fromUtf8(c.key);
    EXPECT_EQ(w->LanguageName, key);  // kept as stored
    const QString checked = QString::fromUtf8(c.checkedAction);
    EXPECT_EQ(checkedActions(), checked.isEmpty() ? QStringList() : QStringList{checked});
    // A key without a classic item gives null, and that check is skipped. Hangul has only its
    // classic item checked, Slovenian and Catalan only their submenu action, Danish and Finnish
    // both.
    if (QAction* item = commands().classicLanguageItem(key)) {
        EXPECT_EQ(item->isChecked(), c.classicChecked);
    }
    // Under Korean the OK buttons read "확인".
    const QString ok = key == QLatin1String("Hangul") ? QStringLiteral("확인") : QStringLiteral("OK");
    EXPECT_EQ(resize().Button1->text(), ok);
    EXPECT_EQ(text().Button1->text(), ok);
    // The frames model holds the caption as a plain string, not a widget.
    EXPECT_EQ(frames().Button1, ok);
    EXPECT_EQ(print().Button2->text(), ok);
}

// The name generator uses the key, giving test names such as
// `Keys/StoredLanguageTest.AppliesTheStoredKeyWithItsCheckMarks/Hangul`.
INSTANTIATE_TEST_SUITE_P(Keys, StoredLanguageTest,
                         ::testing::Values(Stored{"Hangul", "", true}, Stored{"Slovenian", "Slovenian", false},
                                           Stored{"Catalan", "Catalan", false}, Stored{"Danish", "Danish", true},
                                           Stored{"Finnish", "Finnish", true}),
                         [](const auto& info) { return std::string(info.param.key); });

namespace {

// Lowercase "hangul" matches no table key, since the keys are compared as written.
class UnknownStoredKeyTest : public LanguageTest {
protected:
    void beforeFirstIdle() override { w->LanguageName = QStringLiteral("hangul"); }
};

}  // namespace

TEST_F(UnknownStoredKeyTest, AppliesNothingKeepsTheKeyAndStillAsksTheStopQuestion) {
    EXPECT_EQ(w->LanguageName, QStringLiteral("hangul"));
    EXPECT_TRUE(checkedActions().isEmpty());
    // The interface keeps the texts it was built with.
    EXPECT_EQ(commands().fileMenu()->title(), QStringLiteral("File"));
    EXPECT_EQ(w->Openpicture1->text(), QStringLiteral("Open a picture"));
    EXPECT_EQ(app->panel.ListBox1Items[36], QStringLiteral("Frame, texture and text only"));
    EXPECT_EQ(resize().Button1->text(), QStringLiteral("OK"));
    // The questions are not blank.
    EXPECT_EQ(stopQuestion(), QStringLiteral("Do you really wish to stop the process?"));
    // The message table keeps its built-in English texts when no language is applied.
    EXPECT_EQ(languages::Texts().MsgOverwriteFile,
              QStringLiteral("A file with this name already exists. Do you wish to overwrite it?"));
}

// ---------------------------------------------------------------------------------------------
// The default language of a first start

namespace {

// Each case pairs a locale name with the key the first start is expected to pick.
class FirstStartTest : public LanguageTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    // `QLocale::setDefault` changes the process-wide default. `TearDown` restores en_US because
    // the other tests rely on an English first start.
    void beforeFirstIdle() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().first))); }
    void TearDown() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        LanguageTest::TearDown();
    }
};

}  // namespace

TEST_P(FirstStartTest, TakesTheLanguageOfTheUsersLocale) {
    const QString key = QString::fromLatin1(GetParam().second);
    EXPECT_EQ(w->LanguageName, key);
    EXPECT_EQ(checkedActions(), QStringList{key});
}

// The country does not change the pick (de_CH gives German, ru_UA Russian, sr_ME Serbian), while
// sl_SI gives English even though Slovenian is in the table.
INSTANTIATE_TEST_SUITE_P(Locales, FirstStartTest,
                         ::testing::Values(std::pair{"es_MX", "Spanish"}, std::pair{"sl_SI", "English"},
                                           std::pair{"de_CH", "German"}, std::pair{"ru_RU", "Russian"},
                                           std::pair{"sr_RS", "Serbian"}, std::pair{"sr_ME", "Serbian"},
                                           std::pair{"ru_UA", "Russian"}),
                         [](const auto& info) { return std::string(info.param.first); });

namespace {

// Sets both a French locale and a stored Polish key, so the test can tell which one wins.
class StoredKeyIsNotDetectedTest : public LanguageTest {
protected:
    void beforeFirstIdle() override {
        QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
        w->LanguageName = QStringLiteral("Polish");
    }
    void TearDown() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        LanguageTest::TearDown();
    }
};

}  // namespace

TEST_F(StoredKeyIsNotDetectedTest, TheLocaleCountsOnlyWhileNoLanguageIsChosen) {
    EXPECT_EQ(w->LanguageName, QStringLiteral("Polish"));
    // The Polish menu title shows that the stored key was applied, not merely kept.
    EXPECT_EQ(commands().fileMenu()->title(), QStringLiteral("Plik"));
}

TEST_F(LanguageTest, TheSlovenianCreditReadsLikeTheOthersInEveryLanguage) {
    // The reference cast throws if `Form12` is not a `CreditsForm`.
    auto& credits = dynamic_cast<languages::CreditsForm&>(*app->Form12);
    // Shown first so that `isVisible` is meaningful.
    credits.show();
    languages::ClickLabel* slovenian = credits.label(QStringLiteral("Label22"));
    // Guards the dereferences below.
    ASSERT_NE(slovenian, nullptr);
    EXPECT_TRUE(slovenian->isVisible());
    EXPECT_EQ(slovenian->text(), QStringLiteral("Slovenian translation: the Artemor project"));
    // The same label pointer is read after each change, so the credit must be updated in place
    // rather than rebuilt.
    commands().languageAction(QStringLiteral("German"))->trigger();
    EXPECT_EQ(slovenian->text(), QStringLiteral("Slowenische Übersetzung: the Artemor project"));
    commands().languageAction(QStringLiteral("French"))->trigger();
    EXPECT_EQ(slovenian->text(), QStringLiteral("Traduction slovène : the Artemor project"));
    credits.close();
}
