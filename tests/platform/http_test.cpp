#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "../support/http_server.h"
#include "../support/memory.h"
#include "platform/http.h"

using fixtures::HttpServer;
using platform::HttpAnswer;
using platform::HttpFetch;
using platform::HttpLimits;

namespace {

struct Fetched {
    HttpAnswer answer;
    qint64 ms = 0;
};

// Runs one request to its end, with the event loop turning, and says how long it took.
Fetched fetch(const QString& url, HttpLimits limits) {
    Fetched f;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    HttpFetch request(url, limits, [&](const HttpAnswer& a) {
        f.answer = a;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    f.ms = clock.elapsed();
    return f;
}

}  // namespace

TEST(HttpFetch, KeepsWholeBodiesWithinTheCapAndRefusesTheRest) {
    const QByteArray kilobyte(1000, 'k');
    struct Case {
        const char* what;
        QByteArray head, body;
        HttpLimits limits;
        bool ok;
        QByteArray expectedBody;
        QString error;  // a part of the failure's text
    } cases[] = {
        {"a whole answer", HttpServer::head("200 OK", 11), "GIF89a-body", {5000, 5000, 1000, true}, true, "GIF89a-body", {}},
        {"exactly the cap, length unknown", HttpServer::head("200 OK"), kilobyte, {5000, 5000, 1000, true}, true, kilobyte, {}},
        {"a byte past the cap, length unknown", HttpServer::head("200 OK"), kilobyte + "!", {5000, 5000, 1000, true}, false,
         {}, "The server sent more than 1000 bytes."},
        {"announced past the cap", HttpServer::head("200 OK", 1001), kilobyte + "!", {5000, 5000, 1000, true}, false, {},
         "The server would send more than 1000 bytes."},
        {"an error page", HttpServer::head("404 Not Found", 17), "<html>gone</html>", {5000, 5000, 1000, true}, false, {},
         "The server answered with status 404 (Not Found)."},
        {"a long error page", HttpServer::head("500 Oops"), QByteArray(5000, 'e'), {5000, 5000, 1000, true}, false, {},
         "The server answered with status 500 (Oops)."},
        {"only the start wanted", HttpServer::head("200 OK", 1001), kilobyte + "!", {5000, 0, 10, false}, true,
         kilobyte.left(10), {}},
    };
    for (const Case& c : cases) {
        HttpServer server(HttpServer::Mode::Whole, c.head, c.body);
        const Fetched f = fetch(server.url(), c.limits);
        EXPECT_EQ(f.answer.ok, c.ok) << c.what << ": " << f.answer.error.toStdString();
        if (c.ok) {
            EXPECT_EQ(f.answer.body, c.expectedBody) << c.what;
        }
        EXPECT_TRUE(f.answer.error.contains(c.error)) << c.what << ": " << f.answer.error.toStdString();
        EXPECT_LE(f.answer.body.size(), c.limits.maxBytes) << c.what;
    }
    const Fetched local = fetch(QStringLiteral("file:///etc/passwd"), {});
    EXPECT_FALSE(local.answer.ok);
    EXPECT_EQ(local.answer.error, QStringLiteral("Not a web address: file:///etc/passwd"));
    EXPECT_TRUE(local.answer.body.isEmpty());
}

TEST(HttpFetch, ASlowServerEndsAtTheIdleOrTheTotalTimeOut) {
    // One byte every 150 ms never lets the wait between bytes reach its bound: the whole request's
    // bound ends it.
    HttpServer dripping(HttpServer::Mode::Drip, HttpServer::head("200 OK"), "GIF89a", 150);
    const Fetched slow = fetch(dripping.url(), {1500, 1400, 1000, true});
    EXPECT_FALSE(slow.answer.ok);
    EXPECT_EQ(slow.answer.error, QStringLiteral("The request timed out after 1.5 seconds."));
    EXPECT_GE(slow.ms, 1400);
    EXPECT_LT(slow.ms, 10000);
    EXPECT_TRUE(slow.answer.body.startsWith("GIF89a")) << slow.answer.body.size();

    // One byte a minute: the wait for the next one ends it long before the whole request's bound.
    HttpServer stalled(HttpServer::Mode::Drip, HttpServer::head("200 OK"), "GIF89a", 60000);
    const Fetched idle = fetch(stalled.url(), {30000, 400, 1000, true});
    EXPECT_EQ(idle.answer.error, QStringLiteral("The server sent nothing for 0.4 seconds."));
    EXPECT_GE(idle.ms, 350);
    EXPECT_LT(idle.ms, 10000);

    HttpServer silent(HttpServer::Mode::Silent, QByteArray());
    const Fetched none = fetch(silent.url(), {30000, 1000, 1000, true});
    EXPECT_EQ(none.answer.error, QStringLiteral("The server sent nothing for 1 second."));
    EXPECT_LT(none.ms, 10000);
}

TEST(HttpFetch, AnEndlessBodyEndsAtTheCapHoldingLittleMoreThanIt) {
    constexpr qint64 MB = 1024 * 1024;
    constexpr qint64 cap = 64 * MB;
    // The server sends from a thread of its own while the test's thread takes its time between reads,
    // as a busy window would: what the network layer holds meanwhile counts too. (It stops at eight
    // times the cap, which no client should ever hold.)
    fixtures::HttpServerThread endless(HttpServer::Mode::Endless, HttpServer::head("200 OK"), {}, 8 * cap);
    const bool measured = !fixtures::kSanitizedMemory && fixtures::resetPeakMemory();
    const qint64 before = fixtures::statusKb("VmRSS");
    HttpAnswer answer;
    bool done = false;
    {
        HttpFetch request(endless.url(), {30000, 5000, cap, true}, [&](const HttpAnswer& a) {
            answer = a;
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(10);
        }
    }
    const qint64 peak = fixtures::statusKb("VmHWM");
    ASSERT_TRUE(done);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, QStringLiteral("The server sent more than 64 MB."));
    EXPECT_GT(endless.sent(), cap);
    EXPECT_EQ(answer.body.size(), cap);
    answer = HttpAnswer();
    if (measured) {
        // The body, the network layer's small buffer and the sockets': nothing grows with the answer.
        EXPECT_LT((peak - before) * 1024, cap + 24 * MB) << "peak " << peak << " kB, before " << before << " kB";
    }
}
