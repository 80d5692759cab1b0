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

#include <QObject>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

// What an asynchronous GET brought back.
struct HttpAnswer {
    bool ok = false;   // the answer arrived (a success status), whole or up to maxBytes
    QByteArray body;   // at most maxBytes, also after a failure
    QString error;     // why it failed
};

// One GET that runs while the event loop goes on, so no window waits for it. `done` is called once,
// from the event loop, with what arrived: after the whole answer, after maxBytes bytes (the rest is not
// read), after a failure, or when nothing ended it within timeoutMs. Destroying the object aborts the
// request and calls nothing. Only http and https addresses are fetched.
class HttpFetch : public QObject {
public:
    HttpFetch(const QString& url, int timeoutMs, qint64 maxBytes, std::function<void(const HttpAnswer&)> done);
    ~HttpFetch() override;
    bool finished() const { return finished_; }

private:
    void finish(bool ok, const QString& error);
    void takeBytes();

    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* reply_ = nullptr;
    qint64 maxBytes_;
    std::function<void(const HttpAnswer&)> done_;
    QByteArray body_;
    bool finished_ = false;
};

// Whether the system reports a connection to the Internet. When it cannot tell, true: a request then
// simply fails.
bool InternetConnected();

}  // namespace platform
