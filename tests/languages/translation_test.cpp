// The registry that applies a language to every window, and the language keys and locale lists.
#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "languages/language_choice.h"
#include "languages/translation.h"

using namespace languages;

namespace {

// Two windows' worth of bindings, recording what they saw.
struct Recorder {
    QStringList calls;
};

}  // namespace

TEST(Translator, RunsBindingsByStepWithTheSharedTextsBeforeTheWindowsAndForgetsGoneOwners) {
    Translator& tr = Translations();
    const int before = tr.bindingCount();
    Recorder r;
    QString key = QStringLiteral("German");
    auto mainWindow = std::make_unique<QObject>();
    auto panel = std::make_unique<QObject>();
    tr.setLanguageSource(mainWindow.get(), [&key] { return key; });
    FinalizeLanguages();
    // Added out of order: the panel's refresh first, then its captions, then the main window's parts.
    tr.bind(panel.get(), TranslationStep::PanelRefresh, [&r](const TextTable&, const QString&) { r.calls << "refresh"; });
    tr.bind(panel.get(), TranslationStep::Panel, [&r](const TextTable& t, const QString&) { r.calls << "panel " + t.line(42); });
    tr.bind(mainWindow.get(), TranslationStep::MainWindow, [&r](const TextTable&, const QString& language) {
        r.calls << "main " + language + " " + Texts().MsgStopProcess;
    });
    tr.bind(mainWindow.get(), TranslationStep::ReadingDirection, [&r](const TextTable&, const QString&) {
        r.calls << "direction " + Texts().MsgStopProcess;
    });
    EXPECT_EQ(tr.bindingCount(), before + 4);

    QStringList lines(200);
    lines[42] = QStringLiteral("Zeichenparameter");
    lines[168] = QStringLiteral("Stopp?");
    ApplyTranslation(TextTable(lines));
    EXPECT_EQ(r.calls, (QStringList{"direction ", "main German Stopp?", "panel Zeichenparameter", "refresh"}));
    EXPECT_EQ(Texts().MsgStopProcess, QStringLiteral("Stopp?"));

    // A window that is gone takes its bindings with it; with the main window gone there is no key.
    panel.reset();
    r.calls.clear();
    key = QStringLiteral("Arab");
    ApplyTranslation(TextTable(lines));
    EXPECT_EQ(r.calls, (QStringList{"direction Stopp?", "main Arab Stopp?"}));
    mainWindow.reset();
    EXPECT_EQ(tr.bindingCount(), before);
    EXPECT_TRUE(tr.languageName().isEmpty());
    FinalizeLanguages();
}

TEST(LanguageChoice, KeysAreExactAndEachHasItsSubmenuEntry) {
    EXPECT_EQ(int(LanguageTable().size()), 26);
    ASSERT_TRUE(FindLanguage(QStringLiteral("Hangul")));
    EXPECT_EQ(FindLanguage(QStringLiteral("hangul")), nullptr);
    EXPECT_EQ(FindLanguage(QStringLiteral("void")), nullptr);
    EXPECT_STREQ(FindLanguage(QStringLiteral("Arab"))->file, "arab.txt");
    // Every key of the start-up order has a row, and the other way round.
    for (const char* key : StoredLanguageOrder()) EXPECT_TRUE(FindLanguage(QLatin1String(key))) << key;
    // The start-up check marks: Hangul only the classic item, Catalan and Slovenian only the action.
    EXPECT_FALSE(FindLanguage(QStringLiteral("Hangul"))->storedChecksAction);
    EXPECT_FALSE(FindLanguage(QStringLiteral("Catalan"))->storedChecksMenuItem);
    EXPECT_EQ(FindLanguage(QStringLiteral("Slovenian"))->menuItem, nullptr);
    EXPECT_TRUE(FindLanguage(QStringLiteral("Danish"))->storedChecksAction);
    // An unknown key has an empty table; a language whose table is here has its lines.
    EXPECT_EQ(LanguageText(QStringLiteral("english")).count(), 0);
    EXPECT_EQ(LanguageText(QStringLiteral("Dutch")).count(), 237);
    EXPECT_EQ(&LanguageText(QStringLiteral("English")), &EnglishText());
}

TEST(LanguageChoice, LocaleIdentifiersSelectTheFirstListThatHoldsThem) {
    const struct {
        std::uint32_t lcid;
        const char* key;
    } cases[] = {
        {2058, "Spanish"},    // Spanish (Mexico)
        {1060, "English"},    // Slovenian: no locale selects it
        {1033, "English"},    {0, "English"},         {0x0C0C, "French"},  {0x1407, "German"},
        {0x0810, "Italian"},  {0x0813, "Dutch"},      {0x0819, "Russian"}, {0x2401, "Arab"},
        {0x580A, "Spanish"},  {0x081D, "Swedish"},    {0x0404, "Chinese"}, {0x0C1A, "Serbian"},
        {0x0816, "Portuguese"}, {0x0412, "Hangul"},   {0x0403, "Catalan"}, {0x0C04, "English"},  // Hong Kong
        {0x0407 + 0x10000, "English"},  // compared as a whole number
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageOfLcid(c.lcid), QLatin1String(c.key)) << c.lcid;
}

TEST(LanguageChoice, LocalesOfOurLanguagesWithNoListedIdentifierTakeTheirLanguage) {
    const struct {
        const char* locale;
        const char* key;
    } cases[] = {
        // Serbian as Linux names it: Cyrillic Serbia (0x281A), Latin Montenegro (0x2C1A), Bosnia.
        {"sr_RS", "Serbian"}, {"sr_RS@latin", "Serbian"}, {"sr_Latn_RS", "Serbian"}, {"sr_ME", "Serbian"},
        {"sr_BA", "Serbian"},
        // Countries of a language with no identifier in its list.
        {"ru_UA", "Russian"}, {"el_CY", "Greek"}, {"tr_CY", "Turkish"}, {"ca_AD", "Catalan"}, {"ar_SD", "Arab"},
        {"zh_HK", "Chinese"}, {"fr_SN", "French"}, {"pt_AO", "Portuguese"}, {"ko_KP", "Hangul"},
        // Listed identifiers keep their lists.
        {"es_MX", "Spanish"}, {"de_AT", "German"}, {"zh_TW", "Chinese"}, {"sv_FI", "Swedish"}, {"ar_EG", "Arab"},
        // Not ours, or Slovenian, which no locale chooses: English.
        {"sl_SI", "English"}, {"hr_HR", "English"}, {"bs_BA", "English"}, {"nb_NO", "English"}, {"en_IN", "English"},
        {"C", "English"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageOfLocale(QLocale(QString::fromLatin1(c.locale))), QLatin1String(c.key)) << c.locale;
}
