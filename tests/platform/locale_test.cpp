// The user's locale as the locale identifier the language choice compares.
#include <gtest/gtest.h>

#include "platform/locale.h"

TEST(Locale, IdentifiersFollowLanguageCountryAndScript) {
    const struct {
        const char* name;
        std::uint32_t lcid;
    } cases[] = {
        {"es_MX", 2058}, {"es_ES", 3082}, {"sl_SI", 1060}, {"de_AT", 3079}, {"fr_CA", 3084},  {"zh_TW", 1028},
        {"zh_CN", 2052}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"ko_KR", 1042}, {"ar_EG", 3073},  {"nl_BE", 2067},
        {"sv_FI", 2077}, {"cs_CZ", 1029}, {"en_GB", 2057}, {"ca_ES", 1027}, {"sr_Latn_RS", 0x241A},
        {"sr_RS", 0x281A},  // Cyrillic by default
        {"fr_SN", 0},       // a French-speaking country with no identifier in these lists
        {"C", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::LcidOfLocale(QLocale(QString::fromLatin1(c.name))), c.lcid) << c.name;
}
