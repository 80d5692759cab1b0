/*
 * Keeps the fixed data of the 26 interface languages and answers every lookup on it by linear
 * search. kLanguages gives each key its resource file, menu names, start-up check flags and Qt
 * locale name in submenu order; kStoredOrder holds the same keys in another order; kLcidLists maps
 * Windows locale identifiers to keys. LanguageOfLcid and LanguageOfLocale both try listedLanguage
 * first and fall back to English. LanguageText loads a language's table from the resources on its
 * first request and keeps it for the rest of the run.
 */
#include "languages/language_choice.h"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "platform/locale.h"

namespace languages {

namespace {

// Submenu order. Under "Hangul" the start-up check marks only the classic item, under "Catalan" only
// the action, and "Slovenian" has no classic item at all. Our Portuguese is Portugal's, but Qt's only
// Portuguese catalog is Brazil's: its buttons and dialogs are still nearer than English ones.
constexpr std::array<LanguageRow, kLanguageCount> kLanguages = {{
    {"Chinese", "chinese.txt", "Chinois1", "中文(&J)", "Chinese1", true, true, "zh_CN"},
    {"Afrikaans", "afrikaans.txt", "Afrikaans2", "&Afrikaans", "Afrikaans1", true, true, "af"},
    {"Arab", "arab.txt", "Arabe1", "العربية(&Z)", "Arab1", true, true, "ar"},
    {"Catalan", "catalan.txt", "Catalan", "&Català", "Catalan1", true, false, "ca"},
    {"Czech", "czech.txt", "Tcheque1", "Č&eský", "esk1", true, true, "cs"},
    {"Danish", "danish.txt", "Dansk1", "&Dansk", "Danois", true, true, "da"},
    {"German", "german.txt", "Allemand1", "De&utsch", "Deutsch1", true, true, "de"},
    {"Greek", "greek.txt", "Grec1", "Ελληνικά", "Greek1", true, true, "el"},
    {"English", "english.txt", "Anglais1", "E&nglish", "English1", true, true, "en"},
    {"Spanish", "spanish.txt", "Espagnol1", "E&spañol", "Spanish1", true, true, "es"},
    {"French", "french.txt", "Francais1", "&Français", "Franais1", true, true, "fr"},
    {"Italian", "italian.txt", "Italien1", "&Italiano", "Italiano1", true, true, "it"},
    {"Japanese", "japanese.txt", "Japonais1", "日本語(&Y)", "Japanese1", true, true, "ja"},
    {"Hangul", "hangul.txt", "Coreen1", "한국어/조선말(&X)", "Hangul", false, true, "ko"},
    {"Latvian", "latvian.txt", "Letton1", "&Latviešu valoda", "Latvian", true, true, "lv"},
    {"Hungarian", "hungarian.txt", "Hongrois1", "&Magyar", "Hungarian", true, true, "hu"},
    {"Dutch", "dutch.txt", "Hollandais1", "Nede&rlands", "Hollanti1", true, true, "nl"},
    {"Polish", "polish.txt", "Polonais1", "&Polski", "Polska1", true, true, "pl"},
    {"Portuguese", "portuguese.txt", "Portugais1", "P&ortuguês", "Portuguese1", true, true, "pt_BR"},
    {"Romanian", "romanian.txt", "Roumain1", "Română", "Romn1", true, true, "ro"},
    {"Russian", "russian.txt", "Russe1", "Русский", "N2", true, true, "ru"},
    {"Serbian", "serbian.txt", "Serbe1", "Ser&bian", "Serbian1", true, true, "sr"},
    {"Slovenian", "slovenian.txt", "Slovenian1", "Slovenian", nullptr, true, false, "sl"},
    {"Finnish", "finnish.txt", "Finnois1", "Suomen", "Suomen1", true, true, "fi"},
    {"Swedish", "swedish.txt", "Suedois1", "S&venska", "svenska1", true, true, "sv"},
    {"Turkish", "turkish.txt", "Turc1", "&Türkçe", "Turkish", true, true, "tr"},
}};

// The same 26 keys as kLanguages, each once, in the order StoredLanguageOrder hands out; the size
// is fixed by kLanguageCount, so a key left out here becomes a null entry at the end rather than a
// compile error.
constexpr std::array<const char*, kLanguageCount> kStoredOrder = {
    "English", "Polish",  "Czech",     "Italian", "German",    "French",  "Dutch",   "Russian",    "Finnish",
    "Romanian", "Arab",   "Spanish",   "Afrikaans", "Swedish", "Danish",  "Greek",   "Latvian",    "Hungarian",
    "Turkish", "Chinese", "Serbian",   "Portuguese", "Japanese", "Hangul", "Slovenian", "Catalan"};

// One language's identifiers; listedLanguage scans whole lists, so the order inside a list does
// not matter, only the order of the lists.
struct LcidList {
    const char* key;
    std::initializer_list<std::uint32_t> lcids;
};

// Compared in this order; the first list that holds the identifier wins. No identifier selects
// Slovenian.
const LcidList kLcidLists[] = {
    {"French", {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C}},
    {"German", {0x0407, 0x0C07, 0x1407, 0x1007, 0x0807}},
    {"Italian", {0x0410, 0x0810}},
    {"Czech", {0x0405}},
    {"Polish", {0x0415}},
    {"Dutch", {0x0413, 0x0813}},
    {"Finnish", {0x040B}},
    {"Russian", {0x0419, 0x0819}},
    {"Romanian", {0x0418, 0x0818}},
    {"Arab", {0x0401, 0x1401, 0x3C01, 0x0C01, 0x0801, 0x2C01, 0x3401, 0x3001, 0x1001, 0x1801, 0x2001, 0x4001,
              0x2801, 0x1C01, 0x3801, 0x2401}},
    {"Spanish", {0x0C0A, 0x040A, 0x2C0A, 0x400A, 0x340A, 0x240A, 0x140A, 0x1C0A, 0x300A, 0x440A, 0x100A,
                 0x480A, 0x580A, 0x080A, 0x4C0A, 0x180A, 0x3C0A, 0x280A, 0x500A, 0x540A, 0x380A, 0x200A}},
    {"Afrikaans", {0x0436}},
    {"Swedish", {0x041D, 0x081D}},
    {"Danish", {0x0406}},
    {"Greek", {0x0408}},
    {"Latvian", {0x0426}},
    {"Hungarian", {0x040E}},
    {"Turkish", {0x041F}},
    {"Chinese", {0x0804, 0x0404}},
    {"Serbian", {0x081A, 0x0C1A}},
    {"Portuguese", {0x0416, 0x0816}},
    {"Japanese", {0x0411}},
    {"Hangul", {0x0412}},
    {"Catalan", {0x0403}},
};

// The key of the first list that holds the identifier, or nullptr.
const char* listedLanguage(std::uint32_t lcid) {
    // For example 0x0C07 is absent from French's list and present in German's, so "German" comes
    // back; an identifier in no list, such as 0, gives nullptr.
    for (const LcidList& list : kLcidLists)
        if (std::find(list.lcids.begin(), list.lcids.end(), lcid) != list.lcids.end()) return list.key;
    return nullptr;
}

}  // namespace

const std::array<LanguageRow, kLanguageCount>& LanguageTable() { return kLanguages; }

// Exact Latin-1 comparison, so "english" finds no row; each key appears once, so the first match
// is the only one.
const LanguageRow* FindLanguage(const QString& key) {
    for (const LanguageRow& row : kLanguages)
        if (key == QLatin1String(row.key)) return &row;
    return nullptr;
}

const std::array<const char*, kLanguageCount>& StoredLanguageOrder() { return kStoredOrder; }

// Never empty: an identifier in no list gives English.
QString LanguageOfLcid(std::uint32_t lcid) {
    const char* key = listedLanguage(lcid);
    return key ? QString::fromLatin1(key) : QStringLiteral("English");
}

QString LanguageOfLocale(const QLocale& locale) {
    // The identifier comes from platform::LcidOfLocale; only when no list holds it does the
    // language of the locale decide. A Russian locale with an unlisted identifier matches the row
    // whose qtLocale is "ru", and any Portuguese locale matches the "pt_BR" row, since only the
    // language part is compared.
    if (const char* key = listedLanguage(platform::LcidOfLocale(locale))) return QString::fromLatin1(key);
    // Slovenian is no default here either: the lists choose it for no locale at all.
    for (const LanguageRow& row : kLanguages)
        if (QLatin1String(row.key) != QLatin1String("Slovenian") &&
            QLocale(QLatin1String(row.qtLocale)).language() == locale.language())
            return QString::fromLatin1(row.key);
    return QStringLiteral("English");
}

// The reference stays valid for the whole run: the map never erases, and unknown keys get the one
// static empty table.
const TextTable& LanguageText(const QString& key) {
    // Node-based, so a table handed out stays where it is when others are read.
    static std::map<QString, TextTable> tables;
    static const TextTable none;
    // The key is checked against the rows before the English test, so English is served by
    // EnglishText() and never enters the map.
    const LanguageRow* row = FindLanguage(key);
    if (!row) return none;
    if (key == QLatin1String("English")) return EnglishText();
    auto it = tables.find(key);
    // Whatever TextTable::load returns is stored, so each resource file is read at most once.
    if (it == tables.end())
        it = tables.emplace(key, TextTable::load(QStringLiteral(":/languages/") + QLatin1String(row->file))).first;
    return it->second;
}

}  // namespace languages
