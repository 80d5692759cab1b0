// HTTP GET requests that run while the event loop goes on, so no window waits for them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

// The bounds of a picture download: a picture users fetch is a few megabytes; anything that runs on
// past these is a broken or hostile server, and the user should hear so rather than wait.
inline constexpr int kHttpTotalMs = 60000;
inline constexpr int kHttpIdleMs = 15000;
inline constexpr qint64 kHttpMaxBytes = 200LL * 1024 * 1024;

struct HttpLimits {
    int totalMs = kHttpTotalMs;       // the whole request, from its start to its last byte
    int idleMs = kHttpIdleMs;         // the longest wait for more data; 0: only totalMs counts
    qint64 maxBytes = kHttpMaxBytes;  // the most of the body ever held
    // A body longer than maxBytes fails the request (a picture cut short is no picture); when false,
    // its first maxBytes bytes are the answer and the rest is never read.
    bool longerFails = true;
};

// What a GET brought back.
struct HttpAnswer {
    bool ok = false;   // the answer arrived with a success status
    QByteArray body;   // at most maxBytes; after a failure, what had arrived
    QString error;     // why it failed, as a sentence for the user
};

// One GET. `done` is called once, from the event loop, with what arrived: after the whole answer, after
// a failure, when a limit ended it, or (with longerFails off) after maxBytes bytes. The body is read as
// it arrives into one buffer that never grows past maxBytes + 1, and the network layer keeps only a
// small read buffer of its own, so an endless answer costs about maxBytes of memory. Destroying the
// object aborts the request and calls nothing. Only http and https addresses are fetched; redirects
// are followed (at most 5) but never from https to http.
class HttpFetch : public QObject {
public:
    HttpFetch(const QString& url, HttpLimits limits, std::function<void(const HttpAnswer&)> done);
    ~HttpFetch() override;

private:
    void finish(bool ok, const QString& error);
    void takeBytes();
    void answered();
    void restartIdle();
    // Empty while the status (when one has arrived) is a success; otherwise the failure to report.
    QString statusFailure() const;

    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* reply_ = nullptr;
    HttpLimits limits_;
    std::function<void(const HttpAnswer&)> done_;
    QByteArray body_;
    QTimer total_, idle_;
    bool finished_ = false;
};

// Whether the system reports a connection to the Internet. When it cannot tell, true: a request then
// simply fails.
bool InternetConnected();

}  // namespace platform
