// A local HTTP server for the download tests, on 127.0.0.1 in the test's own event loop: it answers
// every request whole (at once or when released), one body byte at a time, without end, or not at all.
#pragma once

#include <QByteArray>
#include <QList>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>
#include <limits>
#include <memory>

namespace fixtures {

class HttpServer {
public:
    enum class Mode {
        Whole,    // the head and the body, then the connection closes
        Drip,     // the head, then one byte of the body every dripMs
        Endless,  // the head, then bytes as fast as they are taken, up to `limit` (by default for ever)
        Silent,   // reads the request and never answers
        Held,     // answers whole once release() is called
    };

    HttpServer(Mode mode, QByteArray head, QByteArray body = QByteArray(), int dripMs = 1000,
               qint64 limit = std::numeric_limits<qint64>::max())
        : mode_(mode), head_(std::move(head)), body_(std::move(body)), dripMs_(dripMs), limit_(limit) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
        });
    }

    // The head of an answer with this status, and with the body's length when one is given.
    static QByteArray head(const QByteArray& status, qint64 length = -1) {
        QByteArray h = "HTTP/1.1 " + status + "\r\nConnection: close\r\n";
        if (length >= 0) h += "Content-Length: " + QByteArray::number(length) + "\r\n";
        return h + "\r\n";
    }

    QString url(const QString& path = QStringLiteral("/p.png")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    qint64 sent() const { return sent_; }
    // Held: the requests so far are answered, and later ones at once.
    void release() {
        mode_ = Mode::Whole;
        for (QTcpSocket* s : held_)
            if (s) answer(s);
        held_.clear();
    }

private:
    void serve(QTcpSocket* s) {
        auto request = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request, answered] {
            *request += s->readAll();
            if (*answered || !request->contains("\r\n\r\n")) return;
            *answered = true;
            answer(s);
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }

    void write(QTcpSocket* s, const QByteArray& bytes) {
        s->write(bytes);
        sent_ += bytes.size();
    }

    void answer(QTcpSocket* s) {
        switch (mode_) {
            case Mode::Silent: return;
            case Mode::Held: held_.push_back(s); return;
            case Mode::Whole:
                write(s, head_ + body_);
                s->disconnectFromHost();
                return;
            case Mode::Drip: {
                write(s, head_);
                auto* timer = new QTimer(s);
                auto at = std::make_shared<qsizetype>(0);
                QObject::connect(timer, &QTimer::timeout, s, [this, s, at] {
                    const char byte = body_.isEmpty() ? 'x' : body_[*at % body_.size()];
                    ++*at;
                    write(s, QByteArray(1, byte));
                });
                timer->start(dripMs_);
                return;
            }
            case Mode::Endless: {
                write(s, head_);
                // Never more than a chunk or two waiting in the socket: the server's own memory stays small.
                const QByteArray chunk(256 * 1024, 'x');
                auto more = [this, s, chunk] {
                    while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 2 * chunk.size() &&
                           sent_ < limit_)
                        write(s, chunk);
                };
                QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
                more();
                return;
            }
        }
    }

    Mode mode_;
    QByteArray head_, body_;
    int dripMs_;
    qint64 limit_;
    std::atomic<qint64> sent_{0};
    QList<QPointer<QTcpSocket>> held_;
    QTcpServer server_;
};

// A server on a thread of its own, so that it goes on sending while the test's thread is busy.
class HttpServerThread {
public:
    HttpServerThread(HttpServer::Mode mode, QByteArray head, QByteArray body, qint64 limit) {
        std::promise<QString> started;
        std::future<QString> url = started.get_future();
        thread_.reset(QThread::create([this, mode, head, body, limit, &started] {
            HttpServer server(mode, head, body, 1000, limit);
            QEventLoop loop;
            server_ = &server;
            loop_ = &loop;
            started.set_value(server.url());
            loop.exec();
        }));
        thread_->start();
        url_ = url.get();
    }
    ~HttpServerThread() {
        QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
        thread_->wait();
    }
    QString url() const { return url_; }
    qint64 sent() const { return server_->sent(); }

private:
    std::unique_ptr<QThread> thread_;
    HttpServer* server_ = nullptr;
    QEventLoop* loop_ = nullptr;
    QString url_;
};

}  // namespace fixtures
