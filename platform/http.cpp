#include "platform/http.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

#include "platform/network_text.h"
#include "platform/translated.h"

namespace platform {

namespace {

// What the network layer may hold besides our buffer: it stops reading from the connection while this
// much waits for us.
constexpr qint64 kReadChunk = 1024 * 1024;

QString duration(int ms) {
    if (ms % 1000 == 0) return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
    return QStringLiteral("%1 seconds").arg(ms / 1000.0, 0, 'g', 3);
}

QString amount(qint64 bytes) {
    constexpr qint64 MB = 1024 * 1024;
    if (bytes >= MB && bytes % MB == 0) return QStringLiteral("%1 MB").arg(bytes / MB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool successStatus(int status) { return status == 0 || (status >= 200 && status <= 299); }

}  // namespace

HttpFetch::HttpFetch(const QString& url, HttpLimits limits, std::function<void(const HttpAnswer&)> done)
    : manager_(std::make_unique<QNetworkAccessManager>()), limits_(limits), done_(std::move(done)) {
    limits_.maxBytes = std::max<qint64>(limits_.maxBytes, 0);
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
    // The agent is the program's file name.
    request.setHeader(QNetworkRequest::UserAgentHeader, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    reply_ = manager_->get(request);
    reply_->setReadBufferSize(kReadChunk);

    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        restartIdle();
        // A body announced as too long is refused before any of it is read; one that fits gets its
        // room at once.
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid() || !statusFailure().isEmpty()) return;
        const qint64 announced = length.toLongLong();
        if (announced > limits_.maxBytes && limits_.longerFails)
            finish(false, QStringLiteral("The server would send more than %1.").arg(amount(limits_.maxBytes)));
        else if (announced > body_.capacity())
            body_.reserve(std::min(announced, limits_.maxBytes + 1));
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { takeBytes(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { answered(); });

    total_.setSingleShot(true);
    connect(&total_, &QTimer::timeout, this,
            [this] { finish(false, QStringLiteral("The request timed out after %1.").arg(duration(limits_.totalMs))); });
    total_.start(limits_.totalMs);
    idle_.setSingleShot(true);
    idle_.setInterval(limits_.idleMs);
    connect(&idle_, &QTimer::timeout, this,
            [this] { finish(false, QStringLiteral("The server sent nothing for %1.").arg(duration(limits_.idleMs))); });
    restartIdle();
}

void HttpFetch::restartIdle() {
    if (limits_.idleMs > 0) idle_.start();
}

HttpFetch::~HttpFetch() {
    if (reply_ && !finished_) {
        reply_->disconnect(this);
        reply_->abort();  // the manager deletes it
    }
}

void HttpFetch::takeBytes() {
    if (finished_ || !reply_) return;
    restartIdle();
    // One byte past the limit is read, to tell a body of exactly maxBytes from a longer one.
    const qint64 limit = limits_.maxBytes + 1;
    for (;;) {
        const qint64 room = limit - body_.size();
        const qint64 n = std::min(reply_->bytesAvailable(), room);
        if (n <= 0) break;
        const qint64 had = body_.size();
        if (had + n > body_.capacity())
            body_.reserve(std::min(limit, std::max({had + n, 2 * body_.capacity(), kReadChunk})));
        body_.resize(had + n);  // within the capacity: no copy
        const qint64 got = reply_->read(body_.data() + had, n);
        body_.resize(had + std::max<qint64>(got, 0));
        if (got <= 0) break;
    }
    const bool full = limits_.longerFails ? body_.size() > limits_.maxBytes : body_.size() >= limits_.maxBytes;
    if (!full) return;
    if (const QString failed = statusFailure(); !failed.isEmpty()) {
        // An error status with its page still coming: the status is the answer.
        finish(false, failed);
    } else if (limits_.longerFails) {
        finish(false, QStringLiteral("The server sent more than %1.").arg(amount(limits_.maxBytes)));
    } else {
        // Enough of the answer: the rest is never read.
        body_.truncate(limits_.maxBytes);
        finish(true, QString());
    }
}

QString HttpFetch::statusFailure() const {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (successStatus(status)) return QString();
    const QString phrase = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    return phrase.isEmpty() ? Translated("The server answered with status %1.").arg(status)
                            : QStringLiteral("The server answered with status %1 (%2).").arg(status).arg(phrase);
}

void HttpFetch::answered() {
    if (finished_) return;
    takeBytes();
    if (finished_) return;
    if (const QString failed = statusFailure(); !failed.isEmpty()) {
        finish(false, failed);
    } else if (reply_->error() != QNetworkReply::NoError) {
        // In the user's terms, not the network library's own words.
        finish(false, NetworkFailureSentence(reply_->error(), reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                             reply_->errorString()));
    } else {
        finish(true, QString());
    }
}

void HttpFetch::finish(bool ok, const QString& error) {
    if (finished_) return;
    finished_ = true;
    total_.stop();
    idle_.stop();
    if (reply_) {
        reply_->disconnect(this);
        // A reply that failed on its own is over already; aborting it again only draws a warning.
        if (reply_->error() == QNetworkReply::NoError) reply_->abort();
    }
    HttpAnswer a;
    a.ok = ok;
    a.body = std::move(body_);
    body_ = QByteArray();
    if (a.body.size() > limits_.maxBytes) a.body.truncate(limits_.maxBytes);
    a.error = error;
    if (done_) {
        auto done = std::move(done_);
        done(a);
    }
}

bool InternetConnected() {
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return true;
    switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local: return false;
        default: return true;
    }
}

}  // namespace platform
