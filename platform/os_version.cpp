/*
 * Reports a fixed NT-family version, 10.0, with no service-pack text.
 */
#include "platform/os_version.h"

namespace platform {

std::optional<OsVersionInfo> OsVersion() {
    OsVersionInfo v;
    v.platformId = 2;
    v.major = 10;
    v.minor = 0;
    return v;
}

}  // namespace platform
