// The main window's part of applying a language: its reading direction, the menus and actions of the
// action bar with their hints, and the names of the window styles.
#include <QAction>
#include <QMenu>

#include "languages/translation.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"

namespace mainwindow {

namespace {

using languages::TranslationStep;

// The first item of each drop-down menu carries blanks after its caption, which widen the menu.
int paddingOf(const char* action) {
    const QLatin1String name(action);
    if (name == QLatin1String("Openpicture1")) return 30;
    if (name == QLatin1String("Annuler1")) return 75;
    if (name == QLatin1String("Aideenligne1")) return 50;
    return 0;
}

}  // namespace

void Commands::bindTranslations() {
    languages::Translator& t = languages::Translations();
    t.setLanguageSource(&w_, [this] { return w_.LanguageName; });
    // Arabic reads from right to left in the main window and its menus; no other window turns.
    t.bind(this, TranslationStep::ReadingDirection, [this](const languages::TextTable&, const QString& language) {
        w_.setLayoutDirection(language == QLatin1String("Arab") ? Qt::RightToLeft : Qt::LeftToRight);
    });
    t.bind(this, TranslationStep::MainWindow,
           [this](const languages::TextTable& table, const QString& language) { applyTexts(table, language); });
    t.bind(this, TranslationStep::WindowStyleNames, [this](const languages::TextTable&, const QString& language) {
        const bool japanese = language == QLatin1String("Japanese");
        const QString charcoal = japanese ? QStringLiteral("チャコール") : QStringLiteral("Charcoal");
        const QString obsidian = japanese ? QStringLiteral("黒曜石") : QStringLiteral("Obsidian");
        const QString slate = japanese ? QStringLiteral("スレート") : QStringLiteral("Slate");
        for (QAction* a : {Carbon1, Carbon2}) a->setText(charcoal);
        for (QAction* a : {Obsidian1, Obsidian2}) a->setText(obsidian);
        for (QAction* a : {Slate1, Slate2}) a->setText(slate);
    });
}

void Commands::applyTexts(const languages::TextTable& table, const QString&) {
    file_->setTitle(table.line(0));
    edit_->setTitle(table.line(7));
    help_->setTitle(table.line(22));
    language_->setTitle(table.line(6));
    style_->setTitle(table.line(8));
    for (const CommandRow& row : CommandTable()) {
        if (!row.name) continue;
        if (QAction* a = action(QLatin1String(row.name)))
            a->setText(table.line(row.line) + QString(paddingOf(row.name), QLatin1Char(' ')));
    }
    // The run-time bar.
    w_.Canceloperation1->setText(table.line(18));
    w_.Saveinprogress1->setText(table.line(2));
    // Hints: the icons copy the captions the commands have just received, without the blanks.
    setIconHints(table);
    setPopupCaptions(table);
    w_.Image2Hint = table.line(26);
    // New captions can need a taller menu bar.
    w_.FormResize();
}

}  // namespace mainwindow
