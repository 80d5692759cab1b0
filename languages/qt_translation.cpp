#include "languages/qt_translation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "languages/language_choice.h"

namespace languages {

namespace {

struct QtCatalog {
    bool chosen = false;
    QString key;  // the language it was chosen for
    QString name;
    QPointer<QTranslator> translator;
};

QtCatalog& catalog() {
    static QtCatalog c;
    return c;
}

}  // namespace

bool UseQtTranslation(const QString& key) {
    QtCatalog& c = catalog();
    // Applying the same language again keeps what it has: no second round of change events.
    if (c.chosen && key == c.key) return bool(c.translator);
    if (c.translator) {
        QCoreApplication::removeTranslator(c.translator);
        delete c.translator;
    }
    c = QtCatalog{true, key, QString(), nullptr};
    const LanguageRow* row = FindLanguage(key);
    if (!row || !QCoreApplication::instance()) return false;
    const QString name = QStringLiteral("qtbase_") + QLatin1String(row->qtLocale);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Qt's Arabic catalog would turn every window right to left; only the main window reads that
    // way, and it says so itself.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::installTranslator(translator);
    c.name = name;
    c.translator = translator;
    return true;
}

QString QtCatalogInUse() { return catalog().translator ? catalog().name : QString(); }

}  // namespace languages
