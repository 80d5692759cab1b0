// One plain HTTP GET, blocking the caller while user input is held back.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace platform {

class HttpError : public std::runtime_error {
public:
    explicit HttpError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

inline constexpr int kHttpTimeoutMs = 30000;
inline constexpr qint64 kHttpMaxBytes = 200LL * 1024 * 1024;

// Fetches the address and returns the body. Raises HttpError on a connection or name-resolution
// failure, an error status, a time-out (no data for timeoutMs) or a body larger than maxBytes.
// Only http and https addresses are fetched; redirects to other schemes are not followed.
QByteArray HttpGet(const QString& url, int timeoutMs = kHttpTimeoutMs, qint64 maxBytes = kHttpMaxBytes);

}  // namespace platform
