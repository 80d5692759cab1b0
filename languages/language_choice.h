// The 26 interface languages: their keys (kept in the main window's LanguageName and in the settings
// file), their text tables, the captions of their entries in the Help › Language submenu, and the
// choice of a default language from the system's locale identifier.
#pragma once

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

// The text table of a language, read once from the program's resources; empty for an unknown key or
// a table that is not embedded.
const TextTable& LanguageText(const QString& key);

}  // namespace languages
