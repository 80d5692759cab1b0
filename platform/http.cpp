/*
 * Downloads web addresses over http or https. HttpGet blocks in a local event loop until the whole
 * body is in or a failure is known. HttpFetch works in the background and reports once through its
 * callback, with finished_ making sure finish acts only once and detaches from the reply. Both
 * refuse redirects that are less safe, follow at most five, cap the body at maxBytes, and add an
 * overall timer to the per-transfer time-out. InternetConnected asks the network information
 * backend.
 */
#include "platform/http.h"

#include "platform/network_text.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/translated.h"

namespace platform {

QByteArray HttpGet(const QString& url, int timeoutMs, qint64 maxBytes) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw HttpError(QStringLiteral("Not a web address: ") + url);

    QNetworkAccessManager manager;
    QNetworkRequest request(u);
    // This policy refuses a redirect from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QByteArray body;
    QString failure;
    QEventLoop loop;
    // The first reason is kept; the abort makes the reply emit finished, which ends the loop.
    auto fail = [&](const QString& why) {
        if (failure.isEmpty()) failure = why;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64, qint64 total) {
        // The total is -1 when the server states no size, so only a stated size over the limit
        // stops the download here.
        if (total > maxBytes) fail(Translated("The download is too large."));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!failure.isEmpty()) return;
        body += reply->readAll();
        if (body.size() > maxBytes) fail(Translated("The download is too large."));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A guard for the whole transfer besides the per-read time-out.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] { fail(Translated("The download timed out.")); });
    // The overall limit is four times the transfer time-out: 10000 ms gives 40 seconds.
    overall.start(timeoutMs * 4);
    // A reply that has already finished needs no loop; while waiting, user input is held back.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Checked first because the abort in fail leaves OperationCanceledError, which would otherwise
    // be reported as a time-out.
    if (!failure.isEmpty()) throw HttpError(failure);
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError)
            throw HttpError(Translated("The download timed out."));
        throw HttpError(Translated("Cannot download \"%1\": %2.")
                            .arg(url, NetworkFailureReason(reply->error(),
                                                           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                                           reply->errorString())));
    }
    // Bytes still buffered when the reply finished have not been taken by readyRead yet.
    body += reply->readAll();
    if (body.size() > maxBytes) throw HttpError(Translated("The download is too large."));
    return body;
}

}  // namespace platform

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkInformation>

namespace platform {

HttpFetch::HttpFetch(const QString& url, int timeoutMs, qint64 maxBytes, std::function<void(const HttpAnswer&)> done)
    : manager_(std::make_unique<QNetworkAccessManager>()), maxBytes_(maxBytes), done_(std::move(done)) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Told from the event loop, as every other answer is.
        QTimer::singleShot(0, this, [this, url] { finish(false, QStringLiteral("Not a web address: ") + url); });
        return;
    }
    QNetworkRequest request(u);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeoutMs);
    // The agent is the program's file name.
    request.setHeader(QNetworkRequest::UserAgentHeader, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    reply_ = manager_->get(request);
    // Qt buffers no more than the body can take.
    reply_->setReadBufferSize(maxBytes_);
    connect(reply_, &QNetworkReply::readyRead, this, [this] { takeBytes(); });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        // takeBytes may already have finished the request, either earlier or in the call below.
        if (finished_) return;
        takeBytes();
        if (finished_) return;
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply_->error() != QNetworkReply::NoError) {
            finish(false, reply_->error() == QNetworkReply::OperationCanceledError ? Translated("The request timed out.")
                                                                                   : NetworkFailureSentence(reply_->error(), status, reply_->errorString()));
        } else if (status != 0 && (status < 200 || status > 299)) {
            finish(false, Translated("The server answered with status %1.").arg(status));
        } else {
            finish(true, QString());
        }
    });
    // One time-out for the whole request, besides the transfer's own.
    QTimer::singleShot(timeoutMs, this, [this] { finish(false, Translated("The request timed out.")); });
}

HttpFetch::~HttpFetch() {
    if (reply_) {
        // Disconnected first, so the abort's finished signal cannot reach this object as it is
        // destroyed.
        reply_->disconnect(this);
        reply_->abort();  // the manager deletes it
    }
}

void HttpFetch::takeBytes() {
    if (finished_ || !reply_) return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With maxBytes 1000 and 900 bytes held, at most 100 more are read.
    const qint64 room = maxBytes_ - body_.size();
    if (room > 0) body_ += reply_->read(room);
    // Enough of a successful answer: the rest is never read.
    if (body_.size() >= maxBytes_ && (status == 0 || (status >= 200 && status <= 299))) finish(true, QString());
}

void HttpFetch::finish(bool ok, const QString& error) {
    if (finished_) return;
    finished_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    HttpAnswer a;
    a.ok = ok;
    a.body = body_;
    a.error = error;
    if (done_) {
        // The callback is moved out first, so done_ is empty afterwards and the callback runs at
        // most once.
        auto done = std::move(done_);
        done(a);
    }
}

bool InternetConnected() {
    // Without a backend, or without reachability support, the connection is assumed to be up.
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return true;
    switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
        // Reachability of the local network only counts as not connected.
        case QNetworkInformation::Reachability::Local: return false;
        default: return true;
    }
}

}  // namespace platform
