// Qt's own texts in the interface language: the buttons of the question boxes ("OK", "Cancel",
// "Yes", "No") and the file dialogs' labels come from the catalogs Qt ships (Debian's
// qt6-translations-l10n), one "qtbase_<name>.qm" per language, named by the language's Qt name.
#pragma once

#include <QString>

namespace languages {

// Makes Qt's texts follow the language with this key: its catalog takes the place of the one loaded
// for the language before. A language Qt has no catalog for, and a key that names no language, leave
// Qt's English texts. True when a catalog is in use.
bool UseQtTranslation(const QString& key);

// The catalog in use ("qtbase_de", say), or an empty text when Qt speaks English.
QString QtCatalogInUse();

}  // namespace languages
