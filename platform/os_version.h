// The operating-system version as the program's version tests read it. There is no Windows here:
// our stand-in reports a fixed, modern NT-family version so that the rules keyed to it (the splash
// window's drop shadow) take the branch the current systems take.
#pragma once

#include <QString>
#include <optional>

namespace platform {

struct OsVersionInfo {
    int platformId = 0;   // 1 the 9x family, 2 the NT family
    int major = 0, minor = 0;
    QString servicePack;  // the service-pack text ("A" as its second character marks 98 SE)
};

// The version record; empty when it cannot be read.
std::optional<OsVersionInfo> OsVersion();

}  // namespace platform
