// The 26 interface languages: their keys (kept in the main window's LanguageName and in the settings
// file), their text tables, the captions of their entries in the Help › Language submenu, and the
// choice of a default language from the user's locale.
#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>

#include "languages/text_table.h"

namespace languages {

struct LanguageRow {
    const char* key;        // exact, case-sensitive
    const char* file;       // the table's resource, ":/languages/<file>"
    const char* action;     // the submenu's action
    const char* caption;    // its caption, never translated ('&' marks the access key)
    const char* menuItem;   // the twin item of the classic menu; nullptr when there is none
    // What applying the stored language at start-up checks: the action, the classic item.
    bool storedChecksAction;
    bool storedChecksMenuItem;
    // Qt's name of the language: its own texts (dialog buttons, file dialogs) come from Qt's catalog
    // of that name, and a locale of this language with no identifier of its own picks it.
    const char* qtLocale;
};

inline constexpr int kLanguageCount = 26;
inline constexpr char kNoLanguage[] = "void";  // LanguageName while none has been chosen

// The languages in the order of the submenu.
const std::array<LanguageRow, kLanguageCount>& LanguageTable();
// The row of a key (exact comparison), or nullptr.
const LanguageRow* FindLanguage(const QString& key);
// The keys in the order a stored key is compared with them.
const std::array<const char*, kLanguageCount>& StoredLanguageOrder();

// The key for a locale identifier (a Windows LCID): the first list that holds it, else "English".
QString LanguageOfLcid(std::uint32_t lcid);

// The default language for a locale: the key of its identifier when a list holds it; otherwise the
// language whose Qt name is the locale's language (ru_UA is Russian, sr_RS Serbian), since Linux
// locales include many countries and scripts that have no identifier in the lists; else "English".
// Slovenian is never chosen this way, as no identifier chooses it.
QString LanguageOfLocale(const QLocale& locale);

// The text table of a language, read once from the program's resources; empty for an unknown key or
// a table that is not embedded.
const TextTable& LanguageText(const QString& key);

}  // namespace languages
