// Why a request failed, in the user's terms rather than the network library's own words
// ("Connection closed", "Unknown protocol specified").
#pragma once

#include <QNetworkReply>
#include <QString>

namespace platform {

// The reason for `error`, given the answer's HTTP status (0 when none came): a phrase without the
// address, to stand after "Cannot download ...:" and the like. `libraryText` is used only for
// errors that have no wording of their own.
QString NetworkFailureReason(QNetworkReply::NetworkError error, int httpStatus, const QString& libraryText);

// The same reason as a sentence of its own ("The server refused the connection.").
inline QString NetworkFailureSentence(QNetworkReply::NetworkError error, int httpStatus, const QString& libraryText) {
    QString s = NetworkFailureReason(error, httpStatus, libraryText);
    if (s.isEmpty()) return QStringLiteral(".");
    s[0] = s[0].toUpper();
    // A Chinese or Japanese reason ends with its own full stop.
    const char16_t last = s.back().unicode();
    const bool ideographic = (last >= 0x3040 && last <= 0x30FF) || (last >= 0x4E00 && last <= 0x9FFF);
    if (!s.endsWith(QLatin1Char('.')) && !s.endsWith(QChar(0x3002)))
        s += ideographic ? QChar(0x3002) : QLatin1Char('.');
    return s;
}

}  // namespace platform
