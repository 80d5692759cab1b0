#include "platform/http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace platform {

QByteArray HttpGet(const QString& url, int timeoutMs, qint64 maxBytes) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw HttpError(QStringLiteral("Not a web address: ") + url);

    QNetworkAccessManager manager;
    QNetworkRequest request(u);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QByteArray body;
    QString failure;
    QEventLoop loop;
    auto fail = [&](const QString& why) {
        if (failure.isEmpty()) failure = why;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64, qint64 total) {
        if (total > maxBytes) fail(QStringLiteral("The download is too large."));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!failure.isEmpty()) return;
        body += reply->readAll();
        if (body.size() > maxBytes) fail(QStringLiteral("The download is too large."));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A guard for the whole transfer besides the per-read time-out.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] { fail(QStringLiteral("The download timed out.")); });
    overall.start(timeoutMs * 4);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!failure.isEmpty()) throw HttpError(failure);
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError)
            throw HttpError(QStringLiteral("The download timed out."));
        throw HttpError(reply->errorString());
    }
    body += reply->readAll();
    if (body.size() > maxBytes) throw HttpError(QStringLiteral("The download is too large."));
    return body;
}

}  // namespace platform
