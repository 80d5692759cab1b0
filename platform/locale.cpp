/*
 * Turns a QLocale into a Windows locale identifier by walking one fixed table and returning the
 * identifier of the first row that fits the locale's language, territory and script. A row's
 * AnyTerritory or AnyScript matches every value, so within a language the specific rows must come
 * before the wildcard ones, or they would never be reached. A locale that no row fits yields 0.
 * Languages with no wildcard row, such as Spanish or French, yield 0 in any country they do not
 * list.
 */
#include "platform/locale.h"

namespace platform {

namespace {

using L = QLocale;

// One table row: the locale fields a locale must match, and the identifier it then gets.
struct LocaleId {
    QLocale::Language language;
    QLocale::Territory territory;  // AnyTerritory: any country with no row of its own
    QLocale::Script script;        // AnyScript: any script
    // Returned on a match. Identifiers may repeat: English in the United States and the English
    // wildcard row both give 0x0409.
    std::uint32_t lcid;
};

// Windows' identifiers: the primary language in the low 10 bits, the sublanguage (country, script)
// above. Rows of one language go from the most specific to the least.
constexpr LocaleId kIds[] = {
    {L::English, L::UnitedStates, L::AnyScript, 0x0409},
    {L::English, L::UnitedKingdom, L::AnyScript, 0x0809},
    {L::English, L::Australia, L::AnyScript, 0x0C09},
    {L::English, L::Canada, L::AnyScript, 0x1009},
    {L::English, L::NewZealand, L::AnyScript, 0x1409},
    {L::English, L::Ireland, L::AnyScript, 0x1809},
    {L::English, L::AnyTerritory, L::AnyScript, 0x0409},
    {L::French, L::France, L::AnyScript, 0x040C},
    {L::French, L::Belgium, L::AnyScript, 0x080C},
    {L::French, L::Canada, L::AnyScript, 0x0C0C},
    {L::French, L::Switzerland, L::AnyScript, 0x100C},
    {L::French, L::Luxembourg, L::AnyScript, 0x140C},
    {L::French, L::Monaco, L::AnyScript, 0x180C},
    {L::German, L::Germany, L::AnyScript, 0x0407},
    {L::German, L::Switzerland, L::AnyScript, 0x0807},
    {L::German, L::Austria, L::AnyScript, 0x0C07},
    {L::German, L::Luxembourg, L::AnyScript, 0x1007},
    {L::German, L::Liechtenstein, L::AnyScript, 0x1407},
    {L::Italian, L::Italy, L::AnyScript, 0x0410},
    {L::Italian, L::Switzerland, L::AnyScript, 0x0810},
    {L::Czech, L::AnyTerritory, L::AnyScript, 0x0405},
    {L::Polish, L::AnyTerritory, L::AnyScript, 0x0415},
    {L::Dutch, L::Netherlands, L::AnyScript, 0x0413},
    {L::Dutch, L::Belgium, L::AnyScript, 0x0813},
    {L::Finnish, L::AnyTerritory, L::AnyScript, 0x040B},
    {L::Russian, L::Russia, L::AnyScript, 0x0419},
    {L::Russian, L::Moldova, L::AnyScript, 0x0819},
    {L::Romanian, L::Romania, L::AnyScript, 0x0418},
    {L::Romanian, L::Moldova, L::AnyScript, 0x0818},
    {L::Arabic, L::SaudiArabia, L::AnyScript, 0x0401},
    {L::Arabic, L::Iraq, L::AnyScript, 0x0801},
    {L::Arabic, L::Egypt, L::AnyScript, 0x0C01},
    {L::Arabic, L::Libya, L::AnyScript, 0x1001},
    {L::Arabic, L::Algeria, L::AnyScript, 0x1401},
    {L::Arabic, L::Morocco, L::AnyScript, 0x1801},
    {L::Arabic, L::Tunisia, L::AnyScript, 0x1C01},
    {L::Arabic, L::Oman, L::AnyScript, 0x2001},
    {L::Arabic, L::Yemen, L::AnyScript, 0x2401},
    {L::Arabic, L::Syria, L::AnyScript, 0x2801},
    {L::Arabic, L::Jordan, L::AnyScript, 0x2C01},
    {L::Arabic, L::Lebanon, L::AnyScript, 0x3001},
    {L::Arabic, L::Kuwait, L::AnyScript, 0x3401},
    {L::Arabic, L::UnitedArabEmirates, L::AnyScript, 0x3801},
    {L::Arabic, L::Bahrain, L::AnyScript, 0x3C01},
    {L::Arabic, L::Qatar, L::AnyScript, 0x4001},
    {L::Spanish, L::Spain, L::AnyScript, 0x0C0A},
    {L::Spanish, L::Mexico, L::AnyScript, 0x080A},
    {L::Spanish, L::Guatemala, L::AnyScript, 0x100A},
    {L::Spanish, L::CostaRica, L::AnyScript, 0x140A},
    {L::Spanish, L::Panama, L::AnyScript, 0x180A},
    {L::Spanish, L::DominicanRepublic, L::AnyScript, 0x1C0A},
    {L::Spanish, L::Venezuela, L::AnyScript, 0x200A},
    {L::Spanish, L::Colombia, L::AnyScript, 0x240A},
    {L::Spanish, L::Peru, L::AnyScript, 0x280A},
    {L::Spanish, L::Argentina, L::AnyScript, 0x2C0A},
    {L::Spanish, L::Ecuador, L::AnyScript, 0x300A},
    {L::Spanish, L::Chile, L::AnyScript, 0x340A},
    {L::Spanish, L::Uruguay, L::AnyScript, 0x380A},
    {L::Spanish, L::Paraguay, L::AnyScript, 0x3C0A},
    {L::Spanish, L::Bolivia, L::AnyScript, 0x400A},
    {L::Spanish, L::ElSalvador, L::AnyScript, 0x440A},
    {L::Spanish, L::Honduras, L::AnyScript, 0x480A},
    {L::Spanish, L::Nicaragua, L::AnyScript, 0x4C0A},
    {L::Spanish, L::PuertoRico, L::AnyScript, 0x500A},
    {L::Spanish, L::UnitedStates, L::AnyScript, 0x540A},
    {L::Spanish, L::LatinAmerica, L::AnyScript, 0x580A},
    {L::Afrikaans, L::AnyTerritory, L::AnyScript, 0x0436},
    {L::Swedish, L::Sweden, L::AnyScript, 0x041D},
    {L::Swedish, L::Finland, L::AnyScript, 0x081D},
    {L::Danish, L::Denmark, L::AnyScript, 0x0406},
    {L::Greek, L::Greece, L::AnyScript, 0x0408},
    {L::Latvian, L::AnyTerritory, L::AnyScript, 0x0426},
    {L::Hungarian, L::AnyTerritory, L::AnyScript, 0x040E},
    {L::Turkish, L::Turkey, L::AnyScript, 0x041F},
    {L::Chinese, L::China, L::AnyScript, 0x0804},
    {L::Chinese, L::Taiwan, L::AnyScript, 0x0404},
    {L::Chinese, L::HongKong, L::AnyScript, 0x0C04},
    {L::Chinese, L::Singapore, L::AnyScript, 0x1004},
    {L::Chinese, L::Macao, L::AnyScript, 0x1404},
    {L::Serbian, L::BosniaAndHerzegovina, L::LatinScript, 0x181A},
    {L::Serbian, L::BosniaAndHerzegovina, L::AnyScript, 0x1C1A},
    {L::Serbian, L::Serbia, L::LatinScript, 0x241A},
    {L::Serbian, L::Serbia, L::AnyScript, 0x281A},
    {L::Serbian, L::Montenegro, L::LatinScript, 0x2C1A},
    {L::Serbian, L::Montenegro, L::AnyScript, 0x301A},
    {L::Portuguese, L::Brazil, L::AnyScript, 0x0416},
    {L::Portuguese, L::Portugal, L::AnyScript, 0x0816},
    {L::Japanese, L::AnyTerritory, L::AnyScript, 0x0411},
    {L::Korean, L::SouthKorea, L::AnyScript, 0x0412},
    {L::Catalan, L::Spain, L::AnyScript, 0x0403},
    {L::Slovenian, L::AnyTerritory, L::AnyScript, 0x0424},
};

}  // namespace

// A linear scan in table order, where the first fitting row decides. For example, English in
// Jamaica passes every English country row and lands on the English AnyTerritory row, giving
// 0x0409. Serbian in Serbia written in Latin script stops at 0x241A; in any other script it skips
// that row and takes 0x281A.
std::uint32_t LcidOfLocale(const QLocale& locale) {
    for (const LocaleId& id : kIds) {
        // The language has no wildcard: a row fits only the locale's own language.
        if (id.language != locale.language()) continue;
        // A row that names a territory fits only that territory.
        if (id.territory != QLocale::AnyTerritory && id.territory != locale.territory()) continue;
        if (id.script != QLocale::AnyScript && id.script != locale.script()) continue;
        return id.lcid;
    }
    // No row fits: the C locale, an unlisted language, or a listed language in a country its rows
    // do not name and with no wildcard row, such as Serbian in Croatia.
    return 0;
}

}  // namespace platform
