// A locale as a Windows locale identifier (LCID), the number the language choice compares with its
// lists: our stand-in for GetUserDefaultLCID, given the user's locale.
#pragma once

#include <QLocale>
#include <cstdint>

namespace platform {

// The identifier Windows gives the locale's language, country and script; 0 for a locale that has
// none here (the C locale, or a language the program's lists do not name).
std::uint32_t LcidOfLocale(const QLocale& locale);

}  // namespace platform
