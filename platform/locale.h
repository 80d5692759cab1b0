// The user's default locale as a Windows locale identifier (LCID), the number the language choice
// compares with its lists: our stand-in for GetUserDefaultLCID.
#pragma once

#include <QLocale>
#include <cstdint>

namespace platform {

// The identifier Windows gives the locale's language, country and script; 0 for a locale that has
// none here (the C locale, or a language the program's lists do not name).
std::uint32_t LcidOfLocale(const QLocale& locale);

// The identifier of the user's locale (QLocale(), the system's unless a default has been set).
std::uint32_t UserDefaultLcid();

}  // namespace platform
