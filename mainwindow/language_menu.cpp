// The Help › Language submenu and the main window's language procedures: choosing a language by its
// action, the default from the user's locale on a first run, and the stored language at start-up.
#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>

#include "languages/language_choice.h"
#include "languages/translation.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"

namespace mainwindow {

void Commands::buildLanguageMenu() {
    // One radio group each: executing an action checks it and unchecks the others. The classic twin
    // items only record the language; nothing shows them.
    languageGroup_ = new QActionGroup(this);
    languageGroup_->setExclusive(true);
    classicLanguageGroup_ = new QActionGroup(this);
    classicLanguageGroup_->setExclusive(true);
    for (const languages::LanguageRow& row : languages::LanguageTable()) {
        const QString key = QLatin1String(row.key);
        QAction* a = language_->addAction(QString::fromUtf8(row.caption));
        a->setObjectName(QLatin1String(row.action));
        a->setCheckable(true);
        languageGroup_->addAction(a);
        QObject::connect(a, &QAction::triggered, this, [this, key] { w_.SetLanguage(key); });
        actions_.insert(a->objectName(), a);
        languageActions_.insert(key, a);
        if (row.menuItem) {
            auto* item = new QAction(QString::fromUtf8(row.caption), classicLanguageGroup_);
            item->setObjectName(QLatin1String(row.menuItem));
            item->setCheckable(true);
            classicLanguages_.insert(key, item);
        }
    }
}

QAction* Commands::languageAction(const QString& key) const { return languageActions_.value(key); }

QAction* Commands::classicLanguageItem(const QString& key) const { return classicLanguages_.value(key); }

void MainWindow::SetLanguage(QString key) {
    LanguageName = key;
    languages::ApplyTranslation(languages::LanguageText(key));
    if (key == QLatin1String("Arab"))
        if (QAction* item = commands_->classicLanguageItem(key)) item->setChecked(true);
}

void MainWindow::DetectDefaultLanguage() { LanguageName = languages::LanguageOfLocale(QLocale()); }

void MainWindow::ApplyStoredLanguage() {
    for (const char* key : languages::StoredLanguageOrder()) {
        if (LanguageName != QLatin1String(key)) continue;
        SetLanguage(LanguageName);
        const languages::LanguageRow* row = languages::FindLanguage(LanguageName);
        if (row->storedChecksMenuItem)
            if (QAction* item = commands_->classicLanguageItem(LanguageName)) item->setChecked(true);
        if (row->storedChecksAction)
            if (QAction* a = commands_->languageAction(LanguageName)) a->setChecked(true);
        return;
    }
    // A key that names no language (a hand-edited settings file) applies nothing and is kept, to be
    // written back at exit. The shared messages still need a text, or the stop and overwrite
    // questions would come up blank: they take the English ones.
    languages::ApplySharedTexts(languages::EnglishText());
}

}  // namespace mainwindow
